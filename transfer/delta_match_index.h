#pragma once

#include "foundation/digest_bytes.h"
#include "transfer/delta_cancel.h"
#include "transfer/delta_digest.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The digest's block sums sorted by weak checksum, then MD4, then block index, with one slot per
// value of a checksum's high 16 bits pointing at the first sum that has them. Looking up a window
// touches only its slot's run, by binary search: a basis of many equal blocks (a file of zeros)
// costs no more to match against than one of distinct blocks.
//
// Blocks with equal weak checksum and MD4 rebuild the same bytes, so which of them a window is
// matched to changes only how the delta is cut into copy records, never what it rebuilds.
class CDeltaMatchIndex
{
public:
    // Sorts the digest's sums; the cancel query is asked between slices of the sort (CKVException
    // "Canceled" when it answers yes).
    CDeltaMatchIndex(const CDeltaDigest& digest, const DeltaCancelQuery& cancel = {});

    // The block index of a sum whose weak checksum is weak and whose MD4 equals that of the length
    // window bytes, or -1. Among equal sums, preferred when it is one of them (the block that
    // continues a run of copied blocks), else the lowest index. The window's MD4 is computed at
    // most once, and only when some sum has the weak checksum.
    int32_t Find(uint32_t weak, const uint8_t* window, size_t length, int32_t preferred = -1) const;

    const std::vector<CDeltaBlockSum>& Sorted() const { return m_sorted; }

    // Sorts by weak checksum, MD4 and block index in O(n log n): sorted slices merged pairwise,
    // with the cancel query asked between every slice and every merge.
    static void SortSums(std::vector<CDeltaBlockSum>& sums, const DeltaCancelQuery& cancel = {});

private:
    static constexpr size_t kNoEntry = static_cast<size_t>(-1);

    std::vector<CDeltaBlockSum> m_sorted;
    std::vector<size_t> m_slots; // 65,536 positions in m_sorted, kNoEntry when none
};
