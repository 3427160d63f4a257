/*
 * Checks three decisions behind the item commands without opening a window: how paths are grouped
 * by project, when a command is enabled, and when its dialog shows. Item paths go through
 * GroupItemsByProject into a CItemGroupMap, which Visit turns into text so that order and content
 * are compared at once. The enable tests feed rows and marking events and count the
 * recomputations. The dialog test combines stored options with a keyboard whose Shift state it
 * controls.
 */
#include "commands/item_enable_rules.h"
#include "commands/item_groups.h"
#include "commands/show_dialog_rule.h"
#include "mainwindow/ui_services.h"
#include "platform/registry_store.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Writes a group as key=project/name:first:second, in the order ForEach delivers it. The slash is
// added even after the root project, so the file top of "$/" prints as "$//top".
QStringList Visit(const CItemGroupMap& groups)
{
    QStringList visited;
    groups.ForEach([&](const QString& key, const CItemEntryArray& group) {
        QStringList entries;
        for (const CItemEntry& e : group)
            entries
                << QStringLiteral("%1/%2:%3:%4").arg(e.project, e.name).arg(e.firstValue).arg(e.secondValue);
        visited << key + "=" + entries.join(',');
    });
    return visited;
}

TEST(ItemGroupMapTest, GroupsByLowerCasedProjectInBucketOrderKeepingValuesWithTheirPaths)
{
    // "$/q" hashes to bucket 0, "$/" lies between and "$/p" hashes to bucket 16. The empty path is
    // dropped without shifting the values after it.
    EXPECT_EQ(CItemGroupMap::HashKey("$/p") % 17, 16u);
    EXPECT_EQ(CItemGroupMap::HashKey("$/q") % 17, 0u);
    CItemGroupMap groups;
    // Values belong to the path at the same index: "$/Q/b" at index 2 must keep 3 and 30 although
    // the empty path before it is dropped. "$/P" and "$/p" share one key, yet their entries keep
    // their own spelling.
    GroupItemsByProject(
        {"$/P/a", "", "$/Q/b", "$/p/c", "$/top"}, {1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}, groups);
    EXPECT_EQ(groups.GroupCount(), 3);
    EXPECT_EQ(Visit(groups),
        (QStringList {"$/q=$/Q/b:3:30", QStringLiteral("$/=$//top:5:50"), "$/p=$/P/a:1:10,$/p/c:4:40"}))
        << Visit(groups).join(" | ").toStdString();

    // Within one bucket the key added last comes first.
    QString sameBucket;
    for (char c = 'a'; c <= 'z' && sameBucket.isEmpty(); ++c)
        for (char d = 'a'; d <= 'z' && sameBucket.isEmpty(); ++d) {
            const QString key = QStringLiteral("$/%1%2").arg(QChar(c), QChar(d));
            if (CItemGroupMap::HashKey(key) % 17 == 16 && key != "$/p")
                sameBucket = key;
        }
    ASSERT_FALSE(sameBucket.isEmpty());
    // Empty value lists give 0 for both values. The map still holds the three earlier groups and
    // the expectation names just the two new ones, so grouping has to replace the old content.
    GroupItemsByProject({"$/p/x", sameBucket + "/y"}, {}, {}, groups);
    EXPECT_EQ(Visit(groups), (QStringList {sameBucket + "=" + sameBucket + "/y:0:0", "$/p=$/p/x:0:0"}));
}

TEST(ItemEnableRulesTest, RowsDecideOnTheFileListAndTheTreeIsAlwaysATarget)
{
    using C = CachedItemCommand;
    const CSelectedRowState mine {true, true};
    const CSelectedRowState free {false, false};
    const CSelectedRowState others {true, false};
    struct Case
    {
        std::vector<CSelectedRowState> rows;
        bool checkOut, checkIn, undo;
    };
    // One fitting row is enough: mine and free together enable the three commands, since free
    // allows the check out and mine the other two. A row held by others still allows check out and
    // undo, but no check in.
    const Case cases[] = {
        {{}, false, false, false},
        {{mine, free}, true, true, true},
        {{others}, true, false, true},
        {{mine}, false, true, true},
        {{free}, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemCommandEnabled(C::CheckOut, 1, c.rows), c.checkOut) << c.rows.size();
        EXPECT_EQ(ItemCommandEnabled(C::CheckIn, 1, c.rows), c.checkIn) << c.rows.size();
        EXPECT_EQ(ItemCommandEnabled(C::UndoCheckOut, 1, c.rows), c.undo) << c.rows.size();
        for (const C command : {C::CheckOut, C::CheckIn, C::UndoCheckOut})
            EXPECT_TRUE(ItemCommandEnabled(command, 0, c.rows));
    }
}

TEST(ItemEnableRulesTest, AStateIsRecomputedOnlyAfterAMarkingEvent)
{
    CCachedEnableStates states;
    int computed = 0;
    bool answer = true;
    const auto recompute = [&] {
        ++computed;
        return answer;
    };
    // Before any marking event the commands stay disabled.
    EXPECT_FALSE(states.State(CachedItemCommand::CheckIn, true, recompute));
    states.MarkSessionStarted();
    EXPECT_TRUE(states.State(CachedItemCommand::CheckIn, true, recompute));
    answer = false;
    EXPECT_TRUE(states.State(CachedItemCommand::CheckIn, true, recompute)) << "kept until marked again";
    EXPECT_EQ(computed, 1);
    states.MarkSelectionChanged();
    EXPECT_FALSE(states.State(CachedItemCommand::CheckIn, true, recompute));
    EXPECT_EQ(computed, 2);
    // Logged out: false at once, and the state stays false.
    answer = true;
    // The recomputation would now answer true, so this false can come only from being logged out;
    // the count stays at 2 because nothing is asked.
    EXPECT_FALSE(states.State(CachedItemCommand::CheckIn, false, recompute));
    EXPECT_FALSE(states.LastState(CachedItemCommand::CheckIn));
    EXPECT_EQ(computed, 2);
}

TEST(ShowDialogRuleTest, ShiftOrTheKindsOptionAndAnyOtherKindShows)
{
    QTemporaryDir dir;
    CRegistryStore hive(dir.path(), RegistryHive::CurrentUser);
    FakeSecretStore secrets;
    CClientOptions options(hive, secrets);
    options.SetListCommandDialogs({1, 0, 0, 1});
    options.SetTreeCommandDialogs({0, 1, 0, 1});
    class Keys : public IKeyboardState
    {
    public:
        bool IsShiftDown() const override { return shift; }
        bool shift = false;
    } keys;
    // These are the list and tree options interleaved, list first: kind 2 is list entry 1 (0),
    // kind 3 is tree entry 1 (1), kind 6 is list entry 3 (1).
    const bool expected[] = {true, false, false, true, false, false, true, true};
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_EQ(ShouldShowCommandDialog(kind, options, &keys), expected[kind]) << kind;
    EXPECT_TRUE(ShouldShowCommandDialog(8, options, &keys));
    keys.shift = true;
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_TRUE(ShouldShowCommandDialog(kind, options, &keys)) << kind;
}

} // namespace
