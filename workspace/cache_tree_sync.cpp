/*
 * Brings the cached project tree in line with what the server reports. RefreshProject fetches a
 * flat item list in which entries refer to each other by index, and SyncProjectTree checks it,
 * updates the top project and walks down through SyncSubtree, replacing files and dropping
 * projects that are no longer listed. The cache is saved once at the end of that walk. Separately,
 * CopySharedProjectNode duplicates project nodes inside the session cache without asking the
 * server for items.
 */
#include "workspace/cache_tree_sync.h"

#include "foundation/completed_message.h"
#include "workspace/directory_cache.h"
#include "workspace/server_item_list_check.h"
#include "workspace/server_item_tree.h"

#include <vector>

namespace {

const QString kTempProject = QStringLiteral("$Temp$");

bool SamePath(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool IsSameOrUnder(const QString& path, const QString& base)
{
    if (SamePath(path, base))
        return true;
    // This relies on JoinPath ending its result with a separator even for an empty name; otherwise
    // "$/ab" would count as lying under "$/a".
    const QString prefix = CDirectoryCache::JoinPath(base, QString());
    return path.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

CCacheTreeSync::CCacheTreeSync(ICacheSyncServices& services, CDirectoryCache& sessionCache)
    : m_services(services)
    , m_cache(sessionCache)
{ }

int CCacheTreeSync::RefreshProject(const QString& path, uint64_t itemId, bool lookUpIdFirst, bool recursive,
    int& cancelled, QString& message)
{
    m_services.OutputStatusLine(QStringLiteral("Updating ") + path + QStringLiteral(" ..."), 1);
    // The root's id is never looked up; the itemId passed in is used as it is.
    if (path == u"$/")
        lookUpIdFirst = false;
    if (!m_cache.ProjectExists(path)) {
        message = QStringLiteral("Project not found");
        m_services.OutputStatusLine(message, 0);
        return kProjectNotFoundResult;
    }
    // The mark is set before the server is asked and is not taken back here if a later step fails.
    m_cache.SetItemsRead(path);
    if (lookUpIdFirst) {
        if (const int result = m_services.LookupItemId(path, itemId, message); result != 0) {
            m_services.OutputStatusLine(message, 0);
            return result;
        }
    }
    CServerItemInfoArray items;
    int exists = 0;
    int deleted = 0;
    cancelled = 0;
    const int result = m_services.GetSubItems(
        path, itemId, false, recursive, recursive, items, exists, deleted, cancelled, message);
    // A cancelled fetch may return 0, so callers have to look at cancelled as well as the result.
    // Either way the cache has not been synced.
    if (result != 0 || cancelled) {
        m_services.OutputStatusLine(message, 0);
        return result;
    }
    m_services.CheckPendingCheckins(false);
    // The first entry describes the requested project, so its name must end the path: "docs" fits
    // "$/a/Docs". An empty list passes this test and is left to the list check in SyncProjectTree.
    const bool named = items.empty() || path.endsWith(items.front().name, Qt::CaseInsensitive);
    if (exists == 0 || deleted != 0 || !named) {
        // Only the projects below path go; its own node stays in the cache.
        RemoveCachedSubProjects(path, m_cache);
        message = QStringLiteral("Project ") + path + QStringLiteral(" does not exist");
        m_services.OutputStatusLine(message, 0);
        return kProjectNotFoundResult;
    }
    const int synced = SyncProjectTree(items, path, TreeSyncScopeFor(recursive), m_cache, message);
    m_services.OutputStatusLine(message, synced == 0 ? 1 : 0);
    return synced;
}

int CCacheTreeSync::SyncProjectTree(const CServerItemInfoArray& items, const QString& path,
    CTreeSyncScope scope, CDirectoryCache& cache, QString& message)
{
    // A scope that is neither FilesOnly nor OneLevel leaves both flags false, which means the full
    // recursive sync.
    return SyncProjectTree(
        items, path, scope == CTreeSyncScope::FilesOnly, scope == CTreeSyncScope::OneLevel, cache, message);
}

int CCacheTreeSync::SyncProjectTree(const CServerItemInfoArray& items, const QString& path, bool filesOnly,
    bool oneLevel, CDirectoryCache& cache, QString& message)
{
    // The check has to come first: the code below uses items.front() and index 0 without testing
    // for an empty list.
    if (!CheckServerItemList(items, path, message))
        return kProjectNotFoundResult;
    if (!cache.ProjectExists(path)) {
        message = QStringLiteral("File or project not found");
        return kProjectNotFoundResult;
    }
    RefreshProjectNode(path, items.front(), cache);
    // A new name for the listed project itself re-keys it; the rest of the sync follows it.
    QString syncPath = path;
    if (!cache.ProjectExists(path)) {
        QString parent, name;
        CDirectoryCache::SplitPath(path, parent, name);
        // With path "$/a/Old" and a first entry named "New", the sync goes on at "$/a/New".
        syncPath = CDirectoryCache::JoinPath(parent, items.front().name);
    }
    SyncSubtree(syncPath, items, filesOnly, 0, oneLevel, cache);
    QString saveMessage;
    // Saving here rather than in SyncSubtree writes the file once per sync, not once per project.
    cache.SaveToFile(saveMessage, true);
    message = CompletedMessage();
    return 0;
}

void CCacheTreeSync::RefreshProjectNode(
    const QString& path, const CServerItemInfo& item, CDirectoryCache& cache)
{
    CCachedProjectInfo record = ProjectRecordFromServer(path, item, cache);
    m_services.LookupWebProjects(path, record.webProjects);
    // The flag is derived from the list just looked up, so the two cannot disagree in the stored
    // record.
    record.webProjectFlag = record.webProjects.empty() ? 0 : 1;
    cache.SetProjectInfo(path, record);
}

void CCacheTreeSync::ReplaceCachedFiles(
    const QString& path, int32_t index, const CServerItemInfoArray& items, CDirectoryCache& cache)
{
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return;
    // The files are rebuilt from nothing, which is how those gone from the server disappear. An
    // index outside the list returns above and leaves the cached files alone.
    cache.RemoveAllFiles(path);
    for (const int32_t file : ServerItemChain(items, items[static_cast<size_t>(index)].firstFileIndex)) {
        const CServerItemInfo& entry = items[static_cast<size_t>(file)];
        cache.AddFile(path, entry.name);
        cache.SetFileRecord(path, entry.name, CCachedFileInfo(entry));
    }
}

void CCacheTreeSync::RemoveCachedSubProjects(const QString& path, CDirectoryCache& cache)
{
    CCachedProjectInfoArray children;
    if (!cache.GetSubProjectList(path, &children))
        return;
    // The children were collected into a local array beforehand, so removing projects does not
    // disturb the loop.
    for (const CCachedProjectInfo& child : children)
        cache.RemoveProject(CDirectoryCache::JoinPath(path, child.name));
}

void CCacheTreeSync::SyncSubtree(const QString& path, const CServerItemInfoArray& items, bool filesOnly,
    int32_t index, bool oneLevel, CDirectoryCache& cache)
{
    ReplaceCachedFiles(path, index, items, cache);
    if (filesOnly)
        return;
    const std::vector<int32_t> children
        = ServerItemChain(items, items[static_cast<size_t>(index)].firstProjectIndex);
    // Unlisted projects go before the loop, so it deals only with children the server reported.
    RemoveUnlistedSubProjects(path, items, children, cache);

    for (const int32_t child : children) {
        const CServerItemInfo& entry = items[static_cast<size_t>(child)];
        const QString childPath = CDirectoryCache::JoinPath(path, entry.name);
        // The child's own record is updated before its contents, both for the placeholder and for
        // the descent. In the descent, child becomes the index from which the next level takes its
        // files and projects.
        RefreshProjectNode(childPath, entry, cache);
        if (oneLevel)
            SyncPlaceholder(childPath, entry, cache);
        else
            SyncSubtree(childPath, items, false, child, false, cache);
    }
}

void CCacheTreeSync::SyncPlaceholder(
    const QString& childPath, const CServerItemInfo& child, CDirectoryCache& cache)
{
    CCachedProjectInfoArray grandChildren;
    int itemsRead = 0;
    cache.GetSubProjectList(childPath, &grandChildren, &itemsRead);
    // An index of -1 says nothing about whether subprojects exist, so cached ones are kept. The
    // placeholder goes in only when none are cached and the project has not been read.
    if (child.firstProjectIndex == -1) {
        // The server did not open this project up: keep it expandable until it is listed.
        if (grandChildren.empty() && itemsRead == 0) {
            cache.AddProject(childPath, kTempProject);
            cache.ClearItemsRead(childPath);
        }
    } else if (child.firstFileIndex <= 0) {
        RemoveCachedSubProjects(childPath, cache);
    }
}

void CCacheTreeSync::CopySharedProjectNode(
    const QString& sourcePath, const QString& targetParentPath, const QString& name, bool recursive)
{
    CopySharedProject(
        sourcePath, targetParentPath, name, recursive, CDirectoryCache::JoinPath(targetParentPath, name));
}

void CCacheTreeSync::CopySharedProject(const QString& sourcePath, const QString& targetParentPath,
    const QString& name, bool recursive, const QString& topTarget)
{
    // If either end is missing from the cache, nothing is copied and nothing is reported.
    if (!m_cache.ProjectExists(sourcePath) || !m_cache.ProjectExists(targetParentPath))
        return;
    CCachedProjectInfo record = m_cache.GetProjectInfo(sourcePath);
    // An existing project of that name is reused and its record overwritten, so a repeated copy
    // adds no duplicate.
    if (!m_cache.FindSubProject(targetParentPath, name))
        m_cache.AddProject(targetParentPath, name);
    record.name = name;
    // The copy starts with the source's record, but its id, cloaking and read state must not carry
    // over to the new place. Web projects depend on the path and are looked up again for the
    // target.
    record.itemId = 0;
    record.cloaked = 0;
    record.itemsRead = 0;
    const QString targetPath = CDirectoryCache::JoinPath(targetParentPath, name);
    m_services.LookupWebProjects(targetPath, record.webProjects);
    record.webProjectFlag = record.webProjects.empty() ? 0 : 1;
    m_cache.SetProjectInfo(targetPath, record);
    if (!recursive)
        return;
    CCachedProjectInfoArray children;
    // The target is already in the cache here and may show up among the source's children. Copying
    // "$/a" into "$/a/b" as "a" fixes topTarget as "$/a/b/a"; "$/a/b" is still copied, but its
    // child "$/a/b/a" is skipped. Without that test the recursion would keep following its own
    // output.
    m_cache.GetSubProjectList(sourcePath, &children);
    for (const CCachedProjectInfo& child : children) {
        const QString childSource = CDirectoryCache::JoinPath(sourcePath, child.name);
        // A target inside the source's own subtree is not copied into itself again.
        if (IsSameOrUnder(childSource, topTarget))
            continue;
        CopySharedProject(childSource, targetPath, child.name, true, topTarget);
    }
}
