#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/server_listing_names.h"

// The expansion of a cached project into items, and the three project gets: the latest versions
// (into the session's cache), at a version and by label (each through a private cache).

namespace {

QString UnusableNameText()
{
    return OperationText::UnusableServerName();
}

QString NoWorkingFolderText(const QString& projectPath)
{
    return QStringLiteral("Project ") + projectPath + QStringLiteral(" has no working folder and is skipped");
}

// The place the current user checked the file out to, as the check-out test compares it with the
// file's local path.
QString CheckOutFilePath(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + u'/' + name;
}

// folderLink: the symbolic link on the way down to localFolder, or "" when there is none.
COperationItem ItemFromCachedFile(const QString& projectPath, const QString& localFolder,
    const QString& folderLink, const CCachedFileInfo& file)
{
    COperationItem item;
    item.serverPath = CDirectoryCache::JoinPath(projectPath, file.name);
    if (!JoinServerNameToLocalFolder(localFolder, file.name, item.localPath)) {
        item.result = OperationResult::BadLocalName;
        item.message = UnusableNameText();
    } else if (!folderLink.isEmpty()) {
        item.result = OperationResult::BadLocalName;
        item.message = OperationText::FolderIsSymbolicLink(folderLink, item.localPath);
    }
    item.itemId = file.itemId;
    item.version = file.serverVersion;
    item.size = file.size;
    item.lockStatus = file.type;
    item.checkOutUsers = file.checkOutUsers;
    item.modificationTime = file.remoteDate;
    item.checkInTime = file.checkInDate;
    item.fileType = file.flag;
    item.digest = file.digest;
    item.checkOutMachine = file.checkOutMachine;
    item.checkOutProject = file.text;
    // Only a check out has a place; a file nobody holds needs none (and a project of many files
    // would keep one per file).
    if (!file.checkOutUsers.isEmpty() || !file.checkOutFolder.isEmpty())
        item.checkOutFolder = CheckOutFilePath(file.checkOutFolder, file.name);
    return item;
}

// Entries of a listing that cannot become local files: each is named in an error line now and
// gets a failed result row after the get.
QStringList TakeOutUnusableEntries(
    COperationClient& client, CServerItemInfoArray& listing, const QString& path)
{
    QStringList dropped;
    DropUnusableListingEntries(listing, path, dropped);
    for (const QString& droppedPath : dropped)
        client.OutputStatusLine(
            QStringLiteral("Getting ") + droppedPath + QStringLiteral(" ... : ") + UnusableNameText(), 0);
    return dropped;
}

// Room for one item per entry of a listing that the cache now holds, and the listing released: a
// project of many files is held once while it is got, and the items never grow by copying.
COperationItemArray ReserveItemsFor(CServerItemInfoArray& listing)
{
    COperationItemArray items;
    items.reserve(listing.size());
    listing = CServerItemInfoArray {};
    return items;
}

void AppendDroppedRows(const QStringList& dropped, COperationResultArray& results)
{
    for (const QString& path : dropped)
        results.push_back(COperationResult {path, 0, 1, OperationResult::BadLocalName, UnusableNameText()});
}

} // namespace

