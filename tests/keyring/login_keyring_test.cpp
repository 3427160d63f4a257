/*
 * Drives the Connect to Server dialog against a test server and the real keyring, to show that a
 * remembered password is stored there and filled in again only for the same server, port and user.
 * The fixture builds a main frame on a temporary settings hive and installs the login commands in
 * it. Each test first registers the steps to run on the coming dialogs, then executes the Login
 * command, which opens them. Keyring reads answer later than the dialog opens, so the steps wait
 * with WaitFor for text to appear and with Settle for it to stay away.
 */
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/login_commands.h"
#include "dialogs/login/select_repository_dialog.h"
#include "dialogs/progress/command_status_dialog.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "platform/registry_store.h"
#include "platform/secret_store.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/server/test_server_fixture.h"
#include "workspace/client_registry_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <memory>

// Runs inside a private D-Bus session with an unlocked keyring (run_in_keyring_session.sh): the
// Connect to Server dialog remembers the login password in the real desktop keyring.

namespace {

using namespace dialogdriving;

// Unlike the user name, the password appears nowhere else in the settings file.
const QString Password = QStringLiteral("kept-in-keyring-7");

class LoginKeyringTest : public TestServerFixture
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
        // The real keyring, not a fake, so the tests can read back through the same store what the
        // dialog saved.
        setup.secrets = &CSecretStore::Keyring();
        m_frame = std::make_unique<CMainFrame>(std::move(setup));
        m_frame->GetOutputView()->SetLineLimitReader([] { return 500; });
        m_commands = std::make_unique<CLoginCommands>(*m_frame);
        m_commands->Install();
    }

    void TearDown() override
    {
        // The frame goes first, while the commands installed in it still exist. Left to the
        // members' own destruction the order would be the reverse, as m_commands is declared last.
        // The message service is cleared only after both are gone.
        m_frame.reset();
        m_commands.reset();
        SetMessageService(nullptr);
        TestServerFixture::TearDown();
    }

    void StartPlainServer()
    {
        StartServer(Protocol::Plain);
        Server().EditRepository([](testserver::Repository& repo) {
            for (auto& user : repo.users) {
                user.passwordDays = 30;
                if (user.name == QStringLiteral("admin"))
                    user.password = Password;
            }
        });
    }

    // Logs in as admin through the dialog; fill is the step run on the Connect dialog.
    void Login(std::function<void(CDialogConnect&)> fill)
    {
        // Both steps are registered before the command runs, because ExecuteCommand opens the
        // dialogs and the callers check the login as soon as it returns.
        OnDialog<CDialogConnect>(std::move(fill));
        OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1134); });
        m_frame->ExecuteCommand(CommandId::Login);
    }

    QString OutputText() { return m_frame->GetOutputView()->Control()->toPlainText(); }

    // Gives a keyring read that should fill nothing the time it would take to fill.
    static void Settle()
    {
        QElapsedTimer waited;
        waited.start();
        // Events are processed for the whole second; a plain sleep would hold back the very answer
        // that could wrongly fill the field.
        while (waited.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir m_home;
    // Built from m_home, so it must stay declared after it. The services below are handed to the
    // frame by pointer and must outlive it.
    CRegistryStore m_hive {m_home.path(), RegistryHive::CurrentUser};
    ScriptedMessages m_messages;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    RecordingHelp m_help;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CLoginCommands> m_commands;
};

TEST_F(LoginKeyringTest, ARememberedPasswordIsKeptInTheKeyringAndFillsTheNextDialog)
{
    StartPlainServer();
    // Controls used in both tests: 1163 takes the host, 1132 the port, 1167 the user name, 1168
    // the password, 1483 is the remember box and 1164 logs in.
    Login([&](CDialogConnect& d) {
        Control<QComboBox>(d, 1163)->setEditText(QStringLiteral("127.0.0.1"));
        Control<QComboBox>(d, 1132)->setEditText(QString::number(Port()));
        Type(d, 1167, QStringLiteral("admin"));
        Type(d, 1168, Password);
        Control<QCheckBox>(d, 1483)->setChecked(true);
        Click(d, 1164);
    });
    ASSERT_TRUE(m_frame->IsLoggedIn()) << OutputText().toStdString();
    EXPECT_FALSE(OutputText().contains(QStringLiteral("keyring"))) << OutputText().toStdString();

    const SecretResult kept = CSecretStore::Keyring().ReadSecret(CClientRegistrySettings::PasswordSecretName(
        QStringLiteral("127.0.0.1"), QString::number(Port()), "admin"));
    EXPECT_EQ(kept.status, SecretStatus::Ok) << kept.message.toStdString();
    EXPECT_EQ(kept.secret, Password);
    QFile settingsFile(m_hive.FilePath());
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly)) << m_hive.FilePath().toStdString();
    const QByteArray settingsText = settingsFile.readAll();
    // Finding the address proves that the login was written to this file; without that, the
    // missing password below would prove nothing.
    EXPECT_TRUE(settingsText.contains("127.0.0.1")) << "the login itself was remembered";
    EXPECT_FALSE(settingsText.contains(Password.toUtf8())) << settingsText.constData();

    // The next dialog gets the password from the keyring once the read answers, and it logs in.
    QString filled;
    bool rememberChecked = false;
    Login([&](CDialogConnect& d) {
        WaitFor([&] { return !Control<QLineEdit>(d, 1168)->text().isEmpty(); });
        filled = Control<QLineEdit>(d, 1168)->text();
        rememberChecked = Control<QCheckBox>(d, 1483)->isChecked();
        Click(d, 1164);
        // If the login did not close the dialog, 1135 does, so that the command returns and the
        // checks below can report the failure.
        if (d.isVisible())
            Click(d, 1135);
    });
    EXPECT_EQ(filled, Password);
    EXPECT_TRUE(rememberChecked);
    EXPECT_TRUE(m_frame->IsLoggedIn()) << OutputText().toStdString();
}

