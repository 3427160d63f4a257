#pragma once

#include "connection/cancelable_socket.h"
#include "connection/transfer_items.h"
#include "foundation/shared_records.h"
#include "platform/ssl_facade.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class ICancelSource;
class CTransferProgressSink;
class CTransferPackageLoops;

// One transfer connection kept between transfers: worker w of a threaded transfer uses slot w.
struct CTransferSlot
{
    CTransferSlot();
    ~CTransferSlot();
    CTransferSlot(const CTransferSlot&) = delete;
    CTransferSlot& operator=(const CTransferSlot&) = delete;

    // Drops the SSL context of the last connect (mode 2); the socket must be closed first or use a new one.
    void ReplaceSslContext(SslContextPtr context);

    CCancelableSocket socket;
    std::unique_ptr<CSocketReadBuffer> readBuffer;
    std::unique_ptr<CSocketSendBuffer> sendBuffer;
    SslContextPtr sslContext; // outlives the worker that made it
};

// Moves the bodies of a set of files between the working folders and the server after a request has
// exchanged their metadata. A small set goes serially on the session's main connection, on the
// caller's thread; a larger one is sorted by size and dealt to up to five worker threads, each with
// its own transfer connection. The caller blocks until every worker has ended and gets one result per
// item; output lines and percentages reach the sink as the transfer goes.
class CFileTransferManager
{
public:
    static constexpr int SlotCount = 20;
    static constexpr int SerialMaxFiles = 10;
    static constexpr uint64_t SerialMaxBytes = 2097152;

    // Workers, packages and what may be zipped or sent as a delta, by connection type.
    struct ModeParameters
    {
        int workers = 1;
        uint64_t packageLimit = 0;
        uint64_t bigFileThreshold = 0;
        bool zipAndDeltaPossible = false;
    };

    CFileTransferManager();
    ~CFileTransferManager();
    CFileTransferManager(const CFileTransferManager&) = delete;
    CFileTransferManager& operator=(const CFileTransferManager&) = delete;

    void SendFiles(CTransferSendItemArray& items, int zipped, int deltaTransfer, int loginValue,
        int connectionType, const QString& tempFolder, const CTransferConnectionInfo& connection,
        const QStringList& keywordExtensions);
    void ReceiveFiles(CTransferReceiveItemArray& items, int zipped, int deltaTransfer, int loginValue,
        int connectionType, const QString& tempFolder, const CTransferConnectionInfo& connection,
        int lineEndFlag, int flushFlag);

    void SetProgressRange(int start, int width);
    void SetSinks(CTransferProgressSink* sink, const ICancelSource* cancelSource);
    void SetMainConnection(
        CCancelableSocket* socket, CSocketReadBuffer* readBuffer, CSocketSendBuffer* sendBuffer);
    // The body loops of the receive and send jobs (not owned); without them a job fails its items.
    void SetPackageLoops(CTransferPackageLoops* loops) { m_loops = loops; }
    CTransferPackageLoops* GetPackageLoops() const { return m_loops; }

    // A run of receives one after the other (a get in batches): while a deferral is held, a receive
    // returns once its files are in place and leaves their syncs running, so the next receive goes on
    // while the disk takes them; its items read done before their files are on disk. Ending the last
    // deferral waits until every file received meanwhile, and then the folders that name them, are on
    // disk (and moreFolders, each synced once with them), and returns the files and folders that did
    // not get there: the caller fails their rows. Called on the thread that receives; the deferral in
    // connection/durability_deferral.h holds one for a scope. Without a deferral, a receive fails
    // such items itself, each with an error line.
    void DeferDurability() { ++m_durabilityDeferrals; }
    CUnsyncedEntryArray EndDeferredDurability(const std::set<QString>& moreFolders = {});

    // Closes every open transfer connection; the buffers stay.
    void CloseAllConnections();

    // Whether a transfer connection is checked with the keep-alive request before it is reused. One
    // value for the whole process.
    static void SetCheckSocketValid(bool value);
    static bool GetCheckSocketValid();

    void SetSlotProgress(uint64_t bytes, int slot);
    // Hands output lines to the sink, one array at a time, unless a cancel is pending.
    void PostMessages(const CRequestResultArray& messages);
    bool IsCanceled() const;
    const ICancelSource* GetCancelSource() const { return m_cancelSource; }

    static ModeParameters GetModeParameters(int connectionType);
    // Positions 0..n-1 ordered by ascending size; equal sizes keep their order.
    static std::vector<int> SortBySize(const std::vector<uint64_t>& sizes);
    // True when a list of these sizes goes on the main connection without threads.
    static bool IsSerial(const std::vector<uint64_t>& sizes);
    // The positions each worker takes: by ascending size, dealt in turn, so that each worker's share
    // of the bytes is alike.
    static std::vector<std::vector<int>> DealBySize(const std::vector<uint64_t>& sizes, int workers);
    // The positions each worker takes when the files go into several folders: ordered by folder (and
    // by size within one), cut into runs of about the same bytes, one a worker, so that the workers
    // make their new files in different folders rather than all in one at once (which the file
    // system serialises). Workers left without a file are dropped.
    static std::vector<std::vector<int>> DealByFolder(
        const std::vector<QString>& folders, const std::vector<uint64_t>& sizes, int workers);

    CTransferSlot& Slot(int index) { return *m_slots.at(static_cast<size_t>(index)); }
    int OpenConnectionCount() const;

private:
    template<class Job> void Transfer(Job& proto, std::vector<typename Job::Item>& items, int connectionType);
    template<class Job> void TransferSerial(Job& proto, std::vector<typename Job::Item>& items);
    template<class Job>
    void TransferThreaded(Job& proto, std::vector<typename Job::Item>& items, int workers);
    // Waits for the started workers, reporting the percentage every 100 ms.
    void WaitForWorkers(int started, const std::vector<bool>& running);
    void ReportProgress(const std::vector<bool>& running);
    template<class Job> static void RunJob(Job& job, bool serial);
    // The items whose file (or its folder) did not reach the disk fail, each with an error line.
    void FailUnsyncedItems(CTransferReceiveItemArray& items, const CUnsyncedEntryArray& unsynced);

    std::array<std::unique_ptr<CTransferSlot>, SlotCount> m_slots;
    std::array<uint64_t, SlotCount> m_counters {};
    std::atomic<uint64_t> m_total {0};
    int m_progressStart = 0;
    int m_progressWidth = 100;
    CTransferProgressSink* m_sink = nullptr;
    const ICancelSource* m_cancelSource = nullptr;
    CTransferPackageLoops* m_loops = nullptr;
    CCancelableSocket* m_mainSocket = nullptr;
    CSocketReadBuffer* m_mainReadBuffer = nullptr;
    CSocketSendBuffer* m_mainSendBuffer = nullptr;
    std::mutex m_counterLock;
    std::mutex m_sinkLock;
    // Workers that ended in the current threaded transfer; the caller waits on it.
    std::mutex m_doneLock;
    std::condition_variable m_doneSignal;
    int m_finished = 0;
    int m_durabilityDeferrals = 0;
    static std::atomic<bool> s_checkSocketValid;
};

// True when the text after the last '.' of path equals an entry of list, without regard to case.
int HasListedExtension(const QString& path, const QStringList& list);
