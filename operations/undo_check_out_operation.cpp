// Undo check out: the server forgets the check outs (request 38), and each local copy is left, deleted
// or replaced by the server's version, as the user chose; a changed copy is thrown away only with the
// user's agreement.
#include "operations/operation_client.h"

#include "operations/chosen_folder_upkeep.h"
#include "operations/item_run_steps.h"
#include "operations/local_path_confinement.h"
#include "operations/merge_bases.h"
#include "operations/operation_result_codes.h"

#include <algorithm>

namespace {

// The help pages of the three questions about where the check out was made.
constexpr int kOtherUserMode = 3;
constexpr int kProjectMode = 0;
constexpr int kLocationMode = 1;
constexpr int kListsDoNotMatch = 1;
// An undo row's read-only value when the file's flag stays as it is.
constexpr int kKeepReadOnly = -1;

QString UndoingLine(const QString& serverPath, const QString& separator, const QString& text)
{
    return QStringLiteral("Undoing check out ") + serverPath + separator + text;
}

const QString kRefusedSeparator = QStringLiteral("... : ");
const QString kSpacedSeparator = QStringLiteral(" ... : ");
const QString kResultSeparator = QStringLiteral(" ...: ");

// One question with its answer and apply-to-all flag, kept for one run: asked only while undecided;
// a cancel counts as no for this item and every later one.
struct Question
{
    int answer = Answer::NotDecided;
    int applyToAll = 0;

    template<class Ask> bool Agreed(Ask ask)
    {
        if (answer == Answer::NotDecided) {
            ask(answer, applyToAll);
            if (answer == Answer::Cancelled)
                applyToAll = 1;
        }
        const bool agreed = answer == Answer::Yes;
        if (applyToAll == 0)
            answer = Answer::NotDecided;
        return agreed;
    }
};

} // namespace

// One run of the undo check-out core over the caller's items. Runs on the operation's worker thread
// and lives for one call of COperationClient::UndoCheckOutCore. The return value is 0 or the code that
// stopped the run; each item carries its own result. A cancelled question about a changed copy stops
// the run before any check out is undone.
class CUndoCheckOutRun
{
public:
    struct Arguments
    {
        int idsKnown = 0;
        int askDetails = 0;
        int localCopy = UndoLocalCopy::Replace;
        int changedFileStart = Answer::NotDecided;
        int readOnlyOption = 0;
        CGetOptions options;
        // The folder the user chose for a project's files; "" for a list of files, whose local
        // paths may come from the server and count only inside their working folders.
        QString chosenFolder;
        // Where the count of changed copies kept with their check outs goes; may be null.
        int* keptCount = nullptr;
    };

    CUndoCheckOutRun(COperationClient& client, COperationItemArray& items, QStringList& readFiles,
        const Arguments& arguments, int& cancelled, QString& message)
        : m_client(client)
        , m_items(items)
        , m_readFiles(readFiles)
        , m_args(arguments)
        , m_cancelled(cancelled)
        , m_message(message)
        , m_changedAnswer(arguments.changedFileStart)
    { }

    int Run()
    {
        if (m_items.empty()) {
            m_message = OperationText::Completed();
            return 0;
        }
        m_client.SetProgressRange(0, 20);
        std::stable_sort(m_items.begin(), m_items.end(), ServerPathLess);
        if (m_args.idsKnown == 0) {
            if (const int result = m_client.QueryItemIds(m_items, m_message); result != 0)
                return result;
        }
        if (m_args.askDetails != 0) {
            if (const int result = m_client.QueryItemDetails(m_items); result != 0)
                return result;
        }
        m_client.ReportProgressAt(20);
        m_client.SetProgressRange(20, 50);
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (const int result = CheckItem(static_cast<int>(i)); result != 0)
                return MarkUnfinished(result, m_message);
        }
        if (!m_rows.empty()) {
            if (const int result = UndoOnServer(); result != 0)
                return MarkUnfinished(result, m_message);
        }
        COperationClient::RestoreItemOrder(m_undoItems, m_items, m_undoPositions);
        m_client.UpdateSharedCopiesInCache(m_sharedCopyGroups, 0);
        ForgetChosenFolderCopies(m_client, m_deletedCopies);
        m_client.UpdateSccCaches();
        m_client.ReportProgressAt(50);
        m_client.SetProgressRange(50, 100);
        if (!m_regetItems.empty()) {
            if (const int result = GetServerVersions(); result != 0) {
                // The get core has marked the copies it did not finish; the caller sees them.
                COperationClient::RestoreItemOrder(m_regetItems, m_items, m_regetPositions);
                return result;
            }
        }
        m_client.RefreshPendingCheckinsAndReport(true);
        COperationClient::RestoreItemOrder(m_regetItems, m_items, m_regetPositions);
        m_client.ReportProgressAt(100);
        return 0;
    }

