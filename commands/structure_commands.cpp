/*
 * Connects the structure commands of the main window to the workers that carry them out. A command
 * is registered with the frame as a handler and a state callback: the handler reads the selection
 * at the moment it runs, and the callback has a rule judge a snapshot of login, project and
 * selected rows. The callbacks test IsBusy first, because the directory cache must not be read
 * during an operation. Edit File is registered apart from the rest, since it needs the workers
 * passed to ConnectEditFile. The frame, dialogs and views are borrowed and must outlive this
 * object.
 */
#include "commands/structure_commands.h"

#include "commands/frame_item_selection.h"
#include "commands/item_enable_rules.h"
#include "commands/item_workers.h"
#include "commands/progress_item_runner.h"
#include "commands/structure_runner.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/interactive_session.h"
#include "operations/progress_runner.h"
#include "platform/computer_name.h"
#include "resources/command_ids.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

namespace {

// The callbacks hold the frame by reference and ask for the cache at each call, so the context
// keeps no cache pointer. The runner stays owned by the caller.
CStructureContext StructureContextOf(
    CMainFrame& frame, IStructureRunner* runner, IStructureDialogs& dialogs, IItemViews& views)
{
    CStructureContext context;
    context.cache = [&frame] { return frame.IdleDirectoryCache(); };
    context.runner = runner;
    context.dialogs = &dialogs;
    context.views = &views;
    context.userHive = &frame.UserHive();
    context.secrets = &frame.Secrets();
    context.writeOutput = [&frame](const QString& text, int kind) { frame.WriteOutputLine(text, kind); };
    context.mainWindow = &frame;
    return context;
}

CCheckOutHolder HolderOf(CMainFrame& frame)
{
    return CCheckOutHolder {frame.GetUserName(), GetLocalComputerName()};
}

} // namespace

// Members are initialised in the order of their declaration, so m_runner must be declared ahead of
// m_workers, m_viewer and m_branches: they receive its raw pointer, and it must be destroyed after
// them.
CStructureCommands::CStructureCommands(
    CMainFrame& frame, IStructureDialogs& dialogs, IItemViews& views, CCachedEnableStates& cachedStates)
    : m_frame(frame)
    , m_cachedStates(cachedStates)
    , m_views(views)
    , m_runner(std::make_unique<CProgressStructureRunner>(frame.GetProgressRunner()))
    , m_workers(StructureContextOf(frame, m_runner.get(), dialogs, views))
    , m_viewer([&] {
        // Keyboard and launcher are read once here, unlike the cache and the temp folder, which
        // are asked for at each use.
        CViewFileContext context;
        context.cache = [&frame] { return frame.IdleDirectoryCache(); };
        context.runner = m_runner.get();
        context.dialogs = &dialogs;
        context.userHive = &frame.UserHive();
        context.secrets = &frame.Secrets();
        context.keyboard = frame.Services().keyboard;
        context.launcher = frame.Services().launcher;
        context.tempFolder = [&frame] { return frame.GetTempFolder(); };
        context.writeOutput = [&frame](const QString& text, int kind) { frame.WriteOutputLine(text, kind); };
        context.mainWindow = &frame;
        return context;
    }())
    , m_branches(StructureContextOf(frame, m_runner.get(), dialogs, views))
{ }

// Defined here, where the classes held by the unique_ptr members are complete types, as deleting
// them requires.
CStructureCommands::~CStructureCommands() = default;

// checkOutWorkers is captured by reference and must outlive the editor.
void CStructureCommands::ConnectEditFile(CItemWorkers& checkOutWorkers)
{
    // Created before the editor, whose context carries its raw pointer.
    m_itemRunner = std::make_unique<CProgressItemRunner>(
        m_frame.GetProgressRunner(), [this] { return HolderOf(m_frame); });
    CEditFileContext context;
    context.cache = [this] { return m_frame.IdleDirectoryCache(); };
    context.checkOut = [&checkOutWorkers](const QString& project, const QString& name,
                           COperationResultArray& results, QWidget* parent) {
        return checkOutWorkers.CheckOutFiles(project, {name}, results, true, false, parent);
    };
    context.runner = m_itemRunner.get();
    context.views = &m_views;
    context.userHive = &m_frame.UserHive();
    context.secrets = &m_frame.Secrets();
    context.launcher = m_frame.Services().launcher;
    context.holder = [this] { return HolderOf(m_frame); };
    context.writeOutput = [this](const QString& text, int kind) { m_frame.WriteOutputLine(text, kind); };
    m_editor = std::make_unique<CEditFileWorker>(std::move(context));
    // The callback looks up m_editor when it runs and dereferences it, so it is set after the
    // editor exists.
    m_viewer.SetEditFile(
        [this](const QString& project, const QString& name, const QString& program, const QString& arguments,
            QWidget* parent) { return m_editor->EditFile(project, name, program, arguments, parent); });
    InstallRule(
        CommandId::EditFile,
        [this] {
            // The selection is read afresh and may have become empty since the state callback last
            // ran; front() needs an entry.
            const CItemSelection selection = CurrentSelection();
            if (!selection.names.isEmpty())
                m_viewer.EditSelected(selection.project, selection.names.front());
        },
        [](const CStructureState& state) {
            return state.loggedIn && state.commandTarget == 1 && state.rows.size() == 1;
        });
}

