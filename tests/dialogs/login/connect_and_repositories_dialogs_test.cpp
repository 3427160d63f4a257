/*
 * Drives the connect dialog and the repository selection dialog through their child controls,
 * addressed by numeric id, and checks what the user would see: texts, enabled state, focus,
 * messages and the dialog result. Both fixtures take the main frame and the captured messages from
 * their base, and the connect tests also write to its settings hive and secret store. Table-driven
 * tests build a new dialog for each row and reject it at the end, but fixture state lives on
 * between rows, so messages are cleared or settings rewritten where a row depends on them.
 * Remembered passwords reach the fields asynchronously, so tests wait for them or hold them back
 * on purpose.
 */
#include "connection/protocol_constants.h"
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/connect_failure_dialog.h"
#include "dialogs/login/select_repository_dialog.h"
#include "mainwindow/main_frame.h"
#include "tests/connection/loopback.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "workspace/client_options.h"
#include "workspace/client_registry_settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QThreadPool>

#include <functional>

namespace {

using namespace dialogdriving;

// The helpers address the proxy fields by id: 1011 is the host, 1101 the port, 1102 the user and
// 1103 the password. 1104 is the list of proxy types, whose index serves as the type: 0 for none,
// 1 for Socks4.
class ConnectDialogTest : public MainFrameRoadFixture
{
protected:
    // Shows the proxy part and chooses a proxy type as the user does in the drop-down list.
    static void ChooseProxyType(CDialogConnect& dialog, int type)
    {
        auto* combo = Control<QComboBox>(dialog, 1104);
        combo->setCurrentIndex(type);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand; without it a handler connected to activated would not
        // run.
        emit combo->activated(type);
    }

    // The result is always in the order host, port, user, password, so an expected list such as
    // {"socks.example", "1080", "sam", "pw5"} can be compared as a whole.
    static QStringList ProxyTexts(CDialogConnect& dialog)
    {
        QStringList texts;
        for (const int id : {1011, 1101, 1102, 1103})
            texts << Control<QLineEdit>(dialog, id)->text();
        return texts;
    }

    // Same order as ProxyTexts: {true, true, false, false} means that the address can be edited
    // but the login cannot.
    static std::vector<bool> ProxyEnabled(CDialogConnect& dialog)
    {
        std::vector<bool> enabled;
        for (const int id : {1011, 1101, 1102, 1103})
            enabled.push_back(Control<QLineEdit>(dialog, id)->isEnabled());
        return enabled;
    }
};

// A refused port must give exactly one message, no status text and a dialog that stays open. A row
// without a message must get as far as a real connection attempt, which shows in the failure
// dialog and the status text.
TEST_F(ConnectDialogTest, PortsOutsideOneTo65535AreRefusedBeforeAnyConnect)
{
    const QString portMessage = QStringLiteral("The port number must be between 1 and 65535.");
    const QString proxyMessage = QStringLiteral("The proxy port number must be between 1 and 65535.");
    struct Case
    {
        const char* port;
        int proxyType;
        const char* proxyPort;
        QString message; // empty: the connect is tried
    };
    // Has to outlive the loop: the last row connects to this port and expects the refusal.
    const loopback::RefusingPort refusing;
    // The rows keep bare pointers into this array from constData(), so it must stay alive and
    // unchanged as long as they are used.
    const QByteArray refusingPort = QByteArray::number(refusing.Port());
    const Case cases[] = {
        {"0", 0, "", portMessage}, {"65536", 0, "", portMessage}, {"80a", 0, "", portMessage},
        {refusingPort.constData(), 2, "0", proxyMessage},
        {refusingPort.constData(), 3, "65536", proxyMessage},
        {refusingPort.constData(), 0, "99999", QString()}, // no proxy: its port does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " / " + c.proxyPort);
        // The messages are compared as a complete list below, so one left from the previous row
        // would fail this one.
        m_messages.texts.clear();
        CDialogConnect dialog(*m_frame, m_frame.get());
        dialog.show();
        Control<QComboBox>(dialog, 1163)->setEditText(QStringLiteral("127.0.0.1"));
        Control<QComboBox>(dialog, 1132)->setEditText(QString::fromLatin1(c.port));
        Type(dialog, 1167, QStringLiteral("admin"));
        Click(dialog, 1201);
        ChooseProxyType(dialog, c.proxyType);
        if (c.proxyType != 0) {
            Type(dialog, 1011, QStringLiteral("127.0.0.1"));
            Type(dialog, 1101, QString::fromLatin1(c.proxyPort));
        }
        // Set by the handler for the failure dialog. The handler is registered before the click on
        // 1164, because that click is what opens the dialog, and only for a row that should reach
        // the connect.
        bool failureShown = false;
        if (c.message.isEmpty())
            OnDialog<CDlgFaq>([&](CDlgFaq& d) {
                failureShown = true;
                Click(d, 1);
            });
        Click(dialog, 1164);
        // Holds for both outcomes: neither a refused port nor a failed connection closes the
        // dialog, so the user can correct the entry.
        EXPECT_TRUE(dialog.isVisible());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_messages.texts.isEmpty()) << m_messages.texts.join('|').toStdString();
            EXPECT_TRUE(failureShown) << "the connect was tried and failed";
            // Only the end of the text is compared, which leaves the wording in front of the
            // reason free.
            EXPECT_TRUE(dialog.StatusText().endsWith(QStringLiteral("(Connection refused)")))
                << dialog.StatusText().toStdString();
        } else {
            EXPECT_EQ(m_messages.texts, QStringList {c.message});
            EXPECT_TRUE(dialog.StatusText().isEmpty());
        }
        dialog.reject();
    }
}

