#pragma once

#include "dialogs/history/history_commands.h"
#include "dialogs/history/item_history_workers.h"

class CItemCommands;
class CMainFrame;

// The main window's Show History, Annotate and Login Log commands: the handlers take the item from the
// frame's selection (ShowHistoryTarget, AnnotateTarget) and open the history windows, whose workers
// are the item commands' (CItemHistoryWorkers). The frame's own enable rules apply. User-interface
// thread; the object must outlive the frame's use of its handlers, the item commands must outlive it.
class CHistoryCommandHandlers
{
public:
    CHistoryCommandHandlers(CMainFrame& frame, CItemCommands& items);
    CHistoryCommandHandlers(const CHistoryCommandHandlers&) = delete;
    CHistoryCommandHandlers& operator=(const CHistoryCommandHandlers&) = delete;

    void Install();

    void OnShowHistory();
    void OnAnnotate();
    void OnLoginLog();

    CHistoryCommands& History() { return m_history; }
    CItemHistoryWorkers& ItemWorkers() { return m_workers; }

private:
    CMainFrame& m_frame;
    CItemCommands& m_items;
    CItemHistoryWorkers m_workers;
    CHistoryCommands m_history;
};