private:
    // A run that stops leaves no item without its own result reading as undone (the items a "no"
    // kept are marked too: nothing was sent for them either).
    int MarkUnfinished(int code, const QString& text) { return MarkUnfinishedItems(m_items, code, text); }

    // 0 to go on (the item may have failed or stayed alone), or 30016 when the user cancelled.
    int CheckItem(int position)
    {
        COperationItem& item = m_items[static_cast<size_t>(position)];
        const QString& path = item.serverPath;
        if (item.result != 0) {
            m_client.OutputStatusLine(UndoingLine(path, kResultSeparator, item.message), 0);
            return 0;
        }
        if (item.checkOutUsers.isEmpty()) {
            Fail(item, OperationResult::UndoNotCheckedOut, path + QStringLiteral(" is not checked out"));
            return 0;
        }
        if (!AgreedToPlace(item))
            return 0;
        return PlanLocalCopy(position, item);
    }

    // The three questions about a check out made by somebody else, through another project or on
    // another computer; false when the item failed.
    bool AgreedToPlace(COperationItem& item)
    {
        const QString& path = item.serverPath;
        const bool mine = m_client.IsCheckedOutHere(item.checkOutUsers, m_client.GetLoginUserName(),
                              QString(), QString(), QString(), QString(), QString())
            != 0;
        if (!mine && !m_otherUser.Agreed([&](int& answer, int& all) {
                m_client.AskCheckOutLocation(answer, all,
                    QStringLiteral("File %1 is already checked out by %2, continue?")
                        .arg(path, item.checkOutUsers),
                    kOtherUserMode);
            })) {
            Fail(item, OperationResult::AlreadyCheckedOut,
                path + QStringLiteral(" has been checked out by others, user cancelled"));
            return false;
        }
        if (!item.checkOutProject.isEmpty()
            && COperationClient::IsParentProjectInList(path, item.checkOutProject) == 0) {
            QString parent;
            QString name;
            COperationClient::SplitServerPath(path, parent, name);
            if (!m_project.Agreed([&](int& answer, int& all) {
                    m_client.AskCheckOutLocation(answer, all,
                        QStringLiteral("File %1 is checked out to project %2, and you are in %3, continue?")
                            .arg(name, item.checkOutProject, parent),
                        kProjectMode);
                })) {
                FailWithWholeLine(item, OperationResult::NotCheckedOutByYou,
                    QStringLiteral("%1 is checked out to project %2, user cancelled")
                        .arg(path, item.checkOutProject));
                return false;
            }
        }
        if (!item.checkOutMachine.isEmpty()
            && item.checkOutMachine.compare(m_client.GetComputerName(), Qt::CaseInsensitive) != 0) {
            if (!m_location.Agreed([&](int& answer, int& all) {
                    m_client.AskCheckOutLocation(answer, all,
                        QStringLiteral("File %1 was checked out to [%2]%3, Proceed in %4?")
                            .arg(path, item.checkOutMachine, item.checkOutFolder, item.localPath),
                        kLocationMode);
                })) {
                FailWithWholeLine(item, OperationResult::NotCheckedOutByYou,
                    QStringLiteral("File %1 was checked out to [%2]%3, user cancelled")
                        .arg(path, item.checkOutMachine, item.checkOutFolder));
                return false;
            }
        }
        return true;
    }

    void Fail(COperationItem& item, int code, const QString& text)
    {
        item.result = code;
        item.message = text;
        m_client.OutputStatusLine(UndoingLine(item.serverPath, kRefusedSeparator, text), 0);
    }

    // The refusals of the project and location questions carry their whole line as the message.
    void FailWithWholeLine(COperationItem& item, int code, const QString& text)
    {
        item.result = code;
        item.message = UndoingLine(item.serverPath, kSpacedSeparator, text);
        m_client.OutputStatusLine(item.message, 0);
    }

    // What happens to the local copy; 0 to go on, 30016 when the user cancelled.
    int PlanLocalCopy(int position, const COperationItem& item)
    {
        const int choice = m_args.localCopy;
        if (choice == UndoLocalCopy::Leave) {
            AddRow(position, item, false, kKeepReadOnly);
            return 0;
        }
        // The copy is replaced or deleted only where this user keeps it: the path may be the
        // server's record of a check out made anywhere.
        QString refusal;
        if (const int code = CheckLocalPathFromServer(m_client.GetDirectoryCache(), item.serverPath,
                item.localPath, m_args.chosenFolder, ELocalPathUse::FileOrNothing,
                choice == UndoLocalCopy::Delete ? QStringLiteral("deleted") : QStringLiteral("replaced"),
                refusal);
            code != 0) {
            Fail(m_items[static_cast<size_t>(position)], code, refusal);
            return 0;
        }
        QString ignored;
        if (COperationClient::CheckLocalFile(item.localPath, ignored) == 0) {
            AddRow(position, item, choice == UndoLocalCopy::Replace, kKeepReadOnly);
            return 0;
        }
        const CGetOptions& options = m_args.options;
        const bool unchanged = COperationClient::CompareLocalFile(item.localPath, options.compareMode,
            item.digest, item.modificationTime, item.checkInTime, options.fileTimeMode, m_readFiles, true);
        if (unchanged) {
            if (choice == UndoLocalCopy::Delete) {
                AddRow(position, item, true, kKeepReadOnly);
            } else {
                RecordLocalFile(item.itemId, item.version, item.localPath);
                AddRow(position, item, false, m_args.readOnlyOption);
            }
            return 0;
        }
        if (m_changedAnswer == Answer::NotDecided) {
            m_client.AskUndoCheckOutChangedFile(m_changedAnswer, m_changedApplyToAll,
                item.serverPath + QStringLiteral(" has changed.\r\nUndo check out and lose changes?"));
            if (m_changedAnswer == Answer::Cancelled) {
                m_message = OperationText::Canceled();
                m_client.OutputStatusLine(m_message, 0);
                return OperationResult::Canceled;
            }
        }
        const int answer = m_changedAnswer;
        if (m_changedApplyToAll == 0)
            m_changedAnswer = m_args.changedFileStart;
        if (answer == Answer::Yes)
            AddRow(position, item, true, kKeepReadOnly);
        else
            KeepChangedCopy(m_items[static_cast<size_t>(position)]);
        return 0;
    }

    // Any answer but yes keeps the file and its check out: the item stays without a failure, and its
    // line says that nothing was undone for it.
    void KeepChangedCopy(COperationItem& item)
    {
        item.message = OperationText::ChangedCopyKeptCheckedOut(item.localPath);
        m_client.OutputStatusLine(UndoingLine(item.serverPath, kResultSeparator, item.message), 1);
        if (m_args.keptCount != nullptr)
            ++*m_args.keptCount;
    }

    void AddRow(int position, const COperationItem& item, bool localAction, int readOnly)
    {
        CCheckInUndoRow row;
        row.path = item.serverPath;
        row.itemId = item.itemId;
        row.idFlag = 1;
        m_undoPositions.insert(static_cast<int>(m_rows.size()), position);
        m_rows.push_back(row);
        m_undoItems.push_back(item);
        m_localActions.push_back(localAction);
        m_readOnlyValues.push_back(readOnly);
    }

    void RecordLocalFile(uint64_t itemId, uint64_t version, const QString& localPath)
    {
        uint64_t fileTime = 0;
        COperationClient::GetLocalFileTime(localPath, fileTime);
        m_client.UpdateSccCacheEntry(itemId, version, fileTime, localPath);
    }

    int UndoOnServer()
    {
        int zeroed = 0;
        int result = m_client.KeepServerSuccess(
            m_client.UndoCheckOut(m_rows, zeroed, m_sharedCopyGroups, m_cancelled, m_message), m_cancelled,
            m_message);
        if (result != 0) {
            m_client.OutputStatusLine(m_message, 0);
            return result;
        }
        for (size_t i = 0; i < m_rows.size(); ++i)
            ApplyUndoRow(i);
        ForgetMergeBases();
        return 0;
    }

    // The copies are no longer checked out. One left as it was keeps its record: it is still based
    // on that version, which a later check out that keeps it needs to know.
    void ForgetMergeBases()
    {
        CMergeBases bases(m_client);
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const CCheckInUndoRow& row = m_rows[i];
            if (row.result != 0)
                continue;
            if (IsCopyLeft(i))
                bases.NoteCheckOutEndedCopyLeft(row.itemId, m_undoItems[i].localPath);
            else
                bases.NoteCheckOutEnded(row.itemId);
        }
    }

    bool IsCopyLeft(size_t index) const
    {
        if (m_localActions[index] || m_args.localCopy == UndoLocalCopy::Delete)
            return false;
        int isFile = 0;
        int isFolder = 0;
        COperationClient::GetLocalPathState(m_undoItems[index].localPath, isFile, isFolder);
        return isFile != 0;
    }

    void ApplyUndoRow(size_t index)
    {
        const CCheckInUndoRow& row = m_rows[index];
        COperationItem& item = m_undoItems[index];
        item.result = row.result;
        item.message = row.message;
        if (row.result == 0) {
            item.version = row.value;
            item.modificationTime = row.time1;
            item.checkInTime = row.time2;
            item.size = row.size;
            item.checkOutUsers = row.text;
            item.lockStatus = row.number;
            UpdateLocalCopy(index, item);
            m_client.UpdateCachedFileInfo(item);
        }
        m_client.OutputStatusLine(
            UndoingLine(item.serverPath, kResultSeparator, item.message), row.result == 0 ? 1 : 0);
    }

    void UpdateLocalCopy(size_t index, const COperationItem& item)
    {
        if (m_args.localCopy == UndoLocalCopy::Delete) {
            if (m_localActions[index])
                COperationClient::ForceDeleteFile(item.localPath);
            // Deleted now or missing before: no copy is looked after there any more.
            m_deletedCopies.push_back(item);
        }
        if (m_localActions[index] && m_args.localCopy == UndoLocalCopy::Replace) {
            m_regetPositions.insert(
                static_cast<int>(m_regetItems.size()), m_undoPositions.value(static_cast<int>(index)));
            m_regetItems.push_back(item);
            RecordLocalFile(item.itemId, item.version, item.localPath);
        }
        if (m_readOnlyValues[index] != kKeepReadOnly)
            COperationClient::SetLocalReadOnly(item.localPath, m_readOnlyValues[index] != 0);
    }

    // The server's versions of the copies to replace, over whatever the working folder holds.
    int GetServerVersions()
    {
        CGetOptions options = m_args.options;
        options.makeWritable = m_args.readOnlyOption == 0 ? 1 : 0;
        options.modifiedFileAction = ModifiedFileAction::Replace;
        return m_client.GetFilesCore(
            m_regetItems, m_readFiles, 1, 1, 0, options, m_cancelled, m_message, 50, 100);
    }

    COperationClient& m_client;
    COperationItemArray& m_items;
    QStringList& m_readFiles;
    const Arguments& m_args;
    int& m_cancelled;
    QString& m_message;

    CCheckInUndoRowArray m_rows;
    COperationItemArray m_undoItems;
    QHash<int, int> m_undoPositions; // undo row -> item position
    std::vector<bool> m_localActions;
    std::vector<int> m_readOnlyValues;
    QStringList m_sharedCopyGroups;
    COperationItemArray m_regetItems;
    QHash<int, int> m_regetPositions; // re-get position -> item position
    COperationItemArray m_deletedCopies;

    Question m_otherUser;
    Question m_project;
    Question m_location;
    int m_changedAnswer;
    int m_changedApplyToAll = 0;
};

