/*
 * Checks out a project, files of one project, or items spread over several, in the same order each
 * time: settle the working folder, take starting values from the options, show the dialog if the
 * rule asks for it, then call the runner. Without the dialog the starting values are used as they
 * are, so each is set beforehand and the dialog only overwrites it. A missing folder, a cancelled
 * dialog or a failed preparation returns false before the runner is called. The comment goes to
 * OfferComment only after a success.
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

// Fills in what all three check-outs share. The caller adds the mode (0 for one file, 1 for
// several, 2 for a project) and any paths afterwards.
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

// What a Check Out dialog changes of the get options the check out runs with.
void TakeCheckOutChoices(const CCheckOutDialogValues& values, CGetOptions& get)
{
    // The reverse of the first three assignments in CheckOutDialogValues. A get option added there
    // has to be copied back here too, or the user's choice never reaches the runner.
    get.fileTimeMode = values.setFileTime;
    get.modifiedFileAction = values.replaceWritable;
    get.eolStyle = values.endOfLine;
}

} // namespace

bool CItemWorkers::CheckOutProject(const QString& project, bool fixedTarget, QWidget* parent)
{
    CDirectoryCache* cache = CachedProject(project);
    // The null test must come first, because the second half dereferences the cache. The working
    // folder is settled here so that the next statement can read it as the target.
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
    // If the dialog is skipped, the check-out runs with an empty comment, a local copy, no tree
    // building, and the options' values for lock and recursion.
    if (ShouldShowCommandDialog(CommandDialogKind::TreeCheckOut, options, m_context.keyboard)) {
        CCheckOutDialogValues values = CheckOutDialogValues(get, exclusive,
            CommandDialogOption(CommandDialogKind::TreeCheckOut, options), false, recursive, fixedTarget);
        values.mode = 2;
        values.itemPath = project;
        values.defaultFolder = target;
        if (!m_context.dialogs->AskCheckOut(values, parent))
            return false;
        TakeCheckOutChoices(values, get);
        // The folder given back by the dialog replaces the working folder as the target of this
        // check-out; the stored working folder is not changed here.
        target = values.localPath;
        exclusive = values.exclusiveLock;
        dontGetLocalCopy = values.dontGetLocalCopy;
        comment = values.comment;
        recursive = values.recursive;
        buildTree = values.buildTree;
        // When no local copy is wanted, the target folder is created here, and a failure stops the
        // command before anything is checked out. The target is a folder, hence the false;
        // CheckOutFiles passes true when its target is a file path.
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

// The runner fills the caller's results, and nothing here deploys them, unlike the check-ins. The
// caller has to deal with them, also when false comes back.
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
        // The first name is filled in for several files too; the mode tells the dialog which case
        // it has.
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
    // Built only now, since the dialog may have replaced the target from which the local paths are
    // made.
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

// Handles items from different projects, so there is no common target: each local path comes from
// the item's group.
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
        // Mode 1 holds even for a single item. No path or default folder is set, and the local
        // path the dialog returns is not read.
        values.mode = 1;
        if (!m_context.dialogs->AskCheckOut(values, parent))
            return false;
        TakeCheckOutChoices(values, get);
        exclusive = values.exclusiveLock;
        dontGetLocalCopy = values.dontGetLocalCopy;
        comment = values.comment;
    }
    // This has to wait for the dialog, because its no-local-copy choice goes into the call:
    // dontGetLocalCopy 0 passes true, 1 passes false. A failure here ends the command with nothing
    // checked out.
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
    // Reached only after a success, so a failed or cancelled check-out leaves the groups as they
    // were shown.
    RefreshGroups(groups);
    OfferComment(comment);
    return true;
}
