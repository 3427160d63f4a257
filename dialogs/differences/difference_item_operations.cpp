/*
 * Turns rows selected in a project comparison into an add or a delete on the server. A plan
 * function first reduces the selection to plain lists and flags without asking or running
 * anything. The command function then refuses what cannot be done, asks the user in a modal
 * dialog, and passes the plan with the client options to the frame's progress runner. A declined
 * dialog returns false before the runner is called.
 */
#include "dialogs/differences/difference_item_operations.h"

#include "dialogs/pending/add_item_dialogs.h"
#include "dialogs/structure/create_project_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

CDifferenceAddPlan PlanDifferenceAdd(const CDifferenceSelection& selection)
{
    CDifferenceAddPlan plan;
    for (size_t i = 0; i < selection.indexes.size(); ++i)
        plan.localPaths << selection.LocalRow(i).record.path;
    // The folder route needs exactly one selected row of kind 0. With two or more rows the flag
    // stays false and the paths all go to AddFiles.
    plan.folder = selection.indexes.size() == 1 && selection.LocalRow(0).record.kind == 0;
    return plan;
}

CDifferenceDeletePlan PlanDifferenceDelete(const CDifferenceSelection& selection)
{
    CDifferenceDeletePlan plan;
    // An empty selection must not count as known. From here a single zero id settles it for the
    // whole plan: ids 12, 0, 7 give false, and the runner is then told not to rely on the ids.
    plan.idsKnown = !selection.indexes.empty();
    for (size_t i = 0; i < selection.indexes.size(); ++i) {
        const CFileRecord& record = selection.ActiveRow(i).record;
        plan.project = plan.project || record.kind == 0;
        plan.listed << (record.kind == 0 ? record.path : record.name);
        plan.paths << record.path;
        // Pushed once per row like the path, so paths and itemIds stay parallel and the runner can
        // pair them by position.
        plan.itemIds.push_back(record.itemId);
        plan.idsKnown = plan.idsKnown && record.itemId != 0;
    }
    return plan;
}

namespace {

// Loads the options anew for each command, so no copy is kept here that could grow stale. The
// status text of the load is dropped.
CClientOptions LoadedOptions(CMainFrame& frame)
{
    CClientOptions options(frame.UserHive(), frame.Secrets());
    QString status;
    options.Load(status);
    return options;
}

} // namespace

bool AddDifferenceItems(
    CMainFrame& frame, const CDifferenceSelection& selection, const QString& project, QWidget* parent)
{
    const CDifferenceAddPlan plan = PlanDifferenceAdd(selection);
    if (plan.localPaths.isEmpty() || project.isEmpty())
        return false;
    const CClientOptions options = LoadedOptions(frame);
    // An id of 0 means the cache has none for this project; the 1 or 0 passed after the id tells
    // the runner whether it may be used.
    const uint64_t projectId = frame.GetSession().GetDirectoryCache().GetProjectId(project);
    CProgressRunner& runner = frame.GetProgressRunner();
    int cancelled = 0;
    QString message;
    if (plan.folder) {
        CDialogAddFolder ask(project, plan.localPaths.front(), options.GetRecursive() != 0, parent);
        if (ask.exec() != QDialog::Accepted)
            return false;
        COperationResultArray results;
        const int result = runner.AddFolders(project, projectId, projectId != 0 ? 1 : 0,
            plan.localPaths.front(), ask.Recursive() ? 1 : 0, ask.Comment(),
            options.GetReadOnlyFlagForNotCheckout(), ask.FileType(), options.GetCompareFilesBy(),
            options.GetSetFileTime(), options.GetRemoveLocalAfterCheckin(), cancelled, message, results);
        return OperationSucceeded(result, cancelled);
    }
    CDialogAddFile ask(parent);
    if (ask.exec() != QDialog::Accepted)
        return false;
    const int result = runner.AddFiles(project, projectId, projectId != 0 ? 1 : 0, plan.localPaths,
        ask.FileType(), options.GetReadOnlyFlagForNotCheckout(), ask.Comment(), options.GetCompareFilesBy(),
        options.GetSetFileTime(), options.GetRemoveLocalAfterCheckin(), cancelled, message);
    // The cancel flag is judged together with the result code, so the caller must not look at the
    // code alone to learn whether its rows need updating.
    return OperationSucceeded(result, cancelled);
}

bool DeleteDifferenceServerItems(CMainFrame& frame, const CDifferenceSelection& selection, QWidget* parent)
{
    const CDifferenceDeletePlan plan = PlanDifferenceDelete(selection);
    if (plan.paths.isEmpty())
        return false;
    // Checked before the dialog opens, so the user is not asked to confirm a delete that is then
    // refused. The root may be one of several selected rows, hence the search through all the
    // paths.
    if (plan.project && plan.paths.contains(QStringLiteral("$/"))) {
        CGlobalFunctions::ShowMessageBox(
            parent, QStringLiteral("You can't delete root project."), MessageBoxStyle::IconError, 0);
        return false;
    }
    CDialogDelete ask(plan.listed, parent);
    if (ask.exec() != QDialog::Accepted)
        return false;
    const CClientOptions options = LoadedOptions(frame);
    CProgressRunner& runner = frame.GetProgressRunner();
    const int destroy = ask.DestroyPermanently() ? 1 : 0;
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    // One project row is enough to send the whole plan to DeleteProject. The option to remove
    // local copies after a delete is passed for files alone.
    const int result = plan.project
        ? runner.DeleteProject(
            plan.paths, plan.itemIds, plan.idsKnown ? 1 : 0, destroy, cancelled, message, results)
        : runner.DeleteFiles(plan.paths, plan.itemIds, plan.idsKnown ? 1 : 0, destroy,
            options.GetRemoveLocalAfterDelete(), cancelled, message, results);
    return OperationSucceeded(result, cancelled);
}
