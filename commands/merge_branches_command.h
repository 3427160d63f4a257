#pragma once

#include "commands/merge_branches_worker.h"

#include <memory>

class CMainFrame;
class IItemCommandDialogs;

// The main window's Merge Branches command: enabled for exactly one selected file-list row that the
// cache knows and that is not pinned, re-read on every update; the handler runs the worker on the
// selection. User-interface thread; the frame, the dialogs and the views must outlive the object.
class CMergeBranchesCommand
{
public:
    CMergeBranchesCommand(
        CMainFrame& frame, IMergeBranchesDialog& dialog, IItemCommandDialogs& itemDialogs, IItemViews& views);
    ~CMergeBranchesCommand();
    CMergeBranchesCommand(const CMergeBranchesCommand&) = delete;
    CMergeBranchesCommand& operator=(const CMergeBranchesCommand&) = delete;

    void Install();

    CMergeBranchesWorker& Worker() { return m_worker; }

private:
    bool Enabled() const;

    CMainFrame& m_frame;
    std::unique_ptr<IMergeBranchesRunner> m_runner;
    CMergeBranchesWorker m_worker;
};