// Two servers on two ports: the password remembered for one is never filled in, nor sent, for the
// other, and changing only the port takes it out of the field.
TEST_F(LoginKeyringTest, ARememberedPasswordIsFilledInOnlyForItsServerPortAndUser)
{
    StartPlainServer();
    const int first = Port();
    Login([&](CDialogConnect& d) {
        Control<QComboBox>(d, 1163)->setEditText(QStringLiteral("127.0.0.1"));
        Control<QComboBox>(d, 1132)->setEditText(QString::number(first));
        Type(d, 1167, QStringLiteral("admin"));
        Type(d, 1168, Password);
        Control<QCheckBox>(d, 1483)->setChecked(true);
        Click(d, 1164);
    });
    ASSERT_TRUE(m_frame->IsLoggedIn()) << OutputText().toStdString();

    testserver::ServerOptions options;
    options.transportMode = Protocol::Plain;
    // Port 0 lets the system pick a free port, so the real number is read only after Start.
    options.port = 0;
    testserver::TestServer second(options);
    second.EditRepository([](testserver::Repository& repo) { testserver::LoadSampleRepository(repo); });
    second.Start();
    const int other = second.Port();
    QString onFirst;
    QString onOther;
    QString backOnFirst;
    QString otherUser;
    // No step for the repository dialog is registered here, since this dialog is left through 1135
    // without logging in.
    OnDialog<CDialogConnect>([&](CDialogConnect& d) {
        auto* port = Control<QComboBox>(d, 1132);
        auto* password = Control<QLineEdit>(d, 1168);
        WaitFor([&] { return !password->text().isEmpty(); });
        onFirst = password->text();
        port->setEditText(QString::number(other));
        Settle();
        onOther = password->text();
        // Going back to the first port must bring the password back, which shows that the field
        // was empty because of the port and not because the keyring had stopped answering.
        port->setEditText(QString::number(first));
        WaitFor([&] { return !password->text().isEmpty(); });
        backOnFirst = password->text();
        Control<QLineEdit>(d, 1167)->setText(QStringLiteral("guest"));
        Settle();
        otherUser = password->text();
        Click(d, 1135);
    });
    m_frame->ExecuteCommand(CommandId::Login);
    EXPECT_EQ(onFirst, Password);
    EXPECT_EQ(onOther, QString()) << "another port is another server";
    EXPECT_EQ(backOnFirst, Password);
    EXPECT_EQ(otherUser, QString());
    second.Stop();
}

} // namespace
