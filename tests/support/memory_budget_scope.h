#pragma once

#include "foundation/memory_file_body.h"

#include <cstdint>

// Sets the file layer's process-wide memory budget for one test, or only remembers it, and puts the
// previous limit back when the test ends, however it ends, so that no test depends on the order
// tests run in.
class MemoryBudgetScope
{
public:
    // Keeps the limit as it is; the test may change it and gets it back at the end.
    MemoryBudgetScope()
        : m_saved(GetMemoryBudgetLimit())
    { }
    explicit MemoryBudgetScope(uint64_t limit)
        : m_saved(GetMemoryBudgetLimit())
    {
        SetMemoryBudgetLimit(limit);
    }
    ~MemoryBudgetScope() { SetMemoryBudgetLimit(m_saved); }

    MemoryBudgetScope(const MemoryBudgetScope&) = delete;
    MemoryBudgetScope& operator=(const MemoryBudgetScope&) = delete;

private:
    uint64_t m_saved;
};
