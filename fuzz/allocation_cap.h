#pragma once

// An invariant for the targets over readers of peer data: no single allocation larger than the input
// can back. A peer's counts and lengths are believed only as far as the bytes that came with them,
// so an allocation sized by an unchecked count stops the run here, even where it would succeed.
// The bound leaves room for zlib's largest expansion (about 1032:1) and for the read buffer's
// first step of 1 MiB.
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline std::atomic<size_t> g_allocationCap {SIZE_MAX};

inline void CheckAllocation(const volatile void*, size_t bytes)
{
    if (bytes > g_allocationCap.load(std::memory_order_relaxed)) {
        std::fprintf(stderr, "fuzz: an allocation of %zu bytes exceeds what the input can back (%zu)\n",
            bytes, g_allocationCap.load());
        std::abort();
    }
}

inline void IgnoreFree(const volatile void*)
{ }

// Caps single allocations for one input while it lives.
class AllocationCap
{
public:
    explicit AllocationCap(size_t inputSize)
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(CheckAllocation, IgnoreFree);
        (void)installed;
        g_allocationCap = 1100 * inputSize + 2 * 1024 * 1024;
    }
    ~AllocationCap() { g_allocationCap = SIZE_MAX; }
    AllocationCap(const AllocationCap&) = delete;
    AllocationCap& operator=(const AllocationCap&) = delete;
};

// Stops the run when a reader returned more entries than the bytes it read can hold.
inline void CheckEntriesFit(size_t entries, size_t bytesRead, size_t minEntryBytes, const char* what)
{
    if (entries * minEntryBytes > bytesRead) {
        std::fprintf(stderr, "fuzz: %s gave %zu entries from %zu bytes\n", what, entries, bytesRead);
        std::abort();
    }
}

} // namespace fuzz
