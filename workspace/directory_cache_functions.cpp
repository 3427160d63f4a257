/*
 * Ties a directory cache to a per-connection file, searches its project tree by item id and brings
 * a subtree into line with a server listing. Opening runs from the folder lookup through naming
 * the file to loading it, and a failed load still gives a usable, empty cache. A listing update
 * checks the list, makes the missing parent projects, writes the top entry and then walks down,
 * syncing the files of each project before its subprojects. The functions keep no state of their
 * own: what they change is the cache passed in and the output arguments.
 */
#include "workspace/directory_cache_functions.h"

#include "foundation/completed_message.h"
#include "foundation/message_service.h"
#include "workspace/directory_cache.h"
#include "workspace/server_item_list_check.h"
#include "workspace/server_item_tree.h"

#include <QFileInfo>

#include <QSet>

#include <vector>

namespace {

// Ignores case for both user names and server paths, so "Bob" equals "BOB"; surrounding spaces
// still count.
bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString CDirectoryCacheFunctions::EscapeCacheFileNamePart(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Escaping '%' itself keeps a literal "%2F" (which becomes "%252F") apart from an escaped
        // '/' ("%2F"). A dot counts as special only at index 0, so ".a.b" becomes "%2Ea.b".
        const bool special
            = c == u'%' || c == u'/' || c == u'\\' || c == u':' || c == QChar(0) || (i == 0 && c == u'.');
        if (special)
            escaped += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
        else
            escaped += c;
    }
    return escaped;
}

// Each part is escaped before joining, so server "host:1", port "80", repository "Main" and user
// "ann" give "host%3A1_80_Main_ann.KV".
QString CDirectoryCacheFunctions::CacheFileName(
    const QString& server, const QString& port, const QString& repository, const QString& user)
{
    return EscapeCacheFileNamePart(server) + u'_' + EscapeCacheFileNamePart(port) + u'_'
        + EscapeCacheFileNamePart(repository) + u'_' + EscapeCacheFileNamePart(user) + QStringLiteral(".KV");
}

int CDirectoryCacheFunctions::OpenDirectoryCache(CDirectoryCache& cache, const QString& server,
    const QString& port, const QString& repository, const QString& user, int& created, QString& message)
{
    // Cleared here as well because a failed folder lookup returns before OpenDirectoryCacheIn can
    // set it.
    created = 0;
    QString folder;
    if (!GetAppDataFolder(folder) || !GetProductFolder(folder)) {
        message = QStringLiteral("Error getting \"Application Data\" directory.");
        return 0;
    }
    return OpenDirectoryCacheIn(folder, cache, server, port, repository, user, created, message);
}

int CDirectoryCacheFunctions::OpenDirectoryCacheIn(const QString& folder, CDirectoryCache& cache,
    const QString& server, const QString& port, const QString& repository, const QString& user, int& created,
    QString& message)
{
    created = 0;
    const QString fileName = CacheFileName(server, port, repository, user);
    // This refusal shows its own message box and leaves message untouched, unlike the folder
    // errors below, which fill message and show nothing. The cache has not been changed at any of
    // these early returns.
    if (folder.size() >= kMaxLocalPath) {
        ShowMessageBox(nullptr,
            QStringLiteral("The length of local cache directory \"") + folder
                + QStringLiteral(
                    "\" is too long.\nThe Viewing and Editing file tool is configured in External "
                    "Programs property page from Tools|Options menu."),
            MessageBoxStyle::IconError, 0);
        return 0;
    }
    const QFileInfo info(folder);
    if (!info.exists()) {
        if (!CreateDirectoryChain(folder)) {
            message = QStringLiteral("Error creating directory %1 for project tree cache file.").arg(folder);
            return 0;
        }
    } else if (!info.isDir()) {
        message = QStringLiteral("A file with the same file name \"%1\" exists already.").arg(folder);
        return 0;
    }
    // The path has to be set before the load, since LoadFromFile is given no path of its own.
    cache.SetCacheFilePath(JoinLocalPath(folder, fileName));
    cache.Reset();
    QString loadMessage;
    // A failed load is not an error for the caller: its text stays in loadMessage, the cache goes
    // back to the root project "$/" and is reset again, and the result is still 1. Only created
    // tells the two outcomes apart.
    if (!cache.LoadFromFile(loadMessage)) {
        cache.SetCurrentProject(QStringLiteral("$/"));
        cache.Reset();
        created = 1;
    }
    return 1;
}

// Tests path itself, then recurses into each subproject and stops at the first match. On failure
// found keeps its old value, so callers must look at the result first.
int CDirectoryCacheFunctions::FindProjectPathById(
    const QString& path, uint64_t id, CDirectoryCache& cache, QString& found)
{
    if (!cache.ProjectExists(path))
        return 0;
    const uint64_t own = cache.GetProjectId(path);
    // The zero test keeps a project without an id from matching a search for id 0.
    if (own != 0 && own == id) {
        found = path;
        return 1;
    }
    CCachedProjectInfoArray children;
    cache.GetSubProjectList(path, &children);
    for (const CCachedProjectInfo& child : children) {
        if (FindProjectPathById(CDirectoryCache::JoinPath(path, child.name), id, cache, found))
            return 1;
    }
    return 0;
}

