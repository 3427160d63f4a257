#include "transfer/file_sync_queue.h"

#include "transfer/received_file_batch.h"

#include <QFile>

#include <new>
#include <utility>

namespace {

// Enough syncs in flight for the disk to take them together; each thread mostly waits on it.
constexpr size_t kSyncThreads = 32;
constexpr size_t kSlotCount = 2048;

} // namespace

CFileSyncQueue::~CFileSyncQueue()
{
    Drain();
}

void CFileSyncQueue::MakeSlotsLocked()
{
    if (!m_slots.empty())
        return;
    m_slots.resize(kSlotCount);
    m_waiting.resize(kSlotCount);
    m_slotErrors.resize(kSlotCount);
    m_failedSlots.reserve(kSlotCount);
    m_freeSlots.reserve(kSlotCount);
    for (size_t slot = kSlotCount; slot > 0; --slot)
        m_freeSlots.push_back(slot - 1);
}

void CFileSyncQueue::Add(std::vector<QString>&& files)
{
    std::unique_lock lock(m_lock);
    MakeSlotsLocked();
    for (QString& file : files) {
        const QByteArray name = QFile::encodeName(file);
        for (;;) {
            CollectFailedSlotsLocked();
            if (!m_freeSlots.empty())
                break;
            m_room.wait(lock);
        }
        if (m_threads.empty() && !m_stopping && !StartThreadsLocked()) {
            // No thread to be had: the caller's own thread syncs what is left.
            lock.unlock();
            const int error = CReceivedFileBatch::SyncPlacedFile(name);
            lock.lock();
            if (error != 0)
                m_unsynced.push_back(CReceivedFileBatch::Unsynced(file, false, error));
            continue;
        }
        const size_t slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_slots[slot] = name;
        m_waiting[(m_firstWaiting + m_waitingCount) % m_waiting.size()] = slot;
        ++m_waitingCount;
        m_work.notify_one();
    }
    files.clear();
}

void CFileSyncQueue::Drain() noexcept
{
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(m_lock);
        m_idle.wait(lock, [&] { return m_threads.empty() || (m_waitingCount == 0 && m_busy == 0); });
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
        if (const int error = CReceivedFileBatch::SyncPlacedFile(m_slots[slot]); error != 0) {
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
        m_threads.reserve(kSyncThreads);
        while (m_threads.size() < kSyncThreads)
            m_threads.emplace_back([this] { Run(); });
    } catch (...) {
        // Fewer threads, or none: the ones started do the work.
    }
    return !m_threads.empty();
}

void CFileSyncQueue::Run()
{
    for (;;) {
        size_t slot = 0;
        {
            std::unique_lock lock(m_lock);
            m_work.wait(lock, [&] { return m_stopping || m_waitingCount > 0; });
            if (m_stopping)
                return;
            slot = m_waiting[m_firstWaiting];
            m_firstWaiting = (m_firstWaiting + 1) % m_waiting.size();
            --m_waitingCount;
            ++m_busy;
        }
        // Only this thread reads the slot until it is given back.
        const int error = CReceivedFileBatch::SyncPlacedFile(m_slots[slot]);
        {
            std::lock_guard lock(m_lock);
            // Both within their reserved capacity: a failed slot waits to be named by the adder.
            if (error != 0) {
                m_slotErrors[slot] = error;
                m_failedSlots.push_back(slot);
            } else {
                m_freeSlots.push_back(slot);
            }
            if (--m_busy == 0 && m_waitingCount == 0)
                m_idle.notify_all();
        }
        m_room.notify_one();
    }
}
