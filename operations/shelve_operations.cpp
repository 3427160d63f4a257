// Shelve: the local contents of checked-out files go to the server under a shelveset name, and the
// check outs of the shelved files are undone unless the caller keeps the changes. Unshelve: the
// files of a shelveset are checked out again and their shelved contents brought into the working
// folders; the shelveset is deleted when the whole of it came back and the caller does not keep it.
#include "operations/operation_client.h"

#include "connection/file_request_steps.h"
#include "foundation/completed_message.h"
#include "foundation/global_functions.h"
#include "foundation/name_checks.h"
#include "operations/local_file_refusal.h"
#include "operations/local_path_confinement.h"
#include "operations/merge_bases.h"
#include "operations/operation_result_codes.h"
#include "operations/request_result_line.h"
#include "operations/shelved_copy_records.h"

#include <algorithm>
#include <set>

namespace {

constexpr int kFolderCannotBeMade = 30007;
constexpr int kFolderInTheWay = 30012;
constexpr int kCancelled = 30016;
constexpr int kAlreadyCheckedOut = 30020;
constexpr int kPinned = 30023;

QString CheckingOutLine(const QString& serverPath, const QString& text)
{
    return QStringLiteral("Checking out ") + serverPath + QStringLiteral(" ... : ") + text;
}

// The row of a file whose writable, modified local copy the user kept: it is neither checked out nor
// unshelved, so a later unshelve can still bring the change down, and the shelveset must stay.
QString LocalCopyKeptText()
{
    return QStringLiteral("The local copy was kept and the file was not checked out: the shelveset keeps "
                          "its change");
}

// Unshelve has no merge of a shelved body into a modified local copy: it stops before anything is sent.
QString NoMergeText(const QString& localPath)
{
    return QStringLiteral("%1 is writable and modified, and unshelve cannot merge the shelved change into "
                          "it: nothing was unshelved. Choose Replace or Skip for modified files.")
        .arg(localPath);
}

// What of an unshelve stayed once Cancel came after the server's answer: the files unshelved and
// those left checked out without their shelved contents; empty when none.
QString WhatStayedOfUnshelve(const COperationItemArray& items)
{
    const auto count = [&](auto test) { return std::count_if(items.begin(), items.end(), test); };
    const auto unshelved = count([](const COperationItem& item) { return item.result == 0; });
    const auto checkedOut
        = count([](const COperationItem& item) { return item.result == CheckedOutBodyNotReceived; });
    QStringList stayed;
    if (unshelved > 0)
        stayed << QStringLiteral("the server had already unshelved %1 of %2 files")
                      .arg(unshelved)
                      .arg(items.size());
    if (checkedOut > 0)
        stayed << QStringLiteral("%1 of %2 files stay checked out without their shelved contents")
                      .arg(checkedOut)
                      .arg(items.size());
    return stayed.join(QStringLiteral("; "));
}

const LocalFileRefusalTexts kShelveTexts {
    QStringLiteral(" exists, can not to add file"), QStringLiteral("shelved")};

void SortByServerPath(COperationItemArray& items)
{
    std::stable_sort(items.begin(), items.end(), [](const COperationItem& a, const COperationItem& b) {
        return COperationClient::CompareByFirstText(a.serverPath, b.serverPath) < 0;
    });
}

// The local path a shelved file comes back to: its server name joined to the caller's folder for
// it, or to the working folder of its project. Names from the server pass the name checks.
bool UnshelvedLocalPath(COperationClient& client, const QString& serverPath, const QString& keyedPath,
    QString& localPath, QString& reason)
{
    QString project;
    QString name;
    COperationClient::SplitServerPath(serverPath, project, name);
    QString folder;
    if (!keyedPath.isEmpty()) {
        QString keyedName;
        COperationClient::SplitLocalPath(keyedPath, folder, keyedName);
    } else {
        folder = client.GetDirectoryCache().GetWorkingFolder(project);
    }
    if (folder.isEmpty()) {
        reason = QStringLiteral("No working folder is set for project ") + project;
        return false;
    }
    if (!JoinServerNameToLocalFolder(folder, name, localPath)) {
        reason = QStringLiteral("The shelved name ") + name + QStringLiteral(" cannot be a local file name");
        return false;
    }
    return true;
}

} // namespace