int COperationClient::ExpandProjectItems(const QString& projectPath, const QString& localFolder,
    int recursive, int buildTree, int includeCloaked, int createFolders, CDirectoryCache& cache,
    COperationItemArray& items, const QString& workingFolder)
{
    if (!cache.ProjectExists(projectPath))
        return 0;
    const QString root = workingFolder.isEmpty() ? localFolder : workingFolder;
    // A link below the working folder may lead anywhere: nothing is made or written through it.
    const QString folderLink = FindSymbolicLinkBelow(root, localFolder);
    if (createFolders != 0 && folderLink.isEmpty())
        EnsureLocalFolder(localFolder);
    CCachedFileInfoArray files;
    cache.GetFileList(projectPath, &files);
    for (const CCachedFileInfo& file : files)
        items.push_back(ItemFromCachedFile(projectPath, localFolder, folderLink, file));
    if (recursive == 0)
        return 1;

    CCachedProjectInfoArray subProjects;
    cache.GetSubProjectList(projectPath, &subProjects);
    for (const CCachedProjectInfo& sub : subProjects) {
        const QString subPath = CDirectoryCache::JoinPath(projectPath, sub.name);
        if (includeCloaked == 0 && sub.cloaked != 0) {
            OutputStatusLine(QStringLiteral("Project ") + subPath + QStringLiteral(" is cloaked"), 0);
            continue;
        }
        QString subFolder;
        if (buildTree != 0)
            JoinServerNameToLocalFolder(localFolder, sub.name, subFolder);
        else
            subFolder = cache.GetWorkingFolder(subPath);
        // Never a path made from an empty folder: such files would land in "/" or the current folder.
        if (subFolder.isEmpty()) {
            OutputStatusLine(NoWorkingFolderText(subPath), 0);
            continue;
        }
        // In the tree the sub-project stays under this working folder; else its own is the root.
        ExpandProjectItems(subPath, subFolder, recursive, buildTree, includeCloaked, createFolders, cache,
            items, buildTree != 0 ? root : QString());
    }
    return 1;
}

int COperationClient::GetProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int buildTree, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Getting project..."));
    cancelled = 0;
    SetProgressRange(0, 100);
    QStringList readFiles;
    const int result = GetProjectCore(readFiles, projectPath, projectId, idKnown, localFolder, recursive,
        buildTree, options, cancelled, message, results);
    ReleaseTempFiles(readFiles);
    return CloseItemRun(result, cancelled, results, QStringLiteral("Get project completed"),
        QStringLiteral("Get project"), message);
}

int COperationClient::GetProjectCore(QStringList& readFiles, const QString& projectPath, uint64_t projectId,
    int idKnown, const QString& localFolder, int recursive, int buildTree, const CGetOptions& options,
    int& cancelled, QString& message, COperationResultArray& results)
{
    if (EnsureLocalFolder(localFolder) == 0) {
        OutputStatusLine(OperationText::FailedToCreateFolder(localFolder), 0);
        return OperationResult::ProjectFolderNotCreated;
    }
    SetProgressRange(0, 100);
    if (idKnown == 0) {
        if (const int result = GetProjectId(projectPath, projectId, message); result != 0) {
            OutputStatusLine(message, 0);
            return result;
        }
    }
    CServerItemInfoArray listing;
    int exists = 0;
    int deleted = 0;
    const int listed = GetSubItems(projectPath, projectId, recursive == 0, recursive != 0, true, listing,
        exists, deleted, cancelled, message);
    if (listed != 0) {
        OutputStatusLine(message, 0);
        return listed;
    }
    if (exists == 0 || deleted != 0) {
        OutputStatusLine(OperationText::ProjectNotFound(), 0);
        return OperationResult::NotFound;
    }
    const QStringList dropped = TakeOutUnusableEntries(*this, listing, projectPath);
    // The server has just listed the project: a project the tree has not shown yet is added.
    EnsureProjectInCache(projectPath, GetDirectoryCache());
    if (const int result = SyncProjectTree(listing, projectPath, recursive == 0 ? 1 : 0, nullptr, message);
        result != 0) {
        OutputStatusLine(message, 0);
        return result;
    }
    COperationItemArray items = ReserveItemsFor(listing);
    ExpandProjectItems(projectPath, localFolder, recursive, buildTree, 0, 1, GetDirectoryCache(), items);
    const int result = GetFilesCore(items, readFiles, idKnown, 0, 0, options, cancelled, message, 0, 100);
    CopyOperationResults(items, results);
    AppendDroppedRows(dropped, results);
    return result;
}

