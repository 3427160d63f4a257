#include "commands/item_workers.h"

#include "commands/item_dialogs.h"
#include "commands/item_local_folders.h"
#include "commands/item_runner.h"
#include "commands/show_dialog_rule.h"
#include "commands/working_folder_check.h"
#include "foundation/global_functions.h"
#include "operations/get_options.h"
#include "operations/operation_result_codes.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

namespace {

CGetOptions GetOptionsOf(const CClientOptions& options)
{
    CGetOptions get;
    get.makeWritable = options.GetReadOnlyFlagForNotCheckout() != 0 ? 0 : 1;
    get.compareMode = options.GetCompareFilesBy();
    get.eolStyle = options.GetEolStyle();
    get.modifiedFileAction = options.GetFileModifiedAction();
    get.fileTimeMode = options.GetSetFileTime();
    return get;
}

// The dialog's starting values from the options; mode, paths and names are the caller's.
CGetDialogValues GetDialogValues(const CGetOptions& get, int showAlways, int recursive, bool fixedTarget)
{
    CGetDialogValues values;
    values.makeWritable = get.makeWritable;
    values.showAlways = showAlways;
    values.setFileTime = get.fileTimeMode;
    values.replaceWritable = get.modifiedFileAction;
    values.endOfLine = get.eolStyle;
    values.recursive = recursive;
    values.targetFixed = fixedTarget;
    return values;
}

void TakeGetChoices(const CGetDialogValues& values, CGetOptions& get)
{
    get.makeWritable = values.makeWritable;
    get.fileTimeMode = values.setFileTime;
    get.modifiedFileAction = values.replaceWritable;
    get.eolStyle = values.endOfLine;
}

CCheckOutDialogValues CheckOutDialogValues(const CGetOptions& get, int exclusive, int showAlways,
    bool disableNoLocalCopy, int recursive, bool fixedTarget)
{
    CCheckOutDialogValues values;
    values.replaceWritable = get.modifiedFileAction;
    values.setFileTime = get.fileTimeMode;
    values.endOfLine = get.eolStyle;
    values.exclusiveLock = exclusive;
    values.showAlways = showAlways;
    values.disableNoLocalCopy = disableNoLocalCopy ? 1 : 0;
    values.recursive = recursive;
    values.targetFixed = fixedTarget;
    return values;
}

// What a Check Out dialog changes; the end-of-line list is shown but not passed on.
void TakeCheckOutChoices(const CCheckOutDialogValues& values, CGetOptions& get)
{
    get.fileTimeMode = values.setFileTime;
    get.modifiedFileAction = values.replaceWritable;
}

int ChangedFileMode(const CClientOptions& options)
{
    return options.GetUndoCheckOutChangedFile() != 0 ? 1 : 2;
}

constexpr int LocalCopyReplace = 1;

} // namespace

CItemWorkers::CItemWorkers(CItemCommandContext context)
    : m_context(std::move(context))
{ }

// ---------------------------------------------------------------------------------------------------
// shared steps

CClientOptions CItemWorkers::LoadOptions() const
{
    CClientOptions options = m_context.userHive != nullptr && m_context.secrets != nullptr
        ? CClientOptions(*m_context.userHive, *m_context.secrets)
        : CClientOptions();
    QString status;
    options.Load(status);
    return options;
}

CDirectoryCache* CItemWorkers::CachedProject(const QString& project)
{
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return nullptr;
    if (!cache->ProjectExists(project)) {
        WriteOutput(QStringLiteral("File or project not found"), 0);
        return nullptr;
    }
    return cache;
}

bool CItemWorkers::EnsureWorkingFolder(CDirectoryCache& cache, const QString& project, QWidget* parent)
{
    return ::EnsureWorkingFolder(cache, project, *m_context.dialogs, parent);
}

bool CItemWorkers::CreateFolder(const QString& path, bool isFile)
{
    return CreateLocalFolder(
        path, isFile, [this](const QString& text, int kind) { WriteOutput(text, kind); });
}

CCheckOutHolder CItemWorkers::Holder() const
{
    return m_context.holder ? m_context.holder() : CCheckOutHolder {};
}

void CItemWorkers::WriteOutput(const QString& text, int kind) const
{
    if (m_context.writeOutput)
        m_context.writeOutput(text, kind);
}

