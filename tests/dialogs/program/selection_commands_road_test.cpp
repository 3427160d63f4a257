// The main window's Create Project, Add Files and Show History commands from the frame, against the
// loopback server: a new project under the tree's project, a local file added into it through the
// browser, and the history of that file opened from the file list.
#include "commands/item_commands.h"

#include "dialogs/history/history_command_handlers.h"
#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/items/item_command_dialogs.h"
#include "dialogs/items/undo_checkout_dialog.h"
#include "dialogs/pending/add_files_browser.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "dialogs/pending/pending_command_handlers.h"
#include "dialogs/pending/pending_commands.h"
#include "dialogs/structure/create_project_dialog.h"
#include "mainwindow/check_list_ctrl.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/pending_checkins_pane.h"
#include "mainwindow/pending_pane_setup.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/get_options.h"
#include "operations/interactive_session.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>
#include <QTreeView>

#include <memory>

namespace {

using namespace dialogdriving;

// Runs commands through a real main frame and checks the outcome in the server's repository, the
// client cache and the text the windows show. SetUp wires the list, tree, dialogs and handlers
// onto one frame, and the tests share that frame. Where a command opens a dialog, the test first
// registers an answer with OnDialog and then executes the command, so the assertions after the
// call see the finished result. Enabled states are read after UpdateCommands, once the target or
// selection has been set.
class SelectionCommandsRoadTest : public MainFrameRoadFixture
{
protected:
    void SetUp() override
    {
        MainFrameRoadFixture::SetUp();
        m_list = InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        // Built in dependency order: the commands are constructed with the dialogs, and the
        // history handlers below with the commands.
        m_dialogs = std::make_unique<CItemCommandDialogs>(*m_frame);
        m_commands = std::make_unique<CItemCommands>(*m_frame, *m_dialogs);
        m_commands->Install();
        InstallPendingCommandHandlers(*m_frame);
        m_history = std::make_unique<CHistoryCommandHandlers>(*m_frame, *m_commands);
        m_history->Install();
    }

    void TearDown() override
    {
        // The list of open history windows is reached through static calls, not through the
        // fixture, so an explorer left open here would be counted by a later test that expects
        // exactly one.
        CDialogHistory::CloseAll();
        MainFrameRoadFixture::TearDown();
    }

    // True only if the path exists and is of the asked kind; a missing path gives false for either
    // value of project. The answer is copied out as a bool, so the item pointer is never used
    // outside the callback.
    bool ServerHolds(const QString& path, bool project)
    {
        bool held = false;
        Server().EditRepository([&](testserver::Repository& repo) {
            const testserver::RepoItem* item = repo.FindPath(path);
            held = item != nullptr && item->isProject == project;
        });
        return held;
    }

    // Selects the named row of the file list and makes the list the command target.
    void SelectRow(const QString& name)
    {
        // Refilled first so that a file added since the last fill has a row to select.
        m_list->Refill();
        QTreeView* view = m_list->List();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            if (index.data().toString() == name)
                view->selectionModel()->select(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        // Target 1 is the file list and 0 the project tree, as the Create Project checks below use
        // them.
        m_frame->SetCommandTarget(1);
        // Catches a name that matched no row, which would leave the earlier selection in place. A
        // fatal assertion ends only this helper, not the test that called it.
        ASSERT_EQ(m_list->SelectedNames(), QStringList {name});
    }

    // Members are destroyed in reverse order, so the history handlers go before the commands they
    // were built with, and the commands before the dialogs.
    std::unique_ptr<CItemCommandDialogs> m_dialogs;
    std::unique_ptr<CItemCommands> m_commands;
    std::unique_ptr<CHistoryCommandHandlers> m_history;
    CListFormView* m_list = nullptr;
};

TEST_F(SelectionCommandsRoadTest, CreateProjectAddFilesAndShowHistoryFromTheFrame)
{
    LogIn();
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));

