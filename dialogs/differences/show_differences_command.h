#pragma once

#include "commands/project_difference_routes.h"
#include "commands/show_differences_workers.h"
#include "compare/compare_side.h"
#include "dialogs/differences/reconcile_plan.h"
#include "dialogs/differences/show_differences_dialog.h"

#include <memory>

class CClientOptions;

class CItemWorkers;
class IItemCommandDialogs;
class CHistoryCommands;
class CMainFrame;
class CProgressRunner;

// The comparisons of the Show Differences dialog and the difference window, forwarded to the progress
// runner.
class CProgressDiffRunner : public IShowDifferencesRunner
{
public:
    explicit CProgressDiffRunner(CProgressRunner& runner)
        : m_runner(runner)
    { }
    int CompareServerVersions(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int idsKnown,
        const QString& program, int files, int recursive, int eolStyle, int fileTimeMode, int& settled,
        int& identical, int& cancelled, QString& message) override;
    int CompareLocalItems(const QString& firstPath, const QString& secondPath, const QString& program,
        int files, QString& message) override;
    int CompareWithServerVersion(const QString& localPath, const QString& serverPath, uint64_t itemId,
        uint64_t version, int idsKnown, const QString& program, int files, int recursive, int eolStyle,
        int compareMode, int fileTimeMode, int& settled, int& identical, int& cancelled,
        QString& message) override;
    int GetItemLabels(const QString& path, uint64_t itemId, int idKnown, CLabelRecordArray& labels,
        int& cancelled, QString& message) override;

private:
    CProgressRunner& m_runner;
};

// The main window's Show Differences command (Ctrl+F) and the compare workers, with the Show
// Differences dialog and the Project Difference window they open. Every comparison and every request
// goes through the frame's progress runner. User-interface thread; the object must outlive the frame's
// use of its handler, and the item workers must outlive the object.
class CShowDifferencesCommand : public IShowDifferencesDialog
{
public:
    CShowDifferencesCommand(CMainFrame& frame, CItemWorkers& itemWorkers, IItemCommandDialogs& itemDialogs);
    ~CShowDifferencesCommand() override;

    void Install();
    CShowDifferencesWorkers& Workers() { return *m_workers; }
    // The history windows the difference window's Show History opens; none leaves the command off.
    void SetHistoryCommands(CHistoryCommands* history) { m_history = history; }

    void OpenShowDifferences(const CShowDifferencesRequest& request, QWidget* parent) override;
    // The Project Difference window on two server sides, with the labels shown in their captions; the
    // comparison options come from the user's settings.
    void ShowProjectDifference(const CCompareSide& compareSide, const QString& compareLabel,
        const CCompareSide& toSide, const QString& toLabel, QWidget* parent);

private:
    CShowDifferencesEnvironment Environment();
    void OpenProjectDifference(CProjectDifferenceSetup& setup, QWidget* parent);
    bool Enabled() const;
    CClientOptions LoadOptions() const;
    bool Reconcile(const CReconcileRows& rows, QWidget* owner);
    // The version browser over the history of a server file or project the cache knows.
    QString PickVersion(const QString& path, bool fileMode, QWidget* parent);
    void RefreshMainWindow(const QString& project);
    // The compare program on the selected rows of the difference window.
    void CompareRows(const CDifferenceSelection& selection, QWidget* owner);

    CMainFrame& m_frame;
    IItemCommandDialogs& m_itemDialogs;
    CProgressDiffRunner m_runner;
    std::unique_ptr<IDifferenceItemWorkers> m_itemWorkers;
    std::unique_ptr<CShowDifferencesWorkers> m_workers;
    CHistoryCommands* m_history = nullptr;
    CItemWorkers& m_checkInWorkers;
};
