#include "mainwindow/file_list_folder_cache.h"

#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <QDir>

#include <vector>

void PruneFolderCacheEntries(CMainFrame& frame, const QString& projectPath)
{
    CInteractiveSession& session = frame.GetSession();
    CDirectoryCache& cache = session.GetDirectoryCache();
    const QString workingFolder = cache.GetWorkingFolder(projectPath);
    if (workingFolder.isEmpty() || !cache.ProjectExists(projectPath))
        return;
    CCachedFileInfoArray files;
    if (!cache.GetFileList(projectPath, &files))
        return;

    CSccCacheFile& folderCache = session.FirstSccCache();
    const QString path = QDir(workingFolder).filePath(QString::fromLatin1(CSccCacheFile::kFileName));
    QString message;
    if (folderCache.GetFilePath() != path) {
        if (folderCache.HasPendingChanges())
            folderCache.Update(message);
        folderCache.Clear();
        folderCache.SetFolder(path, true);
    }
    if (!folderCache.Load(message))
        return;
    std::vector<uint64_t> ids;
    ids.reserve(files.size());
    for (const CCachedFileInfo& file : files)
        ids.push_back(file.itemId);
    folderCache.RemoveMissingEntries(ids);
}
