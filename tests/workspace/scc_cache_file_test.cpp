/*
 * Exercises a binary cache of version and time entries by id, which merges its own changes into
 * the file's current content on each update. Most tests set a folder, change entries in memory,
 * call Update, and then judge the result from the raw bytes or through a second object. The raw
 * images are built by helpers independent of the class, so an error shared by its reader and
 * writer still shows. Later tests put the lock, the merge and the replacement of the file under
 * stress with a held lock, two processes, a size limit and killed writers.
 */
#include "workspace/scc_cache_file.h"

#include "foundation/file_attributes.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with an empty folder
// of its own.
class SccCacheFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // SetFolder appends this same name to a plain folder, which is how the raw helpers and the
        // class meet on one file.
        m_path = m_dir.filePath(QStringLiteral("bvtk.scc"));
    }

    // Truncating matters when one test writes several images: a shorter one would otherwise keep
    // the tail of the one before.
    void WriteRaw(const QByteArray& bytes)
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    QByteArray ReadRaw()
    {
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Builds the 14 bytes before the first record: two marker bytes, a 4-byte version and an
    // 8-byte stamp, both little-endian. Tests that skip the header with mid(14) rely on this sum.
    static QByteArray Header(int32_t version, uint64_t stamp)
    {
        QByteArray bytes("\xFF\xFE", 2);
        char buffer[8];
        qToLittleEndian<int32_t>(version, buffer);
        bytes.append(buffer, 4);
        qToLittleEndian<uint64_t>(stamp, buffer);
        bytes.append(buffer, 8);
        return bytes;
    }

    // A record is three little-endian 64-bit values, 24 bytes in all. Record(9, 1, 2) begins with
    // the byte 09 and seven zero bytes.
    static QByteArray Record(uint64_t id, uint64_t version, uint64_t time)
    {
        QByteArray bytes;
        char buffer[8];
        for (uint64_t value : {id, version, time}) {
            qToLittleEndian<uint64_t>(value, buffer);
            bytes.append(buffer, 8);
        }
        return bytes;
    }

    // StateSet marks an entry as a change of this object, which Update carries into the file,
    // unlike StateRead.
    static SccCacheEntry Set(uint64_t version, uint64_t time)
    {
        return {version, time, SccCacheEntry::StateSet};
    }

    QTemporaryDir m_dir;
    QString m_path;
};

// The flag tells whether the text is a folder, to which the file name is added with exactly one
// slash, or already the full file path.
TEST_F(SccCacheFileTest, FolderFormsGiveOnePath)
{
    CSccCacheFile cache;
    cache.SetFolder(QStringLiteral("/work/a"), false);
    EXPECT_EQ(cache.GetFilePath(), QStringLiteral("/work/a/bvtk.scc"));
    cache.SetFolder(QStringLiteral("/work/a/"), false);
    EXPECT_EQ(cache.GetFilePath(), QStringLiteral("/work/a/bvtk.scc"));
    cache.SetFolder(QStringLiteral("/x/other.scc"), true);
    EXPECT_EQ(cache.GetFilePath(), QStringLiteral("/x/other.scc"));
    // With no folder the path is empty, and so the error text, which ends with the path, stops
    // after its blank.
    cache.SetFolder(QString(), false);
    EXPECT_EQ(cache.GetFilePath(), QString());
    QString message;
    EXPECT_FALSE(cache.Load(message));
    EXPECT_EQ(message, QStringLiteral("Error opening directory cache file "));
}

