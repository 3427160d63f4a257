#include "workspace/directory_cache_lock.h"

#include "tests/support/child_reply.h"
#include "workspace/client_record_file.h"
#include "workspace/directory_cache.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// What the user's client says when its cache and a record beside it are saved: the messages of the
// cache's save and of the record's change, run in a child process as uid (when it is not this
// process's own, the run is privileged and the child becomes that user).
QStringList SaveAs(uid_t uid, const QString& cachePath)
{
    const std::optional<QByteArray> reply = testsupport::ReplyOfChild([&]() -> std::optional<QByteArray> {
        if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
            return std::nullopt;
        CDirectoryCache cache;
        cache.SetCacheFilePath(cachePath);
        cache.SetLockRetryPolicy({3, 10ms});
        QString saved;
        if (cache.SaveToFile(saved, true))
            saved = QStringLiteral("saved");
        QString changed;
        if (ClientRecordFile::Change(
                cachePath + QStringLiteral(".bases"),
                [](const std::optional<QByteArray>&, QByteArray& replacement, QString&) {
                    replacement = "changed";
                    return true;
                },
                changed, CLockWaitPolicy {200ms, 10ms}))
            changed = QStringLiteral("changed");
        return (saved + u'\n' + changed).toUtf8();
    });
    if (!reply)
        return {QStringLiteral("the child did not run as uid %1").arg(uid)};
    return QString::fromUtf8(*reply).split(u'\n');
}

// A lock file the user's client cannot open or make, for each reason: another user's lock file the
// user cannot write, a read-only one, a folder in its place, and a cache folder of another owner.
// The cache's save and a record's change are refused, each naming the lock file and the reason,
// and nothing is written. A privileged run plays the user as another uid; an unprivileged one
// leaves out the cases that need a second user.
TEST(DirectoryCacheLockTest, ALockFileThatCannotBeOpenedIsNamedWithTheReason)
{
    const bool privileged = ::geteuid() == 0;
    const uid_t user = privileged ? 65534 : ::geteuid();
    const gid_t group = privileged ? 65534 : ::getegid();
    struct Case
    {
        const char* what;
        bool folderOfTheUser;
        // Makes what stands at the lock file's path; false when it could not.
        std::function<bool(const QByteArray& lockPath)> make;
        QString reason; // %1: the cache folder
    };
    const Case cases[] = {
        {"another user's lock file the user cannot write", true,
            [&](const QByteArray& lockPath) {
                const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0644);
                return privileged && fd >= 0 && ::close(fd) == 0 && ::chmod(lockPath.constData(), 0644) == 0;
            },
            QStringLiteral("it belongs to another user")},
        {"a read-only lock file", true,
            [&](const QByteArray& lockPath) {
                const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0444);
                return fd >= 0 && ::close(fd) == 0 && ::chmod(lockPath.constData(), 0444) == 0
                    && ::chown(lockPath.constData(), user, group) == 0;
            },
            QStringLiteral("it is read-only")},
        {"a folder in its place", true,
            [](const QByteArray& lockPath) { return ::mkdir(lockPath.constData(), 0700) == 0; },
            QStringLiteral("it is a folder")},
        {"a cache folder of another owner", false, [&](const QByteArray&) { return privileged; },
            QStringLiteral("it cannot be made in the folder %1, which belongs to another user")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir base;
        ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
        const QString folder = base.filePath(QStringLiteral("cache"));
        const QString cachePath = folder + QStringLiteral("/server_7777_repo_user.KV");
        const QString recordPath = cachePath + QStringLiteral(".bases");
        ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0);
        if (c.folderOfTheUser)
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), user, group), 0);
        bool made = true;
        for (const QString& lockPath :
            {CDirectoryCacheLock::LockFilePath(cachePath), CDirectoryCacheLock::LockFilePath(recordPath)})
            made = made && c.make(QFile::encodeName(lockPath));
        if (!made && !privileged)
            continue; // needs a second user
        ASSERT_TRUE(made);

        const QStringList messages = SaveAs(user, cachePath);
        const QString reason = c.reason.contains(QStringLiteral("%1")) ? c.reason.arg(folder) : c.reason;
        ASSERT_EQ(messages.size(), 2) << messages.join(u'|').toStdString();
        EXPECT_EQ(messages[0].toStdString(),
            QStringLiteral("Error opening directory cache file %1: The lock file %2 cannot be used: %3")
                .arg(cachePath, CDirectoryCacheLock::LockFilePath(cachePath), reason)
                .toStdString());
        EXPECT_EQ(messages[1].toStdString(),
            QStringLiteral("The lock file %1 cannot be used: %2")
                .arg(CDirectoryCacheLock::LockFilePath(recordPath), reason)
                .toStdString());
        EXPECT_FALSE(QFileInfo::exists(cachePath));
        EXPECT_FALSE(QFileInfo::exists(recordPath));
    }
}

} // namespace
