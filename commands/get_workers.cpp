/*
 * Runs the get commands for files, whole projects, earlier states of a project and lists of items.
 * The gets share one order: settle the local folders, load the options, ask the Get dialog if the
 * display rule calls for it, run the operation, and turn its result and cancelled flag into true
 * or false. False also covers a missing cache and a declined dialog. GetProjectAtVersion and
 * GetProjectAtLabel share GetProjectAsItWas, and the two item-list gets share AskItemListGet.
 * Dialog choices go into a local copy of the get options, and nothing here saves them.
 */
#include "commands/item_workers.h"

#include "commands/get_dialog_choices.h"
#include "commands/item_dialogs.h"
#include "commands/item_local_folders.h"
#include "commands/item_runner.h"
#include "commands/item_worker_options.h"
#include "commands/show_dialog_rule.h"
#include "commands/working_folder_check.h"
#include "foundation/global_functions.h"
#include "operations/operation_result_codes.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

bool CItemWorkers::GetLatestVersionOfFiles(
    const QString& project, const QStringList& names, bool fixedTarget, QWidget* parent)
{
    if (names.isEmpty())
        return false;
    // Decides what target means from here on: for the one name "a.txt" it is the file's path
    // inside the working folder, for two or more names it is the working folder itself.
    const bool single = names.size() == 1;
    CDirectoryCache* cache = CachedProject(project);
    // The working folder is ensured first, so that GetWorkingFolder below has one to return.
    if (cache == nullptr || !EnsureWorkingFolder(*cache, project, parent))
        return false;
    const QString workingFolder = cache->GetWorkingFolder(project);
    QString target = single ? CGlobalFunctions::JoinLocalPath(workingFolder, names.first()) : workingFolder;

    const CClientOptions options = LoadOptions();
    CGetOptions get = GetOptionsOf(options);
    if (ShouldShowCommandDialog(CommandDialogKind::ListGetLatest, options, m_context.keyboard)) {
        CGetDialogValues values = GetDialogValuesOf(
            get, CommandDialogOption(CommandDialogKind::ListGetLatest, options), 0, fixedTarget);
        values.mode = single ? 0 : 1;
        values.itemPath = project;
        values.defaultFolder = workingFolder;
        values.fileName = names.first();
        if (!m_context.dialogs->AskGet(values, parent))
            return false;
        // The dialog's path replaces the default for this get only. With a single file it is again
        // used as a file path, since the steps below still pass single along with it.
        target = values.localPath;
        TakeGetChoices(values, get);
    }
    // single is passed because target then ends in a file name, which must not become a folder.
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
    // These values hold when the dialog is not shown. buildTree has no option read for it, so it
    // stays 0 unless the dialog sets it.
    int recursive = options.GetRecursive();
    int buildTree = 0;
    if (ShouldShowCommandDialog(CommandDialogKind::TreeGetLatest, options, m_context.keyboard)) {
        CGetDialogValues values = GetDialogValuesOf(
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

    // An id of 0 means that none is known; the flag passed after it is then 0 as well, so the
    // runner does not take 0 for a real id.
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
    // Capturing by reference is sound because GetProjectAsItWas calls the lambda before it returns
    // and does not keep it.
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
    // projectId serves here only to find the local folder; the get itself is made with the two
    // label values and the project path.
    return GetProjectAsItWas(project, projectId, fixedTarget, parent,
        [&](const QString& target, int recursive, const CGetOptions& get, int& cancelled, QString& message,
            COperationResultArray& results) {
            return m_context.runner->GetProjectByLabel(firstLabelValue, secondLabelValue, project, target,
                recursive, get, cancelled, message, results);
        });
}

// Common part of the gets of a project's earlier state. The caller's run makes the one call that
// differs; it comes last and is not reached when the folder cannot be resolved or created or the
// dialog is declined.
bool CItemWorkers::GetProjectAsItWas(
    const QString& project, uint64_t projectId, bool fixedTarget, QWidget* parent, const ProjectGet& run)
{
    // The project is not looked up with CachedProject as in the latest-version get; its folder is
    // resolved from the path and id instead.
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return false;
    QString target;
    // A resolve that succeeds but leaves target empty is refused too, so the dialog does not start
    // from an empty default folder.
    if (!ResolveItemLocalFolder(
            *cache, project, projectId, false, WorkingFolderGuardFor(*cache, parent), target)
        || target.isEmpty())
        return false;

    const CClientOptions options = LoadOptions();
    CGetOptions get = GetOptionsOf(options);
    int recursive = options.GetRecursive();
    if (ShouldShowCommandDialog(CommandDialogKind::TreeGetLatest, options, m_context.keyboard)) {
        CGetDialogValues values = GetDialogValuesOf(
            get, CommandDialogOption(CommandDialogKind::TreeGetLatest, options), recursive, fixedTarget);
        values.mode = 3;
        values.itemPath = project;
        values.defaultFolder = target;
        if (!m_context.dialogs->AskGet(values, parent))
            return false;
        target = values.localPath;
        TakeGetChoices(values, get);
        // buildTree is not taken over from the dialog, as run has no parameter for it.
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
    // Filled by the folder step and used twice afterwards: to build the runner's lists and, after
    // a successful get, to refresh.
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
    // Reached only after success, so a failed or cancelled get leaves the groups unrefreshed.
    RefreshGroups(groups);
    return true;
}

bool CItemWorkers::GetItemsAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    const std::vector<uint64_t>& versions, bool fixedTarget, QWidget* parent)
{
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr || serverPaths.isEmpty())
        return false;
    // The versions go in together with the paths and ids, so that each stays with its item while
    // the items are sorted into groups; they come out again as lists.secondValues.
    CItemGroupMap groups;
    if (!ResolveLocalFoldersOfItems(
            *cache, serverPaths, itemIds, versions, groups, WorkingFolderGuardFor(*cache, parent)))
        return false;
    CGetOptions get;
    if (!AskItemListGet(fixedTarget, parent, get))
        return false;
    CRunnerItemLists lists;
    // ResolvedFolder matches the step above, which resolved the folders into groups; the
    // latest-version get uses WorkingFolder after ensuring working folders instead. The two
    // choices must change together.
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

// Fills get for a list of items; false means that the user declined the dialog. The stored options
// are put in before the display rule is tested, so a true without a dialog leaves them in force.
bool CItemWorkers::AskItemListGet(bool fixedTarget, QWidget* parent, CGetOptions& get)
{
    const CClientOptions options = LoadOptions();
    get = GetOptionsOf(options);
    if (!ShouldShowCommandDialog(CommandDialogKind::ListGetLatest, options, m_context.keyboard))
        return true;
    CGetDialogValues values = GetDialogValuesOf(
        get, CommandDialogOption(CommandDialogKind::ListGetLatest, options), 0, fixedTarget);
    // No item path, default folder or file name is set, since the items can come from several
    // projects. For the same reason the dialog's localPath is not read, and the local paths come
    // from the groups.
    values.mode = 1;
    if (!m_context.dialogs->AskGet(values, parent))
        return false;
    TakeGetChoices(values, get);
    return true;
}

// The returned guard holds this and a reference to the cache, so it must not outlive either; the
// callers here pass it straight into a resolving call.
WorkingFolderGuard CItemWorkers::WorkingFolderGuardFor(CDirectoryCache& cache, QWidget* parent)
{
    return [this, &cache, parent](
               const QString& project) { return EnsureWorkingFolder(cache, project, parent); };
}
