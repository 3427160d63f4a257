#pragma once

class CMainFrame;
class CProjectTreeView;
struct CProjectTreeSource;

// The session's projects as every project tree of the window reads them: the directory cache between
// operations and the server read of an unread project through the progress runner; no colours.
CProjectTreeSource ProjectTreeSourceOf(CMainFrame& frame);

// Puts the project tree into the frame's "Project Tree" pane: it reads the session's directory cache
// between operations, reads sub-items through the progress runner, refills the file list on selection,
// and forwards its context menu's commands to the frame with the tree as the command target.
CProjectTreeView* InstallProjectTreeView(CMainFrame& frame);
