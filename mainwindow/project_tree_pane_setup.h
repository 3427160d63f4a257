#pragma once

class CMainFrame;
class CProjectTreeView;

// Puts the project tree into the frame's "Project Tree" pane: it reads the session's directory cache
// between operations, reads sub-items through the progress runner, refills the file list on selection,
// and forwards its context menu's commands to the frame with the tree as the command target.
CProjectTreeView* InstallProjectTreeView(CMainFrame& frame);
