#pragma once

#include "commands/item_dialogs.h"
#include "commands/item_groups.h"
#include "commands/item_lists.h"
#include "commands/item_local_folders.h"
#include "foundation/digest_bytes.h"
#include "operations/get_options.h"
#include "operations/operation_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class CClientOptions;
class CDirectoryCache;
class CRegistryStore;
class CSecretStore;
class IItemCommandDialogs;
class IItemRunner;
class IKeyboardState;
class QWidget;

// What the item workers use of the main window. The program fills it from the frame; tests with
// fakes. Every member must outlive the workers; the functions may be empty.
struct CItemCommandContext
{
    // The session's directory cache, or null while an operation runs (it is the worker's then).
    std::function<CDirectoryCache*()> cache;
    IItemRunner* runner = nullptr;
    IItemCommandDialogs* dialogs = nullptr;
    // Where the options are loaded from, fresh for each command.
    CRegistryStore* userHive = nullptr;
    CSecretStore* secrets = nullptr;
    const IKeyboardState* keyboard = nullptr;
    // The logged-in user on this computer.
    std::function<CCheckOutHolder()> holder;
    std::function<void(const QString& text, int kind)> writeOutput;
    // After an item-list operation: refill the file list when it shows one of the groups' projects.
    std::function<void(const CItemGroupMap& groups)> refreshListForItemGroups;
    // After a check out: the comment offered to the Pending Checkins pane.
    std::function<void(const QString& comment)> offerCheckOutComment;
    // After every check-in run: the rows handed to the deploy after check in.
    std::function<void(const COperationResultArray& results, QWidget* parent)> deployCheckedInFiles;
    QWidget* mainWindow = nullptr;
};

// The per-item workers of Get Latest Version, Check Out, Undo Check Out and Check In: each turns a
// project, names selected in the file list, a list of server paths or pending rows into one runner
// call. Each checks the project in the directory cache ("File or project not found" as an error
// line), makes sure of the working folders it needs, reads a fresh set of options, shows its option
// dialog when the show-dialog rule (or, for Check In, always) asks for it, and calls the runner.
// Each returns true exactly when the runner ran and succeeded (OperationSucceeded): a busy runner, a
// cancel and a failure are all false; early stops (no names, cancelled dialog, no working folder)
// send nothing. User-interface thread, between operations.
class CItemWorkers
{
public:
    explicit CItemWorkers(CItemCommandContext context);

