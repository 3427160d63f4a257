#pragma once

#include "connection/transfer_items.h"
#include "transfer/open_file_budget.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// A file placed under its name and still open: the descriptor it was written through, which the
// holder of the entry owns, and its path.
struct CPlacedFile
{
    int fd = -1;
    QString path;
};

// Syncs files new to the disk on threads of its own while the receive that placed them goes on, so
// the next files arrive while the disk takes the last ones, and several syncs wait on the disk
// together instead of one after the other. Each file is synced and closed through the descriptor it
// was written through, never opened again by name (CReceivedFileBatch::SyncPlacedFile); the threads
// are many, since each mostly waits on the disk and the disk takes the syncs that wait together at once.
//
// Any thread may Add; one thread at a time drains. Drain waits until every file added before it has
// been synced (and syncs itself those added while it ran) and ends the threads; the next Add starts
// them again. Add waits while every slot is taken, so the descriptors held and what the disk is
// asked for at once stay bounded (the slots are a small share of the descriptors the process may
// open). With a budget, each file handed in comes with its unit of it, given back when the file is
// closed. A file whose sync or close fails did not reach the disk: it is kept for TakeUnsynced. When
// no thread can be started, the adding thread syncs the files itself. The destructor drains. As a
// holder of its budget, the queue gives back by syncing the files still waiting on the thread that
// makes room.
//
// The sync threads never allocate or free memory: the adding thread writes each name into a slot
// the sync threads only read, since every thread that allocates gets a heap of its own from the C
// library, which would cost the process about a third of a megabyte a thread. A sync thread keeps the
// slot of a file that failed, with its error, until the adding or draining thread names it.
class CFileSyncQueue
{
public:
    // Throws std::bad_alloc.
    explicit CFileSyncQueue(COpenFileBudget* budget = nullptr);
    ~CFileSyncQueue();
    CFileSyncQueue(const CFileSyncQueue&) = delete;
    CFileSyncQueue& operator=(const CFileSyncQueue&) = delete;

    // Takes the files and their descriptors (files is left empty). Throws std::bad_alloc; the files
    // not yet taken are then still in files, their descriptors open.
    void Add(std::vector<CPlacedFile>&& files);
    void Drain() noexcept;
    // A file an adder synced itself that did not reach the disk. Throws std::bad_alloc.
    void NoteUnsynced(CUnsyncedEntry entry);
    // The files that did not reach the disk since the last call.
    CUnsyncedEntryArray TakeUnsynced();
    // The budget the files handed in are held by, or null.
    COpenFileBudget* Budget() const { return m_budget; }
    void GiveBack() noexcept;

private:
    // Names the failed slots' files in m_unsynced and frees the slots. Throws std::bad_alloc.
    void CollectFailedSlotsLocked();
    void MakeSlotsLocked();
    // False when not one thread could be started.
    bool StartThreadsLocked() noexcept;
    void Run();
    // The next waiting slot, now being synced by the caller.
    size_t TakeWaitingLocked() noexcept;
    // Frees a slot the caller synced, or keeps it to be named when its sync failed.
    void EndSlotLocked(size_t slot, int error) noexcept;
    // Syncs and closes a file handed in, giving back its unit.
    int SyncHandedFile(int fd, const QByteArray& name) noexcept;

    COpenFileBudget* const m_budget;
    std::mutex m_lock;
    std::condition_variable m_work;
    std::condition_variable m_room;
    std::condition_variable m_idle;
    // Encoded names and their descriptors; a slot is free, waiting, or being synced.
    std::vector<QByteArray> m_slots;
    std::vector<int> m_slotFds;
    std::vector<size_t> m_freeSlots;
    // The waiting slots in the order they were added: a ring of m_slots.size() entries.
    std::vector<size_t> m_waiting;
    size_t m_firstWaiting = 0;
    size_t m_waitingCount = 0;
    std::vector<int> m_slotErrors; // by slot: the error of its file's sync
    std::vector<size_t> m_failedSlots; // within its reserved capacity: at most every slot
    CUnsyncedEntryArray m_unsynced;
    std::vector<std::thread> m_threads;
    int m_busy = 0;
    bool m_stopping = false;
};
