#pragma once

// Taking a listing reply (a flattened tree of first-child and next-sibling indexes) into a directory
// cache. The list has passed CheckServerItemList (server_item_list_check.h).
#include "foundation/shared_records.h"
#include "workspace/directory_cache.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

// Indexes on the sibling chain that starts at first; it ends at an index outside the list (0 or
// below included) and never holds more indexes than the list has entries.
std::vector<int32_t> ServerItemChain(const CServerItemInfoArray& items, int32_t first);

// Lower-case names of the entries at the indexes.
QSet<QString> LowerServerItemNames(const CServerItemInfoArray& items, const std::vector<int32_t>& indexes);

// The cached record of the project at path updated from its listing entry (not stored yet); a project
// the cache does not hold is added first.
CCachedProjectInfo ProjectRecordFromServer(
    const QString& path, const CServerItemInfo& item, CDirectoryCache& cache);

// Removes from the cache the sub-projects of path that are not among the listed children.
void RemoveUnlistedSubProjects(const QString& path, const CServerItemInfoArray& items,
    const std::vector<int32_t>& children, CDirectoryCache& cache);
