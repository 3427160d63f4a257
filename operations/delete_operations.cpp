// Delete, purge and recover: requests 86, 85 and 87 with their cache effects and, for deleted files,
// the removal of the local copies the user agrees to.
#include "foundation/global_functions.h"
#include "operations/local_path_routines.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/request_result_line.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A sorted copy of the parallel lists; false when an id is missing.
bool SortedCopy(const QStringList& paths, const std::vector<uint64_t>& ids, QStringList& sortedPaths,
    std::vector<uint64_t>& sortedIds)
{
    // Spare ids are allowed and ignored: with three paths and five ids, the first three ids are
    // used.
    if (ids.size() < static_cast<size_t>(paths.size()))
        return false;
    sortedPaths = paths;
    sortedIds.assign(ids.begin(), ids.begin() + paths.size());
    // Both lists are sorted in one call because the callers read sortedPaths[i] and sortedIds[i]
    // as one item.
    SortPathsWithIds(sortedPaths, sortedIds);
    return true;
}

// Failure has to be read from the code: the delete and recover runs set done to 1 for refused
// items too, while PurgeItems sets it only on success.
COperationResult ResultRow(const QString& path, uint64_t itemId, int done, int code, const QString& message)
{
    COperationResult row;
    row.path = path;
    row.itemId = itemId;
    row.done = done;
    row.result = code;
    row.message = message;
    return row;
}

QString ItemLine(const QString& verb, const QString& path, const QString& message)
{
    return verb + path + QStringLiteral(" ... : ") + message;
}

// A file of a delete pass with its local copy: the working folder and the name in it.
struct DeletePassItem
{
    QString path;
    uint64_t itemId = 0;
    // Empty when the cache gives no working folder for the project; no removal is offered then.
    QString folder;
    QString name;
};

