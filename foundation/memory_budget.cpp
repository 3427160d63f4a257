/*
 * Keeps one process-wide count of the bytes held by resident bodies and compares it with a limit
 * taken from physical memory. InitMemoryBudget or SetMemoryBudgetLimit must run first, since the
 * limit starts at 0 and leaves nothing free. Nothing here refuses an allocation: callers ask for
 * the free amount and report changes through AddMemoryInUse.
 */
#include "foundation/file_locks.h"
#include "foundation/memory_file_body.h"

#include <atomic>

#include <unistd.h>

namespace {
struct MemoryBudgetState
{
    uint64_t limit = 0;
    int64_t inUse = 0;
    // Atomic because it is read without MemoryBudgetLock, which guards the other two fields.
    std::atomic<bool> initialised {false};
};

MemoryBudgetState& Budget()
{
    static MemoryBudgetState state;
    return state;
}

uint64_t PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}
} // namespace

uint64_t MemoryBudgetLimitFor(uint64_t totalPhysicalBytes)
{
    // 16 GiB gives 1 GiB + 10 MiB; an unknown size, passed as 0, still gives 10 MiB.
    return totalPhysicalBytes / 16 + 0xA00000;
}

void InitMemoryBudget()
{
    MemoryBudgetState& budget = Budget();
    if (budget.initialised.load(std::memory_order_acquire))
        return;
    CWriteLockGuard guard(MemoryBudgetLock());
    // Another thread may have set the limit while this one waited.
    if (budget.initialised.load(std::memory_order_relaxed))
        return;
    budget.limit = MemoryBudgetLimitFor(PhysicalMemoryBytes());
    budget.initialised.store(true, std::memory_order_release);
}

void SetMemoryBudgetLimit(uint64_t limit)
{
    MemoryBudgetState& budget = Budget();
    CWriteLockGuard guard(MemoryBudgetLock());
    budget.limit = limit;
    // Keeps a later InitMemoryBudget from replacing this limit.
    budget.initialised.store(true, std::memory_order_release);
}

uint64_t GetMemoryBudgetLimit()
{
    CReadLockGuard guard(MemoryBudgetLock());
    return Budget().limit;
}

uint64_t GetMemoryInUse()
{
    CReadLockGuard guard(MemoryBudgetLock());
    return static_cast<uint64_t>(Budget().inUse);
}

uint64_t GetFreeMemoryBudget()
{
    CReadLockGuard guard(MemoryBudgetLock());
    const MemoryBudgetState& budget = Budget();
    const uint64_t inUse = static_cast<uint64_t>(budget.inUse);
    // Use may exceed the limit, and the unsigned difference would then wrap.
    return budget.limit > inUse ? budget.limit - inUse : 0;
}

void AddMemoryInUse(int64_t delta)
{
    CWriteLockGuard guard(MemoryBudgetLock());
    MemoryBudgetState& budget = Budget();
    budget.inUse += delta;
    // A negative count would turn into a huge unsigned one in the getters.
    if (budget.inUse < 0)
        budget.inUse = 0;
}
