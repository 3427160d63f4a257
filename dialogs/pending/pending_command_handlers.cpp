/*
 * Connects the pending-checkin, add-files and create-project commands to the main frame. A
 * constant table pairs each command id with a run function and an enable function, and the
 * installer wraps each pair in two lambdas. These read the target and selection anew at every
 * call, so they follow the panes' present state.
 */
#include "dialogs/pending/pending_command_handlers.h"

#include "dialogs/pending/pending_commands.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "resources/command_ids.h"

namespace {

using RunEntry = void (*)(CMainFrame&, CProgressRunner&, const CCommandItems&);
using EnableEntry = bool (*)(CMainFrame&, const CCommandItems&);

struct CPendingEntry
{
    int commandId;
    RunEntry run;
    EnableEntry enabled;
};

constexpr CPendingEntry PendingEntries[] = {
    {CommandId::ShelvePendingCheckins, RunShelvePendingCheckins, IsShelvePendingCheckinsEnabled},
    {CommandId::UnshelvePendingCheckins, RunUnshelvePendingCheckins, IsUnshelvePendingCheckinsEnabled},
    {CommandId::AddFiles, RunAddFiles, IsAddFilesEnabled},
    {CommandId::CreateProject, RunCreateProject, IsCreateProjectEnabled},
};

// The command target and the selected names, read from the panes alone: the enable rules ask while
// an operation runs too, when the directory cache is the operation's.
CCommandItems CurrentItems(CMainFrame& frame)
{
    CCommandItems items;
    items.target = frame.GetCommandTarget();
    // For any target other than 1, or without a list pane, selectedNames stays empty.
    if (items.target == 1 && frame.GetListFormView() != nullptr)
        items.selectedNames = frame.GetListFormView()->SelectedNames();
    return items;
}

} // namespace

void InstallPendingCommandHandlers(CMainFrame& frame)
{
    for (const CPendingEntry& entry : PendingEntries) {
        // The lambdas refer to the frame, so it must outlive its handlers; the function pointers
        // are copied out of the table entry.
        frame.SetCommandHandler(
            entry.commandId,
            [&frame, run = entry.run] { run(frame, frame.GetProgressRunner(), CurrentItems(frame)); },
            [&frame, enabled = entry.enabled] {
                CCommandUpdater::CommandState state;
                state.enabled = enabled(frame, CurrentItems(frame));
                return state;
            });
    }
}
