/*
 * Wires the file list view to the main frame in both directions. The view pulls its content
 * through ReadContent whenever it refills, its signals report count, sort, focus and double clicks
 * to the frame, and the frame's signals make it reset or refill. Changes are filtered by the shown
 * project first, so work elsewhere causes no reload.
 */
#include "mainwindow/file_list_pane_setup.h"

#include "mainwindow/file_list_fill.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "operations/progress_runner.h"
#include "platform/computer_name.h"
#include "resources/command_ids.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <algorithm>
#include <optional>

namespace {
std::optional<CFileListContent> ReadContent(CMainFrame& frame)
{
    // No value means "ask again later": the view's Refill keeps its present rows and polls until
    // the operation has ended.
    if (frame.GetProgressRunner().IsBusy())
        return std::nullopt;
    CFileListContent content;
    // Logged out returns an empty content instead of no value, so the view empties its list and
    // stops polling.
    if (!frame.IsLoggedIn())
        return content;
    CDirectoryCache& cache = frame.GetSession().GetDirectoryCache();
    content.projectPath = cache.GetCurrentProject();
    content.workingFolder = cache.GetWorkingFolder(content.projectPath);
    CSccCacheFile sccCache;
    if (!content.workingFolder.isEmpty()) {
        sccCache.SetFolder(content.workingFolder, false);
        QString message;
        sccCache.Load(message);
    }
    content.rows = BuildFileListRows(cache, sccCache,
        {content.projectPath, content.workingFolder, frame.GetUserName(), GetLocalComputerName()});
    return content;
}

// Whether files of the shown project are among the changed ones (every change counts while the list
// shows no project, and so does a change that names no file).
bool TouchesShownProject(const QStringList& filePaths, const QString& shownProject)
{
    if (filePaths.isEmpty() || shownProject.isEmpty())
        return true;
    return std::any_of(filePaths.cbegin(), filePaths.cend(), [&shownProject](const QString& path) {
        // The last slash must sit right behind the project's name, so files of subprojects do not
        // count. For "src", "src/a.cpp" has it at 3 and matches; "src/ui/b.cpp" has it at 6 and
        // does not.
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return slash == shownProject.size() && path.startsWith(shownProject, Qt::CaseInsensitive);
    });
}

} // namespace

CListFormView* InstallFileListView(CMainFrame& frame)
{
    auto* view = new CListFormView(frame.UserHive(), frame.Secrets());
    // The reader captures the frame by reference, so the frame must outlive the view's last
    // refill.
    view->SetContentReader([&frame] { return ReadContent(frame); });
    QObject::connect(view, &CListFormView::FileCountChanged, &frame, &CMainFrame::SetFileCountText);
    QObject::connect(view, &CListFormView::SortTextChanged, &frame, &CMainFrame::SetSortText);
    QObject::connect(
        view, &CListFormView::CommandTargetRequested, &frame, [&frame] { frame.SetCommandTarget(1); });
    QObject::connect(view, &CListFormView::SelectionStateChanged, &frame, &CMainFrame::ScheduleCommandUpdate);
    QObject::connect(view, &CListFormView::FileDoubleClicked, &frame,
        [&frame, view](const QString& name) { frame.OnFileDoubleClicked(view->ProjectPath(), name); });
    // What an operation changed refills the list once, however many changes it reports and whether or
    // not the command reloads the list itself after it.
    QObject::connect(&frame, &CMainFrame::FileRecordsRefreshNeeded, view, [view](const QStringList& files) {
        if (TouchesShownProject(files, view->ProjectPath()))
            view->ScheduleRefill();
    });
    // The view is the context object here and in the other connections from the frame, so Qt drops
    // them when it is destroyed and no lambda runs on a dangling pointer.
    QObject::connect(&frame, &CMainFrame::SessionPanesCleared, view, [view] { view->Reset(); });
    QObject::connect(&frame, &CMainFrame::WorkingFolderChanged, view, [view] { view->Refill(); });
    QObject::connect(
        &frame, &CMainFrame::ProjectListingsRefreshNeeded, view, [view](const QStringList& projects) {
            if (projects.isEmpty() || projects.contains(view->ProjectPath(), Qt::CaseInsensitive))
                view->ScheduleRefill();
        });
    QObject::connect(&frame, &CMainFrame::SessionLoginChanged, view, [view](bool loggedIn) {
        view->Reset();
        if (!loggedIn)
            view->SetWorkingFolderCaption(QString());
    });
    // Comes last, so whatever the frame triggers in the view from here on finds the reader and the
    // connections in place.
    frame.InstallFileListPane(view);
    return view;
}
