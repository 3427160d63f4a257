#include "mainwindow/file_list_fill.h"

#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

std::vector<CFileListRow> BuildFileListRows(
    CDirectoryCache& cache, const CSccCacheFile& sccCache, const CFileListFillInput& input)
{
    CCachedFileInfoArray files;
    cache.GetFileList(input.projectPath, &files);
    std::vector<CFileListRow> rows;
    rows.reserve(files.size());
    for (CCachedFileInfo& file : files) {
        CFileListRow row;
        row.name = file.name;
        row.userText = FileListRows::BuildCheckOutUserText(file.checkOutUsers, input.loggedInUser);
        const bool otherMachine = !file.checkOutMachine.isEmpty()
            && file.checkOutMachine.compare(input.computerName, Qt::CaseInsensitive) != 0;
        row.checkOutFolderText = otherMachine
            ? QStringLiteral("[%1]%2").arg(file.checkOutMachine, file.checkOutFolder)
            : file.checkOutFolder;
        row.remoteDate = file.remoteDate;
        row.checkInDate = file.checkInDate;
        row.serverVersion = file.serverVersion;
        row.size = file.size;
        const SccCacheEntry entry = sccCache.GetEntry(file.itemId);
        row.localVersion = entry.localVersion;
        row.status
            = FileListRows::ComputeFileStatus(input.workingFolder, file.name, entry, file.serverVersion);
        row.imageIndex = FileListRows::FileIconIndex(file.type);
        rows.push_back(std::move(row));
    }
    return rows;
}
