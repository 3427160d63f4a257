/*
 * Connects four item commands of the main window to their workers. A command event reaches a
 * handler, which builds a route of two worker calls and hands it with the current selection to the
 * router; the router calls back into this object to update the tree and the list. Three of the
 * commands also have an enable rule that answers from cached states, which focus, selection and
 * session events mark for renewal. The frame is the shared source of selection, cache and user,
 * and Install has to run after the panes exist.
 */
#include "commands/item_commands.h"

#include "commands/frame_item_selection.h"
#include "commands/item_dialogs.h"
#include "commands/progress_item_runner.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "mainwindow/pending_checkins_pane.h"
#include "mainwindow/pending_pane_setup.h"
#include "operations/progress_runner.h"
#include "platform/computer_name.h"
#include "resources/command_ids.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>

// The order of the members in the class matters: MakeContext reads m_frame and m_runner, so both
// must be declared before m_workers. The user name is asked for inside the callback, so a login
// after construction is still seen.
CItemCommands::CItemCommands(CMainFrame& frame, IItemCommandDialogs& dialogs)
    : m_frame(frame)
    , m_runner(std::make_unique<CProgressItemRunner>(frame.GetProgressRunner(),
          [&frame] {
              return CCheckOutHolder {frame.GetUserName(), GetLocalComputerName()};
          }))
    , m_workers(MakeContext(dialogs))
{ }

CItemCommands::~CItemCommands() = default;

CItemCommandContext CItemCommands::MakeContext(IItemCommandDialogs& dialogs)
{
    CItemCommandContext context;
    CMainFrame& frame = m_frame;
    // Fetched at each call instead of stored, so the workers get the cache as the frame offers it
    // at that moment.
    context.cache = [&frame] { return frame.IdleDirectoryCache(); };
    context.runner = m_runner.get();
    context.dialogs = &dialogs;
    context.userHive = &frame.UserHive();
    context.secrets = &frame.Secrets();
    context.keyboard = frame.Services().keyboard;
    context.holder = [&frame] { return CCheckOutHolder {frame.GetUserName(), GetLocalComputerName()}; };
    context.writeOutput = [&frame](const QString& text, int kind) { frame.WriteOutputLine(text, kind); };
    // The pane is looked up at each call; when there is none, the comment is dropped.
    context.offerCheckOutComment = [&frame](const QString& comment) {
        if (CPendingCheckins* pane = FindPendingCheckinsPane(frame))
            pane->SetComment(comment);
    };
    // Binds this object, so the workers' context must not be used after it is gone. Copying is
    // deleted in the class, which keeps the captured pointer right.
    context.refreshListForItemGroups
        = [this](const CItemGroupMap& groups) { RefreshListForItemGroups(groups); };
    context.mainWindow = &frame;
    return context;
}

void CItemCommands::Install()
{
    using namespace CommandId;
    // Get Latest Version is registered without a cached rule, as it has no entry in
    // CachedItemCommand.
    m_frame.SetCommandHandler(GetLatestVersion, [this] { OnGetLatestVersion(); });
    InstallCachedRule(CheckOut, CachedItemCommand::CheckOut, [this] { OnCheckOut(); });
    InstallCachedRule(CheckIn, CachedItemCommand::CheckIn, [this] { OnCheckIn(); });
    InstallCachedRule(UndoCheckOut, CachedItemCommand::UndoCheckOut, [this] { OnUndoCheckOut(); });
    FollowSelectionEvents();
}

void CItemCommands::InstallCachedRule(int commandId, CachedItemCommand command, std::function<void()> handler)
{
    m_frame.SetCommandHandler(commandId, std::move(handler), [this, command] {
        CCommandUpdater::CommandState state;
        // While an operation runs the cache is the worker's: the last state stands.
        if (m_frame.GetProgressRunner().IsBusy()) {
            // LastState ignores the login, so it is tested here too; otherwise a command that was
            // enabled before a logout would stay enabled during the operation.
            state.enabled = m_frame.IsLoggedIn() && m_states.LastState(command);
            return state;
        }
        // The row states are read from the cache only inside this callback, which runs when the
        // state is stale. Repeated command updates with an unchanged selection therefore cost no
        // cache lookups.
        state.enabled = m_states.State(command, m_frame.IsLoggedIn(), [this, command] {
            return ItemCommandEnabled(command, m_frame.GetCommandTarget(), SelectedRowStates());
        });
        return state;
    });
}

void CItemCommands::FollowSelectionEvents()
{
    // Focus and selection changes of either pane, and the start of a session, make the states stale.
    QObject::connect(qApp, &QApplication::focusChanged, &m_frame, [this](QWidget*, QWidget* now) {
        // Focus usually lands on a child of the pane, such as its item view, so descendants count
        // as well as the pane itself. Focus moving elsewhere, or to no widget, leaves the states
        // as they are.
        for (QWidget* pane : {m_frame.GetTreeView() ? m_frame.GetTreeView()->Widget() : nullptr,
                 m_frame.GetListFormView() ? m_frame.GetListFormView()->Widget() : nullptr})
            if (pane != nullptr && now != nullptr && (now == pane || pane->isAncestorOf(now))) {
                MarkSelectionChanged();
                return;
            }
    });
    for (QWidget* pane : {m_frame.GetTreeView() ? m_frame.GetTreeView()->Widget() : nullptr,
             m_frame.GetListFormView() ? m_frame.GetListFormView()->Widget() : nullptr}) {
        if (pane == nullptr)
            continue;
        const auto views = pane->findChildren<QAbstractItemView*>();
        // findChildren does not return the pane itself, so a pane that is an item view is put in
        // front of its children.
        auto* own = qobject_cast<QAbstractItemView*>(pane);
        for (QAbstractItemView* view : own != nullptr ? QList<QAbstractItemView*> {own} + views : views) {
            // The connections belong to the selection model present now. A view without one is
            // skipped, and a selection model set later would not be followed.
            if (view->selectionModel() == nullptr)
                continue;
            QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, &m_frame,
                [this] { MarkSelectionChanged(); });
            // The current row can move without a change of selection, so both signals are needed.
            QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, &m_frame,
                [this] { MarkSelectionChanged(); });
        }
    }
    QObject::connect(&m_frame, &CMainFrame::SessionStarted, &m_frame, [this] {
        m_states.MarkSessionStarted();
        m_frame.ScheduleCommandUpdate();
    });
}

