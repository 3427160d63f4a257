#pragma once

class CMainFrame;

// Registers the main window's Shelve Pending Checkins, Unshelve Pending Checkins, Add Files and Create
// Project commands: each handler and enable rule hands the frame's current selection (the command
// target and the file list's selected names) to its entry in pending_commands.h. User-interface thread.
void InstallPendingCommandHandlers(CMainFrame& frame);
