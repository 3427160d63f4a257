#pragma once

#include "compare/compare_side.h"
#include "foundation/comparison_records.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Row statuses of a project comparison as the difference window shows them.
namespace DiffRowStatus {
inline constexpr int32_t Same = 0;
inline constexpr int32_t OnlyInCompare = 1;
inline constexpr int32_t OnlyInTo = 2;
inline constexpr int32_t Different = 3;
inline constexpr int32_t Removed = -1; // set by a command; the row leaves both lists
} // namespace DiffRowStatus

// How the window treats a side: a local folder, a server project at its latest version, or a server
// project as it was (at a version or a label).
enum class DiffSideType { Local = 0, Latest = 1, Historical = 2 };
DiffSideType SideTypeOf(const CCompareSide& side);

// What the difference commands see of the window: both sides, both aligned row lists, which list the
// selection comes from (left = compare side) and the selected row indexes in ascending order.
struct CDifferenceSelection
{
    CCompareSide compareSide;
    CCompareSide toSide;
    const CDiffRowArray* compareRows = nullptr;
    const CDiffRowArray* toRows = nullptr;
    bool activeLeft = true;
    std::vector<size_t> indexes;

    DiffSideType ActiveType() const { return SideTypeOf(activeLeft ? compareSide : toSide); }
    DiffSideType OtherType() const { return SideTypeOf(activeLeft ? toSide : compareSide); }
    bool HasHistoricalSide() const;
    const CDiffRow& ActiveRow(size_t i) const;
    const CDiffRow& OtherRow(size_t i) const;
    // The server side's row and the local side's row of a selected index (with two server sides the
    // active row counts as the server row).
    const CDiffRow& ServerRow(size_t i) const;
    const CDiffRow& LocalRow(size_t i) const;
    // The item exists on the active side.
    bool PresentOnActiveSide(size_t i) const;
    // Every selected row is a file and all lie in one folder (compared without regard to case).
    bool FilesInOneFolder() const;
};

// The twelve commands of the window and whether each is on.
struct CDifferenceCommandStates
{
    bool viewFile = false;
    bool showDifference = false;
    bool addFiles = false;
    bool deleteItems = false;
    bool get = false;
    bool checkOut = false;
    bool checkIn = false;
    bool undoCheckOut = false;
    bool properties = false;
    bool report = false;
    bool reconcile = false;
    bool showHistory = false;
};

// The command states for the selection; userName is the logged-in user, fileExists looks at the disk.
CDifferenceCommandStates DifferenceCommandStates(const CDifferenceSelection& selection,
    const QString& userName, const std::function<bool(const QString&)>& fileExists);

// The colour class a status is drawn with: 0 default, 1 red (different), 2 blue (only in compare),
// 3 green (only in to).
int ColourClassOfStatus(int32_t status);

// The caption above a side's list.
QString SideCaption(const CCompareSide& side, const QString& label);

// Differences among the rows as commands left them: left rows only in compare or different, right rows
// only in to.
int CountDifferences(const CDiffRowArray& compareRows, const CDiffRowArray& toRows);
