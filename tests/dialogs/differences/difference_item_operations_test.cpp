/*
 * Checks how a delete plan follows from the rows selected in a server list: the names shown to the
 * user, whether every item id is known, and whether the selection is a project. One selection
 * points at two row arrays that live in the test, and each case only swaps in its own row indexes
 * before planning again.
 */
#include "dialogs/differences/difference_item_operations.h"

#include <gtest/gtest.h>

namespace {

CDiffRow Server(const QString& path, int kind, uint64_t id)
{
    CDiffRow row;
    row.status = DiffRowStatus::Same;
    row.record.path = path;
    row.record.name = path.mid(path.lastIndexOf(u'/') + 1);
    row.record.kind = kind;
    row.record.itemId = id;
    return row;
}

} // namespace

TEST(DifferenceItemOperationsTest, DeleteListsFilesByNameProjectsByPathAndKnowsIdsOnlyWhenAllAreSet)
{
    const CDiffRowArray server {Server("$/P/a.c", 1, 4), Server("$/P/b.c", 1, 0), Server("$/P/sub", 0, 9)};
    // Default rows, one for each server row, so an index is valid in both arrays.
    const CDiffRowArray local(server.size());
    CDifferenceSelection selection;
    selection.compareSide = {QStringLiteral("$/P"), 0, CompareSideServerProject};
    selection.toSide = {QStringLiteral("/w/p"), 0, CompareSideLocalFolder};
    selection.compareRows = &server;
    selection.toRows = &local;

    const struct
    {
        std::vector<size_t> rows;
        QStringList listed;
        // One id of 0 is enough for false: rows {0, 1} carry ids 4 and 0.
        bool idsKnown;
        bool project;
    } cases[] = {
        {{0}, {"a.c"}, true, false},
        {{0, 1}, {"a.c", "b.c"}, false, false},
        {{2}, {"$/P/sub"}, true, true},
    };
    for (const auto& c : cases) {
        selection.indexes = c.rows;
        const CDifferenceDeletePlan plan = PlanDifferenceDelete(selection);
        EXPECT_EQ(plan.listed, c.listed);
        EXPECT_EQ(plan.paths.size(), qsizetype(c.rows.size()));
        EXPECT_EQ(plan.idsKnown, c.idsKnown) << c.listed.join(u',').toStdString();
        EXPECT_EQ(plan.project, c.project);
    }
}
