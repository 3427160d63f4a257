#include "transfer/received_file_batch.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "transfer/leftover_sweep.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

void CReceivedFileBatch::SetSyncObserverForTesting(SyncObserver observer)
{
    g_observer.store(observer);
}

CReceivedFileBatch::~CReceivedFileBatch()
{
    Finish();
}

void CReceivedFileBatch::NoteFolder(const QString& folder)
{
    m_foldersToSync.insert(folder);
}

void CReceivedFileBatch::NoteNewFile(const QString& target)
{
    m_newFilesToSync.push_back(target);
}

void CReceivedFileBatch::Finish() noexcept
{
    // New files first (their blocks and inodes), then the folders that name them. A file is synced
    // through the name it was renamed to, never through a link put there since.
    for (const QString& file : m_newFilesToSync) {
        const int fd
            = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st
        { };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            RetryOnInterrupt([&] { return ::fsync(fd); });
            Observe(SyncStep::FileSynced, file);
        }
        ::close(fd);
    }
    m_newFilesToSync.clear();
    for (const QString& folder : m_foldersToSync) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fsync(fd);
        ::close(fd);
        Observe(SyncStep::FolderSynced, folder);
    }
    m_foldersToSync.clear();
}

// --- one file

CReceivedFileBatch::CFile::CFile(CReceivedFileBatch& batch, const QString& target)
    : m_batch(batch)
    , m_target(target)
{
    try {
        Open();
    } catch (...) {
        Release();
        throw;
    }
}

void CReceivedFileBatch::CFile::Open()
{
    CReceivedFileBatch& batch = m_batch;
    const QFileInfo info(m_target);
    m_folder = info.path();
    m_name = QFile::encodeName(info.fileName());
    // The folder itself must not be a link: what it points to may lie outside the working folder.
    m_folderFd = RetryOnInterrupt([&] {
        return ::open(
            QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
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
    if (batch.m_sweptFolders.insert(m_folder).second)
        LeftoverSweep::SweepFolder(m_folderFd);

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
    } else if (errno != ENOENT) {
        Fail(errno, m_target);
    }

    const mode_t createMode = m_replacesFile ? 0600 : 0666;
    for (int attempt = 0; attempt < kTempNameAttempts && m_fd < 0; ++attempt) {
        m_tempName = TempNameFor(m_name);
        m_fd = RetryOnInterrupt([&] {
            return ::openat(m_folderFd, m_tempName.constData(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        });
        if (m_fd < 0 && errno != EEXIST)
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
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlinkat(m_folderFd, m_tempName.constData(), 0);
        m_fd = -1;
    }
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        m_folderFd = -1;
    }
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

void CReceivedFileBatch::CFile::Commit(bool keepReadOnly)
{
    if (m_replacesFile) {
        mode_t mode = m_oldMode | S_IWUSR;
        if (keepReadOnly && IsReadOnly(m_oldMode))
            mode = m_oldMode;
        // Keep the old file's group (and owner, where allowed) before its bits.
        if (::fchown(m_fd, m_oldUid, m_oldGid) != 0)
            (void)::fchown(m_fd, static_cast<uid_t>(-1), m_oldGid);
        if (::fchmod(m_fd, mode) != 0)
            Fail(errno, m_target);
        if (RetryOnInterrupt([&] { return ::fsync(m_fd); }) != 0)
            Fail(errno, m_target);
        Observe(SyncStep::FileSynced, m_target);
    } else {
        // Synced when the batch finishes; starting the write-back now makes that sync short.
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlinkat(m_folderFd, m_tempName.constData(), 0);
        Fail(error, m_target);
    }
    // A body the file layer holds for the old file would hide the new one.
    if (!ReleaseMemoryFileNoThrow(m_target) && CheckFileExistsNoThrow(m_target)) {
        ::unlinkat(m_folderFd, m_tempName.constData(), 0);
        ThrowFileError(FileError::SharingViolation, m_target);
    }
    if (::renameat(m_folderFd, m_tempName.constData(), m_folderFd, m_name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(m_folderFd, m_tempName.constData(), 0);
        Fail(error, m_target);
    }
    Observe(SyncStep::Renamed, m_target);
    m_batch.NoteFolder(m_folder);
    if (!m_replacesFile)
        m_batch.NoteNewFile(m_target);
}
