/*
 * Splits a request's files into jobs, runs them and brings each outcome back to the caller's item.
 * SendFiles and ReceiveFiles fill a prototype job and hand it to Transfer, which runs a small set
 * on the caller's thread over the main connection and deals a larger one to worker threads with a
 * slot each. Jobs work on copies of the items, so results return through lists of original
 * positions. The sinks, progress range and main connection stay in members between calls and have
 * to be set before a transfer starts. A receive ends by making its files durable, unless a
 * deferral is held.
 */
#include "connection/file_transfer_manager.h"

#include "connection/cancel_source.h"
#include "connection/file_transfer_worker.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transfer_package_loops.h"
#include "connection/transfer_progress_sink.h"
#include "platform/ssl_facade.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

std::atomic<bool> CFileTransferManager::s_checkSocketValid {false};

namespace {

// The code of the error line of a file that did not reach the disk, as of any file not received.
constexpr int32_t kUnsyncedItemLine = 19000;

const QString ThreadErrorText = QStringLiteral("Error creating thread while adding file");

// Items start out as failed, so one that no worker gets to, or whose thread never starts, cannot
// read as done.
void PresetStatus(auto& items)
{
    for (auto& item : items) {
        item.done = 0;
        item.statusText = QStringLiteral("Error transfering file");
    }
}

std::vector<uint64_t> SizesOf(const auto& items)
{
    std::vector<uint64_t> sizes;
    sizes.reserve(items.size());
    for (const auto& item : items)
        sizes.push_back(item.size);
    return sizes;
}

// Only the outcome goes back; the caller's paths, sizes and row indexes stay as they were.
void CopyResult(const CTransferReceiveItem& from, CTransferReceiveItem& to)
{
    to.done = from.done;
    to.statusText = from.statusText;
    to.stampedTime = from.stampedTime;
}

// A send also brings back the digest, file time and text flag held by the job's copy.
void CopyResult(const CTransferSendItem& from, CTransferSendItem& to)
{
    to.digest = from.digest;
    to.fileTime = from.fileTime;
    to.textFlag = from.textFlag;
    to.done = from.done;
    to.statusText = from.statusText;
}

// The workers' shares of the items: received files by folder when they go into several, the rest
// by size.
template<class Item> std::vector<std::vector<int>> DealItems(const std::vector<Item>& items, int workers)
{
    const std::vector<uint64_t> sizes = SizesOf(items);
    if constexpr (std::is_same_v<Item, CTransferReceiveItem>) {
        std::vector<QString> folders;
        folders.reserve(items.size());
        for (const Item& item : items)
            folders.push_back(QFileInfo(item.localPath).path());
        // Looks for two neighbours with different folders; finding none means that all files go
        // into one folder, where a split by folder would leave all the work to few workers.
        if (std::adjacent_find(folders.begin(), folders.end(), std::not_equal_to<>()) != folders.end())
            return CFileTransferManager::DealByFolder(folders, sizes, workers);
    }
    return CFileTransferManager::DealBySize(sizes, workers);
}

// Each job item goes back to the caller's item it was copied from: origins[k] is the caller's
// position of job item k.
template<class Item>
void CopyResultsBack(
    const std::vector<Item>& jobItems, const std::vector<int>& origins, std::vector<Item>& items)
{
    // With origins {2, 0, 1}, job item 0 updates items[2], job item 1 items[0] and job item 2
    // items[1].
    for (size_t k = 0; k < jobItems.size(); ++k)
        CopyResult(jobItems[k], items[static_cast<size_t>(origins[k])]);
}

} // namespace

CTransferSlot::CTransferSlot() = default;

CTransferSlot::~CTransferSlot()
{
    // The socket is closed while the SSL context it may have connected with still exists.
    socket.Close();
    sslContext.reset();
}

void CTransferSlot::ReplaceSslContext(SslContextPtr context)
{
    sslContext = std::move(context);
}

CFileTransferManager::CFileTransferManager()
{
    // Every slot exists from here on, so the other methods dereference slots without a null check;
    // the connections in them are opened later.
    for (auto& slot : m_slots)
        slot = std::make_unique<CTransferSlot>();
}

