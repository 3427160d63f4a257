/*
 * Turns one side of a project comparison into an item tree, taken from the disk, the session's
 * directory cache or a server listing. LoadSide picks the road by the side's kind. Listings at a
 * version or a label are first entered into a temporary cache, so they go through the same
 * BuildTreeFromCache as the session's own cache. The disk walk and the cache walk both add a
 * folder's children before going down into them, so a parent is in the tree when its own children
 * arrive.
 */
#include "operations/compare_side_loading.h"

#include "foundation/global_functions.h"
#include "operations/progress_runner.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"
#include "workspace/scc_cache_file.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// The text after the last '/' ("" when the path ends with one).
QString LastComponent(const QString& path)
{
    // Without a '/' lastIndexOf gives -1, so the cut starts at 0 and the whole text comes back.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString JoinLocal(const QString& folder, const QString& name)
{
    // The root already ends with the separator: "/" and "a" give "/a", while "/home" and "a" give
    // "/home/a".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Closing the DIR also closes the descriptor that fdopendir took over, so ScanFolder must not
// close it again once the DIR exists.
struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};

// The folder's own files and folders, in the order the system lists them. Entries are examined with
// lstat: a symbolic link is neither, so nothing outside the folder is reached through one.
void ScanFolder(const QString& folder, CFileRecordArray& records, QStringList& subFolders)
{
    // With a trailing '/' the system would follow a link at the end of the path in spite of
    // O_NOFOLLOW, so it is cut off first. The root "/" has to keep its only character.
    QString path = folder;
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that cannot be opened, or is itself a link, yields no records: it appears empty in
    // the tree and the load goes on.
    if (fd < 0)
        return;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    // A failed fdopendir leaves the descriptor with the caller, so it is closed by hand here.
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.startsWith(QLatin1Char('.'))) // ".", ".." and hidden entries
            continue;
        if (name.compare(QLatin1String(CSccCacheFile::kFileName), Qt::CaseInsensitive) == 0)
            continue; // the client's own record of the folder, never an item
        struct stat st
        { };
        // Examined relative to the open folder, so a rename of its path meanwhile does not matter.
        // An entry that has gone since it was listed is passed over.
        if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool isFolder = S_ISDIR(st.st_mode);
        if (!isFolder && !S_ISREG(st.st_mode))
            continue;
        CFileRecord record;
        record.name = name;
        record.path = JoinLocal(path, name);
        record.kind = isFolder ? 0 : 1;
        records.push_back(record);
        if (isFolder)
            subFolders.append(record.path);
    }
}

// ScanFolder has closed its folder before the recursion starts, so one folder is open at a time
// however deep the tree is.
void AddLocalChildren(const QString& folder, DirectoryStruct& tree)
{
    CFileRecordArray records;
    QStringList subFolders;
    ScanFolder(folder, records, subFolders);
    QString ignored;
    tree.AddChildren(folder, records, ignored);
    for (const QString& sub : subFolders)
        AddLocalChildren(sub, tree);
}

CFileRecord FileRecordFromCache(const QString& projectPath, const CCachedFileInfo& file)
{
    CFileRecord record;
    record.name = file.name;
    record.path = CDirectoryCache::JoinPath(projectPath, file.name);
    record.kind = 1;
    record.dateText = CGlobalFunctions::FormatLocalDateTime(file.remoteDate);
    record.checkOutUsers = file.CheckOutUsers();
    record.checkOutFolder = file.CheckOutFolder();
    record.checkOutMachine = file.CheckOutMachine();
    record.itemId = file.itemId;
    record.type = file.type;
    record.digest = file.digest;
    record.remoteDate = file.remoteDate;
    record.checkInDate = file.checkInDate;
    record.version = file.serverVersion;
    return record;
}

CFileRecord ProjectRecordFromCache(const QString& path, const CCachedProjectInfo& project)
{
    CFileRecord record;
    record.name = project.name;
    record.path = path;
    record.kind = 0;
    record.itemId = project.itemId;
    record.number = project.cloaked;
    record.value = project.value1;
    record.version = project.version;
    return record;
}

// Same order as AddLocalChildren: files and subprojects of this project go in together, then each
// subproject is walked.
void AddCachedChildren(CDirectoryCache& cache, const QString& projectPath, DirectoryStruct& tree)
{
    CFileRecordArray records;
    CCachedFileInfoArray files;
    cache.GetFileList(projectPath, &files);
    for (const CCachedFileInfo& file : files)
        records.push_back(FileRecordFromCache(projectPath, file));
    CCachedProjectInfoArray projects;
    cache.GetSubProjectList(projectPath, &projects);
    QStringList subPaths;
    for (const CCachedProjectInfo& project : projects) {
        // Tested at each level and without regard to case; skipping it here keeps out the record
        // and everything below it.
        if (project.name.compare(QStringLiteral("$Temp$"), Qt::CaseInsensitive) == 0)
            continue;
        const QString path = CDirectoryCache::JoinPath(projectPath, project.name);
        records.push_back(ProjectRecordFromCache(path, project));
        subPaths.append(path);
    }
    QString ignored;
    tree.AddChildren(projectPath, records, ignored);
    for (const QString& path : subPaths)
        AddCachedChildren(cache, path, tree);
}

} // namespace

