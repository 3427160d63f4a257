// Check out: the server records the check outs of the files and, unless the user declines, sends the
// latest bodies into the working folder; each checked-out file then becomes writable and is recorded
// in the working folder's control files and the directory cache.
#include "operations/operation_client.h"

#include "connection/file_request_steps.h"
#include "connection/transport_result.h"
#include "operations/chosen_folder_upkeep.h"
#include "operations/item_run_steps.h"
#include "operations/merge_bases.h"
#include "operations/operation_result_codes.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kBatchSize = 500;
constexpr int kListsDoNotMatch = 1;
// The lock states that refuse a check out: pinned, and held exclusively by somebody else.
constexpr int32_t kPinned = 1;
constexpr int32_t kExclusiveByOthers1 = 7;
constexpr int32_t kExclusiveByOthers2 = 8;
// The help page of the question about a file somebody else has checked out.
constexpr int kCheckedOutByOthersMode = 3;

// The two forms of the item lines, as the users of the earlier client know them.
QString SpacedLine(const QString& serverPath, const QString& text)
{
    return QStringLiteral("Checking out ") + serverPath + QStringLiteral(" ... : ") + text;
}

QString RefusedLine(const QString& serverPath, const QString& text)
{
    return QStringLiteral("Checking out ") + serverPath + QStringLiteral("... : ") + text;
}

} // namespace

// One run of the check-out core over the caller's items. Runs on the operation's worker thread and
// lives for one call of COperationClient::CheckOutCore. The return value is 0 or the code that stopped
// the run; each item carries its own result. Nothing is sent when a question is cancelled or a folder
// cannot be created; a failed batch fails its own rows and those after it, while the batches the
// server accepted before it are applied locally as after a whole run.
class CCheckOutRun
{
public:
    struct Arguments
    {
        int idsKnown = 0;
        int askDetails = 0;
        int exclusive = 0;
        QString comment;
        int dontGetLocalCopy = 0;
        CGetOptions options;
    };

    CCheckOutRun(COperationClient& client, COperationItemArray& items, QStringList& readFiles,
        const Arguments& arguments, int& cancelled, QString& message)
        : m_client(client)
        , m_items(items)
        , m_readFiles(readFiles)
        , m_args(arguments)
        , m_cancelled(cancelled)
        , m_message(message)
        , m_bases(client)
        , m_action(arguments.options.modifiedFileAction)
    { }

    int Run()
    {
        if (m_items.empty()) {
            m_message = OperationText::Completed();
            return 0;
        }
        if (m_args.idsKnown == 0) {
            if (const int result = m_client.QueryItemIds(m_items, m_message); result != 0)
                return result;
        }
        m_client.SetProgressRange(0, 100);
        std::stable_sort(m_items.begin(), m_items.end(), ServerPathLess);
        if (m_args.askDetails != 0) {
            if (const int result = m_client.QueryItemDetails(m_items); result != 0)
                return result;
        }
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (const int result = CheckItem(static_cast<int>(i)); result != 0)
                return MarkUnfinished(result, m_stopText.isEmpty() ? OperationText::Canceled() : m_stopText);
        }
        m_client.ReportProgressAt(20);
        m_client.SetProgressRange(20, 90);
        if (!m_rows.empty()) {
            if (const int result = SendBatches(); result != 0)
                return KeepAcceptedBatches(result);
        }
        m_client.ReportProgressAt(90);
        m_client.SetProgressRange(90, 100);
        UpdateCheckedOutFiles();
        Finish();
        return 0;
    }