int COperationClient::ShelveFiles(const QString& shelvesetName, const QStringList& serverPaths,
    const QStringList& localPaths, const std::vector<uint64_t>& itemIds, const QString& comment, int preserve,
    int idsKnown, int localCopy, int changedFileStart, int compareMode, int eolStyle, int readOnlyOption,
    int fileTimeMode, int& cancelled, QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Shelving files..."));
    COperationItemArray items;
    if (!BuildOperationItems(serverPaths, localPaths, itemIds, {}, items)) {
        message = QStringLiteral("The lists of the files to shelve do not match");
        OutputStatusLine(message, 0);
        return 1;
    }
    SetProgressRange(0, 100);
    int rc = ShelveCore(shelvesetName, items, comment, cancelled, message);
    std::vector<bool> stored(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        stored[i] = rc == 0 && items[i].result == 0;
    QStringList readFiles;
    if (rc == 0 && preserve == 0) {
        // Only the shelved files give up their check outs; a refused file keeps its check out and changes.
        COperationItemArray shelved;
        QHash<int, int> positions;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].result == 0)
                positions.insert(shelved.Add(items[i]), static_cast<int>(i));
        CGetOptions options;
        options.compareMode = compareMode;
        options.eolStyle = eolStyle;
        options.fileTimeMode = fileTimeMode;
        rc = UndoCheckOutCore(shelved, readFiles, idsKnown, 1, localCopy, changedFileStart, readOnlyOption,
            options, cancelled, message);
        RestoreItemOrder(shelved, items, positions);
    }
    CopyOperationResults(items, results);
    ReleaseTempFiles(readFiles);
    for (size_t i = 0; i < results.size(); ++i)
        results[i].done = stored[i] ? 1 : 0;
    if (rc != 0)
        return rc;
    ItemTally tally;
    for (const COperationItem& item : items)
        tally.Add(item.result == 0);
    return WriteRunClosing(*this, tally, RunName {QStringLiteral("Shelve files")}, message,
        QStringLiteral("Shelve files completed"));
}

int COperationClient::ShelveCore(const QString& shelvesetName, COperationItemArray& items,
    const QString& comment, int& cancelled, QString& message)
{
    if (items.empty()) {
        message = CompletedMessage();
        return 0;
    }
    SetProgressRange(0, 5);
    SortByServerPath(items);
    TransferProgress(100);
    SetProgressRange(5, 10);
    CShelveRowArray rows;
    std::vector<size_t> rowItems;
    for (size_t i = 0; i < items.size(); ++i) {
        COperationItem& item = items[i];
        QString refusal;
        // The local paths come from the pending check-ins, the server's record: only a regular file
        // inside the project's working folder here is uploaded (a missing one is named below).
        int code = CheckLocalPathFromServer(GetDirectoryCache(), item.serverPath, item.localPath, QString(),
            ELocalPathUse::FileOrNothing, QStringLiteral("shelved"), refusal);
        if (code == 0)
            code = RefuseLocalFile(*this, item.localPath, kShelveTexts, refusal);
        if (code != 0) {
            item.result = code;
            item.message = refusal;
            OutputStatusLine(
                QStringLiteral("Shelving ") + item.serverPath + QStringLiteral(" ... : ") + refusal, 0);
            continue;
        }
        CShelveRow row;
        row.serverPath = item.serverPath;
        row.itemId = item.itemId;
        row.localPath = item.localPath;
        rows.push_back(row);
        rowItems.push_back(i);
    }
    TransferProgress(100);
    SetProgressRange(20, 45);
    if (!rows.empty()) {
        int sent = 0;
        const int rc = KeepServerSuccess(
            CClientSession::ShelveFiles(shelvesetName, rows, comment, sent, cancelled, message), cancelled,
            message);
        if (!OperationSucceeded(rc, cancelled)) {
            TransferProgress(100);
            OutputStatusLine(message, 0);
            return rc;
        }
        // A file whose body did not arrive was left out of the shelveset: it keeps its check out.
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].result != 0) {
                items[rowItems[r]].result = rows[r].result;
                items[rowItems[r]].message = rows[r].message;
            }
        ShelvedCopyRecords::NoteShelved(*this, shelvesetName, rows);
    }
    SetProgressRange(90, 100);
    TransferProgress(100);
    return 0;
}

