/*
 * Opens a server file for editing in steps that build on each other: check it out if this user
 * does not hold it, find or fetch the local copy, then start the program. The directory cache is
 * asked for through a callback, and a null answer ends the work with false. The context's
 * callbacks may be left empty, but its runner and views must be set.
 */
#include "commands/edit_file_worker.h"

#include "commands/item_command_router.h"
#include "commands/item_runner.h"
#include "commands/view_file_worker.h"
#include "operations/operation_result_codes.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"
#include "workspace/server_item_list_check.h"

#include <QDir>
#include <QFileInfo>

CEditFileWorker::CEditFileWorker(CEditFileContext context)
    : m_context(std::move(context))
{ }

void CEditFileWorker::WriteError(const QString& text)
{
    if (m_context.writeOutput)
        m_context.writeOutput(text, 0);
}

bool CEditFileWorker::EditFile(const QString& project, const QString& name, const QString& program,
    const QString& arguments, QWidget* parent)
{
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return false;
    const QString serverPath = CDirectoryCache::JoinPath(project, name);
    const CCheckOutHolder holder = m_context.holder ? m_context.holder() : CCheckOutHolder {};
    int checkedOut = 0;
    int mine = 0;
    // Only mine decides whether a check out is run; checkedOut is filled by the same call and not
    // looked at.
    CDirectoryCacheFunctions::GetCheckOutState(*cache, serverPath, holder.userName, checkedOut, mine);
    if (mine == 0) {
        COperationResultArray results;
        // One name is sent, so the first row is that file's result. A run that returns true
        // without rows, or with a non-zero result in the first, still counts as failed.
        if (!m_context.checkOut || !m_context.checkOut(project, name, results, parent) || results.empty()
            || results.front().result != 0)
            return false;
        m_context.views->RefreshFileList();
        // The check out ran an operation, during which the cache is not this thread's, so the
        // pointer taken before it is not relied on.
        cache = m_context.cache();
        if (cache == nullptr)
            return false;
    }
    // Must follow the check out: a held check-out folder goes before the working folder, and that
    // folder may have been set just now.
    const QString localPath = LocalPathOf(*cache, project, name);
    if (localPath.isEmpty())
        return false;
    // An existing entry, a link included, is the user's copy: nothing is fetched over it.
    const QFileInfo local(localPath);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to keep
    // such a link from being replaced by a get.
    if (!local.exists() && !local.isSymLink()
        && !GetLatestInto(serverPath, cache->GetFileId(serverPath), localPath))
        return true;
    if (!OpenWithProgram(m_context.launcher, localPath, program, arguments)) {
        WriteError(QStringLiteral("Error opening file ") + localPath);
        return false;
    }
    return true;
}

QString CEditFileWorker::LocalPathOf(CDirectoryCache& cache, const QString& project, const QString& name)
{
    const QString serverPath = CDirectoryCache::JoinPath(project, name);
    QString folder;
    // A file that the cache does not hold has no check-out folder to look up and goes straight to
    // the project's working folder.
    if (cache.FindFileByPath(serverPath) != nullptr)
        folder = UsableHeldCheckOutFolder(cache, serverPath, cache.GetFileByPath(serverPath),
            m_context.holder ? m_context.holder() : CCheckOutHolder {});
    if (folder.isEmpty())
        folder = cache.GetWorkingFolder(project);
    if (folder.isEmpty()) {
        WriteError(QStringLiteral("File or project not found"));
        return QString();
    }
    // A name that could point elsewhere never becomes a local path.
    if (!IsUsableServerItemName(name)) {
        WriteError(QStringLiteral("Error opening file ") + name);
        return QString();
    }
    return QDir(folder).filePath(name);
}

bool CEditFileWorker::GetLatestInto(const QString& serverPath, uint64_t itemId, const QString& localPath)
{
    // Both stores are needed to read the options; with either one missing, a default-built object
    // supplies the settings.
    CClientOptions options = m_context.userHive != nullptr && m_context.secrets != nullptr
        ? CClientOptions(*m_context.userHive, *m_context.secrets)
        : CClientOptions();
    QString status;
    options.Load(status);
    CGetOptions get;
    // Set regardless of the options, because the copy is fetched to be edited.
    get.makeWritable = 1;
    get.compareMode = options.GetCompareFilesBy();
    get.eolStyle = options.GetEolStyle();
    get.modifiedFileAction = ModifiedFileAction::Replace;
    get.fileTimeMode = options.GetSetFileTime();
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    // The flag after the id is 0 when the id is 0, which tells the runner that the id is not
    // known.
    const int result = m_context.runner->GetFiles(
        {serverPath}, {itemId}, itemId != 0 ? 1 : 0, {localPath}, get, cancelled, message, results);
    return OperationSucceeded(result, cancelled);
}
