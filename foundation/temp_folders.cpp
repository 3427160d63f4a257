// Creating and emptying folders, the temp folder and exclusive temp files.
#include "foundation/client_temp_entries.h"
#include "foundation/global_functions.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Follows links, so a link to a folder counts as a folder. Any failure of stat counts as no
// folder.
bool IsFolder(const QString& path)
{
    struct stat st
    { };
    return ::stat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Does not follow links: a link whose target is missing still exists here, though IsFolder says
// no.
bool Exists(const QString& path)
{
    struct stat st
    { };
    return ::lstat(Native(path).constData(), &st) == 0;
}

// A writable folder lets us create and remove a probe folder in it. A probe left over from an
// earlier run makes the folder count as not usable.
bool ProbeFolder(const QString& probe)
{
    if (::mkdir(Native(probe).constData(), 0700) != 0)
        return false;
    ::rmdir(Native(probe).constData());
    return true;
}

// The default temp folder is ours alone: a real folder (no link), owned by us, mode 0700.
bool MakePrivateFolder(const QString& folder)
{
    const QByteArray native = Native(folder);
    if (!Exists(folder)) {
        std::error_code error;
        // The error is not looked at, because without its parent the mkdir below fails and reports
        // it.
        std::filesystem::create_directories(std::filesystem::path(native.constData()).parent_path(), error);
        // EEXIST is accepted because the folder may have appeared since the test above; the checks
        // that follow decide whether it will do.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st
    { };
    // lstat looks at the link itself, so a link to a folder fails the folder test.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The mask takes in the set-id and sticky bits as well, so 01700 is reset to 0700 just like
    // 0755.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

int CGlobalFunctions::CreateDirectoryChain(const QString& folder)
{
    if (folder.isEmpty())
        return 0;
    if (IsFolder(folder))
        return 1;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(Native(folder).constData()), error);
    // The result depends on whether the folder is there now, not on the error code, so a folder
    // made by someone else in the meantime counts as success.
    return IsFolder(folder) ? 1 : 0;
}

int CGlobalFunctions::DeleteFolderTree(const QString& folder)
{
    // Kept from the Windows client, which listed "<folder>\*.*" and refused masks beyond the path limit.
    const QString mask = JoinLocalPath(folder, QStringLiteral("*.*"));
    // The mask is used for its length alone.
    if (mask.size() >= kMaxLocalPath)
        return 0;
    // A folder that cannot be opened, a missing one included, ends the call with 1.
    int dirFd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 1;
    ClientTempEntries::EmptyFolderAt(dirFd);
    ::close(dirFd);
    return 1;
}

// Tries the configured folder first: a missing one is created, an existing one must pass the
// probe, and anything that is no folder is passed over. Otherwise the private default folder is
// used, with configured left at 0. When both fail, folder stays empty and the result is 0.
int CGlobalFunctions::GetTempFolder(const QString& configuredFolder, QString& folder, int& configured)
{
    folder.clear();
    configured = 0;
    if (!configuredFolder.isEmpty() && configuredFolder.size() <= kMaxLocalPath - 1) {
        bool usable = false;
        if (!Exists(configuredFolder))
            usable = CreateDirectoryChain(configuredFolder) == 1;
        else if (IsFolder(configuredFolder))
            usable = ProbeFolder(JoinLocalPath(configuredFolder, QString::fromLatin1(kTempProbeFolderName)));
        if (usable) {
            folder = configuredFolder;
            configured = 1;
            return 1;
        }
    }
    QString fallback;
    if (!GetDefaultTempFolder(fallback) || !MakePrivateFolder(fallback))
        return 0;
    folder = fallback;
    return 1;
}

// Unlike GetTempFolder this creates no missing folder. The message is written only on failure.
int CGlobalFunctions::CheckTempFolder(const QString& folder, QString& message)
{
    const QString denied = QStringLiteral("Access to the folder ") + folder + QStringLiteral(" denied");
    if (!IsFolder(folder)) {
        message = denied;
        return 0;
    }
    const QString probe = JoinLocalPath(folder, QString::fromLatin1(kTempProbeFolderName));
    // The probe's path is longer than the folder's, so the limit is tested on the probe.
    if (probe.size() > kMaxLocalPath) {
        message = QStringLiteral("The folder ") + folder
            + QStringLiteral(" for temp files specified in options is not available.");
        return 0;
    }
    if (!ProbeFolder(probe)) {
        message = denied;
        return 0;
    }
    return 1;
}

// O_EXCL makes the call fail when the path already exists, even as a link. The caller owns the
// returned descriptor; on -1, errno tells the reason.
int CGlobalFunctions::CreateExclusiveFile(const QString& path, mode_t mode)
{
    int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    // open reduces the mode by the umask: 0660 under umask 022 gives 0640. fchmod sets the full
    // mode.
    if (::fchmod(fd, mode) != 0) {
        // close and unlink can change errno, so the reason is kept across them.
        int saved = errno;
        ::close(fd);
        ::unlink(Native(path).constData());
        errno = saved;
        return -1;
    }
    return fd;
}
