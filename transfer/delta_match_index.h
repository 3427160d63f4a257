#pragma once

#include "foundation/digest_bytes.h"
#include "transfer/delta_digest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The digest's block sums sorted by weak checksum, with one slot per value of a checksum's high 16
// bits pointing at the first sum that has them. Looking up a window touches only its slot's run.
class CDeltaMatchIndex
{
public:
    explicit CDeltaMatchIndex(const CDeltaDigest& digest);

    // The block index of the first sum (in sorted order) whose weak checksum is weak and whose MD4
    // equals that of the length window bytes, or -1. The window's MD4 is computed at most once.
    int32_t Find(uint32_t weak, const uint8_t* window, size_t length) const;

    const std::vector<CDeltaBlockSum>& Sorted() const { return m_sorted; }

    // Sorts by weak checksum the way the other side's engine does, so that among equal checksums
    // the same block is found first: a hole-partition quicksort on the first entry as pivot whose
    // calls, after the sixteenth, finish their ranges with a selection sort.
    static void SortByWeak(std::vector<CDeltaBlockSum>& sums);

private:
    static constexpr size_t kNoEntry = static_cast<size_t>(-1);

    std::vector<CDeltaBlockSum> m_sorted;
    std::vector<size_t> m_slots; // 65,536 positions in m_sorted, kNoEntry when none
};
