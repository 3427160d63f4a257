#include "transfer/received_file_batch.h"

#include "foundation/file_attributes.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "platform/in_flight_hold.h"
#include "transfer/file_sync_queue.h"
#include "transfer/folder_sync_list.h"
#include "transfer/leftover_sweep.h"
#include "transfer/open_file_share.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <utility>

namespace {

std::atomic<CReceivedFileBatch::SyncObserver> g_observer {nullptr};

void Observe(CReceivedFileBatch::SyncStep step, const QString& path)
{
    if (const auto observer = g_observer.load())
        observer(step, path);
}

template<typename Call> auto RetryOnInterrupt(Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

constexpr int kTempNameAttempts = 16;
// Room left in a file name of 255 bytes for "." + ".~<13 digits>.tmp".
constexpr int kTempNameStemBytes = 200;
// Folders a batch keeps open; a job's files rarely lie in more. The folders of all batches leave at
// least half of the budget to the files.
constexpr size_t kOpenFolderLimit = 32;
constexpr size_t kFolderShareDivisor = 2;
// New files a batch holds open before it syncs them or hands them to the shared queue. A batch
// holds its files until it finishes where the descriptors allow: a file synced while others are
// still being linked into its folder makes the disk write the folder again for each of them, and
// holds up the links while it does. A thirty-second of what the process may open, at most 512; the
// budget bounds what all batches and the queue hold together.
size_t HeldNewFileLimit()
{
    static const size_t limit = ShareOfOpenFileLimit(32, 1, 512);
    return limit;
}

// ".<name>.~<13 base-36 digits>.tmp" beside the target: the '~' sets it apart from the names
// people give their own files, which the leftover sweep must never take for its own.
QByteArray TempNameFor(const QByteArray& name)
{
    const QString digits = QString::number(QRandomGenerator::system()->generate64(), 36);
    return '.' + name.left(kTempNameStemBytes) + ".~"
        + QStringLiteral("%1").arg(digits, 13, QLatin1Char('0')).toLatin1() + ".tmp";
}

bool IsReadOnly(mode_t mode)
{
    return (mode & 0222) == 0;
}

// An unnamed file is given its name through its /proc entry (a link by descriptor needs a privilege
// users lack); without /proc every file goes through a named temp file.
bool CanNameUnnamedFiles()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// An unnamed file in the folder, or -1 when the file system has none (the caller names a temp file).
int OpenUnnamedFile(int folderFd, mode_t mode)
{
    if (!CanNameUnnamedFiles()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return RetryOnInterrupt([&] { return ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); });
}

// Opens with open(); when no descriptor is free, makeRoom() closes what the holders of descriptors
// hold and the open is tried once more.
template<typename Open, typename MakeRoom> int OpenMakingRoom(Open open, MakeRoom makeRoom)
{
    int fd = RetryOnInterrupt(open);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        makeRoom();
        fd = RetryOnInterrupt(open);
    }
    return fd;
}

// The mode of a file new to the disk: the default, or without write bits when it is to be read-only
// (the umask applies to both).
mode_t NewFileMode(const CArrivalStamp& stamp)
{
    return stamp.readOnly == 1 ? 0444 : 0666;
}

} // namespace

void CReceivedFileBatch::SetSyncObserverForTesting(SyncObserver observer)
{
    g_observer.store(observer);
}

void CReceivedFileBatch::ObserveFolderSynced(const QString& folder)
{
    Observe(SyncStep::FolderSynced, folder);
}

CReceivedFileBatch::CReceivedFileBatch(CFolderSyncList* sharedFolders, CFileSyncQueue* sharedFiles)
    : m_sharedFolders(sharedFolders)
    , m_sharedFiles(sharedFiles)
    , m_budget(sharedFiles != nullptr ? sharedFiles->Budget() : nullptr)
{
    if (m_budget == nullptr) {
        m_ownBudget = std::make_unique<COpenFileBudget>();
        m_budget = m_ownBudget.get();
    }
    m_budget->AddHolder(*this);
}

