#pragma once

#include "connection/transfer_items.h"

#include <QString>

#include <set>
#include <vector>

// The folders a run made for the files it writes. A new folder's entry lives in its parent: until the
// parent reaches the disk, a power cut takes the folder with every file in it, however well those
// were synced. So before the run takes its files as written, the parent of each folder it made is
// synced, once per parent however many folders were made in it (with the folders its files were
// written into, when it has a transfer's syncs to join).
//
// Belongs to the run's thread.
class CMadeFolders
{
public:
    void Add(const QString& folder) { m_folders.push_back(folder); }
    void Clear() { m_folders.clear(); }

    // The parents of the folders added, once each.
    std::set<QString> Parents() const;
    // The folders added whose parent is parent.
    std::vector<QString> MadeIn(const QString& parent) const;
    // Syncs Parents(); those that did not reach the disk.
    CUnsyncedEntryArray SyncParents() const;

private:
    std::vector<QString> m_folders;
};
