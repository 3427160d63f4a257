/*
 * Joins two sources into display rows: the directory cache supplies what the server holds for each
 * file of the project, and the folder cache supplies the local entry found by item id. The local
 * status is computed from both together with the working folder, and the rows keep the order of
 * the cache's file list.
 */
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
    for (const CCachedFileInfo& file : files) {
        CFileListRow row;
        row.name = file.name;
        QString users = file.CheckOutUsers();
        row.userText = FileListRows::BuildCheckOutUserText(users, input.loggedInUser);
        // An unknown machine counts as this one, and case does not matter. For a check-out on PC2
        // of C:/work the text becomes [PC2]C:/work; on this computer it is just C:/work.
        const bool otherMachine = !file.CheckOutMachine().isEmpty()
            && file.CheckOutMachine().compare(input.computerName, Qt::CaseInsensitive) != 0;
        row.checkOutFolderText = otherMachine
            ? QStringLiteral("[%1]%2").arg(file.CheckOutMachine(), file.CheckOutFolder())
            : file.CheckOutFolder();
        row.remoteDate = file.remoteDate;
        row.checkInDate = file.checkInDate;
        row.serverVersion = file.serverVersion;
        row.size = file.size;
        const SccCacheEntry entry = sccCache.GetEntry(file.itemId);
        row.localVersion = entry.localVersion;
        // The status needs the local entry, the server's version, digest and size, and the file
        // name within the working folder, so the entry must be looked up first.
        row.status = FileListRows::ComputeFileStatus(
            input.workingFolder, file.name, entry, file.serverVersion, &file.digest, file.size);
        // A copy found by its bytes to be the server's version is shown as that version.
        if (row.status == ELocalStatus::Normal)
            row.localVersion = file.serverVersion;
        row.imageIndex = FileListRows::FileIconIndex(file.type);
        rows.push_back(std::move(row));
    }
    return rows;
}
