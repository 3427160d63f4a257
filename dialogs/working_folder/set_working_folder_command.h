#pragma once

class CMainFrame;

// Set Working Folder (Ctrl+D): opens the Set Working Folder dialog on the current project, which stores
// the mapping itself. Enabled by the frame's logged-in rule; waits while an operation runs (the dialog
// reads and writes the session's cache). User-interface thread; the frame must outlive the object.
class CSetWorkingFolderCommand
{
public:
    explicit CSetWorkingFolderCommand(CMainFrame& frame)
        : m_frame(frame)
    { }

    void Install();

private:
    CMainFrame& m_frame;
};
