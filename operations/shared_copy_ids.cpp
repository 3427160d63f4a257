/*
 * Gathers the paths that share the checked-in file, looks up their ids in the directory cache and
 * keeps the returned ids found among them. The result follows the order of the reply, not of the
 * paths.
 */
#include "operations/shared_copy_ids.h"

#include "foundation/global_functions.h"
#include "workspace/directory_cache.h"

#include <algorithm>

namespace {

// The paths of the groups that hold serverPath, but serverPath itself.
QStringList SharedCopyPaths(const QString& serverPath, const QStringList& pathGroups)
{
    QStringList copies;
    QStringList group;
    QStringList paths = pathGroups;
    paths.append(QString()); // a last group without its end
    // For file A, the list A, B, empty, C, D, empty gives B; the appended empty path then closes a
    // group with nothing in it.
    for (const QString& path : paths) {
        if (!path.isEmpty()) {
            group.append(path);
            continue;
        }
        const auto isFile
            = [&](const QString& p) { return CGlobalFunctions::IsSameServerPath(p, serverPath); };
        if (std::any_of(group.begin(), group.end(), isFile))
            std::copy_if(group.begin(), group.end(), std::back_inserter(copies),
                [&](const QString& p) { return !isFile(p); });
        group.clear();
    }
    return copies;
}

} // namespace

std::vector<uint64_t> SharedCopyIdsOf(CDirectoryCache& cache, const QString& serverPath,
    const QStringList& pathGroups, const std::vector<uint64_t>& returnedIds,
    const std::unordered_set<uint64_t>& checkedInIds)
{
    std::unordered_set<uint64_t> copyIds;
    for (const QString& path : SharedCopyPaths(serverPath, pathGroups))
        if (const CCachedFileInfo* record = cache.FindFileByPath(path); record != nullptr)
            copyIds.insert(record->itemId);
    std::vector<uint64_t> ids;
    // Returned ids 5, 0, 7, 5 with copies 5 and 7, of which 7 was checked in, give a single 5.
    for (const uint64_t id : returnedIds)
        if (id != 0 && copyIds.contains(id) && !checkedInIds.contains(id)
            && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    return ids;
}
