/*
 * Serves the operations with session requests and keeps the list of pending check-ins current.
 * RefreshPendingCheckins compares the stamp of the held list with the session's stamp, asks the
 * server when the list is older or the read is forced, and then updates stamp, generation and list
 * before calling the listener. The other methods pass requests on or write failures to the output.
 */
#include "workspace/session_cache_services.h"

#include "connection/client_session.h"
#include "workspace/directory_cache.h"
#include "workspace/session_cache_helpers.h"

#include <algorithm>

CSessionCacheServices::CSessionCacheServices(
    CClientSession& session, const COwnedObjectMap& webProjects, OutputFunction output)
    : m_session(session)
    , m_webProjects(webProjects)
    , m_output(std::move(output))
{ }

namespace {

// Whether two lists hold the same check outs: the same files, where the server has them and where
// their copies are.
bool SameRows(const CPendingCheckinArray& a, const CPendingCheckinArray& b)
{
    // The order of the rows counts, and lists of different length are unequal. A difference in a
    // field not compared here goes unnoticed.
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const CPendingCheckin& x, const CPendingCheckin& y) {
            return x.itemId == y.itemId && x.serverPath == y.serverPath && x.localPath == y.localPath
                && x.checkOutMachine == y.checkOutMachine && x.date == y.date;
        });
}

} // namespace

void CSessionCacheServices::OutputStatusLine(const QString& text, int kind)
{
    // Calling an empty std::function would throw, so without an output the text is dropped.
    if (m_output)
        m_output(text, kind);
}

int CSessionCacheServices::LookupItemId(const QString& path, uint64_t& itemId, QString& message)
{
    CItemRequestRowArray rows(1);
    rows.front().path = path;
    int cancelled = 0;
    const int result = m_session.GetItemIds(rows, cancelled, message);
    // Two results are at work: this one tells whether the request succeeded and is shown at once,
    // while the row's own result goes back to the caller without a status line. itemId is left
    // alone if the request fails.
    if (result != 0) {
        OutputStatusLine(QStringLiteral("Getting Items ID... ") + message, 0);
        return result;
    }
    itemId = rows.front().itemId;
    message = rows.front().message;
    return rows.front().result;
}

int CSessionCacheServices::GetSubItems(const QString& path, uint64_t itemId, bool byId, bool option1,
    bool option2, CServerItemInfoArray& items, int& exists, int& deleted, int& cancelled, QString& message)
{
    return m_session.GetSubItems(
        path, itemId, byId, option1, option2, items, exists, deleted, cancelled, message);
}

void CSessionCacheServices::CheckPendingCheckins(bool forced)
{
    int cancelled = 0;
    QString message;
    if (RefreshPendingCheckins(forced, cancelled, message) != 0)
        OutputStatusLine(message, 0);
}

void CSessionCacheServices::LookupWebProjects(const QString& path, CWebProjectEntryArray& entries)
{
    m_webProjects.LookupArray(path, entries);
}

int CSessionCacheServices::RefreshPendingCheckins(bool forced, int& cancelled, QString& message)
{
    const uint64_t serverStamp = m_session.GetPendingCheckinsStamp();
    // With the list read at 5 and a server stamp of 7 the request goes out; with both at 7 it is
    // skipped.
    if (!forced && m_listStamp >= serverStamp)
        return 0;
    // The request sends the stamp the list was read at and brings the server stamp up to date. A
    // forced read sends none: the server moves its stamp when check outs come and go, not when a
    // colleague renames or moves a project, and the list must show where each file is now.
    m_session.SetPendingCheckinsStamp(forced ? 0 : m_listStamp);
    int changed = 0;
    CPendingCheckinArray items;
    const int result = m_session.GetPendingCheckins(changed, items, cancelled, message);
    if (result != 0) {
        // The session still holds the stamp that was sent. With list 5 and server 7 it would stay
        // at 5, and the next unforced call would take the old list for current and never retry.
        m_session.SetPendingCheckinsStamp(serverStamp);
        return result;
    }
    const uint64_t readAt = m_listStamp;
    // Taken over even if nothing changed, so that the next unforced call can skip the request.
    m_listStamp = m_session.GetPendingCheckinsStamp();
    if (changed == 0)
        return 0;
    // Must run before the new rows replace the old ones. A forced read may bring a renamed path
    // under an unchanged stamp, and only the comparison of rows notices that.
    if (m_listStamp != readAt || !SameRows(items, m_pendingCheckins))
        ++m_listGeneration;
    m_pendingCheckins = std::move(items);
    // Called last, so the listener finds the new state in place; it also runs when the generation
    // did not move.
    if (m_onPendingCheckins)
        m_onPendingCheckins(m_pendingCheckins);
    return 0;
}

// With both stamps at 0 an unforced refresh does nothing until the session's stamp rises above 0.
// The rows already held are kept.
void CSessionCacheServices::ResetChangeStamps()
{
    m_session.SetPendingCheckinsStamp(0);
    m_listStamp = 0;
    m_listGeneration = 0;
}

int CSessionCacheServices::CheckParentProject(
    const QStringList& repositoryPaths, CDirectoryCache& cache, QString& message)
{
    const CSessionCacheHelpers::ParentProjectQuery query
        = CSessionCacheHelpers::GetParentProjectQuery(repositoryPaths, cache);
    int notFound = 0, subProjects = 0, deletedSubProjects = 0, files = 0, deletedFiles = 0;
    uint64_t version = 0, date = 0;
    QString comment;
    CShareLinkArray links;
    int cancelled = 0;
    // Only the result and the message reach the caller; the counts, links and cancel flag are
    // dropped. An uncached project has id 0 and is asked for by path.
    return m_session.GetProjectGeneralInfo(query.projectPath, query.itemId, query.byId != 0, notFound,
        subProjects, deletedSubProjects, files, deletedFiles, version, date, comment, links, cancelled,
        message);
}
