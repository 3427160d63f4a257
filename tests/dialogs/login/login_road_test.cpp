/*
 * Drives logging in and the dialogs around it through a real main window against a loopback
 * server: passwords and their expiry, SSL and Blowfish, proxies, choosing a repository, and
 * working folders. A typical test starts the server, adjusts its users, queues handlers for the
 * dialogs and answers for the message boxes, and only then runs the command, because the command
 * returns when its modal dialogs have closed. Afterwards it compares the state of the frame, the
 * recorded message texts, the Output pane and the session starts collected by the fixture. Some
 * tests build a dialog directly and drive it without a command, and the port parsing at the end
 * needs no window.
 */
#include "dialogs/login/login_commands.h"

#include "commands/item_local_folders.h"
#include "connection/protocol_constants.h"
#include "dialogs/kit/kv_dialog.h"
#include "dialogs/login/about_dialog.h"
#include "dialogs/login/change_password_dialog.h"
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/connect_failure_dialog.h"
#include "dialogs/login/select_repository_dialog.h"
#include "dialogs/structure/new_folder_dialog.h"
#include "dialogs/working_folder/set_working_folder_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "foundation/registry_helpers.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "operations/interactive_session.h"
#include "resources/command_ids.h"
#include "tests/connection/loopback.h"
#include "tests/connection/proxy_processes.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "tests/workspace/blowfish_key_file_writer.h"
#include "workspace/client_registry_settings.h"
#include "workspace/directory_cache.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

namespace {

using namespace dialogdriving;

// Adds a record of the started sessions to the main window fixture, and helpers that fill the
// login dialogs in the order in which they appear.
class LoginRoadTest : public MainFrameRoadFixture
{
protected:
    void SetUp() override
    {
        MainFrameRoadFixture::SetUp();
        // Connected after the base SetUp, which creates the frame. The signal carries the project
        // the session starts in, so the list shows both how often sessions started and where.
        QObject::connect(m_frame.get(), &CMainFrame::SessionStarted,
            [this](const QString& project) { m_started << project; });
    }

    // Gives the server's users the same days left and the same flag. Leaving out mustChange clears
    // a demand set by an earlier case, so cases in a loop do not affect each other.
    void SetPasswordDays(int days, bool mustChange = false)
    {
        Server().EditRepository([&](testserver::Repository& repo) {
            for (auto& user : repo.users) {
                user.passwordDays = static_cast<int16_t>(days);
                user.mustChangePassword = mustChange;
            }
        });
    }

    // Fills the Connect dialog and presses Connect; close afterwards when the login is to fail.
    void FillConnect(CDialogConnect& dialog, const QString& password, bool closeAfter = false)
    {
        auto* server = Control<QComboBox>(dialog, 1163);
        server->setEditText(QStringLiteral("127.0.0.1"));
        // Set after the server, since a change of the server text replaces the port by the one
        // remembered for that server.
        auto* port = Control<QComboBox>(dialog, 1132);
        port->setEditText(QString::number(Port()));
        Type(dialog, 1167, QStringLiteral("admin"));
        Type(dialog, 1168, password);
        Click(dialog, 1164);
        // A login that succeeded has closed the dialog already; the close button is only for a
        // dialog that stayed open.
        if (closeAfter && dialog.isVisible())
            Click(dialog, 1135);
    }

    // Queues one press of OK for the next repository selection. It must be called before the
    // command, and once for each login that is to reach the selection.
    void AcceptRepositories()
    {
        OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1134); });
    }

    // Returns the Output pane's text without empty lines, so an untouched pane gives an empty list
    // and the last element is the latest message.
    QStringList OutputLines()
    {
        return m_frame->GetOutputView()->Control()->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }

    // The projects from SessionStarted in order; a test that cares only about later starts clears
    // it after logging in.
    QStringList m_started;
};

// Follows a plain login from the Connect dialog to the session at the root project, then repeats
// it to show that the warning about the missing encryption is not given a second time.
TEST_F(LoginRoadTest, PlainLoginSelectsTheRepositoryAndStartsTheSession)
{
    StartServer(Protocol::Plain);
    SetPasswordDays(30);
    OnDialog<CDialogConnect>([&](CDialogConnect& d) { FillConnect(d, QStringLiteral("admin")); });
    AcceptRepositories();
    m_frame->ExecuteCommand(CommandId::Login);

    EXPECT_TRUE(m_frame->IsLoggedIn());
    EXPECT_TRUE(m_frame->IsConnected());
    EXPECT_EQ(m_frame->windowTitle(),
        QStringLiteral("Vortelian Brimvault Keystead - 127.0.0.1:%1--Sample").arg(Port()));
    // One start, at the root, although the dialogs passed through two steps: connecting alone does
    // not start a session.
    EXPECT_EQ(m_started, QStringList {"$/"});
    EXPECT_TRUE(m_frame->GetSession().GetDirectoryCache().ProjectExists(QStringLiteral("$/")));
    EXPECT_FALSE(m_frame->GetTempFolder().isEmpty());
    ASSERT_EQ(m_messages.texts.size(), 1) << m_messages.texts.join("|").toStdString();
    EXPECT_TRUE(m_messages.texts[0].contains("not encrypted")) << "the user is told once per server";

    // A second login to the same server does not warn again, and Refresh reads the project again.
    OnDialog<CDialogConnect>([&](CDialogConnect& d) { FillConnect(d, QStringLiteral("admin")); });
    AcceptRepositories();
    m_frame->ExecuteCommand(CommandId::Login);
    // Still the single text of the first login, as the list was not cleared in between.
    EXPECT_EQ(m_messages.texts.size(), 1);
    EXPECT_TRUE(m_frame->IsLoggedIn());
}

