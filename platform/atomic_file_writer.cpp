#include "platform/atomic_file_writer.h"

#include "platform/in_flight_hold.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<CAtomicFileWriter::BeforeReplaceHook> g_beforeReplaceHook {nullptr};

constexpr int kRandomLength = 12;
constexpr int kNameAttempts = 16;
// Room left in a file name (NAME_MAX 255) for ".", ".~", the random part and ".tmp".
constexpr qsizetype kMaxNamePart = 255 - 3 - kRandomLength - 4;

// ".<name>.~": the name cut so that a temp name of a long file name still fits. The '~' before the
// random part is the marker people do not type (as in a received file's temp name): a user's own
// ".report.202312150930.tmp" beside "report" is never taken for a leftover.
QByteArray TempPrefix(const QByteArray& name)
{
    return '.' + name.left(kMaxNamePart) + ".~";
}

bool IsTempName(const QByteArray& candidate, const QByteArray& prefix)
{
    if (candidate.size() != prefix.size() + kRandomLength + 4 || !candidate.startsWith(prefix)
        || !candidate.endsWith(".tmp"))
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + kRandomLength; ++i) {
        const char c = candidate[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Random characters from the kernel's generator: a name no other user can guess in advance.
QByteArray RandomPart()
{
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char random[kRandomLength];
    size_t filled = 0;
    while (filled < sizeof random) {
        const ssize_t n = ::getrandom(random + filled, sizeof random - filled, 0);
        if (n > 0)
            filled += static_cast<size_t>(n);
        else if (errno != EINTR)
            break;
    }
    QByteArray part(kRandomLength, '0');
    for (int i = 0; i < kRandomLength; ++i)
        part[i] = kAlphabet[random[i] % 36];
    return part;
}

void SplitPath(const QString& path, QByteArray& folder, QByteArray& name)
{
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    name = native.mid(slash + 1);
}

} // namespace

CAtomicFileWriter::CAtomicFileWriter(const QString& path, Mode mode)
    : m_mode(mode)
{
    SplitPath(path, m_folder, m_name);
}

CAtomicFileWriter::~CAtomicFileWriter()
{
    Discard();
}

void CAtomicFileWriter::SetBeforeReplaceHookForTesting(BeforeReplaceHook hook)
{
    g_beforeReplaceHook.store(hook);
}

int CAtomicFileWriter::Open()
{
    if (m_name.isEmpty() || m_name == "." || m_name == "..")
        return m_name.isEmpty() ? ENOENT : EISDIR;
    m_folderFd = OpenDescriptor(m_folder.constData(), O_RDONLY | O_DIRECTORY);
    if (!m_folderFd.IsOpen())
        return errno;
    // An exact mode is set before the rename; until then only the owner can open the file.
    const mode_t createMode = m_mode.lessUmask ? m_mode.bits : 0600;
    const QByteArray prefix = TempPrefix(m_name);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QByteArray name = prefix + RandomPart() + ".tmp";
        int fd;
        do
            fd = ::openat(m_folderFd.Get(), name.constData(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            CFileDescriptor made(fd);
            // A sweep of leftovers may have taken it before it was held: another name then.
            if (!InFlightHold::HoldMadeFile(fd, m_folderFd.Get(), name.constData()))
                continue;
            m_temp = std::move(made);
            m_tempName = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int CAtomicFileWriter::Commit()
{
    if (!m_temp.IsOpen())
        return EBADF;
    int err = 0;
    if (!m_mode.lessUmask && ::fchmod(m_temp.Get(), m_mode.bits) != 0)
        err = errno;
    if (err == 0 && ::fsync(m_temp.Get()) != 0)
        err = errno;
    // Held in flight through a duplicate until the rename: the close must report on its own.
    m_hold = CFileDescriptor(::fcntl(m_temp.Get(), F_DUPFD_CLOEXEC, 0));
    if (const int closeErr = m_temp.Close(); err == 0)
        err = closeErr;
    if (err != 0) {
        Discard();
        return err;
    }
    if (const BeforeReplaceHook hook = g_beforeReplaceHook.load())
        hook(QFile::decodeName(m_folder + '/' + m_tempName));
    if (::renameat(m_folderFd.Get(), m_tempName.constData(), m_folderFd.Get(), m_name.constData()) != 0) {
        err = errno;
        Discard();
        return err;
    }
    m_tempName.clear();
    m_hold.Close();
    // The rename is in place; a folder that cannot be synced (some file systems refuse) still has it.
    ::fsync(m_folderFd.Get());
    m_folderFd.Close();
    return 0;
}

int CAtomicFileWriter::Replace(const QString& path, const QByteArray& bytes, Mode mode)
{
    CAtomicFileWriter writer(path, mode);
    if (const int err = writer.Open(); err != 0)
        return err;
    if (const int err = writer.Write(bytes); err != 0)
        return err;
    return writer.Commit();
}

void CAtomicFileWriter::Discard() noexcept
{
    m_temp.Close();
    if (!m_tempName.isEmpty() && m_folderFd.IsOpen())
        ::unlinkat(m_folderFd.Get(), m_tempName.constData(), 0);
    m_tempName.clear();
    m_hold.Close();
}

void CAtomicFileWriter::RemoveStaleTempFiles(const QString& path, std::chrono::seconds minAge)
{
    QByteArray folder, name;
    SplitPath(path, folder, name);
    if (name.isEmpty())
        return;
    CFileDescriptor folderFd = OpenDescriptor(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (!folderFd.IsOpen())
        return;
    // fdopendir takes over the descriptor it is given; keep ours for the stat and unlink calls.
    DIR* listing = ::fdopendir(::fcntl(folderFd.Get(), F_DUPFD_CLOEXEC, 0));
    if (!listing)
        return;
    const QByteArray prefix = TempPrefix(name);
    const time_t newest = ::time(nullptr) - static_cast<time_t>(minAge.count());
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray candidate(entry->d_name);
        if (!IsTempName(candidate, prefix))
            continue;
        struct stat st
        { };
        if (::fstatat(folderFd.Get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_mtim.tv_sec > newest)
            continue;
        // A live writer's, held in flight, stays whatever its age.
        InFlightHold::RemoveUnlessHeld(folderFd.Get(), entry->d_name);
    }
    ::closedir(listing);
}
