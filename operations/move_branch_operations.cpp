// Renaming a project, moving files and projects, sharing a project, and the project and file forms of
// branching: the directory cache follows what the server did, so the views show the result without
// a full reload.
#include "foundation/name_checks.h"
#include "operations/local_path_routines.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/request_result_line.h"

namespace {

// Ids travel with an int flag beside them, and the session requests below take a bool: any nonzero
// flag counts as known, 0 as unknown.
bool Known(int idKnown)
{
    return idKnown != 0;
}

// The error line and result of a request that failed, or was cancelled, before anything changed.
int WriteRequestFailure(COperationClient& client, int result, const QString& message)
{
    // Kind 0 marks an error line, kind 1 a normal one. The result goes back unchanged, so a caller
    // can write the line and leave in one return statement.
    client.OutputStatusLine(message, 0);
    return result;
}

// A name that is to become a project's own name: refused with its reason as an error line.
bool AcceptProjectName(COperationClient& client, const QString& name)
{
    QString reason;
    if (ValidateProjectName(name, reason))
        return true;
    client.OutputStatusLine(reason, 0);
    return false;
}

// The working folders set for the project and the projects below it, each with the path below the
// project it belongs to ("" for the project itself).
std::vector<std::pair<QString, QString>> TakeWorkingFolders(
    CDirectoryCache& cache, const QString& projectPath)
{
    // The pairs are copies, so they stay usable after MoveProject has removed the project from the
    // cache.
    std::vector<std::pair<QString, QString>> taken;
    // Only the project path is lowered here; the match relies on the cache keeping its working
    // folder paths in lower case.
    const QString key = projectPath.toLower();
    for (const auto& [path, folder] : cache.GetWorkingFolders()) {
        // With the key "$/app", the entry "$/app" gives "", "$/app/src" gives "/src", and
        // "$/apple" is left out because a slash must follow the key. The suffix keeps its leading
        // slash, so it can be appended directly to the project's new path.
        if (path == key)
            taken.emplace_back(QString(), folder);
        else if (path.startsWith(key + QLatin1Char('/')))
            taken.emplace_back(path.mid(key.size()), folder);
    }
    return taken;
}

// Whether target is the project itself or lies below it (server paths ignore case).
bool IsSameOrBelow(const QString& target, const QString& projectPath)
{
    // The prefix below ends in a slash and so cannot match the project itself; equality needs its
    // own test.
    if (target.compare(projectPath, Qt::CaseInsensitive) == 0)
        return true;
    // The root "$/" already ends in a slash, and a second one would match no path below it. For
    // "$/App" the prefix "$/App/" takes in "$/app/Src" but not "$/Apple".
    const QString prefix = projectPath.endsWith(u'/') ? projectPath : projectPath + u'/';
    return target.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

// Everything the cache can decide is decided before the request, so a refused rename never reaches
// the server. The cached record changes only after the server has agreed.
int COperationClient::RenameProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& newName, int& cancelled, QString& message)
{
    BeginOperation(
        QStringLiteral("Renaming ") + projectPath + QStringLiteral(" to ") + newName + QStringLiteral("..."));
    // The root has no parent project in which it could take another name.
    if (projectPath.compare(QStringLiteral("$/"), Qt::CaseInsensitive) == 0) {
        OutputStatusLine(QStringLiteral("You can not rename the root project"), 0);
        return OperationResult::RootNotRenamed;
    }
    CDirectoryCache& cache = GetDirectoryCache();
    // The record that is rewritten after the request comes from the cache, so the project has to
    // be there.
    if (!cache.ProjectExists(projectPath)) {
        OutputStatusLine(OperationText::ProjectDoesNotExist(projectPath), 0);
        return OperationResult::NotFound;
    }
    // The new name becomes a component of every path below the project: one that could not be a
    // project name would corrupt those paths.
    if (!AcceptProjectName(*this, newName))
        return OperationResult::BadLocalName;
    QString parent;
    QString oldName;
    SplitServerPath(projectPath, parent, oldName);
    const QString newPath = CDirectoryCache::JoinPath(parent, newName);
    // Changing "App" to "APP" is a real rename, but since paths ignore case, a search for the new
    // path could find the very project being renamed. The existence test is therefore skipped for
    // such a change, while an identical name is still refused.
    const bool caseOnly = newName != oldName && newName.compare(oldName, Qt::CaseInsensitive) == 0;
    if (newName == oldName || (!caseOnly && cache.ProjectExists(newPath))) {
        OutputStatusLine(QStringLiteral("Project ") + newPath + QStringLiteral(" exists already"), 0);
        return OperationResult::NameExists;
    }
    uint64_t newValue = 0;
    QStringList unusedPaths;
    // The request reports a cancel through its flag as well as through its result.
    // KeepServerSuccess turns a result of 0 with the flag set into a plain success, so a rename
    // the server has carried out still gets into the cache.
    const int result = KeepServerSuccess(CClientSession::RenameItem(projectPath, projectId, Known(idKnown),
                                             newName, newValue, unusedPaths, cancelled, message),
        cancelled, message);
    // A nonzero outcome leaves here, before the cached record is touched.
    if (const int outcome = WriteRequestResult(*this, result, cancelled, message); outcome != 0)
        return outcome;

    // A copy of the whole record is edited, so the fields not set below keep their cached values.
    CCachedProjectInfo record = cache.GetProjectInfo(projectPath);
    record.name = newName;
    record.version = newValue;
    GetWebProjects().LookupArray(newPath, record.webProjects);
    record.webProjectFlag = record.webProjects.empty() ? 0 : 1;
    // The cache still holds the project under its old path, so the write is addressed there; the
    // new name travels inside the record.
    cache.SetProjectInfo(projectPath, record);
    // The server has already renamed the project, so the outcome of the save does not alter the
    // result.
    QString saveMessage;
    cache.SaveToFile(saveMessage, true);
    // The name is shown in the parent's listing, so the parent is the project to announce.
    NoteProjectListingChanged(parent);
    return 0;
}

// All files go in one request, but each row comes back with its own result. A failure of the
// request as a whole returns before the cache or results change; after that, rows succeed or fail
// one by one.
int COperationClient::MoveFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idKnown,
    const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
    QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Moving files..."));
    // This must come before the ids are copied: the copy takes as many ids as there are paths and
    // would read past the end of a shorter list. Three paths with two ids are refused; with four
    // ids the last one is ignored.
    if (ids.size() < static_cast<size_t>(paths.size())) {
        message = OperationText::ListsDoNotMatch();
        return WriteRequestFailure(*this, 1, message);
    }
    // Sorting works on copies that keep each id beside its path. The results later follow this
    // sorted order and not the caller's, so they have to be matched by path.
    QStringList sortedPaths = paths;
    std::vector<uint64_t> sortedIds(ids.begin(), ids.begin() + paths.size());
    SortPathsWithIds(sortedPaths, sortedIds);
    CItemRequestRowArray records;
    for (qsizetype i = 0; i < sortedPaths.size(); ++i)
        records.push_back(
            CItemRequestRow {sortedPaths[i], sortedIds[static_cast<size_t>(i)], idKnown, 0, {}});
    // The request writes each file's result and message back into records, which the loop below
    // reads.
    const int result = KeepServerSuccess(CClientSession::MoveItem(targetPath, targetId, Known(targetIdKnown),
                                             records, comment, cancelled, message),
        cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return WriteRequestFailure(*this, result, message);

    CDirectoryCache& cache = GetDirectoryCache();
    // The array is resized only once the request has succeeded; an earlier return leaves the
    // caller's results as they were.
    results.resize(records.size());
    ItemTally tally;
    for (size_t i = 0; i < records.size(); ++i) {
        const CItemRequestRow& record = records[i];
        results[i] = COperationResult {record.path, record.itemId, 1, record.result, record.message};
        OutputStatusLine(QStringLiteral("Moving ") + record.path + QStringLiteral(" ... : ") + record.message,
            record.result == 0 ? 1 : 0);
        tally.Add(record.result == 0);
        // A file the server refused stays where it is in the cache, and one that is not cached has
        // no record to carry over.
        if (record.result != 0 || cache.FindFileByPath(record.path) == nullptr)
            continue;
        QString parent;
        QString name;
        SplitServerPath(record.path, parent, name);
        // The record is copied out while the old project still holds it, because RemoveFile below
        // takes it away.
        const CCachedFileInfo cached = cache.GetFileByPath(record.path);
        // An uncached target shows the file when it is read; the old project no longer holds it.
        if (cache.FindFile(targetPath, name) != nullptr || cache.AddFile(targetPath, name))
            cache.SetFileRecord(targetPath, name, cached);
        cache.RemoveFile(parent, name);
        // Both listings change with each moved file: one loses the name, the other may gain it.
        NoteProjectListingChanged(parent);
        NoteProjectListingChanged(targetPath);
    }
    return WriteRunClosing(*this, tally);
}

// The request is the same as for files, with a single row. Afterwards the cached project is taken
// out of its old place and added under the target, then refreshed from the server, and its working
// folders are set again under the new path.
int COperationClient::MoveProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
    QString& message)
{
    BeginOperation(QStringLiteral("Moving ") + projectPath + QStringLiteral("..."));
    // The cache would lose the project (removed from its place, never added under itself), and the
    // server has nothing sound to do with it either.
    if (IsSameOrBelow(targetPath, projectPath)) {
        message = QStringLiteral("A project cannot be moved into itself or one of its subprojects");
        return WriteRequestFailure(*this, OperationResult::MoveUnderItself, message);
    }
    CItemRequestRowArray records {CItemRequestRow {projectPath, projectId, idKnown, 0, {}}};
    const int result = KeepServerSuccess(CClientSession::MoveItem(targetPath, targetId, Known(targetIdKnown),
                                             records, comment, cancelled, message),
        cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return WriteRequestFailure(*this, result, message);
    // The request can succeed as a whole while its only row was refused. The row's code is then
    // the result, and the cache keeps the project in its place.
    if (records.front().result != 0) {
        OutputStatusLine(records.front().message, 0);
        return records.front().result;
    }
    OutputStatusLine(OperationText::Completed(), 1);

    CDirectoryCache& cache = GetDirectoryCache();
    // The move is done on the server, so a project that was never cached leaves nothing to follow
    // and still counts as success.
    if (!cache.ProjectExists(projectPath))
        return 0;
    QString parent;
    QString name;
    SplitServerPath(projectPath, parent, name);
    // The record and the working folders must both be read before RemoveProject, since they are
    // looked up by the old path.
    const CCachedProjectInfo kept = cache.GetProjectInfo(projectPath);
    const std::vector<std::pair<QString, QString>> workingFolders = TakeWorkingFolders(cache, projectPath);
    cache.RemoveProject(projectPath);
    NoteProjectListingChanged(parent);
    // A subproject of that name already cached under the target is reused; AddProject runs only
    // when there is none.
    if (cache.FindSubProject(targetPath, name) == nullptr && !cache.AddProject(targetPath, name))
        return 0; // the target is not cached: it shows the project when it is read
    const QString newPath = CDirectoryCache::JoinPath(targetPath, name);
    cache.SetProjectInfo(newPath, kept);
    // The refresh gets its own cancel flag and message, so trouble in it cannot overwrite the
    // outcome of a move that has already happened.
    int refreshCancelled = 0;
    QString refreshMessage;
    // An id of 0 is passed as unknown, whatever idKnown said. The refresh comes before the loop
    // below, which sets a folder only for paths the cache then contains.
    RefreshProject(newPath, projectId, projectId != 0 ? 1 : 0, 0, refreshCancelled, refreshMessage);
    // The project's files stay where they are on the disk: its working folders go with it.
    for (const auto& [suffix, folder] : workingFolders)
        if (cache.ProjectExists(newPath + suffix))
            cache.SetWorkingFolder(newPath + suffix, folder);
    NoteProjectListingChanged(targetPath);
    return 0;
}

// Follows the same course as MoveFiles, with one request and a result for each row, but the files
// keep their paths: their cached records are updated in place.
int COperationClient::BranchFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idKnown,
    const QString& comment, int& cancelled, QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Branching files..."));
    SetProgressRange(0, 100);
    // As in MoveFiles, a list of ids shorter than the paths is refused before the copy below could
    // run past its end.
    if (ids.size() < static_cast<size_t>(paths.size())) {
        message = OperationText::ListsDoNotMatch();
        return WriteRequestFailure(*this, 1, message);
    }
    QStringList sortedPaths = paths;
    std::vector<uint64_t> sortedIds(ids.begin(), ids.begin() + paths.size());
    SortPathsWithIds(sortedPaths, sortedIds);
    CBranchFileItemArray records;
    for (qsizetype i = 0; i < sortedPaths.size(); ++i) {
        CBranchFileItem record;
        record.path = sortedPaths[i];
        record.itemId = sortedIds[static_cast<size_t>(i)];
        record.idFlag = idKnown;
        records.push_back(record);
    }
    // Progress of the request fills the first 90 of 100, so a transfer that is half done shows as
    // 45. The cache work afterwards gets the rest.
    SetProgressRange(0, 90);
    QStringList pathGroups;
    // Besides the row results, the request fills pathGroups, which is needed once the rows have
    // been handled.
    const int result = KeepServerSuccess(
        CClientSession::BranchFiles(records, comment, pathGroups, cancelled, message), cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return WriteRequestFailure(*this, result, message);
    ReportProgressAt(90);
    SetProgressRange(90, 100);

    CDirectoryCache& cache = GetDirectoryCache();
    results.resize(records.size());
    ItemTally tally;
    for (size_t i = 0; i < records.size(); ++i) {
        const CBranchFileItem& record = records[i];
        results[i] = COperationResult {record.path, record.itemId, 1, record.result, record.message};
        OutputStatusLine(
            QStringLiteral("Branching ") + record.path + QStringLiteral(" ... : ") + record.message,
            record.result == 0 ? 1 : 0);
        tally.Add(record.result == 0);
        if (record.result != 0)
            continue;
        // The cached record is taken as a base, and only the two values returned by the server
        // replace its own.
        CCachedFileInfo cached = cache.GetFileByPath(record.path);
        cached.remoteDate = record.returnedTime;
        cached.type = record.returnedInt;
        if (cache.SetFileRecordByPath(record.path, cached))
            NoteFileRecordsChanged({record.path});
    }
    // The path groups cover the whole request, so they are applied once, after the loop over the
    // rows.
    UpdateSharedCopiesInCache(pathGroups, 1);
    ReportProgressAt(100);
    return WriteRunClosing(*this, tally);
}

// ShareProject neither checks the connection nor clears an earlier cancel. This entry does both
// first, for a share that runs as an operation of its own.
int COperationClient::CheckAndShareProject(const QString& name, const QString& targetPath, uint64_t targetId,
    int targetIdKnown, const QString& sourcePath, uint64_t sourceId, int sourceIdKnown, int branchAfterShare,
    int recursive, const QString& comment, int& cancelled, QString& message)
{
    CheckConnection();
    ClearCancel();
    return ShareProject(name, targetPath, targetId, targetIdKnown, sourcePath, sourceId, sourceIdKnown,
        branchAfterShare, recursive, comment, cancelled, message);
}

// Because nothing here clears the cancel flag, a cancel requested earlier in a longer operation is
// still in force. The target must be cached and must not yet have a subproject of this name.
int COperationClient::ShareProject(const QString& name, const QString& targetPath, uint64_t targetId,
    int targetIdKnown, const QString& sourcePath, uint64_t sourceId, int sourceIdKnown, int branchAfterShare,
    int recursive, const QString& comment, int& cancelled, QString& message)
{
    SetProgressRange(0, 100);
    ReportProgressAt(0);
    // The request reports into 0 to 90; the steps on the cache move the bar on to 100.
    SetProgressRange(0, 90);
    OutputStatusLine(QStringLiteral("Sharing ") + sourcePath + QStringLiteral("..."), 1);
    CDirectoryCache& cache = GetDirectoryCache();
    if (!cache.ProjectExists(targetPath)) {
        OutputStatusLine(OperationText::ProjectPathNotFound(targetPath), 0);
        return OperationResult::NotFound;
    }
    if (!AcceptProjectName(*this, name))
        return OperationResult::BadLocalName;
    // A name already taken under the target is refused here without asking the server.
    if (cache.FindSubProject(targetPath, name) != nullptr) {
        OutputStatusLine(QStringLiteral("An item with the name ") + name + QStringLiteral(" under ")
                + targetPath + QStringLiteral(" already"),
            0);
        return OperationResult::NameExists;
    }
    QStringList unusedPaths;
    const int result = KeepServerSuccess(CClientSession::ShareItem(sourcePath, sourceId, Known(sourceIdKnown),
                                             name, targetPath, targetId, Known(targetIdKnown), recursive != 0,
                                             branchAfterShare != 0, comment, unusedPaths, cancelled, message),
        cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return WriteRequestFailure(*this, result, message);
    ReportProgressAt(90);
    SetProgressRange(90, 100);
    // The new project is entered under the target first, and the source's cached tree is then
    // copied to that name.
    cache.AddProject(targetPath, name);
    // The server's message has to be written now, because the refresh below uses the same
    // variable.
    OutputStatusLine(message, 1);
    CopyCachedProjectTree(sourcePath, targetPath, name, recursive);
    NoteProjectListingChanged(targetPath);
    // This refresh receives the caller's own cancel flag and message, and its code becomes the
    // result. A nonzero return can therefore come after the share itself was carried out and
    // entered in the cache.
    const int refreshed = RefreshProject(sourcePath, sourceId, sourceIdKnown, 0, cancelled, message);
    ReportProgressAt(100);
    // The full range is restored so that later progress is not squeezed into the last tenth.
    SetProgressRange(0, 100);
    return refreshed;
}

// The project keeps its path, so no entry moves in the cache; its contents are read again and the
// shared copies brought up to date.
int COperationClient::BranchProject(const QString& projectPath, uint64_t projectId, int idKnown,
    int recursive, const QString& comment, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Branching ") + projectPath + QStringLiteral("..."));
    QStringList pathGroups;
    const int result = KeepServerSuccess(CClientSession::BranchProject(projectPath, projectId, Known(idKnown),
                                             recursive != 0, comment, pathGroups, cancelled, message),
        cancelled, message);
    if (const int outcome = WriteRequestResult(*this, result, cancelled, message); outcome != 0)
        return outcome;
    // The branch stands whatever the refresh does, so the refresh has its own flag and message and
    // its result is not returned.
    int refreshCancelled = 0;
    QString refreshMessage;
    // The refresh covers the whole tree below the project, even when the branch was not recursive.
    RefreshProject(projectPath, projectId, idKnown, 1, refreshCancelled, refreshMessage);
    // The groups returned by the request are applied after the refresh, on top of the records it
    // has brought in.
    UpdateSharedCopiesInCache(pathGroups, 1);
    return 0;
}

// The result of the branch appears under the target with newName, so the target is refreshed and
// not the source.
int COperationClient::BranchSharedProject(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
    const QString& newName, uint64_t sourceVersion, const QString& targetPath, uint64_t targetId,
    int targetIdKnown, const QString& comment, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Branching ") + sourcePath + QStringLiteral("..."));
    if (!AcceptProjectName(*this, newName))
        return OperationResult::BadLocalName;
    // The request hands back an id, which is not needed here: the refresh finds the target by its
    // own path and id.
    uint64_t unusedId = 0;
    const int result = KeepServerSuccess(
        CClientSession::BranchItem(sourcePath, sourceId, Known(sourceIdKnown), newName, sourceVersion,
            targetPath, targetId, Known(targetIdKnown), comment, unusedId, cancelled, message),
        cancelled, message);
    if (const int outcome = WriteRequestResult(*this, result, cancelled, message); outcome != 0)
        return outcome;
    int refreshCancelled = 0;
    QString refreshMessage;
    RefreshProject(targetPath, targetId, targetIdKnown, 0, refreshCancelled, refreshMessage);
    return 0;
}

// Takes the same course as BranchSharedProject, but the source is given by the two label values,
// which go to the server unchanged.
int COperationClient::BranchTo(uint64_t labelValue1, uint64_t labelValue2, const QString& targetPath,
    const QString& newName, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
    QString& message)
{
    BeginOperation(QStringLiteral("Branching to ") + targetPath + QStringLiteral("..."));
    if (!AcceptProjectName(*this, newName))
        return OperationResult::BadLocalName;
    const int result
        = KeepServerSuccess(CClientSession::BranchTo(labelValue1, labelValue2, targetPath, newName, targetId,
                                Known(targetIdKnown), comment, cancelled, message),
            cancelled, message);
    if (const int outcome = WriteRequestResult(*this, result, cancelled, message); outcome != 0)
        return outcome;
    // Only the target is read again, without its subprojects' contents, and a failure there does
    // not undo the success of the branch.
    int refreshCancelled = 0;
    QString refreshMessage;
    RefreshProject(targetPath, targetId, targetIdKnown, 0, refreshCancelled, refreshMessage);
    return 0;
}
