/*
 * Defines fsync, close, rename, open, write and related calls in front of the C library's, so that
 * tests can log file changes, step in before them or make syncs and closes fail. Each interposed
 * call goes on to the next definition, found by name through dlsym, and consults state shared by
 * the whole process: an event log, a rename hook, a write hook and lists of failing paths. The
 * scope objects at the end switch these on in their constructors and off in their destructors, one
 * atomic flag for each. MissingSyncs reads the log to judge whether a file was replaced durably.
 */
#include "tests/support/sync_recorder.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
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

// RTLD_NEXT skips this library's own definition and finds the one after it in the search order;
// calling the function by its plain name would come back here without end.
template<typename Function> Function Real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

QString PathOfDescriptor(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    // readlink writes no terminating zero, so the length it returns bounds the string; a failure
    // gives an empty one.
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
    // With /tmp/in a link to /data, "/tmp/in/a.kv" becomes "/data/a.kv". A link named by the last
    // part stays itself, and a folder that cannot be resolved keeps its absolute path. Events are
    // compared as strings, so syncs and renames must name a file in the same form.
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
    // linkat follows a link only when told to, while fstatat follows unless told not to, so the
    // flag is turned round. Otherwise a source such as /proc/self/fd/7 would be noted under the
    // inode of the link in /proc, not that of the file.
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
    // An unnamed file linked as /data/tmp1 still reads as "/data/#42 (deleted)" here. The lookup
    // gives /data/tmp1, the path a later rename from that name records, so that MissingSyncs can
    // match the two.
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
    // Runs after Record has released g_mutex, so a sync made by the hook can be recorded, behind
    // this rename, without a deadlock.
    if (g_hooked)
        g_hook(Resolved(fromDir, from), Resolved(toDir, to));
}

std::atomic<bool> g_writeHooked {false};
BeforeWriteHook::Hook g_writeHook;
// A forked child inherits the hook and its flag; comparing this with its own pid keeps the hook
// from running there.
pid_t g_writeHookProcess = 0;
// Kept per thread, so that one thread inside the hook does not hide the writes of the others.
thread_local bool t_inWriteHook = false;

// Whether a write-like call is passed on to the hook: one is set, in this process, and the call is
// not the hook's own.
bool WriteHookWanted()
{
    return g_writeHooked.load(std::memory_order_relaxed) && !t_inWriteHook
        && ::getpid() == g_writeHookProcess;
}

void CallWriteHook(BeforeWriteHook::Call call, const QString& path)
{
    g_writeHook(call, path);
    t_inWriteHook = false;
}

// Before a call on a descriptor: only regular files and folders, and not the standard streams.
void BeforeWriteOn(int fd, BeforeWriteHook::Call call)
{
    if (fd <= STDERR_FILENO || !WriteHookWanted())
        return;
    // Raised before the file is examined, so that nothing done on the hook's behalf can reach the
    // hook again; CallWriteHook lowers it once the hook returns.
    t_inWriteHook = true;
    struct stat st
    { };
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        t_inWriteHook = false;
        return;
    }
    CallWriteHook(call, PathOfDescriptor(fd));
}

// Before a call on a path (relative to dirFd).
void BeforeWriteAt(int dirFd, const char* path, BeforeWriteHook::Call call)
{
    if (path == nullptr || !WriteHookWanted())
        return;
    t_inWriteHook = true;
    CallWriteHook(call, Resolved(dirFd, path));
}

