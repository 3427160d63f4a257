// Web Deploy through the real main window against the loopback server: a check in under a web project
// deploys the file when "Deploy Files After Check In" is on, and Web Deploy deploys the selection; a
// named FTP login is held back over a session without SSL unless the user agrees.
#include "commands/item_commands.h"
#include "commands/web_deploy_command.h"
#include "dialogs/deploy/deploy_dialogs.h"
#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/item_command_dialogs.h"
#include "dialogs/login/login_ftp_server_dialog.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/interactive_session.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/server/wire_codec.h"
#include "tests/support/widgets/road_test_helpers.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTreeView>

namespace {

using namespace dialogdriving;
using namespace roadtest;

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

class DeployRoadTest : public ItemRoadFixture
{
protected:
    void SetUp() override
    {
        ItemRoadFixture::SetUp();
        m_deployDialogs = std::make_unique<CDeployDialogs>(*m_frame);
        m_deploy = std::make_unique<CWebDeployCommand>(*m_frame, *m_deployDialogs);
        m_deploy->Install();
        m_commands->Workers().SetDeployCheckedInFiles(
            [this](const COperationResultArray& results, QWidget* parent) {
                m_deploy->Worker().DeployCheckedInFiles(results, parent);
            });
        SetOptions([](CClientOptions& o) { o.SetDeployFilesAfterCheckIn(1); });
    }

    // $/Docs is a web project with a local location and an FTP location that asks for a login; logs
    // in as admin and opens $/Docs, mapped to a local folder.
    void OpenDocs()
    {
        ASSERT_NO_FATAL_FAILURE(LogIn([](testserver::Repository& repo) {
            repo.webProjects = {{QStringLiteral("$/Docs"), true, QStringLiteral("/srv/www/docs"), false},
                {QStringLiteral("$/Docs"), false, QStringLiteral("ftp.example.test/docs"), true}};
        }));
        Cache().SetWorkingFolder(QStringLiteral("$/Docs"), Local("docs"));
        m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
        ASSERT_EQ(Cache().GetCurrentProject(), QStringLiteral("$/Docs"));
    }

    QString Output() const { return m_frame->GetOutputView()->Control()->toPlainText(); }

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

    std::unique_ptr<CDeployDialogs> m_deployDialogs;
    std::unique_ptr<CWebDeployCommand> m_deploy;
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
    // Changed, so that the check in makes a new version (an unchanged file is undone, not deployed).
    {
        QFile guide(Local(QStringLiteral("docs/guide.txt")));
        ASSERT_TRUE(guide.open(QIODevice::Append));
        guide.write("A third line.\r\n");
    }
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