CReceivedFileBatch::~CReceivedFileBatch()
{
    m_budget->RemoveHolder(this);
    Finish();
    // Only when memory ran out: what could not be synced is not kept open.
    for (const CPlacedFile& file : m_newFilesToSync)
        ::close(file.fd);
    m_budget->Give(m_newFilesToSync.size());
    CloseFolderFds();
}

int CReceivedFileBatch::UseKeptFolder(const QString& folder)
{
    std::lock_guard lock(m_heldLock);
    const auto found = m_folderFds.find(folder);
    if (found == m_folderFds.end())
        return -1;
    ++found->second.users;
    return found->second.fd;
}

void CReceivedFileBatch::EndFolderUse(const QString& folder) noexcept
{
    std::lock_guard lock(m_heldLock);
    if (const auto found = m_folderFds.find(folder); found != m_folderFds.end())
        --found->second.users;
}

bool CReceivedFileBatch::KeepFolderFd(const QString& folder, int fd)
{
    std::lock_guard lock(m_heldLock);
    if (m_folderFds.size() >= kOpenFolderLimit
        || !m_budget->TryTake(m_budget->Units() - m_budget->Units() / kFolderShareDivisor))
        return false;
    try {
        m_folderFds.emplace(folder, CKeptFolder {fd, 1});
    } catch (...) {
        m_budget->Give();
        throw;
    }
    return true;
}

void CReceivedFileBatch::CloseFolderFds() noexcept
{
    std::lock_guard lock(m_heldLock);
    for (const auto& [folder, kept] : m_folderFds)
        ::close(kept.fd);
    m_budget->Give(m_folderFds.size());
    m_folderFds.clear();
}

void CReceivedFileBatch::GiveBack() noexcept
{
    SyncNewFilesHere();
    std::lock_guard lock(m_heldLock);
    for (auto it = m_folderFds.begin(); it != m_folderFds.end();) {
        if (it->second.users > 0) {
            ++it;
            continue;
        }
        ::close(it->second.fd);
        m_budget->Give();
        it = m_folderFds.erase(it);
    }
}

void CReceivedFileBatch::MakeRoom() noexcept
{
    m_budget->MakeRoom();
}

void CReceivedFileBatch::NoteFolder(const QString& folder)
{
    m_foldersToSync.insert(folder);
}

void CReceivedFileBatch::NoteNewFile(const QString& target, int fd)
{
    CPlacedFile file {fd, target};
    // Held only within the batch's limit and the budget: what the batch holds goes on first, and a
    // file that then finds no unit free is synced now.
    if (HeldNewFileCount() >= HeldNewFileLimit() || !m_budget->TryTake()) {
        SyncNewFiles();
        if (!m_budget->TryTake()) {
            SyncPlaced(file, false);
            return;
        }
    }
    try {
        std::lock_guard lock(m_heldLock);
        m_newFilesToSync.push_back(std::move(file));
    } catch (...) {
        ::close(fd);
        m_budget->Give();
        throw;
    }
}

int CReceivedFileBatch::SyncPlacedFile(int fd, const QByteArray& encodedName) noexcept
{
    int error = 0;
    if (RetryOnInterrupt([&] { return ::fsync(fd); }) != 0)
        error = errno;
    struct stat placed
    { };
    const bool known = ::fstat(fd, &placed) == 0;
    if (::close(fd) != 0 && errno != EINTR && error == 0) {
        error = errno;
        // The file under the name may lack its last writes: the name goes back to what it was,
        // missing, unless something else has taken it since.
        struct stat now
        { };
        if (known && ::lstat(encodedName.constData(), &now) == 0 && now.st_dev == placed.st_dev
            && now.st_ino == placed.st_ino)
            ::unlink(encodedName.constData());
    }
    if (error == 0 && g_observer.load() != nullptr)
        Observe(SyncStep::FileSynced, QFile::decodeName(encodedName));
    return error;
}

CUnsyncedEntry CReceivedFileBatch::Unsynced(const QString& path, bool folder, int errnum)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(errnum));
    if (folder)
        return {path, true, QStringLiteral("The folder %1 did not reach the disk: %2").arg(path, reason)};
    return {path, false, QStringLiteral("%1 did not reach the disk: %2").arg(path, reason)};
}

