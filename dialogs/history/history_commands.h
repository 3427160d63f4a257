#pragma once

#include "dialogs/history/history_query.h"
#include "dialogs/history/history_window_context.h"
#include "dialogs/history/runner_history_requests.h"

#include <QString>

#include <cstdint>

class CMainFrame;
class CProgressRunner;
class IHistoryWorkers;
class QWidget;

// The main window's ways into the history windows, which the item commands call: Show History (the
// "History Options" sheet, the remembered query and a History Explorer on the result), Annotate of a
// file at a version, View Project at a version, and the Login Log. It keeps the history query that
// the sheet's answers are merged into for the rest of the run, and closes every History Explorer when
// the main window closes. Make one per main window; it must outlive the windows it opens.
// User-interface thread only.
class CHistoryCommands
{
public:
    CHistoryCommands(CMainFrame& frame, CProgressRunner& runner, IHistoryWorkers& workers);
    ~CHistoryCommands();
    CHistoryCommands(const CHistoryCommands&) = delete;
    CHistoryCommands& operator=(const CHistoryCommands&) = delete;

    // The history of a file (isFile 1) or project; itemId 0 when unknown. True when an explorer opened.
    bool ShowHistory(const QString& path, uint64_t itemId, int isFile, QWidget* parent);
    // Annotates the file at the version (0: the latest) and shows the Annotate window.
    void AnnotateFile(const QString& path, uint64_t itemId, uint64_t version, QWidget* parent);
    // Reads the project's items at the version and shows View Project; false when the read failed.
    bool ViewProjectAtVersion(const QString& path, uint64_t projectId, uint64_t version, QWidget* parent);
    // Reads the user's logins and shows the Login Log.
    void ShowLoginLog(QWidget* parent);

    const CRememberedHistoryQuery& Remembered() const { return m_remembered; }
    const CHistoryWindowContext& Context() const { return m_context; }
    // The "Include Inherited Label" choice, kept for the whole process.
    static int& IncludeInheritedLabels();

private:
    CMainFrame& m_frame;
    CProgressRunner& m_runner;
    CRunnerHistoryRequests m_requests;
    CHistoryWindowContext m_context;
    CRememberedHistoryQuery m_remembered;
};