CFileTransferManager::~CFileTransferManager()
{
    CloseAllConnections();
}

void CFileTransferManager::CloseAllConnections()
{
    for (auto& slot : m_slots)
        if (slot->socket.IsOpen())
            slot->socket.Close();
}

void CFileTransferManager::SetCheckSocketValid(bool value)
{
    s_checkSocketValid.store(value);
}

bool CFileTransferManager::GetCheckSocketValid()
{
    return s_checkSocketValid.load();
}

void CFileTransferManager::SetProgressRange(int start, int width)
{
    // Start and width are checked separately, so 80 and 50 are both kept although they add up to
    // 130; ReportProgress caps the value it sends.
    m_progressStart = start < 0 || start > 100 ? 0 : start;
    m_progressWidth = width < 0 || width > 100 ? 100 : width;
}

void CFileTransferManager::SetSinks(CTransferProgressSink* sink, const ICancelSource* cancelSource)
{
    // Neither object is owned: both have to outlive the transfers that use them. A null sink drops
    // all output and a null cancel source means never canceled.
    m_sink = sink;
    m_cancelSource = cancelSource;
}

void CFileTransferManager::SetMainConnection(
    CCancelableSocket* socket, CSocketReadBuffer* readBuffer, CSocketSendBuffer* sendBuffer)
{
    m_mainSocket = socket;
    m_mainReadBuffer = readBuffer;
    m_mainSendBuffer = sendBuffer;
}

int CFileTransferManager::OpenConnectionCount() const
{
    int count = 0;
    for (const auto& slot : m_slots)
        count += slot->socket.IsOpen() ? 1 : 0;
    return count;
}

void CFileTransferManager::SetSlotProgress(uint64_t bytes, int slot)
{
    if (slot < 0 || slot >= SlotCount)
        return;
    // bytes replaces the slot's count rather than adding to it, so a worker passes its running
    // total. The lock keeps ReportProgress from reading while a worker writes.
    std::lock_guard lock(m_counterLock);
    m_counters[static_cast<size_t>(slot)] = bytes;
}

bool CFileTransferManager::IsCanceled() const
{
    return m_cancelSource != nullptr && m_cancelSource->IsCanceled();
}

void CFileTransferManager::PostMessages(const CRequestResultArray& messages)
{
    // Held during the sink call so that the arrays of two workers do not mix. The sink must not
    // call PostMessages from within that call, since the mutex is not recursive.
    std::lock_guard lock(m_sinkLock);
    if (IsCanceled() || m_sink == nullptr)
        return;
    m_sink->TransferOutputMessages(messages);
}

CFileTransferManager::ModeParameters CFileTransferManager::GetModeParameters(int connectionType)
{
    // Each worker takes the slot of its own index, so a worker count here must not exceed
    // SlotCount.
    switch (connectionType) {
    case 1:
        return {5, 1048576, 524288, true};
    case 2:
        return {5, 262144, 131072, true};
    default:
        // Local, and any value the option cannot hold: one connection, one file per package.
        return {1, 0, 0, false};
    }
}

std::vector<int> CFileTransferManager::SortBySize(const std::vector<uint64_t>& sizes)
{
    std::vector<int> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Sorts positions, not sizes: {30, 10, 30} gives {1, 0, 2}.
    std::stable_sort(order.begin(), order.end(),
        [&](int a, int b) { return sizes[static_cast<size_t>(a)] < sizes[static_cast<size_t>(b)]; });
    return order;
}

std::vector<std::vector<int>> CFileTransferManager::DealBySize(
    const std::vector<uint64_t>& sizes, int workers)
{
    const std::vector<int> order = SortBySize(sizes);
    // There are never more shares than files, so no share is empty. With no files there are no
    // shares either, and the loop with its modulo does not run. Sizes {50, 10, 40, 20, 30} for two
    // workers give {1, 4, 0} with 90 bytes and {3, 2} with 60.
    std::vector<std::vector<int>> shares(static_cast<size_t>(std::min<size_t>(workers, order.size())));
    for (size_t i = 0; i < order.size(); ++i)
        shares[i % shares.size()].push_back(order[i]);
    return shares;
}

