#include "workspace/server_item_tree.h"

#include "workspace/directory_cache.h"

std::vector<int32_t> ServerItemChain(const CServerItemInfoArray& items, int32_t first)
{
    std::vector<int32_t> chain;
    for (int32_t index = first; index > 0 && static_cast<size_t>(index) < items.size();
         index = items[static_cast<size_t>(index)].nextSiblingIndex) {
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

void RemoveUnlistedSubProjects(const QString& path, const CServerItemInfoArray& items,
    const std::vector<int32_t>& children, CDirectoryCache& cache)
{
    CCachedProjectInfoArray cached;
    cache.GetSubProjectList(path, &cached);
    const QSet<QString> listed = LowerServerItemNames(items, children);
    for (const CCachedProjectInfo& project : cached) {
        if (!listed.contains(project.name.toLower()))
            cache.RemoveProject(CDirectoryCache::JoinPath(path, project.name));
    }
}
