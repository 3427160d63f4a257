/*
 * Tests a store that imports user key files into an ini database and reads the keys back. A
 * KeyFile holds the plain values, SignedKeyFile adds the enciphered key and the MD4 hash, and
 * Encode turns the result into file bytes. The fixture's Import writes those bytes to disk and
 * runs the store on them, and Get then looks the key up through a new store object. Store and
 * tests meet through the database on disk, so XDG_DATA_HOME must point into the fixture's
 * temporary folder before a store is used. Later tests check the static helpers directly and kill
 * importing processes part way.
 */
#include "workspace/blowfish_user_key_store.h"

#include "foundation/blowfish.h"
#include "foundation/md4_digest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using UserKey = CBlowfishUserKeyStore::UserKey;

// All sixteen bytes differ, so a key read back with bytes swapped, shifted or dropped cannot
// compare equal.
const UserKey kPlainKey
    = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// The values of a key file as the issuing side writes them.
struct KeyFile
{
    QString user = "alice";
    // The text of the file's third line. It is not part of the hash, so a test can change it
    // without spoiling the signature.
    QString cacheServerMarker = "***IsCacheServer";
    QString cacheServer = "False";
    QString dbServer = "DBHOST";
    QString server = "vault.example";
    QString database = "MainDB";
    QString keyType = "2";
    QString expires = "Never";
    // Left empty, it is filled in by SignedKeyFile with kPlainKey enciphered under the built-in
    // database key.
    QString key;
    // SignedKeyFile overwrites this, so a test that wants its own hash must set it after signing
    // or not sign at all.
    QString hash;
    // Encode puts this after every line, the last one included. It is not hashed either, so
    // changing it leaves the hash matching the values.
    QString lineEnd = "\n";
};

QString UpperHex(const uint8_t* bytes, size_t count)
{
    return "0x"
        + QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(count)).toHex().toUpper());
}

// The issuing side's key text: the user key enciphered with the database key, as hex digits.
QString EncipherKey(const UserKey& plain, const QByteArray& databaseKey)
{
    CBlowfish cipher;
    cipher.SetKey(reinterpret_cast<const uint8_t*>(databaseKey.constData()), size_t(databaseKey.size()));
    UserKey enciphered {};
    // The sixteen bytes are two Blowfish blocks of eight, so no padding is needed.
    cipher.Encrypt(plain.data(), enciphered.data(), plain.size());
    return UpperHex(enciphered.data(), enciphered.size());
}

// The issuing side's hash: MD4 over the UTF-16LE units of the fixed texts around the values.
QString IssuerHash(const KeyFile& f)
{
    // The order of the values is part of the format. The key goes in as its enciphered text, so
    // even the case of its digits changes the hash.
    const QString text = QString::fromLatin1(BlowfishKeyDatabase::HashLeadText) + f.user + f.cacheServer
        + f.dbServer + f.server + f.database + f.keyType + f.expires + f.key
        + QString::fromLatin1(BlowfishKeyDatabase::HashTrailText);
    QByteArray units;
    // Splitting each unit by hand gives the low byte first on any host: 'a' becomes 61 00.
    for (char16_t unit : text.toStdU16String())
        units.append(char(unit & 0xFF)).append(char(unit >> 8));
    CMD4Digest md4;
    md4.Update(units.constData(), size_t(units.size()));
    DigestBytes digest {};
    md4.Final(digest);
    return UpperHex(digest.data(), digest.size());
}

// Works on its own copy, so the caller's values stay unsigned. The key has to be filled in before
// the hash is taken, because the hash covers the key text. Any hashed value changed afterwards no
// longer fits the hash, which the refusal tests rely on.
KeyFile SignedKeyFile(KeyFile f = KeyFile())
{
    if (f.key.isEmpty())
        f.key = EncipherKey(kPlainKey, BlowfishKeyDatabase::DefaultDatabaseKey);
    f.hash = IssuerHash(f);
    return f;
}

