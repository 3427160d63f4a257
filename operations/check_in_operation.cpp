// Check in: the items' check outs are verified, newer server versions merged into the local copies,
// unchanged files undone or checked in as the answers say, and the rest sent as new versions; the
// local files, the directory cache and the folders' control files follow.
#include "connection/transport_result.h"
#include "foundation/completed_message.h"
#include "foundation/kv_exception.h"
#include "foundation/md5_digest.h"
#include "operations/external_tools.h"
#include "operations/item_run_steps.h"
#include "operations/local_path_confinement.h"
#include "operations/local_path_routines.h"
#include "operations/merge_bases.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/shared_copy_ids.h"
#include "operations/slipped_versions_merge.h"
#include "operations/unknown_base_common_version.h"
#include "operations/working_copy_merge.h"
#include "workspace/client_options.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_set>

namespace {

using CheckInRun::FailItem;

constexpr int kNotCheckedOutByYou = 30019;
constexpr int kNotCheckedOut = 30027;
constexpr int kCancelled = 30016;

// One question's answer and its apply-to-all flag for the length of one run.
struct QuestionState
{
    int answer = Answer::NotDecided;
    int applyToAll = 0;
};

// What the checks decided for one item.
enum class Placement { Failed, CheckIn, CheckInUnchanged, Undo, LeaveAlone, StopCancelled };

// A run that stops leaves no file it did not check in with a row that reads as done: each takes the
// code that stopped the run and its reason. Returns code.
int StopRun(COperationItemArray& items, int code, const QString& reason)
{
    return MarkUnfinishedItems(items, code,
        reason.isEmpty() ? QStringLiteral("Not checked in: the check in stopped before this file") : reason);
}

// The done flag of a check in's rows says whether the server took the file as a new version, so
// that what follows a check in (the deploy) acts on those files alone.
void MarkCheckedInRows(const std::vector<bool>& checkedIn, COperationResultArray& rows)
{
    for (size_t i = 0; i < rows.size() && i < checkedIn.size(); ++i)
        rows[i].done = checkedIn[i] ? 1 : 0;
}

// A location question (mode 0: another project, 1: another place). True to go on with the item.
bool AskLocation(COperationClient& client, QuestionState& state, const QString& text, int mode)
{
    if (state.answer == Answer::NotDecided)
        client.AskCheckOutLocation(state.answer, state.applyToAll, text, mode);
    int answer = state.answer;
    if (answer == Answer::Cancelled) {
        state.applyToAll = 1;
        answer = Answer::No;
    }
    if (state.applyToAll == 0)
        state.answer = Answer::NotDecided;
    else
        state.answer = answer;
    return answer == Answer::Yes;
}

// Servers record the place of a check out as the file's path or as its folder.
bool IsSameCheckOutPlace(const COperationItem& item)
{
    QString folder;
    QString name;
    COperationClient::SplitLocalPath(item.localPath, folder, name);
    return item.checkOutFolder.compare(item.localPath, Qt::CaseInsensitive) == 0
        || item.checkOutFolder.compare(folder, Qt::CaseInsensitive) == 0;
}

// What the merge before a check in needs besides the item.
struct CMergeVersions
{
    int position; // of the item, for the temporary file names
    CMergeBase base;
    int eolStyle;
    QString mergeTool;
};

enum class EMergeStep { Merged, ItemFailed, Stop };

// The working copy holds the server's newest version byte for byte: whatever it was based on, there
// is nothing to merge.
bool HoldsVersion(const COperationItem& item)
{
    DigestBytes digest {};
    try {
        CMD5Digest::DigestFileOnce(item.localPath, digest);
    } catch (const CKVException&) {
        return false;
    }
    return digest == item.digest;
}

// The server's newest version merged into the local copy over the version the copy is based on, or,
// where that is not known, by the user in the merge program, from a version both sides descend from.
// Stop (with stopCode) when a request for the versions failed or was cancelled; ItemFailed when this
// item alone failed (its line written, the local copy as it was).
EMergeStep MergeNewerVersion(COperationClient& client, CMergeBases& bases, COperationItem& item,
    const CMergeVersions& versions, int& cancelled, QString& message, int& stopCode)
{
    CWorkingCopyMerge::Files files;
    files.workingCopy = item.localPath;
    files.theirsLabel = QStringLiteral("%1 Version : %2").arg(item.serverPath).arg(item.version);
    files.itemName = item.serverPath;
    files.binary = item.fileType == 0;
    files.baseKnown = versions.base.kind == CMergeBase::EKind::Older;
    files.theirsVersion = item.version;
    if (!files.baseKnown) {
        const std::optional<CKnownVersion> proven = bases.ProvenBase(item);
        if (const int code = UnknownBaseCommonVersion::Find(
                client, item, proven ? proven->version : 0, files.commonVersion, message);
            code != 0) {
            item.result = code;
            item.message = message;
            stopCode = code;
            return EMergeStep::Stop;
        }
    }
    const uint64_t baseVersion = files.baseKnown ? versions.base.version : files.commonVersion;
    // Noted before the result replaces the copy, so that a kill at any point leaves a record that
    // matches the copy.
    files.beforeReplace = std::bind_front(&CMergeBases::NoteMergeResult, std::ref(bases), std::cref(item));
    files.beforeMerge = std::bind_front(&CMergeBases::CanRecord, std::ref(bases));
    QString text;
    int code = CheckInRun::MakeMergeFiles(client, versions.position, files, text);
    if (code != 0) {
        FailItem(client, item, code, text);
        return EMergeStep::ItemFailed;
    }
    // A common version that is theirs, or none, is made of what is fetched.
    CGetCheckInRowArray rows
        = CheckInRun::MergeFetchRows(item, versions.eolStyle, files, item.version, baseVersion);
    int getCancelled = 0;
    code = client.CClientSession::GetFiles(rows, getCancelled, message);
    EMergeStep step = EMergeStep::Merged;
    const auto failedRow
        = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.result != 0; });
    if (code != 0 || getCancelled != 0) {
        // A cancel the request noticed with its success is still a stop: this file was not checked in.
        if (code == 0)
            code = TransportResult::Canceled;
        item.result = code;
        item.message = message;
        client.OutputStatusLine(message, 0);
        cancelled = getCancelled;
        stopCode = code;
        step = EMergeStep::Stop;
    } else if (failedRow != rows.end()) {
        FailItem(client, item, OperationResult::MergeFailed, failedRow->message);
        step = EMergeStep::ItemFailed;
    } else if (!CWorkingCopyMerge(client, versions.mergeTool).Merge(files, text)) {
        FailItem(client, item, OperationResult::MergeFailed, text);
        // A result noted as about to replace the copy may not have: the record follows the copy.
        bases.SettleCopy(item.itemId, item.localPath);
        bases.Save();
        step = EMergeStep::ItemFailed;
    } else {
        // The copy holds the newest version now, whatever becomes of the check in; written before
        // the run goes on, so that an edit after a kill is known to be based on it.
        bases.NoteNewestWritten(item);
        bases.Save();
    }
    COperationClient::ForceDeleteFile(files.theirs);
    COperationClient::ForceDeleteFile(files.base);
    COperationClient::ForceDeleteFile(files.resultCopy);
    return step;
}

