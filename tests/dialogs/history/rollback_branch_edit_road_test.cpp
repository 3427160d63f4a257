// Rollback and branch at a version from the History Explorer, and Edit File, through the real main
// window, its commands and dialogs against the loopback server.
#include "commands/item_commands.h"
#include "commands/structure_commands.h"
#include "dialogs/history/history_command_handlers.h"
#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/operation/command_status_dialog.h"
#include "dialogs/operation/comment_box.h"
#include "dialogs/operation/connect_dialog.h"
#include "dialogs/operation/item_command_dialogs.h"
#include "dialogs/operation/login_commands.h"
#include "dialogs/operation/project_picker_tree.h"
#include "dialogs/operation/rollback_dialog.h"
#include "dialogs/operation/select_repository_dialog.h"
#include "dialogs/operation/share_to_dialog.h"
#include "dialogs/operation/structure_command_dialogs.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/interactive_session.h"
#include "platform/registry_store.h"
#include "resources/command_ids.h"
#include "tests/dialogs/operation/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/server/server_results.h"
#include "tests/server/test_server_fixture.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

using namespace dialogdriving;

constexpr int32_t kRollback = 93;

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RollbackBranchEditRoadTest : public TestServerFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        SetMessageService(&m_messages);
        CKVDialog::ForgetRememberedGeometry();
        CMainFrameSetup setup;
        setup.statusViews = CDialogCommandStatus::Factory();
        setup.services = {&m_messages, &m_fileDialogs, &m_launcher, &m_keyboard, &m_help};
        setup.userHive = &m_hive;
        setup.secrets = &m_secrets;
        m_frame = std::make_unique<CMainFrame>(std::move(setup));
        m_login = std::make_unique<CLoginCommands>(*m_frame);
        m_login->Install();
        m_list = InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        m_dialogs = std::make_unique<CItemCommandDialogs>(*m_frame);
        m_commands = std::make_unique<CItemCommands>(*m_frame, *m_dialogs);
        m_commands->Install();
        m_structureDialogs = std::make_unique<CStructureCommandDialogs>(*m_frame);
        m_structure = std::make_unique<CStructureCommands>(
            *m_frame, *m_structureDialogs, *m_commands, m_commands->EnableStates());
        m_structure->Install();
        m_structure->ConnectEditFile(m_commands->Workers());
        m_history = std::make_unique<CHistoryCommandHandlers>(*m_frame, *m_commands);
        m_history->Install();
        m_history->ItemWorkers().SetBranchWorkers(&m_structure->Branches());
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetTreeCommandDialogs({0, 0, 0, 0});
        options.SetListCommandDialogs({0, 0, 0, 0});
        options.SetEditorAndViewer(QStringLiteral("/usr/bin/stand-in"));
        options.Save(status);
    }

    void TearDown() override
    {
        CDialogHistory::CloseAll();
        m_frame->GetSession().SetPrompter(nullptr);
        m_frame.reset();
        m_history.reset();
        m_structure.reset();
        m_structureDialogs.reset();
        m_commands.reset();
        m_dialogs.reset();
        m_login.reset();
        SetMessageService(nullptr);
        TestServerFixture::TearDown();
    }

    // Logs in as admin, maps $/Docs and $/Sample to local folders and selects $/Docs.
    void OpenDocs()
    {
        StartServer(Protocol::Plain);
        Server().EditRepository([this](testserver::Repository& repo) {
            for (auto& user : repo.users)
                user.passwordDays = 30;
            if (m_seed)
                m_seed(repo);
        });
        OnDialog<CDialogConnect>([&](CDialogConnect& d) {
            Control<QComboBox>(d, 1163)->setEditText(QStringLiteral("127.0.0.1"));
            Control<QComboBox>(d, 1132)->setEditText(QString::number(Port()));
            Type(d, 1167, QStringLiteral("admin"));
            Type(d, 1168, QStringLiteral("admin"));
            Click(d, 1164);
        });
        OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1134); });
        m_frame->ExecuteCommand(CommandId::Login);
        ASSERT_TRUE(m_frame->IsLoggedIn());
        Cache().SetWorkingFolder(QStringLiteral("$/Docs"), Local("docs"));
        Cache().SetWorkingFolder(QStringLiteral("$/Sample"), Local("sample"));
        m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
        ASSERT_EQ(Cache().GetCurrentProject(), QStringLiteral("$/Docs"));
    }

    CDirectoryCache& Cache() { return m_frame->GetSession().GetDirectoryCache(); }
    QString Local(const QString& relative) const { return m_home.filePath("work/" + relative); }

    void SelectRow(const QString& name)
    {
        m_list->Refill();
        QTreeView* view = m_list->List();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            if (index.data().toString() == name)
                view->selectionModel()->select(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        m_frame->SetCommandTarget(1);
        m_frame->UpdateCommands();
        ASSERT_EQ(m_list->SelectedNames(), QStringList {name});
    }

    // The History Explorer of the file, opened with the frame's Show History command.
    CDialogHistory& ShowHistoryOf(const QString& name)
    {
        SelectRow(name);
        OnDialog<CPropertySheetHistoryOption>([](CPropertySheetHistoryOption& sheet) { Click(sheet, 1); });
        m_frame->ExecuteCommand(CommandId::ShowHistory);
        EXPECT_EQ(CDialogHistory::OpenWindows().size(), 1u);
        return *CDialogHistory::OpenWindows().back();
    }

    static void SelectVersion(CDialogHistory& window, const QString& version)
    {
        window.List()->clearSelection();
        for (int row = 0; row < window.List()->topLevelItemCount(); ++row)
            if (window.List()->topLevelItem(row)->text(3) == version)
                window.List()->topLevelItem(row)->setSelected(true);
        ASSERT_EQ(window.List()->selectedItems().size(), 1);
    }

    testserver::RepoItem ServerItem(const QString& path)
    {
        testserver::RepoItem item;
        Server().EditRepository([&](testserver::Repository& repo) {
            const testserver::RepoItem* found = repo.FindPath(path);
            EXPECT_NE(found, nullptr) << path.toStdString();
            if (found != nullptr)
                item = *found;
        });
        return item;
    }

    QTemporaryDir m_home;
    CRegistryStore m_hive {m_home.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    ScriptedMessages m_messages;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    RecordingHelp m_help;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CLoginCommands> m_login;
    std::unique_ptr<CItemCommandDialogs> m_dialogs;
    std::unique_ptr<CItemCommands> m_commands;
    std::unique_ptr<CStructureCommandDialogs> m_structureDialogs;
    std::unique_ptr<CStructureCommands> m_structure;
    std::unique_ptr<CHistoryCommandHandlers> m_history;
    std::function<void(testserver::Repository&)> m_seed;
    CListFormView* m_list = nullptr;
};

TEST_F(RollbackBranchEditRoadTest, BranchAtAnEarlierVersionThenRollBackFromTheHistory)
{
    OpenDocs();
    CDialogHistory& history = ShowHistoryOf(QStringLiteral("guide.txt"));

    // Branch version 1 into $/Sample: the copy there holds that version, unshared.
    SelectVersion(history, QStringLiteral("1"));
    OnDialog<CDialogShareTo>([](CDialogShareTo& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Branch"));
        auto* tree = d.findChild<CProjectPickerTree*>();
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == QStringLiteral("$/Sample"))
                tree->setCurrentItem(*it);
        Click(d, 1033);
    });
    Click(history, 1209);
    const testserver::RepoItem branched = ServerItem(QStringLiteral("$/Sample/guide.txt"));
    EXPECT_EQ(branched.Latest().body, QByteArray("First draft.\r\n"));
    EXPECT_EQ(branched.shareGroup, 0u);
    EXPECT_NE(Cache().FindFileByPath(QStringLiteral("$/Sample/guide.txt")), nullptr);

    // Roll the file back to version 1: refused once (the dialog keeps the comment), then done.
    Server().InjectFault(testserver::Fault::RefuseWith(
        kRollback, testserver::results::ServerError, QStringLiteral("Not now.")));
    SelectVersion(history, QStringLiteral("1"));
    bool keptOpen = false;
    OnDialog<CDialogRollback>([&](CDialogRollback& d) {
        d.findChild<CCommentBox*>()->setPlainText(QStringLiteral("back to the first draft"));
        Click(d, 1134);
        keptOpen = d.isVisible() && d.findChild<CCommentBox*>()->Text() == "back to the first draft";
        Click(d, 1134);
    });
    Click(history, 1206);
    EXPECT_TRUE(keptOpen);
    const testserver::RepoItem guide = ServerItem(QStringLiteral("$/Docs/guide.txt"));
    EXPECT_EQ(guide.Latest().body, QByteArray("First draft.\r\n"));
    EXPECT_EQ(guide.Latest().version, 1u);
    EXPECT_EQ(history.ItemCountText(), QStringLiteral("History: 3 items")) << "refreshed with the rollback";
}

