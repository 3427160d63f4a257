/*
 * Runs the Status Search and the Wildcard Search from dialog to result window. Each handler takes
 * the criteria from its dialog, starts at the current project or the root, refreshes the cache
 * from the server if asked, and has SearchWalk collect the rows from the cache. The two differ
 * when a refresh fails: the status search goes on with the cache as it is, the wildcard search
 * stops. The wildcard settings survive between searches, while the refresh flag is set again for
 * each status search.
 */
#include "dialogs/search/search_commands.h"

#include "dialogs/search/search_result_window.h"
#include "dialogs/search/search_status_dialog.h"
#include "dialogs/search/search_wildcard_dialog.h"
#include "dialogs/search/search_workers.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

// RecursiveOption reads m_frame, so m_frame must stay declared before m_wildcard in the class;
// members are initialised in the order of declaration.
CSearchCommands::CSearchCommands(CMainFrame& frame)
    : m_frame(frame)
    , m_wildcard(CWildcardSearchSettings::Initial(RecursiveOption(), QDateTime::currentDateTime()))
{ }

bool CSearchCommands::RecursiveOption() const
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    return options.GetRecursive() != 0;
}

CDialogSearchResult* CSearchCommands::OpenResultWindow(const CSearchResultItemArray& rows)
{
    // Created without a parent. The window enters itself in the list of open windows, which later
    // deletes it.
    auto* window = new CDialogSearchResult(rows);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Brings one project, or with recursive its whole subtree, up to date on the server's data. False
// means the request failed or was cancelled, and then the panes are left alone.
bool CSearchCommands::RefreshForSearch(const QString& project, uint64_t projectId, int recursive)
{
    int flag = 0;
    QString message;
    const int result = m_frame.GetProgressRunner().RefreshProjectForSearch(
        project, projectId, projectId != 0 ? 1 : 0, 0, recursive, flag, message);
    if (!OperationSucceeded(result, flag))
        return false;
    // With no workers installed the cache is refreshed all the same; just the tree and the file
    // list are not updated.
    if (ISearchWorkers* workers = SearchWorkers()) {
        workers->SelectProjectInTree(project);
        workers->RefreshFileList();
    }
    return true;
}

// --- Status Search

CDialogSearchResult* CSearchCommands::OnStatusSearch()
{
    CDialogSearchStatus dialog(RecursiveOption() ? 1 : 0, m_frame.GetUserName(), &m_frame);
    // Allows one refresh for this search; SearchCheckedOutFiles takes the permission away again
    // once it has passed that step.
    m_refreshBeforeStatusSearch = true;
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    const QString start = m_frame.GetSession().GetDirectoryCache().GetCurrentProject();
    CSearchResultItemArray rows;
    if (!SearchCheckedOutFiles(start, dialog.StatusChoice() == 0, dialog.UserName().trimmed(),
            dialog.Refresh() != 0, dialog.SearchArea(), rows))
        return nullptr;
    // The window opens even when no file was found, unlike in the wildcard search.
    return OpenResultWindow(rows);
}

bool CSearchCommands::SearchCheckedOutFiles(const QString& startProject, bool allUsers, const QString& user,
    bool refreshAllowed, int area, CSearchResultItemArray& rows)
{
    // Areas: 0 searches the start project alone, 1 includes its subprojects, 2 searches everything
    // from the root.
    if (area < 0 || area > 2)
        return false;
    // An empty filter stands for all users, whatever name was passed along.
    const QString filter = allUsers ? QString() : user;
    const QString project = area == 2 ? QStringLiteral("$/") : startProject;
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    // The result of the refresh is not a condition for the search. The flag is cleared even if
    // refreshing was not allowed, so a second call does not refresh until OnStatusSearch sets it
    // again.
    if (cache.ProjectExists(project) && m_refreshBeforeStatusSearch) {
        if (refreshAllowed)
            RefreshForSearch(project, cache.GetProjectId(project), 1);
        m_refreshBeforeStatusSearch = false;
    }
    QString missing;
    // The walk names the project it could not find, which may differ from the start project, so
    // the message uses that name.
    if (!SearchWalk::CollectCheckedOutFiles(
            m_frame.GetSession().GetDirectoryCache(), project, filter, area != 0, rows, missing)) {
        m_frame.WriteOutputLine(QStringLiteral("Project ") + missing + QStringLiteral(" not found."), 0);
        return false;
    }
    return true;
}

// --- Wildcard Search

CDialogSearchResult* CSearchCommands::OnWildcardSearch()
{
    CDialogWildcardSearch dialog(m_wildcard, &m_frame);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    // Stored before the search starts, so the next dialog shows these values even if this search
    // fails or finds nothing.
    StoreWildcardSearchSettings(dialog.Settings());
    const QString start = m_frame.GetSession().GetDirectoryCache().GetCurrentProject();
    CSearchResultItemArray rows;
    if (!SearchWildcard(start, m_wildcard.pattern, m_wildcard.area, m_wildcard.refresh != 0, rows))
        return nullptr;
    if (rows.empty()) {
        CGlobalFunctions::ShowMessageBox(&m_frame, QStringLiteral("No item matches the wildcard search."),
            MessageBoxStyle::IconInformation, 0);
        return nullptr;
    }
    return OpenResultWindow(rows);
}

void CSearchCommands::StoreWildcardSearchSettings(const CWildcardSearchSettings& entered)
{
    m_wildcard = entered;
    m_wildcard.pattern = SearchPatternOf(entered.pattern);
    // A from time of 14:30 becomes 00:00:00 and a to time of 14:30 becomes 23:59:59, so both end
    // days count in full. A date that is not valid stays so.
    m_wildcard.from = entered.from.isValid() ? QDateTime(entered.from.date(), QTime(0, 0, 0)) : QDateTime();
    m_wildcard.to = entered.to.isValid() ? QDateTime(entered.to.date(), QTime(23, 59, 59)) : QDateTime();
}

bool CSearchCommands::SearchWildcard(
    const QString& startProject, const QString& pattern, int area, bool refresh, CSearchResultItemArray& rows)
{
    const QString project = area == 2 ? QStringLiteral("$/") : startProject;
    const bool recursive = area != 0;
    // The project is checked here because a refresh needs its id; without a refresh the walk
    // starts directly.
    if (refresh) {
        CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
        if (!cache.ProjectExists(project)) {
            m_frame.WriteOutputLine(QStringLiteral("File or project not found."), 0);
            return false;
        }
        if (!RefreshForSearch(project, cache.GetProjectInfo(project).itemId, recursive ? 1 : 0))
            return false;
    }
    // m_wildcard supplies the remaining criteria, while the pattern comes from the parameter. A
    // caller must therefore store its settings first.
    SearchWalk::CollectWildcardMatches(m_frame.GetSession().GetDirectoryCache(), project, pattern, recursive,
        m_wildcard, QDateTime::currentDateTime(), rows);
    return true;
}
