/*
 * Updates comparison rows in place after a command, so that the window need not compare everything
 * again. An add fills the empty server side from the directory cache and marks the pair as the
 * same. The other commands work in two passes: the first refreshes check-out facts, local presence
 * and the local digest of each row, the second fetches the server digests in one request and sets
 * the verdicts. The order matters, since the second pass compares against the local digests left
 * by the first.
 */
#include "dialogs/differences/difference_row_update.h"

#include "commands/project_difference_rules.h"
#include "dialogs/differences/reconcile_plan.h"
#include "foundation/global_functions.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/md5_digest.h"
#include "workspace/directory_cache.h"

#include <QFileInfo>

namespace {

// Holds references into the window's two row arrays, so neither array may grow or shrink while a
// pair is in use. PairAt does no range check; an index must be valid in both arrays.
struct RowPair
{
    CDiffRow& server;
    CDiffRow& local;
};

RowPair PairAt(const CDifferenceRowSides& sides, size_t index)
{
    return {(*sides.serverRows)[index], (*sides.localRows)[index]};
}

// The local file's digest; a file that cannot be read keeps the digest it had.
void RedigestLocalFile(CFileRecord& local)
{
    try {
        // Digested into a temporary first, so an exception part way through cannot leave a
        // half-written digest in the record.
        DigestBytes digest {};
        CMD5Digest::DigestFile(local.path, digest);
        local.digest = digest;
    } catch (const CKVException&) { }
    ReleaseMemoryFileNoThrow(local.path);
}

// Looks up the new server path as a file first and then as a project. When neither is found it
// returns before anything in the row has been changed.
bool AddRow(RowPair row, CDirectoryCache& cache)
{
    const QString path = CDirectoryCache::JoinPath(AddTargetProject(row.server), row.local.record.name);
    CFileRecord& server = row.server.record;
    if (const CCachedFileInfo* file = cache.FindFileByPath(path)) {
        server.itemId = file->itemId;
        server.version = file->serverVersion;
        server.remoteDate = file->remoteDate;
        server.checkInDate = file->checkInDate;
        row.server.text = row.local.text;
    } else if (cache.ProjectExists(path)) {
        const CCachedProjectInfo project = cache.GetProjectInfo(path);
        server.itemId = project.itemId;
        server.version = project.version;
        // A project row shows its server path, as the comparison names it.
        row.server.text = path;
    } else {
        return false;
    }
    server.name = row.local.record.name;
    server.path = path;
    server.kind = row.local.record.kind;
    // The server item was just created from the local one, so the pair is the same without asking
    // for digests.
    row.server.status = row.local.status = DiffRowStatus::Same;
    return true;
}

void TakeCheckOutFacts(CFileRecord& record, const CCachedFileInfo& file)
{
    record.checkOutUsers = file.CheckOutUsers();
    record.checkOutFolder = file.CheckOutFolder();
    record.checkOutMachine = file.CheckOutMachine();
    record.dateText = CGlobalFunctions::FormatLocalDateTime(file.remoteDate);
}

// One row after get, check in, check out or undo; false when the row cannot be updated in place.
bool UpdateFileRow(RowPair row, const CDifferenceRowSides& sides, CDirectoryCache& cache)
{
    const CCachedFileInfo* file = cache.FindFileByPath(row.server.record.path);
    if (file == nullptr)
        return false;
    CFileRecord& local = row.local.record;
    // Example: text "/work/src" and file name "a.c" give the path "/work/src/a.c", and the text
    // then becomes "a.c". The path is no longer empty afterwards, so a later update does not take
    // the name for a folder.
    if (local.path.isEmpty()) {
        // The engine keeps, for an item missing in the folder, the folder where it would lie.
        local.path = CDirectoryCache::JoinPath(local.text, file->name);
        local.name = file->name;
        row.local.text = file->name;
    }
    // The cache describes the current state of the file, which would be wrong for a row showing a
    // labelled version.
    if (!sides.labelSide) {
        TakeCheckOutFacts(row.server.record, *file);
        TakeCheckOutFacts(local, *file);
    }
    if (!QFileInfo(local.path).isFile()) {
        // The name of the status depends on which side the window shows the server on. The digest
        // pass skips a row without a local file, so this verdict stands.
        const int32_t onlyOnServer
            = sides.serverIsCompareSide ? DiffRowStatus::OnlyInCompare : DiffRowStatus::OnlyInTo;
        row.server.status = row.local.status = onlyOnServer;
        return true;
    }
    RedigestLocalFile(local);
    return true;
}

// The server's digest of every updated file that is now on both sides decides same or different.
void RefreshServerDigests(const CDifferenceRowSides& sides, const std::vector<size_t>& indexes,
    CDirectoryCache& cache, const ReadServerDigests& readServerDigests)
{
    // Remembers which row each record belongs to, because skipped rows shift the positions: for
    // indexes 4, 7, 9 with 7 skipped, asked is {4, 9} and records[1] belongs to row 9.
    std::vector<size_t> asked;
    CItemVersionRecordArray records;
    for (size_t index : indexes) {
        const RowPair row = PairAt(sides, index);
        if (row.server.record.path.isEmpty() || cache.FindFileByPath(row.server.record.path) == nullptr
            || !QFileInfo(row.local.record.path).isFile())
            continue;
        CItemVersionRecord record;
        record.path = row.server.record.path;
        record.itemId = row.server.record.itemId;
        record.version = sides.labelSide ? row.server.record.version : 0;
        records.push_back(record);
        asked.push_back(index);
    }
    // An unset callback, a failed request or an answer of another length leaves the verdicts
    // alone. The length must match because the answers are assigned by position.
    if (records.empty() || !readServerDigests || !readServerDigests(records)
        || records.size() != asked.size())
        return;
    for (size_t i = 0; i < asked.size(); ++i) {
        const RowPair row = PairAt(sides, asked[i]);
        row.server.record.digest = records[i].digest;
        const bool same = records[i].digest == row.local.record.digest;
        row.server.status = row.local.status = same ? DiffRowStatus::Same : DiffRowStatus::Different;
    }
}

} // namespace

bool UpdateDifferenceRows(DifferenceRowChange change, const CDifferenceRowSides& sides,
    const std::vector<size_t>& indexes, CDirectoryCache& cache, const ReadServerDigests& readServerDigests)
{
    for (size_t index : indexes) {
        const RowPair row = PairAt(sides, index);
        if (change == DifferenceRowChange::Add) {
            if (!AddRow(row, cache))
                return false;
            continue;
        }
        // A row without a server path has nothing to look up in the cache. It is passed over
        // rather than counted as a failure, which would make the whole update fail.
        if (row.server.record.path.isEmpty())
            continue;
        if (!UpdateFileRow(row, sides, cache))
            return false;
    }
    // Runs once for all the rows after the loop, so the server gets one request instead of one for
    // each row.
    if (change != DifferenceRowChange::Add)
        RefreshServerDigests(sides, indexes, cache, readServerDigests);
    return true;
}
