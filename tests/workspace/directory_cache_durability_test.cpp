// The directory-cache file is replaced whole: synced before its rename and its folder after, and a
// save killed just before the rename leaves the old file readable and only a temp file that the
// next save removes.
#include "workspace/directory_cache.h"

#include "tests/support/sync_recorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class DirectoryCacheDurabilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_cache.SetCacheFilePath(CachePath());
    }
    // Unbound first, so that the cache's destructor writes nothing back.
    void TearDown() override { m_cache.SetCacheFilePath(QString()); }

    QString CachePath() const { return m_dir.filePath(QStringLiteral("S_7777_R_U.KV")); }

    QByteArray ReadCacheFile() const
    {
        QFile file(CachePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Files in the folder other than the cache file and its lock file.
    QStringList Others() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("S_7777_R_U.KV"));
        names.removeAll(QStringLiteral("S_7777_R_U.KV.lck"));
        return names;
    }

    QTemporaryDir m_dir;
    CDirectoryCache m_cache;
};

TEST_F(DirectoryCacheDurabilityTest, ASaveSyncsTheFileBeforeTheRenameAndTheFolderAfter)
{
    QString message;
    ASSERT_TRUE(m_cache.SaveToFile(message, true)) << message.toStdString();
    m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("Web"));
    const SyncRecorder recorder;
    ASSERT_TRUE(m_cache.SaveToFile(message, true)) << message.toStdString();
    EXPECT_EQ(recorder.MissingSyncs(CachePath()), "");
}

TEST_F(DirectoryCacheDurabilityTest, ASaveKilledJustBeforeItsRenameLeavesTheOldFile)
{
    m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("Old"));
    QString message;
    ASSERT_TRUE(m_cache.SaveToFile(message, true)) << message.toStdString();
    const QByteArray before = ReadCacheFile();

    const QString target = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/S_7777_R_U.KV");
    const pid_t child = ::fork();
    if (child == 0) {
        const BeforeRenameHook kill([&](const QString&, const QString& to) {
            if (to == target)
                ::raise(SIGKILL);
        });
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("New"));
        QString childMessage;
        m_cache.SaveToFile(childMessage, true);
        ::_exit(0); // the save never reached its rename
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the kill did not land in the save";

    EXPECT_EQ(ReadCacheFile(), before);
    EXPECT_EQ(Others().size(), 1) << Others().join(u' ').toStdString(); // the killed save's temp file
    CDirectoryCache reader;
    reader.SetCacheFilePath(CachePath());
    ASSERT_TRUE(reader.LoadFromFile(message)) << message.toStdString();
    EXPECT_TRUE(reader.ProjectExists(QStringLiteral("$/Old")));
    EXPECT_FALSE(reader.ProjectExists(QStringLiteral("$/New")));
    reader.SetCacheFilePath(QString());

    m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("Later"));
    ASSERT_TRUE(m_cache.SaveToFile(message, true)) << message.toStdString();
    EXPECT_TRUE(Others().isEmpty()) << Others().join(u' ').toStdString();
}

} // namespace