int CDirectoryCacheFunctions::FindFilePathById(
    const QString& path, uint64_t id, CDirectoryCache& cache, QString& found)
{
    CCachedFileInfoArray files;
    // A project whose file list cannot be had ends this branch: its subprojects are not searched
    // either.
    if (!cache.GetFileList(path, &files))
        return 0;
    if (id == 0)
        return 0;
    for (const CCachedFileInfo& file : files) {
        if (file.itemId == id) {
            found = CDirectoryCache::JoinPath(path, file.name);
            return 1;
        }
    }
    CCachedProjectInfoArray children;
    cache.GetSubProjectList(path, &children);
    for (const CCachedProjectInfo& child : children) {
        if (FindFilePathById(CDirectoryCache::JoinPath(path, child.name), id, cache, found))
            return 1;
    }
    return 0;
}

void CDirectoryCacheFunctions::GetCheckOutState(CDirectoryCache& cache, const QString& path,
    const QString& userName, int& checkedOut, int& checkedOutByMe)
{
    checkedOut = 0;
    checkedOutByMe = 0;
    // An empty name in the returned record is taken to mean that the cache has no such file, which
    // reports as not checked out.
    const CCachedFileInfo record = cache.GetFileByPath(path);
    if (record.name.isEmpty() || record.CheckOutUsers().isEmpty())
        return;
    checkedOut = 1;
    // With users "Ann,bob", userName "BOB" sets both flags; with "Ann, bob" the second piece is "
    // bob", so only checkedOut is set.
    for (const QString& user : record.CheckOutUsers().split(u',')) {
        if (SameName(user, userName)) {
            checkedOutByMe = 1;
            return;
        }
    }
}

int CDirectoryCacheFunctions::UpdateCacheFromItemList(
    const CServerItemInfoArray& items, const QString& path, CDirectoryCache& cache, QString& message)
{
    // Must come first: the later steps use the list's entries and index links directly.
    if (!CheckServerItemList(items, path, message))
        return 0;
    if (!EnsureProjectChain(path, cache))
        return 0;
    if (!cache.ProjectExists(path)) {
        message = QStringLiteral("File or project not found");
        return 0;
    }
    // Entry 0 describes path itself, so its record is written here; SyncSubProjects writes records
    // only for the children of the entry it is given.
    UpdateProjectEntry(path, items.front(), cache);
    SyncSubProjects(path, items, 0, cache);
    message = CompletedMessage();
    return 1;
}

// Recurses up to the nearest cached ancestor and adds projects on the way back, parents first.
// With only "$/" cached, "$/a/b" adds "a" under "$/" and then "b" under "$/a". Parents already
// added stay if a later add fails.
int CDirectoryCacheFunctions::EnsureProjectChain(const QString& path, CDirectoryCache& cache)
{
    if (cache.ProjectExists(path))
        return 1;
    const QString parent = GetParentPath(path);
    // The climb ends at the server root: a path outside the cache's tree cannot be made.
    if (SameName(parent, path) || IsSameServerPath(path, QStringLiteral("$/")))
        return 0;
    if (!EnsureProjectChain(parent, cache))
        return 0;
    return cache.AddProject(parent, GetItemName(path)) ? 1 : 0;
}

int CDirectoryCacheFunctions::UpdateProjectEntry(
    const QString& path, const CServerItemInfo& item, CDirectoryCache& cache)
{
    CCachedProjectInfo record = ProjectRecordFromServer(path, item, cache);
    cache.SetProjectInfo(path, record);
    return 1;
}

// Handles the project at items[index], whose cache path is path; the two must belong together. An
// index out of range ends the walk quietly with 1.
int CDirectoryCacheFunctions::SyncSubProjects(
    const QString& path, const CServerItemInfoArray& items, int32_t index, CDirectoryCache& cache)
{
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return 1;
    SyncProjectFiles(path, index, items, cache);
    const std::vector<int32_t> children
        = ServerItemChain(items, items[static_cast<size_t>(index)].firstProjectIndex);
    // Runs after the file sync and before the children are written, with the same chain of indexes
    // the loop below uses.
    RemoveUnlistedSubProjects(path, items, children, cache);
    for (const int32_t child : children) {
        const QString childPath = CDirectoryCache::JoinPath(path, items[static_cast<size_t>(child)].name);
        // The child's record is written before the recursion, which then works on that child's own
        // files and subprojects.
        UpdateProjectEntry(childPath, items[static_cast<size_t>(child)], cache);
        SyncSubProjects(childPath, items, child, cache);
    }
    return 1;
}

// Makes the cached files of this one project match the chain that starts at firstFileIndex,
// leaving subprojects to the caller. An entry with no files gives an empty set of names, so every
// file returned for the project is removed.
void CDirectoryCacheFunctions::SyncProjectFiles(
    const QString& path, int32_t index, const CServerItemInfoArray& items, CDirectoryCache& cache)
{
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return;
    const std::vector<int32_t> files
        = ServerItemChain(items, items[static_cast<size_t>(index)].firstFileIndex);
    CCachedFileInfoArray cached;
    cache.GetFileList(path, &cached);
    const QSet<QString> listed = LowerServerItemNames(items, files);
    for (const CCachedFileInfo& file : cached) {
        // Both sides are lowercased, so a cached "README.TXT" survives when the listing says
        // "Readme.txt". The loop runs over the separate array filled above while files are removed
        // from the cache.
        if (!listed.contains(file.name.toLower()))
            cache.RemoveFile(path, file.name);
    }
    for (const int32_t entry : files) {
        const CServerItemInfo& item = items[static_cast<size_t>(entry)];
        cache.SetFileRecord(path, item.name, CCachedFileInfo(item));
    }
}
