/*
 * Keeps the link from a branched item to its source and writes the whole tree an item belongs to.
 * A request climbs from the item to the root, flattens the tree depth first into rows, and then
 * writes the rows, which refer to each other by index. The links live in the repository's items,
 * so the rows are rebuilt for each reply.
 */
#include "tests/server/branch_links.h"

#include "tests/server/wire_codec.h"

#include <vector>

namespace testserver::branches {

namespace {

// The root of the item's branch tree. The chain is bounded by the number of items, so a cycle that a
// test might build by hand ends the walk instead of hanging the server.
const RepoItem* RootOf(const Repository& repo, const RepoItem* item)
{
    for (size_t steps = repo.ItemIds().size(); steps > 0 && item->branchedFrom != 0; --steps) {
        const RepoItem* from = repo.Find(item->branchedFrom);
        // When the source can't be found, the last item reached serves as the root.
        if (from == nullptr)
            break;
        item = from;
    }
    return item;
}

// Index 0 is the root, which is nobody's child or sibling, so 0 is free to mean none.
struct Row
{
    const RepoItem* item = nullptr;
    int32_t firstChild = 0;
    int32_t nextSibling = 0;
};

void AddBranches(
    const Repository& repo, const std::vector<uint64_t>& ids, size_t parent, std::vector<Row>& rows)
{
    size_t previous = 0;
    for (uint64_t id : ids) {
        const RepoItem* item = repo.Find(id);
        // The cap on rows ends the recursion when the links form a cycle.
        if (item->branchedFrom != rows[parent].item->id || rows.size() >= ids.size())
            continue;
        const size_t index = rows.size();
        rows.push_back({item});
        // If the root has branches A and B, and A has branch C, the rows are root, A, C, B: the
        // root's first child is 1, A's first child is 2 and A's next sibling is 3.
        if (previous == 0)
            rows[parent].firstChild = static_cast<int32_t>(index);
        else
            rows[previous].nextSibling = static_cast<int32_t>(index);
        previous = index;
        AddBranches(repo, ids, index, rows);
    }
}

} // namespace

void Record(Repository& repo, uint64_t branchId, uint64_t fromId)
{
    RepoItem* branch = repo.Find(branchId);
    if (branch == nullptr || branchId == fromId)
        return;
    branch->branchedFrom = fromId;
    branch->branchVersion = branch->Latest().version;
}

void WriteLinks(FieldWriter& w, const Repository& repo, uint64_t itemId)
{
    const RepoItem* item = repo.Find(itemId);
    if (item == nullptr) {
        w.Int32(0);
        return;
    }
    const std::vector<uint64_t> ids = repo.ItemIds();
    std::vector<Row> rows {{RootOf(repo, item)}};
    AddBranches(repo, ids, 0, rows);
    w.Int32(static_cast<int32_t>(rows.size()));
    for (const Row& row : rows) {
        const RepoItem& r = *row.item;
        const uint64_t from = row.item == rows.front().item ? r.versions.front().version : r.branchVersion;
        w.String(repo.PathOf(r.id)).Int64(r.id).Int64(from).Int64(r.Latest().version);
        w.Bool(r.deletedChange != 0).Int32(row.firstChild).Int32(row.nextSibling);
    }
}

} // namespace testserver::branches
