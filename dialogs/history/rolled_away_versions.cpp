/*
 * Searches a history list for a later rollback that removed a given file version.
 */
#include "dialogs/history/rolled_away_versions.h"

#include <algorithm>

bool IsRolledAway(const CHistoryEntry& entry, const CHistoryEntryArray& entries)
{
    // A rollback to version 3 takes away versions 4 and 5 dated before it, but not 3 itself.
    return std::any_of(entries.begin(), entries.end(), [&entry](const CHistoryEntry& rollBack) {
        return rollBack.actionCode == HistoryActionRollback && rollBack.flag2 == 0
            && rollBack.itemId == entry.itemId && rollBack.version < entry.version
            && rollBack.actionDate > entry.actionDate;
    });
}
