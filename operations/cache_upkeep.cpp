/*
 * Keeps the client's own records in step with what operations did: the source control files beside
 * local copies and the directory cache of server projects and files. Control file writes depend on
 * m_controlFilesWritten. Cache updates work on a copy of a record, change some fields and store it
 * back, so fields not named here keep their values. Pending check-ins take a longer path, which
 * first makes sure that each project above the file is cached, by following a rename or by adding
 * it.
 */
#include "foundation/name_checks.h"
#include "operations/operation_client.h"
#include "workspace/server_item_list_check.h"

#include <algorithm>

namespace {

// A server path whose names can be cache keys and parts of local paths: "$/" followed by usable
// names. Pending check-ins come from the server and are checked before they reach the cache.
bool IsUsableServerFilePath(const QString& path)
{
    if (!path.startsWith(QLatin1String("$/")))
        return false;
    // The split keeps empty parts, so a doubled or trailing slash hands an empty name to the check
    // as well.
    const QStringList names = path.mid(2).split(u'/');
    return std::all_of(names.begin(), names.end(), IsUsableServerItemName);
}

// Line breaks and NUL would end the binding file's lines early and add lines of their own.
bool IsSingleLineText(const QString& text)
{
    return !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar(0));
}

} // namespace

// The caller keeps currentProject and model from one file to the next and saves the model after
// the last one. A server path with a line break is passed over and gets no binding.
void COperationClient::UpdateSccProjectFile(
    const QString& serverPath, const QString& localPath, QString& currentProject, CSccProjectFile& model)
{
    if (!m_controlFilesWritten || !IsSingleLineText(serverPath))
        return;
    const CSccConnectionInfo connection {GetConnectedServer(), GetConnectedPort(), QString()};
    UpdateSccBinding(serverPath, localPath, currentProject, model, connection);
}

void COperationClient::UpdateSccCacheEntry(
    uint64_t itemId, uint64_t version, uint64_t fileTime, const QString& localPath)
{
    if (m_controlFilesWritten)
        RecordSccEntry(itemId, version, fileTime, localPath);
}

// Tells whether the control entry vouches for the local copy being the given version. With an
// entry of version 3 and time 900, a file with time 900 passes for version 3; the same file with
// time 950, or a question about version 4, does not.
bool COperationClient::IsCopyRecordedAt(uint64_t itemId, uint64_t version, const QString& localPath)
{
    if (itemId == 0 || version == 0)
        return false;
    const SccCacheEntry entry = RecordedSccEntry(itemId, localPath);
    // A recorded time of 0 is no time at all, so it must not count as a match.
    if (entry.state == SccCacheEntry::StateDeleted || entry.localVersion != version
        || entry.localFileTime == 0)
        return false;
    // The entry is written with the time the copy was given or had: a copy written since, whose entry
    // did not follow (the client was killed between the two writes, or the control file could not be
    // written), has another time, and the entry says nothing of it.
    uint64_t fileTime = 0;
    return GetLocalFileTime(localPath, fileTime) && fileTime == entry.localFileTime;
}

// Adds a size check to the one by entry. It is left out for mergeable files with turned line ends:
// 200 bytes in 10 lines grow to 210 when each line end gains a byte, though the content is the
// same.
bool COperationClient::IsCopyRecordedAt(const COperationItem& item, int eolStyle)
{
    if (!IsCopyRecordedAt(item.itemId, item.version, item.localPath))
        return false;
    // A mergeable file got with its line ends turned has a size of its own.
    if (eolStyle != 0 && item.fileType != 0)
        return true;
    uint64_t size = 0;
    return GetLocalFileSize(item.localPath, size) && size == item.size;
}

int COperationClient::IsCurrentSccCache(const QString& localPath, QString& cachePath) const
{
    return GetSccCachePathOfFile(localPath, cachePath) ? 1 : 0;
}

// Writes an item's state over its cache record. The names differ between the two: the record's
// type takes the lock status, and its flag takes the file type.
void COperationClient::UpdateCachedFileInfo(COperationItem item)
{
    CDirectoryCache& cache = GetDirectoryCache();
    CCachedFileInfo record = cache.GetFileByPath(item.serverPath);
    // The folder is cleared first and set again only if the logged-in user is among those who have
    // the file checked out, so a folder from an earlier check-out does not linger.
    record.SetCheckOutFolder(QString());
    if (IsCheckedOutHere(
            item.checkOutUsers, GetLoginUserName(), QString(), QString(), QString(), QString(), QString())
        != 0) {
        QString folder;
        QString name;
        SplitLocalPath(item.localPath, folder, name);
        record.SetCheckOutFolder(folder);
    }
    record.SetCheckOutUsers(item.checkOutUsers);
    record.itemId = item.itemId;
    record.serverVersion = item.version;
    record.size = item.size;
    record.type = item.lockStatus;
    record.remoteDate = item.modificationTime;
    record.checkInDate = item.checkInTime;
    record.flag = item.fileType;
    record.digest = item.digest;
    cache.SetFileRecordByPath(item.serverPath, record);
    NoteFileRecordsChanged({item.serverPath});
}

