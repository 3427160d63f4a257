#pragma once

#include "connection/transfer_items.h"
#include "connection/transfer_package_loops.h"
#include "foundation/shared_records.h"
#include "transfer/file_sync_queue.h"
#include "transfer/folder_sync_list.h"
#include "transfer/open_file_budget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CBodyExchanger;
class CLocalFile;
class CReceivedFileBatch;
class CSocketSendBuffer;

// The body exchanges of a transfer job: command 81 and one body per package into a temp file, cut
// apart into the items' local paths (the next package is asked for once the current body is in, so
// the server sends it while the current files are written); or the files of a package read (size, digest,
// time, keyword scan), joined and sent with command 80, followed by the server's verdict per file. Each
// received file is written beside its target and renamed over it, so a failure leaves the old file in place;
// the files of a receive and then their folders are on disk when the receive ends, or when the
// manager's deferral of the receives ends (CReceivedFileBatch, CFileSyncQueue).
class CTransferBodyLoops : public CTransferPackageLoops
{
public:
    void ReceivePackages(
        CFileTransferWorker& worker, CTransferReceiveJob& job, const std::vector<int>& plan) override;
    void SendPackages(
        CFileTransferWorker& worker, CTransferSendJob& job, const std::vector<int>& plan) override;
    // Waits for the syncs of the new files the receives placed, then syncs, once each, the folders
    // they wrote into and moreFolders; the files and folders that did not reach the disk.
    CUnsyncedEntryArray MakeReceivedFilesDurable(const std::set<QString>& moreFolders) override;

    // Cuts a received package file into its items' targets, placed through batch. False when the
    // file cannot be read, does not hold the package's sizes or ends early: each file not written
    // then says why, the last one always. A target that cannot be written fails just its item.
    static bool CopyOutPackage(const CTransferReceiveJob& job, CTransferReceiveItemArray& items,
        const QString& tempPath, const std::vector<int>& package, CReceivedFileBatch& batch);
    // The same from a package body held in memory.
    static bool CopyOutPackage(const CTransferReceiveJob& job, CTransferReceiveItemArray& items,
        const QByteArray& body, const std::vector<int>& package, CReceivedFileBatch& batch);
    // Joins the package's files into tempPath, reading each file's size, digest, time and keyword flag.
    // Files that cannot be read are dropped from package with a line each in lines; false when the
    // temp file cannot be made or written. sizes receives the length of each file left, in order.
    static bool BuildPackageFile(const QString& tempPath, CTransferSendItemArray& items,
        std::vector<int>& package, std::vector<uint64_t>& sizes, CRequestResultArray& lines,
        const QStringList& keywordList);
    // Appends the whole of source (from its start) to target; false after a file or memory failure.
    static bool CopyFileBody(CLocalFile& source, CLocalFile& target);

    // Starts a body request (81 or 80) in out: the command, two reserved bytes, the zip and delta
    // flags, the user, the login value and the file count. Returns the first failed write, or 0.
    static int WriteRequestHead(CSocketSendBuffer& out, int32_t command, int zipFlag, bool delta,
        const QString& userName, int32_t loginValue, size_t fileCount);

    // The item positions of each package of a plan, in order.
    static std::vector<std::vector<int>> SplitPlan(const std::vector<int>& plan);

private:
    // Shared by the workers of the receives until their files are made durable; the files' queue
    // drains before the folders are synced (and is destroyed first). Every descriptor the workers'
    // batches and the queue hold counts against one budget.
    COpenFileBudget m_heldFiles;
    CFolderSyncList m_receivedFolders;
    CFileSyncQueue m_newFiles {&m_heldFiles};
};
