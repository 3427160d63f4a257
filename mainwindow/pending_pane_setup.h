#pragma once

#include "mainwindow/pending_checkins_pane.h"

class CMainFrame;

// What the pane's commands open in the layers above the main window: the Shelve dialog and the
// shelveset fetch with the Unshelve dialog (true when it ended with OK).
struct CPendingPaneDialogs
{
    std::function<void(
        const CPendingCheckinArray& all, const CPendingCheckinArray& checked, const QString& comment)>
        shelve;
    std::function<bool()> unshelve;
    // Check in and undo of the pane's rows through the item commands' workers (with their dialogs);
    // when empty the rows go to the runner directly (CheckInPendingItems, UndoCheckOutOfPendingItems).
    std::function<bool(const CPendingSelection& rows, const QString& comment, bool keepCheckedOut)> checkIn;
    std::function<bool(const CPendingSelection& rows)> undo;
};

// Makes the frame build the Pending Checkins pane the first time it is shown: it reads the session
// between operations, checks in and undoes its rows through the progress runner, refreshes after
// every operation that changed the pending list and on login changes, and empties itself when a
// session starts or a login is lost.
void InstallPendingCheckinsPane(CMainFrame& frame, CPendingPaneDialogs dialogs);

// The icon of a pane command: that of the frame's command of the same meaning.
QIcon PendingCommandIcon(CMainFrame& frame, int paneCommand);

// The pane once the frame has made it, or null.
CPendingCheckins* FindPendingCheckinsPane(CMainFrame& frame);

// Checks in the pending rows (a pane's or another window's) with the user's options; true when the
// runner ran and succeeded.
bool CheckInPendingItems(
    CMainFrame& frame, const CPendingSelection& rows, const QString& comment, bool keepCheckedOut);
// Undoes the check outs of the pending rows, replacing the local copies; true on success.
bool UndoCheckOutOfPendingItems(CMainFrame& frame, const CPendingSelection& rows);
// Compares a pending row's local file with the latest version on the server in the configured
// compare tool; writes "Diff tool does not exist." without contacting the server when there is none.
void CompareWithLatestVersion(CMainFrame& frame, const CPendingCheckin& row);