void CReceivedFileBatch::SyncPlaced(CPlacedFile& file, bool held)
{
    const QByteArray name = QFile::encodeName(file.path);
    const int error = SyncPlacedFile(std::exchange(file.fd, -1), name);
    if (held)
        m_budget->Give();
    if (error != 0)
        NoteUnsynced(Unsynced(file.path, false, error));
}

void CReceivedFileBatch::NoteUnsynced(CUnsyncedEntry entry)
{
    if (m_sharedFiles != nullptr) {
        m_sharedFiles->NoteUnsynced(std::move(entry));
        return;
    }
    std::lock_guard lock(m_heldLock);
    m_unsynced.push_back(std::move(entry));
}

size_t CReceivedFileBatch::HeldNewFileCount() const
{
    std::lock_guard lock(m_heldLock);
    return m_newFilesToSync.size();
}

void CReceivedFileBatch::HoldAgain(std::vector<CPlacedFile>& files) noexcept
{
    std::erase_if(files, [](const CPlacedFile& file) { return file.fd < 0; });
    std::lock_guard lock(m_heldLock);
    try {
        m_newFilesToSync.reserve(m_newFilesToSync.size() + files.size());
        std::move(files.begin(), files.end(), std::back_inserter(m_newFilesToSync));
    } catch (const std::bad_alloc&) {
        for (const CPlacedFile& file : files)
            ::close(file.fd);
        m_budget->Give(files.size());
    }
    files.clear();
}

bool CReceivedFileBatch::SyncNewFiles() noexcept
{
    if (m_sharedFiles != nullptr) {
        std::vector<CPlacedFile> files;
        {
            std::lock_guard lock(m_heldLock);
            files.swap(m_newFilesToSync);
        }
        try {
            // The files go with their units: the queue gives each back when it closes the file.
            m_sharedFiles->Add(std::move(files));
        } catch (const std::bad_alloc&) {
            // Synced here below: the files the queue did not take are still in the list.
            HoldAgain(files);
        }
    }
    return SyncNewFilesHere();
}

