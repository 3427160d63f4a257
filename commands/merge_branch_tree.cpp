/*
 * Works on a file's branch tree, which arrives as a flat array linked by row indexes. MakeModel
 * finds the file's own row, and the two Can functions decide what is offered for a selected row.
 * FindBase first lets PlaceRows turn the child and sibling links into parents and depths, then
 * climbs from both rows until they meet as siblings or as ancestor and descendant. Nothing is kept
 * between calls, so the places are computed again for each base.
 */
#include "commands/merge_branch_tree.h"

#include "foundation/global_functions.h"
#include "workspace/directory_cache.h"

#include <vector>

namespace {

// Each row's parent and depth below the root as the tree places them (-1: not placed). A row is
// placed at most once, so a reply whose indexes loop cannot loop here.
struct CTreePlaces
{
    // The root also has -1 here, so whether a row is placed is read from depth.
    std::vector<int> parent;
    std::vector<int> depth;
};

CTreePlaces PlaceRows(const CBranchLinkArray& rows)
{
    const int count = static_cast<int>(rows.size());
    CTreePlaces places {std::vector<int>(rows.size(), -1), std::vector<int>(rows.size(), -1)};
    if (count == 0)
        return places;
    places.depth[0] = 0;
    // Breadth-first: a row is queued once its own depth is set, so its children can take that
    // depth plus one.
    std::vector<int> queue {0};
    for (size_t next = 0; next < queue.size(); ++next) {
        const int row = queue[next];
        int child = rows[static_cast<size_t>(row)].number1;
        // Index 0 means no link, and the depth test doubles as the visited mark. A sibling chain
        // ends at the first index that is out of range or already placed.
        while (child > 0 && child < count && places.depth[static_cast<size_t>(child)] < 0) {
            places.depth[static_cast<size_t>(child)] = places.depth[static_cast<size_t>(row)] + 1;
            places.parent[static_cast<size_t>(child)] = row;
            queue.push_back(child);
            child = rows[static_cast<size_t>(child)].number2;
        }
    }
    return places;
}

bool IsPlaced(const CTreePlaces& places, int row)
{
    return row >= 0 && row < static_cast<int>(places.depth.size())
        && places.depth[static_cast<size_t>(row)] >= 0;
}

// Each pass returns or moves at least one row a level up, so the loop ends. Example: rows 1 and 2
// are children of root 0, and row 3 is a child of 1. From 3 and 2, the deeper 3 climbs to 1; now 1
// and 2 are siblings and the smaller value2 wins. From 0 and 3, b climbs to 1, whose parent is a,
// so 1 is returned.
int FindBaseRow(const CBranchLinkArray& rows, const CTreePlaces& places, int a, int b)
{
    while (IsPlaced(places, a) && IsPlaced(places, b)) {
        if (a == b)
            return a;
        const int depthA = places.depth[static_cast<size_t>(a)];
        const int depthB = places.depth[static_cast<size_t>(b)];
        if (depthA == depthB) {
            // The strict comparison gives b on a tie, so the order of the arguments matters.
            if (places.parent[static_cast<size_t>(a)] == places.parent[static_cast<size_t>(b)])
                return rows[static_cast<size_t>(a)].value2 < rows[static_cast<size_t>(b)].value2 ? a : b;
            // Distinct rows of equal depth with different parents are both below the root, so both
            // parents exist.
            a = places.parent[static_cast<size_t>(a)];
            b = places.parent[static_cast<size_t>(b)];
        } else if (depthB > depthA) {
            const int parent = places.parent[static_cast<size_t>(b)];
            if (parent == a)
                return b;
            b = parent;
        } else {
            const int parent = places.parent[static_cast<size_t>(a)];
            if (parent == b)
                return a;
            a = parent;
        }
    }
    return -1;
}

bool IsRow(const CMergeBranchesModel& model, int row)
{
    return row >= 0 && row < static_cast<int>(model.rows.size());
}

} // namespace

namespace MergeBranchTree {

CMergeBranchesModel MakeModel(
    const QString& fileName, uint64_t itemId, const QString& project, const CBranchLinkArray& rows)
{
    CMergeBranchesModel model;
    model.fileName = fileName;
    model.project = project;
    model.itemPath = CDirectoryCache::JoinPath(project, fileName);
    model.itemId = itemId;
    model.rows = rows;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const CBranchLink& link = rows[static_cast<size_t>(row)];
        if (itemId != 0) {
            // No break here, so a later row with the same id replaces an earlier one; deleted rows
            // count too.
            if (link.value1 == itemId)
                model.currentRow = row;
        } else if (link.flag == 0 && link.projectPath.compare(model.itemPath, Qt::CaseInsensitive) == 0) {
            model.currentRow = row;
            model.itemId = link.value1;
            // Stopping matters: itemId has just been taken from this first match. With no match,
            // currentRow stays -1 and the id stays 0.
            break;
        }
    }
    return model;
}

bool CanMerge(const CMergeBranchesModel& model, int row)
{
    // A branch is not merged with itself, though its links can still be shown.
    return CanShowLinks(model, row) && row != model.currentRow;
}

bool CanShowLinks(const CMergeBranchesModel& model, int row)
{
    return IsRow(model, row) && model.rows[static_cast<size_t>(row)].flag == 0;
}

std::optional<CMergeBase> FindBase(const CBranchLinkArray& rows, int current, int selected)
{
    // current is passed first so that a tie goes to selected. A current of -1 is not placed and
    // yields no base.
    const int base = FindBaseRow(rows, PlaceRows(rows), current, selected);
    if (base < 0)
        return std::nullopt;
    const CBranchLink& row = rows[static_cast<size_t>(base)];
    return CMergeBase {row.projectPath, row.value1, row.value2};
}

QString LocalPath(const QString& workingFolder, const QString& fileName)
{
    return CGlobalFunctions::JoinLocalPath(workingFolder, fileName);
}

} // namespace MergeBranchTree