// Takes groups of paths parted by empty strings and copies the first record of each group to the
// others. For "$/a/x", "$/b/x", "", "$/c/y", "$/d/y" the record of "$/a/x" goes to "$/b/x" and
// that of "$/c/y" to "$/d/y".
void COperationClient::UpdateSharedCopiesInCache(const QStringList& pathGroups, int twoCopies)
{
    CDirectoryCache& cache = GetDirectoryCache();
    QStringList paths = pathGroups;
    // Groups are closed by an empty string, so this one closes the last group, which would
    // otherwise miss the step for two copies.
    paths.append(QString());
    CCachedFileInfo source;
    QStringList group;
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            // Runs after the copying, so the last record may have just taken type 2 from the
            // first; it is then set to 0 while the first keeps 2. The group's size also counts
            // paths that are not cached.
            if (twoCopies != 0 && group.size() == 2) {
                CCachedFileInfo last = cache.GetFileByPath(group.last());
                if (last.type == 2) {
                    last.type = 0;
                    cache.SetFileRecordByPath(group.last(), last);
                    NoteFileRecordsChanged({group.last()});
                }
            }
            group.clear();
            continue;
        }
        group.append(path);
        if (group.size() == 1) {
            // A group whose worked-on copy is not cached ends the whole update.
            if (cache.FindFileByPath(path) == nullptr)
                return;
            source = cache.GetFileByPath(path);
            continue;
        }
        if (cache.FindFileByPath(path) == nullptr)
            continue;
        CCachedFileInfo target = cache.GetFileByPath(path);
        target.flag = source.flag;
        // A copy of type 1 keeps its own check-out data, version, size, dates and digest and takes
        // over only the flag.
        if (target.type != 1) {
            target.SetCheckOutFolder(source.CheckOutFolder());
            target.SetCheckOutUsers(source.CheckOutUsers());
            target.serverVersion = source.serverVersion;
            target.size = source.size;
            target.type = source.type;
            target.remoteDate = source.remoteDate;
            target.checkInDate = source.checkInDate;
            target.digest = source.digest;
        }
        cache.SetFileRecordByPath(path, target);
        NoteFileRecordsChanged({path});
    }
}

// Carries a rename over to the other shared copies. The record at newPath must already be cached,
// and the first link must name that same file, apart from case; otherwise nothing changes.
void COperationClient::UpdateSharedCopiesAfterRename(
    const QStringList& shareLinks, const QString& newPath, const QString& oldName)
{
    CDirectoryCache& cache = GetDirectoryCache();
    if (cache.FindFileByPath(newPath) == nullptr || shareLinks.isEmpty())
        return;
    const CCachedFileInfo source = cache.GetFileByPath(newPath);
    if (shareLinks.first().compare(newPath, Qt::CaseInsensitive) != 0)
        return;
    for (qsizetype i = 1; i < shareLinks.size(); ++i) {
        QString parent;
        QString name;
        SplitServerPath(shareLinks[i], parent, name);
        // The links give the folders, but the cache still lists the copies under the old name. For
        // link "$/b/new.c" and old name "old.c", the record sought is "$/b/old.c", which then gets
        // the new name.
        const QString oldPath = CDirectoryCache::JoinPath(parent, oldName);
        if (cache.FindFileByPath(oldPath) == nullptr)
            continue;
        CCachedFileInfo target = cache.GetFileByPath(oldPath);
        // A copy of type 1 is left wholly alone, its old name included.
        if (target.type == 1)
            continue;
        target.name = source.name;
        target.SetCheckOutFolder(source.CheckOutFolder());
        target.SetCheckOutUsers(source.CheckOutUsers());
        target.flag = source.flag;
        target.size = source.size;
        target.type = source.type;
        target.digest = source.digest;
        cache.SetFileRecordByPath(oldPath, target);
        NoteFileRecordsChanged({oldPath});
    }
}

void COperationClient::CopyCheckOutInfoFromLinks(
    const QStringList& shareLinks, QString& machine, QString& folder, QString& project)
{
    CDirectoryCache& cache = GetDirectoryCache();
    for (const QString& link : shareLinks) {
        const CCachedFileInfo* record = cache.FindFileByPath(link);
        if (record == nullptr || !record->Text().isEmpty())
            continue;
        machine = record->CheckOutMachine();
        folder = record->CheckOutFolder();
        project = record->Text();
        return;
    }
}