void CItemWorkers::RefreshGroups(const CItemGroupMap& groups) const
{
    if (m_context.refreshListForItemGroups)
        m_context.refreshListForItemGroups(groups);
}

void CItemWorkers::OfferComment(const QString& comment) const
{
    if (m_context.offerCheckOutComment)
        m_context.offerCheckOutComment(comment);
}

void CItemWorkers::Deploy(const COperationResultArray& results, QWidget* parent) const
{
    if (m_context.deployCheckedInFiles)
        m_context.deployCheckedInFiles(results, parent);
}

bool CItemWorkers::EnsureWorkingFoldersOfItems(
    const QStringList& serverPaths, CItemGroupMap& groups, QWidget* parent)
{
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return false;
    GroupItemsByProject(serverPaths, {}, {}, groups);
    bool ensured = true;
    groups.ForEach([&](const QString&, const CItemEntryArray& group) {
        ensured = ensured && EnsureWorkingFolder(*cache, group.front().project, parent);
    });
    return ensured;
}

// ---------------------------------------------------------------------------------------------------
// Get Latest Version

bool CItemWorkers::GetLatestVersionOfFiles(
    const QString& project, const QStringList& names, bool fixedTarget, QWidget* parent)
{
    if (names.isEmpty())
        return false;
    const bool single = names.size() == 1;
    CDirectoryCache* cache = CachedProject(project);
    if (cache == nullptr || !EnsureWorkingFolder(*cache, project, parent))
        return false;
    const QString workingFolder = cache->GetWorkingFolder(project);
    QString target = single ? CGlobalFunctions::JoinLocalPath(workingFolder, names.first()) : workingFolder;

    const CClientOptions options = LoadOptions();
    CGetOptions get = GetOptionsOf(options);
    if (ShouldShowCommandDialog(CommandDialogKind::ListGetLatest, options, m_context.keyboard)) {
        CGetDialogValues values = GetDialogValues(
            get, CommandDialogOption(CommandDialogKind::ListGetLatest, options), 0, fixedTarget);
        values.mode = single ? 0 : 1;
        values.itemPath = project;
        values.defaultFolder = workingFolder;
        values.fileName = names.first();
        if (!m_context.dialogs->AskGet(values, parent))
            return false;
        target = values.localPath;
        TakeGetChoices(values, get);
    }
    if (!CreateFolder(target, single))
        return false;

    CRunnerItemLists lists;
    BuildFileItemLists(*cache, project, target, single, names, lists);
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_context.runner->GetFiles(lists.serverPaths, lists.itemIds, lists.IdsKnown(),
        lists.localPaths, get, cancelled, message, results);
    return OperationSucceeded(result, cancelled);
}

bool CItemWorkers::GetLatestVersionOfProject(const QString& project, bool fixedTarget, QWidget* parent)
{
    CDirectoryCache* cache = CachedProject(project);
    if (cache == nullptr || !EnsureWorkingFolder(*cache, project, parent))
        return false;
    QString target = cache->GetWorkingFolder(project);

    const CClientOptions options = LoadOptions();
    CGetOptions get = GetOptionsOf(options);
    int recursive = options.GetRecursive();
    int buildTree = 0;
    if (ShouldShowCommandDialog(CommandDialogKind::TreeGetLatest, options, m_context.keyboard)) {
        CGetDialogValues values = GetDialogValues(
            get, CommandDialogOption(CommandDialogKind::TreeGetLatest, options), recursive, fixedTarget);
        values.mode = 2;
        values.itemPath = project;
        values.defaultFolder = target;
        if (!m_context.dialogs->AskGet(values, parent))
            return false;
        target = values.localPath;
        TakeGetChoices(values, get);
        recursive = values.recursive;
        buildTree = values.buildTree;
    }
    if (!CreateFolder(target, false))
        return false;

    const uint64_t projectId = cache->GetProjectId(project);
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_context.runner->GetProject(project, projectId, projectId != 0 ? 1 : 0, target,
        recursive, buildTree, get, cancelled, message, results);
    return OperationSucceeded(result, cancelled);
}