void CStructureCommands::Install()
{
    using namespace CommandId;
    InstallRule(
        Delete, [this] { m_workers.Delete(CurrentSelection()); }, StructureRules::Delete);
    InstallRule(
        Rename, [this] { m_workers.Rename(CurrentSelection()); }, StructureRules::Rename);
    InstallRule(
        Move, [this] { m_workers.Move(CurrentSelection()); }, StructureRules::TreeOrAnyFile);
    InstallRule(
        Label, [this] { m_workers.Label(CurrentSelection()); }, StructureRules::TreeOrAnyFile);
    InstallRule(
        ShowLabels, [this] { m_workers.ShowLabels(CurrentSelection()); }, StructureRules::TreeOrOneFile);
    InstallRule(
        ViewFile,
        [this] {
            const CItemSelection selection = CurrentSelection();
            if (!selection.names.isEmpty())
                m_viewer.ViewSelected(selection.project, selection.names.front());
        },
        [](const CStructureState& state) {
            return state.loggedIn && state.commandTarget == 1 && state.rows.size() == 1;
        });
    m_frame.SetFileDoubleClickHandler(
        [this](const QString& project, const QString& name) { m_viewer.OpenDoubleClicked(project, name); });
    // The rules of these two may also change the text of the command's item, hence
    // InstallTextRule.
    InstallTextRule(
        Pin, [this] { m_workers.Pin(CurrentSelection()); }, StructureRules::Pin);
    InstallTextRule(
        CloakProject, [this] { m_workers.CloakProject(CurrentSelection()); }, StructureRules::CloakProject);

    // During an operation these two repeat their last answer instead of turning off as the
    // commands of InstallRule do.
    const std::pair<int, CachedItemCommand> cached[]
        = {{ShareTo, CachedItemCommand::ShareTo}, {Branch, CachedItemCommand::Branch}};
    for (const auto& [id, command] : cached) {
        // The two lambdas have different types; wrapping one in std::function gives the
        // conditional a common type.
        std::function<void()> handler = id == ShareTo
            ? std::function<void()>([this] { m_workers.ShareTo(CurrentSelection()); })
            : [this] { m_workers.Branch(CurrentSelection()); };
        m_frame.SetCommandHandler(id, std::move(handler), [this, command = command] {
            CCommandUpdater::CommandState state;
            if (m_frame.GetProgressRunner().IsBusy()) {
                state.enabled = m_frame.IsLoggedIn() && m_cachedStates.LastState(command);
                return state;
            }
            // The rule is passed as a callable, so CurrentState is built only if State calls it.
            state.enabled = m_cachedStates.State(command, m_frame.IsLoggedIn(), [this, command] {
                const CStructureState now = CurrentState();
                return command == CachedItemCommand::ShareTo ? StructureRules::ShareTo(now)
                                                             : StructureRules::Branch(now);
            });
            return state;
        });
    }
}

// CurrentState reads the cache, so the IsBusy test has to stay on the left of the &&: while an
// operation runs, the rule is not called at all.
void CStructureCommands::InstallRule(
    int commandId, std::function<void()> handler, std::function<bool(const CStructureState&)> rule)
{
    m_frame.SetCommandHandler(commandId, std::move(handler), [this, rule = std::move(rule)] {
        CCommandUpdater::CommandState state;
        // While an operation runs the cache is the worker's: the commands wait.
        state.enabled = !m_frame.GetProgressRunner().IsBusy() && rule(CurrentState());
        return state;
    });
}

void CStructureCommands::InstallTextRule(int commandId, std::function<void()> handler,
    std::function<CStructureCommandState(const CStructureState&)> rule)
{
    m_frame.SetCommandHandler(commandId, std::move(handler), [this, commandId, rule = std::move(rule)] {
        CCommandUpdater::CommandState state;
        // Leaves before the cache is read, so the item keeps the text it had.
        if (m_frame.GetProgressRunner().IsBusy())
            return state;
        const CStructureCommandState decided = rule(CurrentState());
        if (decided.text)
            m_frame.SetCommandItem(&*decided.text, commandId);
        state.enabled = decided.enabled;
        return state;
    });
}

CItemSelection CStructureCommands::CurrentSelection() const
{
    return CurrentItemSelection(m_frame);
}

// Check IsBusy before calling: this takes the session's cache directly and not through
// IdleDirectoryCache. The project fields are filled for either target, the rows just for the file
// list.
CStructureState CStructureCommands::CurrentState() const
{
    CStructureState state;
    state.loggedIn = m_frame.IsLoggedIn();
    state.commandTarget = m_frame.GetCommandTarget();
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    state.project = cache.GetCurrentProject();
    // Each test guards the next: GetProjectInfo is asked only about a project the cache holds, and
    // an uncached one counts as not cloaked.
    state.projectCached = !state.project.isEmpty() && cache.ProjectExists(state.project);
    state.projectCloaked = state.projectCached && cache.GetProjectInfo(state.project).cloaked == 1;
    if (state.commandTarget != 1 || m_frame.GetListFormView() == nullptr)
        return state;
    // A selected name the cache does not hold still adds a row, with cached false, so rows.size()
    // equals the number of selected names. The View File and Edit File rules test that count.
    for (const QString& name : m_frame.GetListFormView()->SelectedNames()) {
        const QString path = CDirectoryCache::JoinPath(state.project, name);
        CStructureRow row;
        row.cached = cache.FindFileByPath(path) != nullptr;
        if (row.cached) {
            const CCachedFileInfo file = cache.GetFileByPath(path);
            row.iconKind = file.type;
            int checkedOut = 0;
            int mine = 0;
            // Fills both numbers, but the row keeps checkedOut alone and so does not tell whose
            // check-out it is.
            CDirectoryCacheFunctions::GetCheckOutState(cache, path, m_frame.GetUserName(), checkedOut, mine);
            row.checkedOut = checkedOut != 0;
        }
        state.rows.push_back(row);
    }
    return state;
}