// Removes name from folder when it is a plain file directly inside it. The folder is opened once
// and the entry examined and removed relative to it, so neither a symbolic link in place of the file
// nor a name that leaves the folder can make this touch anything outside. "" on success, else why not.
QString RemovePlainFileInFolder(const QString& folder, const QString& name)
{
    // unlinkat would resolve a name with a '/' or ".." to a place outside the open folder, so such
    // names are refused before anything is opened.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/'))
        return QStringLiteral("the name does not lie in the working folder");
    // The descriptor ties the check and the removal to one folder, even if its path is renamed in
    // between.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return QStringLiteral("the working folder cannot be opened");
    const QByteArray entry = QFile::encodeName(name);
    struct stat st
    { };
    QString failure;
    // The link itself is examined and not its target, so a link fails the plain-file test. The
    // steps form one chain, so the folder is closed on each way out, and the error text is taken
    // before close can change errno.
    if (::fstatat(dir, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        failure = QStringLiteral("the file cannot be examined");
    else if (!S_ISREG(st.st_mode))
        failure = QStringLiteral("it is not a plain file (a link or a folder is left in place)");
    else if (::unlinkat(dir, entry.constData(), 0) != 0)
        failure = QString::fromLocal8Bit(strerror(errno));
    ::close(dir);
    return failure;
}

// Whether anything stands at the local copy's place (a dangling link counts).
bool LocalEntryExists(const QString& folder, const QString& name)
{
    struct stat st
    { };
    const QString path = folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
    // An entry that cannot be examined counts as absent too, so the user is not asked about it.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}
} // namespace

int COperationClient::AskDeleteLocalFile(const QString& /*text*/)
{
    // Without a user to ask, the local copy stays.
    return Answer::No;
}

// Projects the cache does not know are reported and counted as failed without being sent. The
// others go in one request, and the cache then loses only those whose row came back with result 0.
// The outcome of each project is given through the status lines and the tally, not through the
// results array.
int COperationClient::DeleteProject(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int destroyPermanently, int& cancelled, QString& message, COperationResultArray& /*results*/)
{
    BeginOperation(QStringLiteral("Deleting project..."));
    // Nothing to do counts as success and no request is sent.
    if (paths.isEmpty()) {
        OutputStatusLine(OperationText::Completed(), 1);
        return 0;
    }
    QStringList sortedPaths;
    std::vector<uint64_t> sortedIds;
    if (!SortedCopy(paths, ids, sortedPaths, sortedIds)) {
        message = OperationText::ListsDoNotMatch();
        OutputStatusLine(message, 0);
        return 1;
    }
    CDirectoryCache& cache = GetDirectoryCache();
    CItemRequestRowArray rows;
    ItemTally tally;
    for (qsizetype i = 0; i < sortedPaths.size(); ++i) {
        if (!cache.ProjectExists(sortedPaths[i])) {
            OutputStatusLine(ItemLine(QStringLiteral("Deleting "), sortedPaths[i],
                                 sortedPaths[i] + QStringLiteral(" project does not exist")),
                0);
            tally.Add(false);
            continue;
        }
        rows.push_back({sortedPaths[i], sortedIds[i], idsKnown != 0 ? 1 : 0, 0, QString()});
    }
    const int result = KeepServerSuccess(
        DeleteItem(rows, destroyPermanently != 0, cancelled, message), cancelled, message);
    // A request that fails as a whole returns before the cache is touched, so the projects stay
    // listed.
    if (!OperationSucceeded(result, cancelled)) {
        OutputStatusLine(message, 0);
        return result;
    }
    for (const CItemRequestRow& row : rows) {
        OutputStatusLine(
            ItemLine(QStringLiteral("Deleting "), row.path, row.message), row.result == 0 ? 1 : 0);
        tally.Add(row.result == 0);
        // Asked again because an earlier row may already have taken the project out, as when a
        // path is listed twice.
        if (row.result == 0 && cache.ProjectExists(row.path)) {
            cache.RemoveProject(row.path);
            QString parent;
            QString name;
            SplitServerPath(row.path, parent, name);
            // It is the parent's listing that has lost an entry, so the parent is the project to
            // note.
            NoteProjectListingChanged(parent);
        }
    }
    return WriteRunClosing(
        *this, tally, RunName {QStringLiteral("Delete project"), QStringLiteral("projects")}, message);
}

// The deleted items of the parent project of the first path (request 19); empty when it fails.
static CShareLinkArray DeletedItemsOfParent(COperationClient& client, const QString& firstPath)
{
    QString parent;
    QString name;
    COperationClient::SplitServerPath(firstPath, parent, name);
    const uint64_t parentId = client.GetDirectoryCache().GetProjectId(parent);
    // The request fills all of these, but only the list of deleted items is used. With an empty
    // list DeleteFiles finds no conflicts and treats each file as a plain one.
    int notFound = 0, subProjects = 0, deletedSubProjects = 0, files = 0, deletedFiles = 0, cancelled = 0;
    uint64_t version = 0, date = 0;
    QString comment;
    QString message;
    CShareLinkArray deleted;
    // Naming the base class passes by any method of the same name in COperationClient. A parent id
    // of 0 is sent as not known.
    client.CClientSession::GetProjectGeneralInfo(parent, parentId, parentId != 0, notFound, subProjects,
        deletedSubProjects, files, deletedFiles, version, date, comment, deleted, cancelled, message);
    return deleted;
}

// Asks whether the local copy of a deleted file is to go and removes it when the user agrees. A
// copy that cannot go stays, with an error line.
static void OfferLocalCopyRemoval(COperationClient& client, const DeletePassItem& item)
{
    // Checked before asking, so the user is never questioned about a copy that is not there.
    if (item.folder.isEmpty() || !LocalEntryExists(item.folder, item.name))
        return;
    // This joined path is only for the texts shown; the removal works from folder and name
    // separately.
    const QString localPath
        = item.folder.endsWith(u'/') ? item.folder + item.name : item.folder + u'/' + item.name;
    // Any answer but Yes keeps this copy, and the run goes on with the next file.
    if (client.AskDeleteLocalFile(QStringLiteral("Delete local file ") + localPath + QStringLiteral("?"))
        != Answer::Yes)
        return;
    const QString failure = RemovePlainFileInFolder(item.folder, item.name);
    if (!failure.isEmpty())
        client.OutputStatusLine(
            QStringLiteral("Deleting local file ") + localPath + QStringLiteral(" ... : ") + failure, 0);
}

// Settles each path that a deleted item already occupies. Yes queues the old item for purging and
// the file for the delete pass that follows; No leaves both alone and counts the file as failed.
// The answers are all collected before the one purge request is sent.
static void PurgeSameNamedItems(COperationClient& client, const std::vector<CShareLink>& conflicts,
    CItemRequestRowArray& purgedDeletes, ItemTally& tally)
{
    CPurgeItemRowArray purgeRows;
    // Both values live across the loop, because an answer given for all is reused. With four
    // conflicts and Yes for all at the first, the user is asked once and four rows are queued.
    int answer = Answer::Yes;
    int applyToAll = 0;
    for (size_t i = 0; i < conflicts.size(); ++i) {
        const CShareLink& conflict = conflicts[i];
        if (applyToAll == 0) {
            client.AskPurgeDeletedItem(answer, applyToAll,
                QStringLiteral("An item named %1 was already deleted from this project.\nPurge the old item "
                               "and delete this one now?")
                    .arg(conflict.projectPath));
        }
        // The inner loop moves the same index on to count the rest. Cancelled at the third of five
        // conflicts adds three failures, while the first two keep their answers and any of them
        // queued are still purged and deleted.
        if (answer == Answer::Cancelled) {
            // The files left are neither purged nor deleted.
            for (; i < conflicts.size(); ++i)
                tally.Add(false);
            break;
        }
        if (answer == Answer::Yes) {
            purgeRows.push_back(
                {conflict.projectPath, conflict.value, conflict.value != 0 ? 1 : 0, 0, 0, QString()});
            // The value carried here belongs to the old deleted item, so the row is marked with id
            // flag 0, as not known.
            purgedDeletes.push_back({conflict.projectPath, conflict.value, 0, 0, QString()});
            continue;
        }
        QString parent;
        QString name;
        COperationClient::SplitServerPath(conflict.projectPath, parent, name);
        client.OutputStatusLine(QStringLiteral("Deleting item ") + conflict.projectPath
                + QStringLiteral(": A deleted item with the same name ") + name
                + QStringLiteral(" exists already."),
            0);
        // Reached only for No: the file is not deleted either, since its path stays taken.
        tally.Add(false);
    }
    // Sent also without items, as the server expects before the delete.
    int cancelled = 0;
    QString message;
    if (client.PurgeItem(purgeRows, cancelled, message) != 0)
        client.OutputStatusLine(message, 0);
}

// Deletes one batch: it drops the candidates that cannot be sent, sends the rest in one request,
// then updates the cache and offers local removal for each accepted row. DeleteFiles calls it up
// to twice with the same tally and results, so both are added to here and never reset.
static int DeletePass(COperationClient& client, CItemRequestRowArray& candidates, int destroyPermanently,
    int removeLocal, int& cancelled, QString& message, COperationResultArray& results, ItemTally& tally)
{
    CDirectoryCache& cache = client.GetDirectoryCache();
    CItemRequestRowArray rows;
    std::vector<DeletePassItem> locals;
    for (const CItemRequestRow& candidate : candidates) {
        // Such a path gets a status line and a tally entry but no result row, so results can be
        // shorter than the list of files and must be matched by path, not by index.
        if (cache.FindFileByPath(candidate.path) == nullptr) {
            client.OutputStatusLine(ItemLine(QStringLiteral("Deleting "), candidate.path,
                                        candidate.path + QStringLiteral(" does not exist")),
                0);
            tally.Add(false);
            continue;
        }
        DeletePassItem item {candidate.path, candidate.itemId, QString(), QString()};
        QString parent;
        COperationClient::SplitServerPath(candidate.path, parent, item.name);
        // Noted before the request goes out, so the later removal works with the folder as it was
        // then.
        item.folder = cache.GetWorkingFolder(parent);
        // Only the folder's length is measured, without the file name; a folder of exactly
        // kMaxLocalPath characters is already refused.
        if (item.folder.size() >= kMaxLocalPath) {
            const QString text = ItemLine(QStringLiteral("Deleting "), candidate.path,
                QStringLiteral("The name of the local file name \"") + item.folder
                    + QStringLiteral("\" is too long"));
            results.push_back(
                ResultRow(candidate.path, candidate.itemId, 1, OperationResult::LocalPathTooLong, text));
            client.OutputStatusLine(text, 0);
            tally.Add(false);
            continue;
        }
        // Both lists grow together and nothing else is added to either, so locals[i] is the local
        // copy of rows[i] after the request.
        rows.push_back(candidate);
        locals.push_back(item);
    }
    const int result = client.KeepServerSuccess(
        client.DeleteItem(rows, destroyPermanently != 0, cancelled, message), cancelled, message);
    // On a failed request no cache entry and no local copy has been touched yet; the lines and
    // counts noted above stay.
    if (!OperationSucceeded(result, cancelled)) {
        client.OutputStatusLine(message, 0);
        return result;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const CItemRequestRow& row = rows[i];
        results.push_back(ResultRow(row.path, row.itemId, 1, row.result, row.message));
        client.OutputStatusLine(
            ItemLine(QStringLiteral("Deleting "), row.path, row.message), row.result == 0 ? 1 : 0);
        tally.Add(row.result == 0);
        // A refused file keeps its cache entry and its local copy.
        if (row.result != 0)
            continue;
        // Only the value 1 leads to the question; with any other the local copies stay without a
        // word.
        if (removeLocal == 1)
            OfferLocalCopyRemoval(client, locals[i]);
        QString parent;
        QString name;
        COperationClient::SplitServerPath(row.path, parent, name);
        // Looked up again because an earlier row for the same path may have removed the entry.
        if (cache.FindFile(parent, name) != nullptr) {
            cache.RemoveFile(parent, name);
            client.NoteProjectListingChanged(parent);
        }
    }
    // Refused files do not change this 0: they are in the tally, which WriteRunClosing receives at
    // the end of the run.
    return 0;
}

// Splits the files into those whose path is held by a deleted item and the plain ones. The
// conflicts are settled and purged first, because their delete can only follow the purge, and they
// then go in a pass of their own before the plain files. One tally runs through all the steps, so
// the closing line covers the whole run.
int COperationClient::DeleteFiles(const QStringList& paths, const std::vector<uint64_t>& ids,
    int /*idsKnown*/, int destroyPermanently, int removeLocal, int& cancelled, QString& message,
    COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Deleting files..."));
    QStringList sortedPaths;
    std::vector<uint64_t> sortedIds;
    if (!SortedCopy(paths, ids, sortedPaths, sortedIds)) {
        message = OperationText::ListsDoNotMatch();
        OutputStatusLine(message, 0);
        return 1;
    }
    // Asked once for the whole run: the files of one call are taken to lie in one project.
    const CShareLinkArray deleted
        = sortedPaths.isEmpty() ? CShareLinkArray() : DeletedItemsOfParent(*this, sortedPaths.first());

    // Paths taken by a deleted item of the project are conflicts; the rest go as they are.
    std::vector<CShareLink> conflicts;
    QStringList plainPaths;
    std::vector<uint64_t> plainIds;
    for (qsizetype i = 0; i < sortedPaths.size(); ++i) {
        const auto match = std::find_if(deleted.begin(), deleted.end(), [&](const CShareLink& item) {
            // Whole paths are compared without regard to case, so "$/A/b.txt" conflicts with a
            // deleted "$/A/B.TXT". The conflict keeps the path and value of the deleted item, not
            // those of the chosen file.
            return item.projectPath.compare(sortedPaths[i], Qt::CaseInsensitive) == 0;
        });
        if (match != deleted.end()) {
            conflicts.push_back(*match);
        } else {
            plainPaths.append(sortedPaths[i]);
            plainIds.push_back(sortedIds[i]);
        }
    }

    ItemTally tally;
    CItemRequestRowArray purgedDeletes;
    PurgeSameNamedItems(*this, conflicts, purgedDeletes, tally);

    if (!purgedDeletes.empty()) {
        const int result = DeletePass(
            *this, purgedDeletes, destroyPermanently, removeLocal, cancelled, message, results, tally);
        // A failed first pass ends the run, and the plain files are not sent.
        if (result != 0)
            return result;
    }
    if (plainPaths.isEmpty())
        return WriteRunClosing(*this, tally, RunName {QStringLiteral("Delete files")}, message);
    CItemRequestRowArray plainDeletes;
    // The ids go along but are marked as not known, whatever the caller said of them.
    for (qsizetype i = 0; i < plainPaths.size(); ++i)
        plainDeletes.push_back({plainPaths[i], plainIds[i], 0, 0, QString()});
    const int result = DeletePass(
        *this, plainDeletes, destroyPermanently, removeLocal, cancelled, message, results, tally);
    if (result != 0)
        return result;
    const int closing = WriteRunClosing(*this, tally, RunName {QStringLiteral("Delete files")}, message);
    UpdateSccCaches();
    return closing;
}

int COperationClient::PurgeItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int& cancelled, QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Purging items..."));
    if (paths.isEmpty()) {
        OutputStatusLine(OperationText::Completed(), 1);
        return 0;
    }
    QStringList sortedPaths;
    std::vector<uint64_t> sortedIds;
    if (!SortedCopy(paths, ids, sortedPaths, sortedIds)) {
        message = OperationText::ListsDoNotMatch();
        OutputStatusLine(message, 0);
        return 1;
    }
    CPurgeItemRowArray rows;
    for (qsizetype i = 0; i < sortedPaths.size(); ++i)
        rows.push_back({sortedPaths[i], sortedIds[i], idsKnown != 0 ? 1 : 0, 0, 0, QString()});
    const int result = KeepServerSuccess(PurgeItem(rows, cancelled, message), cancelled, message);
    if (!OperationSucceeded(result, cancelled)) {
        OutputStatusLine(message, 0);
        return result;
    }
    // Sized to the rows and filled by index, so results[i] belongs to the sorted path i and not to
    // the caller's order.
    results.resize(rows.size());
    ItemTally tally;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CPurgeItemRow& row = rows[i];
        // Here done is 1 only for an item really purged.
        results[i] = ResultRow(row.path, row.itemId, row.result == 0 ? 1 : 0, row.result, row.message);
        OutputStatusLine(QStringLiteral("Purging ") + row.path + QStringLiteral("... : ") + row.message,
            row.result == 0 ? 1 : 0);
        tally.Add(row.result == 0);
    }
    return WriteRunClosing(
        *this, tally, RunName {QStringLiteral("Purge items"), QStringLiteral("items")}, message);
}