int COperationClient::GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Getting project..."));
    cancelled = 0;
    SetProgressRange(0, 100);
    QStringList readFiles;
    const int result = GetProjectAtVersionCore(readFiles, projectPath, projectId, idKnown, localFolder,
        version, recursive, options, cancelled, message, results);
    ReleaseTempFiles(readFiles);
    return CloseItemRun(
        result, cancelled, results, OperationText::Completed(), QStringLiteral("Get project"), message);
}

int COperationClient::GetProjectAtVersionCore(QStringList& readFiles, const QString& projectPath,
    uint64_t projectId, int idKnown, const QString& localFolder, uint64_t version, int recursive,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    if (EnsureLocalFolder(localFolder) == 0) {
        OutputStatusLine(OperationText::FailedToCreateFolder(localFolder), 0);
        return OperationResult::FolderNotCreated;
    }
    CServerItemInfoArray listing;
    QString listedPath;
    const int listed = GetSubItemsAtVersion(projectPath, projectId, idKnown != 0, version, recursive == 0,
        recursive != 0, true, listing, listedPath, cancelled, message);
    if (listed != 0) {
        OutputStatusLine(message, 0);
        return listed;
    }
    const QStringList dropped = TakeOutUnusableEntries(*this, listing, projectPath);
    CDirectoryCache versionCache;
    EnsureProjectInCache(projectPath, versionCache);
    if (const int result
        = SyncProjectTree(listing, projectPath, recursive == 0 ? 1 : 0, &versionCache, message);
        result != 0) {
        OutputStatusLine(message, 0);
        return result;
    }
    COperationItemArray items = ReserveItemsFor(listing);
    ExpandProjectItems(projectPath, localFolder, recursive, 1, 1, 1, versionCache, items);
    const int result = GetFilesCore(items, readFiles, idKnown, 1, 0, options, cancelled, message, 0, 100);
    CopyOperationResults(items, results);
    AppendDroppedRows(dropped, results);
    return result;
}

int COperationClient::GetProjectByLabel(uint64_t projectId, uint64_t labelId, const QString& projectPath,
    const QString& localFolder, int recursive, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Getting project..."));
    cancelled = 0;
    SetProgressRange(0, 100);
    QStringList readFiles;
    const int result = GetProjectByLabelCore(readFiles, projectId, labelId, projectPath, localFolder,
        recursive, options, cancelled, message, results);
    ReleaseTempFiles(readFiles);
    return CloseItemRun(
        result, cancelled, results, OperationText::Completed(), QStringLiteral("Get project"), message);
}

int COperationClient::GetProjectByLabelCore(QStringList& readFiles, uint64_t projectId, uint64_t labelId,
    const QString& projectPath, const QString& localFolder, int recursive, const CGetOptions& options,
    int& cancelled, QString& message, COperationResultArray& results)
{
    if (EnsureLocalFolder(localFolder) == 0) {
        OutputStatusLine(OperationText::FailedToCreateFolder(localFolder), 0);
        return OperationResult::FolderNotCreated;
    }
    CServerItemInfoArray listing;
    QString text;
    // The wire takes the label first, then the project (as the history windows send a label entry).
    const int listed
        = CClientSession::GetProjectByLabel(labelId, projectId, listing, text, cancelled, message);
    if (listed != 0) {
        OutputStatusLine(message, 0);
        return listed;
    }
    const QStringList dropped = TakeOutUnusableEntries(*this, listing, projectPath);
    CDirectoryCache labelCache;
    EnsureProjectInCache(projectPath, labelCache);
    if (const int result
        = SyncProjectTree(listing, projectPath, recursive == 0 ? 1 : 0, &labelCache, message);
        result != 0) {
        OutputStatusLine(message, 0);
        return result;
    }
    COperationItemArray items = ReserveItemsFor(listing);
    ExpandProjectItems(projectPath, localFolder, recursive, 1, 1, 1, labelCache, items);
    const int result = GetFilesCore(items, readFiles, 1, 1, 0, options, cancelled, message, 0, 100);
    CopyOperationResults(items, results);
    AppendDroppedRows(dropped, results);
    return result;
}