// Lays the values out as nine pairs of lines, a marker and then its value, in UTF-16LE behind a
// byte order mark. Nothing is checked or signed here, so damaged files can be built too.
QByteArray Encode(const KeyFile& f)
{
    const QStringList lines = {"***UserName", f.user, f.cacheServerMarker, f.cacheServer, "***DBServerName",
        f.dbServer, "***ServerName", f.server, "***DatabaseName", f.database, "***KeyFileTypeID", f.keyType,
        "***Expires", f.expires, "***Key", f.key, "***Hash", f.hash};
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString& line : lines) {
        for (char16_t unit : (line + f.lineEnd).toStdU16String())
            bytes.append(char(unit & 0xFF)).append(char(unit >> 8));
    }
    return bytes;
}

class BlowfishUserKeyStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Moves the user's data folder into the temporary one, so a test neither reads nor changes
        // a real key database. A forked child inherits the setting.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    QString DatabasePath() const
    {
        return m_dir.filePath("data/Vortelian/Brimvault Keystead/Blowfish_Key_DB.ini");
    }

    // The same name overwrites the earlier file, so files needed side by side must be given
    // different names. The QFile closes on return, so the bytes are written out before the caller
    // imports the path.
    QString WriteKeyFile(const QByteArray& bytes, const QString& name = "user.sek") const
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Returns the store's message so that a test can compare one string, and checks on every call
    // that the result is true exactly when the message is "Completed".
    QString Import(const KeyFile& f) const
    {
        QString message;
        const bool ok = CBlowfishUserKeyStore(0).ImportUserKeyFile(WriteKeyFile(Encode(f)), message);
        EXPECT_EQ(ok, message == "Completed") << message.toStdString();
        return message;
    }

    struct Lookup
    {
        bool ok = false;
        UserKey key {};
        int keyLength = 0;
        // Starts at -1, neither of the two values the tests expect, so a flag the store never set
        // is noticed.
        int neverExpires = -1;
        QDate expiry;
        QString message;
    };

    // Builds a new store for every lookup, so the answer cannot come from the object that did the
    // import.
    Lookup Get(bool cacheServer, const QString& user = "alice", const QString& server = "vault.example",
        const QByteArray& databaseKey = BlowfishKeyDatabase::DefaultDatabaseKey) const
    {
        Lookup r;
        r.ok = CBlowfishUserKeyStore(0, databaseKey)
                   .GetUserKey(
                       cacheServer, user, server, r.key, r.keyLength, r.neverExpires, r.expiry, r.message);
        return r;
    }

    // Googletest makes a new fixture for each test, so each one starts with an empty folder and no
    // database.
    QTemporaryDir m_dir;
};

TEST_F(BlowfishUserKeyStoreTest, ImportedKeyIsFoundForItsMainServerInAPrivateDatabase)
{
    ASSERT_EQ(Import(SignedKeyFile()), "Completed");

    // User and server are given in another case than in the file and must still match the entry.
    const Lookup found = Get(false, "ALICE", "Vault.Example");
    ASSERT_TRUE(found.ok) << found.message.toStdString();
    EXPECT_EQ(found.message, "Completed");
    EXPECT_EQ(found.key, kPlainKey);
    EXPECT_EQ(found.keyLength, 16);
    EXPECT_EQ(found.neverExpires, 1);

    EXPECT_EQ(Get(true).message, "Wrong registry Blowfish user key format");
    EXPECT_EQ(Get(false, "bob").message, "Wrong registry Blowfish user key format");

    struct stat st
    { };
    ASSERT_EQ(::stat(QFile::encodeName(DatabasePath()).constData(), &st), 0);
    // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0600. For the
    // folder below, only the group and other bits have to be clear.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(DatabasePath()).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    QFile db(DatabasePath());
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(db.readAll());
    // The section name joins cache server flag, server and user, which together identify an entry.
    // The comparison stops at the start of the key value.
    EXPECT_TRUE(
        text.startsWith("[False_vault.example_alice]\r\nUser Name=alice\r\nIs CacheServer=False\r\n"
                        "DBServer Name=DBHOST\r\nServer Name=vault.example\r\nDatabase Name=MainDB\r\n"
                        "Key File Type ID=2\r\nExpires=Never\r\nKey=0x"))
        << text.toStdString();
}

