#pragma once

#include "foundation/shared_records.h"

// Whether the entry is of a file version that a later roll back of the file, listed in entries, took
// away. A server may still list such a version's rows, but its number is given out again to the next
// check in: what the server gives for it is another version, or nothing.
bool IsRolledAway(const CHistoryEntry& entry, const CHistoryEntryArray& entries);
