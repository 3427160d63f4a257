// The key files that the test server writes for trying the Blowfish login by hand: the client
// imports each one and reads back the account's own key.
#include "tests/server/sample_repository.h"
#include "tests/server/server_options.h"
#include "tests/server/user_key_files.h"
#include "workspace/blowfish_user_key_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

TEST(SampleKeyFiles, EachSampleUserKeyImportsAndReadsBack)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    const QString serverName = testserver::ServerOptions().identity1;
    const QStringList files = testserver::WriteSampleKeyFiles(home.filePath("keys"), serverName);
    ASSERT_EQ(files.size(), qsizetype(std::size(testserver::SampleAccounts)));

    for (qsizetype i = 0; i < files.size(); ++i) {
        const testserver::SampleAccount& account = testserver::SampleAccounts[i];
        SCOPED_TRACE(account.name);
        struct stat st
        { };
        ASSERT_EQ(::stat(QFile::encodeName(files[i]).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        QString message;
        ASSERT_TRUE(CBlowfishUserKeyStore(0).ImportUserKeyFile(files[i], message)) << message.toStdString();
        CBlowfishUserKeyStore::UserKey key {};
        int keyLength = 0;
        int neverExpires = 0;
        QDate expiry;
        ASSERT_TRUE(CBlowfishUserKeyStore(0).GetUserKey(false, QString::fromLatin1(account.name), serverName,
            key, keyLength, neverExpires, expiry, message))
            << message.toStdString();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(key.data()), keyLength),
            QByteArray(account.blowfishKey, 16));
        EXPECT_EQ(neverExpires, 1);
    }
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
