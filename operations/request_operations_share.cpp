// Sharing files into a project and branching a shared file version: the new copies enter the
// target project in the directory cache.
#include "operations/local_path_routines.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/request_result_line.h"

namespace {
// Gives the cached source record the share's values and enters the new copy under the target.
void EnterSharedCopy(
    COperationClient& client, const CShareFileItem& row, const QString& targetPath, int resetLockStatus)
{
    CDirectoryCache& cache = client.GetDirectoryCache();
    // The source's record is the template for the copy, so without it nothing is entered, although
    // the share on the server stands.
    if (cache.FindFileByPath(row.path) == nullptr)
        return;
    CCachedFileInfo record = cache.GetFileByPath(row.path);
    record.remoteDate = row.returnedTime;
    record.type = row.returnedInt;
    // The source is stored before the next lines turn the same variable into the copy. Moved
    // further down, this would give the source the copy's id and, after a branch, its cleared
    // type.
    cache.SetFileRecordByPath(row.path, record);
    record.itemId = row.returnedValue;
    if (resetLockStatus != 0)
        record.type = 0;
    // An existing entry of that name is reused and overwritten. If a new one cannot be added, the
    // source keeps its fresh values but no change is reported.
    if (cache.FindFile(targetPath, record.name) == nullptr && !cache.AddFile(targetPath, record.name))
        return;
    cache.SetFileRecord(targetPath, record.name, record);
    client.NoteFileRecordsChanged({row.path, CDirectoryCache::JoinPath(targetPath, record.name)});
    client.NoteProjectListingChanged(targetPath);
}
} // namespace

int COperationClient::ShareFiles(const QString& targetPath, uint64_t targetId, int targetIdKnown,
    int branchAfterShare, const QStringList& paths, const std::vector<uint64_t>& ids, int itemIdFlag,
    const QString& comment, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Sharing files..."));
    // Too few ids stop the operation before any request; surplus ones are ignored. Three paths
    // with two ids return 1, while three paths with five ids use the first three.
    if (ids.size() < static_cast<size_t>(paths.size())) {
        message = OperationText::ListsDoNotMatch();
        OutputStatusLine(message, 0);
        return 1;
    }
    QStringList sortedPaths = paths;
    std::vector<uint64_t> sortedIds(ids.begin(), ids.begin() + paths.size());
    // Works on copies, so the caller's lists keep their order, and moves each id along with its
    // path. Sorting the paths alone would share files under the wrong ids.
    SortPathsWithIds(sortedPaths, sortedIds);
    SetProgressRange(0, 10);
    CShareFileItemArray rows;
    for (qsizetype i = 0; i < sortedPaths.size(); ++i) {
        CShareFileItem row;
        row.path = sortedPaths[i];
        row.itemId = sortedIds[i];
        row.idFlag = itemIdFlag;
        rows.push_back(row);
    }
    ReportProgressAt(10);
    // The progress bar is split into 0 to 10 for building the rows, 10 to 90 for the request and
    // 90 to 100 for the cache. Each range has to start where the one before ended.
    SetProgressRange(10, 90);
    QStringList dropped;
    const int result
        = KeepServerSuccess(CClientSession::ShareFiles(rows, targetPath, targetId, targetIdKnown != 0,
                                branchAfterShare != 0, comment, dropped, cancelled, message),
            cancelled, message);
    if (result != 0 || cancelled != 0)
        return WriteRequestResult(*this, result, cancelled, message);
    ReportProgressAt(90);
    SetProgressRange(90, 100);
    ItemTally tally;
    // A refused row does not stop the run. Of three rows with one refused, two enter the cache,
    // and the closing line reports 1 of 3 and returns ItemsFailed.
    for (const CShareFileItem& row : rows) {
        OutputStatusLine(QStringLiteral("Sharing ") + row.path + QStringLiteral("... : ") + row.message,
            row.result == 0 ? 1 : 0);
        tally.Add(row.result == 0);
        if (row.result == 0)
            EnterSharedCopy(*this, row, targetPath, branchAfterShare);
    }
    ReportProgressAt(100);
    return WriteRunClosing(*this, tally);
}

// size, modificationTime and checkInTime are not sent to the server; they only fill the cached
// record of the new copy, so the caller must supply those of the branched version.
int COperationClient::BranchSharedFiles(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
    uint64_t version, const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
    uint64_t size, uint64_t modificationTime, uint64_t checkInTime, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Branching ") + sourcePath + QStringLiteral("..."));
    uint64_t newId = 0;
    const int result = KeepServerSuccess(
        CClientSession::BranchItem(sourcePath, sourceId, sourceIdKnown != 0, QString(), version, targetPath,
            targetId, targetIdKnown != 0, comment, newId, cancelled, message),
        cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return WriteRequestResult(*this, result, cancelled, message);
    WriteRequestResult(*this, result, cancelled, message);
    // The branched copy keeps the source's name in the target project; the source's own record
    // stays as it is.
    QString sourceProject;
    QString name;
    SplitServerPath(sourcePath, sourceProject, name);
    CDirectoryCache& cache = GetDirectoryCache();
    // The branch already exists on the server, so failing to add the cache entry still returns the
    // request's result.
    if (cache.FindFile(targetPath, name) == nullptr && !cache.AddFile(targetPath, name))
        return result;
    CCachedFileInfo record = cache.GetFile(targetPath, name);
    record.itemId = newId;
    record.serverVersion = version;
    record.size = size;
    record.remoteDate = modificationTime;
    record.checkInDate = checkInTime;
    cache.SetFileRecord(targetPath, name, record);
    NoteProjectListingChanged(targetPath);
    return result;
}
