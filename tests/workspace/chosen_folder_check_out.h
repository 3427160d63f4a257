#pragma once
// What a check out into a folder the user chose leaves behind, for the tests of the roads that find
// the copy there again.

#include "workspace/chosen_folder_copies.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <QDir>

#include <gtest/gtest.h>

// The item's entry in the control file of the copy's folder, and the client's record of the copy
// beside the cache file (which must have a path).
inline void RecordChosenFolderCheckOut(const CDirectoryCache& cache, const QString& copy, uint64_t itemId)
{
    const QString folder = copy.left(copy.lastIndexOf(u'/'));
    ASSERT_TRUE(QDir().mkpath(folder));
    CSccCacheFile control;
    control.SetFolder(folder, false);
    control.SetEntry(itemId, SccCacheEntry {1, 0, SccCacheEntry::StateSet});
    QString message;
    ASSERT_TRUE(control.Update(message)) << message.toStdString();
    ASSERT_FALSE(cache.GetCacheFilePath().isEmpty());
    const CChosenFolderCopies copies(CChosenFolderCopies::PathBesideCache(cache.GetCacheFilePath()));
    ASSERT_TRUE(
        copies.Change([&](CChosenFolderCopies::Records& records) { records[itemId] = copy; }, message))
        << message.toStdString();
}