int COperationClient::UnshelveFiles(int32_t shelvesetId, const CShelvedItemRecordArray& shelvedFiles,
    const CKeyedTextArray& localPathsByKey, int preserveShelveset, int modifiedAction, int compareMode,
    int eolStyle, int fileTimeMode, int& cancelled, QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Unshelving files..."));
    COperationItemArray items;
    for (const CShelvedItemRecord& file : shelvedFiles) {
        COperationItem item;
        item.recordKey = file.value1;
        item.itemId = file.value2;
        item.serverPath = file.serverPath;
        item.version = file.version;
        QString reason;
        if (!UnshelvedLocalPath(*this, file.serverPath, FindKeyedText(localPathsByKey, file.value1),
                item.localPath, reason)) {
            item.result = kFolderCannotBeMade;
            item.message = reason;
        }
        items.push_back(item);
    }
    QStringList readFiles;
    bool answered = false;
    int rc = UnshelveCheckOutCore(shelvesetId, items, readFiles, modifiedAction, compareMode, eolStyle,
        fileTimeMode, cancelled, message, answered);
    ReleaseTempFiles(readFiles);
    if (rc != 0 && !answered)
        return rc;
    CopyOperationResults(items, results);
    if (rc != 0) {
        // The server answered before the run failed: each file says what became of it, and the
        // shelveset stays.
        return CloseItemRun(rc, cancelled, results, QStringLiteral("Unshelve files completed"),
            QStringLiteral("Unshelve files"), message);
    }
    ItemTally tally;
    for (const COperationItem& item : items)
        tally.Add(item.result == 0);
    if (KeptSuccessAfterCancel())
        NoteWhatStayedAfterCancel(WhatStayedOfUnshelve(items));
    if (preserveShelveset == 0 && tally.failed == 0 && KeptSuccessAfterCancel()) {
        // Cancel came with the unshelve's answer: that work is the server's and was applied, and
        // nothing more is sent, so the shelveset stays.
        OutputStatusLine(QStringLiteral("The shelveset is kept on the server: Cancel was pressed before it "
                                        "was deleted"),
            0);
    } else if (preserveShelveset == 0 && tally.failed == 0) {
        // The shelveset goes only when every one of its files came back; a subset leaves it whole.
        CShelvesetRecordArray shelvesets;
        int listCancelled = 0;
        QString listMessage;
        const int listed = GetShelvesets(GetLoginUserName(), shelvesets, listCancelled, listMessage);
        std::set<int32_t> chosen;
        for (const CShelvedItemRecord& file : shelvedFiles)
            chosen.insert(file.value1);
        bool whole = false;
        if (listed == 0)
            for (const CShelvesetRecord& s : shelvesets)
                if (s.shelvesetId == shelvesetId)
                    whole = std::all_of(s.items.begin(), s.items.end(),
                        [&](const CShelvedItemRecord& f) { return chosen.count(f.value1) != 0; });
        if (whole) {
            OutputStatusLine(QStringLiteral("Deleting shelve ...: "), 1);
            rc = CClientSession::DeleteShelveset(static_cast<uint64_t>(shelvesetId), cancelled, message);
            if (const int outcome = WriteRequestResult(*this, rc, cancelled, message); outcome != 0)
                return outcome;
        } else {
            OutputStatusLine(
                QStringLiteral("The shelveset is kept on the server: only some of its files were unshelved"),
                1);
        }
    }
    return WriteRunClosing(*this, tally, RunName {QStringLiteral("Unshelve files")}, message,
        QStringLiteral("Unshelve files completed"));
}

