#pragma once

#include "dialogs/search/search_walk.h"

#include <QString>

class CDialogSearchResult;
class CMainFrame;

// The main window's Status Search and Wildcard Search commands: each asks for its criteria, may first
// bring the directory cache in step with the server through the runner, walks the cache depth first
// from the start project and opens a new Search Result window on the rows found.
//
// It keeps what these commands remember while the program runs: the wildcard search's settings and
// the status search's refresh-once flag. The command layer routes the two commands to OnStatusSearch
// and OnWildcardSearch. User-interface thread only; the frame must outlive the object.
class CSearchCommands
{
public:
    explicit CSearchCommands(CMainFrame& frame);

    // Each returns the window it opened, or null when the search was cancelled, failed or (wildcard)
    // found nothing.
    CDialogSearchResult* OnStatusSearch();
    CDialogSearchResult* OnWildcardSearch();

    // The walks of the two commands; false when the search did not complete (nothing is shown then).
    bool SearchCheckedOutFiles(const QString& startProject, bool allUsers, const QString& user,
        bool refreshAllowed, int area, CSearchResultItemArray& rows);
    bool SearchWildcard(const QString& startProject, const QString& pattern, int area, bool refresh,
        CSearchResultItemArray& rows);

    const CWildcardSearchSettings& WildcardSettings() const { return m_wildcard; }
    // Takes the Wildcard Search dialog's values after OK: the pattern as searched, the from date from
    // the start of its day and the to date to the end of its day.
    void StoreWildcardSearchSettings(const CWildcardSearchSettings& entered);

private:
    bool RecursiveOption() const;
    bool RefreshForSearch(const QString& project, uint64_t projectId, int recursive);
    static CDialogSearchResult* OpenResultWindow(const CSearchResultItemArray& rows);

    CMainFrame& m_frame;
    bool m_refreshBeforeStatusSearch = true;
    CWildcardSearchSettings m_wildcard;
};