// A key file as the issuing side writes it, its key and hash worked out apart from this program
// (another Blowfish and MD4): a wrong cipher table, digest or fixed text refuses it or reads
// another key, where files made by the test's own helpers would still agree.
TEST_F(BlowfishUserKeyStoreTest, ImportsAKeyFileWorkedOutApart)
{
    KeyFile golden;
    golden.key = "0xA2C17A9893BC0D98AEA54FDE1549D3C4";
    golden.hash = "0xAFF3A6089917E1CDEC032A3423BBDC1C";
    // Imported without SignedKeyFile, which would replace the hash given here with one from the
    // test's own MD4.
    ASSERT_EQ(Import(golden), "Completed");

    const Lookup found = Get(false);
    ASSERT_TRUE(found.ok) << found.message.toStdString();
    EXPECT_EQ(found.key, kPlainKey);
    EXPECT_EQ(found.keyLength, 16);
    EXPECT_EQ(found.neverExpires, 1);
}

TEST_F(BlowfishUserKeyStoreTest, CacheServerKeyIsFoundOnlyAsACacheServerKey)
{
    KeyFile cache;
    // Upper case, to show that the flag is read without regard to case. The marker is replaced as
    // well and the import must still complete.
    cache.cacheServer = "TRUE";
    cache.cacheServerMarker = "anything at all";
    ASSERT_EQ(Import(SignedKeyFile(cache)), "Completed");

    const Lookup found = Get(true);
    ASSERT_TRUE(found.ok) << found.message.toStdString();
    EXPECT_EQ(found.key, kPlainKey);
    EXPECT_FALSE(Get(false).ok);
}

TEST_F(BlowfishUserKeyStoreTest, RefusesDamagedKeyFilesAndLeavesTheDatabaseAlone)
{
    KeyFile badHash = SignedKeyFile();
    // Index 5 is the fourth digit after "0x". Choosing between '0' and '1' makes sure the digit
    // really changes.
    badHash.hash[5] = badHash.hash[5] == u'0' ? u'1' : u'0';
    KeyFile lowerHash = SignedKeyFile();
    // Keeps the "0x" as it is and lowers only the digits: the hash is compared with regard to
    // case.
    lowerHash.hash = "0x" + lowerHash.hash.mid(2).toLower();
    KeyFile changedValue = SignedKeyFile();
    // Changed after signing, so the hash still covers "alice".
    changedValue.user = "mallory";
    KeyFile badMarker = SignedKeyFile();
    KeyFile crlf = SignedKeyFile();
    crlf.lineEnd = "\r\n";

    const QString hashError = "Error verifying hash value of the Blowfish user key file";
    const QString formatError = "Blowfish user key file format error";
    EXPECT_EQ(Import(badHash), hashError);
    EXPECT_EQ(Import(lowerHash), hashError);
    EXPECT_EQ(Import(changedValue), hashError);
    EXPECT_EQ(Import(crlf), formatError);

    QByteArray wrongMarker = Encode(badMarker);
    // The length is given because the literals contain zero bytes. "***KeyFileTypeID" begins with
    // the same six characters, so its marker is changed along with "***Key".
    wrongMarker.replace(QByteArray("*\0*\0*\0K\0e\0y\0", 12), QByteArray("*\0*\0*\0k\0e\0y\0", 12));
    QString message;
    EXPECT_FALSE(CBlowfishUserKeyStore(0).ImportUserKeyFile(WriteKeyFile(wrongMarker), message));
    EXPECT_EQ(message, formatError);

    const QByteArray whole = Encode(SignedKeyFile());
    EXPECT_FALSE(
        CBlowfishUserKeyStore(0).ImportUserKeyFile(WriteKeyFile(whole.left(whole.size() / 2)), message));
    EXPECT_EQ(message, formatError);
    // An empty file can be opened, so it counts as a format error, unlike the missing file below.
    EXPECT_FALSE(CBlowfishUserKeyStore(0).ImportUserKeyFile(WriteKeyFile(QByteArray()), message));
    EXPECT_EQ(message, formatError);

    const QString missing = m_dir.filePath("missing.sek");
    EXPECT_FALSE(CBlowfishUserKeyStore(0).ImportUserKeyFile(missing, message));
    EXPECT_EQ(message, "Error opening Blowfish user key file " + missing);

    // A named pipe in place of the file is refused at once, not waited on.
    const QString pipe = m_dir.filePath("pipe.sek");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Nothing opens the pipe for writing, so an ordinary blocking open for reading would hang the
    // test here.
    EXPECT_FALSE(CBlowfishUserKeyStore(0).ImportUserKeyFile(pipe, message));
    EXPECT_EQ(message, "Error opening Blowfish user key file " + pipe);

    // Holds for all the refused imports above: not one of them may even create the database.
    EXPECT_FALSE(QFile::exists(DatabasePath()));
}

