/*
 * Fetches a file's branch links, shows them in a dialog and merges a chosen branch into the local
 * copy. Run builds one model and lends it to the dialog with two callbacks, which lead to Merge
 * and Links with the row picked. Requests go through the runner interface, whose implementation
 * here forwards to the progress runner; a result of 0 means success. The cache is asked for again
 * in Merge, since its availability can change between calls.
 */
#include "commands/merge_branches_worker.h"

#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

int CProgressMergeBranchesRunner::GetBranchLinks(const QString& path, uint64_t itemId, int idKnown,
    CBranchLinkArray& links, int& cancelled, QString& message)
{
    return m_runner.GetBranchLinks(path, itemId, idKnown, links, cancelled, message);
}

int CProgressMergeBranchesRunner::GetShareLinks(const QString& path, uint64_t itemId, int idKnown,
    CShareLinkArray& links, int& cancelled, QString& message)
{
    return m_runner.GetShareLinks(path, itemId, idKnown, links, cancelled, message);
}

int CProgressMergeBranchesRunner::MergeBranches(const QString& currentPath, uint64_t currentId,
    const QString& localPath, const QString& otherPath, uint64_t otherId, const QString& basePath,
    uint64_t baseId, uint64_t baseVersion, int idsKnown, int makeWritable, int eolStyle, int fileTimeMode,
    int& cancelled, QString& message)
{
    return m_runner.MergeBranches(currentPath, currentId, localPath, otherPath, otherId, basePath, baseId,
        baseVersion, idsKnown, makeWritable, eolStyle, fileTimeMode, cancelled, message);
}

CMergeBranchesWorker::CMergeBranchesWorker(CMergeBranchesContext context)
    : m_context(std::move(context))
{ }

bool CMergeBranchesWorker::Run(const CItemSelection& selection)
{
    CDirectoryCache* cache = m_context.cache();
    if (selection.names.isEmpty() || cache == nullptr)
        return false;
    // Only the first selected name is used; further names are ignored.
    const QString name = selection.names.front();
    const QString path = CDirectoryCache::JoinPath(selection.project, name);
    const uint64_t itemId = cache->GetFileId(path);
    CBranchLinkArray rows;
    int cancelled = 0;
    QString message;
    // An id of 0 means the cache has none, so the known flag is 0 and the path has to identify the
    // file.
    const int result
        = m_context.runner->GetBranchLinks(path, itemId, itemId != 0 ? 1 : 0, rows, cancelled, message);
    if (result != 0)
        return false;
    const CMergeBranchesModel model = MergeBranchTree::MakeModel(name, itemId, selection.project, rows);
    // The callbacks hold the local model by reference, so the dialog must finish with them before
    // its Run returns; a modal dialog does.
    m_context.dialog->Run(
        model, [this, &model](int row) { return Merge(model, row); },
        [this, &model](int row, CShareLinkArray& links) { return Links(model, row, links); },
        m_context.mainWindow);
    return true;
}

bool CMergeBranchesWorker::Merge(const CMergeBranchesModel& model, int row)
{
    CDirectoryCache* cache = m_context.cache();
    // CanMerge comes before the row is used as an index into model.rows below.
    if (cache == nullptr || !MergeBranchTree::CanMerge(model, row))
        return false;
    QString workingFolder = cache->GetWorkingFolder(model.project);
    if (workingFolder.isEmpty()) {
        if (!m_context.ensureWorkingFolder || !m_context.ensureWorkingFolder(model.project))
            return false;
        // Read again because ensureWorkingFolder reports only success, not the folder; an empty
        // answer still stops the merge.
        workingFolder = cache->GetWorkingFolder(model.project);
        if (workingFolder.isEmpty())
            return false;
    }
    const CBranchLink& selected = model.rows[static_cast<size_t>(row)];
    // With no base found, the selected branch's own path, value1 and value2 stand in as base path,
    // id and version.
    const CMergeBase base
        = MergeBranchTree::FindBase(model.rows, model.currentRow, row)
              .value_or(CMergeBase {selected.projectPath, selected.value1, selected.value2});
    CClientOptions options = m_context.userHive != nullptr && m_context.secrets != nullptr
        ? CClientOptions(*m_context.userHive, *m_context.secrets)
        : CClientOptions();
    QString status;
    options.Load(status);
    // One flag covers three ids, so a single missing one clears it: ids 12, 15 and 0 give 0, while
    // 12, 15 and 9 give 1.
    const int idsKnown = model.itemId != 0 && selected.value1 != 0 && base.itemId != 0 ? 1 : 0;
    int cancelled = 0;
    QString message;
    const int result = m_context.runner->MergeBranches(model.itemPath, model.itemId,
        MergeBranchTree::LocalPath(workingFolder, model.fileName), selected.projectPath, selected.value1,
        base.path, base.itemId, base.version, idsKnown, options.GetReadOnlyFlagForNotCheckout(),
        options.GetEolStyle(), options.GetSetFileTime(), cancelled, message);
    // Any nonzero result skips the refresh and returns false, which keeps the dialog open for
    // another try.
    if (result != 0)
        return false;
    if (m_context.views != nullptr)
        m_context.views->RefreshFileList();
    return true;
}

bool CMergeBranchesWorker::Links(const CMergeBranchesModel& model, int row, CShareLinkArray& links)
{
    if (!MergeBranchTree::CanShowLinks(model, row))
        return false;
    const CBranchLink& selected = model.rows[static_cast<size_t>(row)];
    int cancelled = 0;
    QString message;
    // Emptied before the request so rows from an earlier call can't mix with the new ones; a row
    // refused above leaves links untouched.
    links.clear();
    return m_context.runner->GetShareLinks(
               selected.projectPath, selected.value1, 1, links, cancelled, message)
        == 0;
}
