/*
 * Checks that DropUnusableListingEntries unlinks entries with unusable names from a project
 * listing and reports their paths. A listing is a flat array linked by indexes, with the listed
 * project at entry 0. The table test builds small arrays with Entry, runs the call on a copy, then
 * walks the result with Reachable. Unlinked entries may stay in the array, so only what the walk
 * meets is judged.
 */
#include "operations/server_listing_names.h"

#include <gtest/gtest.h>

namespace {

CServerItemInfo Entry(const QString& name, int32_t firstFile, int32_t firstProject, int32_t next)
{
    CServerItemInfo item;
    item.name = name;
    item.firstFileIndex = firstFile;
    item.firstProjectIndex = firstProject;
    item.nextSiblingIndex = next;
    return item;
}

// The names reachable from entry 0, files then sub-projects, depth first (a guard stops loops).
QStringList Reachable(const CServerItemInfoArray& items, int32_t project = 0, int depth = 0)
{
    QStringList names;
    // Bounds the recursion at nine levels, so a project linked beneath itself cannot recurse
    // forever.
    if (depth > 8)
        return names;
    for (const bool files : {true, false}) {
        const CServerItemInfo& owner = items[static_cast<size_t>(project)];
        int guard = 0;
        // Index 0 ends a chain, since entry 0 is the listed project itself. Negative and too large
        // indexes end it too: 7 or -3 in a one-entry listing yields no names.
        for (int32_t i = files ? owner.firstFileIndex : owner.firstProjectIndex;
             i >= 1 && static_cast<size_t>(i) < items.size() && guard++ < 16;
             i = items[static_cast<size_t>(i)].nextSiblingIndex) {
            names.append(items[static_cast<size_t>(i)].name);
            if (!files)
                names += Reachable(items, i, depth + 1);
        }
    }
    return names;
}

TEST(ServerListingNamesTest, UnusableNamesLeaveTheirChainsAndProjectsTakeTheirSubtrees)
{
    struct Case
    {
        const char* name;
        CServerItemInfoArray items;
        QStringList reachable;
        QStringList dropped;
    };
    // The explicit length 3 keeps the text from ending at the NUL. The dropped path is expected to
    // show that character as a question mark.
    const QString nul = QString::fromUtf8("a\0b", 3);
    const Case cases[] = {
        {"clean listing unchanged",
            {Entry("P", 1, 3, 0), Entry("a.txt", 0, 0, 2), Entry("b.txt", 0, 0, 0), Entry("sub", 4, 0, 0),
                Entry("c.txt", 0, 0, 0)},
            {"a.txt", "b.txt", "sub", "c.txt"}, {}},
        {"first file", {Entry("P", 1, 0, 0), Entry("..", 0, 0, 2), Entry("b.txt", 0, 0, 0)}, {"b.txt"},
            {"$/P/.."}},
        {"middle and last files",
            {Entry("P", 1, 0, 0), Entry("a.txt", 0, 0, 2), Entry("x/y", 0, 0, 3), Entry("c.txt", 0, 0, 4),
                Entry(nul, 0, 0, 0)},
            {"a.txt", "c.txt"}, {"$/P/x/y", "$/P/a?b"}},
        {"project with its subtree",
            {Entry("P", 0, 1, 0), Entry("", 3, 0, 2), Entry("ok", 0, 0, 0), Entry("deep.txt", 0, 0, 0)},
            {"ok"}, {"$/P/"}},
        {"a chain that loops ends", {Entry("P", 1, 0, 0), Entry("a", 0, 0, 2), Entry("b", 0, 0, 1)},
            {"a", "b", "a", "b"}, {}},
        {"indexes out of range are left for the check", {Entry("P", 7, -3, 0)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CServerItemInfoArray items = c.items;
        QStringList dropped;
        DropUnusableListingEntries(items, QStringLiteral("$/P"), dropped);
        EXPECT_EQ(dropped, c.dropped);
        const QStringList reachable = Reachable(items);
        // Only the expected prefix is compared, because a loop left in place gives up to 16 names
        // where the case lists four.
        EXPECT_EQ(reachable.mid(0, c.reachable.size()), c.reachable);
        for (const QString& name : reachable)
            EXPECT_FALSE(name.isEmpty() || name == u".." || name.contains(u'/') || name.contains(QChar(0)));
    }
}

} // namespace