private:
    // A run that stops leaves no item without its own result reading as checked out.
    int MarkUnfinished(int code, const QString& text) { return MarkUnfinishedItems(m_items, code, text); }

    // The checks of one item before the request; 0 to go on (the item may have failed alone), 30016 or
    // 30007 to stop.
    int CheckItem(int position)
    {
        COperationItem item = m_items[static_cast<size_t>(position)];
        const QString& path = item.serverPath;
        if (item.result != 0) {
            m_client.OutputStatusLine(SpacedLine(path, item.message), 0);
            return 0;
        }
        if (item.lockStatus == kPinned)
            return Refuse(
                position, OperationResult::Pinned, path + QStringLiteral(" is pinned to a specific version"));
        if (m_client.IsCheckedOutHere(item.checkOutUsers, m_client.GetLoginUserName(), QString(), QString(),
                QString(), QString(), QString())
            != 0)
            return Refuse(position, OperationResult::AlreadyCheckedOut, AlreadyMineText(item));
        if (item.lockStatus == kExclusiveByOthers1 || item.lockStatus == kExclusiveByOthers2)
            return Refuse(position, OperationResult::AlreadyCheckedOut,
                path + QStringLiteral(" has been exclusively checked out by others"));
        if (!item.checkOutUsers.isEmpty() && !AgreeToShare(item))
            return Refuse(position, OperationResult::AlreadyCheckedOut,
                path + QStringLiteral(" has been checked out by others, user cancelled"));
        if (m_args.dontGetLocalCopy == 0 && !IsUsableLocalPath(item.localPath))
            return Refuse(position, OperationResult::BadLocalName,
                QStringLiteral("Invalid local path: %1").arg(item.localPath), true);
        return PlanLocalCopy(position, item);
    }

    QString AlreadyMineText(const COperationItem& item) const
    {
        QString text = QStringLiteral("You already have checked out file %1").arg(item.serverPath);
        const bool elsewhere
            = item.checkOutMachine.compare(m_client.GetComputerName(), Qt::CaseInsensitive) != 0;
        if (elsewhere || !item.checkOutProject.isEmpty())
            text += QStringLiteral(" to another location");
        return text;
    }

    // The question about a file somebody else has checked out; true to check it out too.
    bool AgreeToShare(const COperationItem& item)
    {
        if (m_othersAnswer == Answer::NotDecided) {
            m_client.AskCheckOutLocation(m_othersAnswer, m_othersApplyToAll,
                QStringLiteral("File %1 is already checked out by %2, continue?")
                    .arg(item.serverPath, item.checkOutUsers),
                kCheckedOutByOthersMode);
            // A cancelled question declines this file and every later one.
            if (m_othersAnswer == Answer::Cancelled)
                m_othersApplyToAll = 1;
        }
        const bool agreed = m_othersAnswer == Answer::Yes;
        if (m_othersApplyToAll == 0)
            m_othersAnswer = Answer::NotDecided;
        return agreed;
    }

    int Refuse(int position, int code, const QString& text, bool spaced = false)
    {
        COperationItem& item = m_items[static_cast<size_t>(position)];
        item.result = code;
        item.message = text;
        m_client.OutputStatusLine(
            spaced ? SpacedLine(item.serverPath, text) : RefusedLine(item.serverPath, text), 0);
        return 0;
    }

    // What the request does with the local copy: fetch it, leave it, or nothing at all.
    int PlanLocalCopy(int position, const COperationItem& item)
    {
        CCheckOutRow row = RowOf(item);
        if (m_args.dontGetLocalCopy != 0) {
            AddRow(position, item, row, true);
            return 0;
        }
        int isFile = 0;
        int isFolder = 0;
        COperationClient::GetLocalPathState(item.localPath, isFile, isFolder);
        if (isFile != 0)
            return PlanExistingFile(position, item, row);
        if (isFolder != 0)
            return Refuse(position, OperationResult::FolderInTheWay,
                QStringLiteral("A directory with the name ") + item.localPath + QStringLiteral(" exists"),
                true);
        QString folder;
        QString name;
        COperationClient::SplitLocalPath(item.localPath, folder, name);
        if (COperationClient::EnsureLocalFolder(folder) == 0) {
            m_stopText = COperationClient::LocalFolderFailure(folder, true);
            m_client.OutputStatusLine(SpacedLine(item.serverPath, m_stopText), 0);
            return OperationResult::FolderNotCreated;
        }
        AddRow(position, item, row);
        return 0;
    }

    int PlanExistingFile(int position, const COperationItem& item, CCheckOutRow& row)
    {
        const CGetOptions& options = m_args.options;
        bool unchanged = COperationClient::CompareLocalFile(item.localPath, options.compareMode, item.digest,
            item.modificationTime, item.checkInTime, options.fileTimeMode, m_readFiles, false);
        // By time, a date speaks for the bytes only of a read-only copy the client recorded at that
        // version: any other copy is recorded as the version (and kept as it) only when its bytes are
        // that version's. A copy the user can edit that holds other bytes is as new as the option asks:
        // it stays as the user has it, its changes made to whatever version it held.
        if (unchanged && options.compareMode == CSessionFileHelpers::CompareByTime
            && !(COperationClient::IsLocalFileReadOnly(item.localPath)
                && m_client.IsCopyRecordedAt(item, options.eolStyle))) {
            unchanged = COperationClient::CompareLocalFile(item.localPath,
                CSessionFileHelpers::CompareByChecksum, item.digest, item.modificationTime, item.checkInTime,
                options.fileTimeMode, m_readFiles, false);
            if (!unchanged && !COperationClient::IsLocalFileReadOnly(item.localPath)) {
                row.getCopy = 0;
                AddRow(position, item, row, true);
                return 0;
            }
        }
        if (unchanged) {
            row.getCopy = 0;
            AddRow(position, item, row);
            RecordUnchangedFile(item);
            return 0;
        }
        if (COperationClient::IsLocalFileReadOnly(item.localPath)) {
            AddRow(position, item, row);
            return 0;
        }
        if (m_action == ModifiedFileAction::Ask) {
            const int mergePossible = 0;
            m_client.AskReplaceLocalFile(m_action, m_applyToAll, mergePossible,
                QStringLiteral("Your working folder contains a writable and modified copy of %1.")
                    .arg(item.serverPath));
        }
        if (m_action == ModifiedFileAction::Cancel)
            return OperationResult::Canceled;
        if (m_action == ModifiedFileAction::Skip || m_action == ModifiedFileAction::Merge)
            row.getCopy = 0;
        if (m_applyToAll == 0)
            m_action = m_args.options.modifiedFileAction;
        AddRow(position, item, row, row.getCopy == 0);
        return 0;
    }

    // An unchanged copy goes into "bvtk.scc" at once, so it stays recorded when the request fails.
    void RecordUnchangedFile(const COperationItem& item)
    {
        // With the copy's own time, which the file list compares it by.
        uint64_t fileTime = 0;
        COperationClient::GetLocalFileTime(item.localPath, fileTime);
        m_client.UpdateSccCacheEntry(item.itemId, item.version, fileTime, item.localPath);
    }

    CCheckOutRow RowOf(const COperationItem& item) const
    {
        CCheckOutRow row;
        row.serverPath = item.serverPath;
        row.itemId = item.itemId;
        row.idFlag = m_args.idsKnown;
        row.localPath = item.localPath;
        row.getCopy = m_args.dontGetLocalCopy != 0 ? 0 : 1;
        row.eolStyle = m_args.options.eolStyle;
        row.exclusive = m_args.exclusive;
        row.machine = m_client.GetComputerName();
        row.size = item.size;
        return row;
    }

    // modifiedCopy: the local copy stays as it is, with changes made to whatever version it held;
    // the client does not know which by content.
    void AddRow(int position, const COperationItem& item, const CCheckOutRow& row, bool modifiedCopy = false)
    {
        m_positions.insert(static_cast<int>(m_rows.size()), position);
        m_rows.push_back(row);
        m_workItems.push_back(item);
        m_modifiedCopies.push_back(modifiedCopy);
    }

    // The version the checked-out copy is based on, known by content: the version fetched, when it
    // is the one the details described, or the version a copy kept holds. A copy kept is that
    // version's only when its bytes were compared: its date alone may have made it look changed, or
    // unchanged after the user edited it. Otherwise it is still based on what it was when an undo
    // left it, or on a version not known here.
    std::optional<CKnownVersion> CopyBase(size_t rowIndex, const COperationItem& item) const
    {
        const CCheckOutRow& row = m_rows[rowIndex];
        if (row.getCopy == 0) {
            const bool comparedBytes = !m_modifiedCopies[rowIndex]
                && m_args.options.compareMode == CSessionFileHelpers::CompareByChecksum;
            if (comparedBytes || CMergeBases::CopyHolds(item.localPath, item.digest))
                return CKnownVersion {item.version, item.digest};
            return m_bases.KeptBase(item);
        }
        if (row.version != item.version)
            return std::nullopt;
        return CKnownVersion {row.version, item.digest};
    }

    // The request in batches of at most 500 rows; each row is worth an equal share of 20..90.
    int SendBatches()
    {
        const double share = 70.0 / static_cast<double>(m_rows.size());
        int position = 20;
        for (size_t first = 0; first < m_rows.size(); first += kBatchSize) {
            const size_t count = std::min(kBatchSize, m_rows.size() - first);
            const bool last = first + count == m_rows.size();
            const int end = last ? 90 : static_cast<int>(share * static_cast<double>(kBatchSize)) + position;
            m_client.SetProgressRange(position, end);
            if (const int result = SendBatch(first, count); result != 0)
                return result;
            if (m_client.KeptSuccessAfterCancel()) {
                // Cancel came with this batch's answer: the server keeps it, the later batches go unsent.
                FailUnsentRows(first + count);
                return 0;
            }
            position = end;
        }
        return 0;
    }

    // A batch that failed or was cancelled: the server holds the check outs of the batches before it,
    // so they are applied as after a whole run; the rows of that batch and of those not sent fail.
    int KeepAcceptedBatches(int code)
    {
        for (size_t i = m_acceptedRows; i < m_rows.size(); ++i) {
            m_rows[i].result = code;
            m_rows[i].message = m_message;
        }
        m_client.ReportProgressAt(90);
        m_client.SetProgressRange(90, 100);
        UpdateCheckedOutFiles();
        Finish();
        return code;
    }

    void FailUnsentRows(size_t first)
    {
        for (size_t i = first; i < m_rows.size(); ++i) {
            m_rows[i].result = TransportResult::Canceled;
            m_rows[i].message = OperationText::Canceled();
        }
    }

    int SendBatch(size_t first, size_t count)
    {
        CCheckOutRowArray batch(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
            m_rows.begin() + static_cast<std::ptrdiff_t>(first + count));
        QStringList groups;
        int result
            = m_client.KeepServerSuccess(m_client.CheckOutItems(batch, m_args.comment,
                                             m_args.options.fileTimeMode, groups, m_cancelled, m_message),
                m_cancelled, m_message);
        if (result != 0) {
            m_client.OutputStatusLine(m_message, 0);
            return result;
        }
        std::copy(batch.begin(), batch.end(), m_rows.begin() + static_cast<std::ptrdiff_t>(first));
        m_sharedCopyGroups += groups;
        m_acceptedRows = first + count;
        return 0;
    }

    void UpdateCheckedOutFiles()
    {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const CCheckOutRow& row = m_rows[i];
            COperationItem& item = m_workItems[i];
            item.result = row.result;
            item.message = row.message;
            if (row.result == 0) {
                const std::optional<CKnownVersion> base = CopyBase(i, item);
                UpdateCheckedOutFile(row, item);
                m_bases.NoteCheckedOut(item, row.version, base);
            } else if (row.result == CheckedOutBodyNotReceived) {
                RecordCheckOutWithoutBody(row, item);
                // The copy stays as it was: what it is based on is not known.
                m_bases.NoteCheckedOut(item, row.version, std::nullopt);
            }
        }
    }

    // What the server now holds of the checked-out file.
    static void TakeServerRecord(const CCheckOutRow& row, COperationItem& item)
    {
        item.lockStatus = row.lockStatus;
        item.checkOutUsers = row.checkOutUsers;
        item.size = row.size;
        item.version = row.version;
        item.modificationTime = row.modificationTime;
        item.checkInTime = row.checkInTime;
    }

    // Cancel stopped the body after the server had made the check out: the cache records the check out
    // the server holds, and the local file stays as it was, neither made writable nor recorded as got.
    void RecordCheckOutWithoutBody(const CCheckOutRow& row, COperationItem& item)
    {
        TakeServerRecord(row, item);
        m_client.UpdateCachedFileInfo(item);
        m_client.OutputStatusLine(SpacedLine(item.serverPath, row.message), 0);
    }

    void UpdateCheckedOutFile(const CCheckOutRow& row, COperationItem& item)
    {
        const bool local = m_args.dontGetLocalCopy == 0;
        if (local) {
            COperationClient::SetLocalReadOnly(item.localPath, false);
            m_client.UpdateSccProjectFile(item.serverPath, item.localPath, m_bindingProject, m_bindingModel);
        }
        TakeServerRecord(row, item);
        uint64_t fileTime = 0;
        if (row.getCopy != 0)
            fileTime = COperationClient::ApplyFileTimeOnGet(
                item.localPath, item.modificationTime, item.checkInTime, m_args.options.fileTimeMode);
        else
            COperationClient::GetLocalFileTime(item.localPath, fileTime);
        m_client.UpdateCachedFileInfo(item);
        if (local && row.getCopy != 0)
            m_client.UpdateSccCacheEntry(row.itemId, row.version, fileTime, item.localPath);
        if (local)
            m_localCopies.push_back(item);
    }

    void Finish()
    {
        COperationClient::RestoreItemOrder(m_workItems, m_items, m_positions);
        m_client.UpdateSharedCopiesInCache(m_sharedCopyGroups, 0);
        m_client.RefreshPendingCheckinsAndReport(true);
        QString ignored;
        m_bindingModel.Save(ignored);
        // Before the caches' update, which writes the control-file entries the records drop.
        RecordChosenFolderCopies(m_client, m_localCopies);
        m_client.UpdateSccCaches();
        m_bases.Save();
        m_client.ReportProgressAt(100);
    }

    COperationClient& m_client;
    COperationItemArray& m_items;
    QStringList& m_readFiles;
    const Arguments& m_args;
    int& m_cancelled;
    QString& m_message;

    CCheckOutRowArray m_rows;
    std::vector<bool> m_modifiedCopies; // by row: a modified local copy is kept
    CMergeBases m_bases;
    COperationItemArray m_localCopies; // the checked-out files whose local copies the run looked after
    size_t m_acceptedRows = 0; // the rows of the batches the server accepted, from the first on
    COperationItemArray m_workItems;
    QHash<int, int> m_positions; // row position -> item position
    QStringList m_sharedCopyGroups;
    QString m_bindingProject;
    CSccProjectFile m_bindingModel;
    QString m_stopText; // why the checks stopped the run, when it was not a cancel

    int m_action; // the modified-file action, changed by the answers
    int m_applyToAll = 0;
    int m_othersAnswer = Answer::NotDecided;
    int m_othersApplyToAll = 0;
};

