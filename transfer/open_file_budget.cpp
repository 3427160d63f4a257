#include "transfer/open_file_budget.h"

#include "transfer/open_file_share.h"

size_t COpenFileBudget::ShareOfThisProcess() noexcept
{
    return ShareOfOpenFileLimit(kLimitDivisor, 0, kMostUnits);
}

bool COpenFileBudget::TryTake(size_t keepFree) noexcept
{
    size_t held = m_held.load();
    do {
        if (held + 1 + keepFree > m_units)
            return false;
    } while (!m_held.compare_exchange_weak(held, held + 1));
    return true;
}

void COpenFileBudget::Give(size_t count) noexcept
{
    m_held.fetch_sub(count);
}
