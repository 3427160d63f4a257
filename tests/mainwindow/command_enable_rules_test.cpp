/*
 * Checks which frame commands are enabled as the window moves from no login to a selection in the
 * file list. FrameCommandEnabled gives an optional: a value when the frame has a rule for the
 * command, and nothing when the rule lies elsewhere. One table pairs groups of commands with their
 * expected answers in six named states; two further tests cover a selection count without rows and
 * commands that must give no value.
 */
#include "mainwindow/command_enable_rules.h"

#include "resources/command_ids.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace CommandId;

struct NamedState
{
    const char* name;
    // Filled by position: the first flag is true once a repository is in use, the second once
    // connected; then come 0 for the tree or 1 for the list as target, the row count and the
    // selected count.
    CommandEnableState state;
};

// The states the window passes through: before login, connected but no repository chosen, logged in
// with the tree as target, and the file list as target with no, one or two rows selected.
const NamedState States[] = {
    {"not connected", {false, false, 0, 0, 0}},
    {"connected, no repository", {false, true, 0, 0, 0}},
    {"tree target", {true, true, 0, 3, 0}},
    {"list target, none selected", {true, true, 1, 3, 0}},
    {"list target, one selected", {true, true, 1, 3, 1}},
    {"list target, two selected", {true, true, 1, 3, 2}},
};

struct RuleRow
{
    std::vector<int> commands;
    bool expected[6]; // one per state above
};

TEST(CommandEnableRulesTest, EveryFrameRuleInEveryState)
{
    const RuleRow rows[] = {
        {{Login, ImportBlowfishUserKey, HelpContents, HelpSearch, HelpIndex, About, ViewProjectTree,
             ViewOutput, ViewPendingCheckins, Exit},
            {true, true, true, true, true, true}},
        {{LoginLog}, {false, false, false, false, false, false}},
        {{SelectRepository}, {false, true, true, true, true, true}},
        {{AddFiles, SetWorkingFolder, RefreshFileList, ChangePassword, Options, ClearStatusWindow,
             StatusSearch, ExportFileList, WildcardSearch, SelectAll, InvertSelection, Refresh},
            {false, false, true, true, true, true}},
        {{CreateProject}, {false, false, true, false, false, false}},
        {{Properties, ShowHistory, ShowLabels}, {false, false, true, false, true, false}},
        {{ViewFile, EditFile, Annotate}, {false, false, false, false, true, false}},
        {{Label, Move, GetLatestVersion, UnshelvePendingCheckins}, {false, false, true, false, true, true}},
    };
    for (const RuleRow& row : rows) {
        for (const int command : row.commands) {
            // The index runs over both arrays, so a state added above needs a further entry in
            // each expected row.
            for (size_t s = 0; s < std::size(States); ++s) {
                const std::optional<bool> enabled = FrameCommandEnabled(command, States[s].state);
                ASSERT_TRUE(enabled.has_value()) << command;
                EXPECT_EQ(*enabled, row.expected[s]) << "command " << command << " when " << States[s].name;
            }
        }
    }
}

TEST(CommandEnableRulesTest, EditAndAnnotateNeedRowsInTheList)
{
    const CommandEnableState stale {true, true, 1, 0, 1}; // a selection count left over from an emptied list
    // With one row selected the main table expects all three commands on; here the row count of 0
    // turns off the first two, while ViewFile goes by the selection.
    EXPECT_FALSE(*FrameCommandEnabled(EditFile, stale));
    EXPECT_FALSE(*FrameCommandEnabled(Annotate, stale));
    EXPECT_TRUE(*FrameCommandEnabled(ViewFile, stale));
}

TEST(CommandEnableRulesTest, RulesOfItemCommandsLiveWithTheirHandlers)
{
    for (const int command :
        {CheckOut, CheckIn, UndoCheckOut, ShareTo, Branch, Delete, Rename, Pin, DeltaTransfer})
        EXPECT_FALSE(FrameCommandEnabled(command, States[2].state).has_value()) << command;
}

} // namespace
