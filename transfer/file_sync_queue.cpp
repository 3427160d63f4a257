#include "transfer/file_sync_queue.h"

#include "transfer/received_file_batch.h"

namespace {

// Enough syncs in flight for the disk to take them together; each thread mostly waits on it.
constexpr size_t kSyncThreads = 32;
constexpr size_t kBacklogLimit = 2048;

} // namespace

CFileSyncQueue::~CFileSyncQueue()
{
    Drain();
}

void CFileSyncQueue::Add(std::vector<QString>&& files)
{
    std::unique_lock lock(m_lock);
    for (QString& file : files) {
        m_room.wait(lock, [&] { return m_backlog.size() < kBacklogLimit; });
        if (m_threads.empty() && !m_stopping && !StartThreadsLocked()) {
            // No thread to be had: the caller's own thread syncs what is left.
            lock.unlock();
            CReceivedFileBatch::SyncPlacedFile(file);
            lock.lock();
            continue;
        }
        m_backlog.push_back(std::move(file));
        m_work.notify_one();
    }
    files.clear();
}

void CFileSyncQueue::Drain() noexcept
{
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(m_lock);
        m_idle.wait(lock, [&] { return m_threads.empty() || (m_backlog.empty() && m_busy == 0); });
        m_stopping = true;
        threads.swap(m_threads);
    }
    m_work.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    // Files added while the threads were ending are synced here.
    std::deque<QString> late;
    {
        std::lock_guard lock(m_lock);
        m_stopping = false;
        late.swap(m_backlog);
    }
    m_room.notify_all();
    for (const QString& file : late)
        CReceivedFileBatch::SyncPlacedFile(file);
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
        QString file;
        {
            std::unique_lock lock(m_lock);
            m_work.wait(lock, [&] { return m_stopping || !m_backlog.empty(); });
            if (m_stopping)
                return;
            file = std::move(m_backlog.front());
            m_backlog.pop_front();
            ++m_busy;
        }
        m_room.notify_one();
        CReceivedFileBatch::SyncPlacedFile(file);
        std::lock_guard lock(m_lock);
        if (--m_busy == 0 && m_backlog.empty())
            m_idle.notify_all();
    }
}