int COperationClient::UndoCheckOutCore(COperationItemArray& items, QStringList& readFiles, int idsKnown,
    int askDetails, int localCopy, int changedFileStart, int readOnlyOption, const CGetOptions& options,
    int& cancelled, QString& message, const QString& chosenFolder, int* keptCount)
{
    const CUndoCheckOutRun::Arguments arguments {
        idsKnown, askDetails, localCopy, changedFileStart, readOnlyOption, options, chosenFolder, keptCount};
    return CUndoCheckOutRun(*this, items, readFiles, arguments, cancelled, message).Run();
}

int COperationClient::UndoCheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int localCopy, int changedFileStart, int readOnlyOption,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Undoing check out files..."));
    cancelled = 0;
    COperationItemArray items;
    if (!BuildItemsPerId(serverPaths, itemIds, localPaths, items)) {
        message = OperationText::ListsDoNotMatch();
        OutputStatusLine(message, 0);
        return kListsDoNotMatch;
    }
    SetProgressRange(0, 100);
    QStringList readFiles;
    int kept = 0;
    const int result = UndoCheckOutCore(items, readFiles, idsKnown, 1, localCopy, changedFileStart,
        readOnlyOption, options, cancelled, message, QString(), &kept);
    const QString run = QStringLiteral("Undo check out files");
    const QString completion = kept == 0
        ? QStringLiteral("Undo check out files completed")
        : OperationText::UndoneAndKept(run, static_cast<qsizetype>(items.size()), kept);
    const int closed = FinishItemRun(result, cancelled, items, results, readFiles, completion, run, message);
    // "Completed" would read as every check out undone.
    if (closed == 0 && kept != 0)
        message = completion;
    return closed;
}

