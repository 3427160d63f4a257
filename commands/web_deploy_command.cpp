/*
 * Ties the main frame's Web Deploy command to a deploy worker. The constructor fills the worker's
 * context from the frame, Install registers the handler together with its enabling test, and each
 * run hands the frame's current selection to the worker.
 */
#include "commands/web_deploy_command.h"

#include "commands/frame_item_selection.h"
#include "commands/web_project_lookup.h"
#include "connection/protocol_constants.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/interactive_session.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "workspace/directory_cache.h"

CWebDeployCommand::CWebDeployCommand(CMainFrame& frame, IDeployDialogs& dialogs)
    : m_frame(frame)
    , m_runner(std::make_unique<CProgressDeployRunner>(frame.GetProgressRunner()))
    , m_worker([&] {
        CWebDeployContext context;
        // Asked for again at each deploy instead of being stored, because the answer is null while
        // an operation runs.
        context.cache = [&frame] { return frame.IdleDirectoryCache(); };
        // m_runner is declared before m_worker, so it is already built when this pointer is taken;
        // the members must keep that order.
        context.runner = m_runner.get();
        context.dialogs = &dialogs;
        context.userHive = &frame.UserHive();
        context.secrets = &frame.Secrets();
        context.keyboard = frame.Services().keyboard;
        context.sessionEncrypted
            = [&frame] { return frame.GetSession().GetTransportMode() == Protocol::TransportMode::Ssl; };
        context.mainWindow = &frame;
        return context;
    }())
{ }

CWebDeployCommand::~CWebDeployCommand() = default;

void CWebDeployCommand::Install()
{
    // Both lambdas capture this, so the object must live as long as the frame can call them.
    InstallEnabledWhen(
        m_frame, CommandId::WebDeploy, [this] { m_worker.DeploySelection(CurrentItemSelection(m_frame)); },
        [this] { return Enabled(); });
}

bool CWebDeployCommand::Enabled() const
{
    // While an operation runs the cache is the worker's: the command waits.
    if (!m_frame.IsLoggedIn() || m_frame.GetProgressRunner().IsBusy())
        return false;
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    return FindWebProject(cache, cache.GetCurrentProject()).has_value();
}
