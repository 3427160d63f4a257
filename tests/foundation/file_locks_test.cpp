/*
 * Checks how a path is hashed to a lock in a shared table, and how a reader-writer lock admits its
 * threads. The hash tests need no threads: they compare numbers and the addresses of locks. The
 * lock tests start real threads, order them by joins or by the lock's own count of waiting
 * writers, and read the outcome from a log or a counter.
 */
#include "foundation/file_locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

TEST(PathLockHash, FoldsOnlyAsciiCapitals)
{
    EXPECT_EQ(PathLockHash(QString()), 0u);
    // The hash starts at 0 and is multiplied by 33 before a character is added: 0 * 33 + 97 = 97
    // for 'a', then 97 * 33 + 98 = 3299 for 'b'.
    EXPECT_EQ(PathLockHash(QStringLiteral("ab")), 97u * 33u + 98u);
    EXPECT_EQ(
        PathLockHash(QStringLiteral("C:\\Work\\A.TXT")), PathLockHash(QStringLiteral("c:\\work\\a.txt")));
    EXPECT_EQ(PathLockHash(QStringLiteral("/Work/A.TXT")), PathLockHash(QStringLiteral("/work/a.txt")));
    // A non-ASCII capital is not folded.
    EXPECT_NE(PathLockHash(QStringLiteral("/w/\u00C4.txt")), PathLockHash(QStringLiteral("/w/\u00E4.txt")));
}

TEST(PathLockHash, WrapsAt32BitsAndPicksSlotModulo209)
{
    const QString longPath(200, QLatin1Char('z'));
    // Unsigned arithmetic drops what overflows 32 bits, so this loop wraps just as the hash must.
    uint32_t expected = 0;
    for (int i = 0; i < 200; ++i)
        expected = expected * 33u + 'z';
    EXPECT_EQ(PathLockHash(longPath), expected);
    EXPECT_EQ(&PathLockTable().GetLock(expected), &PathLockTable().GetLock(expected % 209));
    EXPECT_EQ(&PathLockTable().GetLock(209), &PathLockTable().GetLock(0));
    EXPECT_NE(&PathLockTable().GetLock(1), &PathLockTable().GetLock(0));
    EXPECT_EQ(&PathSlotLock(QStringLiteral("/X")), &PathSlotLock(QStringLiteral("/x")));
}

namespace {
// Spins until pred holds; the tests below never depend on how long a thread takes.
template<typename Pred> void WaitUntil(Pred pred)
{
    while (!pred())
        std::this_thread::yield();
}
} // namespace

TEST(ReadWriteLock, ReadersShareAndAWaitingWriterBlocksNewReaders)
{
    CReadWriteLock lock;
    std::mutex logMutex;
    std::vector<std::string> log;
    auto record = [&](const char* what) {
        std::lock_guard guard(logMutex);
        log.emplace_back(what);
    };

    // Two readers hold the lock together.
    lock.ReadLock();
    std::atomic<bool> secondReaderIn {false};
    std::thread secondReader([&] {
        lock.ReadLock();
        secondReaderIn = true;
    });
    secondReader.join();
    ASSERT_TRUE(secondReaderIn);

    std::atomic<bool> writerIn {false};
    std::thread writer([&] {
        lock.WriteLock();
        writerIn = true;
        record("writer");
        lock.WriteUnlock();
    });
    // The late reader may start only once the writer is queued; started sooner, it could rightly
    // get in first and the test would fail at random.
    WaitUntil([&] { return lock.WaitingWriters() == 1; });

    std::atomic<bool> lateReaderIn {false};
    std::thread lateReader([&] {
        lock.ReadLock();
        lateReaderIn = true;
        record("late reader");
        lock.ReadUnlock();
    });
    // The pause gives a late reader time to overtake. A slow machine can hide such a fault but
    // cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writerIn);
    EXPECT_FALSE(lateReaderIn) << "a reader overtook a waiting writer";

    // Two read holds are open, one from this thread and one left by the finished secondReader.
    // This thread gives back both, so the lock must not tie a hold to a thread.
    lock.ReadUnlock();
    EXPECT_FALSE(writerIn) << "the writer entered while a reader still held the lock";
    lock.ReadUnlock();
    writer.join();
    lateReader.join();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "writer");
    EXPECT_EQ(log[1], "late reader");
}

TEST(ReadWriteLock, WritersAreExclusive)
{
    CReadWriteLock lock;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                CWriteLockGuard guard(lock);
                ++counter;
            }
        });
    }
    std::atomic<bool> stop {false};
    std::thread reader([&] {
        while (!stop) {
            CReadLockGuard guard(lock);
            const int seen = counter;
            EXPECT_EQ(seen, counter);
        }
    });
    for (std::thread& t : threads)
        t.join();
    // The reader runs until all writers are done, so that it competes with them throughout.
    stop = true;
    reader.join();
    EXPECT_EQ(counter, 8000);
}
