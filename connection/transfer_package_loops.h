#pragma once

#include "connection/transfer_items.h"

#include <QString>

#include <set>
#include <vector>

class CFileTransferWorker;

// The body exchanges of a job once its connection stands: one request and one body per package of
// the plan (item positions; -1 closes a package). They live with the file bodies, above this layer;
// the transfer manager reaches them through this interface.
class CTransferPackageLoops
{
public:
    virtual ~CTransferPackageLoops() = default;
    virtual void ReceivePackages(
        CFileTransferWorker& worker, CTransferReceiveJob& job, const std::vector<int>& plan)
        = 0;
    virtual void SendPackages(
        CFileTransferWorker& worker, CTransferSendJob& job, const std::vector<int>& plan)
        = 0;
    // Waits until the files the receives placed, and then the folders that name them and
    // moreFolders (once each), are on disk, and returns those that did not get there. The manager
    // calls it once every job of a receive has ended, before it returns, or, while the receives are
    // deferred (CFileTransferManager::DeferDurability), once the last deferral ends.
    virtual CUnsyncedEntryArray MakeReceivedFilesDurable(const std::set<QString>& moreFolders)
    {
        (void)moreFolders;
        return {};
    }
};