// Before the check in is sent: what each changed file sends, so that a version made of it is known
// for the user's own when the answer never comes. Returns, per row, the digest of what the new
// version holds when it is known.
std::vector<std::optional<DigestBytes>> NoteSending(
    CMergeBases& bases, const CCheckInRowArray& rows, const COperationItemArray& items)
{
    std::vector<std::optional<DigestBytes>> digests(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const CCheckInRow& row = rows[r];
        if (row.unchanged != 0) {
            // The server makes the new version of its own newest one.
            digests[r] = items[r].digest;
            continue;
        }
        DigestBytes digest {};
        try {
            CMD5Digest::DigestFileOnce(row.localPath, digest);
        } catch (const CKVException&) {
            continue; // unreadable now: the send fails it too
        }
        bases.NoteSending(row.itemId, row.localPath, digest, items[r].version);
        digests[r] = digest;
    }
    bases.Save();
    return digests;
}

} // namespace

int COperationClient::CheckInFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int keepCheckedOut, int removeLocal, int compareMode,
    int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption, const QString& comment,
    int& cancelled, QString& message, COperationResultArray& results, const QString& chosenFolder)
{
    BeginOperation(QStringLiteral("Checking in files..."));
    cancelled = 0;
    COperationItemArray items;
    if (!BuildOperationItems(serverPaths, localPaths, itemIds, {}, items)) {
        message = QStringLiteral("The lists of the files to check in do not match");
        OutputStatusLine(message, 0);
        return 1;
    }
    SetProgressRange(0, 100);
    QStringList readFiles;
    std::vector<bool> checkedIn;
    const int rc = CheckInCoreWithin(chosenFolder, items, readFiles, idsKnown, 1, comment, keepCheckedOut,
        removeLocal, compareMode, eolStyle, readOnlyOption, fileTimeMode, unchangedOption, cancelled, message,
        &checkedIn);
    const int result = FinishItemRun(rc, cancelled, items, results, readFiles,
        QStringLiteral("Check in files completed"), QStringLiteral("Check in files"), message);
    MarkCheckedInRows(checkedIn, results);
    return result;
}

