#pragma once

#include "connection/transfer_items.h"

#include <QString>

#include <mutex>
#include <set>

// The folders that received files during one receive of several workers, each synced once when
// the last worker has ended instead of once by every worker that wrote into it. A folder's entries
// become durable by its sync; the files' own data is synced by the worker that wrote them.
//
// Any thread may add folders; Sync runs once the adding threads have ended (it takes the list
// under the same lock, so a late Add is kept for the next Sync). A folder that cannot be opened or
// synced did not reach the disk with its new entries: Sync returns it.
class CFolderSyncList
{
public:
    CFolderSyncList() = default;
    ~CFolderSyncList();
    CFolderSyncList(const CFolderSyncList&) = delete;
    CFolderSyncList& operator=(const CFolderSyncList&) = delete;

    void Add(const std::set<QString>& folders);
    // Syncs every folder added since the last call, once each; the folders that failed.
    CUnsyncedEntryArray Sync();

    // Opens and syncs one folder (never the file system it lies on); 0, or the error of the open,
    // the sync or the close.
    static int SyncFolder(const QString& folder);

private:
    std::mutex m_lock;
    std::set<QString> m_folders;
};
