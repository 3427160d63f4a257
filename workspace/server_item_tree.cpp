/*
 * Turns the index chains of a listing into plain lists and brings the cached projects into line
 * with them: callers collect the children with ServerItemChain, then update or remove cache
 * records.
 */
#include "workspace/server_item_tree.h"

std::vector<int32_t> ServerItemChain(const CServerItemInfoArray& items, int32_t first)
{
    std::vector<int32_t> chain;
    for (int32_t index = first; index > 0 && static_cast<size_t>(index) < items.size();
         index = items[static_cast<size_t>(index)].nextSiblingIndex) {
        // Ends a chain that loops: with three entries, 1 -> 2 -> 1 stops after three indexes
        // instead of growing forever.
        if (chain.size() >= items.size())
            break;
        chain.push_back(index);
    }
    return chain;
}

QSet<QString> LowerServerItemNames(const CServerItemInfoArray& items, const std::vector<int32_t>& indexes)
{
    QSet<QString> names;
    names.reserve(static_cast<qsizetype>(indexes.size()));
    for (const int32_t index : indexes)
        names.insert(items[static_cast<size_t>(index)].name.toLower());
    return names;
}

CCachedProjectInfo ProjectRecordFromServer(
    const QString& path, const CServerItemInfo& item, CDirectoryCache& cache)
{
    CCachedProjectInfo record;
    if (cache.ProjectExists(path)) {
        // Starting from the cached record keeps whatever AssignFromServerItem does not set.
        record = cache.GetProjectInfo(path);
    } else {
        QString parent, name;
        CDirectoryCache::SplitPath(path, parent, name);
        cache.AddProject(parent, name);
    }
    record.AssignFromServerItem(item);
    return record;
}

void RemoveUnlistedSubProjects(const QString& path, const CServerItemInfoArray& items,
    const std::vector<int32_t>& children, CDirectoryCache& cache)
{
    CCachedProjectInfoArray cached;
    cache.GetSubProjectList(path, &cached);
    // Both sides are lower-cased, so a project listed as "Src" keeps the cached "src". With no
    // children listed, every cached sub-project goes.
    const QSet<QString> listed = LowerServerItemNames(items, children);
    for (const CCachedProjectInfo& project : cached) {
        if (!listed.contains(project.name.toLower()))
            cache.RemoveProject(CDirectoryCache::JoinPath(path, project.name));
    }
}
