// Web Deploy through the real main window against the loopback server: a check in under a web project
// deploys the file when "Deploy Files After Check In" is on, and Web Deploy deploys the selection; a
// named FTP login is held back over a session without SSL unless the user agrees.
#include "commands/item_commands.h"
#include "commands/web_deploy_command.h"
#include "dialogs/kit/kv_dialog.h"
#include "dialogs/operation/check_in_dialog.h"
#include "dialogs/operation/command_status_dialog.h"
#include "dialogs/operation/connect_dialog.h"
#include "dialogs/operation/deploy_dialogs.h"
#include "dialogs/operation/item_command_dialogs.h"
#include "dialogs/operation/login_commands.h"
#include "dialogs/operation/login_ftp_server_dialog.h"
#include "dialogs/operation/select_repository_dialog.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/interactive_session.h"
#include "platform/registry_store.h"
#include "resources/command_ids.h"
#include "tests/dialogs/operation/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/server/test_server_fixture.h"
#include "tests/server/wire_codec.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

using namespace dialogdriving;

constexpr int32_t DeployCommand = 514;

// One deploy request as the server received it.
struct DeployRequest
{
    QString webRoot;
    QString deployPath;
    QStringList items;
    bool anonymous = false;
    QString userName;
    QString password;
};

class DeployRoadTest : public TestServerFixture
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
        m_frame->GetOutputView()->SetLineLimitReader([] { return 500; });
        m_login = std::make_unique<CLoginCommands>(*m_frame);
        m_login->Install();
        m_list = InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        m_dialogs = std::make_unique<CItemCommandDialogs>(*m_frame);
        m_commands = std::make_unique<CItemCommands>(*m_frame, *m_dialogs);
        m_commands->Install();
        m_deployDialogs = std::make_unique<CDeployDialogs>(*m_frame);
        m_deploy = std::make_unique<CWebDeployCommand>(*m_frame, *m_deployDialogs);
        m_deploy->Install();
        m_commands->Workers().SetDeployCheckedInFiles(
            [this](const COperationResultArray& results, QWidget* parent) {
                m_deploy->Worker().DeployCheckedInFiles(results, parent);
            });
        SetOptions([](CClientOptions& o) {
            o.SetTreeCommandDialogs({0, 0, 0, 0});
            o.SetListCommandDialogs({0, 0, 0, 0});
            o.SetDeployFilesAfterCheckIn(1);
        });
    }

    void TearDown() override
    {
        m_frame->GetSession().SetPrompter(nullptr);
        m_frame.reset();
        m_deploy.reset();
        m_deployDialogs.reset();
        m_commands.reset();
        m_dialogs.reset();
        m_login.reset();
        SetMessageService(nullptr);
        TestServerFixture::TearDown();
    }

    void SetOptions(const std::function<void(CClientOptions&)>& change)
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        change(options);
        options.Save(status);
    }

    // $/Docs is a web project with a local location and an FTP location that asks for a login; logs
    // in as admin and opens $/Docs, mapped to a local folder.
    void OpenDocs()
    {
        StartServer(Protocol::Plain);
        Server().EditRepository([](testserver::Repository& repo) {
            for (auto& user : repo.users)
                user.passwordDays = 30;
            repo.webProjects = {{QStringLiteral("$/Docs"), true, QStringLiteral("/srv/www/docs"), false},
                {QStringLiteral("$/Docs"), false, QStringLiteral("ftp.example.test/docs"), true}};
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
        m_messages.texts.clear();
        Cache().SetWorkingFolder(QStringLiteral("$/Docs"), m_home.filePath("work/docs"));
        m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
        ASSERT_EQ(Cache().GetCurrentProject(), QStringLiteral("$/Docs"));
    }

    CDirectoryCache& Cache() { return m_frame->GetSession().GetDirectoryCache(); }
    QString Output() const { return m_frame->GetOutputView()->Control()->toPlainText(); }

    void SelectRows(const QStringList& names)
    {
        m_list->Refill();
        QTreeView* view = m_list->List();
        QItemSelection selection;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            if (names.contains(index.data().toString()))
                selection.select(index, view->model()->index(row, view->model()->columnCount() - 1));
        }
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        m_frame->SetCommandTarget(1);
        ASSERT_EQ(m_list->SelectedNames(), names);
    }

    std::vector<DeployRequest> DeployRequests()
    {
        std::vector<DeployRequest> requests;
        for (const testserver::RecordedFrame& frame : Server().ReceivedFrames()) {
            if (frame.command != DeployCommand)
                continue;
            testserver::FieldReader args(frame.body);
            args.Int32();
            args.Bytes(2);
            DeployRequest request;
            request.webRoot = args.String();
            request.deployPath = args.String();
            for (int32_t i = 0, count = args.Count(); i < count; ++i)
                request.items << args.String();
            for (int32_t i = 0, count = args.Count(); i < count; ++i)
                args.Int64();
            request.anonymous = args.Bool();
            request.userName = args.String();
            request.password = args.String();
            requests.push_back(request);
        }
        return requests;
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
    std::unique_ptr<CDeployDialogs> m_deployDialogs;
    std::unique_ptr<CWebDeployCommand> m_deploy;
    CListFormView* m_list = nullptr;
};

TEST_F(DeployRoadTest, CheckInUnderAWebProjectDeploysAndWebDeployDeploysTheSelection)
{
    OpenDocs();
    // The session start gave the cached project its web locations.
    EXPECT_EQ(Cache().GetProjectInfo(QStringLiteral("$/Docs")).webProjects.size(), 2u);
    m_frame->UpdateCommands();
    EXPECT_TRUE(m_frame->IsCommandEnabled(CommandId::WebDeploy));
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Sample"));
    m_frame->UpdateCommands();
    EXPECT_FALSE(m_frame->IsCommandEnabled(CommandId::WebDeploy)) << "no web project above $/Sample";
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));

    // Check out and check in guide.txt; the FTP location asks for a login, and a named login over
    // this plain session is held back by the question's default answer, No.
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->ExecuteCommand(CommandId::CheckOut);
    SelectRows({QStringLiteral("guide.txt")});
    OnDialog<CDialogCheckIn>([](CDialogCheckIn& d) { Click(d, 1134); });
    OnDialog<CDialogLoginFtpServer>([](CDialogLoginFtpServer& d) {
        Type(d, 1478, QStringLiteral(" web "));
        Type(d, 1479, QStringLiteral("s3cret"));
        Click(d, 1);
    });
    m_frame->ExecuteCommand(CommandId::CheckIn);
    std::vector<DeployRequest> requests = DeployRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].webRoot, QStringLiteral("$/Docs"));
    EXPECT_EQ(requests[0].deployPath, QStringLiteral("/srv/www/docs"));
    EXPECT_EQ(requests[0].items, QStringList({"$/Docs/guide.txt"}));
    EXPECT_TRUE(requests[0].anonymous);
    ASSERT_EQ(m_messages.texts.size(), 1) << m_messages.texts.join(u'|').toStdString();
    EXPECT_TRUE(m_messages.texts[0].contains(QStringLiteral("not encrypted")))
        << m_messages.texts[0].toStdString();
    EXPECT_TRUE(Output().contains(QStringLiteral("Deploying $/Docs..."))) << Output().toStdString();

    // Web Deploy of the selected file: an anonymous FTP login goes out without a question.
    Server().ClearRecords();
    SelectRows({QStringLiteral("guide.txt")});
    OnDialog<CDialogLoginFtpServer>([](CDialogLoginFtpServer& d) {
        Control<QCheckBox>(d, 1477)->click();
        Click(d, 1);
    });
    m_frame->ExecuteCommand(CommandId::WebDeploy);
    requests = DeployRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].deployPath, QStringLiteral("ftp.example.test/docs"));
    EXPECT_EQ(requests[1].items, QStringList({"$/Docs/guide.txt"}));
    EXPECT_TRUE(requests[1].anonymous);
    EXPECT_EQ(m_messages.texts.size(), 1);

    // A named login the user agrees to send goes out trimmed, and no Output line shows the password.
    Server().ClearRecords();
    SelectRows({QStringLiteral("guide.txt")});
    OnDialog<CDialogLoginFtpServer>([](CDialogLoginFtpServer& d) {
        Type(d, 1478, QStringLiteral(" web "));
        Type(d, 1479, QStringLiteral("s3cret"));
        Click(d, 1);
    });
    m_messages.answers = {MessageBoxResult::Yes};
    m_frame->ExecuteCommand(CommandId::WebDeploy);
    requests = DeployRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].anonymous);
    EXPECT_EQ(requests[1].userName, QStringLiteral("web"));
    EXPECT_EQ(requests[1].password, QStringLiteral("s3cret"));
    EXPECT_EQ(m_messages.texts.size(), 2);
    EXPECT_FALSE(Output().contains(QStringLiteral("s3cret"))) << Output().toStdString();
}

} // namespace
