#pragma once

#include "foundation/comparison_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The choices of the Reconcile dialog as the four reconcile options store them.
namespace ReconcileCode {
inline constexpr int Ignore = 0;
inline constexpr int AddToProject = 1;
inline constexpr int DeleteFromFolder = 2;
inline constexpr int Get = 3;
inline constexpr int CheckIn = 4;
inline constexpr int UndoCheckOut = 5;
} // namespace ReconcileCode

struct CReconcileChoices
{
    int notInWorkingFolder = ReconcileCode::Get; // Ignore or Get
    int notInProject = ReconcileCode::AddToProject; // Ignore, AddToProject or DeleteFromFolder
    int haveCheckedOut = ReconcileCode::CheckIn; // Ignore, Get, CheckIn or UndoCheckOut
    int notCheckedOut = ReconcileCode::Get; // Ignore or Get

    bool AllIgnored() const
    {
        return notInWorkingFolder == ReconcileCode::Ignore && notInProject == ReconcileCode::Ignore
            && haveCheckedOut == ReconcileCode::Ignore && notCheckedOut == ReconcileCode::Ignore;
    }
};

// Row indexes per action, each in ascending row order.
struct CReconcilePlan
{
    std::vector<size_t> getMissing;
    std::vector<size_t> getChanged;
    std::vector<size_t> addFiles;
    std::vector<size_t> addFolders;
    std::vector<size_t> deleteFromFolder;
    std::vector<size_t> checkIn;
    std::vector<size_t> undoCheckOut;
};

// The aligned rows of a comparison of a server project (latest version) with its working folder.
struct CReconcileRows
{
    QString projectPath;
    CDiffRowArray serverRows;
    CDiffRowArray localRows;
    QString workingFolder; // the compared local folder; local deletes stay below it
};

// Whether userName is one of the comma-separated check-out users, without regard to case.
bool IsCheckedOutByUser(const QString& checkOutUsers, const QString& userName);

// Sorts every row into the action its kind of difference was given: items only on the server are
// fetched, items only in the folder added or deleted, files in both places (same or changed) got,
// checked in or undone by who holds them. Folders present in both places are left alone.
CReconcilePlan SortReconcileRows(
    const CReconcileRows& rows, const CReconcileChoices& choices, const QString& userName);

// The five steps of a reconcile, each over its share of the plan. Each step is handed the status
// flag of the whole run; an operation that fails or is cancelled sets it, and a cancelled option
// dialog skips that step only (leaving the flag as it is).
class IReconcileSteps
{
public:
    virtual ~IReconcileSteps() = default;
    virtual void CheckIn(const std::vector<size_t>& rows, int& status) = 0;
    virtual void Add(const std::vector<size_t>& files, const std::vector<size_t>& folders, int& status) = 0;
    virtual void Get(const std::vector<size_t>& changed, const std::vector<size_t>& missing, int& status) = 0;
    virtual void UndoCheckOut(const std::vector<size_t>& rows, int& status) = 0;
    virtual void DeleteFromFolder(const std::vector<size_t>& rows, int& status) = 0;
};

// Runs the steps in their fixed order (check in, add, get, undo check out, delete from folder); a
// step runs only when it has rows and the status flag is still clear.
void RunReconcileSteps(const CReconcilePlan& plan, IReconcileSteps& steps, int& status);

// The project a row only in the working folder is added to: the server row names, for an item it lacks,
// the project where the item belongs.
QString AddTargetProject(const CDiffRow& serverRow);

// The files of the add step in the runner's calls: consecutive files with one target project (compared
// without regard to case) form one call, in list order.
struct CReconcileAddGroup
{
    QString project;
    std::vector<size_t> rows;
};
std::vector<CReconcileAddGroup> GroupFilesByTargetProject(
    const CReconcileRows& rows, const std::vector<size_t>& files);

// The local path of an item only on the server: the folder it would lie in joined with its name.
QString MissingLocalPath(const CDiffRow& localRow, const CDiffRow& serverRow);