// Climbs until it meets a cached project, then adds the missing ones on the way back down. With
// only "$/a" cached, "$/a/b/c" adds b and then c. Returns 1 when the project is cached at the end
// and 0 otherwise.
int COperationClient::EnsureProjectInCache(const QString& projectPath, CDirectoryCache& cache)
{
    QString ignored;
    if (!ValidateProjectPath(projectPath, ignored))
        return 0;
    if (cache.ProjectExists(projectPath))
        return 1;
    QString parent;
    QString name;
    SplitServerPath(projectPath, parent, name);
    // A path that is its own parent has nothing above it, so the climb must stop there or it would
    // not end.
    if (parent == projectPath || EnsureProjectInCache(parent, cache) == 0)
        return 0;
    return cache.AddProject(parent, name) ? 1 : 0;
}

void COperationClient::RemoveSubProjectsFromCache(const QString& projectPath, CDirectoryCache& cache)
{
    RemoveCachedSubProjects(projectPath, cache);
}

// Recognises an uncached project as a cached one under a new name, by its id, and renames that
// record instead of letting a second project be added. Only projects with the same parent are
// compared, so a project moved elsewhere is not found. Returns false when nothing was renamed.
bool COperationClient::FollowRenamedProject(const QString& projectPath)
{
    CDirectoryCache& cache = GetDirectoryCache();
    QString parent;
    QString name;
    SplitServerPath(projectPath, parent, name);
    CCachedProjectInfoArray siblings;
    // Without a sibling whose id is known no match is possible, which saves asking the server.
    if (!cache.GetSubProjectList(parent, &siblings)
        || std::none_of(siblings.begin(), siblings.end(), [](const auto& p) { return p.itemId != 0; }))
        return false;
    uint64_t id = 0;
    QString message;
    // An id of 0 must end here, as it would match any sibling whose id is not known yet.
    if (QueryItemId(projectPath, 0, id, message) != 0 || id == 0)
        return false;
    for (const CCachedProjectInfo& sibling : siblings) {
        if (sibling.itemId != id || sibling.name.compare(name, Qt::CaseInsensitive) == 0)
            continue;
        const QString oldPath = CDirectoryCache::JoinPath(parent, sibling.name);
        CCachedProjectInfo record = cache.GetProjectInfo(oldPath);
        record.name = name;
        // The web projects are looked up again because they are kept by path and the path has
        // changed.
        GetWebProjects().LookupArray(projectPath, record.webProjects);
        record.webProjectFlag = record.webProjects.empty() ? 0 : 1;
        if (!cache.SetProjectInfo(oldPath, record))
            return false;
        QString saveMessage;
        cache.SaveToFile(saveMessage, true);
        NoteProjectListingChanged(parent);
        return true;
    }
    return false;
}

// Enters the check-out place of each pending check-in into the cache. It only adds and updates;
// files that are not in the array are left as they are.
void COperationClient::ApplyPendingCheckinsToCache(const CPendingCheckinArray& pendingCheckins)
{
    CDirectoryCache& cache = GetDirectoryCache();
    for (const CPendingCheckin& pending : pendingCheckins) {
        if (!IsUsableServerFilePath(pending.serverPath))
            continue;
        // Visits the projects from the top down, so a parent is there before its child is added.
        // For "$/a/b/f.txt" the steps are "$", which is skipped as the root, "$/a" and "$/a/b".
        for (qsizetype slash = pending.serverPath.indexOf(u'/'); slash >= 0;
             slash = pending.serverPath.indexOf(u'/', slash + 1)) {
            const QString project = pending.serverPath.left(slash);
            // The order of the tests matters: FollowRenamedProject may ask the server, so it runs
            // only for a project that is not cached.
            if (project.compare(QLatin1String("$"), Qt::CaseInsensitive) == 0 || cache.ProjectExists(project)
                || FollowRenamedProject(project))
                continue;
            QString parent;
            QString name;
            SplitServerPath(project, parent, name);
            cache.AddProject(parent, name);
        }
        // The last '/' ends the file's project; the root's project is "$/".
        QString project;
        QString fileName;
        SplitServerPath(pending.serverPath, project, fileName);
        // Adding a project can fail without stopping the walk above, so the file's project is
        // checked before the file is put in it.
        if (!cache.ProjectExists(project))
            continue;
        if (cache.FindFile(project, fileName) == nullptr)
            cache.AddFile(project, fileName);
        // Starting from the stored record keeps what a pending check-in does not carry, such as
        // the size and digest.
        CCachedFileInfo record = cache.GetFile(project, fileName);
        record.itemId = pending.itemId;
        record.name = fileName;
        QString localFolder;
        QString localName;
        SplitLocalPath(pending.localPath, localFolder, localName);
        record.SetCheckOutFolder(localFolder);
        record.SetCheckOutMachine(pending.checkOutMachine);
        // The check-out project is a project path; any other text in that place is not one.
        record.SetText(pending.lastText.startsWith(QLatin1String("$/")) ? pending.lastText : QString());
        cache.SetFileRecord(project, fileName, record);
    }
}
