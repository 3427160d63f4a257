/*
 * Drives a real main window over fakes and settings kept in a temp folder. SetUp points the data
 * and cache paths there, builds the frame on pointers to the fixture's own members and installs
 * the login commands. LogIn queues the answers for both dialogs first and only then runs the login
 * command, which is over when it returns. TearDown undoes this in an order that keeps what the
 * frame uses alive until it is gone.
 */
#include "tests/support/widgets/main_frame_road_fixture.h"

#include "dialogs/kit/kv_dialog.h"
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/login_commands.h"
#include "dialogs/login/select_repository_dialog.h"
#include "dialogs/progress/command_status_dialog.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "operations/interactive_session.h"
#include "resources/command_ids.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QComboBox>

using namespace dialogdriving;

MainFrameRoadFixture::MainFrameRoadFixture() = default;
MainFrameRoadFixture::~MainFrameRoadFixture() = default;

void MainFrameRoadFixture::SetUp()
{
    ASSERT_TRUE(m_home.isValid());
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
    SetMessageService(&m_messages);
    CKVDialog::ForgetRememberedGeometry();
    CMainFrameSetup setup;
    setup.statusViews = CDialogCommandStatus::Factory();
    // The frame gets addresses of members of this fixture, so it has to be destroyed before they
    // are.
    setup.services = {&m_messages, &m_fileDialogs, &m_launcher, &m_keyboard, &m_help};
    setup.userHive = &m_hive;
    setup.secrets = &m_secrets;
    m_frame = std::make_unique<CMainFrame>(std::move(setup));
    m_frame->GetOutputView()->SetLineLimitReader([] { return 500; });
    m_login = std::make_unique<CLoginCommands>(*m_frame);
    m_login->Install();
}

void MainFrameRoadFixture::TearDown()
{
    // GoogleTest runs TearDown even after a failed assertion in SetUp, so there may be no frame
    // yet.
    if (m_frame)
        m_frame->GetSession().SetPrompter(nullptr);
    // Left to the destructor, m_login would go first, as the member declared last; resetting the
    // frame here keeps the installed commands alive while it is destroyed.
    m_frame.reset();
    m_login.reset();
    SetMessageService(nullptr);
    TestServerFixture::TearDown();
}

void MainFrameRoadFixture::LogIn(const std::function<void(testserver::Repository&)>& prepare)
{
    StartServer(Protocol::Plain);
    Server().EditRepository([&](testserver::Repository& repo) {
        // The default comes before prepare, so prepare can give a user another value.
        for (auto& user : repo.users)
            user.passwordDays = 30;
        if (prepare)
            prepare(repo);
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
}

void MainFrameRoadFixture::SetOptions(const std::function<void(CClientOptions&)>& change)
{
    CClientOptions options(m_hive, m_secrets);
    QString status;
    // Loading first means that options the callback leaves alone are saved with the values they
    // had.
    options.Load(status);
    change(options);
    options.Save(status);
}

CDirectoryCache& MainFrameRoadFixture::Cache()
{
    return m_frame->GetSession().GetDirectoryCache();
}