bool CItemWorkers::GetProjectAtVersion(
    const QString& project, uint64_t projectId, uint64_t version, bool fixedTarget, QWidget* parent)
{
    return GetProjectAsItWas(project, projectId, fixedTarget, parent,
        [&](const QString& target, int recursive, const CGetOptions& get, int& cancelled, QString& message,
            COperationResultArray& results) {
            return m_context.runner->GetProjectAtVersion(project, projectId, projectId != 0 ? 1 : 0, target,
                version, recursive, get, cancelled, message, results);
        });
}

bool CItemWorkers::GetProjectAtLabel(const QString& project, uint64_t projectId, uint64_t firstLabelValue,
    uint64_t secondLabelValue, bool fixedTarget, QWidget* parent)
{
    return GetProjectAsItWas(project, projectId, fixedTarget, parent,
        [&](const QString& target, int recursive, const CGetOptions& get, int& cancelled, QString& message,
            COperationResultArray& results) {
            return m_context.runner->GetProjectByLabel(firstLabelValue, secondLabelValue, project, target,
                recursive, get, cancelled, message, results);
        });
}

bool CItemWorkers::GetProjectAsItWas(
    const QString& project, uint64_t projectId, bool fixedTarget, QWidget* parent, const ProjectGet& run)
{
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return false;
    QString target;
    if (!ResolveItemLocalFolder(
            *cache, project, projectId, false, WorkingFolderGuardFor(*cache, parent), target)
        || target.isEmpty())
        return false;

    const CClientOptions options = LoadOptions();
    CGetOptions get = GetOptionsOf(options);
    int recursive = options.GetRecursive();
    if (ShouldShowCommandDialog(CommandDialogKind::TreeGetLatest, options, m_context.keyboard)) {
        CGetDialogValues values = GetDialogValues(
            get, CommandDialogOption(CommandDialogKind::TreeGetLatest, options), recursive, fixedTarget);
        values.mode = 3;
        values.itemPath = project;
        values.defaultFolder = target;
        if (!m_context.dialogs->AskGet(values, parent))
            return false;
        target = values.localPath;
        TakeGetChoices(values, get);
        recursive = values.recursive;
    }
    if (!CreateFolder(target, false))
        return false;
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = run(target, recursive, get, cancelled, message, results);
    return OperationSucceeded(result, cancelled);
}

bool CItemWorkers::GetLatestVersionOfItems(const QStringList& serverPaths, bool fixedTarget, QWidget* parent)
{
    if (serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    if (!EnsureWorkingFoldersOfItems(serverPaths, groups, parent))
        return false;
    CGetOptions get;
    if (!AskItemListGet(fixedTarget, parent, get))
        return false;
    CRunnerItemLists lists;
    if (!BuildItemListsFromGroups(*m_context.cache(), groups, true, LocalPathMode::WorkingFolder, Holder(),
            lists, m_context.writeOutput))
        return false;
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_context.runner->GetFiles(lists.serverPaths, lists.itemIds, lists.IdsKnown(),
        lists.localPaths, get, cancelled, message, results);
    if (!OperationSucceeded(result, cancelled))
        return false;
    RefreshGroups(groups);
    return true;
}

bool CItemWorkers::GetItemsAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    const std::vector<uint64_t>& versions, bool fixedTarget, QWidget* parent)
{
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr || serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    if (!ResolveLocalFoldersOfItems(
            *cache, serverPaths, itemIds, versions, groups, WorkingFolderGuardFor(*cache, parent)))
        return false;
    CGetOptions get;
    if (!AskItemListGet(fixedTarget, parent, get))
        return false;
    CRunnerItemLists lists;
    if (!BuildItemListsFromGroups(
            *cache, groups, true, LocalPathMode::ResolvedFolder, Holder(), lists, m_context.writeOutput))
        return false;
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_context.runner->GetFilesAtVersions(lists.serverPaths, lists.itemIds,
        lists.secondValues, lists.IdsKnown(), lists.localPaths, get, cancelled, message, results);
    if (!OperationSucceeded(result, cancelled))
        return false;
    RefreshGroups(groups);
    return true;
}