// No folder is set here, so these calls work on memory alone. Id 0 is refused as a key.
TEST_F(SccCacheFileTest, EntriesInMemory)
{
    CSccCacheFile cache;
    EXPECT_FALSE(cache.SetEntry(0, Set(1, 1)));
    EXPECT_FALSE(cache.RemoveEntry(5));
    EXPECT_FALSE(cache.MarkDeleted(5));
    // An unknown id yields a zeroed entry rather than a failure, so state 0 is the sign that
    // nothing is held.
    const SccCacheEntry unknown = cache.GetEntry(42);
    EXPECT_EQ(unknown.localVersion, 0u);
    EXPECT_EQ(unknown.localFileTime, 0u);
    EXPECT_EQ(unknown.state, 0);
    EXPECT_TRUE(cache.SetEntry(42, Set(3, 99)));
    // Marking keeps the entry with its version and changes only the state, so that a later Update
    // can still act on it. RemoveEntry drops it at once.
    EXPECT_TRUE(cache.MarkDeleted(42));
    EXPECT_EQ(cache.GetEntry(42).state, SccCacheEntry::StateDeleted);
    EXPECT_EQ(cache.GetEntry(42).localVersion, 3u);
    EXPECT_TRUE(cache.RemoveEntry(42));
    EXPECT_EQ(cache.GetEntryCount(), 0u);
}

TEST_F(SccCacheFileTest, WritesTheBinaryLayoutAndReadsItBack)
{
    CSccCacheFile cache;
    cache.SetFolder(m_dir.path(), false);
    // Each byte of these values is different, so a swapped byte order or a truncated field cannot
    // go unnoticed.
    ASSERT_TRUE(cache.SetEntry(0x0102030405060708ULL, Set(7, 0x1112131415161718ULL)));
    ASSERT_TRUE(cache.SetEntry(9, Set(1, 2)));
    ASSERT_TRUE(cache.SetEntry(10, Set(5, 5)));
    ASSERT_TRUE(cache.MarkDeleted(10)); // never written
    QString message;
    EXPECT_TRUE(cache.Update(message));
    EXPECT_EQ(message, QStringLiteral("Completed"));

    const QByteArray image = ReadRaw();
    // Two of the three entries are written, which makes 14 + 2 * 24 = 62 bytes.
    ASSERT_EQ(image.size(), CSccCacheFile::kHeaderSize + 2 * CSccCacheFile::kRecordSize);
    // Only marker and version are compared, since the stamp after them depends on the time of the
    // run.
    EXPECT_EQ(image.left(6), Header(2, 0).left(6));
    const uint64_t stamp = qFromLittleEndian<uint64_t>(image.constData() + 6);
    EXPECT_EQ(stamp, cache.GetTimeStamp());
    // File times count 100 ns steps, so 600e7 allows a distance of 600 seconds from now.
    EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(GetCurrentFileTime()), 600e7);
    // Records are stored by ascending id: 9 was set second but comes first.
    EXPECT_EQ(image.mid(14), Record(9, 1, 2) + Record(0x0102030405060708ULL, 7, 0x1112131415161718ULL));

    // Memory equals the file afterwards, every entry read.
    EXPECT_EQ(cache.GetEntryCount(), 2u);
    EXPECT_EQ(cache.GetEntry(9).state, SccCacheEntry::StateRead);
    EXPECT_FALSE(cache.HasPendingChanges());
}

TEST_F(SccCacheFileTest, LoadsDamagedAndSpecialFiles)
{
    // A file of zero bytes counts as a valid empty cache, but a header without records does not.
    // The three-byte image ends inside the version field. In the case with left(20), the last
    // record lacks 4 of its 24 bytes: loading fails, yet the complete record before it stays in
    // memory.
    const struct
    {
        QByteArray bytes;
        bool ok;
        const char* message;
        size_t entries;
    } cases[] = {
        {QByteArray(), true, "Completed", 0},
        {Header(2, 5), false, "Wrong directory cache file format", 0},
        {Header(1, 5) + Record(1, 1, 1), false, "Wrong directory cache file format", 0},
        {QByteArray("\xFF\xFE\x02", 3), false, "Wrong directory cache file format", 0},
        {Header(2, 5) + Record(1, 1, 1) + Record(2, 2, 2).left(20), false,
            "Wrong directory cache file format", 1},
        {Header(2, 5) + Record(1, 1, 1) + Record(2, 2, 2), true, "Completed", 2},
    };
    for (const auto& c : cases) {
        WriteRaw(c.bytes);
        // A new object for each image ensures that the entry count comes from this load alone.
        CSccCacheFile cache;
        cache.SetFolder(m_dir.path(), false);
        QString message;
        EXPECT_EQ(cache.Load(message), c.ok) << c.bytes.toHex().constData();
        EXPECT_EQ(message, QString::fromLatin1(c.message)) << c.bytes.toHex().constData();
        EXPECT_EQ(cache.GetEntryCount(), c.entries) << c.bytes.toHex().constData();
    }
}

