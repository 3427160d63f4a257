/*
 * Finds which files a project lost between two moments and marks their entries deleted in the
 * working folder's cache. The caller takes CachedFileIds before the refresh and hands the result
 * to PruneFolderCacheEntries afterwards, which compares it with the ids held then.
 */
#include "mainwindow/file_list_folder_cache.h"

#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <QDir>

#include <algorithm>
#include <vector>

std::vector<uint64_t> CachedFileIds(CMainFrame& frame, const QString& projectPath)
{
    CCachedFileInfoArray files;
    frame.GetSession().GetDirectoryCache().GetFileList(projectPath, &files);
    std::vector<uint64_t> ids;
    ids.reserve(files.size());
    for (const CCachedFileInfo& file : files)
        ids.push_back(file.itemId);
    return ids;
}

void PruneFolderCacheEntries(
    CMainFrame& frame, const QString& projectPath, const std::vector<uint64_t>& heldBefore)
{
    CInteractiveSession& session = frame.GetSession();
    CDirectoryCache& cache = session.GetDirectoryCache();
    const QString workingFolder = cache.GetWorkingFolder(projectPath);
    // An uncached project would yield an empty id list, and every file held before would then
    // wrongly count as gone.
    if (workingFolder.isEmpty() || !cache.ProjectExists(projectPath))
        return;
    std::vector<uint64_t> held = CachedFileIds(frame, projectPath);
    // binary_search needs sorted input. If 3, 5 and 8 were held before and 8 and 3 are held now,
    // only 5 is gone.
    std::sort(held.begin(), held.end());
    std::vector<uint64_t> gone;
    for (const uint64_t id : heldBefore)
        if (!std::binary_search(held.begin(), held.end(), id))
            gone.push_back(id);
    if (gone.empty())
        return;

    CSccCacheFile& folderCache = session.FirstSccCache();
    const QString path = QDir(workingFolder).filePath(QString::fromLatin1(CSccCacheFile::kFileName));
    QString message;
    if (folderCache.GetFilePath() != path) {
        // Pending entries must be written while the cache still points at its old folder, because
        // Clear and SetFolder come next.
        if (folderCache.HasPendingChanges())
            folderCache.Update(message);
        folderCache.Clear();
        folderCache.SetFolder(path, true);
    }
    if (!folderCache.Load(message))
        return;
    bool marked = false;
    // MarkDeleted stands first in the expression so that it runs for every id; with marked first,
    // the short circuit would skip all ids after the first success.
    for (const uint64_t id : gone)
        marked = folderCache.MarkDeleted(id) || marked;
    if (marked)
        folderCache.Update(message);
}
