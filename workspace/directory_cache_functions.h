#pragma once

#include "foundation/global_functions.h"
#include "foundation/shared_records.h"

#include <QString>

#include <cstdint>

class CDirectoryCache;

// The shared helpers that work on a whole directory cache: binding the session's cache to its
// file, finding paths by item id, the check-out state of a file, and applying a recursive listing
// to a separate cache. Results are int 1 for success and 0 for failure unless said otherwise.
class CDirectoryCacheFunctions : public CGlobalFunctions
{
public:
    // "<server>_<port>_<repository>_<user>.KV". Each text is escaped so that it stays one plain
    // file name: '%', '/', '\\', ':' and NUL become %XX, and so does a leading '.'. Ordinary names
    // map unchanged.
    static QString CacheFileName(
        const QString& server, const QString& port, const QString& repository, const QString& user);
    static QString EscapeCacheFileNamePart(const QString& text);

    // Binds the cache to the connection's file in the product folder, resets it and loads the
    // file; created = 1 when there was no usable file (the cache then starts empty and the file is
    // written by the next save).
    static int OpenDirectoryCache(CDirectoryCache& cache, const QString& server, const QString& port,
        const QString& repository, const QString& user, int& created, QString& message);
    // The same in a given folder (the product folder above).
    static int OpenDirectoryCacheIn(const QString& folder, CDirectoryCache& cache, const QString& server,
        const QString& port, const QString& repository, const QString& user, int& created, QString& message);

    // Depth-first search from path (parents before children); an id of 0 never matches.
    static int FindProjectPathById(const QString& path, uint64_t id, CDirectoryCache& cache, QString& found);
    static int FindFilePathById(const QString& path, uint64_t id, CDirectoryCache& cache, QString& found);
    // Whether the file is checked out, and whether userName is one of its ","-separated users
    // (compared without regard to case, without trimming).
    static void GetCheckOutState(CDirectoryCache& cache, const QString& path, const QString& userName,
        int& checkedOut, int& checkedOutByMe);

    // Applies a recursive listing of path to cache, adding missing parents first. A listing whose
    // indexes are broken is refused before anything changes.
    static int UpdateCacheFromItemList(
        const CServerItemInfoArray& items, const QString& path, CDirectoryCache& cache, QString& message);
    static int EnsureProjectChain(const QString& path, CDirectoryCache& cache);
    static int UpdateProjectEntry(const QString& path, const CServerItemInfo& item, CDirectoryCache& cache);
    static int SyncSubProjects(
        const QString& path, const CServerItemInfoArray& items, int32_t index, CDirectoryCache& cache);
    static void SyncProjectFiles(
        const QString& path, int32_t index, const CServerItemInfoArray& items, CDirectoryCache& cache);
};