// Both objects load ids 1 and 2. B's update leaves 1 and 10 in the file. A then merges into that
// newer content, drops 1 and adds 20, which leaves 10 and 20. Id 2 does not return from A's
// memory, because A had only read it.
TEST_F(SccCacheFileTest, TwoSessionsKeepEachOthersEntries)
{
    WriteRaw(Header(2, 100) + Record(1, 1, 1) + Record(2, 2, 2));
    CSccCacheFile a;
    CSccCacheFile b;
    a.SetFolder(m_dir.path(), false);
    b.SetFolder(m_dir.path(), false);
    QString ignored;
    ASSERT_TRUE(a.Load(ignored));
    ASSERT_TRUE(b.Load(ignored));

    b.SetEntry(10, Set(4, 40));
    b.MarkDeleted(2);
    b.Update(ignored);
    a.SetEntry(20, Set(5, 50));
    a.MarkDeleted(1);
    a.Update(ignored);

    CSccCacheFile check;
    check.SetFolder(m_dir.path(), false);
    ASSERT_TRUE(check.Load(ignored));
    EXPECT_EQ(check.GetEntryCount(), 2u);
    EXPECT_EQ(check.GetEntry(10).localVersion, 4u);
    EXPECT_EQ(check.GetEntry(20).localFileTime, 50u);
    EXPECT_EQ(a.GetEntryCount(), 2u); // A's memory holds B's entry too
    EXPECT_EQ(a.GetEntry(10).localVersion, 4u);
}

// Update works without an earlier Load: record 1 comes from the file and record 2 from memory.
// Entry 3 claims to have been read but is not in the file, so it is dropped.
TEST_F(SccCacheFileTest, NeverLoadedObjectMergesOnlyItsOwnEntries)
{
    WriteRaw(Header(2, 100) + Record(1, 1, 1));
    CSccCacheFile cache;
    cache.SetFolder(m_dir.path(), false);
    cache.SetEntry(2, Set(2, 2));
    cache.SetEntry(3, SccCacheEntry {3, 3, SccCacheEntry::StateRead}); // not carried over
    QString ignored;
    cache.Update(ignored);
    EXPECT_EQ(ReadRaw().mid(14), Record(1, 1, 1) + Record(2, 2, 2));
}

TEST_F(SccCacheFileTest, EveryEntryDeletedLeavesAHeaderOnlyFile)
{
    CSccCacheFile cache;
    cache.SetFolder(m_dir.path(), false);
    cache.SetEntry(1, Set(1, 1));
    QString ignored;
    cache.Update(ignored);
    // An empty list means that every entry is missing. The call also saves, as the raw size is
    // checked with no further Update.
    cache.RemoveMissingEntries({});
    EXPECT_EQ(ReadRaw().size(), CSccCacheFile::kHeaderSize);
    QString message;
    CSccCacheFile check;
    check.SetFolder(m_dir.path(), false);
    // The header-only file is refused on loading, although this class wrote it itself.
    EXPECT_FALSE(check.Load(message));
    EXPECT_EQ(message, QStringLiteral("Wrong directory cache file format"));
}

TEST_F(SccCacheFileTest, ReadOnlyFileBecomesWritable)
{
    WriteRaw(Header(2, 100) + Record(1, 1, 1));
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0444), 0);
    CSccCacheFile cache;
    cache.SetFolder(m_dir.path(), false);
    QString ignored;
    cache.Load(ignored);
    cache.SetEntry(2, Set(2, 2));
    cache.Update(ignored);
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
    // The mask picks out two attributes and the comparison wants just one: the file must end up
    // hidden and no longer read-only.
    EXPECT_EQ(GetDiskFileAttributes(m_path) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
        FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(cache.GetEntryCount(), 2u);
}

