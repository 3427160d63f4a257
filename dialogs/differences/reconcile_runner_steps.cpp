/*
 * Carries out each reconcile step by turning row indexes into the parallel path and id lists the
 * progress runner takes. Each step except the local delete loads the options itself, so a step
 * uses the settings as they are when it starts. The runner writes to the status reference of the
 * whole run, and the loops that make several runner calls test it between calls. Returning early
 * after a cancelled dialog leaves that flag alone, so later steps still run.
 */
#include "dialogs/differences/reconcile_runner_steps.h"

#include "commands/item_dialogs.h"
#include "dialogs/differences/local_item_delete.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "operations/get_options.h"
#include "operations/interactive_session.h"
#include "operations/operation_records.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <optional>

namespace {

// The three lists run in parallel: entry n of each describes the same item, so they must be filled
// together.
struct ItemLists
{
    QStringList serverPaths;
    std::vector<uint64_t> ids;
    QStringList localPaths;
    int IdsKnown() const
    {
        // One flag covers the whole list, so a single zero id makes it 0 for every item: ids 7, 0,
        // 9 give 0. An empty list gives 1.
        return std::all_of(ids.begin(), ids.end(), [](uint64_t id) { return id != 0; }) ? 1 : 0;
    }
};

ItemLists ListsOf(const CReconcileRows& rows, const std::vector<size_t>& indexes)
{
    ItemLists lists;
    for (size_t i : indexes) {
        lists.serverPaths << rows.serverRows[i].record.path;
        lists.ids.push_back(rows.serverRows[i].record.itemId);
        lists.localPaths << rows.localRows[i].record.path;
    }
    return lists;
}

CGetOptions GetOptionsOf(const CClientOptions& options)
{
    CGetOptions get;
    // The sense is inverted: a read-only option of 0 becomes makeWritable 1, and any other value
    // becomes 0.
    get.makeWritable = options.GetReadOnlyFlagForNotCheckout() == 0 ? 1 : 0;
    get.compareMode = options.GetCompareFilesBy();
    get.eolStyle = options.GetEolStyle();
    get.modifiedFileAction = options.GetFileModifiedAction();
    get.fileTimeMode = options.GetSetFileTime();
    return get;
}

} // namespace

// Rows, runner and dialogs are held by reference, so they must outlive this object.
CRunnerReconcileSteps::CRunnerReconcileSteps(const CReconcileRows& rows, CProgressRunner& runner,
    IItemCommandDialogs& dialogs, std::function<CClientOptions()> loadOptions,
    std::function<void(const QString&, int)> writeOutput, QWidget* parent)
    : m_rows(rows)
    , m_runner(runner)
    , m_dialogs(dialogs)
    , m_loadOptions(std::move(loadOptions))
    , m_writeOutput(std::move(writeOutput))
    , m_parent(parent)
{ }

void CRunnerReconcileSteps::CheckIn(const std::vector<size_t>& rows, int& status)
{
    const ItemLists lists = ListsOf(m_rows, rows);
    const CClientOptions options = m_loadOptions();
    CCheckInDialogValues values;
    values.mode = 1;
    values.itemNames = lists.serverPaths;
    values.keepCheckedOut = options.GetAlwaysKeepCheckout();
    values.removeLocalCopy = options.GetRemoveLocalAfterCheckin();
    values.fixed = true;
    // The call below takes keepCheckedOut, removeLocalCopy and the comment from values after the
    // dialog, not from the options that preset them.
    if (!m_dialogs.AskCheckIn(values, m_parent))
        return;
    QString message;
    COperationResultArray results;
    m_runner.CheckInFiles(lists.serverPaths, lists.ids, lists.IdsKnown(), lists.localPaths,
        values.keepCheckedOut, values.removeLocalCopy, options.GetCompareFilesBy(), options.GetEolStyle(),
        options.GetReadOnlyFlagForNotCheckout(), options.GetSetFileTime(), options.GetCheckInUnchangedFiles(),
        values.comment, status, message, results);
    // The callback runs whatever status the check in left, so it has to judge by the results it is
    // given.
    if (m_afterCheckIn)
        m_afterCheckIn(results, m_parent);
}

