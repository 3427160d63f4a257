#include "foundation/disk_file.h"
#include "foundation/disk_file_replacement.h"
#include "foundation/file_attributes.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "platform/atomic_file_writer.h"
#include "platform/file_descriptor.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// 0 when stat() succeeded, otherwise its errno.
int StatPath(const QString& path, struct stat& st)
{
    if (path.isEmpty())
        return ENOENT;
    return ::stat(Native(path).constData(), &st) == 0 ? 0 : errno;
}

// lstat() of the path itself; 0 or its errno.
int LstatPath(const QString& path, struct stat& st)
{
    if (path.isEmpty())
        return ENOENT;
    return ::lstat(Native(path).constData(), &st) == 0 ? 0 : errno;
}

// chmod() that never follows a symbolic link: a link swapped in after the caller looked is left
// alone. 0 or the errno of the failing call.
int ChangeModeNoFollow(const QByteArray& native, mode_t mode)
{
    if (::fchmodat(AT_FDCWD, native.constData(), mode, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    if (errno != EOPNOTSUPP)
        return errno;
    // The C library answers so for a link, and for every file where /proc is not mounted.
    struct stat st
    { };
    if (::lstat(native.constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return 0;
    return ::chmod(native.constData(), mode) == 0 ? 0 : errno;
}

// The times of a path that does not exist fail as a missing file, even where its folder is missing
// too; other stat() errors are mapped as usual.
void ThrowStatError(int err, const QString& path)
{
    if (err == ENOENT || err == ENOTDIR)
        ThrowFileError(FileError::FileNotFound, path);
    ThrowErrnoFileError(err, path);
}

// A folder is refused as before (904); so is a pipe, socket or device, which a copy could wait on
// for ever.
void ThrowUnlessRegular(const struct stat& st, const QString& path)
{
    if (S_ISDIR(st.st_mode))
        ThrowErrnoFileError(EISDIR, path);
    if (!S_ISREG(st.st_mode))
        ThrowFileError(FileError::AccessDenied, path);
}

// Copies every byte of in to out; 0 or the errno of the failing call.
int CopyDescriptor(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        size_t got = 0;
        if (const int err = ReadAll(in, buffer, sizeof buffer, got); err != 0)
            return err;
        if (const int err = WriteAll(out, buffer, got); err != 0)
            return err;
        if (got < sizeof buffer)
            return 0;
    }
}

// The content, permission bits and modification time of source onto the open target.
int CopyContentAndTime(int source, int target, const struct stat& sourceStat, bool copyMode)
{
    if (const int err = CopyDescriptor(source, target); err != 0)
        return err;
    if (copyMode && ::fchmod(target, sourceStat.st_mode & 07777) != 0)
        return errno;
    const timespec times[2] = {{0, UTIME_OMIT}, sourceStat.st_mtim};
    if (::futimens(target, times) != 0)
        return errno;
    return 0;
}

// Moves a regular file to another file system: a copy beside the target, synced, renamed over the
// target, then the source is deleted. The target is replaced whole or not at all.
void CopyAcrossDevices(const QString& from, const QString& to)
{
    const QByteArray nativeFrom = Native(from);
    const CFileDescriptor source = OpenDescriptor(nativeFrom.constData(), O_RDONLY | O_NONBLOCK);
    if (!source.IsOpen())
        ThrowErrnoFileError(errno, from);
    struct stat st
    { };
    if (::fstat(source.Get(), &st) != 0)
        ThrowErrnoFileError(errno, from);
    if (!S_ISREG(st.st_mode))
        ThrowErrnoFileError(EXDEV, from);

    CAtomicFileWriter target(to, CAtomicFileWriter::Mode::Exactly(st.st_mode & 07777));
    int err = target.Open();
    if (err == 0)
        err = CopyContentAndTime(source.Get(), target.Descriptor(), st, false);
    if (err == 0)
        err = target.Commit();
    if (err != 0)
        ThrowErrnoFileError(err, to);
    if (::unlink(nativeFrom.constData()) != 0)
        ThrowErrnoFileError(errno, from);
}

// rename() that refuses an existing target; EEXIST when there is one.
int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: check, then rename.
    struct stat st
    { };
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}
} // namespace

uint64_t GetDiskFileSize(const QString& path)
{
    // O_NONBLOCK: a pipe or device must not hang a size query.
    const CFileDescriptor fd = OpenDescriptor(Native(path).constData(), O_RDONLY | O_NONBLOCK);
    if (path.isEmpty() || !fd.IsOpen())
        ThrowErrnoFileError(path.isEmpty() ? ENOENT : errno, path);
    struct stat st
    { };
    if (::fstat(fd.Get(), &st) != 0)
        ThrowErrnoFileError(errno, path);
    if (S_ISDIR(st.st_mode))
        ThrowErrnoFileError(EISDIR, path);
    return static_cast<uint64_t>(st.st_size);
}

uint64_t GetDiskFileTime(const QString& path)
{
    struct stat st
    { };
    if (const int err = StatPath(path, st); err != 0)
        ThrowStatError(err, path);
    return FileTimeFromTimespec(st.st_mtim);
}

void SetDiskFileTime(const QString& path, uint64_t lastWriteTime)
{
    struct stat st
    { };
    if (const int err = LstatPath(path, st); err != 0)
        ThrowStatError(err, path);
    if (S_ISLNK(st.st_mode))
        return;
    const timespec times[2] = {{0, UTIME_OMIT}, TimespecFromFileTime(lastWriteTime)};
    if (::utimensat(AT_FDCWD, Native(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ThrowErrnoFileError(errno, path);
}

uint32_t GetDiskFileAttributes(const QString& path)
{
    struct stat st
    { };
    if (StatPath(path, st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return FileAttributesFromMode(st.st_mode, path);
}

uint32_t GetDiskFileAttributesOrThrow(const QString& path)
{
    struct stat st
    { };
    if (const int err = StatPath(path, st); err != 0)
        ThrowErrnoFileError(err, path);
    return FileAttributesFromMode(st.st_mode, path);
}

void SetDiskFileAttributes(const QString& path, uint32_t attributes)
{
    if (attributes == INVALID_FILE_ATTRIBUTES)
        ThrowErrnoFileError(EINVAL, path);
    struct stat st
    { };
    if (const int err = LstatPath(path, st); err != 0)
        ThrowErrnoFileError(err, path);
    if (S_ISLNK(st.st_mode))
        return;
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~kWriteBits;
    else if ((mode & kWriteBits) == 0)
        mode |= S_IWUSR;
    if (mode == (st.st_mode & 07777))
        return;
    if (const int err = ChangeModeNoFollow(Native(path), mode); err != 0)
        ThrowErrnoFileError(err, path);
}

void DiskCopyFile(const QString& from, const QString& to, bool failIfExists)
{
    struct stat targetStat
    { };
    const bool existed = StatPath(to, targetStat) == 0;
    if (existed && failIfExists)
        ThrowErrnoFileError(EEXIST, to);

    // O_NONBLOCK: the open of a pipe must not wait for a writer; regular files ignore it.
    const CFileDescriptor source = OpenDescriptor(Native(from).constData(), O_RDONLY | O_NONBLOCK);
    if (!source.IsOpen())
        ThrowErrnoFileError(errno, from);
    struct stat sourceStat
    { };
    if (::fstat(source.Get(), &sourceStat) != 0)
        ThrowErrnoFileError(errno, from);
    ThrowUnlessRegular(sourceStat, from);
    // A copy onto the source itself (or a hard link of it) is refused.
    if (existed && targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
        ThrowErrnoFileError(ETXTBSY, to);

    // The copy replaces an existing target whole; the target keeps its own permission bits.
    CAtomicFileWriter::RemoveStaleTempFiles(to, CAtomicFileWriter::kUnlockedLeftoverAge);
    CDiskFileReplacement target(to);
    if (!target.TargetExisted())
        target.SetMode(sourceStat.st_mode);
    if (const int err = CopyDescriptor(source.Get(), target.Descriptor()); err != 0)
        ThrowErrnoFileError(err, to);
    const timespec times[2] = {{0, UTIME_OMIT}, sourceStat.st_mtim};
    if (::futimens(target.Descriptor(), times) != 0)
        ThrowErrnoFileError(errno, to);
    target.Commit();
}

void DiskMoveFile(const QString& from, const QString& to, uint32_t flags)
{
    const uint32_t saved = GetDiskFileAttributes(to);
    const bool existed = saved != INVALID_FILE_ATTRIBUTES;
    const QByteArray nativeFrom = Native(from);
    const QByteArray nativeTo = Native(to);
    if (from.isEmpty() || to.isEmpty())
        ThrowErrnoFileError(ENOENT, from);
    if (from == to) {
        struct stat st
        { };
        if (const int err = StatPath(from, st); err != 0)
            ThrowErrnoFileError(err, from);
        return;
    }
    if (existed && !(flags & MOVEFILE_REPLACE_EXISTING))
        ThrowErrnoFileError(EEXIST, from);
    if (existed)
        ClearReadOnly(to);
    int err = (flags & MOVEFILE_REPLACE_EXISTING)
        ? (::rename(nativeFrom.constData(), nativeTo.constData()) == 0 ? 0 : errno)
        : RenameNoReplace(nativeFrom, nativeTo);
    if (err == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
        try {
            CopyAcrossDevices(from, to);
            err = 0;
        } catch (...) {
            if (existed && GetDiskFileAttributes(to) != INVALID_FILE_ATTRIBUTES)
                SetDiskFileAttributes(to, saved);
            throw;
        }
    }
    if (err != 0) {
        if (existed && GetDiskFileAttributes(to) != INVALID_FILE_ATTRIBUTES)
            SetDiskFileAttributes(to, saved);
        ThrowErrnoFileError(err, from);
    }
    if (existed)
        SetDiskFileAttributes(to, saved);
}

void DiskDeleteFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QByteArray native = Native(path);
    struct stat st
    { };
    if (::lstat(native.constData(), &st) != 0)
        return;
    if (::unlink(native.constData()) != 0)
        ThrowErrnoFileError(errno, path);
}

void TakeDiskFileMode(const QString& targetPath, const QString& tempPath) noexcept
{
    struct stat target
    { };
    struct stat temp
    { };
    const QByteArray nativeTemp = Native(tempPath);
    if (::lstat(Native(targetPath).constData(), &target) != 0 || !S_ISREG(target.st_mode)
        || ::lstat(nativeTemp.constData(), &temp) != 0 || !S_ISREG(temp.st_mode))
        return;
    ::chmod(nativeTemp.constData(), target.st_mode & 07777);
}