int COperationClient::CheckInCore(COperationItemArray& items, QStringList& readFiles, int idsKnown,
    int detailsFlag, const QString& comment, int keepCheckedOut, int removeLocal, int compareMode,
    int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption, int& cancelled, QString& message)
{
    return CheckInCoreWithin(QString(), items, readFiles, idsKnown, detailsFlag, comment, keepCheckedOut,
        removeLocal, compareMode, eolStyle, readOnlyOption, fileTimeMode, unchangedOption, cancelled,
        message);
}

int COperationClient::CheckInProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int overrideWorkingFolders, int keepCheckedOut,
    int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption,
    const QString& comment, int& cancelled, QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Checking in project..."));
    cancelled = 0;
    QStringList readFiles;
    const int rc = CheckInProjectCore(readFiles, projectPath, projectId, idKnown, localFolder, recursive,
        overrideWorkingFolders, keepCheckedOut, removeLocal, compareMode, eolStyle, readOnlyOption,
        fileTimeMode, unchangedOption, comment, cancelled, message, results);
    ReleaseTempFiles(readFiles);
    return CloseItemRun(rc, cancelled, results, QStringLiteral("Check in project completed"),
        QStringLiteral("Check in project"), message);
}

int COperationClient::CheckInProjectCore(QStringList& readFiles, const QString& projectPath,
    uint64_t projectId, int idKnown, const QString& localFolder, int recursive, int overrideWorkingFolders,
    int keepCheckedOut, int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode,
    int unchangedOption, const QString& comment, int& cancelled, QString& message,
    COperationResultArray& results)
{
    SetProgressRange(0, 100);
    QStringList dropped;
    if (const int rc = ListProjectIntoCache(projectPath, projectId, idKnown, recursive,
            QStringLiteral("Checking in "), dropped, cancelled, message);
        rc != 0)
        return rc;
    COperationItemArray items;
    ExpandProjectItems(
        projectPath, localFolder, recursive, overrideWorkingFolders, 0, 0, GetDirectoryCache(), items);
    // The files were placed below the chosen folder (and, without the override, below their
    // sub-projects' working folders): both are roots a project check in may send from.
    std::vector<bool> checkedIn;
    const int rc = CheckInCoreWithin(localFolder, items, readFiles, idKnown, 0, comment, keepCheckedOut,
        removeLocal, compareMode, eolStyle, readOnlyOption, fileTimeMode, unchangedOption, cancelled, message,
        &checkedIn);
    CopyOperationResults(items, results);
    MarkCheckedInRows(checkedIn, results);
    AppendUnusableNameRows(dropped, results);
    return rc;
}

