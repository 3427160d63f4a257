/*
 * Works out the parents of the recorded folders from their paths and syncs them through
 * CFolderSyncList.
 */
#include "operations/made_folders.h"

#include "transfer/folder_sync_list.h"
#include "transfer/received_file_batch.h"

#include <QFileInfo>

std::set<QString> CMadeFolders::Parents() const
{
    std::set<QString> parents;
    for (const QString& folder : m_folders)
        parents.insert(QFileInfo(folder).path());
    return parents;
}

std::vector<QString> CMadeFolders::MadeIn(const QString& parent) const
{
    std::vector<QString> made;
    for (const QString& folder : m_folders)
        if (QFileInfo(folder).path() == parent)
            made.push_back(folder);
    return made;
}

// One failure does not stop the rest: each parent is tried, and each that fails is returned with
// its error. An empty result means all syncs succeeded.
CUnsyncedEntryArray CMadeFolders::SyncParents() const
{
    CUnsyncedEntryArray failed;
    for (const QString& parent : Parents())
        if (const int error = CFolderSyncList::SyncFolder(parent); error != 0)
            failed.push_back(CReceivedFileBatch::Unsynced(parent, true, error));
    return failed;
}