bool CItemWorkers::AskItemListGet(bool fixedTarget, QWidget* parent, CGetOptions& get)
{
    const CClientOptions options = LoadOptions();
    get = GetOptionsOf(options);
    if (!ShouldShowCommandDialog(CommandDialogKind::ListGetLatest, options, m_context.keyboard))
        return true;
    CGetDialogValues values = GetDialogValues(
        get, CommandDialogOption(CommandDialogKind::ListGetLatest, options), 0, fixedTarget);
    values.mode = 1;
    if (!m_context.dialogs->AskGet(values, parent))
        return false;
    TakeGetChoices(values, get);
    return true;
}

WorkingFolderGuard CItemWorkers::WorkingFolderGuardFor(CDirectoryCache& cache, QWidget* parent)
{
    return [this, &cache, parent](
               const QString& project) { return EnsureWorkingFolder(cache, project, parent); };
}

// ---------------------------------------------------------------------------------------------------
// Check Out

bool CItemWorkers::CheckOutProject(const QString& project, bool fixedTarget, QWidget* parent)
{
    CDirectoryCache* cache = CachedProject(project);
    if (cache == nullptr || !EnsureWorkingFolder(*cache, project, parent))
        return false;
    QString target = cache->GetWorkingFolder(project);

    const CClientOptions options = LoadOptions();
    CGetOptions get = GetOptionsOf(options);
    int exclusive = options.GetRequestExclusiveLocks();
    QString comment;
    int dontGetLocalCopy = 0;
    int recursive = options.GetRecursive();
    int buildTree = 0;
    if (ShouldShowCommandDialog(CommandDialogKind::TreeCheckOut, options, m_context.keyboard)) {
        CCheckOutDialogValues values = CheckOutDialogValues(get, exclusive,
            CommandDialogOption(CommandDialogKind::TreeCheckOut, options), false, recursive, fixedTarget);
        values.mode = 2;
        values.itemPath = project;
        values.defaultFolder = target;
        if (!m_context.dialogs->AskCheckOut(values, parent))
            return false;
        TakeCheckOutChoices(values, get);
        target = values.localPath;
        exclusive = values.exclusiveLock;
        dontGetLocalCopy = values.dontGetLocalCopy;
        comment = values.comment;
        recursive = values.recursive;
        buildTree = values.buildTree;
        if (dontGetLocalCopy != 0 && !CreateFolder(target, false))
            return false;
    }
    const uint64_t projectId = cache->GetProjectId(project);
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_context.runner->CheckOutProject(project, projectId, projectId != 0 ? 1 : 0, target,
        comment, exclusive, dontGetLocalCopy, recursive, buildTree, get, cancelled, message, results);
    if (!OperationSucceeded(result, cancelled))
        return false;
    OfferComment(comment);
    return true;
}

bool CItemWorkers::CheckOutFiles(const QString& project, const QStringList& names,
    COperationResultArray& results, bool disableNoLocalCopy, bool fixedTarget, QWidget* parent)
{
    if (names.isEmpty())
        return false;
    const bool single = names.size() == 1;
    CDirectoryCache* cache = CachedProject(project);
    if (cache == nullptr || !EnsureWorkingFolder(*cache, project, parent))
        return false;
    const QString workingFolder = cache->GetWorkingFolder(project);
    QString target = single ? CGlobalFunctions::JoinLocalPath(workingFolder, names.first()) : workingFolder;

    const CClientOptions options = LoadOptions();
    CGetOptions get = GetOptionsOf(options);
    int exclusive = options.GetRequestExclusiveLocks();
    QString comment;
    int dontGetLocalCopy = 0;
    if (ShouldShowCommandDialog(CommandDialogKind::ListCheckOut, options, m_context.keyboard)) {
        CCheckOutDialogValues values = CheckOutDialogValues(get, exclusive,
            CommandDialogOption(CommandDialogKind::ListCheckOut, options), disableNoLocalCopy, 0,
            fixedTarget);
        values.mode = single ? 0 : 1;
        values.itemPath = project;
        values.defaultFolder = workingFolder;
        values.fileName = names.first();
        if (!m_context.dialogs->AskCheckOut(values, parent))
            return false;
        TakeCheckOutChoices(values, get);
        target = values.localPath;
        exclusive = values.exclusiveLock;
        dontGetLocalCopy = values.dontGetLocalCopy;
        comment = values.comment;
        if (dontGetLocalCopy != 0 && !CreateFolder(target, single))
            return false;
    }
    CRunnerItemLists lists;
    BuildFileItemLists(*cache, project, target, single, names, lists);
    int cancelled = 0;
    QString message;
    const int result = m_context.runner->CheckOutFiles(lists.serverPaths, lists.itemIds, lists.IdsKnown(),
        lists.localPaths, exclusive, comment, dontGetLocalCopy, get, cancelled, message, results);
    if (!OperationSucceeded(result, cancelled))
        return false;
    OfferComment(comment);
    return true;
}

