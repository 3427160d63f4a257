#include "platform/large_array_allocator.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

std::size_t MappedSize(std::size_t bytes)
{
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// A mapping of size bytes that starts on a huge-page boundary: one larger mapping with the unaligned
// head and the tail beyond size given back.
void* MapAligned(std::size_t size)
{
    void* mapped
        = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned; tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

void* LargeArrayMemory::Allocate(std::size_t bytes)
{
    if (bytes < kMappedFrom) {
        if (void* memory = std::malloc(bytes == 0 ? 1 : bytes))
            return memory;
        throw std::bad_alloc();
    }
    const std::size_t size = MappedSize(bytes);
    if (size < bytes)
        throw std::bad_alloc();
    void* memory = MapAligned(size);
    if (!memory)
        throw std::bad_alloc();
    // Only a hint: without it, or where the kernel has no huge page free, the pages come one by one.
    ::madvise(memory, size, MADV_HUGEPAGE);
    return memory;
}

void LargeArrayMemory::Free(void* memory, std::size_t bytes) noexcept
{
    if (!memory)
        return;
    if (bytes < kMappedFrom)
        std::free(memory);
    else
        ::munmap(memory, MappedSize(bytes));
}
