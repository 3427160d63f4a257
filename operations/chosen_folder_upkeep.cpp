/*
 * Keeps a record, by item id, of the local path of each checked-out copy that lies outside its
 * working folder, in a file placed by the directory cache's path. Both entry points first read the
 * records, then have the client forget control-file entries that no longer apply, and write a
 * change when there is something to alter. Records that cannot be read stop the work before any
 * entry is forgotten.
 */
#include "operations/chosen_folder_upkeep.h"

#include "operations/local_path_confinement.h"
#include "operations/operation_client.h"
#include "workspace/chosen_folder_copies.h"

#include <functional>

namespace {

CChosenFolderCopies RecordFileOf(COperationClient& client)
{
    return CChosenFolderCopies(
        CChosenFolderCopies::PathBesideCache(client.GetDirectoryCache().GetCacheFilePath()));
}

QString FolderOf(const QString& localPath)
{
    QString folder;
    QString name;
    COperationClient::SplitLocalPath(localPath, folder, name);
    return folder;
}

void ReportNotChanged(COperationClient& client, const QString& reason)
{
    client.OutputStatusLine(
        QStringLiteral("The record of your check outs into folders you chose could not be changed: ")
            + reason,
        0);
}

// The records as they are now; false, with the reason on the Output pane, when they cannot be read.
bool ReadRecords(COperationClient& client, CChosenFolderCopies::Records& records)
{
    QString message;
    if (RecordFileOf(client).Read(records, message))
        return true;
    ReportNotChanged(client, message);
    return false;
}

// A change that cannot be written is named on the Output pane.
void ChangeRecords(COperationClient& client, const std::function<void(CChosenFolderCopies::Records&)>& change)
{
    if (QString message; !RecordFileOf(client).Change(change, message))
        ReportNotChanged(client, message);
}

} // namespace

// Suppose item 7 is recorded at C:/a/x.txt and is now checked out to D:/b/x.txt: the entry for
// C:/a is forgotten, and the record then names D:/b/x.txt, or is erased if that path lies in the
// working folder.
void RecordChosenFolderCopies(COperationClient& client, const COperationItemArray& copies)
{
    CDirectoryCache& cache = client.GetDirectoryCache();
    CChosenFolderCopies::Records known;
    if (!ReadRecords(client, known))
        return;
    bool changes = false;
    for (const COperationItem& copy : copies) {
        const bool chosen = !LiesInWorkingFolder(cache, copy.serverPath, copy.localPath);
        const auto earlier = known.find(copy.itemId);
        // The control file is keyed by item: a copy in the same folder keeps its entry there.
        if (earlier != known.end() && FolderOf(earlier->second) != FolderOf(copy.localPath))
            client.ForgetSccEntry(copy.itemId, earlier->second);
        // A copy in the working folder with no earlier record needs no change; a run of such
        // copies alone skips the write.
        changes = changes || chosen || earlier != known.end();
    }
    if (!changes)
        return;
    ChangeRecords(client, [&](CChosenFolderCopies::Records& records) {
        for (const COperationItem& copy : copies) {
            if (LiesInWorkingFolder(cache, copy.serverPath, copy.localPath))
                records.erase(copy.itemId);
            else
                records[copy.itemId] = copy.localPath;
        }
    });
}

// Takes the copies whose recorded path is the one given; an empty list returns before the records
// are read.
void ForgetChosenFolderCopies(COperationClient& client, const COperationItemArray& copies)
{
    CChosenFolderCopies::Records known;
    if (copies.empty() || !ReadRecords(client, known))
        return;
    // The path must match exactly, case included, so an item since recorded at another path keeps
    // its record and its control-file entry.
    const auto recorded = [](const CChosenFolderCopies::Records& records, const COperationItem& copy) {
        const auto found = records.find(copy.itemId);
        return found != records.end() && found->second == copy.localPath;
    };
    bool changes = false;
    for (const COperationItem& copy : copies) {
        if (recorded(known, copy)) {
            client.ForgetSccEntry(copy.itemId, copy.localPath);
            changes = true;
        }
    }
    if (!changes)
        return;
    // The match is tested again on the records being changed, not on those read earlier.
    ChangeRecords(client, [&](CChosenFolderCopies::Records& records) {
        for (const COperationItem& copy : copies)
            if (recorded(records, copy))
                records.erase(copy.itemId);
    });
}