void CRunnerReconcileSteps::Add(
    const std::vector<size_t>& files, const std::vector<size_t>& folders, int& status)
{
    // An empty optional means either that there was nothing to ask about or that the dialog was
    // cancelled; both skip that part. Both dialogs are answered before the first item is added.
    std::optional<CDialogAddFile> fileAnswer;
    if (!files.empty()) {
        fileAnswer.emplace(m_parent);
        if (fileAnswer->exec() != QDialog::Accepted)
            fileAnswer.reset();
    }
    const CClientOptions options = m_loadOptions();
    std::optional<CDialogAddFolder> folderAnswer;
    if (!folders.empty()) {
        // The dialog is preset from the first folder alone, but its answers are applied to each
        // folder in the loop below.
        folderAnswer.emplace(AddTargetProject(m_rows.serverRows[folders.front()]),
            m_rows.localRows[folders.front()].record.path, options.GetRecursive() != 0, m_parent);
        if (folderAnswer->exec() != QDialog::Accepted)
            folderAnswer.reset();
    }
    CDirectoryCache& cache = m_runner.GetSession().GetDirectoryCache();
    QString message;
    if (fileAnswer) {
        for (const CReconcileAddGroup& group : GroupFilesByTargetProject(m_rows, files)) {
            // RunReconcileSteps tests the flag only before the whole step, so it is tested again
            // here to stop after a group that failed or was cancelled.
            if (status != 0)
                return;
            QStringList localPaths;
            for (size_t i : group.rows)
                localPaths << m_rows.localRows[i].record.path;
            // An id of 0 is passed on with a known flag of 0, and any other id with 1.
            const uint64_t projectId = cache.GetProjectId(group.project);
            m_runner.AddFiles(group.project, projectId, projectId != 0 ? 1 : 0, localPaths,
                fileAnswer->FileType(), options.GetReadOnlyFlagForNotCheckout(), fileAnswer->Comment(),
                options.GetCompareFilesBy(), options.GetSetFileTime(), options.GetRemoveLocalAfterCheckin(),
                status, message);
        }
    }
    if (!folderAnswer)
        return;
    for (size_t i : folders) {
        if (status != 0)
            return;
        // The target is worked out per folder, since the folders of one step may belong to
        // different projects.
        const QString project = AddTargetProject(m_rows.serverRows[i]);
        const uint64_t projectId = cache.GetProjectId(project);
        COperationResultArray results;
        m_runner.AddFolders(project, projectId, projectId != 0 ? 1 : 0, m_rows.localRows[i].record.path,
            folderAnswer->Recursive() ? 1 : 0, folderAnswer->Comment(),
            options.GetReadOnlyFlagForNotCheckout(), folderAnswer->FileType(), options.GetCompareFilesBy(),
            options.GetSetFileTime(), options.GetRemoveLocalAfterCheckin(), status, message, results);
    }
}

void CRunnerReconcileSteps::Get(
    const std::vector<size_t>& changed, const std::vector<size_t>& missing, int& status)
{
    // Changed files come first and missing files are appended to the same lists, so one GetFiles
    // call fetches both. Missing rows of kind 0 are kept apart, because projects are fetched one
    // at a time.
    ItemLists files = ListsOf(m_rows, changed);
    ItemLists projects;
    for (size_t i : missing) {
        const CDiffRow& server = m_rows.serverRows[i];
        ItemLists& target = server.record.kind == 0 ? projects : files;
        target.serverPaths << server.record.path;
        target.ids.push_back(server.record.itemId);
        // A missing item has no local file yet, so its path is built from the folder in the local
        // row and the server name.
        target.localPaths << MissingLocalPath(m_rows.localRows[i], server);
    }
    const CClientOptions options = m_loadOptions();
    const CGetOptions get = GetOptionsOf(options);
    QString message;
    COperationResultArray results;
    if (!files.serverPaths.isEmpty())
        m_runner.GetFiles(
            files.serverPaths, files.ids, files.IdsKnown(), files.localPaths, get, status, message, results);
    // Testing status in the condition also stops the projects when the GetFiles call above has set
    // it.
    for (qsizetype i = 0; i < projects.serverPaths.size() && status == 0; ++i)
        m_runner.GetProject(projects.serverPaths[i], projects.ids[size_t(i)],
            projects.ids[size_t(i)] != 0 ? 1 : 0, projects.localPaths[i], options.GetRecursive(), 1, get,
            status, message, results);
}

void CRunnerReconcileSteps::UndoCheckOut(const std::vector<size_t>& rows, int& status)
{
    const ItemLists lists = ListsOf(m_rows, rows);
    const CClientOptions options = m_loadOptions();
    QString message;
    COperationResultArray results;
    // A non-zero option is passed on as 1 and zero as 2, so the option value cannot be handed over
    // directly.
    m_runner.UndoCheckOutFiles(lists.serverPaths, lists.ids, lists.IdsKnown(), lists.localPaths, 1,
        options.GetUndoCheckOutChangedFile() != 0 ? 1 : 2, options.GetReadOnlyFlagForNotCheckout(),
        GetOptionsOf(options), status, message, results);
}

// The flag is left unnamed because a failed delete does not end the run: its error text is written
// out and the loop goes on with the next row.
void CRunnerReconcileSteps::DeleteFromFolder(const std::vector<size_t>& rows, int&)
{
    for (size_t i : rows) {
        QString error;
        if (!DeleteLocalItemUnder(m_rows.workingFolder, m_rows.localRows[i].record.path, error))
            m_writeOutput(error, 0);
    }
}
