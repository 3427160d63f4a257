#include "tests/support/sync_recorder.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_recording {false};
std::mutex g_mutex;
std::vector<SyncRecorder::Event> g_events;

template<typename Function> Function Real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

QString PathOfDescriptor(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? QString::fromLocal8Bit(target, length) : QString();
}

// A path as the kernel names it: the folder resolved, the last part kept (it may not exist yet).
QString Resolved(int dirFd, const char* path)
{
    QString full = QString::fromLocal8Bit(path);
    if (!full.startsWith(u'/')) {
        const QString base
            = dirFd == AT_FDCWD ? QFileInfo(QStringLiteral(".")).absoluteFilePath() : PathOfDescriptor(dirFd);
        full = base + u'/' + full;
    }
    const QFileInfo info(full);
    const QString folder = info.absolutePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return (canonical.isEmpty() ? folder : canonical) + u'/' + info.fileName();
}

void Record(SyncRecorder::Event event)
{
    std::lock_guard lock(g_mutex);
    g_events.push_back(std::move(event));
}

// The names unnamed files were linked under, by device and inode: a descriptor of such a file names
// it "<folder>/#<inode> (deleted)" even once it has a name.
std::map<std::pair<dev_t, ino_t>, QString> g_linkedNames;

void NoteLinkedName(int fromDir, const char* from, int flags, const QString& to)
{
    struct stat st
    { };
    if (::fstatat(fromDir, from, &st, (flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return;
    std::lock_guard lock(g_mutex);
    g_linkedNames[{st.st_dev, st.st_ino}] = to;
}

// The path of the file fd refers to, as the kernel names it, or the name it was linked under.
QString NameOfDescriptor(int fd)
{
    const QString path = PathOfDescriptor(fd);
    struct stat st
    { };
    if (!path.endsWith(QStringLiteral(" (deleted)")) || ::fstat(fd, &st) != 0)
        return path;
    std::lock_guard lock(g_mutex);
    const auto linked = g_linkedNames.find({st.st_dev, st.st_ino});
    return linked != g_linkedNames.end() ? linked->second : path;
}

void RecordSync(int fd)
{
    if (g_recording)
        Record({SyncRecorder::Event::Sync, NameOfDescriptor(fd), {}});
}

std::atomic<bool> g_hooked {false};
BeforeRenameHook::Hook g_hook;

void RecordRename(int fromDir, const char* from, int toDir, const char* to)
{
    if (g_recording)
        Record({SyncRecorder::Event::Rename, Resolved(fromDir, from), Resolved(toDir, to)});
    if (g_hooked)
        g_hook(Resolved(fromDir, from), Resolved(toDir, to));
}

std::atomic<bool> g_failing {false};
std::mutex g_failingLock;
std::vector<QByteArray> g_failingSyncs;
std::vector<QByteArray> g_failingCloses;
int g_failingErrno = 0;
std::atomic<int> g_failedCalls {0};

// Whether the file open at fd is named directly in folder (given with its trailing '/'), as the
// kernel names it.
bool InFolder(int fd, const QByteArray& folder)
{
    const QString resolved = QFileInfo(QFile::decodeName(folder)).canonicalFilePath() + u'/';
    const QString path = PathOfDescriptor(fd);
    return path.startsWith(resolved) && !path.mid(resolved.size()).contains(u'/');
}

// Whether the call on fd is to fail (and errno then set); false outside a FailingDiskWrites.
bool FailsOnDisk(int fd, bool isClose)
{
    if (!g_failing)
        return false;
    std::lock_guard lock(g_failingLock);
    const std::vector<QByteArray>& paths = isClose ? g_failingCloses : g_failingSyncs;
    if (paths.empty())
        return false;
    struct stat open
    { };
    if (::fstat(fd, &open) != 0)
        return false;
    for (const QByteArray& path : paths) {
        if (path.endsWith('/')) {
            if (S_ISREG(open.st_mode) && InFolder(fd, path)) {
                ++g_failedCalls;
                return true;
            }
            continue;
        }
        struct stat named
        { };
        if (::stat(path.constData(), &named) == 0 && named.st_dev == open.st_dev
            && named.st_ino == open.st_ino) {
            ++g_failedCalls;
            return true;
        }
    }
    return false;
}

} // namespace

// The interposed calls. A rename is recorded before it is made, while the source still has its name;
// one that fails is recorded too, which only makes the check stricter.
extern "C" {

int fsync(int fd)
{
    static const auto real = Real<int (*)(int)>("fsync");
    const int rc = real(fd);
    const int saved = errno;
    if (FailsOnDisk(fd, false)) {
        errno = g_failingErrno;
        return -1;
    }
    if (rc == 0)
        RecordSync(fd);
    errno = saved;
    return rc;
}

int fdatasync(int fd)
{
    static const auto real = Real<int (*)(int)>("fdatasync");
    const int rc = real(fd);
    const int saved = errno;
    if (FailsOnDisk(fd, false)) {
        errno = g_failingErrno;
        return -1;
    }
    if (rc == 0)
        RecordSync(fd);
    errno = saved;
    return rc;
}

int close(int fd)
{
    static const auto real = Real<int (*)(int)>("close");
    const bool fails = FailsOnDisk(fd, true);
    const int rc = real(fd);
    if (fails) {
        errno = g_failingErrno;
        return -1;
    }
    return rc;
}

int rename(const char* from, const char* to)
{
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    RecordRename(AT_FDCWD, from, AT_FDCWD, to);
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    RecordRename(fromDir, from, toDir, to);
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    RecordRename(fromDir, from, toDir, to);
    return real(fromDir, from, toDir, to, flags);
}

// A link that gives a file its name (an unnamed file taking its place) counts as a rename onto it.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    RecordRename(fromDir, from, toDir, to);
    if (g_recording)
        NoteLinkedName(fromDir, from, flags, Resolved(toDir, to));
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"

SyncRecorder::SyncRecorder()
{
    std::lock_guard lock(g_mutex);
    g_events.clear();
    g_linkedNames.clear();
    g_recording = true;
}

SyncRecorder::~SyncRecorder()
{
    g_recording = false;
    std::lock_guard lock(g_mutex);
    g_events.clear();
}

std::vector<SyncRecorder::Event> SyncRecorder::Events() const
{
    std::lock_guard lock(g_mutex);
    return g_events;
}

std::string SyncRecorder::MissingSyncs(const QString& target) const
{
    const std::vector<Event> events = Events();
    const QString wanted = Resolved(AT_FDCWD, QFile::encodeName(target).constData());
    const QString folder = QFileInfo(wanted).path();
    std::ostringstream missing;
    int renames = 0;
    size_t since = 0; // the first event after the previous replacement
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& rename = events[i];
        if (rename.kind != Event::Rename || rename.to != wanted)
            continue;
        ++renames;
        bool fileSynced = false;
        for (size_t j = since; j < i; ++j)
            fileSynced = fileSynced || (events[j].kind == Event::Sync && events[j].path == rename.path);
        bool folderSynced = false;
        for (size_t j = i + 1; j < events.size() && !folderSynced; ++j) {
            if (events[j].kind == Event::Rename && events[j].to == wanted)
                break; // the next replacement
            folderSynced = events[j].kind == Event::Sync && events[j].path == folder;
        }
        since = i + 1;
        if (!fileSynced)
            missing << "no sync of " << rename.path.toStdString() << " before its rename; ";
        if (!folderSynced)
            missing << "no sync of the folder " << folder.toStdString() << " after the rename; ";
    }
    if (renames == 0)
        missing << "no rename onto " << wanted.toStdString() << "; ";
    if (missing.tellp() > 0) {
        missing << "recorded:";
        for (const Event& e : events) {
            missing << (e.kind == Event::Sync ? "\n  sync " : "\n  rename ") << e.path.toStdString();
            if (e.kind == Event::Rename)
                missing << " -> " << e.to.toStdString();
        }
    }
    return missing.str();
}

BeforeRenameHook::BeforeRenameHook(Hook hook)
{
    g_hook = std::move(hook);
    g_hooked = true;
}

BeforeRenameHook::~BeforeRenameHook()
{
    g_hooked = false;
    g_hook = nullptr;
}

FailingDiskWrites::FailingDiskWrites(const QStringList& syncs, const QStringList& closes, int errnum)
{
    std::lock_guard lock(g_failingLock);
    g_failingSyncs.clear();
    g_failingCloses.clear();
    for (const QString& path : syncs)
        g_failingSyncs.push_back(QFile::encodeName(path));
    for (const QString& path : closes)
        g_failingCloses.push_back(QFile::encodeName(path));
    g_failingErrno = errnum;
    g_failedCalls = 0;
    g_failing = true;
}

FailingDiskWrites::~FailingDiskWrites()
{
    g_failing = false;
    std::lock_guard lock(g_failingLock);
    g_failingSyncs.clear();
    g_failingCloses.clear();
}

int FailingDiskWrites::Failed() const
{
    return g_failedCalls.load();
}
