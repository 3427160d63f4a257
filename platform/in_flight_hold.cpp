#include "platform/in_flight_hold.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InFlightHold {
namespace {

// The lock call failed because the file system keeps no such locks: files are judged by age.
bool NoLocksKept(int error)
{
    return error == EINVAL || error == ENOLCK;
}

enum class LockOutcome { Taken, Held, NoLocksKept };

LockOutcome TryLock(int fd, short type)
{
    struct flock lock
    { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return LockOutcome::Taken;
    return NoLocksKept(errno) ? LockOutcome::NoLocksKept : LockOutcome::Held;
}

// Whether the lock of the given type on the whole of fd was had (or no locks are kept at all).
bool TakeLock(int fd, short type)
{
    return TryLock(fd, type) != LockOutcome::Held;
}

// Whether name in folderFd is still the file whose status is given.
bool NamesFile(int folderFd, const char* name, const struct stat& file)
{
    struct stat named
    { };
    return ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == file.st_ino
        && named.st_dev == file.st_dev;
}

} // namespace

bool HoldMadeFile(int fd, int folderFd, const char* name) noexcept
{
    // Refused while a sweep holds the file to remove it; after it has, the name is gone.
    struct stat made
    { };
    return TakeLock(fd, F_WRLCK) && ::fstat(fd, &made) == 0 && NamesFile(folderFd, name, made);
}

namespace {

bool Remove(int folderFd, const char* name, bool lockProofRequired) noexcept
{
    const CFileDescriptor file(
        ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen())
        return errno == ENOENT;
    struct stat held
    { };
    if (::fstat(file.Get(), &held) != 0 || !S_ISREG(held.st_mode))
        return false;
    // Held here until the descriptor goes, after the unlink: a writer that comes to hold its file
    // meanwhile finds it held or its name gone. Something made under the name since is not this file.
    const LockOutcome lock = TryLock(file.Get(), F_RDLCK);
    if (lock == LockOutcome::Held || (lock == LockOutcome::NoLocksKept && lockProofRequired)
        || !NamesFile(folderFd, name, held))
        return false;
    return ::unlinkat(folderFd, name, 0) == 0 || errno == ENOENT;
}

} // namespace

bool RemoveUnlessHeld(int folderFd, const char* name) noexcept
{
    return Remove(folderFd, name, false);
}

bool RemoveIfProvedUnheld(int folderFd, const char* name) noexcept
{
    return Remove(folderFd, name, true);
}

} // namespace InFlightHold
