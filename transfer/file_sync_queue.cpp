#include "transfer/file_sync_queue.h"

#include "transfer/received_file_batch.h"

#include <QFile>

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
        m_room.wait(lock, [&] { return !m_freeSlots.empty(); });
        if (m_threads.empty() && !m_stopping && !StartThreadsLocked()) {
            // No thread to be had: the caller's own thread syncs what is left.
            lock.unlock();
            CReceivedFileBatch::SyncPlacedFile(name);
            lock.lock();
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
        CReceivedFileBatch::SyncPlacedFile(m_slots[slot]);
        m_freeSlots.push_back(slot);
    }
    m_room.notify_all();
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
        CReceivedFileBatch::SyncPlacedFile(m_slots[slot]);
        {
            std::lock_guard lock(m_lock);
            m_freeSlots.push_back(slot); // within its reserved capacity
            if (--m_busy == 0 && m_waitingCount == 0)
                m_idle.notify_all();
        }
        m_room.notify_one();
    }
}