int COperationClient::UnshelveCheckOutCore(int32_t shelvesetId, COperationItemArray& items,
    QStringList& readFiles, int modifiedAction, int compareMode, int eolStyle, int fileTimeMode,
    int& cancelled, QString& message, bool& answered)
{
    answered = false;
    if (items.empty()) {
        message = CompletedMessage();
        return 0;
    }
    SetProgressRange(0, 100);
    SortByServerPath(items);
    // A file whose local path could not be made keeps that failure through the details query.
    std::vector<std::pair<int, QString>> pathFailures(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        pathFailures[i] = {items[i].result, items[i].message};
    // The details of the version each shelved body was made from, as the listing names it.
    int rc = QueryItemDetails(items);
    if (rc != 0)
        return rc;
    for (size_t i = 0; i < items.size(); ++i)
        if (pathFailures[i].first != 0) {
            items[i].result = pathFailures[i].first;
            items[i].message = pathFailures[i].second;
        }

    const QString user = GetLoginUserName();
    int action = modifiedAction;
    int actionForAll = 0;
    int othersAnswer = Answer::NotDecided;
    int othersForAll = 0;
    CUnshelveRowArray rows;
    COperationItemArray rowItems;
    QHash<int, int> positions;
    for (size_t i = 0; i < items.size(); ++i) {
        COperationItem item = items[i];
        const QString& p = item.serverPath;
        const auto refuse = [&](int code, const QString& text) {
            item.result = code;
            item.message = text;
            OutputStatusLine(QStringLiteral("Checking out ") + p + QStringLiteral("... : ") + text, 0);
            items[i] = item;
        };
        if (item.result != 0) {
            OutputStatusLine(
                QStringLiteral("Checking out ") + p + QStringLiteral(" ... : ") + item.message, 0);
            continue;
        }
        if (item.lockStatus == 1) {
            refuse(kPinned, p + QStringLiteral(" is pinned to a specific version"));
            continue;
        }
        if (IsCheckedOutHere(item.checkOutUsers, user, QString(), QString(), QString(), QString(), QString())
            != 0) {
            QString text = QStringLiteral("You already have checked out file %1").arg(p);
            if (item.checkOutMachine.compare(GetComputerName(), Qt::CaseInsensitive) != 0
                || !item.checkOutProject.isEmpty())
                text += QStringLiteral(" to another location");
            refuse(kAlreadyCheckedOut, text);
            continue;
        }
        if (item.lockStatus == 7 || item.lockStatus == 8) {
            refuse(kAlreadyCheckedOut, p + QStringLiteral(" has been exclusively checked out by others"));
            continue;
        }
        if (!item.checkOutUsers.trimmed().isEmpty()) {
            if (othersAnswer == Answer::NotDecided)
                AskCheckOutLocation(othersAnswer, othersForAll,
                    QStringLiteral("File %1 is already checked out by %2, continue?")
                        .arg(p, item.checkOutUsers),
                    3);
            const int answer = othersAnswer;
            if (othersForAll == 0)
                othersAnswer = Answer::NotDecided;
            if (answer != Answer::Yes) {
                refuse(kAlreadyCheckedOut,
                    p + QStringLiteral(" has been checked out by others, user cancelled"));
                continue;
            }
        }
        CUnshelveRow row;
        row.recordKey = item.recordKey;
        row.localPath = item.localPath;
        row.eolStyle = eolStyle;
        row.getCopy = 1;
        row.serverPath = item.serverPath;
        row.itemId = item.itemId;
        int isFile = 0;
        int isFolder = 0;
        GetLocalPathState(item.localPath, isFile, isFolder);
        if (isFile != 0) {
            // The shelved body is written over the copy: a time newer than the server's proves
            // nothing of its content (an edit made since is newer too), its digest must match.
            if (CompareLocalFile(item.localPath, compareMode, item.digest, item.modificationTime,
                    item.checkInTime, fileTimeMode, readFiles, true)) {
                // With the copy's own time, which the file list compares it by.
                uint64_t fileTime = 0;
                GetLocalFileTime(item.localPath, fileTime);
                UpdateSccCacheEntry(item.itemId, item.version, fileTime, item.localPath);
            } else if (!IsLocalFileReadOnly(item.localPath)) {
                if (action == Answer::NotDecided) {
                    const int mergePossible = 0;
                    AskReplaceLocalFile(action, actionForAll, mergePossible,
                        QStringLiteral("Your working folder contains a writable and modified copy of %1.")
                            .arg(p));
                }
                const int chosen = action;
                if (actionForAll == 0)
                    action = modifiedAction;
                if (chosen == ModifiedFileAction::Cancel)
                    return kCancelled;
                if (chosen == ModifiedFileAction::Merge) {
                    message = NoMergeText(item.localPath);
                    OutputStatusLine(CheckingOutLine(p, message), 0);
                    return OperationResult::MergeFailed;
                }
                if (chosen == ModifiedFileAction::Skip) {
                    item.result = OperationResult::LocalCopyKept;
                    item.message = LocalCopyKeptText();
                    OutputStatusLine(CheckingOutLine(p, item.message), 0);
                    items[i] = item;
                    continue;
                }
            }
        } else if (isFolder != 0) {
            refuse(kFolderInTheWay,
                QStringLiteral("A directory with the name ") + item.localPath + QStringLiteral(" exists"));
            continue;
        } else {
            QString folder;
            QString name;
            SplitLocalPath(item.localPath, folder, name);
            if (EnsureLocalFolder(folder) == 0) {
                OutputStatusLine(QStringLiteral("Checking out ") + p + QStringLiteral(" ... : ")
                        + LocalFolderFailure(folder, true),
                    0);
                return kFolderCannotBeMade;
            }
        }
        rows.push_back(row);
        positions.insert(rowItems.Add(item), static_cast<int>(i));
    }
    TransferProgress(20);
    SetProgressRange(20, 90);
    // The shelved bodies are no version of the file, yet the control files still name the version
    // each copy held: a client killed after a body came and before it wrote what the copy is based
    // on must not find the copy taken for that version. So the record says so before they come.
    CMergeBases bases(*this);
    std::vector<std::optional<CWorkingCopyBase>> priors(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].getCopy != 0)
            priors[r] = bases.NoteBodyComing(rowItems[r]);
    const auto noteBodiesNotWritten = [&] {
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].getCopy != 0)
                bases.NoteBodyNotWritten(rowItems[r], priors[r]);
        bases.Save();
    };
    if (QString text; !bases.Save(text)) {
        // Without that record a copy written over could later be taken for the version it held
        // before: the copies stay as they are.
        for (size_t r = 0; r < rows.size(); ++r) {
            COperationItem& item = items[static_cast<size_t>(positions.value(static_cast<int>(r)))];
            item.result = OperationResult::LocalItemUnusable;
            item.message = text;
            OutputStatusLine(CheckingOutLine(item.serverPath, text), 0);
        }
        rows.clear();
        rowItems.clear();
        positions.clear();
    }
    QStringList groups;
    int failed = 0;
    if (!rows.empty()) {
        rc = KeepServerSuccess(CClientSession::UnshelveCheckOut(shelvesetId, rows, GetComputerName(),
                                   fileTimeMode, groups, cancelled, message),
            cancelled, message);
        answered
            = std::any_of(rows.begin(), rows.end(), [](const CUnshelveRow& row) { return row.answered; });
        if (!OperationSucceeded(rc, cancelled)) {
            OutputStatusLine(message, 0);
            if (!answered) {
                noteBodiesNotWritten();
                return rc;
            }
            // The connection failed after the server's answer: its check outs stand, and each row
            // is taken as after a whole run (unshelved, or checked out without its body).
            failed = rc != 0 ? rc : kCancelled;
        }
    }
    SetProgressRange(90, 100);
    QString currentProject;
    CSccProjectFile binding;
    for (size_t r = 0; r < rows.size(); ++r) {
        const CUnshelveRow& row = rows[r];
        COperationItem& item = rowItems[r];
        item.result = row.result;
        item.message = row.message;
        if (row.result == CheckedOutBodyNotReceived) {
            // Cancel stopped the shelved body after the server had made the check out: the cache
            // records the check out, the local file stays as it was, and the shelveset stays.
            item.lockStatus = row.lockStatus;
            item.checkOutUsers = row.checkOutUsers;
            item.version = row.version;
            UpdateCachedFileInfo(item);
            // The copy stays as it was: what it is based on is not known.
            bases.NoteCheckedOut(item, row.version, std::nullopt);
            OutputStatusLine(CheckingOutLine(item.serverPath, row.message), 0);
            continue;
        }
        if (row.result != 0) {
            if (row.getCopy != 0)
                bases.NoteBodyNotWritten(item, priors[r]);
            continue;
        }
        SetLocalReadOnly(item.localPath, false);
        UpdateSccProjectFile(row.serverPath, item.localPath, currentProject, binding);
        // The details described the version the body was made from; the digest is not the checked-out
        // version's when that is a later one.
        const uint64_t describedVersion = item.version;
        if (describedVersion != row.version)
            item.digest = DigestBytes {};
        item.lockStatus = row.lockStatus;
        item.checkOutUsers = row.checkOutUsers;
        item.modificationTime = row.modificationTime;
        item.checkInTime = row.checkInTime;
        item.size = row.size;
        item.version = row.version;
        item.serverPath = row.serverPath;
        uint64_t fileTime = 0;
        if (row.getCopy != 0)
            fileTime
                = ApplyFileTimeOnGet(item.localPath, item.modificationTime, item.checkInTime, fileTimeMode);
        else
            GetLocalFileTime(item.localPath, fileTime);
        UpdateCachedFileInfo(item);
        if (row.getCopy != 0) {
            // The body that came down is the shelved one, not the server's version: the working copy
            // counts as that version only when it is the same, byte for byte. Otherwise no file time
            // is recorded, so the file shows as changed until it is checked in or got again.
            const bool sameAsServer = describedVersion == row.localVersion
                && CompareLocalFile(
                    item.localPath, CompareByChecksum, item.digest, 0, 0, fileTimeMode, readFiles, true);
            UpdateSccCacheEntry(row.itemId, row.localVersion, sameAsServer ? fileTime : 0, item.localPath);
            // The shelved changes were made on the version the shelving user had, not on the one
            // checked out now: a check in after others changed the file merges over that version,
            // when this client's record of the shelve tells it.
            bases.NoteCheckedOut(
                item, row.version, ShelvedCopyRecords::UnshelvedBase(*this, row.itemId, item.localPath));
        } else {
            bases.NoteCheckedOut(item, row.version, std::nullopt);
        }
    }
    RestoreItemOrder(rowItems, items, positions);
    UpdateSharedCopiesInCache(groups, 0);
    RefreshPendingCheckinsAndReport(true);
    QString saveMessage;
    binding.Save(saveMessage);
    UpdateSccCaches();
    bases.Save();
    TransferProgress(100);
    return failed;
}