// The dialog opens on the first field left to fill in, the password when the server, port and user
// name are remembered, and a remembered text where the focus lands is selected, so that typing replaces
// it instead of adding to it.
TEST_F(ConnectDialogTest, OpensOnTheFirstEmptyFieldWithARememberedTextSelected)
{
    struct Case
    {
        const char* name;
        QString user; // empty: nothing is remembered
        QString password; // empty: no password is remembered
        int focusId;
        QString expected; // the field's text after typing "typed"
    };
    // The order of the rows matters: they share one hive, and the first-start row has to run
    // before the others add a recent login to it.
    const Case cases[] = {
        {"first start: the offered server and port, no user", QString(), QString(), 1167, "typed"},
        {"server, port and user remembered", "admin", QString(), 1168, "typed"},
        {"the password remembered too", "admin", "admin-pw", 1168, "typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends before the dialog is built, so the dialog can learn these
            // values only from what was saved.
            CClientRegistrySettings settings(m_hive, m_secrets);
            QString status;
            settings.LoadSettings(status);
            settings.m_lastUserName = c.user;
            // The second row has a user but no password, so it remembers the account with password
            // saving turned off.
            settings.m_rememberPassword = c.password.isEmpty() ? 0 : 1;
            if (!c.user.isEmpty()) {
                settings.AddRecentLogin(QStringLiteral("127.0.0.1"), QStringLiteral("7777"));
                settings.SetPasswordAccount(QStringLiteral("127.0.0.1"), QStringLiteral("7777"), c.user);
                settings.SetPassword(c.password);
            }
            ASSERT_EQ(settings.SaveSettings(status), 1);
        }
        CDialogConnect dialog(*m_frame, m_frame.get());
        dialog.show();
        // Keyboard focus belongs to the active window; before activation focusWidget() could be
        // null or a widget elsewhere.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        auto* field = Control<QLineEdit>(dialog, c.focusId);
        // The remembered password is filled in after the dialog opens, so typing must wait for it.
        // With no password remembered the condition is true at once.
        if (c.focusId == 1168)
            WaitFor([&] { return field->text() == c.password; });
        EXPECT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
        // Shows whether the text was selected: typing over a selected "admin-pw" leaves "typed",
        // while an unselected one would keep its old characters beside the new ones.
        EXPECT_EQ(field->text(), c.expected);
        EXPECT_EQ(Control<QComboBox>(dialog, 1163)->currentText(), QStringLiteral("127.0.0.1"));
        dialog.reject();
    }
}