bool OpensForWriting(int flags)
{
    // O_RDONLY is 0 and cannot be tested for, so the flags that allow a change are looked for
    // instead. O_CREAT counts by itself, because even a read-only open may then make the file.
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// The sanitizer's own interceptor where it has one (so that its checks still run), else the C
// library's.
template<typename Function> Function Next(const char* name)
{
    const std::string intercepted = std::string("__interceptor_") + name;
    if (void* own = ::dlsym(RTLD_DEFAULT, intercepted.c_str()))
        return reinterpret_cast<Function>(own);
    return Real<Function>(name);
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
    // For the folder /data/x/, the file /data/x/a.kv leaves "a.kv" and matches; /data/x/sub/a.kv
    // leaves "sub/a.kv", whose slash rules it out.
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
        // The trailing slash chooses the meaning: "/data/x/" fails calls on the regular files in
        // the folder but not on the folder itself, while "/data/x" fails those on the folder and
        // leaves its files alone.
        if (path.endsWith('/')) {
            if (S_ISREG(open.st_mode) && InFolder(fd, path)) {
                ++g_failedCalls;
                return true;
            }
            continue;
        }
        struct stat named
        { };
        // Compared by device and inode, and looked up anew on each call, so the path stands for
        // whatever file has that name now. A temp file synced before it is renamed onto the path
        // does not match yet.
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
    BeforeWriteOn(fd, BeforeWriteHook::Call::Sync);
    const int rc = real(fd);
    // The checks and the recording below make system calls of their own that may change errno, so
    // the real call's value is kept and put back.
    const int saved = errno;
    // The real sync has already run; the caller is told it failed, and the log gets no sync for
    // it.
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
    BeforeWriteOn(fd, BeforeWriteHook::Call::Sync);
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
    // Decided before the real call, since fstat needs the descriptor open. The real close still
    // runs, so a reported failure leaves no descriptor behind.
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
    // A rename passes the log, then the rename hook, then the write hook, and only then is made,
    // so both hooks find the source still under its old name. The write hook is given the source
    // path alone.
    RecordRename(AT_FDCWD, from, AT_FDCWD, to);
    BeforeWriteAt(AT_FDCWD, from, BeforeWriteHook::Call::Rename);
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    RecordRename(fromDir, from, toDir, to);
    BeforeWriteAt(fromDir, from, BeforeWriteHook::Call::Rename);
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    // The flags are not logged: an exchange of two files shows as one rename of from onto to.
    RecordRename(fromDir, from, toDir, to);
    BeforeWriteAt(fromDir, from, BeforeWriteHook::Call::Rename);
    return real(fromDir, from, toDir, to, flags);
}

// A link that gives a file its name (an unnamed file taking its place) counts as a rename onto it.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    RecordRename(fromDir, from, toDir, to);
    if (g_recording)
        NoteLinkedName(fromDir, from, flags, Resolved(toDir, to));
    BeforeWriteAt(fromDir, from, BeforeWriteHook::Call::Link);
    return real(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to)
{
    // Unlike linkat, this adds nothing to the log; only the write hook hears of it.
    static const auto real = Real<int (*)(const char*, const char*)>("link");
    BeforeWriteAt(AT_FDCWD, from, BeforeWriteHook::Call::Link);
    return real(from, to);
}

// Opens (an open for reading only is passed over) and the other calls that change a file or folder.
// The open family is defined under its symbol names: the headers may map one name onto another.
int InterposedOpen(const char* path, int flags, ...) __asm__("open");
int InterposedOpen64(const char* path, int flags, ...) __asm__("open64");
int InterposedOpenAt(int dirFd, const char* path, int flags, ...) __asm__("openat");
int InterposedOpenAt64(int dirFd, const char* path, int flags, ...) __asm__("openat64");
// glibc's fortified headers turn some opens without a mode into calls of __open_2 and its
// relatives, which would otherwise pass the write hook by.
int InterposedOpen2(const char* path, int flags) __asm__("__open_2");
int InterposedOpen64_2(const char* path, int flags) __asm__("__open64_2");
int InterposedOpenAt2(int dirFd, const char* path, int flags) __asm__("__openat_2");
int InterposedOpenAt64_2(int dirFd, const char* path, int flags) __asm__("__openat64_2");
int InterposedCreat(const char* path, mode_t mode) __asm__("creat");
int InterposedCreat64(const char* path, mode_t mode) __asm__("creat64");
ssize_t InterposedPwrite64(int fd, const void* bytes, size_t count, off_t offset) __asm__("pwrite64");
int InterposedFtruncate64(int fd, off_t length) __asm__("ftruncate64");

} // extern "C"

