#pragma once

#include "commands/item_command_router.h"

#include <functional>

class CMainFrame;

// What an item command of the frame acts on now: the frame's command target, the cache's current
// project and, when the file list is the target, its selected rows. User-interface thread.
CItemSelection CurrentItemSelection(CMainFrame& frame);

// Installs a command of the frame that runs handler and is enabled while enabled() holds.
void InstallEnabledWhen(
    CMainFrame& frame, int commandId, std::function<void()> handler, std::function<bool()> enabled);
