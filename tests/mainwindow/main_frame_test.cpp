/*
 * Exercises the main frame from the outside: menus and toolbar, docking panes, status panes, saved
 * layout, command states, help, and the refresh signals sent after an operation. The fixture
 * builds frames over fake services and a registry store in a temporary folder. That store outlives
 * a frame, so a second frame in the same test reads what the first one saved on closing. Command
 * states are refreshed by UpdateCommands or by a menu about to open, so tests change the login,
 * handler or rule first, then refresh, then look at the action. Tests that measure sizes let
 * pending events run after a resize.
 */
#include "mainwindow/main_frame.h"

#include "foundation/registry_helpers.h"
#include "mainwindow/command_actions.h"
#include "mainwindow/frame_profile.h"
#include "mainwindow/help_pages_service.h"
#include "mainwindow/help_window.h"
#include "mainwindow/location_bar.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/pane_seams.h"
#include "operations/progress_runner.h"
#include "platform/registry_store.h"
#include "resources/command_ids.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/operations/fake_status_view.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_registry_settings.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace CommandId;

// A file list with rows, columns and a sort of the test's choosing; the frame owns it once installed.
class FakeFileList : public QWidget, public IFileListPane
{
public:
    // The fake is its own widget, so the frame can place it in its layout and own it as a child,
    // while the test keeps a plain pointer that is valid as long as the frame lives.
    QWidget* Widget() override { return this; }
    int RowCount() const override { return rows; }
    int SelectedCount() const override { return selected; }
    QStringList SelectedNames() const override { return {}; }
    // With no rows this selects nothing, which is the case the Select All test starts from.
    void SelectAllRows() override { selected = rows; }
    void FocusList() override { ++focused; }
    std::vector<CFileListColumnWidth> Columns() const override { return columns; }
    int SortColumn() const override { return sortColumn; }
    bool SortAscending() const override { return ascending; }
    void SetWorkingFolderCaption(const QString&) override { }

    // The fields are public so that a test can change them after the list is installed; the frame
    // sees the new values at its next call through the interface.
    int rows = 0;
    int selected = 0;
    int focused = 0;
    std::vector<CFileListColumnWidth> columns;
    int sortColumn = 0;
    bool ascending = true;
};

// Holds everything a frame is given by pointer. Frames are locals of the tests, so they are
// destroyed before these members. GoogleTest makes a new fixture object for each test, so each one
// starts with an empty store.
class MainFrameTest : public ::testing::Test
{
protected:
    // Builds a frame over the fixture's services and returns it not yet shown. The factory can
    // stay empty in tests that run no operation; the others pass one that makes a FakeStatusView.
    std::unique_ptr<CMainFrame> MakeFrame(CommandStatusViewFactory statusViews = {})
    {
        CMainFrameSetup setup;
        setup.statusViews = std::move(statusViews);
        // The services are given by position: the first is left null and the help service comes
        // last. The help test without a viewer repeats this list with null in the last place.
        setup.services = {nullptr, &m_fileDialogs, &m_launcher, &m_keyboard, &m_help};
        setup.userHive = &m_hive;
        setup.secrets = &m_secrets;
        auto frame = std::make_unique<CMainFrame>(std::move(setup));
        // The line limit comes from this reader instead of a setting; 500 is far more than a test
        // here writes.
        frame->GetOutputView()->SetLineLimitReader([] { return 500; });
        return frame;
    }

    // Gives each separator as 0, so one comparison covers the buttons, their order and where the
    // groups are split.
    static std::vector<int> ToolbarIds(QToolBar& toolbar)
    {
        std::vector<int> ids;
        for (QAction* action : toolbar.actions())
            ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
        return ids;
    }

