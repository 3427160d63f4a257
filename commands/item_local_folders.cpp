/*
 * Maps server paths to local folders through the directory cache. An item is looked up by id
 * first, so one that has moved gets the folder of its present project; otherwise its path is
 * climbed to a project the cache holds and the remainder is appended to that project's working
 * folder. Grouped items are resolved once per group, through the first entry. The guard runs
 * before a working folder is read, so a refusal ends the resolution.
 */
#include "commands/item_local_folders.h"

#include "foundation/global_functions.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

QString FindNearestCachedProject(CDirectoryCache& cache, const QString& path)
{
    static const QString root = QStringLiteral("$/");
    if (!path.startsWith(root))
        return root;
    QString project = path;
    // The root ends the climb even when the cache does not hold it.
    while (!cache.ProjectExists(project) && project != root)
        project = CGlobalFunctions::GetParentPath(project);
    return project;
}

bool ResolveItemLocalFolder(CDirectoryCache& cache, const QString& serverPath, uint64_t itemId, bool isFile,
    const WorkingFolderGuard& ensureWorkingFolder, QString& folder)
{
    static const QString root = QStringLiteral("$/");
    QString found;
    const int located = isFile ? CDirectoryCacheFunctions::FindFilePathById(root, itemId, cache, found)
                               : CDirectoryCacheFunctions::FindProjectPathById(root, itemId, cache, found);
    if (located != 0 && !found.isEmpty()) {
        const QString project = isFile ? CGlobalFunctions::GetParentPath(found) : found;
        if (!ensureWorkingFolder(project))
            return false;
        folder = cache.GetWorkingFolder(project);
        return true;
    }
    const QString anchor = FindNearestCachedProject(cache, serverPath);
    if (!ensureWorkingFolder(anchor))
        return false;
    // For the file $/A/B/f.txt with anchor $/A, own is $/A/B and rest becomes B; with anchor $/
    // there is no slash left to strip.
    const QString own = isFile ? CGlobalFunctions::GetParentPath(serverPath) : serverPath;
    QString rest = own.mid(anchor.size());
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    QString base = cache.GetWorkingFolder(anchor);
    // A base that is only a slash stays as it is.
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    folder = CGlobalFunctions::JoinLocalPath(base, rest);
    return true;
}

bool ResolveLocalFoldersOfItems(CDirectoryCache& cache, const QStringList& serverPaths,
    const std::vector<uint64_t>& itemIds, const std::vector<uint64_t>& versions, CItemGroupMap& groups,
    const WorkingFolderGuard& ensureWorkingFolder)
{
    GroupItemsByProject(serverPaths, itemIds, versions, groups);
    bool resolved = true;
    groups.ForEach([&](const QString&, CItemEntryArray& group) {
        // ForEach goes on to the later groups after a failure, so the flag skips them and no
        // further working folder is asked for.
        if (!resolved || group.empty())
            return;
        QString folder;
        CItemEntry& first = group.front();
        if (!ResolveItemLocalFolder(cache, first.path, first.firstValue, true, ensureWorkingFolder, folder)
            || folder.isEmpty()) {
            resolved = false;
            return;
        }
        first.localFolder = folder;
    });
    return resolved;
}
