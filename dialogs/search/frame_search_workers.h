#pragma once

#include "dialogs/search/search_workers.h"

#include <functional>

class CItemWorkers;
class CShowDifferencesWorkers;
class CViewFileWorker;
class IItemViews;

// What the search workers reach of the main window besides the item workers; every member must
// outlive the workers.
struct CFrameSearchServices
{
    CItemWorkers* items = nullptr;
    IItemViews* views = nullptr;
    CShowDifferencesWorkers* differences = nullptr;
    CViewFileWorker* viewer = nullptr;
    // Show History of a file (isFile 1) or project; true when an explorer opened.
    std::function<bool(const QString& path, uint64_t itemId, int isFile, QWidget* parent)> showHistory;
    // The direct comparison of two server versions, as the progress runner runs it.
    std::function<int(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int bothIdsKnown,
        const QString& compareTool, int& settled, int& identical, int& cancelled, QString& message)>
        compareServerVersions;
    std::function<QString()> defaultCompareTool;
    std::function<void(const QString& text, int kind)> writeOutput;
    // Web Deploy of server paths of files; none installed: the deploy button says it is not available.
    std::function<void(const QStringList& paths, QWidget* parent)> deployFiles;
};

// The Search Result window's workers over the main window's: the operation commands go to the item
// workers, View to the View File worker, comparisons to the Show Differences workers and the runner,
// Show History to the history commands, and the tree and list updates to the item views. Web Deploy
// to the deploy worker once one is installed (SetDeployFiles). User-interface thread.
class CFrameSearchWorkers : public ISearchWorkers
{
public:
    explicit CFrameSearchWorkers(CFrameSearchServices services);

    int GetLatestVersionOfFiles(
        const QString& projectPath, const QStringList& names, int fixedFolder, QWidget* parent) override;
    int GetLatestVersionOfItems(const QStringList& paths, int fixedFolder, QWidget* parent) override;
    int CheckOutFiles(const QString& projectPath, const QStringList& names, COperationResultArray& results,
        int targetFolderDisabled, QWidget* parent) override;
    int CheckOutItems(const QStringList& paths, COperationResultArray& results, int targetFolderDisabled,
        QWidget* parent) override;
    int CheckInFiles(
        const QString& projectPath, const QStringList& names, int fixedFolder, QWidget* parent) override;
    int CheckInItems(const QStringList& paths, int fixedFolder, QWidget* parent) override;
    int UndoCheckOutOfFiles(const QString& projectPath, const QStringList& names, QWidget* parent) override;
    int UndoCheckOutOfItems(const QStringList& paths, QWidget* parent) override;
    int ViewFile(const QString& projectPath, const QString& fileName, uint64_t itemId,
        const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime, QWidget* parent) override;
    int ShowHistory(const QString& path, uint64_t itemId, int isFile, QWidget* parent) override;
    int DeployFiles(const QStringList& paths, QWidget* parent) override;
    void SetDeployFiles(std::function<void(const QStringList& paths, QWidget* parent)> deploy)
    {
        m_services.deployFiles = std::move(deploy);
    }
    int CompareVersionWithLatest(int isFile, const QString& path, QWidget* parent) override;
    int CompareServerVersions(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int bothIdsKnown,
        const QString& compareTool, int& settled, int& identical, int& getFailed, QString& message) override;
    QString DefaultCompareTool() override;
    void SelectProjectInTree(const QString& path) override;
    void RefreshFileList() override;

private:
    CFrameSearchServices m_services;
};