TEST_F(BlowfishUserKeyStoreTest, GivesTheExpiryForTheCallerToJudge)
{
    KeyFile expired;
    expired.expires = "2010/12/31";
    // A date long past does not stop the import or the lookup; only IsUserKeyExpired judges it.
    ASSERT_EQ(Import(SignedKeyFile(expired)), "Completed");
    const Lookup old = Get(false);
    ASSERT_TRUE(old.ok) << old.message.toStdString();
    EXPECT_EQ(old.neverExpires, 0);
    EXPECT_EQ(old.expiry, QDate(2010, 12, 31));
    EXPECT_TRUE(
        CBlowfishUserKeyStore::IsUserKeyExpired(old.neverExpires, old.expiry, QDateTime::currentDateTime()));

    KeyFile later;
    // Same user, server and flag as before, so this import replaces the expired entry. It also
    // covers a month and day of one digit.
    later.expires = "2999/1/5";
    ASSERT_EQ(Import(SignedKeyFile(later)), "Completed");
    const Lookup current = Get(false);
    ASSERT_TRUE(current.ok);
    EXPECT_EQ(current.expiry, QDate(2999, 1, 5));
    EXPECT_FALSE(CBlowfishUserKeyStore::IsUserKeyExpired(
        current.neverExpires, current.expiry, QDateTime::currentDateTime()));

    // The expiry is not checked on import; a stored text that is no date is refused on reading.
    KeyFile notADate;
    notADate.expires = "2010-12-31";
    ASSERT_EQ(Import(SignedKeyFile(notADate)), "Completed");
    const Lookup refused = Get(false);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Wrong registry Blowfish user key format");
}

TEST_F(BlowfishUserKeyStoreTest, OnlyKeysOfTypeTwoAreRead)
{
    KeyFile typeThree;
    typeThree.keyType = "3";
    // The import accepts any type as long as the hash fits; the type is refused on reading, with
    // the checksum message.
    ASSERT_EQ(Import(SignedKeyFile(typeThree)), "Completed");
    EXPECT_EQ(Get(false).message, "Unable to verify hash checksum while getting Blowfish user key");

    KeyFile typeWithText;
    // Starts with a 2 but is refused, so the whole text counts and not just a leading number.
    typeWithText.keyType = "2 (user)";
    ASSERT_EQ(Import(SignedKeyFile(typeWithText)), "Completed");
    EXPECT_EQ(Get(false).message, "Unable to verify hash checksum while getting Blowfish user key");
}

TEST_F(BlowfishUserKeyStoreTest, KeyTextIsReadByItsLastThirtyTwoUpperCaseDigits)
{
    KeyFile lower;
    // Lowered before signing, so the hash fits and the import completes. Lower case digits count
    // as zero, so the lookup succeeds but yields other key bytes.
    lower.key = EncipherKey(kPlainKey, BlowfishKeyDatabase::DefaultDatabaseKey).toLower();
    ASSERT_EQ(Import(SignedKeyFile(lower)), "Completed");
    const Lookup decoded = Get(false);
    ASSERT_TRUE(decoded.ok);
    EXPECT_NE(decoded.key, kPlainKey);

    KeyFile prefixed;
    // The four characters "KEY:" and 32 digits make 36 characters, of which only the last 32 are
    // read.
    prefixed.key = "KEY:" + EncipherKey(kPlainKey, BlowfishKeyDatabase::DefaultDatabaseKey).mid(2);
    ASSERT_EQ(Import(SignedKeyFile(prefixed)), "Completed");
    EXPECT_EQ(Get(false).key, kPlainKey);

    KeyFile shortKey;
    // Six digits are fewer than the 32 needed. The import does not mind, but the lookup refuses
    // the entry.
    shortKey.key = "0xABCDEF";
    ASSERT_EQ(Import(SignedKeyFile(shortKey)), "Completed");
    const Lookup refused = Get(false);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Wrong registry Blowfish user key format");
}