// Each type has its own set of four values: switching types puts the fields of the old one aside
// and brings back those of the new one.
TEST_F(ConnectDialogTest, EachProxyTypeEnablesItsFieldsAndKeepsItsOwnValues)
{
    CDialogConnect dialog(*m_frame, m_frame.get());
    dialog.show();
    Click(dialog, 1201);
    ASSERT_TRUE(Control<QLineEdit>(dialog, 1011)->isVisible());

    const std::vector<bool> none = {false, false, false, false};
    const std::vector<bool> address = {true, true, false, false};
    const std::vector<bool> all = {true, true, true, true};
    EXPECT_EQ(ProxyEnabled(dialog), none);
    ChooseProxyType(dialog, 1);
    EXPECT_EQ(ProxyEnabled(dialog), address) << "Socks4 takes no login";
    ChooseProxyType(dialog, 2);
    EXPECT_EQ(ProxyEnabled(dialog), all);
    ChooseProxyType(dialog, 3);
    EXPECT_EQ(ProxyEnabled(dialog), all);

    ChooseProxyType(dialog, 2);
    Type(dialog, 1011, QStringLiteral("socks.example"));
    Type(dialog, 1101, QStringLiteral("1080"));
    Type(dialog, 1102, QStringLiteral("sam"));
    Type(dialog, 1103, QStringLiteral("pw5"));
    ChooseProxyType(dialog, 3);
    // Type 3 has not been filled in yet, so nothing typed for type 2 may show through.
    EXPECT_EQ(ProxyTexts(dialog), QStringList({"", "", "", ""}));
    Type(dialog, 1011, QStringLiteral("http.example"));
    Type(dialog, 1101, QStringLiteral("3128"));
    ChooseProxyType(dialog, 2);
    EXPECT_EQ(ProxyTexts(dialog), QStringList({"socks.example", "1080", "sam", "pw5"}));
    ChooseProxyType(dialog, 3);
    // The login stays empty here although type 2 has "sam" and "pw5", so the sets do not mix on
    // the way back either.
    EXPECT_EQ(ProxyTexts(dialog), QStringList({"http.example", "3128", "", ""}));
    ChooseProxyType(dialog, 0);
    EXPECT_EQ(ProxyTexts(dialog), QStringList({"", "", "", ""})) << "None empties the fields";
    EXPECT_EQ(ProxyEnabled(dialog), none);
    dialog.reject();
}

