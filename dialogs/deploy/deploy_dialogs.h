#pragma once

#include "commands/web_deploy_worker.h"

class CMainFrame;

// The deploy's dialogs in the program: the Deploy dialog, the FTP login dialog and the question before
// an FTP login goes out unencrypted, over the main window's settings. User-interface thread; the frame
// must outlive the object.
class CDeployDialogs : public IDeployDialogs
{
public:
    explicit CDeployDialogs(CMainFrame& frame);

    bool ChooseTargets(const CDeployTargetArray& targets, const QStringList& items, int& makeWritable,
        CDeployTargetArray& chosen, QWidget* parent) override;
    bool AskFtpLogin(const QString& server, CFtpLogin& login, QWidget* parent) override;
    bool ConfirmUnencryptedFtpLogin(const QString& server, QWidget* parent) override;

private:
    CMainFrame& m_frame;
};