std::vector<std::vector<int>> CFileTransferManager::DealByFolder(
    const std::vector<QString>& folders, const std::vector<uint64_t>& sizes, int workers)
{
    std::vector<int> order = SortBySize(sizes);
    // Being stable, this second sort keeps the ascending sizes within each folder.
    std::stable_sort(order.begin(), order.end(),
        [&](int a, int b) { return folders[static_cast<size_t>(a)] < folders[static_cast<size_t>(b)]; });
    // Each item goes to the worker whose share of the total its first byte falls in; when every
    // file is empty, the count stands in for the bytes.
    uint64_t total = 0;
    for (uint64_t size : sizes)
        total += size;
    const bool byCount = total == 0;
    const double whole = byCount ? double(order.size()) : double(total);
    std::vector<std::vector<int>> shares(static_cast<size_t>(std::max(workers, 1)));
    double before = 0;
    for (int position : order) {
        // With two workers and sizes 10, 30, 40, 20 in this order, the files begin at 0, 10, 40
        // and 80 of 100, which gives shares 0, 0, 0 and 1. An empty file after the last byte would
        // compute share 2, so the index is capped.
        const auto share
            = std::min(shares.size() - 1, static_cast<size_t>(before * double(shares.size()) / whole));
        shares[share].push_back(position);
        before += byCount ? 1.0 : double(sizes[static_cast<size_t>(position)]);
    }
    // A big file can span whole shares: sizes 90 and 10 among five workers fill shares 0 and 4
    // only. The caller takes its worker count from what is left.
    std::erase_if(shares, [](const std::vector<int>& share) { return share.empty(); });
    return shares;
}

bool CFileTransferManager::IsSerial(const std::vector<uint64_t>& sizes)
{
    if (sizes.size() <= 1)
        return true;
    if (sizes.size() > static_cast<size_t>(SerialMaxFiles))
        return false;
    uint64_t sum = 0;
    for (uint64_t size : sizes) {
        // sum never exceeds SerialMaxBytes, so the subtraction cannot wrap, whereas sum + size
        // could for a huge size. A total of exactly SerialMaxBytes is still serial.
        if (size > SerialMaxBytes - sum)
            return false;
        sum += size;
    }
    return true;
}

void CFileTransferManager::SendFiles(CTransferSendItemArray& items, int zipped, int deltaTransfer,
    int loginValue, int connectionType, const QString& tempFolder, const CTransferConnectionInfo& connection,
    const QStringList& keywordExtensions)
{
    CTransferSendJob proto;
    const ModeParameters mode = GetModeParameters(connectionType);
    // Any nonzero request becomes 1, but only where the mode allows it; with one connection and
    // one file per package both flags stay 0.
    proto.zipFlag = mode.zipAndDeltaPossible && zipped != 0 ? 1 : 0;
    proto.deltaFlag = mode.zipAndDeltaPossible && deltaTransfer != 0 ? 1 : 0;
    proto.tempFolder = tempFolder;
    proto.packageLimit = mode.packageLimit;
    proto.bigFileThreshold = mode.bigFileThreshold;
    proto.loginValue = loginValue;
    proto.connectionInfo = connection;
    proto.manager = this;
    proto.keywordExtensions = keywordExtensions;
    Transfer(proto, items, connectionType);
}

void CFileTransferManager::ReceiveFiles(CTransferReceiveItemArray& items, int zipped, int deltaTransfer,
    int loginValue, int connectionType, const QString& tempFolder, const CTransferConnectionInfo& connection,
    int lineEndFlag, int flushFlag)
{
    CTransferReceiveJob proto;
    const ModeParameters mode = GetModeParameters(connectionType);
    proto.zipFlag = mode.zipAndDeltaPossible && zipped != 0 ? 1 : 0;
    proto.deltaFlag = mode.zipAndDeltaPossible && deltaTransfer != 0 ? 1 : 0;
    proto.tempFolder = tempFolder;
    proto.packageLimit = mode.packageLimit;
    proto.bigFileThreshold = mode.bigFileThreshold;
    proto.loginValue = loginValue;
    proto.connectionInfo = connection;
    proto.manager = this;
    proto.lineEndFlag = lineEndFlag;
    proto.flushFlag = flushFlag;
    Transfer(proto, items, connectionType);
    // Runs on the caller's thread once all workers have ended. While a deferral is held, the
    // failures come out of EndDeferredDurability instead.
    if (m_loops != nullptr && m_durabilityDeferrals == 0)
        FailUnsyncedItems(items, m_loops->MakeReceivedFilesDurable({}));
}

