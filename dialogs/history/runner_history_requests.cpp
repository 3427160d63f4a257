/*
 * Turns the history windows' requests into calls on the progress runner and lookups in the
 * session's directory cache. A request hands its arguments on together with a fresh Outputs, and
 * OperationSucceeded makes one bool of the runner's return code and the status; the message is
 * dropped. The lookups at the end start no runner operation: they read what the cache holds, so
 * their answers are only as fresh as the cache.
 */
#include "dialogs/history/runner_history_requests.h"

#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

namespace {

// The runner's status outputs that the history windows do not show.
struct Outputs
{
    // Starts at 0 so that the status has a defined value even if a call returns without setting
    // it.
    int status = 0;
    QString message;
};

} // namespace

// entries goes straight to the runner; nothing here empties it before the call or after a failure.
bool CRunnerHistoryRequests::GetFileHistory(const QString& path, uint64_t itemId, int idKnown,
    const QStringList& users, int actionFlags, int nonEmptyComments, const QString& commentText,
    const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, CHistoryEntryArray& entries)
{
    Outputs out;
    // The call has a statement of its own so that out.status is read after it: C++ does not fix
    // the order in which the arguments of one call are evaluated.
    const int result = m_runner.GetFileHistory(path, itemId, idKnown, users, actionFlags, nonEmptyComments,
        commentText, sortKeys, from, to, entries, out.status, out.message);
    return OperationSucceeded(result, out.status);
}

// Beyond what GetFileHistory can ask for, this takes the recursive flag and the lists of
// extensions and substrings.
bool CRunnerHistoryRequests::GetProjectHistory(const QString& path, uint64_t itemId, int idKnown,
    int recursive, const QStringList& users, const QStringList& extensions, const QStringList& substrings,
    int actionFlags, int nonEmptyComments, const QString& commentText, const CHistorySortKeyArray& sortKeys,
    uint64_t from, uint64_t to, CHistoryEntryArray& entries)
{
    Outputs out;
    const int result
        = m_runner.GetProjectHistory(path, itemId, idKnown, recursive, users, extensions, substrings,
            actionFlags, nonEmptyComments, commentText, sortKeys, from, to, entries, out.status, out.message);
    return OperationSucceeded(result, out.status);
}

bool CRunnerHistoryRequests::GetProjectHistoryByDate(const QString& path, uint64_t itemId, int idKnown,
    uint64_t from, uint64_t to, CHistoryEntryArray& entries)
{
    Outputs out;
    // The 0 fills a runner argument that this interface has no parameter for, so callers cannot
    // choose it.
    const int result = m_runner.GetProjectHistoryByDate(
        path, itemId, idKnown, from, to, 0, entries, out.status, out.message);
    return OperationSucceeded(result, out.status);
}

bool CRunnerHistoryRequests::GetAllUsers(QStringList& users)
{
    Outputs out;
    return OperationSucceeded(m_runner.GetAllUsers(users, out.status, out.message), out.status);
}

// The item id and the change set key are both 64-bit numbers, so the compiler does not notice if a
// caller swaps them.
bool CRunnerHistoryRequests::GetChangeSetInfo(
    uint64_t itemId, uint64_t changeSetKey, CChangeSetItemArray& items)
{
    Outputs out;
    const int result = m_runner.GetChangeSetInfo(itemId, changeSetKey, items, out.status, out.message);
    return OperationSucceeded(result, out.status);
}

bool CRunnerHistoryRequests::SaveComment(uint64_t changeSetKey, const QString& comment)
{
    Outputs out;
    return OperationSucceeded(
        m_runner.SaveComment(changeSetKey, comment, out.status, out.message), out.status);
}

bool CRunnerHistoryRequests::PinItem(const QString& path, uint64_t itemId, int idKnown, uint64_t version)
{
    Outputs out;
    const int result = m_runner.PinItem(path, itemId, idKnown, version, out.status, out.message);
    return OperationSucceeded(result, out.status);
}

bool CRunnerHistoryRequests::PinItemById(
    const QString& path, uint64_t labelId, uint64_t rootId, QString& newPath)
{
    Outputs out;
    const int result = m_runner.PinItemById(path, labelId, rootId, newPath, out.status, out.message);
    return OperationSucceeded(result, out.status);
}

bool CRunnerHistoryRequests::UnpinItem(const QString& path, uint64_t itemId, int idKnown)
{
    Outputs out;
    return OperationSucceeded(m_runner.UnpinItem(path, itemId, idKnown, out.status, out.message), out.status);
}

bool CRunnerHistoryRequests::UnpinItemById(
    const QString& path, uint64_t itemId, int idKnown, QString& newPath)
{
    Outputs out;
    const int result = m_runner.UnpinItemById(path, itemId, idKnown, newPath, out.status, out.message);
    return OperationSucceeded(result, out.status);
}

// Makes the rollback call only; it does not call RefreshProject, which is a separate request.
bool CRunnerHistoryRequests::Rollback(
    const QString& path, uint64_t itemId, int idKnown, uint64_t version, const QString& comment)
{
    Outputs out;
    const int result = m_runner.Rollback(path, itemId, idKnown, version, comment, out.status, out.message);
    return OperationSucceeded(result, out.status);
}

bool CRunnerHistoryRequests::RefreshProject(const QString& path, uint64_t projectId, int idKnown)
{
    Outputs out;
    return OperationSucceeded(
        m_runner.RefreshProject(path, projectId, idKnown, out.status, out.message), out.status);
}

// The two ids change places between this signature and the runner's. Both are uint64_t, so a wrong
// order would still compile.
bool CRunnerHistoryRequests::GetProjectItemsByLabel(
    uint64_t labelId, uint64_t rootId, CServerItemInfoArray& items)
{
    Outputs out;
    // The runner names the root first and sends the label first.
    const int result = m_runner.GetProjectItemsByLabel(rootId, labelId, items, out.status, out.message);
    return OperationSucceeded(result, out.status);
}

// Fetched from the session at each use instead of being stored, so no reference to a cache is held
// between calls.
CDirectoryCache& CRunnerHistoryRequests::Cache()
{
    return m_runner.GetSession().GetDirectoryCache();
}

QString CRunnerHistoryRequests::FindFilePathById(uint64_t itemId)
{
    // The search starts at the root project. found begins empty, so an id for which the lookup
    // fills in nothing gives an empty string.
    QString found;
    CDirectoryCacheFunctions::FindFilePathById(QStringLiteral("$/"), itemId, Cache(), found);
    return found;
}

int CRunnerHistoryRequests::CachedFileState(const QString& path)
{
    // The record belongs to the cache, so it is read at once and the pointer is not kept.
    const CCachedFileInfo* record = Cache().FindFileByPath(path);
    return record == nullptr ? -1 : record->type;
}

uint64_t CRunnerHistoryRequests::CachedFileId(const QString& path)
{
    return Cache().GetFileId(path);
}

QString CRunnerHistoryRequests::CurrentProject()
{
    return Cache().GetCurrentProject();
}

bool CRunnerHistoryRequests::CachedProjectId(const QString& path, uint64_t& projectId)
{
    // The existence test comes first, so a missing project is told by the false result and not by
    // some special id.
    if (!Cache().ProjectExists(path))
        return false;
    projectId = Cache().GetProjectId(path);
    return true;
}