int COperationClient::UndoCheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int buildTree, int localCopy, int changedFileStart,
    int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Undoing check out project..."));
    cancelled = 0;
    QStringList readFiles;
    int kept = 0;
    const int result = UndoCheckOutProjectCore(readFiles, projectPath, projectId, idKnown, localFolder,
        recursive, buildTree, localCopy, changedFileStart, readOnlyOption, options, cancelled, message,
        results, &kept);
    ReleaseTempFiles(readFiles);
    const QString run = QStringLiteral("Undo check out project");
    const QString completion = kept == 0
        ? QStringLiteral("Undo check out project completed")
        : OperationText::UndoneAndKept(run, static_cast<qsizetype>(results.size()), kept);
    const int closed = CloseItemRun(result, cancelled, results, completion, run, message);
    if (closed == 0 && kept != 0)
        message = completion;
    return closed;
}

int COperationClient::UndoCheckOutProjectCore(QStringList& readFiles, const QString& projectPath,
    uint64_t projectId, int idKnown, const QString& localFolder, int recursive, int buildTree, int localCopy,
    int changedFileStart, int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results, int* keptCount)
{
    SetProgressRange(0, 100);
    QStringList dropped;
    if (const int result = ListProjectIntoCache(projectPath, projectId, idKnown, recursive,
            QStringLiteral("Undoing check out "), dropped, cancelled, message);
        result != 0)
        return result;
    COperationItemArray items;
    ExpandProjectItems(projectPath, localFolder, recursive, buildTree, 0, 0, GetDirectoryCache(), items);
    const int result = UndoCheckOutCore(items, readFiles, idKnown, 0, localCopy, changedFileStart,
        readOnlyOption, options, cancelled, message, localFolder, keptCount);
    CopyOperationResults(items, results);
    AppendUnusableNameRows(dropped, results);
    return result;
}
