#pragma once

#include "connection/file_transfer_manager.h"

// Defers the syncs of the files received on a manager until End, or the end of its life, and waits
// there until all of them and their folders are on disk (CFileTransferManager::DeferDurability).
class CDurabilityDeferral
{
public:
    explicit CDurabilityDeferral(CFileTransferManager& manager)
        : m_manager(manager)
    {
        m_manager.DeferDurability();
    }
    ~CDurabilityDeferral()
    {
        if (!m_ended)
            m_manager.EndDeferredDurability();
    }
    CDurabilityDeferral(const CDurabilityDeferral&) = delete;
    CDurabilityDeferral& operator=(const CDurabilityDeferral&) = delete;

    // Ends the deferral, syncing moreFolders with the folders received into; the files and folders
    // that did not reach the disk.
    CUnsyncedEntryArray End(const std::set<QString>& moreFolders = {})
    {
        m_ended = true;
        return m_manager.EndDeferredDurability(moreFolders);
    }

private:
    CFileTransferManager& m_manager;
    bool m_ended = false;
};