    // Empty parts are dropped because splitting an empty text would otherwise give a list with one
    // empty string, and a cleared pane would not look empty.
    static QStringList OutputLines(CMainFrame& frame)
    {
        return frame.GetOutputView()->Control()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A pane tabbed behind another can still report itself visible, while nothing of it is on the
    // screen. Its empty visible region is what tells the two apart.
    static bool InFront(QDockWidget* pane) { return pane->isVisible() && !pane->visibleRegion().isEmpty(); }

    QTemporaryDir m_folder;
    // Declared after the folder whose path it takes: members are built in this order and destroyed
    // in reverse, so the folder exists for the store's whole life.
    CRegistryStore m_hive {m_folder.path(), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    CHelpPagesService m_help;
};

TEST_F(MainFrameTest, MenuBarAndToolbarFollowTheResources)
{
    auto frame = MakeFrame();
    QStringList menus;
    for (QAction* menu : frame->menuBar()->actions())
        menus << menu->text();
    // text() keeps the ampersands, so this checks the access letters as well as the names.
    EXPECT_EQ(menus, (QStringList {"&File", "&Edit", "&View", "&Source", "&Tools", "&Help"}));

    const std::vector<int> expected = {CreateProject, AddFiles, Label, Delete, 0, GetLatestVersion, CheckOut,
        CheckIn, UndoCheckOut, ShareTo, Branch, 0, ViewFile, EditFile, 0, ShowDifferences, Properties,
        ShowHistory, 0, SetWorkingFolder, Refresh, 0, DeltaTransfer, HelpContents};
    EXPECT_EQ(ToolbarIds(*frame->MainToolbar()), expected);
    for (QAction* button : frame->MainToolbar()->actions()) {
        if (!button->isSeparator()) {
            EXPECT_FALSE(button->icon().isNull()) << button->data().toInt();
        }
    }
    EXPECT_EQ(frame->CommandAction(GetLatestVersion)->toolTip(), QStringLiteral("Get Latest Version"));
    EXPECT_EQ(frame->CommandAction(CheckOut)->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(frame->CommandAction(About)->text(), QStringLiteral("About Vortelian Brimvault Keystead..."));

    // This action is not found in a menu, so it is fetched through the command list.
    const std::vector<QAction*> refreshFileList = frame->Commands().Actions(RefreshFileList);
    ASSERT_EQ(refreshFileList.size(), 1u) << "F5 works although no menu shows Refresh File List";
    EXPECT_EQ(refreshFileList[0]->shortcut(), QKeySequence(Qt::Key_F5));
    // A shortcut works through a widget the action belongs to. As no menu holds this one, it must
    // be added to the frame itself for F5 to reach it.
    EXPECT_TRUE(frame->actions().contains(refreshFileList[0]));
}

TEST_F(MainFrameTest, DockingPanesStartArrangedWithOutputInFront)
{
    auto frame = MakeFrame();
    // The panes need a size and a shown window before their visible regions mean anything to
    // InFront.
    frame->resize(1000, 700);
    frame->show();
    QDockWidget* tree = frame->Pane(PaneId::ProjectTree);
    QDockWidget* output = frame->Pane(PaneId::Output);
    QDockWidget* pending = frame->Pane(PaneId::PendingCheckins);
    EXPECT_EQ(tree->windowTitle(), QStringLiteral("Project Tree"));
    EXPECT_EQ(output->windowTitle(), QStringLiteral("Output"));
    EXPECT_EQ(pending->windowTitle(), QStringLiteral("Pending Checkins"));
    EXPECT_FALSE(tree->features().testFlag(QDockWidget::DockWidgetClosable));
    EXPECT_TRUE(output->features().testFlag(QDockWidget::DockWidgetClosable));
    EXPECT_EQ(frame->dockWidgetArea(tree), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(output), Qt::BottomDockWidgetArea);
    // The list names the panes sharing the tab group, without the pane that was asked about;
    // Output and Pending Checkins are therefore the whole group.
    EXPECT_EQ(frame->tabifiedDockWidgets(output), QList<QDockWidget*> {pending});
    EXPECT_TRUE(InFront(output));
    EXPECT_FALSE(InFront(pending));
    // The store is new and holds no layout, which is what makes this a first run.
    EXPECT_TRUE(frame->IsFirstRun());
}

TEST_F(MainFrameTest, ErrorLinesBringTheOutputPaneToTheFront)
{
    auto frame = MakeFrame();
    frame->resize(1000, 700);
    frame->show();
    // Pending Checkins is brought forward first; with Output already in front, the last check
    // could not show that the error line moved it.
    frame->ExecuteCommand(ViewPendingCheckins);
    ASSERT_TRUE(InFront(frame->Pane(PaneId::PendingCheckins)));
    // The second argument tells the kinds of line apart: 1 is an ordinary line, which leaves the
    // panes as they are, and 0 is an error, which raises Output.
    frame->WriteOutputLine(QStringLiteral("normal"), 1);
    EXPECT_TRUE(InFront(frame->Pane(PaneId::PendingCheckins)));
    frame->WriteOutputLine(QStringLiteral("broken"), 0);
    EXPECT_TRUE(InFront(frame->Pane(PaneId::Output)));
}

TEST_F(MainFrameTest, StatusPanesShareTheWidthInSevenths)
{
    auto frame = MakeFrame();
    frame->show();
    // At 1400 pixels a seventh is 200, the width expected of panes 1 to 4. Together they take 800,
    // which leaves at most 600 for pane 0.
    frame->resize(1400, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->StatusPane(0)->text(), QStringLiteral("Ready"));
    const QString initial[] = {"User Name", "Encrypt Status", "Sort", "File Count"};
    for (int index = 1; index <= 4; ++index) {
        EXPECT_EQ(frame->StatusPane(index)->width(), 200) << index;
        EXPECT_EQ(frame->StatusPane(index)->text(), initial[index - 1]);
    }
    frame->SetSortText(QStringLiteral("Name"));
    frame->SetFileCountText(12);
    EXPECT_EQ(frame->StatusPane(3)->text(), QStringLiteral("Sort: Name"));
    EXPECT_EQ(frame->StatusPane(4)->text(), QStringLiteral("12 Items"));

    // Below a wide window, each pane still shows its whole text.
    frame->SetEncryptionText(QStringLiteral("SSL Connection (TLSv1.3, AES-256-GCM)"));
    frame->SetUserNameText(QStringLiteral("alexandra.montgomery-smith"));
    // A seventh of 640 is about 91 pixels, so for the long texts above the width of the text has
    // to win over the share.
    frame->resize(640, 480);
    QCoreApplication::processEvents();
    for (int index = 1; index <= 4; ++index) {
        QLabel* pane = frame->StatusPane(index);
        // Measures the room inside the pane's frame and margins against the drawn width of its
        // text, so a pane that is wide enough just by its outer size does not pass.
        EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(pane->text())) << index;
    }
}

TEST_F(MainFrameTest, LayoutAndPlacementComeBackInTheNextWindow)
{
    {
        auto frame = MakeFrame();
        frame->ShowAtStart();
        EXPECT_TRUE(frame->windowState().testFlag(Qt::WindowMaximized));
        // The window leaves the maximized state first, so the geometry set next is the one it
        // really has when it closes, and so the one saved.
        frame->showNormal();
        frame->setGeometry(40, 50, 900, 640);
        // The panes are left in three different states, closed, floating and docked, so the next
        // window has to restore each one by itself.
        frame->Pane(PaneId::PendingCheckins)->close();
        frame->Pane(PaneId::Output)->setFloating(true);
        // Closing is what writes layout and placement. The block then ends and destroys this frame
        // before the next one reads the store.
        ASSERT_TRUE(frame->close());
    }
    EXPECT_TRUE(CFrameProfile(m_hive).ReadLayout().has_value());
    EXPECT_TRUE(CFrameProfile(m_hive).ReadPlacement().has_value());

    auto next = MakeFrame();
    EXPECT_FALSE(next->IsFirstRun());
    next->ShowAtStart();
    QCoreApplication::processEvents();
    EXPECT_FALSE(next->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(next->size(), QSize(900, 640));
    EXPECT_FALSE(next->Pane(PaneId::PendingCheckins)->isVisible());
    EXPECT_TRUE(next->Pane(PaneId::Output)->isFloating());
    EXPECT_TRUE(next->Pane(PaneId::ProjectTree)->isVisible());
}

// Without a saved placement the window's normal size is a share of the screen, not the widgets' own
// smallest size: the first run opens maximized over it, a start with a layout but no placement
// opens at it.
TEST_F(MainFrameTest, WithoutASavedPlacementTheWindowTakesAShareOfTheScreen)
{
    auto expectShareOfScreen = [](CMainFrame& frame) {
        const QRect available = frame.screen()->availableGeometry();
        // The normal geometry is read because in the first case the window is maximized, and its
        // current size would be that of the screen.
        const QRect normal = frame.normalGeometry();
        // The cast cuts the fraction and one more pixel is allowed for rounding: if the share came
        // to 1092.8, a width of 1091 would still pass.
        EXPECT_GE(normal.width(), static_cast<int>(available.width() * CMainFrame::DefaultScreenShare) - 1);
        EXPECT_GE(normal.height(), static_cast<int>(available.height() * CMainFrame::DefaultScreenShare) - 1);
        EXPECT_TRUE(available.contains(normal)) << normal.x() << "," << normal.y();
    };
    {
        auto frame = MakeFrame();
        ASSERT_TRUE(frame->IsFirstRun());
        frame->ShowAtStart();
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame->windowState().testFlag(Qt::WindowMaximized));
        expectShareOfScreen(*frame);
        ASSERT_TRUE(frame->close());
    }
    // The layout saved by the first window stays, so the next start is not a first run; the
    // placement is overwritten with bytes that cannot be restored and has to be treated as if
    // there were none.
    CFrameProfile(m_hive).WritePlacement(QByteArray("not a placement"));
    auto next = MakeFrame();
    ASSERT_FALSE(next->IsFirstRun());
    next->ShowAtStart();
    QCoreApplication::processEvents();
    EXPECT_FALSE(next->windowState().testFlag(Qt::WindowMaximized));
    expectShareOfScreen(*next);
}

TEST_F(MainFrameTest, AnUnreadableLayoutCountsAsAFirstRun)
{
    // The store does hold a layout here, but one that cannot be restored. Having a value is thus
    // not enough to end the first run.
    CFrameProfile(m_hive).WriteLayout(QByteArray("not a layout"));
    auto frame = MakeFrame();
    EXPECT_TRUE(frame->IsFirstRun());
}

TEST_F(MainFrameTest, ClosingClosesWindowsFirstThenSavesEverything)
{
    auto frame = MakeFrame();
    auto* files = new FakeFileList;
    frame->InstallFileListPane(files);
    // Columns are matched by name: Name goes to the file width, and status, in lower case, to the
    // status width. The 5 given for Owner must not be saved, so the user width is expected to keep
    // its default below.
    files->columns = {{"Name", 321}, {"status", 77}, {"Owner", 5}};
    files->sortColumn = 2;
    files->ascending = false;
    QStringList order;
    // Makes one hook per kind of window. Each notes its name and checks that no layout has been
    // saved yet, which fixes the order: hooks first, in the order they were added, then saving.
    const auto closeAll = [&](const char* kind) {
        return [&order, this, kind] {
            order << QString::fromLatin1(kind);
            EXPECT_FALSE(CFrameProfile(m_hive).ReadLayout().has_value()) << "layout saved before " << kind;
        };
    };
    frame->AddCloseAllHook(closeAll("search results"));
    frame->AddCloseAllHook(closeAll("labels"));
    frame->AddCloseAllHook(closeAll("history"));
    frame->show();
    ASSERT_TRUE(frame->close());

    EXPECT_EQ(order, (QStringList {"search results", "labels", "history"}));
    EXPECT_TRUE(CFrameProfile(m_hive).ReadLayout().has_value());
    // Reads the values back through a separate settings object over the same store, so the checks
    // see what was written and not what the frame still holds in memory.
    CClientRegistrySettings saved(m_hive, m_secrets);
    QString status;
    saved.LoadSettings(status);
    EXPECT_EQ(saved.m_columnFileWidth, 321);
    EXPECT_EQ(saved.m_columnStatusWidth, 77);
    EXPECT_EQ(saved.m_columnUserWidth, CClientRegistrySettings().m_columnUserWidth);
    EXPECT_EQ(saved.m_fileListSortedBy, 2);
    // The direction is stored as a number, so false in the list comes back as 0.
    EXPECT_EQ(saved.m_sortAscending, 0);
    EXPECT_EQ(m_secrets.calls, 0) << "closing must not wait on the keyring";
}

TEST_F(MainFrameTest, ClosingIsRefusedWhileAnOperationRuns)
{
    FakeStatusView::Shown shown;
    // The factory is handed over before the frame exists, so its callback reaches the frame
    // through this pointer, which is set as soon as MakeFrame returns and before an operation
    // starts.
    CMainFrame* frameSeen = nullptr;
    // Starts as true so that the test also fails if the callback does not run; a refused close is
    // what turns it to false.
    bool closedDuringOperation = true;
    auto frame = MakeFrame([&](CProgressRunner&) {
        return std::make_unique<FakeStatusView>(
            shown, 0, [&] { closedDuringOperation = frameSeen->close(); });
    });
    frameSeen = frame.get();
    frame->show();
    int cancelled = 0;
    QString message;
    frame->GetProgressRunner().ChangePassword(QStringLiteral("new"), cancelled, message);
    EXPECT_TRUE(shown.ranModal);
    EXPECT_FALSE(closedDuringOperation);
    EXPECT_TRUE(frame->isVisible());
    // The refusal must end with the operation: the same call that failed during it succeeds now.
    EXPECT_TRUE(frame->close());
}

TEST_F(MainFrameTest, CommandsRunOnlyWithAHandlerAndWhenTheirRuleAllows)
{
    auto frame = MakeFrame();
    frame->UpdateCommands();
    EXPECT_FALSE(frame->CommandAction(Login)->isEnabled()) << "no handler yet";
    int logins = 0;
    frame->SetCommandHandler(Login, [&] { ++logins; });
    // Setting a handler does not by itself promise a new state on the action, so the states are
    // brought up to date before the next check.
    frame->UpdateCommands();
    EXPECT_TRUE(frame->CommandAction(Login)->isEnabled());
    frame->CommandAction(Login)->trigger();
    EXPECT_EQ(logins, 1);

    frame->WriteOutputLine(QStringLiteral("kept"), 1);
    // ExecuteCommand follows the same rule as the menu item: while the command is disabled the
    // call does nothing and the line stays.
    frame->ExecuteCommand(ClearStatusWindow);
    EXPECT_EQ(OutputLines(*frame), QStringList {"kept"}) << "Clear Status Window needs a login";
    frame->SetLoggedIn(true);
    EXPECT_TRUE(frame->IsCommandEnabled(ClearStatusWindow));
    frame->ExecuteCommand(ClearStatusWindow);
    EXPECT_TRUE(OutputLines(*frame).isEmpty());

    int checks = 0;
    // The third argument is a rule that replaces the usual one for this command. It returns
    // enabled and checked, in that order, and the action has to take over both.
    frame->SetCommandHandler(
        DeltaTransfer, [&] { ++checks; },
        [] {
            return CCommandUpdater::CommandState {true, true};
        });
    frame->UpdateCommands();
    EXPECT_TRUE(frame->CommandAction(DeltaTransfer)->isEnabled());
    EXPECT_TRUE(frame->CommandAction(DeltaTransfer)->isChecked());
}

TEST_F(MainFrameTest, OpeningAMenuUpdatesItsCommandsAtOnce)
{
    auto frame = MakeFrame();
    QMenu* edit = frame->menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"));
    ASSERT_NE(edit, nullptr);
    ASSERT_FALSE(frame->CommandAction(SelectAll)->isEnabled());
    frame->SetLoggedIn(true);
    // The login alone leaves the action as it was, because the refresh is put off until later. A
    // menu opened before then would show old states, so aboutToShow has to bring them up to date
    // itself.
    EXPECT_FALSE(frame->CommandAction(SelectAll)->isEnabled()) << "updates are coalesced";
    emit edit->aboutToShow();
    EXPECT_TRUE(frame->CommandAction(SelectAll)->isEnabled());
}

// A letter typed in an open menu runs the item that carries it. Where two items' given texts share one
// (the Source menu's Properties and Pin, Share To and Show Labels), the first enabled one by position
// runs: Properties before Pin, and Pin while Properties is disabled; the View menu's panes carry letters
// of their own. The keys go in through
// the window system, as a user's do: shortcut override and shortcut map first, then the window, which
// hands them to the open menu. The window is activated by hand so that the test also runs on a display
// without a window manager.
TEST_F(MainFrameTest, ALetterTypedInAMenuRunsTheFirstItemCarryingIt)
{
    auto frame = MakeFrame();
    frame->SetLoggedIn(true);
    // The handlers below hold references to these two lists: ran collects the commands that were
    // run, and disabled is read by the rules whenever states are refreshed, so a case can change
    // it without setting the handlers again.
    std::vector<int> ran;
    std::vector<int> disabled;
    for (const int id : {Properties, Pin, ShareTo, ShowLabels, ViewOutput, ViewPendingCheckins})
        frame->SetCommandHandler(
            id, [&ran, id] { ran.push_back(id); },
            [&disabled, id] {
                const bool enabled = std::find(disabled.begin(), disabled.end(), id) == disabled.end();
                return CCommandUpdater::CommandState {enabled, {}};
            });
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // One case is the letter pressed with Alt to open a menu, the letter typed in it, the command
    // that must run, and the commands disabled meanwhile.
    struct Case
    {
        Qt::Key menu;
        Qt::Key letter;
        int command;
        std::vector<int> disabled;
    };
    // The rows with a disabled command cover both sides: disabling Properties passes P on to Pin,
    // while disabling Pin, which comes later, changes nothing.
    const Case cases[] = {
        {Qt::Key_S, Qt::Key_P, Properties, {}},
        {Qt::Key_S, Qt::Key_S, ShareTo, {}},
        {Qt::Key_S, Qt::Key_P, Pin, {Properties}},
        {Qt::Key_S, Qt::Key_S, ShowLabels, {ShareTo}},
        {Qt::Key_S, Qt::Key_P, Properties, {Pin}},
        {Qt::Key_V, Qt::Key_O, ViewOutput, {}},
        {Qt::Key_V, Qt::Key_C, ViewPendingCheckins, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ran.clear();
        // Must be set before the menu opens, since opening it is what refreshes the states that
        // decide which item the letter runs.
        disabled = c.disabled;
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        QTest::keyClick(frame->windowHandle(), c.menu, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "the menu did not open";
        QTest::keyClick(menu->windowHandle(), c.letter);
        EXPECT_EQ(ran, std::vector<int> {c.command});
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu stayed open";
        // After a failed case, a menu left open would take the keys meant for the next one, so it
        // is closed here.
        if (QWidget* open = QApplication::activePopupWidget())
            open->close();
    }
}

TEST_F(MainFrameTest, SetCommandItemRenamesEveryActionOfTheCommand)
{
    auto frame = MakeFrame();
    // The frame is passed as parent, but the test owns the menu and can delete it early; a deleted
    // QObject takes itself off its parent's list, so it is not deleted twice.
    std::unique_ptr<QMenu> fileListMenu(
        frame->Commands().BuildContextMenu(ResourceId::FileListMenu, frame.get()));
    const std::vector<QAction*> actions = frame->Commands().Actions(GetLatestVersion);
    ASSERT_EQ(actions.size(), 2u) << "the menu bar's and the context menu's";
    EXPECT_EQ(actions[1]->text(), QStringLiteral("&Get Latest Version"));
    const QString text = QStringLiteral("&Get Everything");
    frame->SetCommandItem(&text, GetLatestVersion, CCommandActions::RenameImage());
    for (QAction* action : actions)
        EXPECT_EQ(action->text(), text);
    // Deleting the menu deletes its action, and the command's list must drop it: two entries
    // become one. The copy in actions still holds the old pointer, so the list is asked for again.
    fileListMenu.reset();
    EXPECT_EQ(frame->Commands().Actions(GetLatestVersion).size(), 1u);
}

TEST_F(MainFrameTest, TreeContextMenuCommandsReachTheMainCommands)
{
    auto frame = MakeFrame();
    frame->SetLoggedIn(true);
    int gets = 0;
    frame->SetCommandHandler(GetLatestVersion, [&] { ++gets; });
    std::unique_ptr<QMenu> treeMenu(
        frame->Commands().BuildContextMenu(ResourceId::ProjectTreeMenu, frame.get()));
    emit treeMenu->aboutToShow();
    QAction* get = nullptr;
    // The item is looked up by the text the user sees and its id is checked afterwards. That shows
    // the tree menu's entry carries the main command's id, and so runs the handler set for it.
    for (QAction* action : treeMenu->actions()) {
        if (action->text() == QStringLiteral("&Get Latest Version..."))
            get = action;
    }
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->data().toInt(), GetLatestVersion);
    get->trigger();
    EXPECT_EQ(gets, 1);
}

TEST_F(MainFrameTest, SelectAllOnAnEmptyListMakesTheTreeTheTarget)
{
    auto frame = MakeFrame();
    auto* files = new FakeFileList;
    frame->InstallFileListPane(files);
    frame->SetLoggedIn(true);
    // Target 1 is the file list and 0 the project tree. The list is still empty, so Select All
    // finds nothing to select there and moves the target to the tree.
    frame->SetCommandTarget(1);
    frame->ExecuteCommand(SelectAll);
    EXPECT_EQ(frame->GetCommandTarget(), 0);

    // With two rows the same command selects both and makes the list the target again, which sets
    // up the checks on a selection of two.
    files->rows = 2;
    frame->ExecuteCommand(SelectAll);
    EXPECT_EQ(frame->GetCommandTarget(), 1);
    EXPECT_EQ(frame->GetSelectedFileCount(), 2);
    // A command without a handler is disabled whatever its rule says. The empty handlers make sure
    // that the states below come from the selection alone.
    for (const int command : {ViewFile, Properties, Annotate, GetLatestVersion, Label, Move})
        frame->SetCommandHandler(command, [] {});
    frame->UpdateCommands();
    // With two files selected, View File, Properties and Annotate are off, while Get Latest
    // Version, Label and Move stay on.
    EXPECT_FALSE(frame->CommandAction(ViewFile)->isEnabled());
    EXPECT_FALSE(frame->CommandAction(Properties)->isEnabled());
    EXPECT_FALSE(frame->CommandAction(Annotate)->isEnabled());
    EXPECT_TRUE(frame->CommandAction(GetLatestVersion)->isEnabled());
    EXPECT_TRUE(frame->CommandAction(Label)->isEnabled());
    EXPECT_TRUE(frame->CommandAction(Move)->isEnabled());
}

TEST_F(MainFrameTest, HelpCommandsAndDialogHelpOpenTheHelpWindow)
{
    auto frame = MakeFrame();
    frame->UpdateCommands();
    for (const int command : {HelpContents, HelpIndex, HelpSearch})
        EXPECT_TRUE(frame->CommandAction(command)->isEnabled()) << command;
    frame->ExecuteCommand(HelpIndex);
    ASSERT_NE(m_help.Window(), nullptr);
    EXPECT_EQ(m_help.Window()->CurrentPage().fileName(), QStringLiteral("index.html"));
    // The two numbers together choose the page: 160 with 2 leads to topic 309, not to topic 160.
    frame->ShowHelpForDialog(160, 2);
    EXPECT_EQ(m_help.Window()->CurrentPage().fileName(), QStringLiteral("topic309.html"));
    frame->CommandAction(HelpContents)->trigger();
    EXPECT_EQ(m_help.Window()->CurrentPage().fileName(), QStringLiteral("contents.html"));
    // Opening help leaves no line in the output pane.
    EXPECT_TRUE(OutputLines(*frame).isEmpty());
}

TEST_F(MainFrameTest, HelpCommandsWithoutAHelpViewerAreDisabled)
{
    // The setup is written out here because MakeFrame passes the fixture's help service each time.
    // With null in its place, the three help commands must be off although the frame is otherwise
    // the same.
    CMainFrameSetup setup;
    setup.services = {nullptr, &m_fileDialogs, &m_launcher, &m_keyboard, nullptr};
    setup.userHive = &m_hive;
    setup.secrets = &m_secrets;
    CMainFrame frame(std::move(setup));
    frame.UpdateCommands();
    for (const int command : {HelpContents, HelpIndex, HelpSearch})
        EXPECT_FALSE(frame.CommandAction(command)->isEnabled()) << command;
}

TEST_F(MainFrameTest, SupportPagesOpenTheirSetAddressAndAreHiddenWithoutOne)
{
    {
        auto frame = MakeFrame();
        frame->UpdateCommands();
        for (const int command : {KnowledgeBase, SupportForum, TechnicalSupport}) {
            EXPECT_FALSE(frame->CommandAction(command)->isVisible()) << command;
            EXPECT_FALSE(frame->CommandAction(command)->isEnabled()) << command;
            // Runs the command by its id, past the hidden menu item; without an address, nothing
            // may reach the launcher.
            frame->ExecuteCommand(command);
        }
        EXPECT_TRUE(m_launcher.opened.empty());
    }
    // The address is stored with a blank at each end, and the launcher must receive it without
    // them. It is written before the second frame is made, so that frame finds it from the start.
    RegWriteString(m_hive, ExplorerSettingsKey, QStringLiteral("Support Forum Address"),
        QStringLiteral(" https://support.example.org/forum "));
    auto frame = MakeFrame();
    frame->UpdateCommands();
    EXPECT_TRUE(frame->CommandAction(SupportForum)->isVisible());
    EXPECT_TRUE(frame->CommandAction(SupportForum)->isEnabled());
    // Each page depends on its own setting: an address for the forum does not bring up the
    // knowledge base.
    EXPECT_FALSE(frame->CommandAction(KnowledgeBase)->isVisible());
    frame->CommandAction(SupportForum)->trigger();
    ASSERT_EQ(m_launcher.opened.size(), 1u);
    EXPECT_EQ(m_launcher.opened[0], QUrl(QStringLiteral("https://support.example.org/forum")));
}

TEST_F(MainFrameTest, EnterInTheLocationBarGoesToTheTypedPath)
{
    auto frame = MakeFrame();
    QStringList visited;
    frame->SetGoToServerPathHandler([&](const QString& path) { visited << path; });
    frame->show();
    // The edit can hold the focus once its window is active, and the check after Enter asks for
    // that focus.
    QApplication::setActiveWindow(frame.get());
    QLineEdit* edit = frame->LocationBar()->Edit();
    edit->setText(QStringLiteral("  $/Project/Sub  "));
    // The cursor is put near the start so that its move to the end of the text after Enter can be
    // seen.
    edit->setCursorPosition(3);
    edit->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    // The handler gets the path without the blanks typed around it, once for one press of Enter.
    EXPECT_EQ(visited, QStringList {"$/Project/Sub"});
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    EXPECT_TRUE(edit->hasFocus());

    frame->SetLocationText(QStringLiteral(" $/Other "));
    EXPECT_EQ(edit->text(), QStringLiteral("$/Other"));

    frame->resize(800, 600);
    QCoreApplication::processEvents();
    const int narrow = edit->width();
    frame->resize(1400, 600);
    QCoreApplication::processEvents();
    // The frame grows from 800 to 1400 pixels and the edit by the same 600, so the other parts of
    // the bar keep their width.
    EXPECT_EQ(edit->width() - narrow, 600) << "the edit takes the whole widening";
}

} // namespace

namespace {

// Copies the states out of the menu, so the result stays valid after the menu is gone. Items are
// keyed by id; items that share an id share one entry, and the last one wins. Reading an id that
// is not there with [] gives false for both values.
std::map<int, std::pair<bool, bool>> MenuStates(QMenu& menu) // id -> (enabled, checked)
{
    std::map<int, std::pair<bool, bool>> states;
    for (QAction* action : menu.actions())
        states[action->data().toInt()] = {action->isEnabled(), action->isChecked()};
    return states;
}

TEST_F(MainFrameTest, PaneCaptionMenusFloatDockAndHide)
{
    auto frame = MakeFrame();
    frame->show();
    QDockWidget* tree = frame->Pane(PaneId::ProjectTree);
    QDockWidget* output = frame->Pane(PaneId::Output);
    using State = std::pair<bool, bool>;

    auto treeMenu = frame->BuildPaneMenu(tree);
    auto treeStates = MenuStates(*treeMenu);
    // A docked pane shows Dockable checked and Floating unchecked, with both open to choice. For
    // the tree, Auto Hide and Hide are disabled.
    EXPECT_EQ(treeStates[PaneFloating], State(true, false));
    EXPECT_EQ(treeStates[PaneDockable], State(true, true));
    EXPECT_FALSE(treeStates[PaneAutoHide].first);
    EXPECT_FALSE(treeStates[PaneHide].first);
    // Applies the choice directly, although the menu shows it disabled: the tree must refuse to
    // hide here as well.
    frame->ApplyPaneMenuChoice(tree, PaneHide);
    EXPECT_TRUE(tree->isVisible()) << "the Project Tree stays";

    // The menu is a temporary that lives until the end of this statement, long enough for its
    // states to be copied.
    EXPECT_TRUE(MenuStates(*frame->BuildPaneMenu(output))[PaneHide].first);
    frame->ApplyPaneMenuChoice(output, PaneFloating);
    EXPECT_TRUE(output->isFloating());
    // Floating also takes away the areas where the pane may dock, so dragging it does not dock it
    // again. Choosing Dockable gives all areas back.
    EXPECT_EQ(output->allowedAreas(), Qt::NoDockWidgetArea);
    auto floatingStates = MenuStates(*frame->BuildPaneMenu(output));
    EXPECT_EQ(floatingStates[PaneFloating], State(true, true));
    EXPECT_EQ(floatingStates[PaneDockable], State(true, false));
    frame->ApplyPaneMenuChoice(output, PaneDockable);
    EXPECT_EQ(output->allowedAreas(), Qt::AllDockWidgetAreas);
    frame->ApplyPaneMenuChoice(output, PaneHide);
    EXPECT_FALSE(output->isVisible());
    // A hidden pane is not lost: its View command shows it again.
    frame->ExecuteCommand(ViewOutput);
    EXPECT_TRUE(output->isVisible());
}

} // namespace

namespace {

TEST_F(MainFrameTest, WhatAnOperationChangedReachesTheViewsAfterIt)
{
    FakeStatusView::Shown shown;
    auto frame = MakeFrame([&](CProgressRunner&) {
        // The empty function means that the view does nothing extra during the operation, unlike
        // in the closing test.
        return std::make_unique<FakeStatusView>(shown, 0, std::function<void()>());
    });
    QStringList heard;
    // The three handlers write to one list, so it records the order of the signals as well as
    // their contents.
    QObject::connect(frame.get(), &CMainFrame::ProjectListingsRefreshNeeded, [&](const QStringList& paths) {
        heard << QStringLiteral("listings ") + paths.join(QLatin1Char(','));
    });
    QObject::connect(frame.get(), &CMainFrame::FileRecordsRefreshNeeded,
        [&](const QStringList& paths) { heard << QStringLiteral("files ") + paths.join(QLatin1Char(',')); });
    QObject::connect(frame.get(), &CMainFrame::PendingCheckinsRefreshNeeded, [&] { heard << "pending"; });

    const int result = frame->GetProgressRunner().Run(
        [&](COperationClient& session) {
            // Each note is kept until the operation ends. The check inside the operation sees an
            // empty list, and after Run returns the same three changes have come out as signals.
            session.NoteProjectListingChanged(QStringLiteral("$/Web"));
            session.NoteFileRecordsChanged({QStringLiteral("$/Web/a.txt")});
            session.NotePendingCheckinsChanged();
            EXPECT_TRUE(heard.isEmpty()) << "nothing is heard while the operation runs";
            return 0;
        },
        CProgressRunner::IdleTimer::Untouched);
    // Run hands back what the operation returned, here 0.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(heard, (QStringList {"listings $/Web", "files $/Web/a.txt", "pending"}));
}

} // namespace
