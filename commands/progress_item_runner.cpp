/*
 * Carries the item commands' get, check-out, undo and check-in calls to the progress runner and
 * returns its result codes. Nearly all methods pass their arguments straight on, with cancelled,
 * message and results filled through the caller's references. CheckInProject is the exception: it
 * walks the directory cache, gathers the files checked out by the current holder into parallel
 * lists and sends them as one CheckInFiles call. That walk reads the session's cache directly, so
 * it must not start while the runner is busy.
 */
#include "commands/progress_item_runner.h"

#include "foundation/global_functions.h"
#include "foundation/shared_records.h"
#include "operations/progress_runner.h"
#include "workspace/directory_cache.h"

// The holder is kept as a function and called at each project check in, so the user name is the
// one valid at that moment, not at construction.
CProgressItemRunner::CProgressItemRunner(CProgressRunner& runner, std::function<CCheckOutHolder()> holder)
    : m_runner(runner)
    , m_holder(std::move(holder))
{ }

// Server paths, ids and local paths belong together by index; idsKnown is a single flag for the
// whole list, not one per file.
int CProgressItemRunner::GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return m_runner.GetFiles(
        serverPaths, itemIds, idsKnown, localPaths, options, cancelled, message, results);
}

// Adds a version list to the arguments of GetFiles; an entry belongs to the file at the same
// index.
int CProgressItemRunner::GetFilesAtVersions(const QStringList& serverPaths,
    const std::vector<uint64_t>& itemIds, const std::vector<uint64_t>& versions, int idsKnown,
    const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return m_runner.GetFilesAtVersions(
        serverPaths, itemIds, versions, idsKnown, localPaths, options, cancelled, message, results);
}

// The three values modificationTime, checkInTime and version share one type, so a swapped pair
// would compile without a warning; keep this order in step with the progress runner.
int CProgressItemRunner::GetFile(const QString& serverPath, uint64_t itemId, int idKnown,
    const QString& localPath, const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime,
    uint64_t version, const CGetOptions& options, int& cancelled, QString& message)
{
    return m_runner.GetFile(serverPath, itemId, idKnown, localPath, digest, modificationTime, checkInTime,
        version, options, cancelled, message);
}

int CProgressItemRunner::GetProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int buildTree, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    return m_runner.GetProject(projectPath, projectId, idKnown, localFolder, recursive, buildTree, options,
        cancelled, message, results);
}

int CProgressItemRunner::GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    return m_runner.GetProjectAtVersion(projectPath, projectId, idKnown, localFolder, version, recursive,
        options, cancelled, message, results);
}

// Unlike the other project gets, this one takes no project id or known flag: the label's two
// values and the path identify what to fetch.
int CProgressItemRunner::GetProjectByLabel(uint64_t firstLabelValue, uint64_t secondLabelValue,
    const QString& projectPath, const QString& localFolder, int recursive, const CGetOptions& options,
    int& cancelled, QString& message, COperationResultArray& results)
{
    return m_runner.GetProjectByLabel(firstLabelValue, secondLabelValue, projectPath, localFolder, recursive,
        options, cancelled, message, results);
}

int CProgressItemRunner::CheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int exclusive, const QString& comment, int dontGetLocalCopy,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    return m_runner.CheckOutFiles(serverPaths, itemIds, idsKnown, localPaths, exclusive, comment,
        dontGetLocalCopy, options, cancelled, message, results);
}

// Comment and exclusive stand in the opposite order to CheckOutFiles, so an argument list can't be
// copied from one to the other.
int CProgressItemRunner::CheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, const QString& comment, int exclusive, int dontGetLocalCopy, int recursive,
    int buildTree, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return m_runner.CheckOutProject(projectPath, projectId, idKnown, localFolder, comment, exclusive,
        dontGetLocalCopy, recursive, buildTree, options, cancelled, message, results);
}

int CProgressItemRunner::UndoCheckOutFiles(const QStringList& serverPaths,
    const std::vector<uint64_t>& itemIds, int idsKnown, const QStringList& localPaths, int localCopy,
    int changedFileMode, int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return m_runner.UndoCheckOutFiles(serverPaths, itemIds, idsKnown, localPaths, localCopy, changedFileMode,
        readOnlyOption, options, cancelled, message, results);
}

// Five option integers follow the local folder, and the compiler can't tell them apart; a change
// of order here must match the progress runner's declaration.
int CProgressItemRunner::UndoCheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int overrideWorkingFolders, int localCopy, int changedFileMode,
    int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return m_runner.UndoCheckOutProject(projectPath, projectId, idKnown, localFolder, recursive,
        overrideWorkingFolders, localCopy, changedFileMode, readOnlyOption, options, cancelled, message,
        results);
}

// The final chosenFolder comes after the output arguments. CheckInProject uses it to pass its
// local source along with the collected files.
int CProgressItemRunner::CheckInFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int keepCheckedOut, int removeLocal, int compareMode,
    int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption, const QString& comment,
    int& cancelled, QString& message, COperationResultArray& results, const QString& chosenFolder)
{
    return m_runner.CheckInFiles(serverPaths, itemIds, idsKnown, localPaths, keepCheckedOut, removeLocal,
        compareMode, eolStyle, readOnlyOption, fileTimeMode, unchangedOption, comment, cancelled, message,
        results, chosenFolder);
}

