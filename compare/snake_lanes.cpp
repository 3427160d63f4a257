/*
 * Advances eight diagonals of a search step at once with AVX2, when the processor has it. Each
 * group takes its starting points from the neighbours, tests the first line pair of all eight
 * together, and follows one by one only those that match. Both entry points return the first index
 * left undone, and the caller finishes from there; without AVX2 that is the whole run.
 */
#include "compare/snake_lanes.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

constexpr int kLanes = 8;

bool HasAvx2()
{
    // Probed once; initialisation of a local static is thread-safe, which matters as search parts
    // run on several threads.
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

// The lanes of mask (one 32-bit lane each) as bits.
__attribute__((target("avx2"))) inline unsigned LaneBits(__m256i mask)
{
    // Takes the top bit of each lane, lane 0 becoming bit 0.
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
}

// The diagonals k of the group starting at lane j.
__attribute__((target("avx2"))) inline __m256i Diagonals(int first, int j)
{
    return _mm256_add_epi32(_mm256_set1_epi32(first + 2 * j), _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14));
}

// The lanes of one direction: Forward runs towards (hi1, hi2), else towards (lo1, lo2).
template<bool Forward>
__attribute__((target("avx2"))) int SnakeLanesAvx2(
    const CSnakeRange& r, const int* neighbours, int* reached, int first, int from, int to)
{
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i limit1 = _mm256_set1_epi32(Forward ? r.hi1 : r.lo1);
    const __m256i limit2 = _mm256_set1_epi32(Forward ? r.hi2 : r.lo2);
    // The first line pair a snake compares: (x, y) forward, (x - 1, y - 1) backward.
    const __m256i back = Forward ? _mm256_setzero_si256() : one;
    // The gather takes int pointers; the hashes are only tested for equality, so the sign does not
    // matter.
    const auto* h1 = reinterpret_cast<const int*>(r.h1);
    const auto* h2 = reinterpret_cast<const int*>(r.h2);
    int j = from;
    // With from = 1 and to = 10, one group covers 1 to 8 and 9 is returned. The highest neighbour
    // read is neighbours[to].
    for (; j + kLanes <= to; j += kLanes) {
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(neighbours + j));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(neighbours + j + 1));
        const __m256i x = Forward ? _mm256_max_epi32(_mm256_add_epi32(left, one), right)
                                  : _mm256_min_epi32(_mm256_sub_epi32(right, one), left);
        const __m256i y = _mm256_sub_epi32(x, Diagonals(first, j));
        // Already final for lanes without a snake; the others continue from this value below.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(reached + j), x);
        const __m256i inside = Forward
            ? _mm256_and_si256(_mm256_cmpgt_epi32(limit1, x), _mm256_cmpgt_epi32(limit2, y))
            : _mm256_and_si256(_mm256_cmpgt_epi32(x, limit1), _mm256_cmpgt_epi32(y, limit2));
        if (_mm256_testz_si256(inside, inside))
            continue;
        const __m256i zero = _mm256_setzero_si256();
        // Lanes outside the range are not read from memory and yield 0 in both gathers. Those
        // zeros compare equal, hence the second masking with inside.
        const __m256i line1 = _mm256_mask_i32gather_epi32(zero, h1, _mm256_sub_epi32(x, back), inside, 4);
        const __m256i line2 = _mm256_mask_i32gather_epi32(zero, h2, _mm256_sub_epi32(y, back), inside, 4);
        // Clearing the lowest set bit visits each matching lane once: 10100 gives lane 2, then
        // lane 4.
        for (unsigned snakes = LaneBits(_mm256_and_si256(_mm256_cmpeq_epi32(line1, line2), inside));
             snakes != 0; snakes &= snakes - 1) {
            const int lane = j + __builtin_ctz(snakes);
            const int k = first + 2 * lane;
            reached[lane] = Forward ? FollowSnakeForward(r, reached[lane], k)
                                    : FollowSnakeBackward(r, reached[lane], k);
        }
    }
    return j;
}

} // namespace

int ForwardSnakeLanes(
    const CSnakeRange& range, const int* neighbours, int* reached, int first, int from, int to)
{
    return HasAvx2() ? SnakeLanesAvx2<true>(range, neighbours, reached, first, from, to) : from;
}

int BackwardSnakeLanes(
    const CSnakeRange& range, const int* neighbours, int* reached, int first, int from, int to)
{
    return HasAvx2() ? SnakeLanesAvx2<false>(range, neighbours, reached, first, from, to) : from;
}

#else

int ForwardSnakeLanes(const CSnakeRange&, const int*, int*, int, int from, int)
{
    return from;
}

int BackwardSnakeLanes(const CSnakeRange&, const int*, int*, int, int from, int)
{
    return from;
}

#endif