TEST_F(BlowfishUserKeyStoreTest, SecondImportReplacesTheEntry)
{
    ASSERT_EQ(Import(SignedKeyFile()), "Completed");
    KeyFile second;
    // Written differently from the first file's "False", yet it must lead to the same section, or
    // the database would end up with two entries.
    second.cacheServer = "false";
    second.expires = "2030/6/1";
    second.database = "OtherDB";
    ASSERT_EQ(Import(SignedKeyFile(second)), "Completed");
    const Lookup found = Get(false);
    ASSERT_TRUE(found.ok) << found.message.toStdString();
    EXPECT_EQ(found.expiry, QDate(2030, 6, 1));

    QFile db(DatabasePath());
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    const QByteArray text = db.readAll();
    EXPECT_EQ(text.count("[False_vault.example_alice]"), 1);
    EXPECT_EQ(text.count("User Name="), 1);
    EXPECT_TRUE(text.contains("Database Name=OtherDB"));
}

TEST_F(BlowfishUserKeyStoreTest, DatabaseKeyComesFromTheSettingWithTheBuiltInDefault)
{
    EXPECT_EQ(KeyDatabaseKeyFromSetting(QString()), QByteArray(BlowfishKeyDatabase::DefaultDatabaseKey));
    EXPECT_EQ(KeyDatabaseKeyFromSetting("Zq9x"), QByteArray("Zq9x"));

    KeyFile own;
    own.key = EncipherKey(kPlainKey, "Zq9x");
    // The import needs no database key, because the hash covers the enciphered text. The key
    // matters only when the entry is read.
    ASSERT_EQ(Import(SignedKeyFile(own)), "Completed");
    EXPECT_EQ(Get(false, "alice", "vault.example", KeyDatabaseKeyFromSetting("Zq9x")).key, kPlainKey);
    EXPECT_NE(Get(false).key, kPlainKey);
}

TEST_F(BlowfishUserKeyStoreTest, KeepsTheDatabaseInTheProductFolderOrBesideTheProgram)
{
    EXPECT_EQ(CBlowfishUserKeyStore(0).GetKeyDatabasePath(), DatabasePath());
    const QString besideProgram = CBlowfishUserKeyStore(1).GetKeyDatabasePath();
    EXPECT_TRUE(besideProgram.endsWith("/Blowfish_Key_DB.ini"));
    // Looks for the test executable by name, so this line must change if the workspace_tests
    // program is renamed.
    EXPECT_TRUE(QFileInfo(QFileInfo(besideProgram).absolutePath() + "/workspace_tests").exists());
}

TEST(BlowfishUserKeyStoreHelpersTest, ParsesExpiryDates)
{
    struct Case
    {
        const char* text;
        bool parses;
        QDate date;
    };
    const Case cases[] = {
        {"2010/12/31", true, QDate(2010, 12, 31)},
        {"2010/1/5", true, QDate(2010, 1, 5)},
        {"2010/13/5", true, QDate()},
        {"2010-12-31", false, QDate()},
        {"10/12/31", false, QDate()},
        {"2010/123/1", false, QDate()},
        {"2010/12/311", false, QDate()},
        {"2010/", false, QDate()},
        {"", false, QDate()},
    };
    // The third case parses although there is no month 13, and gives an invalid date, which
    // IsUserKeyExpired treats as expired. Where parsing fails, the date is not looked at.
    for (const Case& c : cases) {
        QDate date;
        EXPECT_EQ(CBlowfishUserKeyStore::ParseExpiryDate(c.text, date), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(date, c.date) << c.text;
        }
    }
}

