/*
 * Shared helpers of the item workers: loading options, reaching the directory cache, making sure
 * of working folders and reporting back to the main window. Everything outside the class is
 * reached through m_context. Its callbacks are tested before each call, so an empty one means that
 * the step is skipped or a default is used. The cache is fetched anew through its callback because
 * it is null while an operation runs.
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

CGetOptions GetOptionsOf(const CClientOptions& options)
{
    CGetOptions get;
    // The stored flag asks for read-only files, the get option for writable ones: a stored 1 gives
    // 0, and a stored 0 gives 1.
    get.makeWritable = options.GetReadOnlyFlagForNotCheckout() != 0 ? 0 : 1;
    get.compareMode = options.GetCompareFilesBy();
    get.eolStyle = options.GetEolStyle();
    get.modifiedFileAction = options.GetFileModifiedAction();
    get.fileTimeMode = options.GetSetFileTime();
    return get;
}

CItemWorkers::CItemWorkers(CItemCommandContext context)
    : m_context(std::move(context))
{ }

CClientOptions CItemWorkers::LoadOptions() const
{
    // Both stores are needed to bind the options to them; if either is null, a default-constructed
    // object is loaded instead.
    CClientOptions options = m_context.userHive != nullptr && m_context.secrets != nullptr
        ? CClientOptions(*m_context.userHive, *m_context.secrets)
        : CClientOptions();
    // The status text is dropped, so callers get the options whatever Load reports.
    QString status;
    options.Load(status);
    return options;
}

// Null has two causes: no cache at present, which is silent, and a project the cache lacks, which
// writes an error line.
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
    // The leading :: selects the free function, which this member's name would otherwise hide.
    // dialogs is dereferenced, so it must be set.
    return ::EnsureWorkingFolder(cache, project, *m_context.dialogs, parent);
}

bool CItemWorkers::CreateFolder(const QString& path, bool isFile)
{
    return CreateLocalFolder(
        path, isFile, [this](const QString& text, int kind) { WriteOutput(text, kind); });
}

CCheckOutHolder CItemWorkers::Holder() const
{
    // Without a callback both names are empty.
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

// Replaces the callback held in the context; until one is set, Deploy does nothing.
void CItemWorkers::SetDeployCheckedInFiles(
    std::function<void(const COperationResultArray& results, QWidget* parent)> deploy)
{
    m_context.deployCheckedInFiles = std::move(deploy);
}

void CItemWorkers::DeployCheckedInFiles(const COperationResultArray& results, QWidget* parent) const
{
    Deploy(results, parent);
}

// Without a cache, groups is left untouched; after a refused working folder it still holds the
// grouping.
bool CItemWorkers::EnsureWorkingFoldersOfItems(
    const QStringList& serverPaths, CItemGroupMap& groups, QWidget* parent)
{
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return false;
    GroupItemsByProject(serverPaths, {}, {}, groups);
    bool ensured = true;
    groups.ForEach([&](const QString&, const CItemEntryArray& group) {
        // The && short-circuits, so after the first refusal the user is not asked about the
        // remaining groups.
        ensured = ensured && EnsureWorkingFolder(*cache, group.front().project, parent);
    });
    return ensured;
}