int COperationClient::CheckAndRecoverItems(const QStringList& paths, const std::vector<uint64_t>& ids,
    int idsKnown, int& cancelled, QString& message, COperationResultArray& results)
{
    // RecoverItems itself calls neither of these nor BeginOperation, so whoever calls it directly
    // has to prepare the session first. The cancel is cleared so that one left from an earlier run
    // does not stop this one.
    CheckConnection();
    ClearCancel();
    return RecoverItems(paths, ids, idsKnown, cancelled, message, results);
}

// A recovered file enters its project in the cache with the reply's state.
static void EnterRecoveredFile(COperationClient& client, const CRecoverItemRow& row)
{
    CDirectoryCache& cache = client.GetDirectoryCache();
    QString parent;
    QString name;
    COperationClient::SplitServerPath(row.path, parent, name);
    // An entry that already exists is reused. When none can be added the cache stays without the
    // file, though the recovery still counts as done, since the tally goes by the server's result.
    if (cache.FindFile(parent, name) == nullptr && !cache.AddFile(parent, name))
        return;
    // Starting from the stored record keeps the fields not set below, such as the digest.
    CCachedFileInfo record = cache.GetFile(parent, name);
    record.itemId = row.itemId;
    record.remoteDate = row.remoteDate;
    record.checkInDate = row.checkInDate;
    record.SetCheckOutUsers(row.checkOutUsers);
    record.serverVersion = row.version;
    record.size = row.size;
    record.type = row.type;
    cache.SetFileRecordByPath(row.path, record);
    client.NoteProjectListingChanged(parent);
}

