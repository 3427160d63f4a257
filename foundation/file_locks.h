#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The locks of the local file layer. Every lock here is a many-readers, one-writer lock that is not
// re-entrant: a thread that holds a lock and asks for it again for writing waits for itself.
// Lock order inside the file layer:
//   1. PathPairLock() for writing (only move and copy, which work on two paths);
//   2. the slot of the source path, then the slot of the destination when it is a different slot;
//   3. ResidentMapLock(), MemoryBudgetLock() and the lock of each memory-resident body, each taken
//      and released on its own. Two nestings occur: renaming a body holds the map lock while it
//      takes the body's lock, and copying a body holds the destination body's lock while it takes
//      the source body's lock for reading. MemoryBudgetLock() is never taken while the map lock or
//      a body lock is held.

class CReadWriteLockBase
{
public:
    virtual void ReadLock() = 0;
    virtual void ReadUnlock() = 0;
    virtual void WriteLock() = 0;
    virtual void WriteUnlock() = 0;

protected:
    ~CReadWriteLockBase() = default;
};

// Writers are served one at a time, and a waiting writer blocks new readers, so a stream of readers
// cannot starve it.
class CReadWriteLock final : public CReadWriteLockBase
{
public:
    CReadWriteLock() = default;
    CReadWriteLock(const CReadWriteLock&) = delete;
    CReadWriteLock& operator=(const CReadWriteLock&) = delete;

    void ReadLock() override;
    void ReadUnlock() override;
    void WriteLock() override;
    void WriteUnlock() override;

    // Threads that wait in WriteLock(); for tests that need to know a writer is queued.
    int WaitingWriters() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_readersMayEnter;
    std::condition_variable m_writerMayEnter;
    int m_readers = 0;
    int m_waitingWriters = 0;
    bool m_writerActive = false;
};

// Scoped holds, released on every way out.
class CReadLockGuard
{
public:
    explicit CReadLockGuard(CReadWriteLockBase& lock)
        : m_lock(lock)
    {
        m_lock.ReadLock();
    }
    ~CReadLockGuard() { m_lock.ReadUnlock(); }
    CReadLockGuard(const CReadLockGuard&) = delete;
    CReadLockGuard& operator=(const CReadLockGuard&) = delete;

private:
    CReadWriteLockBase& m_lock;
};

class CWriteLockGuard
{
public:
    explicit CWriteLockGuard(CReadWriteLockBase& lock)
        : m_lock(lock)
    {
        m_lock.WriteLock();
    }
    ~CWriteLockGuard() { m_lock.WriteUnlock(); }
    CWriteLockGuard(const CWriteLockGuard&) = delete;
    CWriteLockGuard& operator=(const CWriteLockGuard&) = delete;

private:
    CReadWriteLockBase& m_lock;
};

// A fixed table of locks, one picked per path by PathLockHash.
class CPathLockTable
{
public:
    static constexpr unsigned kSlotCount = 209;

    CPathLockTable() = default;
    CPathLockTable(const CPathLockTable&) = delete;
    CPathLockTable& operator=(const CPathLockTable&) = delete;

    // The lock in slot hash mod kSlotCount.
    CReadWriteLock& GetLock(uint32_t hash);
    static unsigned SlotOf(uint32_t hash) { return hash % kSlotCount; }

private:
    CReadWriteLock m_slots[kSlotCount];
};

// h = h * 33 + unit over the UTF-16 units of the path with only A-Z folded to a-z (32-bit,
// wrapping). Paths that differ only in the case of A-Z share a slot; the empty path hashes to 0.
uint32_t PathLockHash(const QString& path);

// The four process-wide locks of the file layer.
CReadWriteLock& PathPairLock();
CReadWriteLock& ResidentMapLock();
CReadWriteLock& MemoryBudgetLock();
CPathLockTable& PathLockTable();

// The slot lock of one path.
CReadWriteLock& PathSlotLock(const QString& path);
