/*
 * Subtracts a chosen age from the change time that fstatat reports, by defining fstatat and
 * fstatat64 in front of the C library's. Age stores an entry's identity and age in a map shared by
 * the whole process; each interposed call runs the real one, then looks its result up in that map.
 * Lookups happen only while g_active is set, between the constructor and the destructor.
 */
#include "tests/support/aged_entries.h"

#include <QFile>

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct Key
{
    dev_t device;
    ino_t inode;
    time_t seconds; // the change time the entry had when it was aged
    long nanoseconds;
    bool operator<(const Key& other) const
    {
        return std::tie(device, inode, seconds, nanoseconds)
            < std::tie(other.device, other.inode, other.seconds, other.nanoseconds);
    }
};

std::atomic<bool> g_active {false};
std::mutex g_lock;
std::map<Key, time_t> g_ages;

using StatAt = int (*)(int, const char*, struct stat*, int);

StatAt Real(const char* name)
{
    return reinterpret_cast<StatAt>(::dlsym(RTLD_NEXT, name));
}

void ApplyAge(struct stat* st)
{
    if (!g_active)
        return;
    std::lock_guard lock(g_lock);
    // Looked up with the true change time, before the subtraction: an entry changed at 10000 and
    // aged by 3600 is found under 10000 and reported as 6400.
    const auto found = g_ages.find({st->st_dev, st->st_ino, st->st_ctim.tv_sec, st->st_ctim.tv_nsec});
    if (found != g_ages.end())
        st->st_ctim.tv_sec -= found->second;
}

int StatAndAge(StatAt real, int folderFd, const char* path, struct stat* st, int flags)
{
    const int rc = real(folderFd, path, st, flags);
    if (rc == 0)
        ApplyAge(st);
    return rc;
}

} // namespace

extern "C" {

int fstatat(int folderFd, const char* path, struct stat* st, int flags)
{
    static const StatAt real = Real("fstatat");
    return StatAndAge(real, folderFd, path, st, flags);
}

// The same call under its large-file name (the same structure on 64-bit systems).
int fstatat64(int folderFd, const char* path, struct stat64* st, int flags)
{
    static_assert(sizeof(struct stat64) == sizeof(struct stat));
    static const StatAt real = Real("fstatat64");
    return StatAndAge(real, folderFd, path, reinterpret_cast<struct stat*>(st), flags);
}

} // extern "C"

AgedEntries::AgedEntries()
{
    std::lock_guard lock(g_lock);
    g_ages.clear();
    g_active = true;
}

AgedEntries::~AgedEntries()
{
    g_active = false;
    std::lock_guard lock(g_lock);
    g_ages.clear();
}

bool AgedEntries::Age(const QString& path, std::chrono::seconds age)
{
    struct stat st
    { };
    // lstat is not interposed here, so the key holds the true change time, and ageing an entry
    // twice replaces the first age instead of adding to it.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    std::lock_guard lock(g_lock);
    g_ages[{st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec}] = static_cast<time_t>(age.count());
    return true;
}
