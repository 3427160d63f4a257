#pragma once

#include "commands/item_command_router.h"
#include "commands/merge_branch_tree.h"

#include <QString>

#include <functional>

class CDirectoryCache;
class CProgressRunner;
class CRegistryStore;
class CSecretStore;
class QWidget;

// The runner's calls of Merge Branches, with the runner's own parameters; each returns the
// operation's result (0 success). The program forwards them to the progress runner; tests record
// them. User-interface thread; each call blocks while the operation runs.
class IMergeBranchesRunner
{
public:
    virtual ~IMergeBranchesRunner() = default;
    virtual int GetBranchLinks(const QString& path, uint64_t itemId, int idKnown, CBranchLinkArray& links,
        int& cancelled, QString& message)
        = 0;
    virtual int GetShareLinks(const QString& path, uint64_t itemId, int idKnown, CShareLinkArray& links,
        int& cancelled, QString& message)
        = 0;
    virtual int MergeBranches(const QString& currentPath, uint64_t currentId, const QString& localPath,
        const QString& otherPath, uint64_t otherId, const QString& basePath, uint64_t baseId,
        uint64_t baseVersion, int idsKnown, int makeWritable, int eolStyle, int fileTimeMode, int& cancelled,
        QString& message)
        = 0;
};

class CProgressMergeBranchesRunner : public IMergeBranchesRunner
{
public:
    explicit CProgressMergeBranchesRunner(CProgressRunner& runner)
        : m_runner(runner)
    { }
    int GetBranchLinks(const QString& path, uint64_t itemId, int idKnown, CBranchLinkArray& links,
        int& cancelled, QString& message) override;
    int GetShareLinks(const QString& path, uint64_t itemId, int idKnown, CShareLinkArray& links,
        int& cancelled, QString& message) override;
    int MergeBranches(const QString& currentPath, uint64_t currentId, const QString& localPath,
        const QString& otherPath, uint64_t otherId, const QString& basePath, uint64_t baseId,
        uint64_t baseVersion, int idsKnown, int makeWritable, int eolStyle, int fileTimeMode, int& cancelled,
        QString& message) override;

private:
    CProgressRunner& m_runner;
};

// The Merge Branches dialog: the branch tree of the model; Merge hands the selected row to merge
// (true closes the dialog), Links hands it to links (true: show the links it filled). The dialogs
// layer implements it; tests script it. User-interface thread, modal.
class IMergeBranchesDialog
{
public:
    virtual ~IMergeBranchesDialog() = default;
    virtual void Run(const CMergeBranchesModel& model, const std::function<bool(int row)>& merge,
        const std::function<bool(int row, CShareLinkArray& links)>& links, QWidget* parent)
        = 0;
};

struct CMergeBranchesContext
{
    // The session's directory cache, or null while an operation runs.
    std::function<CDirectoryCache*()> cache;
    IMergeBranchesRunner* runner = nullptr;
    IMergeBranchesDialog* dialog = nullptr;
    // Offers the Set Working Folder road when the project has none; true when it has one after.
    std::function<bool(const QString& project)> ensureWorkingFolder;
    IItemViews* views = nullptr;
    CRegistryStore* userHive = nullptr;
    CSecretStore* secrets = nullptr;
    QWidget* mainWindow = nullptr;
};

// Merge Branches: reads the branch links of the first selected file and opens the dialog over them;
// its Merge merges the chosen branch into the local copy three ways, from the two branches' common
// base. Failures are the runner's to report (Output pane); a failed merge leaves the dialog open.
// User-interface thread, between operations.
class CMergeBranchesWorker
{
public:
    explicit CMergeBranchesWorker(CMergeBranchesContext context);

    // False when nothing opened (no selection, no cache, or the branch-links request failed).
    bool Run(const CItemSelection& selection);
    // The dialog's Merge over the selected row: true on success (the file list is refreshed).
    bool Merge(const CMergeBranchesModel& model, int row);
    bool Links(const CMergeBranchesModel& model, int row, CShareLinkArray& links);

private:
    CMergeBranchesContext m_context;
};