int COperationClient::CheckInCoreWithin(const QString& chosenFolder, COperationItemArray& items,
    QStringList& readFiles, int idsKnown, int detailsFlag, const QString& comment, int keepCheckedOut,
    int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption,
    int& cancelled, QString& message, std::vector<bool>* checkedIn)
{
    if (checkedIn != nullptr)
        checkedIn->assign(items.size(), false);
    if (items.empty()) {
        message = CompletedMessage();
        return 0;
    }
    SetProgressRange(0, 5);
    std::stable_sort(items.begin(), items.end(), [](const COperationItem& a, const COperationItem& b) {
        return CompareByFirstText(a.serverPath, b.serverPath) < 0;
    });
    int rc = 0;
    if (idsKnown == 0 && (rc = QueryItemIds(items, message)) != 0)
        return StopRun(items, rc, message);
    TransferProgress(100);
    SetProgressRange(5, 10);
    if (detailsFlag != 0 && (rc = QueryItemDetails(items)) != 0)
        return StopRun(items, rc, QString());
    TransferProgress(100);
    SetProgressRange(10, 20);

    const QString user = GetLoginUserName();
    std::vector<uint64_t> numberIds;
    std::vector<int> numberPositions;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].result == 0
            && IsCheckedOutHere(
                   items[i].checkOutUsers, user, QString(), QString(), QString(), QString(), QString())
                != 0) {
            numberIds.push_back(items[i].itemId);
            numberPositions.push_back(static_cast<int>(i));
        }
    if (!numberIds.empty() && (rc = QueryItemNumbers(items, numberIds, numberPositions)) != 0)
        return StopRun(items, rc, QString());

    CClientOptions toolOptions;
    QString toolStatus;
    LoadToolOptions(toolOptions, toolStatus);
    const QString mergeTool = GetMergeToolPath(toolOptions);
    CMergeBases bases(*this);
    bases.SetComparedByContent(compareMode == CompareByChecksum);

    QuestionState projectQuestion;
    QuestionState locationQuestion;
    QuestionState unchangedQuestion {unchangedOption, 0};

    CCheckInRowArray checkInRows;
    COperationItemArray checkInItems;
    QHash<int, int> checkInPositions;
    CCheckInUndoRowArray undoRows;
    COperationItemArray undoItems;
    QHash<int, int> undoPositions;

    for (size_t i = 0; i < items.size(); ++i) {
        COperationItem& item = items[i];
        if (item.result != 0) {
            item.message
                = QStringLiteral("Checking in ") + item.serverPath + QStringLiteral(" ...: ") + item.message;
            OutputStatusLine(item.message, 0);
            continue;
        }
        if (item.checkOutUsers.trimmed().isEmpty()) {
            FailItem(*this, item, kNotCheckedOut, item.serverPath + QStringLiteral(" is not checked out"));
            continue;
        }
        if (IsCheckedOutHere(item.checkOutUsers, user, QString(), QString(), QString(), QString(), QString())
            == 0) {
            FailItem(*this, item, kNotCheckedOutByYou,
                item.serverPath + QStringLiteral(" has not been checked out by you"));
            continue;
        }
        // The local path must lie in the project's working folder on this computer: pending
        // check-ins bring their local paths from the server, maybe another computer's.
        QString workingFolder;
        QString root;
        if (!IsInsideWorkingFolder(
                GetDirectoryCache(), item.serverPath, item.localPath, chosenFolder, workingFolder, root)) {
            FailItem(*this, item, kNotCheckedOutByYou,
                OutsideWorkingFolderText(GetDirectoryCache(), item.serverPath, item.localPath, workingFolder,
                    QStringLiteral("checked in")));
            continue;
        }
        if (!item.checkOutProject.isEmpty()) {
            QString parent;
            QString name;
            SplitServerPath(item.serverPath, parent, name);
            const QString text
                = QStringLiteral("File %1 is checked out to project %2, and you are in %3, continue?")
                      .arg(name, item.checkOutProject, parent);
            if (!AskLocation(*this, projectQuestion, text, 0)) {
                FailItem(*this, item, kNotCheckedOutByYou,
                    QStringLiteral("%1 is checked out to project %2, user cancelled")
                        .arg(item.serverPath, item.checkOutProject));
                continue;
            }
        }
        const bool otherMachine = !item.checkOutMachine.isEmpty()
            && item.checkOutMachine.compare(GetComputerName(), Qt::CaseInsensitive) != 0;
        if (otherMachine || (!item.checkOutMachine.isEmpty() && !IsSameCheckOutPlace(item))) {
            const QString text = otherMachine
                ? QStringLiteral("File %1 was checked out to [%2]%3, Proceed in %4?")
                      .arg(item.serverPath, item.checkOutMachine, item.checkOutFolder, item.localPath)
                : QStringLiteral("File %1 was checked out to %2, Proceed in %3?")
                      .arg(item.serverPath, item.checkOutFolder, item.localPath);
            if (!AskLocation(*this, locationQuestion, text, 1)) {
                FailItem(*this, item, kNotCheckedOutByYou,
                    QStringLiteral("File %1 was checked out to [%2]%3, user cancelled")
                        .arg(item.serverPath, item.checkOutMachine, item.checkOutFolder));
                continue;
            }
        }
        // Looked at without following anything before a byte is read or a mode changed: a link
        // could lead outside the working folder, a pipe would block the read.
        QString refusal;
        if (const int code = RefuseLocalEntry(
                item.localPath, root, ELocalPathUse::ExistingFile, QStringLiteral("checked in"), refusal);
            code != 0) {
            FailItem(*this, item, code, refusal);
            continue;
        }
        CMergeBase base;
        if (const int code = bases.Resolve(item, true, base, message); code != 0)
            return StopRun(items, code, message);
        // A copy that holds the newest version's bytes (the user made the very change, or copied it)
        // has nothing to merge, whatever it was based on: it goes on as an unchanged copy.
        if (base.kind != CMergeBase::EKind::Current && HoldsVersion(item)) {
            bases.NoteNewestWritten(item);
        } else if (base.kind != CMergeBase::EKind::Current) {
            const CMergeVersions versions {static_cast<int>(i), base, eolStyle, mergeTool};
            int stopCode = 0;
            const EMergeStep step
                = MergeNewerVersion(*this, bases, item, versions, cancelled, message, stopCode);
            if (step == EMergeStep::Stop)
                return StopRun(items, stopCode, message);
            if (step == EMergeStep::ItemFailed)
                continue;
        }
        // Changes of others that slipped in under an earlier check in of the copy and were never
        // merged go into it before it is sent.
        int lackingStop = 0;
        if (const ELackingMerge lacking = MergeChangesLacking(
                *this, bases, item, static_cast<int>(i), eolStyle, mergeTool, message, lackingStop);
            lacking != ELackingMerge::Merged) {
            if (lacking == ELackingMerge::Stop)
                return StopRun(items, lackingStop, message);
            continue;
        }
        // Read without following a link: one may have taken the file's place since it was looked at.
        bool unreadable = false;
        const bool unchanged = CompareLocalFileNoFollow(item.localPath, compareMode, item.digest,
            item.modificationTime, item.checkInTime, fileTimeMode, readFiles, true, unreadable);
        if (unreadable) {
            if (const int code = RefuseLocalEntry(
                    item.localPath, root, ELocalPathUse::ExistingFile, QStringLiteral("checked in"), refusal);
                code != 0) {
                FailItem(*this, item, code, refusal);
                continue;
            }
        }
        Placement placement = Placement::CheckIn;
        if (unchanged) {
            if (unchangedQuestion.answer == Answer::NotDecided) {
                AskCheckInUnchangedFile(unchangedQuestion.answer, unchangedQuestion.applyToAll,
                    QStringLiteral("File ") + item.localPath + QStringLiteral(" has not been changed.")
                        + u'\n'
                        + QStringLiteral("Do you want to create a new version of the file in server?"));
            }
            const int answer = unchangedQuestion.answer;
            if (unchangedQuestion.applyToAll == 0)
                unchangedQuestion.answer = unchangedOption;
            if (answer == Answer::Yes)
                placement = Placement::CheckInUnchanged;
            else if (answer == Answer::No)
                placement = keepCheckedOut != 0 ? Placement::LeaveAlone : Placement::Undo;
            else
                placement = Placement::StopCancelled;
        }
        switch (placement) {
        case Placement::StopCancelled:
            message = QStringLiteral("Canceled");
            OutputStatusLine(message, 0);
            return StopRun(items, kCancelled, message);
        case Placement::LeaveAlone:
            SetLocalReadOnly(item.localPath, false);
            break;
        case Placement::Undo: {
            CCheckInUndoRow row;
            row.path = item.serverPath;
            row.itemId = item.itemId;
            row.idFlag = idsKnown;
            undoRows.push_back(row);
            undoPositions.insert(undoItems.Add(item), static_cast<int>(i));
            break;
        }
        default: {
            CCheckInRow row;
            row.serverPath = item.serverPath;
            row.itemId = item.itemId;
            row.idFlag = idsKnown;
            row.localPath = item.localPath;
            row.unchanged = placement == Placement::CheckInUnchanged ? 1 : 0;
            checkInRows.push_back(row);
            checkInPositions.insert(checkInItems.Add(item), static_cast<int>(i));
            break;
        }
        case Placement::Failed:
            break;
        }
    }
    TransferProgress(100);
    SetProgressRange(20, 45);

    const int leaveWritable = readOnlyOption == 0 ? 1 : 0;
    if (!undoRows.empty()) {
        int zeroed = 0;
        QStringList paths;
        rc = KeepServerSuccess(
            CClientSession::UndoCheckOut(undoRows, zeroed, paths, cancelled, message), cancelled, message);
        if (rc != 0 || cancelled != 0) {
            OutputStatusLine(message, 0);
            return StopRun(items, rc, message);
        }
        for (size_t r = 0; r < undoRows.size(); ++r) {
            const CCheckInUndoRow& row = undoRows[r];
            COperationItem& item = undoItems[r];
            item.result = row.result;
            item.message = row.message;
            if (row.result == 0) {
                item.version = row.value;
                item.modificationTime = row.time1;
                item.checkInTime = row.time2;
                item.size = row.size;
                item.checkOutUsers = row.text;
                item.lockStatus = row.number;
                QString check;
                if (removeLocal != 0) {
                    ForceDeleteFile(item.localPath);
                } else if (CheckLocalFile(item.localPath, check) != 0) {
                    ApplyReadOnlyOption(item.localPath, leaveWritable,
                        IsCheckedOutHere(item.checkOutUsers, GetLoginUserName(), QString(), QString(),
                            QString(), QString(), QString()));
                }
                UpdateCachedFileInfo(item);
                uint64_t now = 0;
                GetLocalFileTime(item.localPath, now);
                UpdateSccCacheEntry(item.itemId, item.version, now, item.localPath);
                bases.NoteCheckOutEnded(item.itemId);
            }
            OutputStatusLine(QStringLiteral("Undoing check out ") + item.serverPath + QStringLiteral(" ...: ")
                    + row.message,
                row.result == 0 ? 1 : 0);
        }
        UpdateSharedCopiesInCache(paths, 0);
        RestoreItemOrder(undoItems, items, undoPositions);
    }
    TransferProgress(100);
    SetProgressRange(45, 90);

    if (!checkInRows.empty() && KeptSuccessAfterCancel()) {
        // Cancel came with the undo's answer: that work is the server's and was applied, and nothing
        // more is sent, so the files to check in stay checked out as they are.
        for (COperationItem& item : checkInItems) {
            item.result = TransportResult::Canceled;
            item.message = OperationText::Canceled();
        }
        RestoreItemOrder(checkInItems, items, checkInPositions);
        checkInRows.clear();
    }
    if (!checkInRows.empty()) {
        int sent = 0;
        QStringList groups;
        std::vector<uint64_t> ids;
        uint64_t checkInTime = 0;
        const std::vector<std::optional<DigestBytes>> newDigests
            = NoteSending(bases, checkInRows, checkInItems);
        rc = KeepServerSuccess(CClientSession::CheckInFiles(checkInRows, eolStyle, comment,
                                   keepCheckedOut != 0, sent, groups, ids, checkInTime, cancelled, message),
            cancelled, message);
        if (rc != 0 || cancelled != 0) {
            TransferProgress(100);
            OutputStatusLine(message, 0);
            // Rows whose body never reached the server failed whatever stopped the run; of the
            // others the server may have made versions, but only once the check-in request left.
            for (size_t r = 0; r < checkInRows.size(); ++r) {
                if (checkInRows[r].result != 0) {
                    checkInItems[r].result = checkInRows[r].result;
                    checkInItems[r].message = checkInRows[r].message;
                }
                if (checkInRows[r].result != 0 || sent == 0)
                    bases.NoteCheckInAnswer(checkInRows[r].itemId, 0, std::nullopt, keepCheckedOut != 0);
            }
            StopRun(checkInItems, rc, message);
            RestoreItemOrder(checkInItems, items, checkInPositions);
            return rc;
        }
        const bool stamped = compareMode == CompareByTime
            && (fileTimeMode == FileTimeCurrent || fileTimeMode == FileTimeCheckIn);
        // The shared copies named by the check ins that brought slipped changes in.
        QStringList laterGroups;
        std::unordered_set<uint64_t> checkedInIds;
        for (const COperationItem& item : checkInItems)
            checkedInIds.insert(item.itemId);
        for (size_t r = 0; r < checkInRows.size(); ++r) {
            const CCheckInRow& row = checkInRows[r];
            COperationItem& item = checkInItems[r];
            item.result = row.result;
            item.message = row.message;
            bases.NoteCheckInAnswer(
                row.itemId, row.result == 0 ? row.newVersion : 0, newDigests[r], keepCheckedOut != 0);
            if (row.result != 0)
                continue; // not checked in: the local file stays checked out and as it was
            CCheckInAnswer answer {row, checkInTime, groups, ids};
            if (const CSentVersion sentVersion {
                    item.version, item.digest, row.newVersion, newDigests[r].value_or(DigestBytes {})};
                row.unchanged == 0 && VersionsSlippedIn(sentVersion)) {
                // What the server holds of the check out now; a check out made again says it anew.
                item.lockStatus = row.lockStatus;
                item.checkOutUsers = row.checkOutUsers;
                CSlippedVersionsMerge slipped(*this, bases, item,
                    {static_cast<int>(checkInPositions.value(static_cast<int>(r))), eolStyle, mergeTool,
                        comment, keepCheckedOut != 0});
                const bool whole = slipped.Run(sentVersion, answer);
                if (answer.groups != groups)
                    laterGroups += answer.groups;
                if (!whole) {
                    // The server holds the last version made; the copy stays as the merge left it,
                    // writable, neither removed nor stamped as that version.
                    uint64_t localTime = 0;
                    GetLocalFileTime(item.localPath, localTime);
                    GetLocalFileSize(item.localPath, item.size);
                    item.version = answer.row.newVersion;
                    item.modificationTime = answer.checkInTime;
                    item.checkInTime = answer.checkInTime;
                    SetLocalReadOnly(item.localPath, false);
                    UpdateCachedFileInfo(item);
                    UpdateSccCacheEntry(item.itemId, item.version, localTime, item.localPath);
                    continue;
                }
            }
            if (checkedIn != nullptr)
                (*checkedIn)[static_cast<size_t>(checkInPositions.value(static_cast<int>(r)))] = true;
            uint64_t localTime = 0;
            GetLocalFileTime(item.localPath, localTime);
            GetLocalFileSize(item.localPath, item.size);
            // A new version is dated by the server with the check-in time it answered; a file checked
            // in unchanged keeps the version, and the dates, the server had.
            if (answer.row.newVersion != item.version) {
                item.modificationTime = answer.checkInTime;
                item.checkInTime = answer.checkInTime;
            }
            item.version = answer.row.newVersion;
            item.lockStatus = answer.row.lockStatus;
            item.checkOutUsers = answer.row.checkOutUsers;
            if (keepCheckedOut != 0)
                SetLocalReadOnly(item.localPath, false);
            else if (removeLocal != 0)
                ForceDeleteFile(item.localPath);
            else
                ApplyReadOnlyOption(item.localPath, leaveWritable,
                    IsCheckedOutHere(item.checkOutUsers, GetLoginUserName(), QString(), QString(), QString(),
                        QString(), QString()));
            ApplyFileTimeOnCheckIn(item.localPath, answer.checkInTime, compareMode, fileTimeMode);
            UpdateCachedFileInfo(item);
            const uint64_t entryTime = stamped ? answer.checkInTime : localTime;
            UpdateSccCacheEntry(item.itemId, item.version, entryTime, item.localPath);
            for (const uint64_t copy : SharedCopyIdsOf(
                     GetDirectoryCache(), item.serverPath, answer.groups, answer.ids, checkedInIds))
                UpdateSccCacheEntry(copy, item.version, entryTime, item.localPath);
        }
        UpdateSharedCopiesInCache(groups + laterGroups, 0);
        RestoreItemOrder(checkInItems, items, checkInPositions);
    }
    RefreshPendingCheckinsAndReport(true);
    TransferProgress(100);
    SetProgressRange(90, 100);
    UpdateSccCaches();
    TransferProgress(100);
    return 0;
}
