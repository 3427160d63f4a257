#pragma once

#include "commands/item_groups.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class CDirectoryCache;

// Asks for a project's working folder (see EnsureWorkingFolder); true when it has one at the end.
using WorkingFolderGuard = std::function<bool(const QString& projectPath)>;

// The nearest project at or above path that the cache holds; "$/" for a path outside "$/".
QString FindNearestCachedProject(CDirectoryCache& cache, const QString& path);

// The local folder of an item given by server path and id, which may have moved since: found by id,
// its project's working folder; else the nearest cached project's working folder followed by the
// rest of the item's (parent's, for a file) path. False when a needed working folder was not set.
bool ResolveItemLocalFolder(CDirectoryCache& cache, const QString& serverPath, uint64_t itemId, bool isFile,
    const WorkingFolderGuard& ensureWorkingFolder, QString& folder);

// Groups the paths with their ids and versions and resolves one local folder per group (kept in the
// group's first entry), in the map's order; false at the first group without a folder.
bool ResolveLocalFoldersOfItems(CDirectoryCache& cache, const QStringList& serverPaths,
    const std::vector<uint64_t>& itemIds, const std::vector<uint64_t>& versions, CItemGroupMap& groups,
    const WorkingFolderGuard& ensureWorkingFolder);