// A keyring that answers only after the server, port or user name was changed must not fill the
// password of the account it was asked for into the new one (it would go to the other server).
TEST_F(ConnectDialogTest, ALateKeyringAnswerFillsNoPasswordIntoAnotherAccount)
{
    {
        // Stores one account with its password; each row below starts from it, since the dialogs
        // are rejected and save nothing the next row would notice.
        CClientRegistrySettings settings(m_hive, m_secrets);
        QString status;
        settings.LoadSettings(status);
        settings.AddRecentLogin(QStringLiteral("127.0.0.1"), QStringLiteral("7777"));
        settings.m_lastUserName = QStringLiteral("admin");
        settings.m_rememberPassword = 1;
        settings.SetPasswordAccount(
            QStringLiteral("127.0.0.1"), QStringLiteral("7777"), QStringLiteral("admin"));
        settings.SetPassword(QStringLiteral("admin-pw"));
        ASSERT_EQ(settings.SaveSettings(status), 1);
    }
    struct Case
    {
        const char* name;
        // Runs while the keyring read is still held, so the account differs by the time the answer
        // comes.
        std::function<void(CDialogConnect&)> change;
        QString expected;
    };
    const Case cases[] = {
        {"unchanged", [](CDialogConnect&) {}, QStringLiteral("admin-pw")},
        {"server",
            [](CDialogConnect& d) { Control<QComboBox>(d, 1163)->setEditText(QStringLiteral("10.0.0.9")); },
            QString()},
        {"port", [](CDialogConnect& d) { Control<QComboBox>(d, 1132)->setEditText(QStringLiteral("7778")); },
            QString()},
        {"user", [](CDialogConnect& d) { Type(d, 1167, QStringLiteral("bob")); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the dialog is built, or the password could arrive before the change and
        // the row would no longer test a late answer.
        m_secrets.HoldReads();
        CDialogConnect dialog(*m_frame, m_frame.get());
        dialog.show();
        ASSERT_EQ(Control<QLineEdit>(dialog, 1167)->text(), QStringLiteral("admin"));
        c.change(dialog);
        m_secrets.ReleaseReads();
        // First the worker threads finish the read, then processEvents delivers what they queued
        // for this thread. Without both steps the field could be empty merely because the answer
        // was still under way, and the changed rows would prove nothing. The "unchanged" row
        // confirms that the answer does arrive.
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(Control<QLineEdit>(dialog, 1168)->text(), c.expected);
        dialog.reject();
    }
}

// The remembered proxy password is shown only for the proxy type, host, port and user it was
// remembered for: changing one of them clears it, also when the keyring answers after the change, so
// that it never goes to a proxy the user typed since.
TEST_F(ConnectDialogTest, TheRememberedProxyPasswordGoesWhenTheProxyChanges)
{
    // Set once for all rows: every dialog opens again with this proxy and its remembered password.
    SetOptions([](CClientOptions& options) {
        options.SetProxyType(ClientOption::ProxyHttp);
        options.SetProxyServer(QStringLiteral("127.0.0.1"));
        options.SetProxyPort(3128);
        options.SetProxyUser(QStringLiteral("alice"));
        options.SetProxyPassword(QStringLiteral("proxy-pw"));
    });
    struct Case
    {
        const char* name;
        // Id of the proxy field that the row changes, and below it the new text.
        int control;
        QString text;
        bool lateKeyring;
    };
    const Case cases[] = {
        {"port", 1101, QStringLiteral("8080"), false},
        {"host", 1011, QStringLiteral("127.0.0.2"), false},
        {"user", 1102, QStringLiteral("bob"), false},
        {"port, keyring answers after the change", 1101, QStringLiteral("8080"), true},
        {"host, keyring answers after the change", 1011, QStringLiteral("127.0.0.2"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lateKeyring)
            m_secrets.HoldReads();
        CDialogConnect dialog(*m_frame, m_frame.get());
        dialog.show();
        Click(dialog, 1201);
        auto* password = Control<QLineEdit>(dialog, 1103);
        // The password must be seen in the field first; otherwise the check for an empty field
        // would pass without anything having been cleared.
        if (!c.lateKeyring) {
            WaitFor([&] { return password->text() == QStringLiteral("proxy-pw"); });
            ASSERT_EQ(password->text(), QStringLiteral("proxy-pw"));
        }
        Type(dialog, c.control, c.text);
        if (c.lateKeyring) {
            m_secrets.ReleaseReads();
            QThreadPool::globalInstance()->waitForDone(5000);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(password->text(), QString());
        // A password the user types for the new proxy is the user's own: it stays.
        Type(dialog, 1103, QStringLiteral("typed"));
        // Changes the same field a second time, for example the port from 8080 to 80801. That is
        // no valid port, but nothing connects here; only the effect of the edit on the typed
        // password counts.
        Type(dialog, c.control, c.text + QStringLiteral("1"));
        EXPECT_EQ(password->text(), QStringLiteral("typed"));
        dialog.reject();
    }
}

class RepositoriesDialogTest : public MainFrameRoadFixture
{
protected:
    // Fills in the name alone and leaves the other members of each entry at their defaults.
    static CRepositoryInfoArray Named(const QStringList& names)
    {
        CRepositoryInfoArray repositories;
        for (const QString& name : names) {
            CRepositoryInfo info;
            info.name = name;
            repositories.push_back(info);
        }
        return repositories;
    }

    // Gives an empty string when nothing is selected and also when several entries are, so a
    // non-empty result proves a single selection.
    static QString Selected(CDialogSelectRepository& dialog)
    {
        const QList<QListWidgetItem*> items = Control<QListWidget>(dialog, 1417)->selectedItems();
        return items.size() == 1 ? items.front()->text() : QString();
    }
};

TEST_F(RepositoriesDialogTest, PreselectsTheCurrentNameOrTheFirstAndOkNeedsASelection)
{
    struct Case
    {
        const char* name;
        QStringList repositories;
        QString current;
        QString preselected; // empty: nothing selected, OK does nothing
    };
    // The current name is matched without regard to case, and the list's own spelling wins:
    // "sAMPLE" selects "Sample". Only a missing current name falls back to the first entry; an
    // unknown one such as "Gone" selects nothing, so that OK cannot open a repository the user did
    // not choose.
    const Case cases[] = {
        {"same name in another case", {"Web", "Sample", "Archive"}, "sAMPLE", "Sample"},
        {"no current name: the first in sorted order", {"Web", "Sample", "Archive"}, "", "Archive"},
        {"a name no entry has", {"Web", "Sample"}, "Gone", ""},
        {"an empty list", {}, "Sample", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogSelectRepository dialog(*m_frame, m_frame.get());
        dialog.SetRepositories(Named(c.repositories), false, c.current);
        dialog.show();
        auto* list = Control<QListWidget>(dialog, 1417);
        QStringList shown;
        for (int row = 0; row < list->count(); ++row)
            shown << list->item(row)->text();
        QStringList sorted = c.repositories;
        sorted.sort();
        // The names are given unsorted, so Web, Sample, Archive must show as Archive, Sample, Web.
        EXPECT_EQ(shown, sorted);
        EXPECT_EQ(Selected(dialog), c.preselected);
        Click(dialog, 1134);
        EXPECT_EQ(dialog.isVisible(), c.preselected.isEmpty());
        // Read before the reject() below, which sets the result to 0 itself. An open dialog also
        // reports 0, so the visibility check above is needed to tell it from a cancelled one.
        EXPECT_EQ(dialog.result(), c.preselected.isEmpty() ? 0 : int(QDialog::Accepted));
        if (!c.preselected.isEmpty()) {
            EXPECT_EQ(dialog.RepositoryName(), c.preselected);
        }
        dialog.reject();
    }
}

TEST_F(RepositoriesDialogTest, DoubleClickOpensTheEntryOnTheServerAndARefusalKeepsTheDialogOpen)
{
    // Opening an entry asks the server, so a logged-in session has to exist first.
    LogIn();
    CDialogSelectRepository dialog(*m_frame, m_frame.get());
    dialog.SetRepositories(Named({"Sample", "Nowhere"}), true, QStringLiteral("Sample"));
    dialog.show();
    auto* list = Control<QListWidget>(dialog, 1417);
    // Cleared after the login, so that the single message counted below can come only from the
    // refusal.
    m_messages.texts.clear();
    QListWidgetItem* nowhere = list->findItems(QStringLiteral("Nowhere"), Qt::MatchExactly).front();
    // Emitting the signal does not move the selection as a real double-click would, so the entry
    // is made current first.
    list->setCurrentItem(nowhere);
    emit list->itemDoubleClicked(nowhere);
    EXPECT_TRUE(dialog.isVisible()) << "the server refused it";
    EXPECT_EQ(m_messages.texts.size(), 1);
    // The refused attempt must leave the frame on the repository it had before.
    EXPECT_EQ(m_frame->GetRepositoryName(), QStringLiteral("Sample"));

    // Uses the same dialog again, which shows that it still works after a refusal and closes once
    // the server accepts.
    QListWidgetItem* sample = list->findItems(QStringLiteral("Sample"), Qt::MatchExactly).front();
    list->setCurrentItem(sample);
    emit list->itemDoubleClicked(sample);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.RepositoryName(), QStringLiteral("Sample"));
}

} // namespace