bool CReceivedFileBatch::SyncNewFilesHere() noexcept
{
    std::vector<CPlacedFile> files;
    {
        std::lock_guard lock(m_heldLock);
        files.swap(m_newFilesToSync);
    }
    try {
        for (CPlacedFile& file : files) {
            if (file.fd >= 0)
                SyncPlaced(file, true);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for the names of what failed: the files not yet synced stay held.
        HoldAgain(files);
        return false;
    }
    return true;
}

void CReceivedFileBatch::Finish() noexcept
{
    // New files first (their blocks and inodes), then the folders that name them.
    if (!SyncNewFiles())
        return;
    try {
        if (m_sharedFolders != nullptr) {
            m_sharedFolders->Add(m_foldersToSync);
        } else {
            for (const QString& folder : m_foldersToSync) {
                if (const int error = CFolderSyncList::SyncFolder(folder); error != 0)
                    m_unsynced.push_back(Unsynced(folder, true, error));
                else
                    Observe(SyncStep::FolderSynced, folder);
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for the names of what failed: what is left stays listed for the next Finish.
        return;
    }
    m_foldersToSync.clear();
}

CUnsyncedEntryArray CReceivedFileBatch::TakeUnsynced()
{
    std::lock_guard lock(m_heldLock);
    return std::exchange(m_unsynced, {});
}

// --- one file

CReceivedFileBatch::CFile::CFile(CReceivedFileBatch& batch, const QString& target, const CArrivalStamp& stamp)
    : m_batch(batch)
    , m_target(target)
    , m_stamp(stamp)
{
    try {
        Open();
    } catch (...) {
        Release();
        throw;
    }
}

void CReceivedFileBatch::CFile::OpenFolder()
{
    m_folderFd = m_batch.UseKeptFolder(m_folder);
    if (m_folderFd >= 0)
        return;
    // The folder itself must not be a link: what it points to may lie outside the working folder.
    const QByteArray folder = QFile::encodeName(m_folder);
    m_folderFd = OpenMakingRoom(
        [&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); },
        [&] { m_batch.MakeRoom(); });
    if (m_folderFd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            struct stat st
            { };
            if (::lstat(QFile::encodeName(m_folder).constData(), &st) == 0 && S_ISLNK(st.st_mode))
                throw CKVException(QStringLiteral("The folder %1 is a symbolic link: %2 was not written.")
                                       .arg(m_folder, m_target),
                    FileError::AccessDenied);
        }
        Fail(error, m_folder);
    }
    m_ownsFolderFd = true; // until the batch keeps it
    m_ownsFolderFd = !m_batch.KeepFolderFd(m_folder, m_folderFd);
    if (m_batch.m_sweptFolders.insert(m_folder).second)
        LeftoverSweep::SweepFolder(m_folderFd);
}

void CReceivedFileBatch::CFile::Open()
{
    const QFileInfo info(m_target);
    m_folder = info.path();
    m_name = QFile::encodeName(info.fileName());
    OpenFolder();

    struct stat st
    { };
    if (::fstatat(m_folderFd, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode))
            Fail(EISDIR, m_target);
        // A link is replaced like a missing file; a pipe or device is refused as a folder is.
        if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
            ThrowFileError(FileError::AccessDenied, m_target);
        m_replacesFile = S_ISREG(st.st_mode);
        m_oldMode = st.st_mode & 0777;
        m_oldUid = st.st_uid;
        m_oldGid = st.st_gid;
        OpenNamedTemp();
    } else if (errno == ENOENT) {
        m_targetWasMissing = true;
        m_fd = OpenMakingRoom(
            [&] { return OpenUnnamedFile(m_folderFd, NewFileMode(m_stamp)); }, [&] { m_batch.MakeRoom(); });
        if (m_fd < 0)
            OpenNamedTemp();
    } else {
        Fail(errno, m_target);
    }
}

void CReceivedFileBatch::CFile::OpenNamedTemp()
{
    const mode_t createMode = m_replacesFile ? 0600 : NewFileMode(m_stamp);
    for (int attempt = 0; attempt < kTempNameAttempts && m_fd < 0; ++attempt) {
        const QByteArray tempName = TempNameFor(m_name);
        m_fd = OpenMakingRoom(
            [&] {
                return ::openat(m_folderFd, tempName.constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
            },
            [&] { m_batch.MakeRoom(); });
        if (m_fd >= 0) {
            if (InFlightHold::HoldMadeFile(m_fd, m_folderFd, tempName.constData()))
                m_tempName = tempName;
            else // a sweep took it before it was held: another name
                ::close(std::exchange(m_fd, -1));
        } else if (errno != EEXIST)
            Fail(errno, m_target);
    }
    if (m_fd < 0)
        Fail(EEXIST, m_target);
}

CReceivedFileBatch::CFile::~CFile()
{
    Release();
}

void CReceivedFileBatch::CFile::Release() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.isEmpty())
        ::unlinkat(m_folderFd, m_tempName.constData(), 0);
    m_tempName.clear();
    if (m_tempHold >= 0)
        ::close(m_tempHold);
    m_tempHold = -1;
    if (m_folderFd >= 0) {
        if (m_ownsFolderFd)
            ::close(m_folderFd);
        else
            m_batch.EndFolderUse(m_folder);
    }
    m_folderFd = -1;
    m_ownsFolderFd = false;
}

void CReceivedFileBatch::CFile::Fail(int errnum, const QString& path) const
{
    ThrowErrnoFileError(errnum, path);
    ThrowFileError(FileError::General, path); // errnum 0 maps to no error
    __builtin_unreachable(); // a non-zero code always throws
}

void CReceivedFileBatch::CFile::Write(const char* bytes, int64_t count)
{
    for (int64_t done = 0; done < count;) {
        const ssize_t n = RetryOnInterrupt(
            [&] { return ::write(m_fd, bytes + done, static_cast<size_t>(count - done)); });
        if (n < 0)
            Fail(errno, m_target);
        if (n == 0)
            Fail(ENOSPC, m_target);
        done += n;
    }
}