void CItemCommands::MarkSelectionChanged()
{
    m_states.MarkSelectionChanged();
    // Marking only makes the states stale; the scheduled update is what asks the rules again and
    // shows the result.
    m_frame.ScheduleCommandUpdate();
}

std::vector<CSelectedRowState> CItemCommands::SelectedRowStates() const
{
    std::vector<CSelectedRowState> rows;
    IFileListPane* list = m_frame.GetListFormView();
    if (list == nullptr)
        return rows;
    // Reads the directory cache directly, so it must not run while an operation is using it; the
    // rule in InstallCachedRule returns before this point when the runner is busy.
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    const QString project = cache.GetCurrentProject();
    for (const QString& name : list->SelectedNames()) {
        int checkedOut = 0;
        int mine = 0;
        CDirectoryCacheFunctions::GetCheckOutState(
            cache, CDirectoryCache::JoinPath(project, name), m_frame.GetUserName(), checkedOut, mine);
        // One entry is added for each selected name, in the same order; the two flags start at 0,
        // which reads as not checked out.
        rows.push_back({checkedOut != 0, mine != 0});
    }
    return rows;
}

CItemSelection CItemCommands::CurrentSelection() const
{
    return CurrentItemSelection(m_frame);
}

void CItemCommands::OnGetLatestVersion()
{
    CItemCommandRoute route;
    route.projectForm = [this](const QString& project) {
        return m_workers.GetLatestVersionOfProject(project, false, &m_frame);
    };
    route.fileForm = [this](const QString& project, const QStringList& names) {
        return m_workers.GetLatestVersionOfFiles(project, names, false, &m_frame);
    };
    RouteItemCommand(CurrentSelection(), route, *this);
}

void CItemCommands::OnCheckOut()
{
    CItemCommandRoute route;
    route.projectForm
        = [this](const QString& project) { return m_workers.CheckOutProject(project, false, &m_frame); };
    route.fileForm = [this](const QString& project, const QStringList& names) {
        // CheckOutFiles needs somewhere to put its results; this command uses only the returned
        // success, so the array ends with the call.
        COperationResultArray results;
        return m_workers.CheckOutFiles(project, names, results, false, false, &m_frame);
    };
    RouteItemCommand(CurrentSelection(), route, *this);
}

void CItemCommands::OnCheckIn()
{
    CItemCommandRoute route;
    route.projectForm = [this](const QString& project) {
        return m_workers.CheckInProject(project, false, QString(), &m_frame);
    };
    route.fileForm = [this](const QString& project, const QStringList& names) {
        return m_workers.CheckInFiles(project, names, false, &m_frame);
    };
    RouteItemCommand(CurrentSelection(), route, *this);
}

void CItemCommands::OnUndoCheckOut()
{
    CItemCommandRoute route;
    route.projectForm
        = [this](const QString& project) { return m_workers.UndoCheckOutOfProject(project, &m_frame); };
    route.fileForm = [this](const QString& project, const QStringList& names) {
        return m_workers.UndoCheckOutOfFiles(project, names, &m_frame);
    };
    // The other three handlers keep the default Always, which reloads the list even after a failed
    // worker; here a false result from the file form leaves the list as it was.
    route.listReload = CItemCommandRoute::ListReload::OnSuccess;
    RouteItemCommand(CurrentSelection(), route, *this);
}

void CItemCommands::SelectProjectInTree(const QString& project)
{
    if (IProjectTreePane* tree = m_frame.GetTreeView())
        tree->SelectProjectInTree(project);
}

void CItemCommands::RefreshFileList()
{
    if (IFileListPane* list = m_frame.GetListFormView())
        list->Refill();
    // Runs even without a list pane, since the other panes may show the changed items too.
    m_frame.RefreshPanes();
}

void CItemCommands::RefreshListForItemGroups(const CItemGroupMap& groups)
{
    const QString current = m_frame.GetSession().GetDirectoryCache().GetCurrentProject();
    bool shown = false;
    groups.ForEach([&](const QString&, const CItemEntryArray& group) {
        // Entries of a group share one project apart from letter case, so the first one stands for
        // all. ForEach cannot be stopped early; once shown is true, the later groups are passed
        // over without a comparison.
        shown = shown || (!group.empty() && group.front().project.compare(current, Qt::CaseInsensitive) == 0);
    });
    // The list is refilled only when one of the groups belongs to the project it shows, so work on
    // other projects leaves its rows alone.
    if (shown && m_frame.GetListFormView() != nullptr)
        m_frame.GetListFormView()->Refill();
    m_frame.RefreshPanes();
}