bool CItemWorkers::CheckOutItems(const QStringList& serverPaths, COperationResultArray& results,
    bool disableNoLocalCopy, bool fixedTarget, QWidget* parent)
{
    if (serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    if (!EnsureWorkingFoldersOfItems(serverPaths, groups, parent))
        return false;

    const CClientOptions options = LoadOptions();
    CGetOptions get = GetOptionsOf(options);
    int exclusive = options.GetRequestExclusiveLocks();
    QString comment;
    int dontGetLocalCopy = 0;
    if (ShouldShowCommandDialog(CommandDialogKind::ListCheckOut, options, m_context.keyboard)) {
        CCheckOutDialogValues values = CheckOutDialogValues(get, exclusive,
            CommandDialogOption(CommandDialogKind::ListCheckOut, options), disableNoLocalCopy, 0,
            fixedTarget);
        values.mode = 1;
        if (!m_context.dialogs->AskCheckOut(values, parent))
            return false;
        TakeCheckOutChoices(values, get);
        exclusive = values.exclusiveLock;
        dontGetLocalCopy = values.dontGetLocalCopy;
        comment = values.comment;
    }
    CRunnerItemLists lists;
    if (!BuildItemListsFromGroups(*m_context.cache(), groups, dontGetLocalCopy == 0,
            LocalPathMode::CheckOutTarget, Holder(), lists, m_context.writeOutput))
        return false;
    int cancelled = 0;
    QString message;
    const int result = m_context.runner->CheckOutFiles(lists.serverPaths, lists.itemIds, lists.IdsKnown(),
        lists.localPaths, exclusive, comment, dontGetLocalCopy, get, cancelled, message, results);
    if (!OperationSucceeded(result, cancelled))
        return false;
    RefreshGroups(groups);
    OfferComment(comment);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Undo Check Out

bool CItemWorkers::UndoCheckOutOfProject(const QString& project, QWidget* parent)
{
    CDirectoryCache* cache = CachedProject(project);
    if (cache == nullptr || !EnsureWorkingFolder(*cache, project, parent))
        return false;
    const CClientOptions options = LoadOptions();
    int localCopy = LocalCopyReplace;
    int recursive = options.GetRecursive();
    int overrideWorkingFolders = 0;
    if (ShouldShowCommandDialog(CommandDialogKind::TreeUndoCheckOut, options, m_context.keyboard)) {
        CUndoCheckOutDialogValues values;
        values.mode = 2;
        values.itemPath = project;
        values.localCopy = localCopy;
        values.showAlways = CommandDialogOption(CommandDialogKind::TreeUndoCheckOut, options);
        values.recursive = recursive;
        if (!m_context.dialogs->AskUndoCheckOut(values, parent))
            return false;
        localCopy = values.localCopy;
        recursive = values.recursive;
        overrideWorkingFolders = values.overrideWorkingFolders;
    }
    const uint64_t projectId = cache->GetProjectId(project);
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_context.runner->UndoCheckOutProject(project, projectId, projectId != 0 ? 1 : 0,
        cache->GetWorkingFolder(project), recursive, overrideWorkingFolders, localCopy,
        ChangedFileMode(options), options.GetReadOnlyFlagForNotCheckout(), GetOptionsOf(options), cancelled,
        message, results);
    return OperationSucceeded(result, cancelled);
}

bool CItemWorkers::AskUndoOfFiles(
    const QString& itemPath, const QString& fileName, int mode, QWidget* parent, int& localCopy)
{
    const CClientOptions options = LoadOptions();
    localCopy = LocalCopyReplace;
    if (!ShouldShowCommandDialog(CommandDialogKind::ListUndoCheckOut, options, m_context.keyboard))
        return true;
    CUndoCheckOutDialogValues values;
    values.mode = mode;
    values.itemPath = itemPath;
    values.fileName = fileName;
    values.localCopy = localCopy;
    values.showAlways = CommandDialogOption(CommandDialogKind::ListUndoCheckOut, options);
    if (!m_context.dialogs->AskUndoCheckOut(values, parent))
        return false;
    localCopy = values.localCopy;
    return true;
}

int CItemWorkers::UndoFileLists(const CRunnerItemLists& lists, const CClientOptions& options, int localCopy)
{
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_context.runner->UndoCheckOutFiles(lists.serverPaths, lists.itemIds, lists.IdsKnown(),
        lists.localPaths, localCopy, ChangedFileMode(options), options.GetReadOnlyFlagForNotCheckout(),
        GetOptionsOf(options), cancelled, message, results);
    return OperationSucceeded(result, cancelled) ? 0 : (result != 0 ? result : OperationResult::Canceled);
}

bool CItemWorkers::UndoCheckOutOfFiles(const QString& project, const QStringList& names, QWidget* parent)
{
    if (names.isEmpty())
        return false;
    CDirectoryCache* cache = CachedProject(project);
    if (cache == nullptr || !EnsureWorkingFolder(*cache, project, parent))
        return false;
    int localCopy = LocalCopyReplace;
    if (!AskUndoOfFiles(project, names.first(), names.size() == 1 ? 0 : 1, parent, localCopy))
        return false;
    CRunnerItemLists lists;
    BuildUndoFileItemLists(*cache, project, names, Holder(), lists);
    return UndoFileLists(lists, LoadOptions(), localCopy) == 0;
}

bool CItemWorkers::UndoCheckOutOfItems(const QStringList& serverPaths, QWidget* parent)
{
    if (serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    if (!EnsureWorkingFoldersOfItems(serverPaths, groups, parent))
        return false;
    int localCopy = LocalCopyReplace;
    if (!AskUndoOfFiles(QString(), QString(), 1, parent, localCopy))
        return false;
    CRunnerItemLists lists;
    if (!BuildItemListsFromGroups(*m_context.cache(), groups, false, LocalPathMode::CheckOutOrWorkingFolder,
            Holder(), lists, m_context.writeOutput))
        return false;
    if (UndoFileLists(lists, LoadOptions(), localCopy) != 0)
        return false;
    RefreshGroups(groups);
    return true;
}

bool CItemWorkers::UndoCheckOutOfPendingItems(const QStringList& serverPaths,
    const std::vector<uint64_t>& itemIds, const QStringList& localPaths, QWidget* parent)
{
    if (serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    GroupItemsByProject(serverPaths, itemIds, {}, groups);
    int localCopy = LocalCopyReplace;
    if (!AskUndoOfFiles(QString(), serverPaths.first(), serverPaths.size() == 1 ? 0 : 1, parent, localCopy))
        return false;
    CRunnerItemLists lists;
    lists.serverPaths = serverPaths;
    lists.itemIds = itemIds;
    lists.localPaths = localPaths;
    if (UndoFileLists(lists, LoadOptions(), localCopy) != 0)
        return false;
    RefreshGroups(groups);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Check In

namespace {

CCheckInDialogValues CheckInDialogValues(const CClientOptions& options, int mode, const QString& itemPath,
    const QStringList& names, int recursive, bool fixed, const QString& fixedFolder)
{
    CCheckInDialogValues values;
    values.mode = mode;
    values.itemPath = itemPath;
    values.itemNames = names;
    values.keepCheckedOut = options.GetAlwaysKeepCheckout();
    values.removeLocalCopy = options.GetRemoveLocalAfterCheckin();
    values.recursive = recursive;
    values.fixed = fixed;
    values.fixedFolder = fixedFolder;
    return values;
}

} // namespace

int CItemWorkers::CheckInFileLists(const CRunnerItemLists& lists, const CClientOptions& options,
    int keepCheckedOut, int removeLocal, const QString& comment, COperationResultArray& results)
{
    int cancelled = 0;
    QString message;
    const int result = m_context.runner->CheckInFiles(lists.serverPaths, lists.itemIds, lists.IdsKnown(),
        lists.localPaths, keepCheckedOut, removeLocal, options.GetCompareFilesBy(), options.GetEolStyle(),
        options.GetReadOnlyFlagForNotCheckout(), options.GetSetFileTime(), options.GetCheckInUnchangedFiles(),
        comment, cancelled, message, results);
    return OperationSucceeded(result, cancelled) ? 0 : (result != 0 ? result : OperationResult::Canceled);
}

bool CItemWorkers::CheckInProject(
    const QString& project, bool fixedSource, const QString& fixedFolder, QWidget* parent)
{
    CDirectoryCache* cache = CachedProject(project);
    if (cache == nullptr)
        return false;
    const CClientOptions options = LoadOptions();
    CCheckInDialogValues values
        = CheckInDialogValues(options, 2, project, {}, options.GetRecursive(), fixedSource, fixedFolder);
    if (!m_context.dialogs->AskCheckIn(values, parent))
        return false;
    const uint64_t projectId = cache->GetProjectId(project);
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_context.runner->CheckInProject(project, projectId, projectId != 0 ? 1 : 0,
        values.localPath, values.recursive, values.overrideWorkingFolders, values.keepCheckedOut,
        values.removeLocalCopy, options.GetCompareFilesBy(), options.GetEolStyle(),
        options.GetReadOnlyFlagForNotCheckout(), options.GetSetFileTime(), options.GetCheckInUnchangedFiles(),
        values.comment, cancelled, message, results);
    Deploy(results, m_context.mainWindow);
    return OperationSucceeded(result, cancelled);
}

bool CItemWorkers::CheckInFiles(
    const QString& project, const QStringList& names, bool fixedSource, QWidget* parent)
{
    if (names.isEmpty())
        return false;
    const int mode = names.size() == 1 ? 0 : 1;
    CDirectoryCache* cache = CachedProject(project);
    if (cache == nullptr)
        return false;
    const CClientOptions options = LoadOptions();
    CCheckInDialogValues values
        = CheckInDialogValues(options, mode, project, names, 0, fixedSource, QString());
    if (!m_context.dialogs->AskCheckIn(values, parent))
        return false;
    CRunnerItemLists lists;
    BuildFileItemLists(*cache, project, values.localPath, mode == 0, names, lists);
    COperationResultArray results;
    const int result = CheckInFileLists(
        lists, options, values.keepCheckedOut, values.removeLocalCopy, values.comment, results);
    Deploy(results, m_context.mainWindow);
    return result == 0;
}

bool CItemWorkers::CheckInItems(const QStringList& serverPaths, bool fixedSource, QWidget* parent)
{
    if (serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    if (!EnsureWorkingFoldersOfItems(serverPaths, groups, parent))
        return false;
    const CClientOptions options = LoadOptions();
    CCheckInDialogValues values = CheckInDialogValues(options, 1, QString(), {}, 0, fixedSource, QString());
    if (!m_context.dialogs->AskCheckIn(values, parent))
        return false;
    CRunnerItemLists lists;
    if (!BuildItemListsFromGroups(*m_context.cache(), groups, false, LocalPathMode::CheckOutOrWorkingFolder,
            Holder(), lists, m_context.writeOutput))
        return false;
    COperationResultArray results;
    const int result = CheckInFileLists(
        lists, options, values.keepCheckedOut, values.removeLocalCopy, values.comment, results);
    if (result == 0)
        RefreshGroups(groups);
    Deploy(results, parent);
    return result == 0;
}

bool CItemWorkers::CheckInPendingItems(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    const QStringList& localPaths, const QString& comment, bool keepCheckedOut, QWidget* parent)
{
    if (serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    GroupItemsByProject(serverPaths, itemIds, {}, groups);
    const CClientOptions options = LoadOptions();
    CRunnerItemLists lists;
    lists.serverPaths = serverPaths;
    lists.itemIds = itemIds;
    lists.localPaths = localPaths;
    COperationResultArray results;
    const int result = CheckInFileLists(
        lists, options, keepCheckedOut ? 1 : 0, options.GetRemoveLocalAfterCheckin(), comment, results);
    if (result == 0)
        RefreshGroups(groups);
    Deploy(results, parent);
    return result == 0;
}