TEST(BlowfishUserKeyStoreHelpersTest, HexDigitsAreUpperCaseOnly)
{
    EXPECT_EQ(CBlowfishUserKeyStore::HexDigitValue(u'9'), 9);
    EXPECT_EQ(CBlowfishUserKeyStore::HexDigitValue(u'F'), 15);
    // Anything but 0-9 and A-F gives 0, so the result alone cannot tell a bad digit from a real
    // zero.
    EXPECT_EQ(CBlowfishUserKeyStore::HexDigitValue(u'f'), 0);
    EXPECT_EQ(CBlowfishUserKeyStore::HexDigitValue(u'G'), 0);
    const uint8_t bytes[] = {0x0A, 0xF0, 0x5C};
    EXPECT_EQ(CBlowfishUserKeyStore::BytesToHex(bytes, 3), "0x0AF05C");
    const UserKey round
        = CBlowfishUserKeyStore::HexToBytes(CBlowfishUserKeyStore::BytesToHex(kPlainKey.data(), 16));
    EXPECT_EQ(round, kPlainKey);
}

TEST(BlowfishUserKeyStoreHelpersTest, ExpiryIsJudgedAgainstMidnightOfTheDate)
{
    const QDate day(2020, 5, 10);
    // With the flag set to 1 the date is ignored, so even an invalid one does not expire the key.
    EXPECT_FALSE(CBlowfishUserKeyStore::IsUserKeyExpired(1, QDate(), QDateTime::currentDateTime()));
    EXPECT_TRUE(CBlowfishUserKeyStore::IsUserKeyExpired(0, QDate(), QDateTime::currentDateTime()));
    // Midnight itself is still in time and one second later is not, so a key is already expired
    // during its expiry date.
    EXPECT_FALSE(CBlowfishUserKeyStore::IsUserKeyExpired(0, day, QDateTime(day, QTime(0, 0), Qt::LocalTime)));
    EXPECT_TRUE(
        CBlowfishUserKeyStore::IsUserKeyExpired(0, day, QDateTime(day, QTime(0, 0, 1), Qt::LocalTime)));
}

} // namespace

TEST_F(BlowfishUserKeyStoreTest, AnImportKilledAtAnyMomentLeavesAWholeEntryAndNoTempFile)
{
    KeyFile first;
    first.database = "FirstDB";
    KeyFile second;
    second.database = "SecondDB";
    second.expires = "2030/6/1";
    // One byte 0x42 followed by fifteen zeros, easy to tell from kPlainKey.
    second.key = EncipherKey(UserKey {0x42}, BlowfishKeyDatabase::DefaultDatabaseKey);
    const QString firstFile = WriteKeyFile(Encode(SignedKeyFile(first)), "first.sek");
    const QString secondFile = WriteKeyFile(Encode(SignedKeyFile(second)), "second.sek");
    // Puts a whole entry in place before the first kill, so every later lookup has something to
    // find.
    ASSERT_EQ(Import(SignedKeyFile(first)), "Completed");
    const QString folder = QFileInfo(DatabasePath()).absolutePath();

    // Each round lets the importer run for a different time below 40 ms: round 1 waits 7919
    // microseconds, round 5 waits 39595, and round 6 wraps round to 7514.
    for (int round = 0; round < 20; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t importer = ::fork();
        if (importer == 0) {
            QString message;
            // The child never leaves this loop, so it cannot return into the test framework; only
            // the kill ends it.
            for (int i = 0;; ++i) {
                CBlowfishUserKeyStore(0).ImportUserKeyFile(i % 2 ? secondFile : firstFile, message);
                // Reports once, after the first import has returned, so the parent's wait does not
                // use up time on process start.
                if (i == 0)
                    static_cast<void>(::write(ready[1], "r", 1));
            }
        }
        // Killed at a moment spread over the next imports, once the importer is running.
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ::usleep(static_cast<useconds_t>((round * 7919) % 40000));
        ::kill(importer, SIGKILL);
        ::waitpid(importer, nullptr, 0);
        // The child has been reaped by now, so nothing writes to the database during the lookup.
        const Lookup found = Get(false);
        ASSERT_TRUE(found.ok) << "round " << round << ": " << found.message.toStdString();
        EXPECT_TRUE(found.key == kPlainKey || found.key == UserKey {0x42}) << "round " << round;
        // Only the first file's key never expires. A key from one file with the expiry of the
        // other would fail here.
        EXPECT_EQ(found.neverExpires == 1, found.key == kPlainKey) << "round " << round;
    }
    // One import that runs to its end must leave the database as the only file, hidden ones
    // included, whatever the killed imports left behind.
    ASSERT_EQ(Import(SignedKeyFile(first)), "Completed");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {"Blowfish_Key_DB.ini"});
}