void CFileTransferManager::FailUnsyncedItems(
    CTransferReceiveItemArray& items, const CUnsyncedEntryArray& unsynced)
{
    if (unsynced.empty())
        return;
    CRequestResultArray lines;
    for (CTransferReceiveItem& item : items) {
        // An item that failed in the transfer keeps its own text and gets no second error line.
        if (item.done != 1)
            continue;
        const QString folder = QFileInfo(item.localPath).path();
        for (const CUnsyncedEntry& entry : unsynced) {
            // A folder entry is compared with the item's folder and a file entry with its full
            // path, so one folder that was not synced fails every received file directly in it.
            if (entry.path != (entry.folder ? folder : item.localPath))
                continue;
            item.done = 0;
            item.statusText = entry.text;
            lines.push_back({kUnsyncedItemLine, item.progressText + QStringLiteral(" : ") + entry.text});
            // One line per item, even when both its file and its folder are listed.
            break;
        }
    }
    if (!lines.empty())
        PostMessages(lines);
}

CUnsyncedEntryArray CFileTransferManager::EndDeferredDurability(const std::set<QString>& moreFolders)
{
    // Only the end of the last deferral waits for the disk; an inner one returns an empty list,
    // and its moreFolders are not synced.
    if (--m_durabilityDeferrals == 0 && m_loops != nullptr)
        return m_loops->MakeReceivedFilesDurable(moreFolders);
    return {};
}

template<class Job>
void CFileTransferManager::Transfer(Job& proto, std::vector<typename Job::Item>& items, int connectionType)
{
    // ReportProgress stays silent while the total is 0, so no total is carried from one transfer
    // into the next.
    m_total = 0;
    if (IsSerial(SizesOf(items)))
        TransferSerial(proto, items);
    else
        TransferThreaded(proto, items, GetModeParameters(connectionType).workers);
    m_total = 0;
}

template<class Job> void CFileTransferManager::RunJob(Job& job, bool serial)
{
    CFileTransferWorker worker(job.manager, job.slotIndex, serial);
    if constexpr (std::is_same_v<Job, CTransferSendJob>)
        worker.RunSendJob(job);
    else
        worker.RunReceiveJob(job);
}

template<class Job>
void CFileTransferManager::TransferSerial(Job& proto, std::vector<typename Job::Item>& items)
{
    if (m_mainSocket != nullptr)
        m_mainSocket->SetCancelSource(m_cancelSource);
    PresetStatus(items);
    if (items.empty())
        return;
    Job job = proto;
    // The last member is null because the main connection belongs to no transfer slot.
    job.connection = {m_mainSocket, m_mainReadBuffer, m_mainSendBuffer, nullptr};
    job.slotIndex = 0;
    // Serves both as the order of sending, smallest first, and as the way back for
    // CopyResultsBack.
    const std::vector<int> origins = SortBySize(SizesOf(items));
    for (int position : origins)
        job.items.push_back(items[static_cast<size_t>(position)]);
    RunJob(job, true);
    CopyResultsBack(job.items, origins, items);
}

