#pragma once

#include "dialogs/search/frame_search_workers.h"
#include "dialogs/search/search_commands.h"

class CHistoryCommands;
class CItemCommands;
class CMainFrame;
class CShowDifferencesWorkers;
class CViewFileWorker;

// The main window's Status Search and Wildcard Search commands, with the workers the Search Result
// windows call (installed for the object's lifetime) and the frame's close-all hook that closes every
// Search Result and Show Labels window. User-interface thread; everything passed in must outlive the
// object, and the object must outlive the frame's use of its handlers.
class CSearchCommandHandlers
{
public:
    CSearchCommandHandlers(CMainFrame& frame, CItemCommands& items, CHistoryCommands& history,
        CShowDifferencesWorkers& differences, CViewFileWorker& viewer);
    ~CSearchCommandHandlers();
    CSearchCommandHandlers(const CSearchCommandHandlers&) = delete;
    CSearchCommandHandlers& operator=(const CSearchCommandHandlers&) = delete;

    void Install();

    CSearchCommands& Searches() { return m_searches; }
    ISearchWorkers& Workers() { return m_workers; }
    // The deploy button of the Search Result windows deploys through this.
    void SetDeployFiles(std::function<void(const QStringList& paths, QWidget* parent)> deploy)
    {
        m_workers.SetDeployFiles(std::move(deploy));
    }

private:
    bool Idle() const;

    CMainFrame& m_frame;
    CFrameSearchWorkers m_workers;
    CSearchCommands m_searches;
};
