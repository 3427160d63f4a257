#pragma once

#include "mainwindow/file_list_rows.h"

#include <vector>

class CDirectoryCache;
class CSccCacheFile;

// Builds the file-list rows of a project from the directory cache and the working folder's per-folder
// cache (loaded by the caller): one cache lookup and one stat per file; a digest only of a file whose
// time cannot tell a change (FileListRows::TimeCannotTellChange). Reads the cache:
// user-interface thread while no operation runs.
struct CFileListFillInput
{
    QString projectPath;
    QString workingFolder;
    QString loggedInUser;
    QString computerName;
};

std::vector<CFileListRow> BuildFileListRows(
    CDirectoryCache& cache, const CSccCacheFile& sccCache, const CFileListFillInput& input);
