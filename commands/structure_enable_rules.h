#pragma once

#include <QString>

#include <optional>
#include <vector>

// What the structure commands' rules need of one selected file-list row, from the directory cache.
struct CStructureRow
{
    bool cached = false; // the cache holds a record for the row's path
    int iconKind = 0; // the record's icon kind: 1 pinned, 2 branchable, 3 to 8 checked out
    bool checkedOut = false; // somebody holds a check out
};

// The state the structure commands' rules read: login, command target (0 tree, 1 file list), the
// current project with whether the cache holds it and its cloak mark, and the selected rows in list
// order.
struct CStructureState
{
    bool loggedIn = false;
    int commandTarget = 0;
    QString project;
    bool projectCached = false;
    bool projectCloaked = false;
    std::vector<CStructureRow> rows;
};

// An enabled state and, for Pin and Cloak Project, the item text it shows (nothing: text left as is).
struct CStructureCommandState
{
    bool enabled = false;
    std::optional<QString> text;
};

namespace StructureRules {
bool IsCheckedOutKind(int iconKind);
bool Delete(const CStructureState& state);
bool Rename(const CStructureState& state);
// Move and Label: the tree, or at least one selected file.
bool TreeOrAnyFile(const CStructureState& state);
// Show Labels: the tree, or exactly one selected file.
bool TreeOrOneFile(const CStructureState& state);
bool ShareTo(const CStructureState& state);
bool Branch(const CStructureState& state);
bool MergeBranches(const CStructureState& state);
CStructureCommandState Pin(const CStructureState& state);
CStructureCommandState CloakProject(const CStructureState& state);
} // namespace StructureRules
