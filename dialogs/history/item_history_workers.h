#pragma once

#include "dialogs/history/history_services.h"

#include <functional>

class CBranchVersionWorkers;
class CHistoryCommands;
class CItemWorkers;
class CShowDifferencesWorkers;
class CViewFileWorker;
class IItemViews;
struct CCompareSide;

// The main window's windows the history workers open besides the item workers'; each must outlive
// the workers. A worker whose window is not set says it is not available.
struct CHistoryWindowServices
{
    CViewFileWorker* viewer = nullptr;
    CShowDifferencesWorkers* differences = nullptr;
    // The Project Difference window on two sides, with the label texts of their captions.
    std::function<void(const CCompareSide& compareSide, const QString& compareLabel,
        const CCompareSide& toSide, const QString& toLabel, QWidget* parent)>
        projectDifference;
};

// The history windows' workers over the main window's item workers: gets of files, projects and
// labels at a version go to the item workers (with their working-folder and Get dialogs), annotate and
// View Project to the history commands, view and edit to the View File worker, comparisons to the Show
// Differences workers and the Project Difference window, branching to the branch workers, labelling
// to the Label dialog, rollback to the Rollback dialog, and the tree and file-list reloads to the item
// views. A worker whose window is not set writes an error line saying so and answers false, so no
// caller takes it for done. User-interface thread; the item workers, the views and the history commands
// must outlive it.
class CItemHistoryWorkers : public IHistoryWorkers
{
public:
    using OutputLine = std::function<void(const QString& text, int kind)>;

    CItemHistoryWorkers(CItemWorkers& workers, IItemViews& views, OutputLine writeOutput);

    // The history commands made over these workers; annotate and View Project go there.
    void SetHistoryCommands(CHistoryCommands* commands) { m_history = commands; }
    // The windows made after these workers: View File, Show Differences and Project Difference.
    void SetWindowServices(CHistoryWindowServices services) { m_windows = std::move(services); }
    // The branch dialogs for a version or a label; must outlive these workers.
    void SetBranchWorkers(CBranchVersionWorkers* branches) { m_branches = branches; }

    bool ViewOrEditFile(int view, int secondFlag, int atVersion, const QString& projectPath,
        const QString& fileName, uint64_t itemId, uint64_t version, const DigestBytes& digest,
        uint64_t firstTime, uint64_t secondTime, QWidget* parent) override;
    bool GetFileAtVersion(const QString& projectPath, const QString& fileName, uint64_t version,
        uint64_t itemId, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime, QWidget* parent,
        int suppressDialog) override;
    bool GetProjectAtVersion(
        const QString& projectPath, uint64_t projectId, uint64_t version, int flag, QWidget* parent) override;
    bool GetProjectAtLabel(const QString& projectPath, uint64_t itemId, uint64_t labelId, uint64_t rootId,
        int flag, QWidget* parent) override;
    bool ViewProjectAtVersion(
        const QString& projectPath, uint64_t projectId, uint64_t version, QWidget* parent) override;
    bool CheckCompareTool() override;
    void CompareVersions(
        int isFile, const QString& path, uint64_t itemId, uint64_t version, QWidget* parent) override;
    void CompareWithLabel(
        const QString& path, uint64_t itemId, const QString& labelName, QWidget* parent) override;
    void CompareServerFiles(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int isFile,
        QWidget* parent) override;
    void ShowProjectDifference(const CCompareSide& first, const QString& firstLabel,
        const CCompareSide& second, const QString& secondLabel, QWidget* parent) override;
    void ShowBranchDialogForFileVersion(const QString& path, uint64_t itemId, uint64_t version, uint64_t size,
        uint64_t firstTime, uint64_t secondTime, QWidget* parent) override;
    void ShowBranchDialogForProjectVersion(
        const QString& path, uint64_t projectId, uint64_t version, QWidget* parent) override;
    void ShowBranchDialogForLabel(
        const QString& path, uint64_t labelId, uint64_t rootId, QWidget* parent) override;
    bool ShowLabelDialogForVersion(const QString& name, uint64_t itemId, uint64_t version, int actionCode,
        uint64_t versionKey, QWidget* parent) override;
    void AnnotateFile(const QString& path, uint64_t itemId, uint64_t version, QWidget* parent) override;
    bool ShowRollbackDialog(const QString& path, uint64_t version, QWidget* parent,
        const std::function<bool(const QString& comment)>& rollback) override;
    void SelectProjectInTree(const QString& path) override;
    void RefreshFileList() override;
    void WriteErrorLine(const QString& text) override;

private:
    // The error line of a worker whose window is not part of this program yet; always false.
    bool NotAvailable(const QString& what);

    CItemWorkers& m_workers;
    IItemViews& m_views;
    OutputLine m_writeOutput;
    CHistoryCommands* m_history = nullptr;
    CHistoryWindowServices m_windows;
    CBranchVersionWorkers* m_branches = nullptr;
};