template<class Job>
void CFileTransferManager::TransferThreaded(Job& proto, std::vector<typename Job::Item>& items, int workers)
{
    // All slots are set, not just those used now, so that none keeps the cancel source of an
    // earlier transfer.
    for (auto& slot : m_slots)
        slot->socket.SetCancelSource(m_cancelSource);
    PresetStatus(items);
    {
        // The counters outlive a transfer; left as they were, the percentage would start with the
        // bytes of the last one.
        std::lock_guard lock(m_counterLock);
        m_counters.fill(0);
    }
    uint64_t total = 0;
    for (const auto& item : items)
        total += item.size;
    m_total = total;

    const std::vector<std::vector<int>> origins = DealItems(items, workers);
    workers = static_cast<int>(origins.size());
    // Sized once and not grown afterwards, because each thread holds a reference to its element.
    std::vector<Job> jobs(static_cast<size_t>(workers), proto);
    for (int w = 0; w < workers; ++w) {
        Job& job = jobs[static_cast<size_t>(w)];
        CTransferSlot& slot = *m_slots[static_cast<size_t>(w)];
        job.connection = {&slot.socket, slot.readBuffer.get(), slot.sendBuffer.get(), &slot};
        job.slotIndex = w;
        for (int origin : origins[static_cast<size_t>(w)])
            job.items.push_back(items[static_cast<size_t>(origin)]);
    }

    {
        // Must come before the first thread starts, or the count of a quick worker would be lost
        // and the wait would not end.
        std::lock_guard lock(m_doneLock);
        m_finished = 0;
    }
    std::vector<std::thread> threads(static_cast<size_t>(workers));
    std::vector<bool> running(static_cast<size_t>(workers), false);
    int started = 0;
    for (int w = 0; w < workers; ++w) {
        Job& job = jobs[static_cast<size_t>(w)];
        try {
            threads[static_cast<size_t>(w)] = std::thread([this, &job]() {
                RunJob(job, false);
                std::lock_guard lock(m_doneLock);
                ++m_finished;
                m_doneSignal.notify_all();
            });
            // Reached only when the thread was created; otherwise the flag stays false and this
            // share is left out of the progress and of the copying back.
            running[static_cast<size_t>(w)] = true;
            ++started;
        } catch (const std::system_error&) {
            // The share of this worker fails with its own text, done still being 0 from
            // PresetStatus, while the other workers go on.
            CRequestResultArray lines;
            for (int origin : origins[static_cast<size_t>(w)]) {
                auto& target = items[static_cast<size_t>(origin)];
                target.statusText = ThreadErrorText;
                lines.push_back({19000, target.progressText + QStringLiteral(" : ") + ThreadErrorText});
            }
            PostMessages(lines);
        }
    }

    WaitForWorkers(started, running);
    // A worker counts itself finished shortly before its thread ends. The join closes that gap
    // before the jobs are read, and destroying a thread still joinable would end the process.
    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();

    for (int w = 0; w < workers; ++w)
        if (running[static_cast<size_t>(w)])
            CopyResultsBack(jobs[static_cast<size_t>(w)].items, origins[static_cast<size_t>(w)], items);
}

void CFileTransferManager::WaitForWorkers(int started, const std::vector<bool>& running)
{
    std::unique_lock lock(m_doneLock);
    // Tests the count again after every wake, since a wake may be spurious or come from just one
    // of several workers.
    while (m_finished < started) {
        if (m_doneSignal.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout) {
            // The lock is released during the report so that a slow sink does not hold up workers
            // that want to count themselves finished.
            lock.unlock();
            ReportProgress(running);
            lock.lock();
        }
    }
}

void CFileTransferManager::ReportProgress(const std::vector<bool>& running)
{
    const uint64_t total = m_total.load();
    // Also the case when every file is empty: no percentage is reported, and there is no division
    // by zero.
    if (total == 0)
        return;
    uint64_t sum = 0;
    {
        std::lock_guard lock(m_counterLock);
        for (size_t w = 0; w < running.size(); ++w)
            if (running[w])
                sum += m_counters[w];
    }
    // Computed in double, as sum * 100 could overflow the integer type. 300 of 1200 bytes is 25
    // percent; with start 40 and width 50 the value is 40 + 1250 / 100 = 52, rounded down.
    const int percent = static_cast<int>(static_cast<double>(sum) * 100.0 / static_cast<double>(total));
    int value = m_progressStart + percent * m_progressWidth / 100;
    if (value > 100)
        value = 100;
    if (m_sink != nullptr)
        m_sink->TransferProgress(value);
}

int HasListedExtension(const QString& path, const QStringList& list)
{
    // Entries are written without the dot: "a.tar.GZ" matches "gz" but not "tar.gz". A path
    // without a dot matches nothing.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    const QString extension = path.mid(dot + 1);
    for (const QString& entry : list)
        if (extension.compare(entry, Qt::CaseInsensitive) == 0)
            return 1;
    return 0;
}
