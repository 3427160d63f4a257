#include "foundation/disk_file_replacement.h"

#include "foundation/kv_exception.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::atomic<CDiskFileReplacement::BeforeReplaceHook> g_beforeReplaceHook {nullptr};

constexpr int kTempNameAttempts = 100;

template<typename Call> auto RetryOnInterrupt(Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// The file a write to path lands in: the target of a symbolic link that points to one.
QByteArray ResolvedTarget(const QByteArray& path)
{
    struct stat st
    { };
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return path;
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}
} // namespace

CDiskFileReplacement::CDiskFileReplacement(const QString& path, Hold hold)
    : m_path(path)
    , m_target(ResolvedTarget(QFile::encodeName(path)))
{
    if (path.isEmpty())
        ThrowErrnoFileError(ENOENT, path);
    OpenTarget(hold);
    CreateTemp();
}

CDiskFileReplacement::~CDiskFileReplacement()
{
    Discard();
}

void CDiskFileReplacement::SetBeforeReplaceHookForTesting(BeforeReplaceHook hook)
{
    g_beforeReplaceHook.store(hook);
}

void CDiskFileReplacement::OpenTarget(Hold hold)
{
    struct stat st
    { };
    if (::stat(m_target.constData(), &st) != 0) {
        if (errno == ENOENT)
            return;
        Fail(errno);
    }
    if (S_ISDIR(st.st_mode))
        Fail(EISDIR);
    // Only a regular file is replaced; a pipe or device is refused as a folder is.
    if (!S_ISREG(st.st_mode))
        ThrowFileError(FileError::AccessDenied, m_path);
    m_targetExisted = true;
    m_mode = st.st_mode & 07777;
    m_uid = st.st_uid;
    m_gid = st.st_gid;
    if (hold == Hold::None)
        return;
    m_holdFd = RetryOnInterrupt(
        [&] { return ::open(m_target.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC); });
    // A file that may be written but not read is held through a write descriptor instead.
    if (m_holdFd < 0 && errno == EACCES)
        m_holdFd = RetryOnInterrupt(
            [&] { return ::open(m_target.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC); });
    if (m_holdFd < 0)
        Fail(errno);
    if (RetryOnInterrupt([&] { return ::flock(m_holdFd, LOCK_EX | LOCK_NB); }) != 0)
        Fail(errno);
}

void CDiskFileReplacement::CreateTemp()
{
    const QFileInfo target(QFile::decodeName(m_target));
    const QString prefix
        = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.');
    // A new file gets the default mode (0666 less the umask); an old file's bits are set after.
    const mode_t createMode = m_targetExisted ? 0600 : 0666;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate(), 36);
        QByteArray temp = QFile::encodeName(prefix + suffix + QStringLiteral(".tmp"));
        const int fd = RetryOnInterrupt([&] {
            return ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        });
        if (fd >= 0) {
            m_fd = fd;
            m_temp = std::move(temp);
            return;
        }
        if (errno != EEXIST)
            Fail(errno);
    }
    Fail(EEXIST);
}

void CDiskFileReplacement::SetMode(mode_t mode)
{
    m_mode = mode & 07777;
    m_modeSet = true;
}

void CDiskFileReplacement::Write(const void* bytes, int64_t count)
{
    const auto* in = static_cast<const char*>(bytes);
    for (int64_t done = 0; done < count;) {
        const ssize_t n
            = RetryOnInterrupt([&] { return ::write(m_fd, in + done, static_cast<size_t>(count - done)); });
        if (n < 0)
            Fail(errno);
        if (n == 0)
            Fail(ENOSPC);
        done += n;
    }
}

void CDiskFileReplacement::Commit()
{
    if (m_targetExisted && (m_uid != ::geteuid() || m_gid != ::getegid())) {
        // Keeping the old owner needs privilege; without it the file becomes the writer's.
        if (::fchown(m_fd, m_uid, m_gid) != 0)
            static_cast<void>(::fchown(m_fd, static_cast<uid_t>(-1), m_gid));
    }
    if ((m_targetExisted || m_modeSet) && ::fchmod(m_fd, m_mode) != 0)
        Fail(errno);
    if (::fsync(m_fd) != 0)
        Fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        Fail(errno);
    if (const BeforeReplaceHook hook = g_beforeReplaceHook.load())
        hook(QFile::decodeName(m_temp));
    if (::rename(m_temp.constData(), m_target.constData()) != 0)
        Fail(errno);
    m_temp.clear();
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    Discard();
}

void CDiskFileReplacement::Discard() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
    if (m_holdFd >= 0)
        ::close(m_holdFd);
    m_holdFd = -1;
}

void CDiskFileReplacement::Fail(int errnum)
{
    Discard();
    ThrowErrnoFileError(errnum, m_path);
    ThrowFileError(FileError::General, m_path);
    std::abort();
}