// The project id and its known flag are left unnamed because the files are found by project path
// in the cache.
int CProgressItemRunner::CheckInProject(const QString& projectPath, uint64_t, int, const QString& localSource,
    int recursive, int overrideWorkingFolders, int keepCheckedOut, int removeLocal, int compareMode,
    int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption, const QString& comment,
    int& cancelled, QString& message, COperationResultArray& results)
{
    // While an operation runs the cache must not be walked, so the call hands the runner an empty
    // task and returns whatever Run answers. Nothing is collected on this path, and this method
    // leaves cancelled, message and results alone.
    if (m_runner.IsBusy())
        return m_runner.Run([](COperationClient&) { return 0; });
    CRunnerItemLists lists;
    CollectProjectCheckIn(m_runner.GetSession().GetDirectoryCache(), projectPath, localSource, recursive != 0,
        overrideWorkingFolders != 0, m_holder(), lists);
    // The known flag is derived from the collected ids instead of the caller's argument. The call
    // is made even when no file was collected, so the runner decides the result for empty lists.
    return m_runner.CheckInFiles(lists.serverPaths, lists.itemIds, lists.IdsKnown(), lists.localPaths,
        keepCheckedOut, removeLocal, compareMode, eolStyle, readOnlyOption, fileTimeMode, unchangedOption,
        comment, cancelled, message, results, localSource);
}

namespace {

// Compares whole names in the comma-separated user list, ignoring case: for "ann,bob" the holder
// "BOB" matches and "bo" does not.
bool IsCheckedOutByHolder(const CCachedFileInfo& record, const CCheckOutHolder& holder)
{
    const QStringList users = record.CheckOutUsers().split(u',');
    // The empty test matters because splitting an empty string yields one empty entry, which would
    // match a holder with an empty name.
    return !record.CheckOutUsers().isEmpty()
        && std::any_of(users.begin(), users.end(),
            [&](const QString& user) { return user.compare(holder.userName, Qt::CaseInsensitive) == 0; });
}

// The local folder of a project below the checked-in project: below the local source when the working
// folders are overridden, else its own working folder.
QString SubProjectFolder(CDirectoryCache& cache, const QString& top, const QString& project,
    const QString& localSource, bool overrideWorkingFolders)
{
    // The checked-in project maps to the local source whether or not working folders are
    // overridden.
    if (project.compare(top, Qt::CaseInsensitive) == 0)
        return localSource;
    if (!overrideWorkingFolders)
        return cache.GetWorkingFolder(project);
    // With top "$/App" and project "$/App/Lib/Core", mid(5) gives "/Lib/Core"; the loop strips the
    // slash and the result is "Lib/Core" below the local source. The slash has to go so that the
    // rest is a relative path. This relies on project starting with top.
    QString rest = project.mid(top.size());
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    return CGlobalFunctions::JoinLocalPath(localSource, rest);
}

// Adds one project's files, then descends into its sub-projects. Top and localSource stay the same
// at every depth, because SubProjectFolder measures the relative path from them.
void CollectProject(CDirectoryCache& cache, const QString& top, const QString& project,
    const QString& localSource, bool recursive, bool overrideWorkingFolders, const CCheckOutHolder& holder,
    CRunnerItemLists& lists)
{
    CCachedFileInfoArray files;
    cache.GetFileList(project, &files);
    // Worked out once per project, since its files share one folder.
    const QString folder = SubProjectFolder(cache, top, project, localSource, overrideWorkingFolders);
    for (const CCachedFileInfo& file : files) {
        if (!IsCheckedOutByHolder(file, holder))
            continue;
        // The three lists grow together, one entry each per file; skipping one of them would pair
        // later files with the wrong id or local path.
        lists.serverPaths << CDirectoryCache::JoinPath(project, file.name);
        lists.itemIds.push_back(file.itemId);
        lists.localPaths << CGlobalFunctions::JoinLocalPath(folder, file.name);
    }
    if (!recursive)
        return;
    CCachedProjectInfoArray subProjects;
    cache.GetSubProjectList(project, &subProjects);
    // Reached only when recursive, hence the fixed true. A project without sub-projects ends the
    // descent.
    for (const CCachedProjectInfo& sub : subProjects)
        CollectProject(cache, top, CDirectoryCache::JoinPath(project, sub.name), localSource, true,
            overrideWorkingFolders, holder, lists);
}

} // namespace

// Passes the project as its own top, so the first level takes its files from localSource. Entries
// are appended and lists is not cleared, so a caller wanting only this project's files must pass
// it empty.
void CProgressItemRunner::CollectProjectCheckIn(CDirectoryCache& cache, const QString& projectPath,
    const QString& localSource, bool recursive, bool overrideWorkingFolders, const CCheckOutHolder& holder,
    CRunnerItemLists& lists)
{
    CollectProject(
        cache, projectPath, projectPath, localSource, recursive, overrideWorkingFolders, holder, lists);
}
