/*
 * Sorts the aligned rows of a comparison into one index list per action, and starts the steps for
 * the lists that have entries. An index is valid in both row arrays, so a step can look up the
 * server side and the local side with the same number. A row lands in one list at most; a choice
 * of Ignore leaves it out of the plan.
 */
#include "dialogs/differences/reconcile_plan.h"

namespace {

constexpr int32_t kOnlyOnServer = 1;
constexpr int32_t kOnlyInFolder = 2;

// Handles a row that has both sides. Rows whose kind is not 1 are dropped, and the user's own
// check-out decides which of the two choices applies. A choice matching none of the codes tested
// here adds nothing.
void SortRowInBoth(size_t index, const CDiffRow& serverRow, const CReconcileChoices& choices,
    const QString& userName, CReconcilePlan& plan)
{
    if (serverRow.record.kind != 1)
        return;
    if (IsCheckedOutByUser(serverRow.record.checkOutUsers, userName)) {
        if (choices.haveCheckedOut == ReconcileCode::Get)
            plan.getChanged.push_back(index);
        else if (choices.haveCheckedOut == ReconcileCode::CheckIn)
            plan.checkIn.push_back(index);
        else if (choices.haveCheckedOut == ReconcileCode::UndoCheckOut)
            plan.undoCheckOut.push_back(index);
    } else if (choices.notCheckedOut == ReconcileCode::Get) {
        plan.getChanged.push_back(index);
    }
}

} // namespace

bool IsCheckedOutByUser(const QString& checkOutUsers, const QString& userName)
{
    if (checkOutUsers.isEmpty())
        return false;
    // Whole names are compared, so with "anna,Bob" the user "bob" matches but "bo" does not.
    const QStringList users = checkOutUsers.split(u',');
    for (const QString& user : users) {
        if (user.compare(userName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

CReconcilePlan SortReconcileRows(
    const CReconcileRows& rows, const CReconcileChoices& choices, const QString& userName)
{
    CReconcilePlan plan;
    // Stopping at the shorter array keeps each index usable on both sides.
    const size_t count = std::min(rows.serverRows.size(), rows.localRows.size());
    for (size_t i = 0; i < count; ++i) {
        const CDiffRow& serverRow = rows.serverRows[i];
        if (serverRow.status == kOnlyOnServer) {
            if (choices.notInWorkingFolder == ReconcileCode::Get)
                plan.getMissing.push_back(i);
        } else if (serverRow.status == kOnlyInFolder) {
            // The local row gives the kind here, since the item exists only in the folder.
            if (choices.notInProject == ReconcileCode::AddToProject)
                (rows.localRows[i].record.kind == 1 ? plan.addFiles : plan.addFolders).push_back(i);
            else if (choices.notInProject == ReconcileCode::DeleteFromFolder)
                plan.deleteFromFolder.push_back(i);
        } else {
            SortRowInBoth(i, serverRow, choices, userName, plan);
        }
    }
    return plan;
}

// The flag is tested before each step because the previous one may have set it; a caller passing a
// non-zero flag gets no step at all.
void RunReconcileSteps(const CReconcilePlan& plan, IReconcileSteps& steps, int& status)
{
    if (!plan.checkIn.empty() && status == 0)
        steps.CheckIn(plan.checkIn, status);
    if ((!plan.addFiles.empty() || !plan.addFolders.empty()) && status == 0)
        steps.Add(plan.addFiles, plan.addFolders, status);
    if ((!plan.getChanged.empty() || !plan.getMissing.empty()) && status == 0)
        steps.Get(plan.getChanged, plan.getMissing, status);
    if (!plan.undoCheckOut.empty() && status == 0)
        steps.UndoCheckOut(plan.undoCheckOut, status);
    if (!plan.deleteFromFolder.empty() && status == 0)
        steps.DeleteFromFolder(plan.deleteFromFolder, status);
}

QString MissingLocalPath(const CDiffRow& localRow, const CDiffRow& serverRow)
{
    QString folder = localRow.record.text;
    // "C:/work" and "a.txt" give "C:/work/a.txt"; a folder that already ends in a slash, such as
    // "C:/", gets no second one.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + serverRow.record.name;
}

QString AddTargetProject(const CDiffRow& serverRow)
{
    if (serverRow.record.path.isEmpty())
        return serverRow.record.text;
    const qsizetype cut = serverRow.record.path.lastIndexOf(u'/');
    // For "$/Proj/a.txt" the last slash is at 6 and the result is "$/Proj". For "$/a.txt" it is at
    // 1, and cutting there would leave a bare "$", so the root is returned with its slash.
    return cut <= 1 ? QStringLiteral("$/") : serverRow.record.path.left(cut);
}

std::vector<CReconcileAddGroup> GroupFilesByTargetProject(
    const CReconcileRows& rows, const std::vector<size_t>& files)
{
    std::vector<CReconcileAddGroup> groups;
    for (size_t i : files) {
        const QString project = AddTargetProject(rows.serverRows[i]);
        // Only the last group is compared, which keeps list order: targets A, A, B, A give three
        // groups, not two.
        if (groups.empty() || groups.back().project.compare(project, Qt::CaseInsensitive) != 0)
            groups.push_back({project, {}});
        groups.back().rows.push_back(i);
    }
    return groups;
}
