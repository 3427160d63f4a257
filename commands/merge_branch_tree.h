#pragma once

#include "foundation/request_item_records.h"

#include <QString>

#include <cstdint>
#include <optional>

// One file's branches as the Merge Branches dialog shows them: the rows of the branch-links reply
// (row 0 the root; each row's first child and next sibling by index, 0 none) and which row is the
// file's own branch (-1: none matched).
struct CMergeBranchesModel
{
    QString fileName;
    QString project;
    QString itemPath;
    uint64_t itemId = 0;
    CBranchLinkArray rows;
    int currentRow = -1;
};

// The common base of two branches: where the merge reads the original from.
struct CMergeBase
{
    QString path;
    uint64_t itemId = 0;
    uint64_t version = 0;
};

namespace MergeBranchTree {
// Builds the model. With an item id the file's own row is the last row of that id; without one it is
// the first row not deleted whose path is the item path (ignoring case), and the id becomes its id.
CMergeBranchesModel MakeModel(
    const QString& fileName, uint64_t itemId, const QString& project, const CBranchLinkArray& rows);

// Whether Merge and Links are offered for the row selected in the tree.
bool CanMerge(const CMergeBranchesModel& model, int row);
bool CanShowLinks(const CMergeBranchesModel& model, int row);

// The base between the current row and the selected row: between siblings the one branched first
// (the smaller version-from, the selected one on a tie); between a row and one of its descendants the
// branch right below the ancestor on the way down; otherwise the same between their parents. Nothing
// when either row is not placed in the tree (a row placed twice or out of range in the reply).
std::optional<CMergeBase> FindBase(const CBranchLinkArray& rows, int current, int selected);

// The local copy the merge writes: the file name in the working folder.
QString LocalPath(const QString& workingFolder, const QString& fileName);
} // namespace MergeBranchTree
