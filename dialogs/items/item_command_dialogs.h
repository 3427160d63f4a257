#pragma once

#include "commands/item_dialogs.h"

class CMainFrame;

// The item commands' option dialogs in the program: Get, Check Out, Check In and Undo Check Out over
// the main window's settings, file dialogs and session, and the Set Working Folder dialog. User-
// interface thread, between operations; the frame must outlive the object.
class CItemCommandDialogs : public IItemCommandDialogs
{
public:
    explicit CItemCommandDialogs(CMainFrame& frame);

    bool AskGet(CGetDialogValues& values, QWidget* parent) override;
    bool AskCheckOut(CCheckOutDialogValues& values, QWidget* parent) override;
    bool AskCheckIn(CCheckInDialogValues& values, QWidget* parent) override;
    bool AskUndoCheckOut(CUndoCheckOutDialogValues& values, QWidget* parent) override;
    void SetWorkingFolder(const QString& projectPath, QWidget* parent) override;

private:
    CMainFrame& m_frame;
};