int LoadLocalFolderTree(const CCompareSide& side, DirectoryStruct& tree, QString& error)
{
    CFileRecord root;
    root.kind = 0;
    root.path = side.path;
    root.name = LastComponent(side.path);
    // A root is added only to an empty tree; a tree that already has one keeps it and just
    // receives the children.
    if (tree.IsEmpty() && tree.AddRoot(root, error) != 0)
        return 1;
    AddLocalChildren(side.path, tree);
    return 0;
}

int BuildTreeFromCache(
    CDirectoryCache& cache, const QString& projectPath, DirectoryStruct& tree, QString& error)
{
    CFileRecord root = ProjectRecordFromCache(projectPath, cache.GetProjectInfo(projectPath));
    root.path = projectPath;
    if (tree.AddRoot(root, error) != 0)
        return 1;
    AddCachedChildren(cache, projectPath, tree);
    return 0;
}

int BuildTreeFromItemList(
    const CServerItemInfoArray& items, const QString& projectPath, DirectoryStruct& tree, QString& error)
{
    CDirectoryCache listed(QStringLiteral("$/"));
    // Here 0 means failure, the reverse of the other calls in this code, so it is turned into the
    // result 1.
    if (CDirectoryCacheFunctions::UpdateCacheFromItemList(items, projectPath, listed, error) == 0)
        return 1;
    return BuildTreeFromCache(listed, projectPath, tree, error);
}

int CRunnerCompareSideLoader::LoadSide(const CCompareSide& side, DirectoryStruct& tree, QString& error)
{
    switch (side.kind) {
    case CompareSideLocalFolder:
        return LoadLocalFolderTree(side, tree, error);
    case CompareSideServerProject:
        return LoadServerProject(side, tree, error);
    case CompareSideServerLabel:
        return LoadLabel(side, tree, error);
    default:
        error = QStringLiteral("PathType Error!");
        return 1;
    }
}

// A numbered version is listed into a cache of its own and needs no idle runner here; the latest
// and the cached version are both read from the session's cache, the latest after a refresh.
int CRunnerCompareSideLoader::LoadServerProject(
    const CCompareSide& side, DirectoryStruct& tree, QString& error)
{
    const int idKnown = side.itemId != 0 ? 1 : 0;
    int cancelled = 0;
    if (side.version != CompareSideLatestVersion && side.version != CompareSideCachedVersion) {
        CServerItemInfoArray items;
        const int result = m_runner.GetSubItemsAtVersion(
            side.path, side.itemId, idKnown, side.version, 1, 1, 0, items, cancelled, error);
        // A cancelled call may still report 0, which the caller would take for a finished tree. So
        // result 0 with cancelled 1 returns 1, while a failure code such as 5 is passed on as it
        // is.
        if (result != 0 || cancelled != 0)
            return result != 0 ? result : 1;
        return BuildTreeFromItemList(items, side.path, tree, error);
    }
    // The session's cache belongs to a running operation until it ends.
    if (m_runner.IsBusy()) {
        error = QStringLiteral("The system is busy. Please try it later.");
        return SessionResult::Busy;
    }
    CDirectoryCache& cache = m_runner.GetSession().GetDirectoryCache();
    // Required for the latest version too: a project the cache does not know is refused before a
    // refresh is asked for.
    if (!cache.ProjectExists(side.path)) {
        error = QStringLiteral("Project does not exsit!");
        return 1;
    }
    if (side.version == CompareSideLatestVersion) {
        const int result
            = m_runner.RefreshProjectForSearch(side.path, side.itemId, idKnown, 0, 1, cancelled, error);
        if (result != 0 || cancelled != 0)
            return result != 0 ? result : 1;
    }
    return BuildTreeFromCache(cache, side.path, tree, error);
}

int CRunnerCompareSideLoader::LoadLabel(const CCompareSide& side, DirectoryStruct& tree, QString& error)
{
    CServerItemInfoArray items;
    int cancelled = 0;
    // The label is found by its project's id and its own id; side.path only says where in the tree
    // the listing is rooted.
    const int result
        = m_runner.GetProjectItemsByLabel(side.labelProjectId, side.labelId, items, cancelled, error);
    if (result != 0 || cancelled != 0)
        return result != 0 ? result : 1;
    return BuildTreeFromItemList(items, side.path, tree, error);
}
