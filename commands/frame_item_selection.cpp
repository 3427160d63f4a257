/*
 * Shared helpers for the frame's item commands: one takes a snapshot of what is selected, the
 * other wraps a yes-or-no test into the state callback that the frame's command registration
 * takes.
 */
#include "commands/frame_item_selection.h"

#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/interactive_session.h"
#include "workspace/directory_cache.h"

#include <utility>

CItemSelection CurrentItemSelection(CMainFrame& frame)
{
    CItemSelection selection;
    selection.commandTarget = frame.GetCommandTarget();
    selection.project = frame.GetSession().GetDirectoryCache().GetCurrentProject();
    // For any other target names stays empty, so rows still selected in the list take no part.
    if (selection.commandTarget == 1 && frame.GetListFormView() != nullptr)
        selection.names = frame.GetListFormView()->SelectedNames();
    return selection;
}

void InstallEnabledWhen(
    CMainFrame& frame, int commandId, std::function<void()> handler, std::function<bool()> enabled)
{
    // The test is moved into the lambda, which is kept after this call returns; a reference to the
    // parameter would dangle.
    frame.SetCommandHandler(commandId, std::move(handler), [enabled = std::move(enabled)] {
        CCommandUpdater::CommandState state;
        state.enabled = enabled();
        return state;
    });
}