    // --- Get Latest Version
    bool GetLatestVersionOfProject(const QString& project, bool fixedTarget, QWidget* parent);
    bool GetLatestVersionOfFiles(
        const QString& project, const QStringList& names, bool fixedTarget, QWidget* parent);
    bool GetLatestVersionOfItems(const QStringList& serverPaths, bool fixedTarget, QWidget* parent);
    bool GetItemsAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        const std::vector<uint64_t>& versions, bool fixedTarget, QWidget* parent);
    bool GetProjectAtVersion(
        const QString& project, uint64_t projectId, uint64_t version, bool fixedTarget, QWidget* parent);
    // The two label values go to the runner's GetProjectByLabel as they are: the label's root (project)
    // id first, then the label id.
    bool GetProjectAtLabel(const QString& project, uint64_t projectId, uint64_t firstLabelValue,
        uint64_t secondLabelValue, bool fixedTarget, QWidget* parent);

    // --- Get at versions another window chose
    // One file of a project at a version, into the folder the working folders give its item (by id),
    // or where the Get dialog's target says; the expected digest and the file's two times go to the
    // get. suppressDialog never shows the dialog, even with Shift held.
    bool GetFileAtVersion(const QString& project, const QString& fileName, uint64_t version, uint64_t itemId,
        const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime, bool suppressDialog,
        QWidget* parent);
    // Files each at its own version (the four lists of one length, in one order) into the folder of
    // the first item: one file as that folder and its relative name, several below the folder by their
    // relative names, or below the Get dialog's target. caption names the items in the dialog;
    // fixedTarget keeps the dialog's target as it opens.
    bool GetFilesAtVersions(const QString& caption, const QStringList& serverPaths,
        const QStringList& relativeNames, const std::vector<uint64_t>& itemIds,
        const std::vector<uint64_t>& versions, bool fixedTarget, QWidget* parent);

    // --- Check Out
    bool CheckOutProject(const QString& project, bool fixedTarget, QWidget* parent);
    bool CheckOutFiles(const QString& project, const QStringList& names, COperationResultArray& results,
        bool disableNoLocalCopy, bool fixedTarget, QWidget* parent);
    bool CheckOutItems(const QStringList& serverPaths, COperationResultArray& results,
        bool disableNoLocalCopy, bool fixedTarget, QWidget* parent);

    // --- Undo Check Out
    bool UndoCheckOutOfProject(const QString& project, QWidget* parent);
    bool UndoCheckOutOfFiles(const QString& project, const QStringList& names, QWidget* parent);
    bool UndoCheckOutOfItems(const QStringList& serverPaths, QWidget* parent);
    bool UndoCheckOutOfPendingItems(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        const QStringList& localPaths, QWidget* parent);

    // --- Check In
    bool CheckInProject(
        const QString& project, bool fixedSource, const QString& fixedFolder, QWidget* parent);
    bool CheckInFiles(const QString& project, const QStringList& names, bool fixedSource, QWidget* parent);
    bool CheckInItems(const QStringList& serverPaths, bool fixedSource, QWidget* parent);
    bool CheckInPendingItems(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        const QStringList& localPaths, const QString& comment, bool keepCheckedOut, QWidget* parent);

    // Every project of the paths has a working folder (asked for in the groups' order); the groups
    // are left in groups.
    bool EnsureWorkingFoldersOfItems(const QStringList& serverPaths, CItemGroupMap& groups, QWidget* parent);

    // The deploy after check in that every check-in form calls, handed in once the deploy command exists.
    void SetDeployCheckedInFiles(
        std::function<void(const COperationResultArray& results, QWidget* parent)> deploy);
    // The deploy after a check in that another window ran itself (the Reconcile window).
    void DeployCheckedInFiles(const COperationResultArray& results, QWidget* parent) const;

private:
    using ProjectGet = std::function<int(const QString& target, int recursive, const CGetOptions& get,
        int& cancelled, QString& message, COperationResultArray& results)>;

    CClientOptions LoadOptions() const;
    WorkingFolderGuard WorkingFolderGuardFor(CDirectoryCache& cache, QWidget* parent);
    // A project as it was at a version or label: its folder resolved by id, the Get dialog in mode 3.
    bool GetProjectAsItWas(
        const QString& project, uint64_t projectId, bool fixedTarget, QWidget* parent, const ProjectGet& run);
    // The options of a get of an item list, and the Get dialog (mode 1) when the rule asks for it.
    bool AskItemListGet(bool fixedTarget, QWidget* parent, CGetOptions& get);
    // The cache with the project in it; else "File or project not found" and null.
    CDirectoryCache* CachedProject(const QString& project);
    bool EnsureWorkingFolder(CDirectoryCache& cache, const QString& project, QWidget* parent);
    bool CreateFolder(const QString& path, bool isFile);
    CCheckOutHolder Holder() const;
    void WriteOutput(const QString& text, int kind) const;
    void RefreshGroups(const CItemGroupMap& groups) const;
    void OfferComment(const QString& comment) const;
    void Deploy(const COperationResultArray& results, QWidget* parent) const;
    int CheckInFileLists(const CRunnerItemLists& lists, const CClientOptions& options, int keepCheckedOut,
        int removeLocal, const QString& comment, COperationResultArray& results, const QString& chosenFolder);
    // The local-copy choice of an undo of files, items or pending rows: Replace, or the dialog's.
    bool AskUndoOfFiles(
        const QString& itemPath, const QString& fileName, int mode, QWidget* parent, int& localCopy);
    // 0 when the runner succeeded, else a failure code.
    int UndoFileLists(const CRunnerItemLists& lists, const CClientOptions& options, int localCopy);

    CItemCommandContext m_context;
};
