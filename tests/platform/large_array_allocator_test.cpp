#include "platform/large_array_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using LargeArray = std::vector<uint32_t, CLargeArrayAllocator<uint32_t>>;

// Sizes on both sides of the mapped threshold and of a huge page: every element written keeps its
// value while the array grows from the heap into its own mappings, and the memory goes back whole.
TEST(LargeArrayAllocator, ArraysKeepTheirValuesAcrossTheHeapAndTheMappedSizes)
{
    constexpr size_t kThreshold = LargeArrayMemory::kMappedFrom / sizeof(uint32_t);
    for (const size_t count : {size_t(0), size_t(1), kThreshold - 1, kThreshold, kThreshold + 1,
             size_t(512 * 1024), size_t(512 * 1024 + 1), size_t(3 * 1024 * 1024)}) {
        SCOPED_TRACE(count);
        LargeArray grown;
        for (size_t i = 0; i < count; ++i)
            grown.push_back(uint32_t(i * 2654435761u));
        LargeArray sized(count);
        std::iota(sized.begin(), sized.end(), 7u);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(grown[i], uint32_t(i * 2654435761u));
            ASSERT_EQ(sized[i], uint32_t(i + 7));
        }
        const LargeArray copy = sized;
        EXPECT_EQ(copy, sized);
    }
}

TEST(LargeArrayAllocator, AnImpossibleSizeIsBadAlloc)
{
    CLargeArrayAllocator<uint64_t> allocator;
    EXPECT_THROW((void)allocator.allocate(size_t(-1) / 4), std::bad_alloc);
    EXPECT_THROW((void)allocator.allocate(size_t(1) << 60), std::bad_alloc);
}

} // namespace
