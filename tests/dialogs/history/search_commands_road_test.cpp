// The main window's Wildcard Search from the frame against the loopback server, with the program's
// search workers installed: the Search Result window lists what matched, and its commands reach the
// main window's own windows.
#include "dialogs/history/search_command_handlers.h"

#include "commands/item_commands.h"
#include "commands/structure_commands.h"
#include "dialogs/compare/show_differences_command.h"
#include "dialogs/history/history_command_handlers.h"
#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/history/search_result_window.h"
#include "dialogs/history/search_wildcard_dialog.h"
#include "dialogs/kit/kv_dialog.h"
#include "dialogs/operation/command_status_dialog.h"
#include "dialogs/operation/connect_dialog.h"
#include "dialogs/operation/item_command_dialogs.h"
#include "dialogs/operation/login_commands.h"
#include "dialogs/operation/select_repository_dialog.h"
#include "dialogs/operation/structure_command_dialogs.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "mainwindow/sort_list_ctrl.h"
#include "platform/registry_store.h"
#include "resources/command_ids.h"
#include "tests/dialogs/operation/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/server/test_server_fixture.h"
#include "tests/workspace/fake_secret_store.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace dialogdriving;

// Assembles the main window with its command handlers, as the program would, and replaces only the
// services around it: messages, file dialogs, launcher, keyboard, help and secrets. The server is
// started by LogIn, not by SetUp.
class SearchCommandsRoadTest : public TestServerFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Set before the frame is built, so data and cache paths taken from the environment fall
        // inside the temporary folder.
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        // The message service is shared by the whole process and points to a member of this
        // fixture, so TearDown has to take it away again.
        SetMessageService(&m_messages);
        // Remembered geometry outlives a single dialog; forgetting it keeps an earlier test from
        // affecting this one.
        CKVDialog::ForgetRememberedGeometry();
        CMainFrameSetup setup;
        setup.statusViews = CDialogCommandStatus::Factory();
        setup.services = {&m_messages, &m_fileDialogs, &m_launcher, &m_keyboard, &m_help};
        setup.userHive = &m_hive;
        setup.secrets = &m_secrets;
        m_frame = std::make_unique<CMainFrame>(std::move(setup));
        m_frame->GetOutputView()->SetLineLimitReader([] { return 500; });
        m_login = std::make_unique<CLoginCommands>(*m_frame);
        m_login->Install();
        InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        m_itemDialogs = std::make_unique<CItemCommandDialogs>(*m_frame);
        // The item commands come before the history, difference, structure and search handlers,
        // since each of those is constructed from them.
        m_items = std::make_unique<CItemCommands>(*m_frame, *m_itemDialogs);
        m_items->Install();
        m_history = std::make_unique<CHistoryCommandHandlers>(*m_frame, *m_items);
        m_history->Install();
        m_differences
            = std::make_unique<CShowDifferencesCommand>(*m_frame, m_items->Workers(), *m_itemDialogs);
        m_differences->Install();
        m_structureDialogs = std::make_unique<CStructureCommandDialogs>(*m_frame);
        m_structure = std::make_unique<CStructureCommands>(
            *m_frame, *m_structureDialogs, *m_items, m_items->EnableStates());
        m_structure->Install();
        // Built last, because it takes the history explorer's side from m_history, the compare
        // workers from m_differences and the viewer from m_structure.
        m_searches = std::make_unique<CSearchCommandHandlers>(
            *m_frame, *m_items, m_history->History(), m_differences->Workers(), m_structure->Viewer());
        m_searches->Install();
    }

    void TearDown() override
    {
        // History windows are closed while the handlers and the frame they were opened through
        // still exist.
        CDialogHistory::CloseAll();
        // Goes before the history, difference and structure objects whose workers and viewer it
        // was given.
        m_searches.reset();
        m_frame.reset();
        m_structure.reset();
        m_structureDialogs.reset();
        m_differences.reset();
        m_history.reset();
        m_items.reset();
        m_itemDialogs.reset();
        m_login.reset();
        // Cleared after the frame and handlers are gone and before m_messages is destroyed, so the
        // global does not keep a pointer to a dead object.
        SetMessageService(nullptr);
        TestServerFixture::TearDown();
    }

    // Starts the server, then logs in through the real dialogs. Callers that go on after a failed
    // login would work on a frame without a repository.
    void LogIn()
    {
        StartServer(Protocol::Plain);
        Server().EditRepository([](testserver::Repository& repo) {
            for (auto& user : repo.users)
                user.passwordDays = 30;
        });
        // Both dialog handlers are registered before the command runs, because the Login command
        // opens the connect dialog and then the repository choice before it returns.
        OnDialog<CDialogConnect>([&](CDialogConnect& d) {
            Control<QComboBox>(d, 1163)->setEditText(QStringLiteral("127.0.0.1"));
            // The port is known only once StartServer has run.
            Control<QComboBox>(d, 1132)->setEditText(QString::number(Port()));
            Type(d, 1167, QStringLiteral("admin"));
            Type(d, 1168, QStringLiteral("admin"));
            Click(d, 1164);
        });
        OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1134); });
        m_frame->ExecuteCommand(CommandId::Login);
        ASSERT_TRUE(m_frame->IsLoggedIn());
        // Drops what the login reported, so the messages printed when no result window appears
        // belong to the search.
        m_messages.texts.clear();
    }

    // Hidden windows are skipped, since a closed one can remain among the top-level widgets until
    // it is deleted. Returns null when none is visible.
    static CDialogSearchResult* OpenResultWindow()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<CDialogSearchResult*>(widget);
                window != nullptr && window->isVisible())
                return window;
        return nullptr;
    }

    // Replaces the current selection with the entire first row. The list must have a row, because
    // an empty model gives an invalid index here.
    static void SelectFirstRow(CDialogSearchResult& window)
    {
        window.List()->selectionModel()->select(window.List()->Model().index(0, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    QString Output() const { return m_frame->GetOutputView()->Control()->toPlainText(); }

    QTemporaryDir m_home;
    // Takes its path from m_home, which therefore has to be declared first.
    CRegistryStore m_hive {m_home.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    ScriptedMessages m_messages;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    RecordingHelp m_help;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CLoginCommands> m_login;
    std::unique_ptr<CItemCommandDialogs> m_itemDialogs;
    std::unique_ptr<CItemCommands> m_items;
    std::unique_ptr<CHistoryCommandHandlers> m_history;
    std::unique_ptr<CShowDifferencesCommand> m_differences;
    std::unique_ptr<CStructureCommandDialogs> m_structureDialogs;
    std::unique_ptr<CStructureCommands> m_structure;
    std::unique_ptr<CSearchCommandHandlers> m_searches;
};

TEST_F(SearchCommandsRoadTest, WildcardSearchFromTheFrameListsTheMatchesAndItsCommandsReachTheProgram)
{
    LogIn();
    // Install must have made these workers the ones that SearchWorkers hands out.
    ASSERT_EQ(SearchWorkers(), &m_searches->Workers());
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Sample"));
    // The text "ain" carries no wildcard and still has to find main.cpp, so it matches inside a
    // name. The hit lies in $/Sample/src, one level below the selected project.
    OnDialog<CDialogWildcardSearch>([](CDialogWildcardSearch& d) {
        Type(d, 1498, QStringLiteral("ain"));
        Control<QCheckBox>(d, 1497)->setChecked(true);
        Control<QRadioButton>(d, 1249)->click();
        Click(d, 1);
    });
    // Command states are brought up to date by hand after the login and the project selection; the
    // enabled check below relies on it.
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::WildcardSearch));
    m_frame->ExecuteCommand(CommandId::WildcardSearch);
    // The window is looked up after the command has returned, so it stays open beside the main
    // window instead of blocking it.
    CDialogSearchResult* window = OpenResultWindow();
    ASSERT_NE(window, nullptr) << m_messages.texts.join(u'|').toStdString();
    ASSERT_EQ(window->Rows().size(), 1u);
    EXPECT_EQ(window->Rows().front().path, QStringLiteral("$/Sample/src/main.cpp"));
    // Rows holds the matches and the model holds what the list shows; both are checked, so a match
    // that never reached the list would fail.
    EXPECT_EQ(window->List()->Model().rowCount(), 1);

    // Show History of the row opens the program's history explorer.
    SelectFirstRow(*window);
    // The options sheet comes up before the history explorer, so its answer is registered ahead of
    // the click.
    OnDialog<CPropertySheetHistoryOption>([](CPropertySheetHistoryOption& sheet) { Click(sheet, 1); });
    Click(*window, SearchResultButton::ShowHistory);
    ASSERT_EQ(CDialogHistory::OpenWindows().size(), 1u);
    EXPECT_EQ(CDialogHistory::OpenWindows().front()->windowTitle(), "History of $/Sample/src/main.cpp");

    // Web Deploy has no window in this program: it says so instead of doing nothing.
    SelectFirstRow(*window);
    Click(*window, SearchResultButton::WebDeploy);
    // The line may reach the output pane after the click has returned, so the test waits for it
    // before checking the full wording.
    WaitFor([&] { return Output().contains(QStringLiteral("Web Deploy")); });
    EXPECT_TRUE(Output().contains(QStringLiteral("Web Deploy is not available"))) << Output().toStdString();

    // Closing the main window closes the search windows with it.
    m_frame->close();
    EXPECT_EQ(CDialogSearchResult::WindowCount(), 0u);
}

} // namespace