// Recovered files are entered in the cache one by one from the reply. A recovered project is not
// built from its row; it brings about a refresh of the parent project after the loop.
int COperationClient::RecoverItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int& cancelled, QString& message, COperationResultArray& results)
{
    OutputStatusLine(QStringLiteral("Recovering items..."), 1);
    QStringList sortedPaths;
    std::vector<uint64_t> sortedIds;
    if (!SortedCopy(paths, ids, sortedPaths, sortedIds)) {
        message = OperationText::ListsDoNotMatch();
        OutputStatusLine(message, 0);
        return 1;
    }
    CRecoverItemRowArray rows;
    for (qsizetype i = 0; i < sortedPaths.size(); ++i) {
        CRecoverItemRow row;
        row.path = sortedPaths[i];
        row.itemId = sortedIds[i];
        row.idFlag = idsKnown != 0 ? 1 : 0;
        rows.push_back(row);
    }
    const int result = KeepServerSuccess(RecoverItem(rows, cancelled, message), cancelled, message);
    if (!OperationSucceeded(result, cancelled)) {
        OutputStatusLine(message, 0);
        return result;
    }
    results.resize(rows.size());
    ItemTally tally;
    bool projectRecovered = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CRecoverItemRow& row = rows[i];
        if (row.result == 0) {
            if (row.isProject != 0)
                projectRecovered = true;
            else
                EnterRecoveredFile(*this, row);
        }
        results[i] = ResultRow(row.path, row.itemId, 1, row.result, row.message);
        OutputStatusLine(
            ItemLine(QStringLiteral("Recovering "), row.path, row.message), row.result == 0 ? 1 : 0);
        tally.Add(row.result == 0);
    }
    if (projectRecovered && !rows.empty()) {
        QString parent;
        QString name;
        // The first row stands for all: the items of one call are taken to share a parent project.
        SplitServerPath(rows.front().path, parent, name);
        const uint64_t parentId = GetDirectoryCache().GetProjectId(parent);
        // The refresh has its own flag and message, so its outcome cannot replace that of the
        // recovery.
        int refreshCancelled = 0;
        QString refreshMessage;
        RefreshProject(parent, parentId, parentId != 0 ? 1 : 0, 0, refreshCancelled, refreshMessage);
    }
    UpdateSccCaches();
    return WriteRunClosing(
        *this, tally, RunName {QStringLiteral("Recover items"), QStringLiteral("items")}, message);
}