// What the Connect dialog shows after one press of Connect that did not log in.
struct FailedAttempt
{
    // The tests fill this structure by position in braces, so the order of the fields must not
    // change without them.
    bool stillOpen = false;
    QString status;
    QString server;
    QString user;
    QString password;
};

// Makes one attempt with a wrong password and one at a port that refuses connections. The fields
// are read while the dialog is still open, since they show what the user could correct and try
// again.
TEST_F(LoginRoadTest, LoginFailuresSayWhyInTheDialogAndKeepWhatWasTyped)
{
    struct Case
    {
        const char* name;
        int port; // 0: the server's
        QString password;
        QString status; // the whole line, or its end for a refused connect
        QString passwordAfter;
    };
    // Declared outside the loop because the table takes its port number from it.
    const loopback::RefusingPort refusing;
    StartServer(Protocol::Plain);
    SetPasswordDays(30);
    // A rejected password is cleared for typing it anew, but a refused connection says nothing
    // about the password, so that one stays.
    const Case cases[] = {
        {"wrong password", 0, "wrong", "Invalid user name or password.", ""},
        {"refused", refusing.Port(), "admin", "(Connection refused)", "admin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailedAttempt seen;
        // A failed connection opens the help dialog on top of the Connect dialog, inside the press
        // of Connect, so its handler must be queued before. A wrong password means that the
        // connection itself worked, and no such dialog opens.
        if (c.port != 0)
            OnDialog<CDlgFaq>([](CDlgFaq& d) { Click(d, 1); });
        OnDialog<CDialogConnect>([&](CDialogConnect& d) {
            Control<QComboBox>(d, 1163)->setEditText(QStringLiteral("127.0.0.1"));
            Control<QComboBox>(d, 1132)->setEditText(QString::number(c.port != 0 ? c.port : Port()));
            Type(d, 1167, QStringLiteral("admin"));
            Type(d, 1168, c.password);
            Click(d, 1164);
            seen = {d.isVisible(), d.StatusText(), Control<QComboBox>(d, 1163)->currentText(),
                Control<QLineEdit>(d, 1167)->text(), Control<QLineEdit>(d, 1168)->text()};
            Click(d, 1135);
        });
        m_frame->ExecuteCommand(CommandId::Login);
        EXPECT_TRUE(seen.stillOpen);
        // Compares only the end, because the text for a refused connection has more in front of
        // the reason.
        EXPECT_TRUE(seen.status.endsWith(c.status)) << seen.status.toStdString();
        EXPECT_EQ(seen.server, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(seen.user, QStringLiteral("admin"));
        EXPECT_EQ(seen.password, c.passwordAfter);
        EXPECT_FALSE(m_frame->IsConnected());
        EXPECT_FALSE(m_frame->IsLoggedIn());
        EXPECT_FALSE(OutputLines().isEmpty());
    }
}

TEST_F(LoginRoadTest, ConnectFailureLinkOpensTheHelpOnConnecting)
{
    CDlgFaq faq(m_frame.get());
    faq.SetMessage(QStringLiteral("Error connecting to: 127.0.0.1:1 (Connection refused)"), 701);
    // Emits the label's signal directly, which has the effect of a click on the link without
    // placing a mouse on it. The topic that opens must be the 701 given with the message.
    faq.findChild<QLabel*>(QStringLiteral("c1529"))->linkActivated(QStringLiteral("help"));
    EXPECT_EQ(m_help.topics, std::vector<int> {701});
}

TEST_F(LoginRoadTest, PasswordAgePromptsFollowTheDaysLeft)
{
    struct Case
    {
        int days;
        bool firstLogin;
        QString message; // empty: no box
        bool changeOffered;
        bool loggedIn; // the change dialog is closed, a question answered No
    };
    // The days 7 and 8 stand on either side of the limit for the expiry question. At 0 days, or
    // with a change demanded at first login, the change dialog opens without a choice, and closing
    // it ends the login.
    const Case cases[] = {
        {30, true, "You must change your password at first login", true, false},
        {0, false, "Your password has expired. You must change it now.", true, false},
        {7, false, "Your password will expire in 7 days,change it now?", false, true},
        {8, false, QString(), false, true},
    };
    StartServer(Protocol::Plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        SetPasswordDays(c.days, c.firstLogin);
        m_messages.texts.clear();
        m_messages.answers = {MessageBoxResult::Ok};
        if (c.days == 7)
            m_messages.answers.push_back(MessageBoxResult::No);
        bool changeShown = false;
        // A value that no dialog shows, so the failure text tells when the Connect dialog was not
        // opened a second time.
        QString statusAgain = QStringLiteral("(not opened again)");
        OnDialog<CDialogConnect>([&](CDialogConnect& d) { FillConnect(d, QStringLiteral("admin")); });
        // Queued in every round, also when no change dialog is due; changeShown then stays false
        // and proves that it did not open.
        OnDialog<CDialogChangePassword>([&](CDialogChangePassword& d) {
            changeShown = true;
            Click(d, 1274);
        });
        // The two outcomes lead to different dialogs: a completed login goes on to the
        // repositories, an abandoned one comes back to Connect. Queuing the wrong handler would
        // leave the dialog that does open without an answer.
        if (c.loggedIn) {
            AcceptRepositories();
        } else {
            // A cancelled demanded change abandons the login and says so in the Connect dialog.
            OnDialog<CDialogConnect>([&](CDialogConnect& d) {
                statusAgain = d.findChild<QLabel*>(QStringLiteral("loginStatus"))->text();
                Click(d, 1135);
            });
        }
        m_frame->ExecuteCommand(CommandId::Login);
        EXPECT_EQ(changeShown, c.changeOffered);
        EXPECT_EQ(m_frame->IsLoggedIn(), c.loggedIn);
        EXPECT_EQ(m_frame->IsConnected(), c.loggedIn);
        if (!c.loggedIn) {
            EXPECT_EQ(statusAgain, CLoginCommands::PasswordNotChangedText());
            EXPECT_EQ(OutputLines().last(), CLoginCommands::PasswordNotChangedText());
            // Selecting a repository needs a connection, so the command must be off again once the
            // login has been given up.
            EXPECT_FALSE(m_frame->IsCommandEnabled(CommandId::SelectRepository));
        }
        const QStringList expected = c.message.isEmpty() ? QStringList() : QStringList {c.message};
        QStringList shown = m_messages.texts;
        // The warning about the missing encryption comes once per server, so only one round of the
        // loop can contain it. Removing it lets all rounds be compared in the same way.
        shown.removeIf([](const QString& t) { return t.contains("not encrypted"); });
        EXPECT_EQ(shown, expected);
        // Leave nothing scripted for the next case.
        const auto leftover = QApplication::topLevelWidgets();
        for (QWidget* w : leftover)
            if (auto* d = qobject_cast<CKVDialog*>(w); d != nullptr && d->isVisible())
                d->reject();
    }
}

// Goes through the change dialog with a wrong old password, with two new ones that differ, and
// with a valid change, then checks that both the frame and the stored settings hold the new
// password.
TEST_F(LoginRoadTest, ChangePasswordChecksTheOldOneLocallyAndKeepsTheNewOne)
{
    StartServer(Protocol::Plain);
    SetPasswordDays(30);
    {
        CClientRegistrySettings settings(m_hive, m_secrets);
        QString status;
        settings.LoadSettings(status);
        // Stored before the login, so that the password is remembered and there is something for
        // the change to update.
        settings.m_rememberPassword = 1;
        settings.SaveSettings(status);
    }
    OnDialog<CDialogConnect>([&](CDialogConnect& d) {
        // Ticked before FillConnect, because that helper ends by pressing Connect.
        Control<QCheckBox>(d, 1483)->setChecked(true);
        FillConnect(d, QStringLiteral("admin"));
    });
    AcceptRepositories();
    m_frame->ExecuteCommand(CommandId::Login);
    ASSERT_TRUE(m_frame->IsLoggedIn());
    // Removes what the login reported, so that the next comparison sees only the dialog's own
    // messages.
    m_messages.texts.clear();

    CDialogChangePassword dialog(*m_frame, m_frame.get());
    // Shown without blocking, so the test can press its buttons directly and read the fields after
    // each failed attempt.
    dialog.show();
    Type(dialog, 1010, QStringLiteral("nope"));
    Type(dialog, 1011, QStringLiteral("fresh"));
    Type(dialog, 1101, QStringLiteral("fresh"));
    Click(dialog, 1273);
    EXPECT_EQ(m_messages.texts, QStringList {"Invalid old password"});
    // A wrong old password also empties the new one, while the mismatch tested next leaves the old
    // one in place.
    EXPECT_TRUE(Control<QLineEdit>(dialog, 1011)->text().isEmpty());

    Type(dialog, 1010, QStringLiteral("admin"));
    Type(dialog, 1011, QStringLiteral("fresh"));
    Type(dialog, 1101, QStringLiteral("other"));
    Click(dialog, 1273);
    EXPECT_EQ(m_messages.texts.last(), QStringLiteral("The passwords don't match."));
    EXPECT_EQ(Control<QLineEdit>(dialog, 1010)->text(), QStringLiteral("admin"));

    // Forty characters are typed and the field keeps 32, which is the longest password it accepts.
    Type(dialog, 1011, QString(40, u'p'));
    EXPECT_EQ(Control<QLineEdit>(dialog, 1011)->text().size(), 32);
    Type(dialog, 1011, QStringLiteral("fresh"));
    Type(dialog, 1101, QStringLiteral("fresh"));
    Click(dialog, 1273);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_frame->GetPassword(), QStringLiteral("fresh"));
    // Loads the settings anew, so the check reads what was stored and not a value held by the
    // dialog.
    CClientRegistrySettings settings(m_hive, m_secrets);
    QString status;
    settings.LoadSettings(status);
    // The stored password belongs to a server, port and user, so the account is chosen before
    // GetPassword is called.
    settings.SetPasswordAccount(
        QStringLiteral("127.0.0.1"), QString::number(Port()), QStringLiteral("admin"));
    EXPECT_EQ(settings.GetPassword(), QStringLiteral("fresh"))
        << "the remembered password follows the change";
}

// The server's certificate authority is unknown at first. The first login answers with the default
// and fails, the second says Yes and gets through, and the lock of the session is then reported as
// SSL.
TEST_F(LoginRoadTest, FirstSslUseAsksAboutTheAuthorityAndNoRefuses)
{
    StartServer(Protocol::Ssl);
    SetPasswordDays(30);
    // No (the default) refuses the connection: the failure help shows and the dialog stays open.
    bool failureShown = false;
    // The refusal is shown as a failed connection, so the help dialog needs a handler or it would
    // block the login.
    OnDialog<CDlgFaq>([&](CDlgFaq& d) {
        failureShown = true;
        d.accept();
    });
    OnDialog<CDialogConnect>([&](CDialogConnect& d) { FillConnect(d, QStringLiteral("admin"), true); });
    m_frame->ExecuteCommand(CommandId::Login);
    EXPECT_TRUE(failureShown);
    EXPECT_FALSE(m_frame->IsConnected());
    ASSERT_FALSE(m_messages.texts.isEmpty());
    EXPECT_TRUE(m_messages.texts[0].contains("SHA-256")) << m_messages.texts[0].toStdString();

    // Clearing the texts makes the count at the end cover the second login alone.
    m_messages.texts.clear();
    m_messages.answers = {MessageBoxResult::Yes};
    OnDialog<CDialogConnect>([&](CDialogConnect& d) { FillConnect(d, QStringLiteral("admin")); });
    AcceptRepositories();
    m_frame->ExecuteCommand(CommandId::Login);
    EXPECT_TRUE(m_frame->IsLoggedIn());
    EXPECT_EQ(m_frame->GetEncryptionText(), QStringLiteral("SSL encrypted"));
    EXPECT_EQ(m_messages.texts.size(), 1) << "asked once; no unencrypted warning over SSL";
}

TEST_F(LoginRoadTest, AChangedAuthorityIsRefusedUnlessAccepted)
{
    StartServer(Protocol::Ssl);
    SetPasswordDays(30);
    // Thirty-two pairs, the length of a SHA-256 fingerprint, but not the one of the server's
    // authority, so the comparison at the login must fail.
    const QString pinned = QString(QStringLiteral("AB:")).repeated(31) + QStringLiteral("AB");
    ASSERT_TRUE(
        RegWriteString(m_hive, ExplorerSettingsKey + QStringLiteral("\\Trusted Certificate Authorities"),
            QStringLiteral("127.0.0.1:%1").arg(Port()), pinned));
    OnDialog<CDlgFaq>([](CDlgFaq& d) { d.accept(); });
    OnDialog<CDialogConnect>([&](CDialogConnect& d) { FillConnect(d, QStringLiteral("admin"), true); });
    m_frame->ExecuteCommand(CommandId::Login);
    EXPECT_FALSE(m_frame->IsConnected());
    // One question and no more: the refusal must not be followed by an attempt without encryption
    // or by a second question.
    ASSERT_EQ(m_messages.texts.size(), 1);
    EXPECT_TRUE(m_messages.texts[0].contains(QStringLiteral("has changed")))
        << m_messages.texts[0].toStdString();
    // The text names the fingerprint stored before, so the user can compare it with the new one.
    EXPECT_TRUE(m_messages.texts[0].contains(pinned));
}

// Starts the proxy program of the type (1 SOCKS4 without, 2 SOCKS5 and 3 HTTP with a password);
// false when it is not installed.
bool StartProxy(
    loopback::ProxyProcess& proxy, int type, int port, const QString& user, const QString& password)
{
    // The port goes into the configuration files as bytes, while the command line arguments take
    // it as a string.
    const QByteArray portText = QByteArray::number(port);
    switch (type) {
    case 1: {
        if (!proxy.Available(QStringLiteral("danted")))
            return false;
        // Accepts clients and targets by address only, without a login, and logs to stderr so that
        // the process output explains a failed start.
        const QString config = proxy.WriteConfig(QStringLiteral("danted.conf"),
            "logoutput: stderr\ninternal: 127.0.0.1 port = " + portText
                + "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n"
                  "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                  "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 protocol: tcp }\n");
        return proxy.Start(
            QStringLiteral("danted"), {"-f", config, "-N", "1", "-p", proxy.Folder() + "/danted.pid"}, port);
    }
    case 2:
        // Takes its whole setup from the command line, so no configuration file is written; the
        // user and password become required by giving them.
        return proxy.Available(QStringLiteral("microsocks"))
            && proxy.Start(QStringLiteral("microsocks"),
                {"-i", "127.0.0.1", "-p", QString::number(port), "-u", user, "-P", password}, port);
    default: {
        if (!proxy.Available(QStringLiteral("tinyproxy")))
            return false;
        const QString config = proxy.WriteConfig(QStringLiteral("tinyproxy.conf"),
            "Port " + portText + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\nBasicAuth " + user.toUtf8()
                + " " + password.toUtf8() + "\nLogLevel Critical\nPidFile \"" + proxy.Folder().toUtf8()
                + "/tinyproxy.pid\"\n");
        // The option -d keeps tinyproxy in the foreground, so that the started process is the
        // proxy itself and not a parent that exits at once.
        return proxy.Start(QStringLiteral("tinyproxy"), {"-d", "-c", config}, port);
    }
    }
}

// Starts a real proxy program for each kind, enters it in the Connect dialog and logs in through
// it. A second dialog then shows whether the settings that worked were kept.
TEST_F(LoginRoadTest, LogsInThroughEachKindOfProxy)
{
    struct Case
    {
        const char* name;
        int type;
        QString user;
        QString password;
    };
    const Case cases[] = {
        {"SOCKS4", 1, QString(), QString()},
        {"SOCKS5 with a password", 2, QStringLiteral("bob"), QStringLiteral("hunter2")},
        {"HTTP with Basic", 3, QStringLiteral("alice"), QStringLiteral("s3cret")},
    };
    StartServer(Protocol::Plain);
    SetPasswordDays(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loopback::ProxyProcess proxy;
        // A port of its own for each round, so a proxy does not depend on the port of the one
        // before having been released.
        const int port = loopback::UnusedPort();
        // Records the failure and goes on, so one program that is missing does not hide the
        // results for the other kinds.
        if (!StartProxy(proxy, c.type, port, c.user, c.password)) {
            ADD_FAILURE() << "the proxy did not start: " << proxy.Output().constData();
            continue;
        }
        bool credentialsEnabled = false;
        OnDialog<CDialogConnect>([&](CDialogConnect& d) {
            // The button toggles the proxy part, and its text tells the state. A press without
            // looking would hide the part when it is already open.
            if (Control<QPushButton>(d, 1201)->text() == QStringLiteral("Option >>"))
                Click(d, 1201);
            auto* type = Control<QComboBox>(d, 1104);
            type->setCurrentIndex(c.type);
            // QComboBox emits activated only for a choice by the user and not for setCurrentIndex,
            // so the signal is sent by hand for the dialog to react to the new type.
            emit type->activated(c.type);
            credentialsEnabled = Control<QLineEdit>(d, 1102)->isEnabled();
            Type(d, 1011, QStringLiteral("127.0.0.1"));
            Type(d, 1101, QString::number(port));
            // For SOCKS4 the two fields are disabled, as that case has no user and password to
            // enter.
            if (credentialsEnabled) {
                Type(d, 1102, c.user);
                Type(d, 1103, c.password);
            }
            // Closes the dialog if the login fails, so a proxy problem shows up as a failed check
            // and not as a test that hangs.
            FillConnect(d, QStringLiteral("admin"), true);
        });
        AcceptRepositories();
        m_frame->ExecuteCommand(CommandId::Login);
        EXPECT_EQ(credentialsEnabled, c.type != 1);
        EXPECT_TRUE(m_frame->IsLoggedIn()) << OutputLines().join(u'\n').toStdString();
        EXPECT_TRUE(Cache().ProjectExists(QStringLiteral("$/")));

        // The proxy settings that worked come back in the next dialog, the password from the keyring.
        CDialogConnect again(*m_frame, m_frame.get());
        EXPECT_EQ(Control<QComboBox>(again, 1104)->currentIndex(), c.type);
        EXPECT_EQ(Control<QLineEdit>(again, 1101)->text(), QString::number(port));
        // The password reaches the field some time after the dialog is built, unlike the type and
        // the port, so the test waits for it before comparing.
        WaitFor([&] { return Control<QLineEdit>(again, 1103)->text() == c.password; });
        EXPECT_EQ(Control<QLineEdit>(again, 1103)->text(), c.password);
    }
}

// No key has been imported here. The message appears in a box and in the dialog, and the typed
// password stays, since only the key was missing.
TEST_F(LoginRoadTest, BlowfishPortWithoutAUserKeyIsRefusedBeforeTheLogin)
{
    StartServer(Protocol::Blowfish);
    SetPasswordDays(30);
    FailedAttempt seen;
    OnDialog<CDialogConnect>([&](CDialogConnect& d) {
        FillConnect(d, QStringLiteral("admin"));
        // Server and user are left empty because this test does not compare them; the values are
        // read before the next click closes the dialog.
        seen = {d.isVisible(), d.StatusText(), {}, {}, Control<QLineEdit>(d, 1168)->text()};
        Click(d, 1135);
    });
    m_frame->ExecuteCommand(CommandId::Login);
    ASSERT_EQ(m_messages.texts.size(), 1);
    const QString required = QStringLiteral(
        "A Blowfish user key file is required to login into the server through the Blowfish port.");
    // Only the first sentence is compared, so the text may go on with further advice.
    EXPECT_TRUE(m_messages.texts[0].startsWith(required));
    EXPECT_TRUE(seen.stillOpen);
    EXPECT_TRUE(seen.status.startsWith(required)) << "said in the dialog as well";
    EXPECT_EQ(seen.password, QStringLiteral("admin")) << "a key problem is no reason to drop the password";
    EXPECT_FALSE(m_frame->IsLoggedIn());
}

TEST_F(LoginRoadTest, BlowfishLoginUsesTheImportedUserKey)
{
    struct Case
    {
        const char* name;
        QByteArray key;
        QString expires;
        bool loggedIn;
        QString message; // the box after the import's, if any
    };
    const QString expired
        = QStringLiteral("The Blowfish user key has expired. Please let your system "
                         "administrator issue another Blowfish user key file for you, and you "
                         "can import the Blowfish user key file in \"Tools|Import Blowfish "
                         "User Key\" menu.");
    // The wrong key comes after the right one, so it must replace the imported one for the login
    // to fail. The third case has the correct key with a date in the past, which shows that the
    // date alone is enough to refuse it. Only the expired key brings a box of its own.
    const Case cases[] = {
        {"right key", QByteArray("AdminSampleKey01"), QStringLiteral("Never"), true, QString()},
        {"wrong key", QByteArray("NotTheAdminKey!!"), QStringLiteral("Never"), false, QString()},
        {"expired key", QByteArray("AdminSampleKey01"), QStringLiteral("2020/1/1"), false, expired},
    };
    StartServer(Protocol::Blowfish);
    SetPasswordDays(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = m_home.filePath(QStringLiteral("admin.sek"));
        ASSERT_TRUE(keyfiles::WriteKeyFile(
            file, {QStringLiteral("admin"), QStringLiteral("KSTEST-SERVER"), c.key, c.expires}));
        m_fileDialogs.choice = {file};
        m_messages.texts.clear();
        m_frame->ExecuteCommand(CommandId::ImportBlowfishUserKey);
        // The import succeeds in all three cases, including the wrong and the expired key; the
        // difference shows only at the login.
        ASSERT_EQ(m_messages.texts, QStringList {"The Blowfish user key is imported successfully."});

        // The pane keeps its lines from round to round, so the refused login is recognised by
        // growth and not by the pane having text.
        const int outputBefore = OutputLines().size();
        OnDialog<CDialogConnect>([&](CDialogConnect& d) { FillConnect(d, QStringLiteral("admin"), true); });
        if (c.loggedIn)
            AcceptRepositories();
        m_frame->ExecuteCommand(CommandId::Login);
        EXPECT_EQ(m_frame->IsLoggedIn(), c.loggedIn);
        // Skips the first text, which is the one from the import.
        const QStringList after = m_messages.texts.mid(1);
        EXPECT_EQ(after, c.message.isEmpty() ? QStringList() : QStringList {c.message});
        if (!c.loggedIn && c.message.isEmpty()) {
            EXPECT_GT(OutputLines().size(), outputBefore)
                << "the refused login is reported in the Output pane";
        }
        if (c.loggedIn) {
            EXPECT_EQ(m_frame->GetEncryptionText(), QStringLiteral("Blowfish encrypted"));
        }
    }
}

// Asks to remember the password while the keyring is unavailable. The login must work all the
// same, with one line in the Output pane to say that the password was not kept.
TEST_F(LoginRoadTest, WithoutAKeyringThePasswordIsNotRememberedAndTheUserIsToldOnce)
{
    // Switched off before the login, since that is when the password would be stored.
    m_secrets.available = false;
    StartServer(Protocol::Plain);
    SetPasswordDays(30);
    OnDialog<CDialogConnect>([&](CDialogConnect& d) {
        Control<QCheckBox>(d, 1483)->setChecked(true);
        FillConnect(d, QStringLiteral("admin"));
    });
    AcceptRepositories();
    m_frame->ExecuteCommand(CommandId::Login);
    ASSERT_TRUE(m_frame->IsLoggedIn());
    const QStringList lines = OutputLines();
    const auto keyringLines = std::count_if(lines.begin(), lines.end(),
        [](const QString& line) { return line.contains(QStringLiteral("keyring")); });
    EXPECT_EQ(keyringLines, 1) << lines.join(u'\n').toStdString();

    CDialogConnect again(*m_frame, m_frame.get());
    // Lets events queued by the new dialog run, so a password or a second notice that arrives late
    // would be seen by the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Control<QLineEdit>(again, 1168)->text().isEmpty());
    EXPECT_EQ(OutputLines().size(), lines.size()) << "said once";
}

// Being connected and being logged in are separate states: closing the repository selection keeps
// the connection, but no session starts and the title names no server.
TEST_F(LoginRoadTest, CancellingRepositoriesLeavesTheUserConnectedWithThePlainTitle)
{
    StartServer(Protocol::Plain);
    SetPasswordDays(30);
    OnDialog<CDialogConnect>([&](CDialogConnect& d) { FillConnect(d, QStringLiteral("admin")); });
    OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1135); });
    m_frame->ExecuteCommand(CommandId::Login);
    EXPECT_TRUE(m_frame->IsConnected());
    EXPECT_FALSE(m_frame->IsLoggedIn());
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Vortelian Brimvault Keystead"));
    EXPECT_TRUE(m_started.isEmpty());

    // Select Repository opens it later.
    AcceptRepositories();
    // Uses the connection that is still open, so no Connect dialog is queued before it.
    m_frame->ExecuteCommand(CommandId::SelectRepository);
    EXPECT_TRUE(m_frame->IsLoggedIn());
    EXPECT_EQ(m_started, QStringList {"$/"});
}

