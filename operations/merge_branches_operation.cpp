// Merge branches: the other branch's latest file is merged into the current branch's working copy
// over a base version (CWorkingCopyMerge: the merge program works on a copy, and the working copy
// changes only when the merge came about); a changed result is checked out without being fetched
// again, so the merged text stays in place.
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/md5_digest.h"
#include "operations/external_tools.h"
#include "operations/merge_bases.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/working_copy_merge.h"
#include "workspace/client_options.h"

namespace {

bool TakeDigest(const QString& path, DigestBytes& digest)
{
    try {
        CMD5Digest::DigestFile(path, digest);
        return true;
    } catch (const CKVException&) {
        return false;
    }
}

COperationItem MergeItem(
    const QString& serverPath, uint64_t itemId, uint64_t version, const QString& localPath)
{
    COperationItem item;
    item.serverPath = serverPath;
    item.itemId = itemId;
    item.version = version;
    item.localPath = localPath;
    return item;
}

// The fetched item whose local path is path (the get core sorts the items it is given).
const COperationItem& ItemAt(const COperationItemArray& items, const QString& path)
{
    for (const COperationItem& item : items)
        if (item.localPath == path)
            return item;
    return items.front();
}

} // namespace

int COperationClient::CheckAndMergeBranches(const QString& currentPath, uint64_t currentId,
    const QString& localPath, const QString& otherPath, uint64_t otherId, const QString& basePath,
    uint64_t baseId, uint64_t baseVersion, int idsKnown, int makeWritable, int eolStyle, int fileTimeMode,
    int& cancelled, QString& message)
{
    CheckConnection();
    ClearCancel();
    QStringList readFiles;
    const int result = MergeBranches(currentPath, currentId, localPath, otherPath, otherId, basePath, baseId,
        baseVersion, idsKnown, makeWritable, eolStyle, fileTimeMode, readFiles, cancelled, message);
    ReleaseTempFiles(readFiles);
    return result;
}

int COperationClient::MergeBranches(const QString& currentPath, uint64_t currentId, const QString& localPath,
    const QString& otherPath, uint64_t otherId, const QString& basePath, uint64_t baseId,
    uint64_t baseVersion, int idsKnown, int makeWritable, int eolStyle, int fileTimeMode,
    QStringList& readFiles, int& cancelled, QString& message)
{
    OutputStatusLine(QStringLiteral("Merging branches..."), 1);
    QString otherTemp;
    if (const int made = MakeTempFileName(otherPath, 0, 0, otherTemp, message); made != 0) {
        OutputStatusLine(message, 0);
        return made;
    }
    QString baseTemp;
    if (const int made = MakeTempFileName(basePath, static_cast<int>(baseVersion), 1, baseTemp, message);
        made != 0) {
        OutputStatusLine(message, 0);
        return made;
    }
    QString resultTemp;
    if (const int made = MakeTempFileName(currentPath, 0, 2, resultTemp, message); made != 0) {
        OutputStatusLine(message, 0);
        return made;
    }
    const auto removeTemps = [&] {
        ForceDeleteFile(otherTemp);
        ForceDeleteFile(baseTemp);
        ForceDeleteFile(resultTemp);
    };
    const auto fail = [&](const QString& line) {
        removeTemps();
        OutputStatusLine(line, 0);
        return OperationResult::MergeFailed;
    };

    COperationItemArray items {MergeItem(currentPath, currentId, 0, localPath),
        MergeItem(otherPath, otherId, 0, otherTemp), MergeItem(basePath, baseId, baseVersion, baseTemp)};
    CGetOptions getOptions;
    getOptions.makeWritable = makeWritable;
    getOptions.compareMode = 1;
    getOptions.eolStyle = eolStyle;
    // A working copy with changes of its own is not thrown away unasked: the user may replace it
    // by the latest version or merge into it as it is.
    getOptions.modifiedFileAction = ModifiedFileAction::Ask;
    getOptions.fileTimeMode = fileTimeMode;
    if (const int fetched
        = GetFilesCore(items, readFiles, idsKnown, 1, 1, getOptions, cancelled, message, 0, 100);
        fetched != 0) {
        removeTemps();
        return fetched;
    }
    const COperationItem current = ItemAt(items, localPath);
    // The get core went on past a failed item; the run ends on that item's error, not on the
    // get's own closing line.
    for (const QString& path : {localPath, otherTemp, baseTemp}) {
        if (const COperationItem& item = ItemAt(items, path); item.result != 0) {
            removeTemps();
            OutputStatusLine(item.message.isEmpty() ? OperationText::FailedToMerge() : item.message, 0);
            return item.result;
        }
    }
    for (const COperationItem& item : items)
        if (item.fileType == 0)
            return fail(QStringLiteral("You cannot perform the merge operation on a binary file"));

    const QString checksumFailure = QStringLiteral("Error occurred while getting file checksum");
    DigestBytes before {};
    if (!TakeDigest(localPath, before))
        return fail(checksumFailure);
    ReleaseMemoryFileNoThrow(localPath);
    // The program merges into a copy: the working copy changes only once the merge came about.
    CWorkingCopyMerge::Files files;
    files.base = baseTemp;
    files.theirs = otherTemp;
    files.workingCopy = localPath;
    files.resultCopy = resultTemp;
    files.theirsLabel = otherPath;
    files.yoursLabel = currentPath;
    files.itemName = currentPath;
    CClientOptions toolOptions;
    QString toolStatus;
    LoadToolOptions(toolOptions, toolStatus);
    if (!CWorkingCopyMerge(*this, GetMergeToolPath(toolOptions)).Merge(files, message))
        return fail(message.isEmpty() ? OperationText::FailedToMerge() : message);
    DigestBytes after {};
    if (!TakeDigest(localPath, after))
        return fail(checksumFailure);
    removeTemps();
    ReleaseMemoryFileNoThrow(localPath);

    if (before == after) {
        SetLocalReadOnly(localPath, true);
        OutputStatusLine(OperationText::Completed(), 1);
        return 0;
    }
    // The merged text is the user's to edit, whatever the check out says.
    SetLocalReadOnly(localPath, false);
    COperationItemArray checkOut {current};
    CGetOptions checkOutOptions = getOptions;
    checkOutOptions.modifiedFileAction = ModifiedFileAction::Skip;
    if (const int checkedOut = CheckOutCore(
            checkOut, readFiles, idsKnown, 1, 0, QString(), 1, checkOutOptions, cancelled, message);
        checkedOut != 0)
        return checkedOut;
    // A check out the server refused is no success.
    if (checkOut.front().result != 0)
        return checkOut.front().result;
    // The copy was the current branch's version byte for byte before the merge: the merged copy is
    // based on that version, when the check out started from it.
    if (before == current.digest && checkOut.front().version == current.version)
        CMergeBases(*this).NoteCheckedOut(
            checkOut.front(), current.version, CKnownVersion {current.version, current.digest});
    OutputStatusLine(OperationText::Completed(), 1);
    return 0;
}
