/*
 * Undoes check-outs for a whole project, for files of one project, for a list of server paths, and
 * for pending items whose ids and local paths the caller supplies. Each worker asks the dialog
 * when the options and keyboard call for it and then makes one runner call; a cancelled dialog
 * ends the work before the runner is reached. The three file forms share one dialog step and one
 * runner step, and differ in how they build the item lists and whether they refresh the affected
 * groups.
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

// Any nonzero option value becomes 1 and zero becomes 2, so the runner never receives 0 here.
int ChangedFileMode(const CClientOptions& options)
{
    return options.GetUndoCheckOutChangedFile() != 0 ? 1 : 2;
}

constexpr int LocalCopyReplace = 1;

} // namespace

bool CItemWorkers::UndoCheckOutOfProject(const QString& project, QWidget* parent)
{
    CDirectoryCache* cache = CachedProject(project);
    // Must come before the runner call, because the working folder read from the cache further
    // down is sent as the project's local path.
    if (cache == nullptr || !EnsureWorkingFolder(*cache, project, parent))
        return false;
    const CClientOptions options = LoadOptions();
    // These three values go to the runner unchanged when the dialog is skipped; otherwise the
    // dialog's answers replace them.
    int localCopy = LocalCopyReplace;
    int recursive = options.GetRecursive();
    int overrideWorkingFolders = 0;
    if (ShouldShowCommandDialog(CommandDialogKind::TreeUndoCheckOut, options, m_context.keyboard)) {
        CUndoCheckOutDialogValues values;
        // Mode 2 is the project form of the dialog; the file workers pass 0 for one file and 1 for
        // several.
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
    // An id of 0 goes out with an id-known flag of 0: id 57 is sent as 57 and 1, a project without
    // an id as 0 and 0.
    const int result = m_context.runner->UndoCheckOutProject(project, projectId, projectId != 0 ? 1 : 0,
        cache->GetWorkingFolder(project), recursive, overrideWorkingFolders, localCopy,
        ChangedFileMode(options), options.GetReadOnlyFlagForNotCheckout(), GetOptionsOf(options), cancelled,
        message, results);
    return OperationSucceeded(result, cancelled);
}

// Returns false only when the user cancels; a dialog that need not be shown counts as consent.
// localCopy is overwritten before any return, so a value the caller put in it is lost.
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

// Returns 0 for success and a nonzero code otherwise, the reverse of the bool workers, so callers
// must compare the result with 0.
int CItemWorkers::UndoFileLists(const CRunnerItemLists& lists, const CClientOptions& options, int localCopy)
{
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_context.runner->UndoCheckOutFiles(lists.serverPaths, lists.itemIds, lists.IdsKnown(),
        lists.localPaths, localCopy, ChangedFileMode(options), options.GetReadOnlyFlagForNotCheckout(),
        GetOptionsOf(options), cancelled, message, results);
    // A result of 0 that OperationSucceeded still refuses, as after a cancel, is turned into
    // Canceled; passing the 0 on would look like success to the callers.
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
    // The dialog is given only the first name; with several files, mode 1 tells it that the name
    // stands for more than one.
    if (!AskUndoOfFiles(project, names.first(), names.size() == 1 ? 0 : 1, parent, localCopy))
        return false;
    CRunnerItemLists lists;
    BuildUndoFileItemLists(*cache, project, names, Holder(), lists);
    // The options are loaded again after the dialog has closed, so the runner works with the
    // values stored at that moment.
    return UndoFileLists(lists, LoadOptions(), localCopy) == 0;
}

bool CItemWorkers::UndoCheckOutOfItems(const QStringList& serverPaths, QWidget* parent)
{
    if (serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    // The groups filled here are used twice: to build the runner's lists, and to refresh after
    // success.
    if (!EnsureWorkingFoldersOfItems(serverPaths, groups, parent))
        return false;
    int localCopy = LocalCopyReplace;
    // Uses the several-files mode with no path or name, even when the list holds a single item.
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

// Sends the caller's ids and local paths as they are, with no cache lookup or working folder
// check. The three lists must run in parallel: position i in each has to describe the same item.
bool CItemWorkers::UndoCheckOutOfPendingItems(const QStringList& serverPaths,
    const std::vector<uint64_t>& itemIds, const QStringList& localPaths, QWidget* parent)
{
    if (serverPaths.isEmpty())
        return false;
    CItemGroupMap groups;
    // The groups only drive the refresh at the end; the runner's lists come straight from the
    // parameters.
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