    // Create Project is the tree's command only.
    m_frame->SetCommandTarget(1);
    m_frame->UpdateCommands();
    EXPECT_FALSE(m_frame->IsCommandEnabled(CommandId::CreateProject));
    m_frame->SetCommandTarget(0);
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::CreateProject));
    // The typed name is joined to the selected project: Fresh under $/Docs becomes $/Docs/Fresh,
    // which the server is then asked for.
    OnDialog<CDialogCreateProject>([](CDialogCreateProject& d) {
        Type(d, 1124, QStringLiteral("Fresh"));
        Click(d, 1273);
    });
    m_frame->ExecuteCommand(CommandId::CreateProject);
    ASSERT_TRUE(ServerHolds(QStringLiteral("$/Docs/Fresh"), true));

    // Add Files into the new project from its working folder.
    const QString folder = m_home.filePath("work/fresh");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The inner scope closes the file, so its text is on disk before the browser lists the
        // folder.
        QFile file(folder + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("first notes\n");
    }
    ASSERT_TRUE(Cache().SetWorkingFolder(QStringLiteral("$/Docs/Fresh"), folder));
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs/Fresh"));
    ASSERT_EQ(Cache().GetCurrentProject(), QStringLiteral("$/Docs/Fresh"));
    QString caption;
    // The caption is copied while the browser exists and compared after the command has returned.
    OnDialog<CDialogAddFiles>([&](CDialogAddFiles& browser) {
        caption = browser.windowTitle();
        // Rows may arrive after the dialog opens, and selectAll on an empty list would select
        // nothing to add.
        WaitFor([&] { return browser.Files()->model()->rowCount(browser.Files()->rootIndex()) > 0; });
        browser.Files()->selectAll();
        browser.SetListHasFocus(true);
        // Registered before OnAdd, which brings up this second dialog on top of the browser. The
        // browser itself is dismissed afterwards with reject.
        OnDialog<CDialogAddFile>([](CDialogAddFile& d) { Click(d, 1); });
        browser.OnAdd();
        browser.reject();
    });
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::AddFiles));
    m_frame->ExecuteCommand(CommandId::AddFiles);
    EXPECT_EQ(caption, QStringLiteral("Add Files to $/Docs/Fresh"));
    ASSERT_TRUE(ServerHolds(QStringLiteral("$/Docs/Fresh/notes.txt"), false));

    // Show History of the added file from the file list: the options sheet, then its explorer.
    SelectRow(QStringLiteral("notes.txt"));
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::ShowHistory));
    OnDialog<CPropertySheetHistoryOption>([](CPropertySheetHistoryOption& sheet) { Click(sheet, 1); });
    m_frame->ExecuteCommand(CommandId::ShowHistory);
    // The explorer outlives the command that opened it, so it is found through the list of open
    // windows.
    ASSERT_EQ(CDialogHistory::OpenWindows().size(), 1u);
    EXPECT_EQ(CDialogHistory::OpenWindows().front()->windowTitle(), "History of $/Docs/Fresh/notes.txt");
    EXPECT_TRUE(m_messages.texts.isEmpty()) << m_messages.texts.join(u'|').toStdString();
}

TEST_F(SelectionCommandsRoadTest, HistoryWorkersWithoutTheirWindowSaySoAndFail)
{
    CItemHistoryWorkers workers(m_commands->Workers(), *m_commands,
        [this](const QString& text, int kind) { m_frame->WriteOutputLine(text, kind); });
    workers.ShowBranchDialogForLabel(QStringLiteral("$/P"), 4, 5, nullptr);
    EXPECT_FALSE(workers.CheckCompareTool());
    workers.ShowBranchDialogForProjectVersion(QStringLiteral("$/P"), 5, 3, nullptr);
    QString output;
    // Polled, because the text need not be in the pane as soon as the worker calls return.
    WaitFor([&] {
        output = m_frame->GetOutputView()->Control()->toPlainText();
        return output.contains(QStringLiteral("Branch"));
    });
    for (const char* what : {"Show Differences", "Branch"})
        EXPECT_TRUE(output.contains(QStringLiteral("%1 is not available").arg(QLatin1String(what))))
            << what << " in " << output.toStdString();
}

TEST_F(SelectionCommandsRoadTest, PendingPaneUndoGoesThroughTheItemWorkersAndTheirDialog)
{
    InstallPendingAndAddDialogs(*m_frame, &m_commands->Workers());
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        // Loaded before the one change, so that Save does not replace the other stored options
        // with defaults.
        options.Load(status);
        options.SetUndoCheckOutChangedFile(0);
        options.Save(status);
    }
    m_frame->show();
    LogIn();
    m_frame->ShowPane(PaneId::PendingCheckins);
    WaitFor([&] { return FindPendingCheckinsPane(*m_frame) != nullptr; });
    CPendingCheckins* pane = FindPendingCheckinsPane(*m_frame);
    ASSERT_NE(pane, nullptr);

    const QString folder = m_home.filePath("work/docs");
    ASSERT_TRUE(Cache().SetWorkingFolder(QStringLiteral("$/Docs"), folder));
    const QString path = QStringLiteral("$/Docs/guide.txt");
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    // Path, file id and local path are parallel arrays of one entry, matching the count of 1. The
    // call returns 0 on success.
    ASSERT_EQ(m_frame->GetProgressRunner().CheckOutFiles({path}, {Cache().GetFileId(path)}, 1,
                  {folder + QStringLiteral("/guide.txt")}, 0, QStringLiteral("edit"), 0, CGetOptions {},
                  cancelled, message, results),
        0)
        << message.toStdString();
    // The check out went through the runner and not the pane, so the list is refreshed before its
    // single row is counted.
    pane->ExecuteCommand(CommandId::PendingRefresh);
    ASSERT_EQ(pane->List()->topLevelItemCount(), 1);

    // Without this flag, an undo that ran with no dialog would still pass the checks on the list
    // and the cache.
    bool asked = false;
    OnDialog<CDialogUndoCheckout>([&](CDialogUndoCheckout& d) {
        asked = true;
        Click(d, 1134);
    });
    pane->ExecuteCommand(CommandId::PendingUndo);
    EXPECT_TRUE(asked) << "the pane's undo shows the item workers' Undo Check Out dialog";
    EXPECT_EQ(pane->List()->topLevelItemCount(), 0);
    // An empty pane alone could be a display matter; the cache must also show no user holding the
    // file.
    EXPECT_TRUE(Cache().GetFileByPath(path).CheckOutUsers().isEmpty());
}

} // namespace
