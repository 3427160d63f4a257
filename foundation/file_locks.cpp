/*
 * The mutex of a lock guards its counts and is not kept for the length of a hold; waiting threads
 * sleep on one of two condition variables, and the unlocks choose which side to wake. A path finds
 * its lock by hashing to a slot of one shared table, so unrelated paths can block each other.
 */
#include "foundation/file_locks.h"

void CReadWriteLock::ReadLock()
{
    std::unique_lock lock(m_mutex);
    // A thread that already reads must not ask again: a writer queued in between waits for the
    // first hold and blocks the second.
    m_readersMayEnter.wait(lock, [this] { return !m_writerActive && m_waitingWriters == 0; });
    ++m_readers;
}

void CReadWriteLock::ReadUnlock()
{
    std::lock_guard lock(m_mutex);
    if (--m_readers <= 0) {
        m_readers = 0;
        m_writerMayEnter.notify_one();
    }
}

void CReadWriteLock::WriteLock()
{
    std::unique_lock lock(m_mutex);
    ++m_waitingWriters;
    m_writerMayEnter.wait(lock, [this] { return !m_writerActive && m_readers == 0; });
    --m_waitingWriters;
    m_writerActive = true;
}

void CReadWriteLock::WriteUnlock()
{
    std::lock_guard lock(m_mutex);
    m_writerActive = false;
    // Readers woken while a writer still waits would only go back to sleep.
    if (m_waitingWriters > 0)
        m_writerMayEnter.notify_one();
    else
        m_readersMayEnter.notify_all();
}

int CReadWriteLock::WaitingWriters() const
{
    std::lock_guard lock(m_mutex);
    return m_waitingWriters;
}

CReadWriteLock& CPathLockTable::GetLock(uint32_t hash)
{
    return m_slots[SlotOf(hash)];
}

uint32_t PathLockHash(const QString& path)
{
    uint32_t h = 0;
    for (const QChar c : path) {
        char16_t unit = c.unicode();
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit + (u'a' - u'A'));
        // "Ab" folds to 97 and 98, giving 97 * 33 + 98 = 3299, so slot 3299 % 209 = 164.
        h = h * 33u + unit;
    }
    return h;
}

// Function-local statics: built on first use, so no initialisation-order trouble between files.
CReadWriteLock& PathPairLock()
{
    static CReadWriteLock lock;
    return lock;
}

CReadWriteLock& ResidentMapLock()
{
    static CReadWriteLock lock;
    return lock;
}

CReadWriteLock& MemoryBudgetLock()
{
    static CReadWriteLock lock;
    return lock;
}

CPathLockTable& PathLockTable()
{
    static CPathLockTable table;
    return table;
}

CReadWriteLock& PathSlotLock(const QString& path)
{
    return PathLockTable().GetLock(PathLockHash(path));
}
