/*
 * Picks the one item that a history command works on from the current selection. Each function
 * returns nothing when the selection doesn't fit its command, and a lookup callback that is not
 * set gives id 0, the same as an unknown path.
 */
#include "commands/history_targets.h"

#include "workspace/directory_cache.h"

namespace {

CHistoryTarget FileTarget(const QString& project, const QString& name, const CHistoryIdLookup& ids)
{
    const QString path = CDirectoryCache::JoinPath(project, name);
    return {path, ids.fileId ? ids.fileId(path) : 0, true};
}

} // namespace

std::optional<CHistoryTarget> ShowHistoryTarget(const CItemSelection& selection, const CHistoryIdLookup& ids)
{
    if (selection.commandTarget == 1) {
        if (selection.names.size() != 1)
            return std::nullopt;
        return FileTarget(selection.project, selection.names.front(), ids);
    }
    return CHistoryTarget {selection.project, ids.projectId ? ids.projectId(selection.project) : 0, false};
}

std::optional<CHistoryTarget> AnnotateTarget(const CItemSelection& selection, const CHistoryIdLookup& ids)
{
    // Unlike Show History, several rows are accepted and the first is taken.
    if (selection.commandTarget != 1 || selection.names.isEmpty())
        return std::nullopt;
    return FileTarget(selection.project, selection.names.front(), ids);
}
