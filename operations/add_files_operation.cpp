// Adding local files and folders to a project: the files are checked locally and against the cached
// listing of the project, the accepted ones and the new folders go to the server in one add request,
// and the local files, the control files and the directory cache are kept in step.
#include "foundation/completed_message.h"
#include "foundation/global_functions.h"
#include "foundation/name_checks.h"
#include "operations/local_file_refusal.h"
#include "operations/operation_client.h"
#include "operations/request_result_line.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kProjectNotFound = 30002;
constexpr int kNameExists = 30011;

const LocalFileRefusalTexts kAddTexts {
    QStringLiteral(" exists,can not to add file"), QStringLiteral("added")};

// "$/a" + "b/c.txt" -> "$/a/b/c.txt"; one '/' between, whatever either side brings.
QString JoinServerPath(const QString& projectPath, QString relative)
{
    // Scanned names and plain file names both end up joined by one slash: the root "$/" with
    // "/x.txt" gives "$/x.txt", not "$///x.txt".
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    return projectPath.endsWith(u'/') ? projectPath + relative : projectPath + u'/' + relative;
}

void SortByServerPath(COperationItemArray& items)
{
    // The sort is stable, so items whose paths compare equal keep the order in which the caller
    // gave them.
    std::stable_sort(items.begin(), items.end(), [](const COperationItem& a, const COperationItem& b) {
        return COperationClient::CompareByFirstText(a.serverPath, b.serverPath) < 0;
    });
}

} // namespace

// Adds single files straight into one project. It fills the items with bare file names, brings the
// cached listing of the project up to date and leaves the rest to AddFilesCore, which checks names
// against that cache. A failure before that point returns with nothing added.
int COperationClient::AddFiles(const QString& projectPath, uint64_t projectId, int idKnown,
    const QStringList& localPaths, int fileType, int readOnlyOption, const QString& comment, int compareMode,
    int fileTimeMode, int removeLocal, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Adding files..."));
    COperationItemArray items;
    for (const QString& localPath : localPaths) {
        COperationItem item;
        item.localPath = localPath;
        QString folder;
        // The server path holds only the file's name for now; AddFilesCore puts the project path
        // in front once the server has answered.
        SplitLocalPath(localPath, folder, item.serverPath);
        item.fileType = MatchesExtensionList(item.serverPath, fileType);
        items.push_back(item);
    }
    if (idKnown == 0) {
        const int rc = GetProjectId(projectPath, projectId, message);
        if (rc != 0) {
            OutputStatusLine(message, 0);
            return rc;
        }
    }
    CServerItemInfoArray listing;
    int exists = 0;
    int deleted = 0;
    int rc = CClientSession::GetSubItems(
        projectPath, projectId, true, false, false, listing, exists, deleted, cancelled, message);
    if (rc != 0) {
        OutputStatusLine(message, 0);
        return rc;
    }
    // A listing of a project that is missing or deleted on the server is not merged into the
    // cache. The merge's own message is dropped, so it cannot replace the one the caller gets.
    if (exists != 0 && deleted == 0) {
        QString syncMessage;
        SyncProjectTree(listing, projectPath, 1, nullptr, syncMessage);
    }
    // The id is resolved by now, whichever way it came, so idKnown is passed as 1. The 0 after the
    // comment makes AddFilesCore write each added file's cache record itself.
    rc = AddFilesCore(projectPath, items, projectId, 1, {}, readOnlyOption, comment, 0, compareMode,
        fileTimeMode, removeLocal, cancelled, message);
    if (rc == 0)
        OutputStatusLine(QStringLiteral("Add files completed"), 1);
    return rc;
}

