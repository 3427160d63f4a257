#pragma once

#include "foundation/comparison_records.h"
#include "foundation/shared_records.h"

#include <functional>
#include <vector>

class CDirectoryCache;

// The command after which the Project Difference window brings its rows up to date in place.
enum class DifferenceRowChange { Add, Get, CheckIn, CheckOut, UndoCheckOut };

// The window's rows as an in-place update sees them: which array holds the server side and which the
// local side (they are aligned by index), and whether a side is a label (its rows keep their
// check-out facts and ask the server for the labelled version).
struct CDifferenceRowSides
{
    CDiffRowArray* serverRows = nullptr;
    CDiffRowArray* localRows = nullptr;
    bool serverIsCompareSide = true;
    bool labelSide = false;
};

// Request 88 for the records: true when it succeeded, each record then carrying the server's digest.
using ReadServerDigests = std::function<bool(CItemVersionRecordArray& records)>;

// Brings the rows at the given indexes up to date after a successful command, from the directory
// cache as the command left it, the local disk and, for get, check in, check out and undo, the
// server's digests of the files present on both sides (their verdict becomes same or different; when
// the request fails the verdict stays as it was). An add fails when the cache knows no item at the new
// server path; the other commands fail for a project row or a file the cache does not hold. On
// failure the window compares again, so rows updated before the failing one need not be undone.
// User-interface thread, while no operation runs (the cache is read directly).
bool UpdateDifferenceRows(DifferenceRowChange change, const CDifferenceRowSides& sides,
    const std::vector<size_t>& indexes, CDirectoryCache& cache, const ReadServerDigests& readServerDigests);
