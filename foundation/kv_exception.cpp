/*
 * Turns file-error codes and errno values into exceptions with a text for the user, and makes
 * read-only files writable. An errno value is mapped to a code, the code selects a text, and the
 * path is added before CKVException is thrown. A code of 0 means success and throws nothing on
 * either route. ClearReadOnlyIfExists reports a failed change the same way.
 */
#include "foundation/kv_exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

// The UTF-8 copy is made from m_message, which is declared first and so already filled. The
// pointer that what() returns leads into that copy and is valid only while the exception lives.
CKVException::CKVException(QString message, int code)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
    , m_code(code)
{ }

QString GetFileErrorText(int code)
{
    static constexpr std::array<const char*, 15> fileTexts = {
        "The system cannot find the file specified",
        "The system cannot find the path specified",
        "The system cannot open the file",
        "Access is denied",
        "The handle is invalid",
        "The directory cannot be removed",
        "Space to store the file waiting to be printed is not available on the server",
        "The drive cannot locate a specific area or track on the disk",
        "The system cannot find the device specified",
        "The process cannot access the file because it is being used by another process",
        "The process cannot access the file because another process has locked a portion of the file",
        "There is not enough space on the disk",
        "Reached the end of the file",
        "A required privilege is not held by the client",
        "The file exists",
    };
    if (code == FileError::NoMemory)
        return QStringLiteral("Not enough storage is available to process this command");
    // The table must follow the codes 901 to 915 in order and without a gap: 904 takes index 3,
    // "Access is denied".
    if (code >= FileError::FileNotFound && code <= FileError::FileExists)
        return QString::fromLatin1(fileTexts[code - FileError::FileNotFound]);
    return QStringLiteral("General error");
}

static QString WithPath(const QString& text, const QString& path)
{
    // Both places are filled in one call, so a "%2" that happens to stand in the text or the path
    // is not replaced.
    return path.isEmpty() ? text : QStringLiteral("%1 File: %2").arg(text, path);
}

QString FormatFileErrorMessage(int code, const QString& path)
{
    return WithPath(GetFileErrorText(code), path);
}

void ThrowFileError(int code, const QString& path)
{
    if (code == 0)
        return;
    throw CKVException(FormatFileErrorMessage(code, path), code);
}

static bool ParentFolderExists(const QString& path)
{
    // Without a path there is no folder to check, and ENOENT then reads as a missing file (901).
    if (path.isEmpty())
        return true;
    return QFileInfo(QFileInfo(path).absolutePath()).isDir();
}

int MapErrnoToFileError(int errnum, const QString& path)
{
    switch (errnum) {
    case 0:
        return 0;
    case ENOENT:
        return ParentFolderExists(path) ? FileError::FileNotFound : FileError::PathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EXDEV:
    case ENODEV:
        return FileError::PathNotFound;
    case EMFILE:
    case ENFILE:
        return FileError::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    // An existing target counts as refused access (904); this mapping never gives 915.
    case EEXIST:
    case EISDIR:
    case EBUSY:
        return FileError::AccessDenied;
    case EBADF:
        // A stale descriptor reads as a file that is gone, as the invalid-handle error always has.
        return FileError::FileNotFound;
    case ENOTEMPTY:
        return FileError::RemoveCurrentDir;
    case ESPIPE:
    case EOVERFLOW:
        return FileError::BadSeek;
    case EIO:
    case ENXIO:
        return FileError::HardIo;
    case EWOULDBLOCK:
    case ETXTBSY:
        return FileError::SharingViolation;
    case ENOLCK:
    case EDEADLK:
        return FileError::LockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileError::DiskFull;
    case ECANCELED:
        return FileError::HardIo;
    default:
        return FileError::General;
    }
}

int ThrowErrnoFileError(int errnum, const QString& path)
{
    const int code = MapErrnoToFileError(errnum, path);
    if (code == 0)
        return 0;
    // Still a refused access by its code, but the user is told why: no permission would help.
    if (errnum == EROFS)
        throw CKVException(
            WithPath(QStringLiteral("The folder is read-only (a read-only file system)"), path), code);
    // The system's text is in the locale's encoding, hence the conversion from local 8-bit.
    if (code == FileError::General)
        throw CKVException(WithPath(QString::fromLocal8Bit(std::strerror(errnum)), path), code);
    ThrowFileError(code, path);
    return code;
}

uint64_t GetCurrentFileTime()
{
    // 100 ns intervals between 1601-01-01 and 1970-01-01.
    constexpr uint64_t unixEpochAsFileTime = 116444736000000000ULL;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // One millisecond is 10000 units, so a clock at 1000 ms adds 10000000 to the epoch value.
    return unixEpochAsFileTime + static_cast<uint64_t>(ms) * 10000ULL;
}

static bool IsReadOnlyMode(mode_t mode)
{
    // A write bit for anyone is enough to count as writable: 0444 is read-only, 0464 is not.
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

void ClearReadOnlyIfExists(const QString& path, bool* exists)
{
    struct stat st
    { };
    const QByteArray native = QFile::encodeName(path);
    // lstat finds a link itself, even one that leads nowhere. Any failure of lstat counts as not
    // existing.
    const bool found = !path.isEmpty() && ::lstat(native.constData(), &st) == 0;
    // Set before the mode is changed, so the caller has the answer even when the change throws.
    if (exists)
        *exists = found;
    // A link has no mode of its own, and what it leads to is not changed through it.
    if (!found || S_ISLNK(st.st_mode) || !IsReadOnlyMode(st.st_mode))
        return;
    // Only the owner's write bit is added: 0444 becomes 0644. The mask drops the file-type bits
    // and keeps the set-id and sticky bits.
    if (::chmod(native.constData(), (st.st_mode & 07777) | S_IWUSR) != 0)
        ThrowFileError(FileError::AccessDenied, path);
}

void ClearReadOnly(const QString& path)
{
    ClearReadOnlyIfExists(path, nullptr);
}