// Adds a local folder as a new project below projectPath. The folder's parent is the root of the
// relative paths, so the folder's own name becomes part of them. The results are filled even when
// AddFilesCore fails, but not when the id or the listing could not be had.
int COperationClient::AddFolders(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, const QString& comment, int readOnlyOption, int fileType,
    int compareMode, int fileTimeMode, int removeLocal, int& cancelled, QString& message,
    COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Adding files..."));
    QString parent;
    QString name;
    SplitLocalPath(localFolder, parent, name);
    if (idKnown == 0) {
        const int rc = GetProjectId(projectPath, projectId, message);
        if (rc != 0) {
            OutputStatusLine(message, 0);
            return rc;
        }
    }
    CServerItemInfoArray listing;
    int exists = 0;
    int deleted = 0;
    int rc = CClientSession::GetSubItems(
        projectPath, projectId, false, true, true, listing, exists, deleted, cancelled, message);
    if (rc != 0) {
        OutputStatusLine(message, 0);
        return rc;
    }
    if (exists != 0 && deleted == 0) {
        QString syncMessage;
        SyncProjectTree(listing, projectPath, 0, nullptr, syncMessage);
    }
    COperationItemArray items;
    QStringList folders;
    ScanLocalFolder(localFolder, parent, recursive, fileType, items, folders);
    // The 1 after the comment leaves out the cache records per file, because the refresh below
    // reads the new projects and files back from the server.
    rc = AddFilesCore(projectPath, items, projectId, 1, folders, readOnlyOption, comment, 1, compareMode,
        fileTimeMode, removeLocal, cancelled, message);
    if (rc == 0) {
        OutputStatusLine(QStringLiteral("Add files completed"), 1);
        // The refresh has its own cancel flag and message, so stopping it or its failure does not
        // change the outcome of an add that is already done.
        int refreshCancelled = 0;
        QString refreshMessage;
        RefreshProject(projectPath, projectId, 1, 0, refreshCancelled, refreshMessage);
    }
    CopyOperationResults(items, results);
    return rc;
}

// Collects a folder and its contents depth first. A folder is listed before the folders inside it,
// so a parent always precedes its children in the request. A folder whose name cannot be a project
// name is reported and left out with everything below it, while its siblings are still scanned.
void COperationClient::ScanLocalFolder(const QString& folder, const QString& root, int recursive,
    int fileType, COperationItemArray& items, QStringList& folders)
{
    QString parent;
    QString name;
    SplitLocalPath(folder, parent, name);
    QString nameMessage;
    if (!ValidateProjectName(name, nameMessage)) {
        OutputStatusLine(nameMessage, 0);
        return;
    }
    // Relative to the root: "/tree/sub" below a root folder, "tree/sub" when the root is "/".
    const QString relative = folder.mid(root.size());
    folders.push_back(relative);
    // Files take the path without the leading slash and with one at the end. For folder
    // "/home/u/tree/sub" and root "/home/u", the folder entry is "/tree/sub", the stem "tree/sub/"
    // and a file in it "tree/sub/a.txt".
    QString fileStem = relative;
    while (fileStem.startsWith(u'/'))
        fileStem.remove(0, 1);
    if (!fileStem.isEmpty() && !fileStem.endsWith(u'/'))
        fileStem += u'/';

    // Links are followed neither into folders nor to files: only what lies in the tree is added.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks,
        QDir::NoSort);
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const QFileInfo& entry : entries) {
        const QString path = base + entry.fileName();
        if (entry.isDir()) {
            // Without recursion a subfolder is skipped entirely: neither its files nor an empty
            // project for it is added.
            if (recursive != 0)
                ScanLocalFolder(path, root, recursive, fileType, items, folders);
            continue;
        }
        COperationItem item;
        item.localPath = path;
        item.serverPath = fileStem + entry.fileName();
        item.fileType = MatchesExtensionList(entry.fileName(), fileType);
        items.push_back(item);
    }
}

