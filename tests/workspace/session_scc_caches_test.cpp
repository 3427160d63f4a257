/*
 * Checks that CSessionSccCaches writes each recorded entry to the bvtk.scc file of the folder its
 * local file lies in. The first cache is fixed to the folder "shown", while entries for other
 * folders go through a second cache that moves from folder to folder. The tests record entries,
 * call UpdateSccCaches and read the files back with separate CSccCacheFile objects.
 */
#include "workspace/session_scc_caches.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class SessionSccCachesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"shown", "other", "third"})
            ASSERT_TRUE(QDir(m_dir.path()).mkdir(QString::fromLatin1(name)));
        // Small values keep the test with the locked file short.
        m_caches.SetSccLockRetry(2, 5);
        m_caches.FirstSccCache().SetFolder(Folder("shown"), false);
    }

    QString Folder(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString FileIn(const char* folder, const char* name) const
    {
        return Folder(folder) + u'/' + QString::fromLatin1(name);
    }

    // Reads the folder's file into a separate cache object, so the checks see what is on disk and
    // not what m_caches still holds in memory.
    static CSccCacheFile& Loaded(CSccCacheFile& cache, const QString& folder)
    {
        cache.SetFolder(folder, false);
        QString ignored;
        cache.Load(ignored);
        return cache;
    }

    QTemporaryDir m_dir;
    CSessionSccCaches m_caches;
};

TEST_F(SessionSccCachesTest, CachePathOfFile)
{
    QString path;
    EXPECT_TRUE(m_caches.GetSccCachePathOfFile(FileIn("shown", "a.c"), path));
    EXPECT_EQ(path, Folder("shown") + QStringLiteral("/bvtk.scc"));
    // False means the file is outside the first cache's folder; the path is filled in either way.
    EXPECT_FALSE(m_caches.GetSccCachePathOfFile(FileIn("other", "a.c"), path));
    EXPECT_EQ(path, Folder("other") + QStringLiteral("/bvtk.scc"));
}

TEST_F(SessionSccCachesTest, EntriesGoToTheirFoldersFiles)
{
    m_caches.RecordSccEntry(1, 3, 30, FileIn("shown", "a.c"));
    m_caches.RecordSccEntry(2, 4, 40, FileIn("other", "b.c"));
    EXPECT_EQ(m_caches.SecondSccCacheChanged(), 1);
    m_caches.RecordSccEntry(3, 5, 50, FileIn("third", "c.c")); // switching writes "other" first
    EXPECT_EQ(m_caches.SecondSccCacheChanged(), 1);
    m_caches.UpdateSccCaches();

    CSccCacheFile shown;
    CSccCacheFile other;
    CSccCacheFile third;
    EXPECT_EQ(Loaded(shown, Folder("shown")).GetEntry(1).localVersion, 3u);
    EXPECT_EQ(Loaded(other, Folder("other")).GetEntry(2).localFileTime, 40u);
    EXPECT_EQ(Loaded(third, Folder("third")).GetEntry(3).localVersion, 5u);
    // One entry per file and three in all, so no entry was also written to another folder's file.
    EXPECT_EQ(shown.GetEntryCount() + other.GetEntryCount() + third.GetEntryCount(), 3u);
}

// A folder's file busy while the operation moves on: its entries are written at a later update.
TEST_F(SessionSccCachesTest, BusyFolderFileIsWrittenLater)
{
    const QString busyPath = Folder("other") + QStringLiteral("/bvtk.scc");
    QFile(busyPath).open(QIODevice::WriteOnly);
    // flock belongs to the open file and not to the process, so this lock also blocks the cache
    // code in the same process until the descriptor is closed.
    const int holder = ::open(QFile::encodeName(busyPath).constData(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    m_caches.RecordSccEntry(2, 4, 40, FileIn("other", "b.c"));
    // Moves the second cache on to "third" while "other" is locked; the entry for "other" must be
    // kept for later.
    m_caches.RecordSccEntry(3, 5, 50, FileIn("third", "c.c"));
    m_caches.UpdateSccCaches();
    CSccCacheFile other;
    EXPECT_EQ(Loaded(other, Folder("other")).GetEntryCount(), 0u);

    ::close(holder);
    // Nothing new was recorded, so the entry written now is the one held back.
    m_caches.UpdateSccCaches();
    CSccCacheFile again;
    EXPECT_EQ(Loaded(again, Folder("other")).GetEntry(2).localVersion, 4u);
    CSccCacheFile third;
    EXPECT_EQ(Loaded(third, Folder("third")).GetEntry(3).localVersion, 5u);
}

} // namespace
