#include "workspace/directory_cache_lock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Flock(int fd, int operation)
{
    int result = 0;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// What a path holds now, told without following a link; changes whenever a writer replaces it.
struct CFileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t changedNs = 0;
    off_t size = 0;

    bool operator==(const CFileStamp&) const = default;
};

CFileStamp StampOf(const QByteArray& path)
{
    struct stat st
    { };
    if (::lstat(path.constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino,
        static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, st.st_size};
}

// A lock held on a lock file that was since removed or replaced keeps nobody out.
bool StillAtPath(const CFileDescriptor& file, const QByteArray& path)
{
    struct stat held
    { };
    struct stat there
    { };
    return ::fstat(file.Get(), &held) == 0 && ::lstat(path.constData(), &there) == 0
        && held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString RefusalText(const QString& lockPath, const QString& reason)
{
    return QStringLiteral("The lock file %1 cannot be used: %2").arg(lockPath, reason);
}

// Why the lock file at lockPath could not be opened (or made), open having failed with error: what
// stands there, or what keeps it from being made in its folder.
QString WhyNotOpened(const QString& lockPath, int error)
{
    if (error == ELOOP)
        return QStringLiteral("it is a symbolic link");
    struct stat st
    { };
    if (::lstat(QFile::encodeName(lockPath).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("it is a symbolic link");
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("it is a folder");
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("it is not a regular file");
        if (st.st_uid != ::geteuid())
            return QStringLiteral("it belongs to another user");
        if ((error == EACCES || error == EPERM) && (st.st_mode & S_IWUSR) == 0)
            return QStringLiteral("it is read-only");
        return ErrnoText(error);
    }
    const QString folder = QFileInfo(lockPath).absolutePath();
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid != ::geteuid() && (error == EACCES || error == EPERM))
        return QStringLiteral("it cannot be made in the folder %1, which belongs to another user")
            .arg(folder);
    return QStringLiteral("it cannot be made: %1").arg(ErrnoText(error));
}

// Whether the holders of a lock get on: the file it guards changes while they take turns, and stays
// as it is while a holder is stuck.
class CProgressWatch
{
public:
    CProgressWatch(QByteArray guarded, std::chrono::milliseconds stuckAfter)
        : m_guarded(std::move(guarded))
        , m_stuckAfter(stuckAfter)
        , m_seen(StampOf(m_guarded))
        , m_lastChange(Clock::now())
    { }

    bool Stuck()
    {
        if (const CFileStamp now = StampOf(m_guarded); !(now == m_seen)) {
            m_seen = now;
            m_lastChange = Clock::now();
            return false;
        }
        return Clock::now() - m_lastChange >= m_stuckAfter;
    }

private:
    using Clock = std::chrono::steady_clock;

    QByteArray m_guarded;
    std::chrono::milliseconds m_stuckAfter;
    CFileStamp m_seen;
    Clock::time_point m_lastChange;
};

// Waits on the lock in a thread of its own, so that its owner can look at the guarded file and the
// clock meanwhile. An owner that gives up leaves the waiter to let go of the lock when it comes.
class CLockWaiter
{
public:
    explicit CLockWaiter(CFileDescriptor file)
        : m_file(std::move(file))
    { }

    // false when no thread could be made; the lock file is then the caller's again.
    static bool Start(const std::shared_ptr<CLockWaiter>& waiter, CFileDescriptor& file)
    {
        try {
            std::thread([waiter] { waiter->Run(); }).detach();
            return true;
        } catch (const std::system_error&) {
            file = std::move(waiter->m_file);
            return false;
        }
    }

    // The lock file, held, once the wait ended within timeout; not open otherwise (error then says
    // whether the wait failed).
    CFileDescriptor WaitFor(std::chrono::milliseconds timeout, int& error)
    {
        std::unique_lock lock(m_mutex);
        m_ended.wait_for(lock, timeout, [this] { return m_done; });
        error = m_error;
        return m_done && m_error == 0 ? std::move(m_file) : CFileDescriptor();
    }

    // The owner no longer waits; the lock file, held, when the wait ended just now.
    CFileDescriptor GiveUp()
    {
        std::lock_guard lock(m_mutex);
        m_givenUp = true;
        return m_done && m_error == 0 ? std::move(m_file) : CFileDescriptor();
    }

private:
    void Run()
    {
        const int error = Flock(m_file.Get(), LOCK_EX);
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_error = error;
        if (m_givenUp)
            m_file.Close();
        m_ended.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_ended;
    CFileDescriptor m_file;
    bool m_done = false;
    bool m_givenUp = false;
    int m_error = 0;
};

// Waits on the lock of file: 0 once it is held (in file), EWOULDBLOCK when its holder is stuck, or
// the error of the wait.
int AwaitLock(CFileDescriptor& file, CProgressWatch& watch, std::chrono::milliseconds look)
{
    const auto waiter = std::make_shared<CLockWaiter>(std::move(file));
    if (!CLockWaiter::Start(waiter, file)) {
        // No thread to wait in: look again now and then.
        for (;;) {
            std::this_thread::sleep_for(look);
            if (const int error = Flock(file.Get(), LOCK_EX | LOCK_NB); error != EWOULDBLOCK)
                return error;
            if (watch.Stuck())
                return EWOULDBLOCK;
        }
    }
    for (;;) {
        int error = 0;
        file = waiter->WaitFor(look, error);
        if (file.IsOpen() || error != 0)
            return error;
        if (watch.Stuck()) {
            file = waiter->GiveUp();
            return file.IsOpen() ? 0 : EWOULDBLOCK;
        }
    }
}

} // namespace

CDirectoryCacheLock::CDirectoryCacheLock(const QString& cacheFilePath, const CLockRetryPolicy& policy)
{
    Open(cacheFilePath, policy);
}

CDirectoryCacheLock::CDirectoryCacheLock(const QString& cacheFilePath, const CLockWaitPolicy& policy)
{
    Wait(cacheFilePath, policy);
}

CFileDescriptor CDirectoryCacheLock::OpenLockFile(const QString& lockPath)
{
    // Not following a link: a link in the lock file's place would have the client create or hold
    // whatever file it names. Not blocking: a pipe there must not hold the client up.
    CFileDescriptor file = OpenDescriptor(
        QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    const int error = errno;
    QString reason;
    struct stat st
    { };
    if (!file.IsOpen())
        reason = WhyNotOpened(lockPath, error);
    else if (::fstat(file.Get(), &st) != 0)
        reason = ErrnoText(errno);
    else if (!S_ISREG(st.st_mode))
        reason = QStringLiteral("it is not a regular file");
    else if (st.st_uid != ::geteuid())
        reason = QStringLiteral("it belongs to another user");
    if (!reason.isEmpty()) {
        m_refusal = RefusalText(lockPath, reason);
        return CFileDescriptor();
    }
    return file;
}

void CDirectoryCacheLock::TakeWhenHeld(CFileDescriptor file)
{
    m_file = std::move(file);
    m_busy = false;
}

QString CDirectoryCacheLock::StartOver(const QString& cacheFilePath)
{
    m_file = CFileDescriptor();
    m_busy = false;
    m_refusal.clear();
    return cacheFilePath.isEmpty() ? QString() : LockFilePath(cacheFilePath);
}

CDirectoryCacheLock::EAttempt CDirectoryCacheLock::TryLock(
    const QString& lockPath, const std::function<int(CFileDescriptor&)>& awaitHolder)
{
    CFileDescriptor file = OpenLockFile(lockPath);
    if (!file.IsOpen()) {
        m_busy = false;
        return EAttempt::Failed;
    }
    int error = Flock(file.Get(), LOCK_EX | LOCK_NB);
    if (error == EWOULDBLOCK && awaitHolder)
        error = awaitHolder(file);
    if (error == 0 && StillAtPath(file, QFile::encodeName(lockPath))) {
        TakeWhenHeld(std::move(file));
        return EAttempt::Held;
    }
    m_busy = error == EWOULDBLOCK || error == 0;
    if (error == 0)
        return EAttempt::Replaced;
    if (!m_busy)
        m_refusal = RefusalText(lockPath, QStringLiteral("it cannot be locked: %1").arg(ErrnoText(error)));
    return m_busy ? EAttempt::Busy : EAttempt::Failed;
}

void CDirectoryCacheLock::Open(const QString& cacheFilePath, const CLockRetryPolicy& policy)
{
    const QString lockPath = StartOver(cacheFilePath);
    if (lockPath.isEmpty())
        return;
    for (int attempt = 0; attempt < policy.attempts; ++attempt) {
        const EAttempt tried = TryLock(lockPath, {});
        // Only another holder is worth waiting for; a lock file that cannot be made at all
        // would make every load and save wait the whole rule for nothing.
        if (tried == EAttempt::Held || tried == EAttempt::Failed)
            return;
        std::this_thread::sleep_for(policy.delay);
    }
}

void CDirectoryCacheLock::Wait(const QString& cacheFilePath, const CLockWaitPolicy& policy)
{
    const QString lockPath = StartOver(cacheFilePath);
    if (lockPath.isEmpty())
        return;
    CProgressWatch watch(QFile::encodeName(cacheFilePath), policy.stuckAfter);
    const auto awaitHolder = [&](CFileDescriptor& file) { return AwaitLock(file, watch, policy.look); };
    // Held on a lock file since replaced: the new one is waited on, unless all is stuck.
    while (TryLock(lockPath, awaitHolder) == EAttempt::Replaced)
        if (watch.Stuck())
            return;
}
