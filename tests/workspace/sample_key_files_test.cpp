// The key files that the test server writes for trying the Blowfish login by hand: the client
// imports each one and reads back the account's own key.
#include "tests/server/sample_repository.h"
#include "tests/server/server_options.h"
#include "tests/server/user_key_files.h"
#include "tests/support/sync_recorder.h"
#include "workspace/blowfish_user_key_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// The key travels the whole way from account table to file to store and back, so a mismatch in any
// of these steps shows up here.
TEST(SampleKeyFiles, EachSampleUserKeyImportsAndReadsBack)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The data folder is moved into the temporary home before the first store is made, so a store
    // that keeps its data there stays off the user's own files.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    const QString serverName = testserver::ServerOptions().identity1;
    const QStringList files = testserver::WriteSampleKeyFiles(home.filePath("keys"), serverName);
    // The loop pairs files[i] with SampleAccounts[i], so the counts must agree before any index is
    // used.
    ASSERT_EQ(files.size(), qsizetype(std::size(testserver::SampleAccounts)));

    for (qsizetype i = 0; i < files.size(); ++i) {
        const testserver::SampleAccount& account = testserver::SampleAccounts[i];
        SCOPED_TRACE(account.name);
        struct stat st
        { };
        ASSERT_EQ(::stat(QFile::encodeName(files[i]).constData(), &st), 0);
        // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so only
        // a plain owner read and write mode passes.
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        QString message;
        // Import and read-back use separate store objects, so the second cannot lean on members
        // that the first one filled.
        ASSERT_TRUE(CBlowfishUserKeyStore(0).ImportUserKeyFile(files[i], message)) << message.toStdString();
        CBlowfishUserKeyStore::UserKey key {};
        int keyLength = 0;
        int neverExpires = 0;
        QDate expiry;
        ASSERT_TRUE(CBlowfishUserKeyStore(0).GetUserKey(false, QString::fromLatin1(account.name), serverName,
            key, keyLength, neverExpires, expiry, message))
            << message.toStdString();
        // The explicit lengths keep zero bytes inside a key from cutting it short, and a keyLength
        // other than 16 fails the comparison as well.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(key.data()), keyLength),
            QByteArray(account.blowfishKey, 16));
        EXPECT_EQ(neverExpires, 1);
    }
    qunsetenv("XDG_DATA_HOME");
}

// Each key file is private from its creation (never linked world-readable first), reaches the disk
// before and after its rename, and a killed run's temp copies are removed at the next start, without
// following links or touching other files.
TEST(SampleKeyFiles, KeyFilesArePrivateFromTheStartSyncedAndLeaveNoTemps)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath("keys");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outside = home.filePath("outside.txt");
    // Three kinds of file are planted: a target outside the folder, a leftover with a temp name,
    // and a neighbour that must stay.
    for (const QString& path : {outside, folder + "/alice.sek.keytmp-5e2f", folder + "/notes.txt"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    // This leftover is a link, so the cleanup has to remove the link itself and leave its target's
    // content alone.
    ASSERT_TRUE(QFile::link(outside, folder + "/bob.sek.keytmp-77"));

    std::vector<std::pair<QString, unsigned>> modesAtRename;
    const SyncRecorder recorder;
    // The mode is taken just before each rename, while the file still has its temp name. A mode
    // tightened only afterwards would therefore be caught.
    const BeforeRenameHook hook([&](const QString& from, const QString&) {
        struct stat st
        { };
        if (::lstat(QFile::encodeName(from).constData(), &st) == 0)
            modesAtRename.emplace_back(from, st.st_mode & 07777);
    });
    const QStringList files = testserver::WriteSampleKeyFiles(folder, testserver::ServerOptions().identity1);
    ASSERT_EQ(files.size(), qsizetype(std::size(testserver::SampleAccounts)));

    // One rename per key file is expected, so a file written straight to its final name fails
    // here.
    ASSERT_EQ(modesAtRename.size(), size_t(files.size()));
    for (const auto& [from, mode] : modesAtRename)
        EXPECT_EQ(mode, 0600u) << from.toStdString();
    for (const QString& file : files)
        EXPECT_EQ(recorder.MissingSyncs(file), "");
    QStringList expected;
    for (const QString& file : files)
        expected << QFileInfo(file).fileName();
    expected << "notes.txt";
    expected.sort();
    // Hidden and System make dot files and dangling links show up too, so nothing left behind can
    // escape the comparison.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name), expected);
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
}

} // namespace
