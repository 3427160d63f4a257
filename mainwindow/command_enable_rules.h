#pragma once

#include <optional>

// What the main frame's enable rules look at, taken from the frame when the commands are updated.
struct CommandEnableState
{
    bool loggedIn = false;
    bool connected = false;
    int commandTarget = 0; // 0 the project tree, 1 the file list
    int rowCount = 0; // rows of the file list
    int selectedCount = 0; // selected rows of the file list
};

// The enable rule of one of the main frame's own commands (Login, the pane, help and edit commands and
// the item commands whose rule depends only on the frame's state). Nothing for a command whose rule
// lives with its handler (CCommandUpdater asks those). Pure: no widget is looked at.
std::optional<bool> FrameCommandEnabled(int commandId, const CommandEnableState& state);