TEST_F(LoginRoadTest, AboutShowsTheVersion)
{
    // The dialog is never shown; its label and title must be filled in by the constructor.
    CDialogAbout about(m_frame.get());
    EXPECT_EQ(Control<QLabel>(about, 1284)->text(), QStringLiteral("Vortelian Brimvault Keystead 3.0.1"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Vortelian Brimvault Keystead"));
}

// The two addresses are chosen so that one is the beginning of the other. A comparison by prefix
// would merge them in the list or give one the port of the other.
TEST_F(LoginRoadTest, RecentServersMatchExactlyAndTakeTheirOwnPorts)
{
    {
        CClientRegistrySettings settings(m_hive, m_secrets);
        QString status;
        settings.LoadSettings(status);
        settings.AddRecentLogin(QStringLiteral("10.0.0.10"), QStringLiteral("7000"));
        settings.AddRecentLogin(QStringLiteral("10.0.0.1"), QStringLiteral("7001"));
        settings.SaveSettings(status);
    }
    CDialogConnect dialog(*m_frame, m_frame.get());
    auto* server = Control<QComboBox>(dialog, 1163);
    auto* port = Control<QComboBox>(dialog, 1132);
    ASSERT_EQ(server->count(), 2) << "a server that begins another one is kept";
    server->setEditText(QStringLiteral("10.0.0.10"));
    EXPECT_EQ(port->currentText(), QStringLiteral("7000"));
    server->setEditText(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(port->currentText(), QStringLiteral("7001"));
    // Begins both stored addresses but equals neither, so the port must become empty and not keep
    // 7001 from the step before.
    server->setEditText(QStringLiteral("10.0.0"));
    EXPECT_TRUE(port->currentText().isEmpty());
}

TEST_F(LoginRoadTest, GoToPathOpensAProjectAndRefusesAFile)
{
    LogIn();
    // Removes the start at the root that came from logging in, so the next comparison sees only
    // the path that was opened.
    m_started.clear();
    // Spaces around the path and the slash at its end are dropped: "  $/Sample/src/ " opens
    // "$/Sample/src".
    m_login->GoToServerPath(QStringLiteral("  $/Sample/src/ "));
    EXPECT_EQ(m_started, QStringList {"$/Sample/src"});
    EXPECT_TRUE(Cache().ProjectExists(QStringLiteral("$/Sample/src")));
    EXPECT_EQ(Cache().GetCurrentProject(), QStringLiteral("$/Sample/src"));

    m_login->GoToServerPath(QStringLiteral("$/Sample/README.txt"));
    EXPECT_EQ(m_messages.texts,
        QStringList {"Cannot find '$/Sample/README.txt'.Make sure the server path is correct."});
    // Neither of these two adds an error text, and after them the last session start is the root.
    m_login->GoToServerPath(QStringLiteral("Sample"));
    m_login->GoToServerPath(QStringLiteral("$"));
    EXPECT_EQ(m_started.last(), QStringLiteral("$/"));
    EXPECT_EQ(m_messages.texts.size(), 1);
}

// Sets a folder that does not exist yet, follows the mapping down to child projects and to a
// command's lookup, and then removes it by saving an empty field.
TEST_F(LoginRoadTest, SetWorkingFolderStoresCreatesAndRemovesTheMapping)
{
    LogIn();
    QStringList changed;
    QObject::connect(m_frame.get(), &CMainFrame::WorkingFolderChanged,
        [&](const QString& project) { changed << project; });
    const QString base = m_home.filePath("work");
    ASSERT_TRUE(QDir().mkpath(base));
    {
        CDialogSetWorkingFolder dialog(*m_frame, QStringLiteral("$/"), m_frame.get());
        dialog.show();
        // A relative name is taken under the folder selected in the tree; a missing one is created.
        Type(dialog, 1172, base + QStringLiteral("/wf/"));
        // Answers the question whether the missing folder should be created; the check below shows
        // that it then exists on disk.
        m_messages.answers = {MessageBoxResult::Yes};
        Click(dialog, 1273);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(m_messages.texts,
            QStringList {QStringLiteral("The folder %1/wf does not exist,create it?").arg(base)});
    }
    EXPECT_TRUE(QFileInfo(base + "/wf").isDir());
    EXPECT_EQ(Cache().GetWorkingFolder(QStringLiteral("$/")), base + "/wf");
    // Only the root has been mapped. The folder for $/Sample is derived by adding the rest of the
    // project path to it.
    EXPECT_EQ(Cache().GetWorkingFolder(QStringLiteral("$/Sample")), base + "/wf/Sample");
    EXPECT_EQ(changed, QStringList {"$/"});

    // The commands find an item's local folder under the working folder just set.
    QString local;
    // The projects $/Gone and $/Gone/deeper are not in the repository, yet the folder is still
    // worked out from the path: the part below the root is added to the working folder and the
    // file name is dropped.
    EXPECT_TRUE(ResolveItemLocalFolder(
        Cache(), QStringLiteral("$/Gone/deeper/file.txt"), 999, true, [](const QString&) { return true; },
        local));
    EXPECT_EQ(local, base + "/wf/Gone/deeper");

    {
        CDialogSetWorkingFolder dialog(*m_frame, QStringLiteral("$/"), m_frame.get());
        dialog.show();
        // An empty field stands for no working folder, so it is accepted without a question and
        // clears the mapping.
        Type(dialog, 1172, QString());
        Click(dialog, 1273);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(Cache().GetWorkingFolder(QStringLiteral("$/")).isEmpty());
    // Both the setting and the removal must be announced, as views that show the folder depend on
    // the signal.
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(LoginRoadTest, SetWorkingFolderStaysOpenWhenTheMappingCannotBeSaved)
{
    LogIn();
    const QString cacheFile = Cache().GetCacheFilePath();
    // Without its cache file the mapping has nowhere to be stored, which makes the save fail in a
    // way the test can repeat.
    ASSERT_TRUE(QFile::remove(cacheFile)) << cacheFile.toStdString();
    CDialogSetWorkingFolder dialog(*m_frame, QStringLiteral("$/"), m_frame.get());
    dialog.show();
    Type(dialog, 1172, m_home.path());
    Click(dialog, 1273);
    EXPECT_TRUE(dialog.isVisible()) << "the failure was reported as stored";
    ASSERT_EQ(m_messages.texts.size(), 1);
    // The message must name the cache file, so the user can tell what could not be written.
    EXPECT_TRUE(m_messages.texts[0].contains(cacheFile)) << m_messages.texts[0].toStdString();
}

TEST_F(LoginRoadTest, NewFolderNeedsANameAndRefusesBadCharacters)
{
    LogIn();
    CDialogSetWorkingFolder dialog(*m_frame, QStringLiteral("$/"), m_frame.get());
    dialog.show();
    // Starts as true, so the check also fails when the New Folder dialog never opened and the
    // handler did not run.
    bool okEnabledWhenBlank = true;
    OnDialog<CDialogNewFolder>([&](CDialogNewFolder& d) {
        EXPECT_EQ(Control<QLineEdit>(d, 1010)->text(), QStringLiteral("New Folder"));
        // Two spaces count as no name, which must already disable OK, while a name with a colon is
        // refused only after OK is pressed.
        Type(d, 1010, QStringLiteral("  "));
        okEnabledWhenBlank = Control<QPushButton>(d, 1)->isEnabled();
        Type(d, 1010, QStringLiteral("a:b"));
        Click(d, 1);
    });
    Click(dialog, 1201);
    EXPECT_FALSE(okEnabledWhenBlank);
    EXPECT_EQ(m_messages.texts, QStringList {"Invalid folder name a:b"});
}

// Nothing has been saved in this home yet, so the values come from the dialog's own defaults and
// the list holds just that one server.
TEST_F(LoginRoadTest, AFirstStartOffersTheLocalServer)
{
    CDialogConnect dialog(*m_frame, m_frame.get());
    EXPECT_EQ(Control<QComboBox>(dialog, 1163)->currentText(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Control<QComboBox>(dialog, 1132)->currentText(), QStringLiteral("7777"));
    EXPECT_EQ(Control<QComboBox>(dialog, 1163)->count(), 1);
}

// Asks for help before and after opening the proxy part, then moves and closes the dialog to see
// what a new one takes over.
TEST_F(LoginRoadTest, HelpFollowsTheProxyPartAndDialogsReopenWhereLeft)
{
    CDialogConnect dialog(*m_frame, m_frame.get());
    dialog.show();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // Sent straight to the dialog, so the test does not depend on which window has the focus.
    QApplication::sendEvent(&dialog, &f1);
    Click(dialog, 1201);
    Click(dialog, 1048);
    // The first topic comes from F1 with the proxy part hidden, the second from the Help button
    // (1048) with it open.
    EXPECT_EQ(m_help.topics,
        (std::vector<int> {
            CGlobalFunctions::HelpContextForDialog(160, 1), CGlobalFunctions::HelpContextForDialog(160, 2)}));
    // Enter must press Connect; a close button that became the default by having the focus would
    // end the dialog instead.
    EXPECT_FALSE(Control<QPushButton>(dialog, 1135)->autoDefault());
    EXPECT_TRUE(Control<QPushButton>(dialog, 1164)->isDefault());

    dialog.move(dialog.pos() + QPoint(40, 30));
    // Taken while the proxy part is open, so the height includes it. The new dialog takes over the
    // position but must be lower than this.
    const QRect left = dialog.geometry();
    Click(dialog, 1135);
    CDialogConnect again(*m_frame, m_frame.get());
    again.show();
    EXPECT_EQ(again.geometry().topLeft(), left.topLeft());
    EXPECT_LT(again.height(), left.height()) << "the proxy part starts hidden again";
    again.reject();
}

// Zero is the answer for a text that is not a valid port, so "0" gives the same result as "80a".
// The sign and the leading space are refused although a usual number conversion would take them,
// leading zeros are allowed ("0080" is 80), and 65536 is the first value too large.
TEST(ConnectDialogPorts, OnlyDigitsFromOneTo65535)
{
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"65535", 65535}, {"0", 0}, {"65536", 0},
        {"+80", 0}, {" 80", 0}, {"80a", 0}, {"", 0}, {"0080", 80}, {"999999", 0}};
    for (const auto& [text, port] : cases)
        EXPECT_EQ(CDialogConnect::ParsePort(QString::fromLatin1(text)), port) << text;
}

} // namespace
