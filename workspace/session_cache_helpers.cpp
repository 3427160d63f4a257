/*
 * Changes the directory cache on behalf of the session and keeps its map of owned objects. The
 * cache helpers are static and hold no state: each works on the cache it is given.
 * ReplaceCachedFiles checks server data completely before its first change, and the cloak helpers
 * also save the cache.
 */
#include "workspace/session_cache_helpers.h"

#include "workspace/directory_cache.h"
#include "workspace/server_item_list_check.h"

#include <set>

void CSessionCacheHelpers::RemoveCachedSubProjects(const QString& projectPath, CDirectoryCache& cache)
{
    // The children are collected first, so the removals do not disturb the loop.
    CCachedProjectInfoArray children;
    if (!cache.ProjectExists(projectPath) || !cache.GetSubProjectList(projectPath, &children))
        return;
    for (const CCachedProjectInfo& child : children)
        cache.RemoveProject(CDirectoryCache::JoinPath(projectPath, child.name));
}

bool CSessionCacheHelpers::ReplaceCachedFiles(const QString& projectPath, int index,
    const CServerItemInfoArray& items, CDirectoryCache& cache, QString& message)
{
    const auto inRange = [&](int i) { return i >= 0 && static_cast<size_t>(i) < items.size(); };
    auto malformed = [&] {
        message = kMalformedItemListText;
        return false;
    };
    if (!inRange(index))
        return malformed();
    // Walk the chain first, so that a bad list changes nothing.
    std::vector<int> chain;
    std::set<int> seen;
    // The order of the tests matters: the range test guards the name lookup and also the step to
    // the next sibling, which reads the entry at i. A failed insert means that the index was seen
    // before, as in 1 -> 2 -> 1.
    for (int i = items[static_cast<size_t>(index)].firstFileIndex; i > 0;
         i = items[static_cast<size_t>(i)].nextSiblingIndex) {
        if (!inRange(i) || !seen.insert(i).second
            || !IsUsableServerItemName(items[static_cast<size_t>(i)].name))
            return malformed();
        chain.push_back(i);
    }
    // From here on nothing is refused. An empty chain is valid and leaves the project without
    // cached files.
    cache.RemoveAllFiles(projectPath);
    for (int i : chain) {
        const CServerItemInfo& item = items[static_cast<size_t>(i)];
        // The file is added before its record is set, so that the record has an entry to go to.
        cache.AddFile(projectPath, item.name);
        cache.SetFileRecord(projectPath, item.name, CCachedFileInfo(item));
    }
    return true;
}

void CSessionCacheHelpers::CloakProject(const QString& projectPath, CDirectoryCache& cache)
{
    QString ignored;
    cache.SetCloaked(projectPath);
    cache.SaveToFile(ignored, true);
}

void CSessionCacheHelpers::UncloakProject(const QString& projectPath, CDirectoryCache& cache)
{
    QString ignored;
    cache.ClearCloaked(projectPath);
    cache.SaveToFile(ignored, true);
}

CSessionCacheHelpers::ParentProjectQuery CSessionCacheHelpers::GetParentProjectQuery(
    const QStringList& repositoryPaths, CDirectoryCache& cache)
{
    ParentProjectQuery query;
    if (repositoryPaths.isEmpty())
        return query;
    const QString& first = repositoryPaths.front();
    // Without a slash lastIndexOf gives -1, and left(-1) would return the whole path; the lower
    // bound of 0 makes the project path empty instead. "$/app/a.c" gives "$/app".
    query.projectPath = first.left(std::max<qsizetype>(first.lastIndexOf(u'/'), 0));
    if (cache.ProjectExists(query.projectPath))
        query.itemId = cache.GetProjectId(query.projectPath);
    query.byId = query.itemId != 0 ? 1 : 0;
    return query;
}

void CSessionCacheHelpers::TransferOutputMessages(const std::vector<TransferMessage>& messages,
    const std::function<void(const QString& text, int kind)>& output)
{
    for (const TransferMessage& message : messages)
        output(message.text, message.errorFlag == 0 ? 1 : 0);
}

// The key is stored as given, but LookupArray searches in lower case, so a key with capitals would
// never be found there. An object already held under the key is destroyed.
void COwnedObjectMap::SetObject(const QString& key, std::unique_ptr<COwnedObject> object)
{
    m_objects[key] = std::move(object);
}

void COwnedObjectMap::RemoveAllObjects()
{
    m_objects.clear();
}

void COwnedObjectMap::LookupArray(const QString& path, CWebProjectEntryArray& entries) const
{
    entries.clear();
    const auto it = m_objects.find(path.toLower());
    if (it == m_objects.end())
        return;
    // A null pointer or an object of another kind gives null here, and the array stays empty, just
    // as for an unknown path.
    if (const auto* list = dynamic_cast<const CWebProjectList*>(it->second.get()))
        entries = list->entries;
}
