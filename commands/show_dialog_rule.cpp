#include "commands/show_dialog_rule.h"

#include "mainwindow/ui_services.h"
#include "workspace/client_options.h"

bool CommandDialogOption(int kind, const CClientOptions& options)
{
    if (kind < 0 || kind > 7)
        return true;
    // Even kinds are the list block, odd kinds the tree block; each block in the kinds' order.
    const CCommandDialogFlags flags
        = kind % 2 == 0 ? options.GetListCommandDialogs() : options.GetTreeCommandDialogs();
    return flags[static_cast<size_t>(kind / 2)] != 0;
}

bool ShouldShowCommandDialog(int kind, const CClientOptions& options, const IKeyboardState* keyboard)
{
    if (keyboard != nullptr && keyboard->IsShiftDown())
        return true;
    return CommandDialogOption(kind, options);
}
