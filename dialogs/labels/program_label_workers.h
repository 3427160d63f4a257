#pragma once

#include "dialogs/labels/frame_label_workers.h"

class CItemCommands;
class CMainFrame;
class CShowDifferencesCommand;

// The program's label workers over the main window's item commands, Show Differences command and View
// File worker, installed for the label windows (InstallLabelWorkers) while the object lives.
// User-interface thread; everything passed in must outlive the object.
class CProgramLabelWorkers
{
public:
    CProgramLabelWorkers(CMainFrame& frame, CItemCommands& items, CShowDifferencesCommand& differences,
        CViewFileWorker& viewer);
    ~CProgramLabelWorkers();
    CProgramLabelWorkers(const CProgramLabelWorkers&) = delete;
    CProgramLabelWorkers& operator=(const CProgramLabelWorkers&) = delete;

    ILabelWorkers& Workers() { return m_workers; }
    // Lets the label windows branch a file version or a label through these dialogs.
    void SetBranchWorkers(CBranchVersionWorkers& branches) { m_workers.SetBranchWorkers(&branches); }

private:
    CFrameLabelWorkers m_workers;
};