TEST_F(SccCacheFileTest, BusyFileKeepsChangesForTheNextUpdate)
{
    WriteRaw(Header(2, 100) + Record(1, 1, 1));
    // An flock lock belongs to the open file description, so this separate open blocks the cache
    // even within the same process.
    const int holder = ::open(QFile::encodeName(m_path).constData(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    CSccCacheFile cache;
    cache.SetFolder(m_dir.path(), false);
    // Few retries let the refused Update give up soon instead of holding up the test.
    cache.SetLockRetry(3, 10);
    QString ignored;
    cache.Load(ignored);
    cache.SetEntry(2, Set(2, 2));
    QString message;
    EXPECT_FALSE(cache.Update(message));
    EXPECT_EQ(message, QStringLiteral("Error opening directory cache file ") + m_path);
    EXPECT_TRUE(cache.HasPendingChanges());
    // Still one record, so the refused update wrote nothing.
    EXPECT_EQ(ReadRaw().size(), CSccCacheFile::kHeaderSize + CSccCacheFile::kRecordSize);

    ::close(holder);
    // Closing the holder's descriptor released the lock. Entry 2 is not set again, so it can only
    // come from the changes kept after the failure.
    cache.Update(message);
    EXPECT_EQ(message, QStringLiteral("Completed"));
    EXPECT_FALSE(cache.HasPendingChanges());
    EXPECT_EQ(ReadRaw().mid(14), Record(1, 1, 1) + Record(2, 2, 2));
}

// Two processes update one file at the same time, each with its own entries, many times over:
// the lock and the merge keep every entry.
TEST_F(SccCacheFileTest, TwoProcessesWritingAtOnceKeepAllEntries)
{
    constexpr int kRounds = 40;
    // Runs in both processes, with ids 1001 to 1040 in one and 2001 to 2040 in the other. An
    // update that fails in one round leaves its entry pending for the next, so the final check for
    // pending changes covers all rounds.
    auto writer = [this](uint64_t base) {
        CSccCacheFile cache;
        cache.SetFolder(m_dir.path(), false);
        cache.SetLockRetry(400, 5);
        QString ignored;
        cache.Load(ignored);
        for (int i = 1; i <= kRounds; ++i) {
            cache.SetEntry(base + i, Set(i, base));
            cache.Update(ignored);
        }
        return !cache.HasPendingChanges();
    };
    // The child must leave through _exit: a normal return would run the rest of the test there and
    // delete the shared temporary folder under the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(writer(1000) ? 0 : 1);
    EXPECT_TRUE(writer(2000));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this must hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    CSccCacheFile check;
    check.SetFolder(m_dir.path(), false);
    QString ignored;
    ASSERT_TRUE(check.Load(ignored));
    EXPECT_EQ(check.GetEntryCount(), 2u * kRounds);
    for (int i = 1; i <= kRounds; ++i) {
        EXPECT_EQ(check.GetEntry(1000 + i).localVersion, static_cast<uint64_t>(i));
        EXPECT_EQ(check.GetEntry(2000 + i).localFileTime, 2000u);
    }
}

// Files may grow to no more than a few bytes while it lives: a write that needs more fails with EFBIG.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered. With the hard limit untouched, the destructor may raise it
    // again without privileges. SIGXFSZ is ignored because its default action would end the
    // process before write could return an error.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedAction = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit covers every file the process writes, so the object should live only around the
    // one Update under test.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_savedAction);
    }

private:
    rlimit m_saved {};
    sighandler_t m_savedAction;
};

// The temp names begin with a dot, so without the Hidden filter this list would be empty whatever
// the folder holds.
QStringList TempFilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".bvtk.scc.*")}, QDir::Files | QDir::Hidden);
}

