#include "transfer/file_sync_queue.h"

#include "transfer/open_file_share.h"
#include "transfer/received_file_batch.h"

#include <QFile>

#include <new>
#include <thread>
#include <utility>

namespace {

// Many syncs in flight: each thread mostly waits on the disk, and the disk answers the syncs that
// wait together with one flush of its cache, so a few dozen finish in about the time of one.
constexpr size_t kSyncThreads = 32;

// Files waiting for their sync: at most a quarter of what the process may open (the budget the
// files come with bounds what is held together with the batches).
size_t SlotCount()
{
    return ShareOfOpenFileLimit(4, 16, 2048);
}

} // namespace

CFileSyncQueue::CFileSyncQueue(COpenFileBudget* budget)
    : m_budget(budget)
{
    if (m_budget != nullptr)
        m_budget->AddHolder(*this);
}

CFileSyncQueue::~CFileSyncQueue()
{
    if (m_budget != nullptr)
        m_budget->RemoveHolder(this);
    Drain();
}

void CFileSyncQueue::GiveBack() noexcept
{
    std::unique_lock lock(m_lock);
    while (m_waitingCount > 0) {
        const size_t slot = TakeWaitingLocked();
        lock.unlock();
        const int error = SyncHandedFile(m_slotFds[slot], m_slots[slot]);
        lock.lock();
        EndSlotLocked(slot, error);
    }
}

size_t CFileSyncQueue::TakeWaitingLocked() noexcept
{
    const size_t slot = m_waiting[m_firstWaiting];
    m_firstWaiting = (m_firstWaiting + 1) % m_waiting.size();
    --m_waitingCount;
    ++m_busy;
    return slot;
}

void CFileSyncQueue::EndSlotLocked(size_t slot, int error) noexcept
{
    // Both within their reserved capacity: a failed slot waits to be named by the adder.
    if (error != 0) {
        m_slotErrors[slot] = error;
        m_failedSlots.push_back(slot);
    } else {
        m_freeSlots.push_back(slot);
    }
    // Drain waits for the files being synced, also by a thread that made room.
    if (--m_busy == 0)
        m_idle.notify_all();
    m_room.notify_one();
}

int CFileSyncQueue::SyncHandedFile(int fd, const QByteArray& name) noexcept
{
    const int error = CReceivedFileBatch::SyncPlacedFile(fd, name);
    if (m_budget != nullptr)
        m_budget->Give();
    return error;
}

void CFileSyncQueue::MakeSlotsLocked()
{
    if (!m_slots.empty())
        return;
    const size_t count = SlotCount();
    m_slots.resize(count);
    m_slotFds.resize(count, -1);
    m_waiting.resize(count);
    m_slotErrors.resize(count);
    m_failedSlots.reserve(count);
    m_freeSlots.reserve(count);
    for (size_t slot = count; slot > 0; --slot)
        m_freeSlots.push_back(slot - 1);
}

void CFileSyncQueue::Add(std::vector<CPlacedFile>&& files)
{
    std::unique_lock lock(m_lock);
    MakeSlotsLocked();
    // The threads are woken once for the files queued together, not once a file.
    size_t queued = 0;
    const auto wakeThreads = [&] {
        if (queued > 0)
            m_work.notify_all();
        queued = 0;
    };
    try {
        for (CPlacedFile& file : files) {
            QByteArray name = QFile::encodeName(file.path);
            for (;;) {
                CollectFailedSlotsLocked();
                if (!m_freeSlots.empty())
                    break;
                wakeThreads();
                m_room.wait(lock);
            }
            if (m_threads.empty() && !m_stopping && !StartThreadsLocked()) {
                // No thread to be had: the caller's own thread syncs what is left.
                const int fd = std::exchange(file.fd, -1);
                lock.unlock();
                const int error = SyncHandedFile(fd, name);
                lock.lock();
                if (error != 0)
                    m_unsynced.push_back(CReceivedFileBatch::Unsynced(file.path, false, error));
                continue;
            }
            const size_t slot = m_freeSlots.back();
            m_freeSlots.pop_back();
            m_slots[slot] = std::move(name);
            m_slotFds[slot] = std::exchange(file.fd, -1);
            m_waiting[(m_firstWaiting + m_waitingCount) % m_waiting.size()] = slot;
            ++m_waitingCount;
            ++queued;
        }
    } catch (const std::bad_alloc&) {
        wakeThreads();
        // The files taken so far are the queue's; the rest stay the caller's, descriptors open.
        std::erase_if(files, [](const CPlacedFile& file) { return file.fd < 0; });
        throw;
    }
    wakeThreads();
    files.clear();
}

void CFileSyncQueue::Drain() noexcept
{
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(m_lock);
        m_idle.wait(lock, [&] { return m_busy == 0 && (m_threads.empty() || m_waitingCount == 0); });
        m_stopping = true;
        threads.swap(m_threads);
    }
    m_work.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    // Files added while the threads were ending are synced here.
    std::unique_lock lock(m_lock);
    m_stopping = false;
    for (; m_waitingCount > 0; --m_waitingCount) {
        const size_t slot = m_waiting[m_firstWaiting];
        m_firstWaiting = (m_firstWaiting + 1) % m_waiting.size();
        if (const int error = SyncHandedFile(m_slotFds[slot], m_slots[slot]); error != 0) {
            m_slotErrors[slot] = error;
            m_failedSlots.push_back(slot);
        } else {
            m_freeSlots.push_back(slot);
        }
    }
    try {
        CollectFailedSlotsLocked();
    } catch (const std::bad_alloc&) {
        // The failed slots stay held, and are named by the next Add, Drain or TakeUnsynced.
    }
    m_room.notify_all();
}

void CFileSyncQueue::CollectFailedSlotsLocked()
{
    while (!m_failedSlots.empty()) {
        const size_t slot = m_failedSlots.back();
        m_unsynced.push_back(
            CReceivedFileBatch::Unsynced(QFile::decodeName(m_slots[slot]), false, m_slotErrors[slot]));
        m_failedSlots.pop_back();
        m_freeSlots.push_back(slot);
    }
}

void CFileSyncQueue::NoteUnsynced(CUnsyncedEntry entry)
{
    std::lock_guard lock(m_lock);
    m_unsynced.push_back(std::move(entry));
}

CUnsyncedEntryArray CFileSyncQueue::TakeUnsynced()
{
    std::lock_guard lock(m_lock);
    CollectFailedSlotsLocked();
    return std::exchange(m_unsynced, {});
}

bool CFileSyncQueue::StartThreadsLocked() noexcept
{
    try {
        const size_t count = kSyncThreads;
        m_threads.reserve(count);
        while (m_threads.size() < count)
            m_threads.emplace_back([this] { Run(); });
    } catch (...) {
        // Fewer threads, or none: the ones started do the work.
    }
    return !m_threads.empty();
}

void CFileSyncQueue::Run()
{
    // One hold of the lock gives back the last file's slot and takes the next file.
    std::unique_lock lock(m_lock);
    for (;;) {
        m_work.wait(lock, [&] { return m_stopping || m_waitingCount > 0; });
        if (m_stopping)
            return;
        const size_t slot = TakeWaitingLocked();
        lock.unlock();
        // Only this thread reads the slot until it is given back.
        const int error = SyncHandedFile(m_slotFds[slot], m_slots[slot]);
        lock.lock();
        EndSlotLocked(slot, error);
    }
}
