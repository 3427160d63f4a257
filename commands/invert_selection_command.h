#pragma once

class CMainFrame;

// Invert Selection: selects the file-list rows that were not selected and unselects the others; the
// command target then follows as after Select All: the file list when rows are selected, else the
// project tree. Enabled by the frame's logged-in rule. User-interface thread; the frame must outlive
// the object.
class CInvertSelectionCommand
{
public:
    explicit CInvertSelectionCommand(CMainFrame& frame)
        : m_frame(frame)
    { }

    void Install();

private:
    void Invert();

    CMainFrame& m_frame;
};
