#pragma once

#include "connection/file_transfer_manager.h"

// Defers the syncs of the files received on a manager for as long as it lives, and waits at its end
// until all of them and their folders are on disk (CFileTransferManager::DeferDurability).
class CDurabilityDeferral
{
public:
    explicit CDurabilityDeferral(CFileTransferManager& manager)
        : m_manager(manager)
    {
        m_manager.DeferDurability();
    }
    ~CDurabilityDeferral() { m_manager.EndDeferredDurability(); }
    CDurabilityDeferral(const CDurabilityDeferral&) = delete;
    CDurabilityDeferral& operator=(const CDurabilityDeferral&) = delete;

private:
    CFileTransferManager& m_manager;
};
