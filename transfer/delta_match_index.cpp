#include "transfer/delta_match_index.h"

#include "foundation/md4_digest.h"

#include <utility>

namespace {

using Sums = std::vector<CDeltaBlockSum>;

constexpr int kQuickSortCalls = 15;

// Classic hole partition of [low, high] around the first entry; returns the pivot's final place.
ptrdiff_t Partition(Sums& sums, ptrdiff_t low, ptrdiff_t high)
{
    const CDeltaBlockSum pivot = sums[size_t(low)];
    while (low < high) {
        while (low < high && sums[size_t(high)].weak >= pivot.weak) {
            --high;
        }
        sums[size_t(low)] = sums[size_t(high)];
        while (low < high && sums[size_t(low)].weak <= pivot.weak) {
            ++low;
        }
        sums[size_t(high)] = sums[size_t(low)];
    }
    sums[size_t(low)] = pivot;
    return low;
}

// Selection sort of [low, high]; the first of equal minima is swapped in.
void SelectionSort(Sums& sums, ptrdiff_t low, ptrdiff_t high)
{
    for (ptrdiff_t i = low; i < high; ++i) {
        ptrdiff_t least = i;
        for (ptrdiff_t j = i + 1; j <= high; ++j) {
            if (sums[size_t(j)].weak < sums[size_t(least)].weak) {
                least = j;
            }
        }
        if (least != i) {
            std::swap(sums[size_t(i)], sums[size_t(least)]);
        }
    }
}

// The counter is shared by every call of one sort, so recursion is at most sixteen calls deep.
void QuickSort(Sums& sums, ptrdiff_t low, ptrdiff_t high, int& calls)
{
    ++calls;
    while (low < high) {
        const ptrdiff_t middle = Partition(sums, low, high);
        if (calls > kQuickSortCalls) {
            SelectionSort(sums, low, middle - 1);
            SelectionSort(sums, middle + 1, high);
            return;
        }
        QuickSort(sums, low, middle - 1, calls);
        ++calls;
        low = middle + 1;
    }
}

} // namespace

void CDeltaMatchIndex::SortByWeak(std::vector<CDeltaBlockSum>& sums)
{
    int calls = 0;
    QuickSort(sums, 0, ptrdiff_t(sums.size()) - 1, calls);
}

CDeltaMatchIndex::CDeltaMatchIndex(const CDeltaDigest& digest)
    : m_sorted(digest.blocks)
    , m_slots(0x10000, kNoEntry)
{
    SortByWeak(m_sorted);
    for (size_t i = 0; i < m_sorted.size(); ++i) {
        size_t& slot = m_slots[m_sorted[i].weak >> 16];
        if (slot == kNoEntry) {
            slot = i;
        }
    }
}

int32_t CDeltaMatchIndex::Find(uint32_t weak, const uint8_t* window, size_t length) const
{
    size_t at = m_slots[weak >> 16];
    if (at == kNoEntry) {
        return -1;
    }
    bool haveStrong = false;
    DigestBytes strong;
    for (; at < m_sorted.size() && (m_sorted[at].weak >> 16) == (weak >> 16); ++at) {
        const CDeltaBlockSum& sum = m_sorted[at];
        if (sum.weak != weak) {
            continue;
        }
        if (!haveStrong) {
            CMD4Digest md4;
            md4.Update(window, length);
            md4.Final(strong);
            haveStrong = true;
        }
        if (sum.strong == strong) {
            return sum.index;
        }
    }
    return -1;
}