namespace {

bool TakesMode(int flags)
{
    // O_TMPFILE contains the bit of O_DIRECTORY, so all its bits must be compared; a plain test
    // for non-zero would take an ordinary open of a folder for one that carries a mode.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

} // namespace

// Declares mode in the calling function and reads it from the variable arguments only when the
// flags call for one, because reading an argument the caller did not pass is undefined. Otherwise
// mode stays 0, and the real open ignores it.
#define KEYSTEAD_MODE_OF(flags)                                                                              \
    mode_t mode = 0;                                                                                         \
    if (TakesMode(flags)) {                                                                                  \
        va_list arguments;                                                                                   \
        va_start(arguments, flags);                                                                          \
        mode = static_cast<mode_t>(va_arg(arguments, int));                                                  \
        va_end(arguments);                                                                                   \
    }

int InterposedOpen(const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(const char*, int, ...)>("open");
    KEYSTEAD_MODE_OF(flags)
    if (OpensForWriting(flags))
        BeforeWriteAt(AT_FDCWD, path, BeforeWriteHook::Call::Open);
    return real(path, flags, mode);
}

int InterposedOpen64(const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(const char*, int, ...)>("open64");
    KEYSTEAD_MODE_OF(flags)
    if (OpensForWriting(flags))
        BeforeWriteAt(AT_FDCWD, path, BeforeWriteHook::Call::Open);
    return real(path, flags, mode);
}

int InterposedOpenAt(int dirFd, const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
    KEYSTEAD_MODE_OF(flags)
    if (OpensForWriting(flags))
        BeforeWriteAt(dirFd, path, BeforeWriteHook::Call::Open);
    return real(dirFd, path, flags, mode);
}

int InterposedOpenAt64(int dirFd, const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat64");
    KEYSTEAD_MODE_OF(flags)
    if (OpensForWriting(flags))
        BeforeWriteAt(dirFd, path, BeforeWriteHook::Call::Open);
    return real(dirFd, path, flags, mode);
}

#undef KEYSTEAD_MODE_OF

int InterposedOpen2(const char* path, int flags)
{
    static const auto real = Real<int (*)(const char*, int)>("__open_2");
    if (OpensForWriting(flags))
        BeforeWriteAt(AT_FDCWD, path, BeforeWriteHook::Call::Open);
    return real(path, flags);
}

int InterposedOpen64_2(const char* path, int flags)
{
    static const auto real = Real<int (*)(const char*, int)>("__open64_2");
    if (OpensForWriting(flags))
        BeforeWriteAt(AT_FDCWD, path, BeforeWriteHook::Call::Open);
    return real(path, flags);
}

int InterposedOpenAt2(int dirFd, const char* path, int flags)
{
    static const auto real = Real<int (*)(int, const char*, int)>("__openat_2");
    if (OpensForWriting(flags))
        BeforeWriteAt(dirFd, path, BeforeWriteHook::Call::Open);
    return real(dirFd, path, flags);
}

int InterposedOpenAt64_2(int dirFd, const char* path, int flags)
{
    static const auto real = Real<int (*)(int, const char*, int)>("__openat64_2");
    if (OpensForWriting(flags))
        BeforeWriteAt(dirFd, path, BeforeWriteHook::Call::Open);
    return real(dirFd, path, flags);
}

int InterposedCreat(const char* path, mode_t mode)
{
    static const auto real = Next<int (*)(const char*, mode_t)>("creat");
    BeforeWriteAt(AT_FDCWD, path, BeforeWriteHook::Call::Open);
    return real(path, mode);
}

int InterposedCreat64(const char* path, mode_t mode)
{
    static const auto real = Next<int (*)(const char*, mode_t)>("creat64");
    BeforeWriteAt(AT_FDCWD, path, BeforeWriteHook::Call::Open);
    return real(path, mode);
}

ssize_t InterposedPwrite64(int fd, const void* bytes, size_t count, off_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    BeforeWriteOn(fd, BeforeWriteHook::Call::Write);
    return real(fd, bytes, count, offset);
}

int InterposedFtruncate64(int fd, off_t length)
{
    static const auto real = Next<int (*)(int, off_t)>("ftruncate64");
    BeforeWriteOn(fd, BeforeWriteHook::Call::Truncate);
    return real(fd, length);
}

extern "C" {

ssize_t write(int fd, const void* bytes, size_t count)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    // The hook runs before the bytes are handed on, so a hook that copies the file sees it as it
    // was before this write.
    BeforeWriteOn(fd, BeforeWriteHook::Call::Write);
    return real(fd, bytes, count);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    BeforeWriteOn(fd, BeforeWriteHook::Call::Write);
    return real(fd, bytes, count, offset);
}

int ftruncate(int fd, off_t length)
{
    static const auto real = Next<int (*)(int, off_t)>("ftruncate");
    BeforeWriteOn(fd, BeforeWriteHook::Call::Truncate);
    return real(fd, length);
}

int unlink(const char* path)
{
    static const auto real = Next<int (*)(const char*)>("unlink");
    BeforeWriteAt(AT_FDCWD, path, BeforeWriteHook::Call::Unlink);
    return real(path);
}

int unlinkat(int dirFd, const char* path, int flags)
{
    static const auto real = Next<int (*)(int, const char*, int)>("unlinkat");
    // With AT_REMOVEDIR the call does the work of rmdir, so the hook is told the same kind as from
    // rmdir.
    BeforeWriteAt(dirFd, path,
        (flags & AT_REMOVEDIR) != 0 ? BeforeWriteHook::Call::RemoveFolder : BeforeWriteHook::Call::Unlink);
    return real(dirFd, path, flags);
}

int mkdir(const char* path, mode_t mode)
{
    static const auto real = Next<int (*)(const char*, mode_t)>("mkdir");
    BeforeWriteAt(AT_FDCWD, path, BeforeWriteHook::Call::MakeFolder);
    return real(path, mode);
}

int mkdirat(int dirFd, const char* path, mode_t mode)
{
    static const auto real = Next<int (*)(int, const char*, mode_t)>("mkdirat");
    BeforeWriteAt(dirFd, path, BeforeWriteHook::Call::MakeFolder);
    return real(dirFd, path, mode);
}

int rmdir(const char* path)
{
    static const auto real = Next<int (*)(const char*)>("rmdir");
    BeforeWriteAt(AT_FDCWD, path, BeforeWriteHook::Call::RemoveFolder);
    return real(path);
}

} // extern "C"

