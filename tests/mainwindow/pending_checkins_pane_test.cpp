/*
 * Tests the pending check-ins pane in three layers: the rules that enable its commands, the check
 * list control by itself, and the pane over callbacks that stand in for the session and the
 * server. The pane fixture keeps the session data in a field that the read callback copies out at
 * each call, so a test edits the field and calls Refresh to let the pane see it. The pane rebuilds
 * its rows when the session's stamp has grown, and the commands act on the checked rows and report
 * back through the fixture's fields. Row numbers in these tests are positions after sorting by
 * name, not positions in the session's list.
 */
#include "mainwindow/check_list_ctrl.h"
#include "mainwindow/pending_checkins_pane.h"
#include "resources/command_ids.h"
#include "tests/support/widgets/markup_readings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using namespace CommandId;

TEST(PendingCommandRulesTest, ToolbarAndMenuFollowLoginRowsSelectionAndChecks)
{
    const struct
    {
        // The four values are login, number of rows, number of selected rows and number of checked
        // rows.
        CPendingCommandState state;
        int id;
        // Toolbar and menu are given separately because they differ for the same state. Refresh
        // needs a login on the toolbar but not in the menu, and Undo with a checked row but zero
        // rows is enabled in the menu alone. Comparing works with one selected row and not with
        // two, whatever is checked.
        bool toolbar;
        bool menu;
    } cases[] = {
        {{false, 0, 0, 0}, PendingHelp, true, false},
        {{false, 0, 0, 0}, PendingRefresh, false, true},
        {{true, 0, 0, 0}, PendingRefresh, true, true},
        {{false, 2, 0, 0}, UnshelvePendingCheckins, false, false},
        {{true, 0, 0, 0}, UnshelvePendingCheckins, true, false},
        {{true, 0, 0, 0}, PendingKeepCheckedOut, true, false},
        {{false, 3, 0, 1}, PendingCheckIn, true, true}, // rows still listed count while logged out
        {{true, 3, 2, 0}, PendingCheckIn, false, false},
        {{true, 3, 0, 1}, ShelvePendingCheckins, true, false},
        {{true, 3, 0, 2}, PendingUndo, true, true},
        {{true, 0, 0, 1}, PendingUndo, false, true},
        {{true, 3, 1, 0}, PendingCompareWithLatest, true, true},
        {{true, 3, 2, 3}, PendingCompareWithLatest, false, false},
        {{true, 3, 1, 0}, PendingViewLocalFile, true, true},
        {{true, 0, 1, 0}, PendingViewLocalFile, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPendingToolbarCommandEnabled(c.id, c.state), c.toolbar) << c.id << " toolbar";
        EXPECT_EQ(IsPendingMenuCommandEnabled(c.id, c.state), c.menu) << c.id << " menu";
    }
}

