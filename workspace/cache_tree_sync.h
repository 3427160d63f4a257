#pragma once

#include "foundation/shared_records.h"

#include <QString>

#include <cstdint>

class CDirectoryCache;

// Result of a refresh or sync whose project the cache does not hold or the server does not know.
inline constexpr int kProjectNotFoundResult = 30002;

// What a tree sync applies from a listing.
enum class CTreeSyncScope {
    FilesOnly, // the project's files; its sub-projects stay as cached
    OneLevel, // the files and the direct sub-projects; a sub-project the listing did not open up
              // gets a "$Temp$" placeholder so that it shows as expandable
    WholeTree, // files and sub-projects all the way down, as a recursive listing gives them
};

// The scope for a listing that was asked for recursively or not.
inline CTreeSyncScope TreeSyncScopeFor(bool recursive)
{
    return recursive ? CTreeSyncScope::WholeTree : CTreeSyncScope::OneLevel;
}

// What the tree sync needs of the operation that runs it: the server requests, the session's
// web-project records and the status lines of the running operation.
class ICacheSyncServices
{
public:
    virtual ~ICacheSyncServices() = default;
    // kind 1 normal, 0 error.
    virtual void OutputStatusLine(const QString& text, int kind) = 0;
    // The current item id of the path; 0 or a code with the message.
    virtual int LookupItemId(const QString& path, uint64_t& itemId, QString& message) = 0;
    // Lists the project's sub items (command 20).
    virtual int GetSubItems(const QString& path, uint64_t itemId, bool byId, bool option1, bool option2,
        CServerItemInfoArray& items, int& exists, int& deleted, int& cancelled, QString& message)
        = 0;
    // Re-reads the pending check-ins when the server's stamp moved (not forced).
    virtual void CheckPendingCheckins(bool forced) = 0;
    // The web-project records the session holds for the project path (none when it has none).
    virtual void LookupWebProjects(const QString& path, CWebProjectEntryArray& entries) = 0;
};

// Brings a directory cache in step with the server's listing of a project: the project's record,
// its files, and its sub-projects (new ones added, vanished ones removed with their subtrees and
// working folders). The listing's indexes are checked before anything is applied.
class CCacheTreeSync
{
public:
    // sessionCache is the session's cache: refreshes and share copies work on it.
    CCacheTreeSync(ICacheSyncServices& services, CDirectoryCache& sessionCache);

    // Lists the project from the server and applies the listing. lookUpIdFirst asks the server for
    // the project's id first (never for "$/"); recursive lists the whole subtree.
    int RefreshProject(const QString& path, uint64_t itemId, bool lookUpIdFirst, bool recursive,
        int& cancelled, QString& message);

    // Applies a listing to cache and saves it (a cache without a file saves nothing).
    int SyncProjectTree(const CServerItemInfoArray& items, const QString& path, CTreeSyncScope scope,
        CDirectoryCache& cache, QString& message);
    // The same with the two flags of the scope: filesOnly wins over oneLevel.
    int SyncProjectTree(const CServerItemInfoArray& items, const QString& path, bool filesOnly, bool oneLevel,
        CDirectoryCache& cache, QString& message);

    // Refreshes one project's record from its listing entry, adding the project when missing.
    void RefreshProjectNode(const QString& path, const CServerItemInfo& item, CDirectoryCache& cache);
    // After a share of a project: copies the cached source project (and with recursive its
    // subtree, stopping at the target) under the target parent with ids 0 and no files.
    void CopySharedProjectNode(
        const QString& sourcePath, const QString& targetParentPath, const QString& name, bool recursive);

    // The project's files become those of the file chain of the entry at index.
    static void ReplaceCachedFiles(
        const QString& path, int32_t index, const CServerItemInfoArray& items, CDirectoryCache& cache);
    // Removes every cached sub-project of the project; its files stay.
    static void RemoveCachedSubProjects(const QString& path, CDirectoryCache& cache);

private:
    void SyncSubtree(const QString& path, const CServerItemInfoArray& items, bool filesOnly, int32_t index,
        bool oneLevel, CDirectoryCache& cache);
    void SyncPlaceholder(const QString& childPath, const CServerItemInfo& child, CDirectoryCache& cache);
    void CopySharedProject(const QString& sourcePath, const QString& targetParentPath, const QString& name,
        bool recursive, const QString& topTarget);

    ICacheSyncServices& m_services;
    CDirectoryCache& m_cache;
};