void CReceivedFileBatch::CFile::CommitReplacement(bool keepReadOnly)
{
    mode_t mode = m_oldMode | S_IWUSR;
    if (keepReadOnly && IsReadOnly(m_oldMode))
        mode = m_oldMode;
    if (m_stamp.readOnly == 1)
        mode &= ~mode_t(0222);
    else if (m_stamp.readOnly == 0)
        mode |= S_IWUSR;
    // Keep the old file's group (and owner, where allowed) before its bits.
    if (::fchown(m_fd, m_oldUid, m_oldGid) != 0)
        (void)::fchown(m_fd, static_cast<uid_t>(-1), m_oldGid);
    if (::fchmod(m_fd, mode) != 0)
        Fail(errno, m_target);
    if (RetryOnInterrupt([&] { return ::fsync(m_fd); }) != 0)
        Fail(errno, m_target);
    Observe(SyncStep::FileSynced, m_target);
}

uint64_t CReceivedFileBatch::CFile::StampTime()
{
    if (!m_stamp.setTime)
        return 0;
    const uint64_t fileTime = m_stamp.fileTime != 0 ? m_stamp.fileTime : GetCurrentFileTime();
    const timespec times[2] = {{0, UTIME_OMIT}, TimespecFromFileTime(fileTime)};
    // The caller stamps the file itself when this fails.
    return ::futimens(m_fd, times) == 0 ? fileTime : 0;
}

uint64_t CReceivedFileBatch::CFile::Commit(bool keepReadOnly)
{
    const uint64_t stampedTime = StampTime();
    if (m_replacesFile)
        CommitReplacement(keepReadOnly);
    else
        // Synced when the batch finishes; starting the write-back now makes that sync short.
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // A body the file layer holds for the old file would hide the new one.
    if (!ReleaseMemoryFileNoThrow(m_target) && CheckFileExistsNoThrow(m_target))
        ThrowFileError(FileError::SharingViolation, m_target);
    if (m_replacesFile) {
        // Still held in flight through a second descriptor until it is renamed.
        m_tempHold = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            Fail(errno, m_target);
    }
    // A file new to the disk takes its name still open: the batch syncs and closes it through this
    // descriptor, and takes the name back if that close fails.
    if (m_tempName.isEmpty())
        LinkUnnamed();
    else
        RenameTempOverTarget();
    Observe(SyncStep::Renamed, m_target);
    m_batch.NoteFolder(m_folder);
    if (!m_replacesFile)
        m_batch.NoteNewFile(m_target, std::exchange(m_fd, -1));
    Release();
    return stampedTime;
}

void CReceivedFileBatch::CFile::LinkUnnamed()
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd);
    if (::linkat(AT_FDCWD, self, m_folderFd, m_name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return;
    if (errno != EEXIST)
        Fail(errno, m_target);
    FailNameTaken();
}

void CReceivedFileBatch::CFile::FailNameTaken() const
{
    // Something took the name while the body arrived: it may be the user's own work, which is never
    // overwritten; the new file goes with its descriptor.
    throw CKVException(
        QStringLiteral("%1 appeared while the file was received: it was left as it is").arg(m_target),
        FileError::FileExists);
}

void CReceivedFileBatch::CFile::RenameTempOverTarget()
{
    // A file new to its folder takes only a free name; a file or link it replaces goes.
    if (m_targetWasMissing) {
        if (::renameat2(m_folderFd, m_tempName.constData(), m_folderFd, m_name.constData(), RENAME_NOREPLACE)
            == 0) {
            m_tempName.clear();
            return;
        }
        if (errno == EEXIST)
            FailNameTaken();
        // A file system without the flag: the name is taken as before.
        if (errno != EINVAL && errno != ENOSYS)
            Fail(errno, m_target);
    }
    if (::renameat(m_folderFd, m_tempName.constData(), m_folderFd, m_name.constData()) != 0)
        Fail(errno, m_target);
    m_tempName.clear();
}
