#include "workspace/client_registry_settings.h"

#include "fake_secret_store.h"
#include "foundation/registry_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// The three members must stay in this order where it matters: the root is built from the folder's
// path, so the folder has to exist first, and it is destroyed after the root.
class ClientRegistrySettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    CRegistryStore root {dir.path(), RegistryHive::CurrentUser};
    FakeSecretStore secrets;

    // Stands for a new run of the program: a fresh object that knows only what the store and the
    // keyring hold. The result and status of the load are dropped because a store with missing
    // values reports 0 and still gives usable defaults.
    CClientRegistrySettings Loaded()
    {
        CClientRegistrySettings settings(root, secrets);
        QString status;
        settings.LoadSettings(status);
        return settings;
    }
    // An ASSERT failing here ends only this helper, not the calling test, but the test is still
    // marked as failed.
    void Save(CClientRegistrySettings& settings)
    {
        QString status;
        ASSERT_EQ(settings.SaveSettings(status), 1);
        ASSERT_EQ(status, QStringLiteral("Completed"));
    }
    // The default text tells an absent value from one stored as an empty text, so a comparison
    // with an empty string checks that the value was written and is empty.
    QString StoredText(const char* name)
    {
        QString text;
        RegReadString(root, ExplorerSettingsKey, QLatin1String(name), text, QStringLiteral("<missing>"));
        return text;
    }
    // The raw bytes of the store's file, for checking the written form and for checking that a
    // text appears under no value at all. A file that cannot be opened gives empty bytes.
    QByteArray HiveText()
    {
        QFile file(root.FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Lists the logins in index order, which is oldest first, each as server:port, so one
    // comparison covers count, order and contents.
    QStringList Entries(const CClientRegistrySettings& s)
    {
        QStringList entries;
        for (int i = 0; i < s.GetRecentLoginCount(); ++i)
            entries << s.GetRecentLoginServer(i) + QLatin1Char(':') + s.GetRecentLoginPort(i);
        return entries;
    }
};

TEST_F(ClientRegistrySettingsTest, FirstRunGivesDefaultsAndReportsTheMissingValues)
{
    CClientRegistrySettings settings(root, secrets);
    // Set before the load, because the window defaults are derived from the screen: the expected
    // window is two thirds of it (1920 gives 1280, 1080 gives 720) and is centred, so left is
    // (1920 - 1280) / 2 = 320 and top is (1080 - 720) / 2 = 180.
    settings.SetScreenSize(QSize(1920, 1080));
    QString status;
    EXPECT_EQ(settings.LoadSettings(status), 0);
    EXPECT_EQ(status, QStringLiteral("Not all registry values are read"));
    EXPECT_EQ(settings.m_columnFileWidth, 200);
    EXPECT_EQ(settings.m_columnUserWidth, 50);
    EXPECT_EQ(settings.m_columnDateWidth, 120);
    EXPECT_EQ(settings.m_columnStatusWidth, 200);
    EXPECT_EQ(settings.m_projectTreeWidth, 300);
    EXPECT_EQ(settings.m_projectTreeHeight, 480);
    EXPECT_EQ(settings.m_windowLeft, 320);
    EXPECT_EQ(settings.m_windowTop, 180);
    EXPECT_EQ(settings.m_windowWidth, 1280);
    EXPECT_EQ(settings.m_windowHeight, 720);
    EXPECT_EQ(settings.m_maxWindow, 1);
    EXPECT_EQ(settings.m_sortAscending, 1);
    EXPECT_EQ(settings.m_connectAutomatically, 0);
    EXPECT_EQ(settings.m_rememberPassword, 0);
    EXPECT_EQ(settings.m_fileListSortedBy, 0);
    EXPECT_TRUE(settings.GetPassword().isEmpty());
    // Neither the load nor asking for a password without an account may reach the keyring.
    EXPECT_EQ(secrets.calls, 0);
    // An empty "Success Login" reads as one entry with an empty server and port.
    EXPECT_EQ(Entries(settings), QStringList {QStringLiteral(":")});

    QRect rect;
    CClientRegistrySettings unknownScreen(root, secrets);
    unknownScreen.GetDefaultWindowRect(rect);
    // QRect takes a width and a height, hence the subtractions from the right and bottom edges.
    // With no screen size given, the edges fit a 640 by 480 screen: one sixth and five sixths of
    // it, rounded down.
    EXPECT_EQ(rect, QRect(106, 80, 533 - 106, 400 - 80));
}

TEST_F(ClientRegistrySettingsTest, ValuesRoundTripUnderTheirNamesAndForms)
{
    CClientRegistrySettings settings = Loaded();
    settings.m_columnCheckinDateWidth = 77;
    settings.m_windowLeft = -8;
    settings.m_windowTop = -4;
    settings.m_windowWidth = 1000;
    settings.m_maxWindow = 0;
    settings.m_sortAscending = 0;
    settings.m_fileListSortedBy = 3;
    settings.m_lastRepository = QStringLiteral("Main");
    settings.m_lastUserName = QStringLiteral("ann");
    settings.m_connectAutomatically = 1;
    Save(settings);

    CClientRegistrySettings again(root, secrets);
    QString status;
    // The first save wrote every value the load looks for, so this load returns 1 where one on an
    // empty store returns 0.
    EXPECT_EQ(again.LoadSettings(status), 1);
    EXPECT_EQ(status, QStringLiteral("Completed"));
    EXPECT_EQ(again.m_columnCheckinDateWidth, 77);
    EXPECT_EQ(again.m_windowLeft, -8);
    EXPECT_EQ(again.m_windowTop, -4);
    EXPECT_EQ(again.m_windowWidth, 1000);
    EXPECT_EQ(again.m_maxWindow, 0);
    EXPECT_EQ(again.m_sortAscending, 0);
    EXPECT_EQ(again.m_fileListSortedBy, 3);
    EXPECT_EQ(again.m_lastRepository, QStringLiteral("Main"));
    EXPECT_EQ(again.m_lastUserName, QStringLiteral("ann"));
    EXPECT_EQ(again.m_connectAutomatically, 1);

    // A negative position is kept as its 32-bit two's complement: -8 becomes 4294967288, which is
    // fffffff8 in the file. Both the typed value and its written form are checked.
    EXPECT_EQ(*root.ReadValue(ExplorerSettingsKey, QStringLiteral("Window left")),
        RegistryValue::FromDword(static_cast<uint32_t>(-8)));
    EXPECT_TRUE(HiveText().contains("\"Window left\"=dword:fffffff8"));
    EXPECT_EQ(StoredText("Max Window"), QStringLiteral("FALSE"));
    // 77 is 0x4D, the code of the letter M, and the zero bytes after it end the text. The result
    // therefore shows that the width is stored as a number and not as the digits 77.
    EXPECT_EQ(StoredText("Column CheckinDate Width"), QStringLiteral("M")); // REG_DWORD 77 read as text
}

// Only sizes are treated this way; the round trip above keeps a negative left and top, which are
// valid positions.
TEST_F(ClientRegistrySettingsTest, NegativeWidthsAndHeightsLoadAsTheirDefaults)
{
    CClientRegistrySettings settings = Loaded();
    settings.SetScreenSize(QSize(1200, 600));
    settings.m_columnFileWidth = -1;
    settings.m_projectTreeHeight = -5;
    settings.m_windowWidth = -100;
    settings.m_windowHeight = -1;
    Save(settings);
    CClientRegistrySettings again(root, secrets);
    // The second object needs the screen size as well, and before its load: the replaced window
    // size is again two thirds of the screen, 1200 to 800 and 600 to 400.
    again.SetScreenSize(QSize(1200, 600));
    QString status;
    again.LoadSettings(status);
    EXPECT_EQ(again.m_columnFileWidth, 200);
    EXPECT_EQ(again.m_projectTreeHeight, 480);
    EXPECT_EQ(again.m_windowWidth, 800);
    EXPECT_EQ(again.m_windowHeight, 400);
}

TEST_F(ClientRegistrySettingsTest, StoredRecentLoginTextsReadAsTheirEntries)
{
    // The stored text is a flat list of server and port in turn. A final comma adds no entry, a
    // server without a port gets an empty one, and an empty server is kept. Of six pairs the first
    // five are read, so f:6 is left out.
    const struct
    {
        const char* stored;
        QStringList entries;
    } cases[] = {
        {"", {":"}},
        {"S1,P1,S2,P2,", {"S1:P1", "S2:P2"}},
        {"S1,P1,S2,P2", {"S1:P1", "S2:P2"}},
        {"S1,P1,S2", {"S1:P1", "S2:"}},
        {"a,1,b,2,c,3,d,4,e,5,f,6,", {"a:1", "b:2", "c:3", "d:4", "e:5"}},
        {",7777,", {":7777"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(RegWriteString(
            root, ExplorerSettingsKey, QStringLiteral("Success Login"), QLatin1String(c.stored)));
        EXPECT_EQ(Entries(Loaded()), c.entries) << c.stored;
    }
}

TEST_F(ClientRegistrySettingsTest, RecentLoginsKeepFiveNewestLastWithoutRepeatingAServer)
{
    CClientRegistrySettings settings(root, secrets);
    for (const char* server : {"s1", "s2", "s3", "s4", "s5"})
        settings.AddRecentLogin(QLatin1String(server), QStringLiteral("7777"));
    // The list is full, but s1 is already in it: its old entry goes and the new one is added at
    // the end with the new port, so the count stays at five and no other server is pushed out.
    settings.AddRecentLogin(QStringLiteral("s1"), QStringLiteral("8888"));
    EXPECT_EQ(Entries(settings), (QStringList {"s2:7777", "s3:7777", "s4:7777", "s5:7777", "s1:8888"}));
    settings.AddRecentLogin(QStringLiteral("S2"), QStringLiteral("1")); // case counts
    EXPECT_EQ(Entries(settings), (QStringList {"s3:7777", "s4:7777", "s5:7777", "s1:8888", "S2:1"}));
    // A server in the middle of the list moves to the end too, and the others keep their order.
    settings.AddRecentLogin(QStringLiteral("s4"), QStringLiteral("2"));
    EXPECT_EQ(Entries(settings), (QStringList {"s3:7777", "s5:7777", "s1:8888", "S2:1", "s4:2"}));

    Save(settings);
    EXPECT_EQ(StoredText("Success Login"), QStringLiteral("s3,7777,s5,7777,s1,8888,S2,1,s4,2,"));
    EXPECT_EQ(Entries(Loaded()), Entries(settings));

    // Indexes of 5 and above, beyond the most the list can hold, give an empty text here, while
    // the checks below expect an exception for a negative index and for one past the end of a
    // shorter list.
    EXPECT_EQ(settings.GetRecentLoginServer(5), QString());
    EXPECT_EQ(settings.GetRecentLoginPort(9), QString());
    // Not loaded on purpose: the store now holds five logins, and a load would bring them in,
    // whereas this case needs a list of exactly one.
    CClientRegistrySettings few(root, secrets);
    few.AddRecentLogin(QStringLiteral("only"), QStringLiteral("1"));
    EXPECT_THROW(few.GetRecentLoginServer(1), std::out_of_range);
    EXPECT_THROW(few.GetRecentLoginPort(-1), std::out_of_range);
}

const QString kServerA = QStringLiteral("build.example.org");
const QString kServerB = QStringLiteral("other.example.org");

TEST_F(ClientRegistrySettingsTest, ARememberedPasswordLivesInTheKeyringOnly)
{
    CClientRegistrySettings settings = Loaded();
    settings.m_rememberPassword = 1;
    settings.SetPasswordAccount(kServerA, QStringLiteral("7777"), QStringLiteral("admin"));
    settings.SetPassword(QStringLiteral("hunter2"));
    Save(settings);
    const QString entry = CClientRegistrySettings::PasswordSecretName(kServerA, "7777", "admin");
    EXPECT_EQ(secrets.secrets.value(entry), QStringLiteral("hunter2"));
    EXPECT_EQ(StoredText("Last Success Password"), QString());
    EXPECT_EQ(StoredText("Remember Password"), QStringLiteral("TRUE"));
    EXPECT_FALSE(HiveText().contains("hunter2"));

    // Loading and saving settings for other reasons (column widths, window) leaves the keyring alone.
    secrets.calls = 0;
    // Remembering is switched on in the store at this point, so the object loads it as on. With no
    // account set and no password given, neither the load nor the save has a reason to call the
    // keyring.
    CClientRegistrySettings widths = Loaded();
    widths.m_columnFileWidth = 321;
    Save(widths);
    EXPECT_EQ(secrets.calls, 0);

    CClientRegistrySettings again = Loaded();
    EXPECT_EQ(again.GetPassword(), QString()) << "no account, no password";
    // The server's letter case and the space before the port do not count when the entry is looked
    // up, so this names the same account as the one saved above.
    again.SetPasswordAccount(kServerA.toUpper(), QStringLiteral(" 7777"), QStringLiteral("admin"));
    EXPECT_EQ(again.GetPassword(), QStringLiteral("hunter2"));

    // Turning "Remember Password" off erases it, even with the password still in the object.
    again.m_rememberPassword = 0;
    // The account set above tells the save which keyring entry to erase.
    Save(again);
    EXPECT_FALSE(secrets.secrets.contains(entry));
    // A new object is used because the previous one may still hold the password in memory; this
    // answer has to come from the keyring.
    CClientRegistrySettings later = Loaded();
    later.SetPasswordAccount(kServerA, QStringLiteral("7777"), QStringLiteral("admin"));
    EXPECT_EQ(later.GetPassword(), QString());
}

TEST_F(ClientRegistrySettingsTest, APasswordIsReadOnlyForTheServerPortAndUserItWasRememberedWith)
{
    struct Account
    {
        QString server, port, user, password;
    };
    // The accounts differ from the first in the port alone or the server alone, so an entry name
    // that left out either part would make one password overwrite another.
    const Account kept[] = {
        {kServerA, "7777", "admin", "on-a"},
        {kServerA, "7778", "admin", "on-a-other-port"},
        {kServerB, "7777", "admin", "on-b"},
    };
    for (const Account& account : kept) {
        CClientRegistrySettings settings = Loaded();
        settings.m_rememberPassword = 1;
        settings.SetPasswordAccount(account.server, account.port, account.user);
        settings.SetPassword(account.password);
        Save(settings);
    }
    // The rows with an empty password are near misses. Server B and port 7778 were each
    // remembered, but never together; the others change only the user or leave the port out.
    const Account reads[] = {
        {kServerA, "7777", "admin", "on-a"},
        {kServerA, "7778", "admin", "on-a-other-port"},
        {kServerB, "7777", "admin", "on-b"},
        {kServerB, "7778", "admin", ""},
        {kServerA, "7777", "guest", ""},
        {kServerA, "", "admin", ""},
    };
    for (const Account& read : reads) {
        SCOPED_TRACE((read.server + u':' + read.port + u' ' + read.user).toStdString());
        // A new object for each row, so no password read for an earlier account can answer for
        // this one.
        CClientRegistrySettings settings = Loaded();
        settings.SetPasswordAccount(read.server, read.port, read.user);
        EXPECT_EQ(settings.GetPassword(), read.password);
    }
}

TEST_F(ClientRegistrySettingsTest, TheOneOldKeyringEntryMovesToTheLastLoginsAccount)
{
    CClientRegistrySettings last = Loaded();
    last.m_rememberPassword = 1;
    last.m_lastUserName = QStringLiteral("admin");
    last.AddRecentLogin(kServerB, QStringLiteral("7000"));
    // Added last, which makes server A the newest login. Together with the last user name, this is
    // the account the old entry is taken to belong to.
    last.AddRecentLogin(kServerA, QStringLiteral("7777"));
    Save(last);
    // Put in after the save, so that the entry is still untouched when the first lookup below
    // happens.
    secrets.secrets[QStringLiteral("Last Success Password")] = QStringLiteral("from-before");

    // Server B is among the recent logins but is not the newest, so it gets nothing and the old
    // entry stays for the account that may claim it.
    CClientRegistrySettings other = Loaded();
    other.SetPasswordAccount(kServerB, QStringLiteral("7000"), QStringLiteral("admin"));
    EXPECT_EQ(other.GetPassword(), QString()) << "the old password was never this server's";
    EXPECT_TRUE(secrets.secrets.contains(QStringLiteral("Last Success Password")));

    CClientRegistrySettings same = Loaded();
    same.SetPasswordAccount(kServerA, QStringLiteral("7777"), QStringLiteral("admin"));
    // Asking for the password is enough to move it: without any save, the old entry is gone and
    // the same text stands under the account's own name.
    EXPECT_EQ(same.GetPassword(), QStringLiteral("from-before"));
    EXPECT_FALSE(secrets.secrets.contains(QStringLiteral("Last Success Password")));
    EXPECT_EQ(secrets.secrets.value(CClientRegistrySettings::PasswordSecretName(kServerA, "7777", "admin")),
        QStringLiteral("from-before"));
}

TEST_F(ClientRegistrySettingsTest, WithoutAKeyringThePasswordIsNotRememberedAndTheUserIsTold)
{
    secrets.available = false;
    CClientRegistrySettings settings = Loaded();
    settings.m_rememberPassword = 1;
    settings.SetPasswordAccount(kServerA, QStringLiteral("7777"), QStringLiteral("admin"));
    settings.SetPassword(QStringLiteral("hunter2"));
    // The helper still expects a completed save: a missing keyring does not fail the other
    // settings and is reported only through the keyring message.
    Save(settings);
    EXPECT_EQ(settings.GetKeyringMessage(), CKeyringSecretStore::NoKeyringMessage());
    EXPECT_FALSE(HiveText().contains("hunter2"));
    EXPECT_EQ(StoredText("Last Success Password"), QString());
    EXPECT_EQ(StoredText("Remember Password"), QStringLiteral("TRUE"));

    // An object that only reads meets the missing keyring too and must give the same message,
    // along with an empty password.
    CClientRegistrySettings later = Loaded();
    later.SetPasswordAccount(kServerA, QStringLiteral("7777"), QStringLiteral("admin"));
    EXPECT_EQ(later.GetPassword(), QString());
    EXPECT_EQ(later.GetKeyringMessage(), CKeyringSecretStore::NoKeyringMessage());
}

TEST_F(ClientRegistrySettingsTest, APasswordEncipheredByAnOlderSetupMovesToTheLastLoginsAccount)
{
    CClientRegistrySettings blank = Loaded();
    blank.m_rememberPassword = 1;
    blank.m_lastUserName = QStringLiteral("admin");
    blank.AddRecentLogin(kServerA, QStringLiteral("7777"));
    Save(blank);
    const QString key = CClientRegistrySettings::BuiltInPasswordKey();
    // Written after the save above, because a save stores this value as an empty text and would
    // wipe the enciphered password.
    ASSERT_TRUE(RegWriteString(root, ExplorerSettingsKey, QStringLiteral("Last Success Password"),
        CClientRegistrySettings::EncryptPassword(QStringLiteral("old pässword"), key)));

    CClientRegistrySettings settings = Loaded();
    // Asking for another server first must not use up the old password: the same object still
    // finds it once the right account is set.
    settings.SetPasswordAccount(kServerB, QStringLiteral("7777"), QStringLiteral("admin"));
    EXPECT_EQ(settings.GetPassword(), QString());
    settings.SetPasswordAccount(kServerA, QStringLiteral("7777"), QStringLiteral("admin"));
    EXPECT_EQ(settings.GetPassword(), QStringLiteral("old pässword"));
    // After this save the enciphered text is gone from the registry and the password is held in
    // the keyring alone.
    Save(settings);
    EXPECT_EQ(StoredText("Last Success Password"), QString());
    EXPECT_EQ(secrets.secrets.value(CClientRegistrySettings::PasswordSecretName(kServerA, "7777", "admin")),
        QStringLiteral("old pässword"));

    // The key is a setting of its own.
    const QString otherKey = QStringLiteral("0123456789ABCDEF");
    ASSERT_TRUE(
        RegWriteString(root, ExplorerSettingsKey, QStringLiteral("Remembered Password Key"), otherKey));
    ASSERT_TRUE(RegWriteString(root, ExplorerSettingsKey, QStringLiteral("Last Success Password"),
        CClientRegistrySettings::EncryptPassword(QStringLiteral("other"), otherKey)));
    // The first half left a keyring entry for this very account. Clearing it forces the answer to
    // come from the newly enciphered text and the key stored beside it.
    secrets.secrets.clear();
    CClientRegistrySettings again = Loaded();
    again.SetPasswordAccount(kServerA, QStringLiteral("7777"), QStringLiteral("admin"));
    EXPECT_EQ(again.GetPassword(), QStringLiteral("other"));
}

TEST(RememberedPasswordCipher, LengthsByteOrderAndMalformedTexts)
{
    const QString key = CClientRegistrySettings::BuiltInPasswordKey();
    EXPECT_EQ(key.size(), 16);
    EXPECT_EQ(CClientRegistrySettings::EncryptPassword(QString(), key), QString());
    // Text is enciphered in blocks of 8 bytes, written as 16 hex digits, and a character takes 2
    // bytes. Three characters are padded to one block, four fill it exactly with no end mark
    // added, and five need 10 bytes and so two blocks, 32 digits.
    EXPECT_EQ(CClientRegistrySettings::EncryptPassword(QStringLiteral("abc"), key).size(), 16);
    EXPECT_EQ(CClientRegistrySettings::EncryptPassword(QStringLiteral("abcd"), key).size(), 16);
    EXPECT_EQ(CClientRegistrySettings::EncryptPassword(QStringLiteral("abcde"), key).size(), 32);
    const QString hex = CClientRegistrySettings::EncryptPassword(QStringLiteral("abcde"), key);
    EXPECT_EQ(hex, hex.toUpper());
    EXPECT_EQ(CClientRegistrySettings::DecryptPassword(hex, key), QStringLiteral("abcde"));

    // The published all-zero vector (4EF997456198DD78), with each half stored little-endian.
    const QString zeros(4, QChar(u'\0'));
    EXPECT_EQ(CClientRegistrySettings::EncryptPassword(zeros, QString(8, QChar(u'\0'))),
        QStringLiteral("4597F94E78DD9861"));

    // One digit short of a whole block gives an empty password rather than a partial one.
    EXPECT_EQ(CClientRegistrySettings::DecryptPassword(hex.left(15), key), QString());
    EXPECT_EQ(CClientRegistrySettings::DecryptPassword(QString(), key), QString());
    EXPECT_NE(CClientRegistrySettings::DecryptPassword(hex.toLower(), key), QStringLiteral("abcde"));
    // Only 0 to 9 and upper-case A to F count as digits; anything else reads as 0. So 0A gives
    // 0x0A, g1 gives 0x01 and ff gives 0x00. The length is passed because the expected bytes
    // include a zero.
    EXPECT_EQ(CClientRegistrySettings::HexToBytes(QStringLiteral("0Ag1ff")), QByteArray("\x0A\x01\x00", 3));

    // Passwords come back intact up to 299 characters; longer ones are cut there.
    const QString long300(300, QLatin1Char('p'));
    // 299 characters take 598 bytes and are padded to 600; the padding must not show up in the
    // text that comes back.
    EXPECT_EQ(CClientRegistrySettings::DecryptPassword(
                  CClientRegistrySettings::EncryptPassword(long300.left(299), key), key),
        long300.left(299));
    // 300 characters would fill the same 600 bytes exactly, yet the last is dropped, so the limit
    // counts characters and not blocks.
    EXPECT_EQ(
        CClientRegistrySettings::DecryptPassword(CClientRegistrySettings::EncryptPassword(long300, key), key),
        long300.left(299));
}

} // namespace
