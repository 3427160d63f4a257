#include "workspace/directory_cache_lock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// Whether a holder waits for the lock of the file now at path: the kernel lists each waiter of a
// lock with "->" before the file's device and inode.
bool SomeoneWaitsFor(const QString& path)
{
    struct stat st
    { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inode = ':' + QByteArray::number(static_cast<quint64>(st.st_ino)) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("->") && line.contains(inode))
            return true;
    return false;
}

// Polls until done says so, for at most a minute; false when it never did.
template<class Done> bool Eventually(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A waiter blocked on a lock file that is removed and made again while it waits: when the first
// holder lets go, the lock it gets is on a file no longer at the path, which keeps nobody out. It
// waits on for the holder of the new lock file, and has the lock only once that holder lets go.
TEST(DirectoryCacheLockTest, ALockHadOnALockFileSinceRemovedIsNotTakenForTheLock)
{
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("c.KV"));
    const QString lockPath = CDirectoryCacheLock::LockFilePath(cache);
    auto first = std::make_unique<CDirectoryCacheLock>(cache, CLockWaitPolicy {});
    ASSERT_TRUE(first->IsHeld());
    std::atomic<bool> waited {false};
    std::atomic<bool> waiterHeld {false};
    std::thread waiter([&] {
        const CDirectoryCacheLock second(cache, CLockWaitPolicy {std::chrono::minutes(2), 10ms});
        waiterHeld = second.IsHeld();
        waited = true;
    });
    const bool blocked = Eventually([&] { return SomeoneWaitsFor(lockPath); });

    EXPECT_TRUE(QFile::remove(lockPath));
    auto third = std::make_unique<CDirectoryCacheLock>(cache, CLockRetryPolicy {1, 0ms});
    EXPECT_TRUE(third->IsHeld());
    first.reset();
    EXPECT_TRUE(Eventually([&] { return waited || SomeoneWaitsFor(lockPath); }));
    EXPECT_FALSE(waited) << "the waiter took the lock of a removed lock file while another held the lock";

    third.reset();
    waiter.join();
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(waiterHeld);
}

} // namespace
