#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <unordered_set>
#include <vector>

class CDirectoryCache;

// The ids under which a checked-in file's control-file entry is written again: those of a check-in
// reply's id list that name a shared copy of the file. The reply's path groups say which paths share
// it (a group: the worked-on copy's path, then its shared copies' paths, ended by an empty path), and
// the directory cache knows their ids; an id the cache does not give one of them is left out, and so
// is the file's own and that of any file the same check in sent (checkedInIds), which writes its own
// entry. The id list's 0 entries, which end its groups, are no ids.
std::vector<uint64_t> SharedCopyIdsOf(CDirectoryCache& cache, const QString& serverPath,
    const QStringList& pathGroups, const std::vector<uint64_t>& returnedIds,
    const std::unordered_set<uint64_t>& checkedInIds);
