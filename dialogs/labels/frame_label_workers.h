#pragma once

#include "dialogs/labels/label_workers.h"

#include <functional>

class CBranchVersionWorkers;
class CItemWorkers;
class CShowDifferencesWorkers;
class CViewFileWorker;
class IItemViews;
struct CCompareSide;

// What the label workers reach of the main window; every member must outlive the workers.
struct CFrameLabelServices
{
    CItemWorkers* items = nullptr;
    IItemViews* views = nullptr;
    CShowDifferencesWorkers* differences = nullptr;
    CViewFileWorker* viewer = nullptr;
    // The branch dialogs for a file version or a label; without them Branch says it is not available.
    CBranchVersionWorkers* branches = nullptr;
    // The Project Difference window on two sides, with the label texts of their captions.
    std::function<void(const CCompareSide& compareSide, const QString& compareLabel,
        const CCompareSide& toSide, const QString& toLabel, QWidget* parent)>
        projectDifference;
    std::function<void(const QString& text, int kind)> writeOutput;
};

// The label windows' workers over the main window's: views and gets at a version or label go to the
// View File worker and the item workers, comparisons to the Show Differences workers and the Project
// Difference window, branches to the branch workers, and the tree and list updates to the item views.
// A worker whose window is not set writes an error line and fails. User-interface thread.
class CFrameLabelWorkers : public ILabelWorkers
{
public:
    explicit CFrameLabelWorkers(CFrameLabelServices services);

    // The branch dialogs, set once they exist; they must outlive these workers.
    void SetBranchWorkers(CBranchVersionWorkers* branches) { m_services.branches = branches; }

    int ViewFileAtVersion(const QString& projectPath, const QString& fileName, uint64_t itemId,
        uint64_t version, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime,
        QWidget* parent) override;
    int GetFileAtVersion(const QString& projectPath, const QString& fileName, uint64_t version,
        uint64_t itemId, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime,
        QWidget* parent) override;
    int GetProjectAtLabel(const QString& projectPath, uint64_t itemId, uint64_t labelId, uint64_t rootId,
        QWidget* parent) override;
    int BranchFileVersion(const QString& path, uint64_t itemId, uint64_t version, uint64_t size,
        uint64_t firstTime, uint64_t secondTime, QWidget* parent) override;
    int BranchFromLabel(
        const QString& projectPath, uint64_t labelId, uint64_t rootId, QWidget* parent) override;
    int CompareVersions(const QString& path, uint64_t itemId, uint64_t version, QWidget* parent) override;
    int CompareWithLabel(
        const QString& path, uint64_t itemId, const QString& labelName, QWidget* parent) override;
    int CheckCompareTool() override;
    int CompareServerFiles(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, QWidget* parent) override;
    void SetComparisonLabels(const QString& first, const QString& second) override;
    int ShowProjectDifference(uint64_t firstLabelId, uint64_t firstRootId, const QString& firstPath,
        uint64_t secondLabelId, uint64_t secondRootId, const QString& secondPath, QWidget* parent) override;
    void SelectProjectInTree(const QString& path) override;
    void RefreshFileList() override;

private:
    // The error line of a worker whose window this program does not have; always 0.
    int NotAvailable(const QString& what);

    CFrameLabelServices m_services;
    QString m_firstLabel;
    QString m_secondLabel;
};
