/*
 * Maps server projects to local folders and makes sure those folders are set or created.
 * ResolveItemLocalFolder ties the parts together: it looks the item up by id, falls back to the
 * nearest cached ancestor, and calls EnsureWorkingFolder before it reads the folder. The directory
 * cache is fetched from the session on each call and not stored here.
 */
#include "dialogs/operation/working_folders.h"

#include "dialogs/operation/set_working_folder_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

namespace {

const QString kRoot = QStringLiteral("$/");

} // namespace

CWorkingFolders::CWorkingFolders(CMainFrame& frame)
    : m_frame(frame)
{ }

bool CWorkingFolders::EnsureWorkingFolder(const QString& projectPath, QWidget* parent)
{
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    if (!cache.GetWorkingFolder(projectPath).isEmpty())
        return true;
    const int answer = CGlobalFunctions::ShowMessageBox(nullptr,
        QStringLiteral("This command cannot complete without a specified working folder.Click OK to set a "
                       "working folder now,or Cancel to abort the operation."),
        MessageBoxStyle::OkCancel | MessageBoxStyle::IconQuestion, 0);
    if (answer != MessageBoxResult::Ok)
        return false;
    CDialogSetWorkingFolder dialog(m_frame, projectPath, parent);
    dialog.exec();
    // The cache decides, not the dialog's result: whatever way the dialog was closed, success
    // means that a working folder is now there.
    return !cache.GetWorkingFolder(projectPath).isEmpty();
}

bool CWorkingFolders::CreateLocalFolder(const QString& localPath, bool isFile)
{
    QString folder = localPath;
    if (isFile) {
        const qsizetype slash = localPath.lastIndexOf(u'/');
        if (slash < 0) {
            m_frame.WriteOutputLine(QStringLiteral("Error creating local folder ") + localPath, 0);
            return false;
        }
        // A file directly under the root, such as "/x.c", has its slash at 0; left(0) would give
        // an empty folder, so "/" is used.
        folder = slash == 0 ? QStringLiteral("/") : localPath.left(slash);
    }
    if (CGlobalFunctions::CreateDirectoryChain(folder) == 0) {
        m_frame.WriteOutputLine(QStringLiteral("Error creating local folder ") + folder, 0);
        return false;
    }
    return true;
}

QString CWorkingFolders::FindNearestCachedProject(const QString& serverPath)
{
    if (!serverPath.startsWith(kRoot))
        return kRoot;
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    QString path = serverPath;
    // Climbs one parent at a time and stops at "$/" even if the cache does not hold it. The prefix
    // check above keeps paths that could not lead to that root out of the loop.
    while (!cache.ProjectExists(path) && path != kRoot)
        path = CGlobalFunctions::GetParentPath(path);
    return path;
}

bool CWorkingFolders::ResolveItemLocalFolder(
    const QString& serverPath, uint64_t itemId, bool isFile, QString& localFolder, QWidget* parent)
{
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    QString found;
    if (isFile)
        CDirectoryCacheFunctions::FindFilePathById(kRoot, itemId, cache, found);
    else
        CDirectoryCacheFunctions::FindProjectPathById(kRoot, itemId, cache, found);
    // The id wins over the given path, so a moved item resolves to its present project. For a
    // file, the project is the parent of the path found.
    if (!found.isEmpty()) {
        const QString project = isFile ? CGlobalFunctions::GetParentPath(found) : found;
        if (!EnsureWorkingFolder(project, parent))
            return false;
        localFolder = cache.GetWorkingFolder(project);
        return true;
    }
    const QString anchor = FindNearestCachedProject(serverPath);
    if (!EnsureWorkingFolder(anchor, parent))
        return false;
    const QString own = isFile ? CGlobalFunctions::GetParentPath(serverPath) : serverPath;
    // With anchor "$/a" and folder "$/a/b/c" the rest is "/b/c", while anchor "$/" leaves no
    // leading slash; stripping makes both relative.
    QString rest = own.mid(anchor.size());
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    QString base = cache.GetWorkingFolder(anchor);
    while (base.endsWith(u'/'))
        base.chop(1);
    // Base "/work/a/" and rest "b/c" give "/work/a/b/c". If the folder is the anchor itself, the
    // rest is empty and the result ends in a slash.
    localFolder = base + u'/' + rest;
    return true;
}
