#include "workspace/directory_cache_lock.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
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

void NoteWakeUp(int)
{ }

// The signal that ends a blocked wait on a lock at each look: one of the real-time signals no other
// code of the process has taken, with a handler that does nothing and no restart, so that the wait
// returns EINTR. 0 when none is free.
int WakeSignal()
{
    static const int signal = [] {
        for (int candidate = SIGRTMAX - 1; candidate > SIGRTMIN + 1; --candidate) {
            struct sigaction current
            { };
            if (::sigaction(candidate, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
                || (current.sa_flags & SA_SIGINFO) != 0)
                continue;
            struct sigaction wake
            { };
            wake.sa_handler = &NoteWakeUp;
            sigemptyset(&wake.sa_mask);
            wake.sa_flags = 0;
            if (::sigaction(candidate, &wake, nullptr) == 0)
                return candidate;
        }
        return 0;
    }();
    return signal;
}

// Wakes the calling thread from a blocked wait every period, by a timer of its own that sends it
// WakeSignal(), for as long as it lives. Nothing outlives it: the timer is deleted, and the thread's
// signal mask is as it was.
class CWaitWaker
{
public:
    explicit CWaitWaker(std::chrono::milliseconds period)
    {
        const int signal = WakeSignal();
        if (signal == 0)
            return;
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, signal);
        if (::pthread_sigmask(SIG_UNBLOCK, &wake, &m_mask) != 0)
            return;
        m_maskSet = true;
        struct sigevent event
        { };
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signal;
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0)
            return;
        m_timerMade = true;
        const auto ns = std::chrono::nanoseconds(std::max(period, std::chrono::milliseconds(1))).count();
        struct itimerspec every
        { };
        every.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        every.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        every.it_interval = every.it_value;
        m_armed = ::timer_settime(m_timer, 0, &every, nullptr) == 0;
    }
    ~CWaitWaker()
    {
        // A signal of the timer that is still on its way reaches the thread on its return from the
        // delete, while it is unblocked: none is left for later calls of the thread.
        if (m_timerMade)
            ::timer_delete(m_timer);
        if (m_maskSet)
            ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }
    CWaitWaker(const CWaitWaker&) = delete;
    CWaitWaker& operator=(const CWaitWaker&) = delete;

    bool Armed() const { return m_armed; }

private:
    timer_t m_timer {};
    sigset_t m_mask {};
    bool m_maskSet = false;
    bool m_timerMade = false;
    bool m_armed = false;
};

// Waits on the lock of file: 0 once it is held (in file), EWOULDBLOCK when its holder is stuck, or
// the error of the wait. The wait is blocked in the kernel, queued with the other waiters, so that it
// gets the lock when a holder lets go; it is woken every look to see whether the holder is stuck,
// and leaves no thread or descriptor behind when it gives up.
int AwaitLock(CFileDescriptor& file, CProgressWatch& watch, std::chrono::milliseconds look)
{
    const CWaitWaker waker(look);
    for (;;) {
        if (waker.Armed()) {
            if (::flock(file.Get(), LOCK_EX) == 0)
                return 0;
            if (errno != EINTR)
                return errno;
        } else {
            // No timer to wake the wait: look again now and then.
            std::this_thread::sleep_for(look);
            if (const int error = Flock(file.Get(), LOCK_EX | LOCK_NB); error != EWOULDBLOCK)
                return error;
        }
        if (watch.Stuck())
            return EWOULDBLOCK;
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
