/*
 * Counts held descriptors in one atomic number, apart from the mutex that guards the list of
 * holders, so taking and giving units never waits for MakeRoom.
 */
#include "transfer/open_file_budget.h"

#include "transfer/open_file_share.h"

#include <algorithm>

size_t COpenFileBudget::ShareOfThisProcess() noexcept
{
    return ShareOfOpenFileLimit(kLimitDivisor, 0, kMostUnits);
}

bool COpenFileBudget::TryTake(size_t keepFree) noexcept
{
    size_t held = m_held.load();
    do {
        // Added up because an unsigned subtraction could wrap. With 8 units and keepFree 2, a take
        // succeeds at 5 held and fails at 6.
        if (held + 1 + keepFree > m_units)
            return false;
    } while (!m_held.compare_exchange_weak(held, held + 1));
    return true;
}

void COpenFileBudget::Give(size_t count) noexcept
{
    m_held.fetch_sub(count);
}

void COpenFileBudget::AddGiveBack(void* holder, GiveBackCall giveBack)
{
    std::lock_guard lock(m_holdersLock);
    m_holders.push_back({holder, giveBack});
}

void COpenFileBudget::RemoveHolder(const void* holder) noexcept
{
    std::lock_guard lock(m_holdersLock);
    std::erase_if(m_holders, [&](const CHolder& added) { return added.holder == holder; });
}

void COpenFileBudget::MakeRoom() noexcept
{
    // One at a time: the holders given back by one caller leave the next little to give.
    std::lock_guard lock(m_holdersLock);
    // The lock stays held through these calls, so a GiveBack must not add or remove a holder.
    for (const CHolder& added : m_holders)
        added.giveBack(added.holder);
}