// The log belongs to the process, not to the instance, so a second recorder made while one lives
// would empty the first one's log. Both stores are cleared before the flag lets new events in.
SyncRecorder::SyncRecorder()
{
    std::lock_guard lock(g_mutex);
    g_events.clear();
    g_linkedNames.clear();
    g_recording = true;
}

SyncRecorder::~SyncRecorder()
{
    // Stops new events before the log is cleared; a call already past the flag test may still add
    // one, which the next constructor removes.
    g_recording = false;
    std::lock_guard lock(g_mutex);
    g_events.clear();
}

std::vector<SyncRecorder::Event> SyncRecorder::Events() const
{
    std::lock_guard lock(g_mutex);
    return g_events;
}

// Checks that each rename onto target came after a sync of its source and was followed by a sync
// of the folder. For sync a.tmp, rename a.tmp to a, sync folder, the result is empty; a further
// rename of b.tmp to a with no syncs is reported twice, once for the file and once for the folder.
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
        // Starts after the previous replacement, so that when a temp name is used again, the sync
        // of the earlier file does not count for the later one.
        for (size_t j = since; j < i; ++j)
            fileSynced = fileSynced || (events[j].kind == Event::Sync && events[j].path == rename.path);
        bool folderSynced = false;
        // Stops at the next rename onto the target, so one folder sync after two replacements
        // counts only for the second.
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
    // The position is still 0 when nothing was missing, and the result stays empty; otherwise the
    // whole log follows the complaints.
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
    // The flag falls before the function is destroyed, so renames made while its captures are torn
    // down do not call it.
    g_hooked = false;
    g_hook = nullptr;
}

BeforeWriteHook::BeforeWriteHook(Hook hook)
{
    g_writeHook = std::move(hook);
    g_writeHookProcess = ::getpid();
    g_writeHooked = true;
}

BeforeWriteHook::~BeforeWriteHook()
{
    g_writeHooked = false;
    g_writeHook = nullptr;
}

FailingDiskWrites::FailingDiskWrites(const QStringList& syncs, const QStringList& closes, int errnum)
{
    // Held while the lists, errno value and count are set, so that FailsOnDisk cannot see them
    // half filled. Syncs and closes have separate lists: a path given only in syncs still closes
    // normally.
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

// Counts failed syncs and closes together, from zero for each new instance; a test can use it to
// tell that the failure it asked for was really met.
int FailingDiskWrites::Failed() const
{
    return g_failedCalls.load();
}