TEST_F(SccCacheFileTest, AFailedWriteIsReportedAndKeepsTheChangesForTheNextUpdate)
{
    CSccCacheFile cache;
    cache.SetFolder(m_dir.path(), false);
    cache.SetEntry(7, Set(3, 30));
    QString message;
    {
        // A first save that cannot be written leaves no file behind, not even an empty one.
        FileSizeLimit limit(10);
        // Ten bytes are less than the 14-byte header, so not even the start of the image fits.
        EXPECT_FALSE(cache.Update(message));
    }
    EXPECT_NE(message, QStringLiteral("Completed"));
    EXPECT_FALSE(QFile::exists(m_path));
    EXPECT_TRUE(cache.HasPendingChanges());
    EXPECT_TRUE(TempFilesIn(m_dir.path()).isEmpty());

    // The same object saves again without a new SetEntry, which proves that entry 7 survived the
    // failure.
    ASSERT_TRUE(cache.Update(message));
    const QByteArray first = ReadRaw();
    EXPECT_EQ(first.mid(14), Record(7, 3, 30));

    // A later save that fails keeps the file as it was.
    cache.SetEntry(8, Set(4, 40));
    {
        // The first image has 38 bytes, so the limit is 48, while the new image with two records
        // needs 62.
        FileSizeLimit limit(first.size() + 10);
        EXPECT_FALSE(cache.Update(message));
    }
    EXPECT_EQ(ReadRaw(), first);
    EXPECT_TRUE(cache.HasPendingChanges());
    ASSERT_TRUE(cache.Update(message));
    EXPECT_EQ(message, QStringLiteral("Completed"));
    EXPECT_EQ(ReadRaw().mid(14), Record(7, 3, 30) + Record(8, 4, 40));
    EXPECT_FALSE(cache.HasPendingChanges());
}

// Writers killed at any moment: the file always loads whole, and the next update leaves no temp file.
TEST_F(SccCacheFileTest, WritersKilledAtAnyMomentLeaveAWholeFileAndNoTempFile)
{
    // The kill comes round * 7919 modulo 30000 microseconds after the first save, which spreads
    // the moments: round 1 waits 7919, round 4 waits 31676 - 30000 = 1676.
    for (int round = 0; round < 20; ++round) {
        QFile::remove(m_path);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            CSccCacheFile cache;
            cache.SetFolder(m_dir.path(), false);
            // The loop has no end of its own; the parent's SIGKILL stops it. Write number 5 sets
            // ids 1 to 6, all with version 5.
            for (uint64_t i = 1;; ++i) {
                QString ignored;
                // Every write holds one more entry than the last, all of the same version.
                for (uint64_t id = 1; id <= i % 2000 + 1; ++id)
                    cache.SetEntry(id, Set(i, 1));
                cache.Update(ignored);
                // The byte is sent only after the first Update has returned, so the parent does
                // not kill a writer that has saved nothing yet.
                if (i == 1)
                    static_cast<void>(::write(ready[1], "r", 1));
            }
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ::usleep(static_cast<useconds_t>((round * 7919) % 30000));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);

        CSccCacheFile check;
        check.SetFolder(m_dir.path(), false);
        QString message;
        ASSERT_TRUE(check.Load(message)) << "round " << round << ": " << message.toStdString();
        // The version of entry 1 tells which write the file came from, and the count must fit it:
        // version 5 needs 5 % 2000 + 1 = 6 entries. A mixture of two writes would not match.
        const uint64_t version = check.GetEntry(1).localVersion;
        EXPECT_EQ(check.GetEntryCount(), version % 2000 + 1) << "round " << round;
    }
    // Killed writers may have left temp files behind, so a single successful update by a new
    // object has to clear them.
    CSccCacheFile next;
    next.SetFolder(m_dir.path(), false);
    next.SetEntry(1, Set(1, 1));
    QString ignored;
    ASSERT_TRUE(next.Update(ignored));
    EXPECT_TRUE(TempFilesIn(m_dir.path()).isEmpty());
}

} // namespace
