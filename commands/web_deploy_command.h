#pragma once

#include "commands/web_deploy_worker.h"

#include <memory>

class CMainFrame;

// The main window's Web Deploy command (and the tree menu's copy of it): enabled while logged in and
// the current project lies in a web project, re-read on every update; the handler deploys the
// selected files of the list, or the current project from the tree. The worker is open to the windows
// that deploy server paths or checked-in files. User-interface thread; the frame and the dialogs must
// outlive the object.
class CWebDeployCommand
{
public:
    CWebDeployCommand(CMainFrame& frame, IDeployDialogs& dialogs);
    ~CWebDeployCommand();
    CWebDeployCommand(const CWebDeployCommand&) = delete;
    CWebDeployCommand& operator=(const CWebDeployCommand&) = delete;

    void Install();

    CWebDeployWorker& Worker() { return m_worker; }

private:
    bool Enabled() const;

    CMainFrame& m_frame;
    std::unique_ptr<IDeployRunner> m_runner;
    CWebDeployWorker m_worker;
};
