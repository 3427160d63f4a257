// The sample server's accounts as a new user meets them: the README's admin/admin logs straight in,
// and only the expired account goes through the forced password change, once.
#include "connection/protocol_constants.h"
#include "dialogs/kit/kv_dialog.h"
#include "dialogs/login/change_password_dialog.h"
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/select_repository_dialog.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/server/server_options.h"
#include "tests/server/user_key_files.h"
#include "tests/support/widgets/main_frame_road_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

namespace {

using namespace dialogdriving;

// Drives whole logins through the main frame's dialogs against a server started by each test, then
// checks the login state and the messages shown. A test starts the server, calls LogInAs, which
// arms the dialog answers before issuing the Login command, and then reads the frame and
// Messages(). The message list in m_messages keeps growing across logins, so a test with a second
// step clears it in between. LogInAs returns whether a password change was demanded, not whether
// the login succeeded, so the tests check IsLoggedIn() separately.
class SampleAccountsRoadTest : public MainFrameRoadFixture
{
protected:
    // Logs in through the Connect dialog; true when the Change Password dialog was shown, which
    // is answered with newPassword when one is given and closed otherwise. The watcher for that
    // dialog ends with the call, so it cannot answer another test's dialog.
    bool LogInAs(const QString& user, const QString& password, const QString& newPassword = QString())
    {
        bool changeShown = false;
        QTimer changeWatcher;
        changeWatcher.setInterval(20);
        OnDialog<CDialogConnect>([&](CDialogConnect& d) {
            Control<QComboBox>(d, 1163)->setEditText(QStringLiteral("127.0.0.1"));
            Control<QComboBox>(d, 1132)->setEditText(QString::number(Port()));
            Type(d, 1167, user);
            Type(d, 1168, password);
            Click(d, 1164);
        });
        // The lambda holds references to this call's locals and arguments. The timer is declared
        // after changeShown and is destroyed on return, so no tick can outlive them.
        QObject::connect(&changeWatcher, &QTimer::timeout, [&] {
            auto* d = qobject_cast<CDialogChangePassword*>(QApplication::activeModalWidget());
            // The timer fires every 20 ms, so it can meet the same dialog again; the property on
            // the dialog itself makes sure each one is answered once.
            if (d == nullptr || !d->isVisible() || d->property("visited").toBool())
                return;
            d->setProperty("visited", true);
            // Set before the choice below, so a dialog that is merely closed also counts as shown.
            changeShown = true;
            if (newPassword.isEmpty()) {
                Click(*d, 1274);
                return;
            }
            Type(*d, 1010, password);
            Type(*d, 1011, newPassword);
            Type(*d, 1101, newPassword);
            Click(*d, 1273);
        });
        changeWatcher.start();
        // Must be armed before the command below, like the other answers.
        OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1134); });
        m_frame->ExecuteCommand(CommandId::Login);
        // Rejects dialogs still visible after the command, so that a second LogInAs in the same
        // test does not start with them open.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CKVDialog*>(w); d != nullptr && d->isVisible())
                d->reject();
        return changeShown;
    }

    QStringList Messages() const
    {
        QStringList shown = m_messages.texts;
        // Drops the unencrypted connection notice, so plain logins can be compared with an exact
        // list. Works on a copy; m_messages keeps the full text.
        shown.removeIf([](const QString& t) { return t.contains("not encrypted"); });
        return shown;
    }
};

TEST_F(SampleAccountsRoadTest, TheReadmeAccountLogsInWithoutAForcedPasswordChange)
{
    StartServer(Protocol::Plain);
    EXPECT_FALSE(LogInAs(QStringLiteral("admin"), QStringLiteral("admin")));
    EXPECT_TRUE(m_frame->IsLoggedIn());
    EXPECT_EQ(Messages(), QStringList());
}

TEST_F(SampleAccountsRoadTest, TheExpiredAccountChangesItsPasswordOnceAndThenLogsIn)
{
    StartServer(Protocol::Plain);
    EXPECT_TRUE(LogInAs(QStringLiteral("expired"), QStringLiteral("expired"), QStringLiteral("renewed")));
    EXPECT_TRUE(m_frame->IsLoggedIn());
    EXPECT_EQ(Messages(), QStringList {"Your password has expired. You must change it now."});

    // Without this the expiry message of the first login would still be listed and fail the last
    // check.
    m_messages.texts.clear();
    EXPECT_FALSE(LogInAs(QStringLiteral("expired"), QStringLiteral("renewed")));
    EXPECT_TRUE(m_frame->IsLoggedIn());
    EXPECT_EQ(Messages(), QStringList());
}

TEST_F(SampleAccountsRoadTest, ABlowfishLoginWorksWithTheKeyFileTheServerWrote)
{
    StartServer(Protocol::Blowfish);
    const QStringList files
        = testserver::WriteSampleKeyFiles(m_home.filePath("keys"), testserver::ServerOptions().identity1);
    // Stops the test here on an empty list, because first() below needs an element.
    ASSERT_FALSE(files.isEmpty());
    // The import command takes its file from this preset choice, so it has to be set first.
    m_fileDialogs.choice = {files.first()};
    m_frame->ExecuteCommand(CommandId::ImportBlowfishUserKey);
    ASSERT_EQ(m_messages.texts, QStringList {"The Blowfish user key is imported successfully."});

    m_messages.texts.clear();
    EXPECT_FALSE(LogInAs(QStringLiteral("admin"), QStringLiteral("admin")));
    EXPECT_TRUE(m_frame->IsLoggedIn());
    EXPECT_EQ(m_frame->GetEncryptionText(), QStringLiteral("Blowfish encrypted"));
}

} // namespace
