/*
 * Checks in a project, files of one project, or items spread over several. Where a dialog is
 * shown, it starts from the client options and its answers go to the runner; CheckInPendingItems
 * shows none, as its caller already brings the comment and the choice to keep files checked out.
 * The file routes meet in CheckInFileLists, which folds the runner's result and cancelled flag
 * into one code, while CheckInProject calls the runner directly. Once the runner has been called,
 * the results go to Deploy whether or not the check-in succeeded.
 */
#include "commands/item_workers.h"

#include "commands/item_dialogs.h"
#include "commands/item_runner.h"
#include "commands/item_worker_options.h"
#include "commands/show_dialog_rule.h"
#include "commands/working_folder_check.h"
#include "foundation/global_functions.h"
#include "operations/operation_result_codes.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

namespace {

// The mode tells the dialog what is checked in: 0 for one file, 1 for several, 2 for a project.
// File check-ins pass 0 for recursive, as only a project has levels below it.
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

// Returns 0 only for a success. A rejected result other than 0 comes back unchanged, so 5 stays 5;
// a result of 0 that is rejected because of the cancelled flag comes back as Canceled. Callers can
// therefore test the return value alone. An empty chosenFolder means the user picked no folder for
// these files.
int CItemWorkers::CheckInFileLists(const CRunnerItemLists& lists, const CClientOptions& options,
    int keepCheckedOut, int removeLocal, const QString& comment, COperationResultArray& results,
    const QString& chosenFolder)
{
    int cancelled = 0;
    QString message;
    const int result = m_context.runner->CheckInFiles(lists.serverPaths, lists.itemIds, lists.IdsKnown(),
        lists.localPaths, keepCheckedOut, removeLocal, options.GetCompareFilesBy(), options.GetEolStyle(),
        options.GetReadOnlyFlagForNotCheckout(), options.GetSetFileTime(), options.GetCheckInUnchangedFiles(),
        comment, cancelled, message, results, chosenFolder);
    return OperationSucceeded(result, cancelled) ? 0 : (result != 0 ? result : OperationResult::Canceled);
}

bool CItemWorkers::CheckInProject(
    const QString& project, bool fixedSource, const QString& fixedFolder, QWidget* parent)
{
    CDirectoryCache* cache = CachedProject(project);
    if (cache == nullptr)
        return false;
    const CClientOptions options = LoadOptions();
    // These values go in as defaults and come back as the user's choices, so the runner call below
    // reads them from here. Settings the dialog does not hold, such as the end-of-line style,
    // still come from the options.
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
    // Stands before the success test so that the results of a failed or cancelled check-in are
    // passed on too.
    Deploy(results, m_context.mainWindow);
    return OperationSucceeded(result, cancelled);
}

bool CItemWorkers::CheckInFiles(
    const QString& project, const QStringList& names, bool fixedSource, QWidget* parent)
{
    if (names.isEmpty())
        return false;
    // One name gives mode 0, where the dialog's local path is the file itself; more names give
    // mode 1, where it is their folder.
    const int mode = names.size() == 1 ? 0 : 1;
    CDirectoryCache* cache = CachedProject(project);
    if (cache == nullptr)
        return false;
    const CClientOptions options = LoadOptions();
    CCheckInDialogValues values
        = CheckInDialogValues(options, mode, project, names, 0, fixedSource, QString());
    if (!m_context.dialogs->AskCheckIn(values, parent))
        return false;
    // The lists are built after the dialog because the user may have changed the local path. In
    // mode 0 the folder is cut from the file's path: /work/app/a.cpp gives /work/app.
    CRunnerItemLists lists;
    BuildFileItemLists(*cache, project, values.localPath, mode == 0, names, lists);
    // The From the dialog gave back (a file for one file, else a folder) is the user's choice.
    const QString chosenFolder
        = mode == 0 ? values.localPath.left(values.localPath.lastIndexOf(u'/')) : values.localPath;
    COperationResultArray results;
    const int result = CheckInFileLists(
        lists, options, values.keepCheckedOut, values.removeLocalCopy, values.comment, results, chosenFolder);
    Deploy(results, m_context.mainWindow);
    return result == 0;
}

// The paths may belong to different projects, so they are grouped, and the working folders are
// settled before the dialog opens.
bool CItemWorkers::CheckInItems(const QStringList& serverPaths, bool fixedSource, QWidget* parent)
{
    if (serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    if (!EnsureWorkingFoldersOfItems(serverPaths, groups, parent))
        return false;
    const CClientOptions options = LoadOptions();
    // Mode 1 is used even for a single path, with no project or names, since the items need not
    // share a project.
    CCheckInDialogValues values = CheckInDialogValues(options, 1, QString(), {}, 0, fixedSource, QString());
    if (!m_context.dialogs->AskCheckIn(values, parent))
        return false;
    // The dialog's local path is not used here. Each item's local path is worked out from its
    // group, which is why no chosen folder is passed on. If the lists cannot be built, the runner
    // is not called.
    CRunnerItemLists lists;
    if (!BuildItemListsFromGroups(*m_context.cache(), groups, false, LocalPathMode::CheckOutOrWorkingFolder,
            Holder(), lists, m_context.writeOutput))
        return false;
    COperationResultArray results;
    const int result = CheckInFileLists(
        lists, options, values.keepCheckedOut, values.removeLocalCopy, values.comment, results, QString());
    // Only a successful check-in refreshes the groups, and it does so before the results are
    // deployed.
    if (result == 0)
        RefreshGroups(groups);
    Deploy(results, parent);
    return result == 0;
}

// The server paths, ids and local paths go to the runner as given, so the caller must keep them in
// the same order.
bool CItemWorkers::CheckInPendingItems(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    const QStringList& localPaths, const QString& comment, bool keepCheckedOut, QWidget* parent)
{
    if (serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    // The groups serve only the refresh after a success; the runner gets the flat lists.
    GroupItemsByProject(serverPaths, itemIds, {}, groups);
    const CClientOptions options = LoadOptions();
    CRunnerItemLists lists;
    lists.serverPaths = serverPaths;
    lists.itemIds = itemIds;
    lists.localPaths = localPaths;
    COperationResultArray results;
    const int result = CheckInFileLists(lists, options, keepCheckedOut ? 1 : 0,
        options.GetRemoveLocalAfterCheckin(), comment, results, QString());
    if (result == 0)
        RefreshGroups(groups);
    Deploy(results, parent);
    return result == 0;
}
