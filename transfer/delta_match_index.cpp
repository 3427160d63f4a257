/*
 * Orders a digest's block sums and finds which basis block, if there is one, matches a given
 * window. The constructor sorts a copy of the sums and notes in m_slots where each high half of a
 * weak checksum begins; Find then narrows from slot to weak run to MD4 run to one index. Those
 * searches depend on the order SumBefore sets, so the two must change together.
 */
#include "transfer/delta_match_index.h"

#include "foundation/md4_digest.h"

#include <algorithm>

namespace {

// Entries sorted at once before the slices are merged: small enough that a cancel is seen within
// a few milliseconds of sorting.
constexpr size_t kSliceSize = 16384;

// The index as last key puts equal blocks in ascending order, which Find needs both to search for
// preferred and to return the lowest.
bool SumBefore(const CDeltaBlockSum& a, const CDeltaBlockSum& b)
{
    if (a.weak != b.weak)
        return a.weak < b.weak;
    if (a.strong != b.strong)
        return a.strong < b.strong;
    return a.index < b.index;
}

// Heterogeneous comparisons for equal_range over sorted sums.
struct WeakOrder
{
    bool operator()(const CDeltaBlockSum& sum, uint32_t weak) const { return sum.weak < weak; }
    bool operator()(uint32_t weak, const CDeltaBlockSum& sum) const { return weak < sum.weak; }
};

// Usable only within a run of equal weak checksums, as the MD4s are not in order across the whole
// vector.
struct StrongOrder
{
    bool operator()(const CDeltaBlockSum& sum, const DigestBytes& strong) const
    {
        return sum.strong < strong;
    }
    bool operator()(const DigestBytes& strong, const CDeltaBlockSum& sum) const
    {
        return strong < sum.strong;
    }
};

} // namespace

void CDeltaMatchIndex::SortSums(std::vector<CDeltaBlockSum>& sums, const DeltaCancelQuery& cancel)
{
    const CDeltaCancelCheck check(cancel);
    const auto begin = sums.begin();
    const size_t count = sums.size();
    for (size_t at = 0; at < count; at += kSliceSize) {
        check.Now();
        std::sort(begin + ptrdiff_t(at), begin + ptrdiff_t(std::min(count, at + kSliceSize)), SumBefore);
    }
    // With 40,000 sums the slices hold 16,384, 16,384 and 7,232: the first pass merges the first
    // two and leaves the third, and the second pass (width 32,768) merges that in.
    for (size_t width = kSliceSize; width < count; width *= 2) {
        for (size_t at = 0; at + width < count; at += 2 * width) {
            check.Now();
            std::inplace_merge(begin + ptrdiff_t(at), begin + ptrdiff_t(at + width),
                begin + ptrdiff_t(std::min(count, at + 2 * width)), SumBefore);
        }
    }
}

CDeltaMatchIndex::CDeltaMatchIndex(const CDeltaDigest& digest, const DeltaCancelQuery& cancel)
    : m_sorted(digest.blocks)
    , m_slots(0x10000, kNoEntry)
{
    SortSums(m_sorted, cancel);
    for (size_t i = 0; i < m_sorted.size(); ++i) {
        // Ascending i means the first sum seen has the lowest position: a weak checksum of
        // 0x00020005 belongs to slot 2.
        size_t& slot = m_slots[m_sorted[i].weak >> 16];
        if (slot == kNoEntry)
            slot = i;
    }
}

int32_t CDeltaMatchIndex::Find(uint32_t weak, const uint8_t* window, size_t length, int32_t preferred) const
{
    const size_t slot = m_slots[weak >> 16];
    if (slot == kNoEntry)
        return -1;
    const auto weakRun
        = std::equal_range(m_sorted.begin() + ptrdiff_t(slot), m_sorted.end(), weak, WeakOrder());
    if (weakRun.first == weakRun.second)
        return -1;
    DigestBytes strong;
    CMD4Digest md4;
    md4.Update(window, length);
    md4.Final(strong);
    const auto sameRun = std::equal_range(weakRun.first, weakRun.second, strong, StrongOrder());
    if (sameRun.first == sameRun.second)
        return -1;
    if (preferred >= 0) {
        const auto at = std::lower_bound(sameRun.first, sameRun.second, preferred,
            [](const CDeltaBlockSum& sum, int32_t index) { return sum.index < index; });
        if (at != sameRun.second && at->index == preferred)
            return preferred;
    }
    return sameRun.first->index;
}
