/*
 * Connects the Merge Branches command to the main frame and works out when it is enabled. The
 * constructor packs the frame's services into the worker's context; Install binds the handler and
 * the enabling test to the command id. Both read the current selection when called, and the final
 * decision is left to StructureRules, which gets a snapshot of login, command target and selected
 * rows.
 */
#include "commands/merge_branches_command.h"

#include "commands/frame_item_selection.h"
#include "commands/structure_enable_rules.h"
#include "commands/working_folder_check.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/interactive_session.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "workspace/directory_cache.h"

CMergeBranchesCommand::CMergeBranchesCommand(
    CMainFrame& frame, IMergeBranchesDialog& dialog, IItemCommandDialogs& itemDialogs, IItemViews& views)
    : m_frame(frame)
    , m_runner(std::make_unique<CProgressMergeBranchesRunner>(frame.GetProgressRunner()))
    , m_worker([&] {
        CMergeBranchesContext context;
        // Asked anew at each use, so the worker gets null while an operation runs instead of
        // keeping an old pointer.
        context.cache = [&frame] { return frame.IdleDirectoryCache(); };
        // m_runner is declared before m_worker and so is already built here; swapping the two
        // members would read it before its construction.
        context.runner = m_runner.get();
        context.dialog = &dialog;
        context.ensureWorkingFolder = [&frame, &itemDialogs](const QString& project) {
            return EnsureWorkingFolder(frame.GetSession().GetDirectoryCache(), project, itemDialogs, &frame);
        };
        context.views = &views;
        context.userHive = &frame.UserHive();
        context.secrets = &frame.Secrets();
        context.mainWindow = &frame;
        return context;
    }())
{ }

CMergeBranchesCommand::~CMergeBranchesCommand() = default;

void CMergeBranchesCommand::Install()
{
    InstallEnabledWhen(
        m_frame, CommandId::MergeBranches, [this] { m_worker.Run(CurrentItemSelection(m_frame)); },
        [this] { return Enabled(); });
}

bool CMergeBranchesCommand::Enabled() const
{
    // While an operation runs the cache is the worker's: the command waits.
    if (m_frame.GetProgressRunner().IsBusy())
        return false;
    CStructureState state;
    state.loggedIn = m_frame.IsLoggedIn();
    const CItemSelection selection = CurrentItemSelection(m_frame);
    state.commandTarget = selection.commandTarget;
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    for (const QString& name : selection.names) {
        const QString path = CDirectoryCache::JoinPath(selection.project, name);
        CStructureRow row;
        const CCachedFileInfo* file = cache.FindFileByPath(path);
        // A name the cache lacks still gets a row, with cached false and iconKind 0, so the rules
        // see the whole selection.
        row.cached = file != nullptr;
        row.iconKind = file != nullptr ? file->type : 0;
        state.rows.push_back(row);
    }
    return StructureRules::MergeBranches(state);
}
