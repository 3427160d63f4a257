#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Syncs files new to the disk on threads of its own while the receive that placed them goes on, so
// the next files arrive while the disk takes the last ones, and many syncs wait on the disk together
// instead of one after the other. Each file is synced through the name it was given
// (CReceivedFileBatch::SyncPlacedFile).
//
// Any thread may Add; one thread at a time drains. Drain waits until every file added before it has
// been synced (and syncs itself those added while it ran) and ends the threads; the next Add starts
// them again. Add waits while the backlog is full, so what is held and what the disk is asked for at
// once stay bounded. A file that is gone or cannot be opened is skipped, as the batch skips it. When
// no thread can be started, the adding thread syncs the files itself. The destructor drains.
class CFileSyncQueue
{
public:
    CFileSyncQueue() = default;
    ~CFileSyncQueue();
    CFileSyncQueue(const CFileSyncQueue&) = delete;
    CFileSyncQueue& operator=(const CFileSyncQueue&) = delete;

    // Takes the files (files is left empty). Throws std::bad_alloc; the files not yet taken are then
    // still in files.
    void Add(std::vector<QString>&& files);
    void Drain() noexcept;

private:
    // False when not one thread could be started.
    bool StartThreadsLocked() noexcept;
    void Run();

    std::mutex m_lock;
    std::condition_variable m_work;
    std::condition_variable m_room;
    std::condition_variable m_idle;
    std::deque<QString> m_backlog;
    std::vector<std::thread> m_threads;
    int m_busy = 0;
    bool m_stopping = false;
};