// Checks the items, sends the accepted ones in one request, then updates the local side file by
// file. A return of 0 means the request as a whole went through; a single file may still have been
// refused, which shows only in its item's result and message. The items come back sorted by server
// path.
int COperationClient::AddFilesCore(const QString& projectPath, COperationItemArray& items, uint64_t projectId,
    int idKnown, const QStringList& folders, int readOnlyOption, const QString& comment, int skipCacheUpdate,
    int compareMode, int fileTimeMode, int removeLocal, int& cancelled, QString& message)
{
    SetProgressRange(0, 100);
    if (items.empty() && folders.isEmpty()) {
        message = CompletedMessage();
        return 0;
    }
    CDirectoryCache& cache = GetDirectoryCache();
    if (!cache.ProjectExists(projectPath)) {
        OutputStatusLine(QStringLiteral("File or project not found"), 0);
        return kProjectNotFound;
    }
    SetProgressRange(0, 10);
    // The sort must come before the loop, because positions stores indexes into the sorted items.
    SortByServerPath(items);

    CAddFileRowArray rows;
    COperationItemArray accepted;
    QHash<int, int> positions;
    // A row and its accepted item are added together, since the loop after the request reads
    // accepted[r] for rows[r]. If the first of three items is refused, the rows stand for items 1
    // and 2, and positions keeps that link.
    for (size_t i = 0; i < items.size(); ++i) {
        COperationItem& item = items[i];
        QString refusal;
        int code = RefuseLocalFile(*this, item.localPath, kAddTexts, refusal);
        QString line = QStringLiteral("Adding ") + item.localPath + QStringLiteral(" ... : ") + refusal;
        if (code == 0) {
            const QString fullPath = JoinServerPath(projectPath, item.serverPath);
            // Catches a name clash without sending the file. It is only as good as the cached
            // listing, which is why the callers sync it first.
            if (cache.FindFileByPath(fullPath) != nullptr) {
                code = kNameExists;
                refusal = QStringLiteral("The file exists on server already");
                line = fullPath + QStringLiteral(" exists on server already");
            }
        }
        if (code != 0) {
            item.result = code;
            item.message = refusal;
            OutputStatusLine(line, 0);
            continue;
        }
        CAddFileRow row;
        row.name = item.serverPath;
        row.localPath = item.localPath;
        row.mergeable = item.fileType;
        rows.push_back(row);
        positions.insert(accepted.Add(item), static_cast<int>(i));
    }
    TransferProgress(100);
    SetProgressRange(10, 90);

    // Folders alone are enough for a request, so an empty folder can be added. When every file was
    // refused and there are no folders, nothing is sent.
    if (!rows.empty() || !folders.isEmpty()) {
        uint64_t addTime = 0;
        int sent = 0;
        std::vector<uint64_t> itemIds;
        const int rc
            = KeepServerSuccess(CClientSession::AddFiles(projectPath, projectId, idKnown != 0, folders, rows,
                                    comment, addTime, sent, itemIds, cancelled, message),
                cancelled, message);
        if (!OperationSucceeded(rc, cancelled)) {
            OutputStatusLine(message, 0);
            return rc;
        }
        RefreshPendingCheckinsAndReport(false);
        QString currentProject;
        CSccProjectFile binding;
        for (size_t r = 0; r < rows.size(); ++r) {
            const CAddFileRow& row = rows[r];
            COperationItem& item = accepted[r];
            item.result = row.result;
            item.message = row.message;
            item.serverPath = JoinServerPath(projectPath, row.name);
            // A file the server refused keeps its local copy, attributes and control entries as
            // they were; the others go on.
            if (row.result != 0)
                continue;
            item.itemId = row.newItemId; // also in the result rows of an added folder
            item.version = 1;
            if (readOnlyOption != 0)
                SetLocalReadOnly(item.localPath, true);
            UpdateSccProjectFile(item.serverPath, item.localPath, currentProject, binding);
            uint64_t localTime = 0;
            // The time is read before ApplyFileTimeOnCheckIn can change it, and before the file
            // may be deleted. The cache keeps this original time.
            GetLocalFileTime(item.localPath, localTime);
            ApplyFileTimeOnCheckIn(item.localPath, addTime, compareMode, fileTimeMode);
            const bool stamped = compareMode == CompareByTime
                && (fileTimeMode == FileTimeCurrent || fileTimeMode == FileTimeCheckIn);
            // The control entry must hold the time the file has now, because IsCopyRecordedAt
            // compares the two. With a local time of 500 and an add time of 900, a stamped file is
            // recorded with 900 and any other with 500.
            const uint64_t keptTime = stamped ? addTime : localTime;
            if (removeLocal != 0)
                ForceDeleteFile(item.localPath);
            if (skipCacheUpdate == 0) {
                // The file must exist in the cache before UpdateCachedFileInfo stores a record at
                // its path.
                if (cache.FindFileByPath(item.serverPath) == nullptr) {
                    QString parent;
                    QString name;
                    SplitServerPath(item.serverPath, parent, name);
                    cache.AddFile(parent, name);
                }
                item.lockStatus = 0;
                item.checkOutUsers.clear();
                item.modificationTime = localTime;
                item.checkInTime = addTime;
                item.digest = row.digest;
                item.size = row.size;
                UpdateCachedFileInfo(item);
            }
            UpdateSccCacheEntry(row.newItemId, 1, keptTime, item.localPath);
        }
        QString saveMessage;
        // One model serves all files of the loop, so what it holds at the end is saved here. The
        // server already has the files, so the outcome of the save does not alter the result.
        binding.Save(saveMessage);
        // Carries results, ids and versions from the accepted copies back to the caller's items,
        // from which AddFolders builds its result rows.
        RestoreItemOrder(accepted, items, positions);
    }
    TransferProgress(100);
    SetProgressRange(90, 100);
    TransferProgress(100);
    UpdateSccCaches();
    return 0;
}