// Sends both events straight to the viewport, so the list has handled the click when this returns
// and no event loop is needed. The press carries the left button as held and the release carries
// none, as with a real mouse. The point is in viewport coordinates, the same ones CheckBoxRect is
// used with.
void Click(CCheckListCtrl& list, const QPoint& point)
{
    const QPointF global = list.viewport()->mapToGlobal(QPointF(point));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(list.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(list.viewport(), &release);
}

// Three rows "b", "a", "c" with check boxes, all checked.
class CheckListTest : public ::testing::Test
{
protected:
    void Fill(CCheckListCtrl& list)
    {
        // The names go in out of order and one is a capital, so that sorting, and sorting without
        // regard to case, can be told from the order of insertion.
        list.setHeaderLabels({"Name", "Local Path"});
        list.AddRow({"b", "/w/b"}, 0, true, true);
        list.AddRow({"a", "/w/a"}, 1, true, true);
        list.AddRow({"C", "/w/c"}, 2, true, true);
    }
    // Reads the checks from top to bottom as the rows now stand, so the result depends on the
    // sorting as well.
    std::vector<bool> Checks(const CCheckListCtrl& list)
    {
        std::vector<bool> checks;
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            checks.push_back(list.IsChecked(row));
        return checks;
    }
    CCheckListCtrl m_list {CCheckListCtrl::Flavour::Dialog};
};

TEST_F(CheckListTest, ACheckBoxOfOneOfSeveralSelectedRowsSetsThemAll)
{
    Fill(m_list);
    m_list.SetChecked(1, false);
    m_list.topLevelItem(0)->setSelected(true);
    m_list.topLevelItem(1)->setSelected(true);
    m_list.topLevelItem(2)->setSelected(true);
    m_list.ToggleFromCheckBox(1); // row 1 is unchecked: every selected row becomes checked
    EXPECT_EQ(Checks(m_list), (std::vector<bool> {true, true, true}));
    // Row 0 is checked by now, so the new state is unchecked, and the whole selection takes it.
    // The clicked row decides for the group; the rows are not inverted one by one.
    m_list.ToggleFromCheckBox(0);
    EXPECT_EQ(Checks(m_list), (std::vector<bool> {false, false, false}));

    // A row outside the selection toggles alone.
    m_list.topLevelItem(2)->setSelected(false);
    // Rows 0 and 1 are still selected, but the clicked row isn't one of them, so they keep their
    // state.
    m_list.ToggleFromCheckBox(2);
    EXPECT_EQ(Checks(m_list), (std::vector<bool> {false, false, true}));
}

TEST_F(CheckListTest, AMouseClickOnTheBoxTogglesWithoutChangingTheSelection)
{
    Fill(m_list);
    m_list.resize(400, 200);
    // The list needs a size and a layout before a row has a check box rectangle to click on.
    m_list.show();
    m_list.topLevelItem(0)->setSelected(true);
    m_list.topLevelItem(2)->setSelected(true);
    const QRect box = m_list.CheckBoxRect(2);
    ASSERT_FALSE(box.isEmpty());
    Click(m_list, box.center());
    EXPECT_EQ(Checks(m_list), (std::vector<bool> {false, true, false})) << "the selected rows follow";
    // An ordinary click in an item view would select row 2 alone. The click on the box has to be
    // kept from the selection handling, or the group would be lost after one toggle.
    EXPECT_EQ(m_list.SelectedRows(), (std::vector<int> {0, 2}));
}

TEST_F(CheckListTest, DoubleClickTogglesARowOrGoesToTheOwner)
{
    Fill(m_list);
    // Without a forwarding callback a double click flips the row's check, so row 1 goes from
    // checked to unchecked.
    m_list.DoubleClickRow(1);
    m_list.DoubleClickRow(-1); // below the rows: nothing
    EXPECT_EQ(Checks(m_list), (std::vector<bool> {true, false, true}));
    int forwarded = 0;
    m_list.SetForwardDoubleClick([&] { ++forwarded; });
    m_list.DoubleClickRow(0);
    EXPECT_EQ(forwarded, 1);
    // Forwarding replaces the toggle: the owner is called and the check stays as it was.
    EXPECT_TRUE(m_list.IsChecked(0));
}

TEST_F(CheckListTest, HeaderClickDirectionFromTheFirstAndLastTexts)
{
    using F = CCheckListCtrl::Flavour;
    const struct
    {
        F flavour;
        // The sign of the first row's text compared with the last row's. Negative means the rows
        // already ascend, so a click turns them round; positive means they descend. The two
        // flavours differ only when the texts are equal, where Pending sorts descending and Dialog
        // ascending.
        int comparison;
        bool descending;
    } cases[] = {
        {F::Dialog, 0, false},
        {F::Pending, 0, true},
        {F::Dialog, -1, true},
        {F::Pending, -1, true},
        {F::Dialog, 1, false},
        {F::Pending, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCheckListCtrl::HeaderClickSortsDescending(c.flavour, c.comparison), c.descending)
            << int(c.flavour) << " " << c.comparison;

    Fill(m_list);
    // Gives a, b, C. A comparison by character code would put the capital "C" first.
    m_list.ResetSort();
    EXPECT_EQ(m_list.topLevelItem(0)->text(0), "a");
    EXPECT_EQ(m_list.topLevelItem(2)->text(0), "C") << "without regard to case";
    m_list.HeaderClicked(0); // "a" < "C": descending
    EXPECT_TRUE(m_list.SortDescending());
    EXPECT_EQ(m_list.topLevelItem(0)->text(0), "C");
    EXPECT_EQ(m_list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(CheckListTest, OneRowDoesNotSortAndTooltipsNeedAProvider)
{
    m_list.setHeaderLabels({"Name"});
    m_list.AddRow({"only"}, 0, true, true);
    m_list.ResetSort();
    // With one row the first and last texts are the same row, and the click must leave both the
    // direction and the header's arrow alone.
    m_list.HeaderClicked(0);
    EXPECT_FALSE(m_list.SortDescending());
    EXPECT_EQ(m_list.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_TRUE(m_list.TooltipForRow(0, 0).isEmpty());
    m_list.SetTooltipProvider(
        [](const CCheckListCtrl& list, int row) { return list.topLevelItem(row)->text(0); });
    EXPECT_EQ(m_list.TooltipForRow(0, 0), "only");

    // The Pending flavour has tips without a provider: it shows the text of column 1.
    CCheckListCtrl pending(CCheckListCtrl::Flavour::Pending);
    pending.AddRow({"a", "/w/a", "$/p"}, 0, true, true);
    EXPECT_EQ(pending.TooltipForRow(0, 1), "/w/a");
    EXPECT_TRUE(pending.TooltipForRow(0, 0).isEmpty()) << "only the Local Path column";
}

// The texts are read as Latin-1, so names with other characters have to be assigned to the fields
// afterwards.
CPendingCheckin Pending(uint64_t id, const char* path, const char* machine, const char* local)
{
    CPendingCheckin row;
    row.itemId = id;
    row.serverPath = QString::fromLatin1(path);
    row.checkOutMachine = QString::fromLatin1(machine);
    row.localPath = QString::fromLatin1(local);
    return row;
}

// The pane over a session whose list the test sets.
class PendingPaneTest : public ::testing::Test
{
protected:
    PendingPaneTest()
    {
        // One row for each kind of machine name. "HERE" matches the computer name "here" without
        // regard to case, an empty name counts as this computer too, and "laptop" is another one.
        // The rows are not in name order, so a test can see the pane sort them.
        m_session.rows = {Pending(1, "$/p/b.txt", "HERE", "/w/p/b.txt"),
            Pending(2, "$/a.txt", "", "/w/a.txt"), Pending(3, "$/p/c.txt", "laptop", "/l/p/c.txt")};
        m_session.stamp = 5;
        // Hands out the session as it is at the moment of the call; the login flag it receives is
        // ignored.
        m_services.readSession = [this](bool) { return std::optional(m_session); };
        m_services.computerName = QStringLiteral("here");
        m_services.checkIn = [this](const CPendingSelection& rows, const QString& comment, bool keep) {
            m_checkedIn = rows;
            m_comment = comment;
            m_keep = keep;
            return true;
        };
        // Only counts. The session stays as it is, so the pane's rows survive a check-in and a
        // test can go on using them.
        m_services.fetchPending = [this] { ++m_fetches; };
    }

    QStringList Column(CPendingCheckins& pane, int column)
    {
        QStringList texts;
        for (int row = 0; row < pane.List()->topLevelItemCount(); ++row)
            texts << pane.List()->topLevelItem(row)->text(column);
        return texts;
    }

    CPendingSessionView m_session;
    CPendingCheckinsServices m_services;
    CPendingSelection m_checkedIn;
    QString m_comment;
    bool m_keep = false;
    int m_fetches = 0;
};

TEST_F(PendingPaneTest, RebuildsOnlyWhenTheSessionsStampGrew)
{
    CPendingCheckins pane(m_services);
    pane.Refresh(true);
    EXPECT_EQ(Column(pane, 0), (QStringList {"a.txt", "b.txt", "c.txt"})) << "sorted by name";
    // A row of another computer has that machine's name in brackets before its path.
    EXPECT_EQ(Column(pane, 1), (QStringList {"/w/a.txt", "/w/p/b.txt", "[laptop]/l/p/c.txt"}));
    // The folder part of the server path: "$/p/b.txt" gives "$/p", while a file at the root keeps
    // the slash, "$/".
    EXPECT_EQ(Column(pane, 2), (QStringList {"$/", "$/p", "$/p"}));
    EXPECT_EQ(pane.Stamp(), 5U);
    EXPECT_TRUE(pane.Presets()->isHidden()) << "no presets";

    // The same stamp: the presets are refilled, the rows and their checks stay.
    pane.List()->SetChecked(0, false);
    m_session.rows.pop_back();
    m_session.presets = {{"Fix", "Fixed a bug"}};
    pane.Refresh(true);
    EXPECT_EQ(pane.List()->topLevelItemCount(), 3);
    EXPECT_FALSE(pane.List()->IsChecked(0));
    EXPECT_EQ(pane.Presets()->count(), 1);
    EXPECT_FALSE(pane.Presets()->isHidden());

    m_session.stamp = 6;
    pane.Refresh(true);
    EXPECT_EQ(pane.List()->topLevelItemCount(), 2);
    EXPECT_TRUE(pane.List()->IsChecked(0)) << "a rebuild checks every row again";

    // Logged out: nothing changes; Clear forgets the stamp so that the next refresh rebuilds.
    m_session.stamp = 9;
    // Stamp 9 is newer than 6, but without a login it must not be taken over; otherwise the
    // refresh after the next login would see nothing new and keep old rows.
    pane.Refresh(false);
    EXPECT_EQ(pane.Stamp(), 6U);
    pane.Clear();
    EXPECT_EQ(pane.List()->topLevelItemCount(), 0);
    // Back at zero, below the stamps the session uses here, so the next refresh finds a larger
    // one.
    EXPECT_EQ(pane.Stamp(), 0U);
}

TEST_F(PendingPaneTest, RowsOfAnotherComputerCannotBeChecked)
{
    CPendingCheckins pane(m_services);
    pane.Refresh(true);
    // Sorted by name the rows are a.txt, b.txt and c.txt, and the last one belongs to "laptop".
    const int other = 2; // "[laptop]..."
    EXPECT_FALSE(pane.List()->IsChecked(other));
    pane.List()->ToggleFromCheckBox(other);
    pane.List()->DoubleClickRow(other);
    EXPECT_FALSE(pane.List()->IsChecked(other));
    // Selected together with checkable rows, a group click leaves it out too.
    pane.List()->selectAll();
    // Two toggles try both directions: the first unchecks the two rows of this computer, the
    // second checks them again. The second is the one that could wrongly check the other
    // computer's row.
    pane.List()->ToggleFromCheckBox(0);
    pane.List()->ToggleFromCheckBox(0);
    EXPECT_FALSE(pane.List()->IsChecked(other));
}

TEST_F(PendingPaneTest, CheckInSendsTheCheckedRowsWithCommentAndKeepThenRefreshes)
{
    CPendingCheckins pane(m_services);
    pane.Refresh(true);
    EXPECT_FALSE(pane.KeepCheckedOut());
    pane.ExecuteCommand(PendingKeepCheckedOut);
    EXPECT_TRUE(pane.Action(PendingKeepCheckedOut)->isChecked());
    m_session.presets = {{"Fix", "Fixed a bug"}};
    // The stamp is still 5, so this fills in the presets and leaves the rows alone.
    pane.Refresh(true);
    pane.Presets()->setCurrentIndex(0);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the test emits
    // it to have the comment filled in.
    emit pane.Presets()->activated(0);
    EXPECT_EQ(pane.Comment(), "Fixed a bug");

    pane.List()->SetChecked(1, false); // b.txt
    pane.ExecuteCommand(PendingCheckIn);
    // Of three rows, b.txt was just unchecked and c.txt is another computer's, which leaves a.txt
    // with item id 2. The three lists of the selection run in parallel, one entry per row.
    EXPECT_EQ(m_checkedIn.serverPaths, (QStringList {"$/a.txt"}));
    EXPECT_EQ(m_checkedIn.itemIds, (std::vector<uint64_t> {2}));
    EXPECT_EQ(m_checkedIn.localPaths, (QStringList {"/w/a.txt"}));
    EXPECT_EQ(m_comment, "Fixed a bug");
    EXPECT_TRUE(m_keep);
    // The two refreshes and the keep command above did not fetch; the one fetch comes from the
    // check-in.
    EXPECT_EQ(m_fetches, 1);

    // Nothing checked: the command is disabled and does nothing.
    pane.List()->SetChecked(0, false);
    // Emptied so that a check-in that ran after all would show up as a filled selection.
    m_checkedIn = {};
    pane.ExecuteCommand(PendingCheckIn);
    EXPECT_TRUE(m_checkedIn.IsEmpty());
}

TEST_F(PendingPaneTest, ShelveAlwaysRefreshesUnshelveOnlyAfterOk)
{
    int shelves = 0;
    bool unshelveAnswer = false;
    m_services.shelve
        = [&](const CPendingCheckinArray& all, const CPendingCheckinArray& checked, const QString&) {
              ++shelves;
              EXPECT_EQ(all.size(), 3U);
              EXPECT_EQ(checked.size(), 2U) << "the other computer's row is not checked";
          };
    // Reads the variable at each call, so the same pane first meets a refusal and later an
    // acceptance.
    m_services.unshelve = [&] { return unshelveAnswer; };
    CPendingCheckins pane(m_services);
    pane.Refresh(true);
    pane.ExecuteCommand(ShelvePendingCheckins);
    EXPECT_EQ(shelves, 1);
    EXPECT_EQ(m_fetches, 1);
    pane.ExecuteCommand(UnshelvePendingCheckins);
    EXPECT_EQ(m_fetches, 1) << "Unshelve closed with Close";
    unshelveAnswer = true;
    pane.ExecuteCommand(UnshelvePendingCheckins);
    EXPECT_EQ(m_fetches, 2);
}

TEST_F(PendingPaneTest, TheLocalPathTooltipShowsAHostileNameAsItStands)
{
    const QString hostile = QStringLiteral("/w/p/") + markup::HostileName;
    // The two rows take both forms of the path column: a plain path for this computer and one with
    // the machine name before it. The server names x and y keep the rows in this order after
    // sorting.
    m_session.rows = {Pending(1, "$/p/x.txt", "HERE", ""), Pending(2, "$/p/y.txt", "laptop", "")};
    m_session.rows[0].localPath = hostile;
    m_session.rows[1].localPath = hostile;
    CPendingCheckins pane(m_services);
    pane.resize(600, 300);
    pane.show();
    pane.Refresh(true);
    for (int row = 0; row < 2; ++row) {
        const QString tip = markup::HoverTip(*pane.List(), row, 1);
        ASSERT_FALSE(tip.isEmpty());
        // Compares the text as displayed and not the tip string itself, which may hold escapes.
        // Checking the end leaves room for a machine name in front of the path.
        EXPECT_TRUE(markup::ShownText(tip).endsWith(hostile)) << tip.toStdString();
    }
    EXPECT_TRUE(markup::MarkupReadings(pane).isEmpty())
        << markup::MarkupReadings(pane).join('\n').toStdString();
}

} // namespace
