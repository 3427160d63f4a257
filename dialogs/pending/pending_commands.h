#pragma once

#include "foundation/request_item_records.h"

#include <QStringList>

class CItemWorkers;
class CMainFrame;
class CProgressRunner;

// What an item command of this family acts on: the command target (0 the project tree, 1 the file
// list) and the file list's selected names in list order.
struct CCommandItems
{
    int target = 0;
    QStringList selectedNames;
};

// The commands that shelve, unshelve and add items, each one entry that the command routing calls with
// the frame, its runner and the current items. User-interface thread, while no operation runs.
//
// Shelve Pending Checkins: the Shelve dialog over the session's pending check-ins, those of the selected
// files (file list) or of the current project and below (tree) checked; "No pending checkins." when there
// are none. The pending list, the panes and the file list are refreshed afterwards whatever the dialog
// ended with.
// The records Shelve starts with checked: those of the selected files (file list; names without regard
// to case), or those of the current project and everything below it (tree; all of them at "$/").
CPendingCheckinArray PendingRecordsToCheck(
    const CPendingCheckinArray& all, const QString& project, const CCommandItems& items);
void RunShelvePendingCheckins(CMainFrame& frame, CProgressRunner& runner, const CCommandItems& items);
bool IsShelvePendingCheckinsEnabled(CMainFrame& frame, const CCommandItems& items);
// Unshelve Pending Checkins: fetches the user's shelvesets and opens the Unshelve dialog; refreshes after
// an unshelve.
void RunUnshelvePendingCheckins(CMainFrame& frame, CProgressRunner& runner, const CCommandItems& items);
bool IsUnshelvePendingCheckinsEnabled(CMainFrame& frame, const CCommandItems& items);
// Add Files: the Add Files browser on the current project, whatever the target.
void RunAddFiles(CMainFrame& frame, CProgressRunner& runner, const CCommandItems& items);
bool IsAddFilesEnabled(CMainFrame& frame, const CCommandItems& items);
// Create Project: the Create Project dialog under the current project; nothing from the file list.
void RunCreateProject(CMainFrame& frame, CProgressRunner& runner, const CCommandItems& items);
bool IsCreateProjectEnabled(CMainFrame& frame, const CCommandItems& items);

// Wires what the main window's panes open from this layer: the Pending Checkins pane with its Shelve and
// Unshelve dialogs, and the Add File / Add Folder dialogs of drops on the project tree and the file list
// (with the file list's context menu). Once, after the tree and the file list are installed.
void InstallPendingAndAddDialogs(CMainFrame& frame);
// The same, with the pane's Check In and Undo going through the item workers and their dialogs.
void InstallPendingAndAddDialogs(CMainFrame& frame, CItemWorkers* workers);