int COperationClient::CheckOutCore(COperationItemArray& items, QStringList& readFiles, int idsKnown,
    int askDetails, int exclusive, const QString& comment, int dontGetLocalCopy, const CGetOptions& options,
    int& cancelled, QString& message)
{
    const CCheckOutRun::Arguments arguments {
        idsKnown, askDetails, exclusive, comment, dontGetLocalCopy, options};
    return CCheckOutRun(*this, items, readFiles, arguments, cancelled, message).Run();
}

int COperationClient::CheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int exclusive, const QString& comment, int dontGetLocalCopy,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Checking out files..."));
    cancelled = 0;
    COperationItemArray items;
    if (!BuildItemsPerId(serverPaths, itemIds, localPaths, items)) {
        message = OperationText::ListsDoNotMatch();
        OutputStatusLine(message, 0);
        return kListsDoNotMatch;
    }
    QStringList readFiles;
    const int result = CheckOutCore(
        items, readFiles, idsKnown, 1, exclusive, comment, dontGetLocalCopy, options, cancelled, message);
    return FinishItemRun(result, cancelled, items, results, readFiles,
        QStringLiteral("Check out files completed"), QStringLiteral("Check out files"), message);
}

int COperationClient::CheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, const QString& comment, int exclusive, int dontGetLocalCopy, int recursive,
    int buildTree, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Checking out project..."));
    cancelled = 0;
    QStringList readFiles;
    const int result = CheckOutProjectCore(readFiles, projectPath, projectId, idKnown, localFolder, comment,
        exclusive, dontGetLocalCopy, recursive, buildTree, options, cancelled, message, results);
    ReleaseTempFiles(readFiles);
    return CloseItemRun(result, cancelled, results, QStringLiteral("Check out project completed"),
        QStringLiteral("Check out project"), message);
}

int COperationClient::CheckOutProjectCore(QStringList& readFiles, const QString& projectPath,
    uint64_t projectId, int idKnown, const QString& localFolder, const QString& comment, int exclusive,
    int dontGetLocalCopy, int recursive, int buildTree, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    if (EnsureLocalFolder(localFolder) == 0) {
        OutputStatusLine(LocalFolderFailure(localFolder, false), 0);
        return OperationResult::FolderNotCreated;
    }
    SetProgressRange(0, 100);
    QStringList dropped;
    if (const int result = ListProjectIntoCache(projectPath, projectId, idKnown, recursive,
            QStringLiteral("Checking out "), dropped, cancelled, message);
        result != 0)
        return result;
    COperationItemArray items;
    ExpandProjectItems(projectPath, localFolder, recursive, buildTree, 0, 1, GetDirectoryCache(), items);
    const int result = CheckOutCore(
        items, readFiles, idKnown, 0, exclusive, comment, dontGetLocalCopy, options, cancelled, message);
    CopyOperationResults(items, results);
    AppendUnusableNameRows(dropped, results);
    return result;
}
