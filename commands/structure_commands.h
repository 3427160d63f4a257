#pragma once

#include "commands/branch_version_workers.h"
#include "commands/edit_file_worker.h"
#include "commands/item_command_router.h"
#include "commands/structure_enable_rules.h"
#include "commands/structure_workers.h"
#include "commands/view_file_worker.h"

#include <memory>

class CCachedEnableStates;
class CItemWorkers;
class CMainFrame;
class IItemRunner;
class IStructureDialogs;
class IStructureRunner;

// The main window's structure commands Delete, Rename, Move, Share To, Branch, Pin, Label, Cloak
// Project, Show Labels, View File and Edit File: the handlers hand the frame's selection to the workers; the
// rules read the directory cache each update, except Share To and Branch, which keep their states between
// focus and selection changes in the item commands' cached states. Pin and Cloak Project rename their menu
// items and buttons as their rules decide.
//
// User-interface thread. The views, the cached states and the dialogs must outlive the object.
class CStructureCommands
{
public:
    CStructureCommands(
        CMainFrame& frame, IStructureDialogs& dialogs, IItemViews& views, CCachedEnableStates& cachedStates);
    ~CStructureCommands();
    CStructureCommands(const CStructureCommands&) = delete;
    CStructureCommands& operator=(const CStructureCommands&) = delete;

    // Registers the handlers and rules on the frame.
    void Install();

    CStructureWorkers& Workers() { return m_workers; }
    CViewFileWorker& Viewer() { return m_viewer; }
    // The branch dialogs of the history, view-project and label windows.
    CBranchVersionWorkers& Branches() { return m_branches; }
    // Edit File (command, file-list double click and the View or Edit dialog's edit choice), which
    // checks files out through the item workers; they must outlive this object.
    void ConnectEditFile(CItemWorkers& checkOutWorkers);

private:
    CItemSelection CurrentSelection() const;
    CStructureState CurrentState() const;
    void InstallRule(
        int commandId, std::function<void()> handler, std::function<bool(const CStructureState&)> rule);
    void InstallTextRule(int commandId, std::function<void()> handler,
        std::function<CStructureCommandState(const CStructureState&)> rule);

    CMainFrame& m_frame;
    CCachedEnableStates& m_cachedStates;
    IItemViews& m_views;
    std::unique_ptr<IStructureRunner> m_runner;
    CStructureWorkers m_workers;
    CViewFileWorker m_viewer;
    CBranchVersionWorkers m_branches;
    std::unique_ptr<IItemRunner> m_itemRunner;
    std::unique_ptr<CEditFileWorker> m_editor;
};
