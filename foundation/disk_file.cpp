#include "foundation/disk_file.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "platform/file_descriptor.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CDiskFile::~CDiskFile()
{
    Close();
}

// Runs a system call again for as long as a signal interrupts it; returns its last result.
template<typename Call> static auto RetryOnInterrupt(Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

static int OpenModeOf(uint32_t openFlags)
{
    int mode = O_CLOEXEC;
    switch (openFlags & CLocalFile::kAccessMask) {
    case CLocalFile::modeWrite:
        mode |= O_WRONLY;
        break;
    case CLocalFile::modeReadWrite:
        mode |= O_RDWR;
        break;
    default:
        mode |= O_RDONLY;
        break;
    }
    if (openFlags & CLocalFile::modeCreate)
        mode |= O_CREAT;
    if (openFlags & CLocalFile::modeCreateNew)
        mode |= O_CREAT | O_EXCL | O_NOFOLLOW;
    if (openFlags & CLocalFile::modeNoFollow)
        mode |= O_NOFOLLOW;
    return mode;
}

static mode_t PermissionsOf(uint32_t openFlags)
{
    return (openFlags & CLocalFile::modeCreateNew) ? 0600 : 0666;
}

// The flock() hold that stands in for a share mode; 0 for none.
static int FlockOf(uint32_t openFlags)
{
    const uint32_t share = openFlags & CLocalFile::kShareMask;
    const uint32_t access = openFlags & CLocalFile::kAccessMask;
    if (share == CLocalFile::shareDenyNone)
        return 0;
    const bool reads = access == CLocalFile::modeRead || access == CLocalFile::kAccessMask;
    if (share == CLocalFile::shareDenyWrite && reads)
        return LOCK_SH;
    return LOCK_EX;
}

void CDiskFile::Open(const QString& path, uint32_t openFlags)
{
    Close();
    const QByteArray native = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a pipe waits for its other end, perhaps for ever. A pipe, socket
    // or device is refused as a file that cannot be opened (904, as a folder is); ENXIO is a pipe
    // without a reader or a socket, refused before a descriptor exists.
    const int fd = RetryOnInterrupt([&] {
        return ::open(native.constData(), OpenModeOf(openFlags) | O_NONBLOCK, PermissionsOf(openFlags));
    });
    if (fd < 0 && errno == ENXIO)
        ThrowFileError(FileError::AccessDenied, path);
    if (fd < 0)
        ThrowErrnoFileError(errno, path);
    m_fd = fd;
    m_path = path;
    struct stat st
    { };
    if (::fstat(m_fd, &st) != 0)
        ThrowErrno(errno);
    if (S_ISDIR(st.st_mode))
        ThrowErrno(EISDIR);
    if (!S_ISREG(st.st_mode))
        ThrowErrno(EACCES);
    const int statusFlags = ::fcntl(m_fd, F_GETFL);
    if (statusFlags < 0 || ::fcntl(m_fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0)
        ThrowErrno(errno);
    if (const int hold = FlockOf(openFlags); hold != 0) {
        if (RetryOnInterrupt([&] { return ::flock(m_fd, hold | LOCK_NB); }) != 0)
            ThrowErrno(errno);
    }
    // A create truncates only once the share hold is ours, so a file in use is never emptied.
    const bool truncate = (openFlags & CLocalFile::modeCreate) && !(openFlags & CLocalFile::modeNoTruncate);
    if (truncate && st.st_size != 0 && ::ftruncate(m_fd, 0) != 0)
        ThrowErrno(errno);
}

void CDiskFile::ThrowErrno(int errnum) const
{
    const QString path = m_path;
    const_cast<CDiskFile*>(this)->Close();
    ThrowErrnoFileError(errnum, path);
    ThrowFileError(FileError::General, path);
    std::abort();
}

void CDiskFile::Close() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

int64_t CDiskFile::Read(void* buffer, int64_t count)
{
    size_t got = 0;
    if (const int err = ReadAll(m_fd, buffer, static_cast<size_t>(count), got); err != 0)
        ThrowErrnoFileError(err, m_path);
    return static_cast<int64_t>(got);
}

void CDiskFile::Write(const void* buffer, int64_t count)
{
    if (const int err = WriteAll(m_fd, buffer, static_cast<size_t>(count)); err != 0)
        ThrowErrnoFileError(err, m_path);
}

int64_t CDiskFile::Seek(int64_t offset, int origin)
{
    int whence;
    switch (origin) {
    case CLocalFile::begin:
        whence = SEEK_SET;
        break;
    case CLocalFile::current:
        whence = SEEK_CUR;
        break;
    case CLocalFile::end:
        whence = SEEK_END;
        break;
    default:
        ThrowErrnoFileError(EINVAL, m_path);
        return -1;
    }
    const off_t result = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    // With a valid origin, lseek() refuses only a target before the start of the file.
    if (result < 0 && errno == EINVAL)
        ThrowFileError(FileError::BadSeek, m_path);
    if (result < 0)
        ThrowErrnoFileError(errno, m_path);
    return result;
}

uint64_t CDiskFile::GetPosition()
{
    return static_cast<uint64_t>(Seek(0, CLocalFile::current));
}

uint64_t CDiskFile::GetLength()
{
    struct stat st
    { };
    if (::fstat(m_fd, &st) != 0)
        ThrowErrnoFileError(errno, m_path);
    return static_cast<uint64_t>(st.st_size);
}

void CDiskFile::Sync()
{
    if (::fsync(m_fd) != 0)
        ThrowErrnoFileError(errno, m_path);
}