TEST_F(RollbackBranchEditRoadTest, EditChecksOutFetchesAndOpensTheCopyGivenThePathAsOneArgument)
{
    const QString name = QStringLiteral("my \"notes\"; v1.txt");
    m_seed = [&](testserver::Repository& repo) { repo.AddFile("$/Docs/" + name, "Notes.\r\n"); };
    OpenDocs();
    SelectRow(name);
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::EditFile));
    m_frame->ExecuteCommand(CommandId::EditFile);
    const QString local = Local("docs/" + name);
    EXPECT_TRUE(ServerItem("$/Docs/" + name).id != 0);
    QString users;
    Server().EditRepository([&](testserver::Repository& repo) {
        users = repo.CheckOutUsers(repo.FindPath("$/Docs/" + name)->id);
    });
    EXPECT_EQ(users.toLower(), QStringLiteral("admin"));
    ASSERT_EQ(m_launcher.started.size(), 1u);
    EXPECT_EQ(m_launcher.started.front(), QStringList({QStringLiteral("/usr/bin/stand-in"), local}));
    EXPECT_EQ(Read(local), QByteArray("Notes.\r\n"));
    EXPECT_TRUE(QFileInfo(local).permissions() & QFile::WriteOwner);

    // Checked out already, its local copy gone: only a get, then the program again.
    ASSERT_TRUE(QFile::remove(local));
    SelectRow(name);
    m_frame->ExecuteCommand(CommandId::EditFile);
    ASSERT_EQ(m_launcher.started.size(), 2u);
    EXPECT_EQ(m_launcher.started.back().last(), local);
    EXPECT_EQ(Read(local), QByteArray("Notes.\r\n"));
}

} // namespace
