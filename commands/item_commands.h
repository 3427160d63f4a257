#pragma once

#include "commands/item_command_router.h"
#include "commands/item_enable_rules.h"
#include "commands/item_workers.h"

#include <memory>

class CMainFrame;
class CProgressItemRunner;
class IItemCommandDialogs;

// The main window's item commands Get Latest Version, Check Out, Check In and Undo Check Out: their
// handlers route the frame's selection to the workers (RouteItemCommand) and bring the tree and the
// file list up to date afterwards; the enable rules of Check Out, Check In and Undo Check Out keep
// their states between focus and selection changes of the tree and the file list (CCachedEnableStates).
// The workers are open to the other windows that hand in item lists, versions or pending rows.
//
// User-interface thread. The object must outlive the frame's use of its handlers; dialogs must
// outlive the object.
class CItemCommands : public IItemViews
{
public:
    CItemCommands(CMainFrame& frame, IItemCommandDialogs& dialogs);
    ~CItemCommands() override;
    CItemCommands(const CItemCommands&) = delete;
    CItemCommands& operator=(const CItemCommands&) = delete;

    // Registers the handlers and rules on the frame and follows the tree's and the file list's focus and
    // selection (call after the views were installed).
    void Install();

    CItemWorkers& Workers() { return m_workers; }
    CCachedEnableStates& EnableStates() { return m_states; }
    // The command target, the current project and the selected rows' names.
    CItemSelection CurrentSelection() const;

    void OnGetLatestVersion();
    void OnCheckOut();
    void OnCheckIn();
    void OnUndoCheckOut();

    // IItemViews
    void SelectProjectInTree(const QString& project) override;
    void RefreshFileList() override;

private:
    CItemCommandContext MakeContext(IItemCommandDialogs& dialogs);
    void InstallCachedRule(int commandId, CachedItemCommand command, std::function<void()> handler);
    void FollowSelectionEvents();
    void MarkSelectionChanged();
    std::vector<CSelectedRowState> SelectedRowStates() const;
    void RefreshListForItemGroups(const CItemGroupMap& groups);

    CMainFrame& m_frame;
    std::unique_ptr<CProgressItemRunner> m_runner;
    CItemWorkers m_workers;
    CCachedEnableStates m_states;
};
