/*
 * Checks that the middle snake matcher marks the same lines whether or not it searches halves on
 * other threads. PlainSearch is the reference: its constructor trims equal lines at both ends,
 * finds a point on a shortest edit path by searching from both sides at once, and recurses into
 * the two parts. A pair of files may have several minimal diffs, so the marks themselves are
 * compared, not their number, and the tie rules of both searches must agree.
 */
#include "compare/middle_snake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Lines = std::vector<uint32_t>;
using Marks = std::vector<uint8_t>;

// The search on one thread, written out plainly: the marks the matcher must reproduce exactly,
// ties included.
class PlainSearch
{
public:
    PlainSearch(const Lines& a, const Lines& b)
        : m_a(a)
        , m_b(b)
        , m_max(int(a.size() + b.size()) + 1)
        , m_forward(2 * size_t(m_max) + 2)
        , m_backward(2 * size_t(m_max) + 2)
        , changed1(a.size(), 0)
        , changed2(b.size(), 0)
    {
        Mark(0, int(a.size()), 0, int(b.size()));
    }

private:
    // Ranges are half-open. Once the equal ends are trimmed and one side is used up, the rest of
    // the other is changed: "ab" against "abxy" leaves lo1 == hi1 and marks side 2's indexes 2 and
    // 3.
    void Mark(int lo1, int hi1, int lo2, int hi2)
    {
        while (lo1 < hi1 && lo2 < hi2 && m_a[lo1] == m_b[lo2])
            ++lo1, ++lo2;
        while (lo1 < hi1 && lo2 < hi2 && m_a[hi1 - 1] == m_b[hi2 - 1])
            --hi1, --hi2;
        if (lo1 == hi1) {
            std::fill(changed2.begin() + lo2, changed2.begin() + hi2, 1);
            return;
        }
        if (lo2 == hi2) {
            std::fill(changed1.begin() + lo1, changed1.begin() + hi1, 1);
            return;
        }
        const auto [x, y] = Middle(lo1, hi1, lo2, hi2);
        Mark(lo1, x, lo2, y);
        Mark(x, hi1, y, hi2);
    }

    // Diagonal k holds the points with x - y = k, so y follows from x. F[k] is the furthest x
    // reached from the start with d edits, B[k] the smallest x reached from the end.
    std::pair<int, int> Middle(int lo1, int hi1, int lo2, int hi2)
    {
        const int kf = lo1 - lo2, kb = hi1 - hi2;
        // With an odd difference in length the two searches first meet in the forward pass,
        // otherwise in the backward one.
        const bool odd = (((hi1 - lo1) - (hi2 - lo2)) & 1) != 0;
        // Shifts the arrays so that the starting diagonal falls on index m_max, which keeps
        // negative diagonals inside the vector.
        int* F = m_forward.data() + (m_max - kf);
        int* B = m_backward.data() + (m_max - kb);
        // Seeds for round 0, which reads F[kf + 1] and B[kb - 1] as if a step had come from there.
        F[kf + 1] = lo1;
        B[kb - 1] = hi1;
        for (int d = 0; d <= (hi1 - lo1 + hi2 - lo2) / 2 + 1; ++d) {
            for (int k = kf - d; k <= kf + d; k += 2) {
                int x = k == kf - d ? F[k + 1] : F[k - 1] + 1;
                // On a tie the insertion (x unchanged) wins over the deletion; >= must stay as it
                // is or other marks result.
                if (k != kf - d && k < kf + d && F[k + 1] >= x)
                    x = F[k + 1];
                for (int y = x - k; x < hi1 && y < hi2 && m_a[x] == m_b[y]; ++x, ++y) { }
                F[k] = x;
                // The backward search has finished only d - 1 rounds here, hence the strict
                // bounds; its own check below may include the ends.
                if (odd && kb - d < k && k < kb + d && B[k] <= F[k])
                    return {F[k], F[k] - k};
            }
            for (int k = kb - d; k <= kb + d; k += 2) {
                int x = k == kb + d ? B[k - 1] : B[k + 1] - 1;
                // Here a tie keeps the deletion, because < is strict.
                if (k != kb + d && k > kb - d && B[k - 1] < x)
                    x = B[k - 1];
                for (int y = x - k; x > lo1 && y > lo2 && m_a[x - 1] == m_b[y - 1]; --x, --y) { }
                B[k] = x;
                if (!odd && kf - d <= k && k <= kf + d && B[k] <= F[k])
                    return {F[k], F[k] - k};
            }
        }
        return {0, 0};
    }

    const Lines& m_a;
    const Lines& m_b;
    // Declared before the two vectors, whose sizes are computed from it.
    int m_max;
    std::vector<int> m_forward;
    std::vector<int> m_backward;

public:
    Marks changed1;
    Marks changed2;
};

Lines Random(std::mt19937& rng, int count, uint32_t alphabet)
{
    Lines lines(size_t(count), 0);
    for (uint32_t& line : lines)
        line = rng() % alphabet;
    return lines;
}

// What annotate compares: a file against what is left of a later one, lines dropped all over and a
// few new ones between.
Lines Thinned(std::mt19937& rng, const Lines& lines, int dropPercent)
{
    Lines kept;
    for (const uint32_t line : lines) {
        if (int(rng() % 100) >= dropPercent)
            kept.push_back(line);
        // These values lie above those of the texts used here, so an inserted line matches nothing
        // in the source.
        if (rng() % 50 == 0)
            kept.push_back(1000000 + rng() % 100);
    }
    return kept;
}

// A splitFrom of 0 leaves the matcher's own limit in place; 1 makes it split from the first chance
// on.
void ExpectSameMarks(const Lines& a, const Lines& b, int splitFrom)
{
    const PlainSearch plain(a, b);
    Marks changed1(a.size(), 0), changed2(b.size(), 0);
    CMiddleSnakeMatcher matcher(a, b, changed1, changed2, nullptr);
    if (splitFrom > 0)
        matcher.SetSplitFromForTesting(splitFrom);
    matcher.MarkChangedLines();
    EXPECT_EQ(changed1, plain.changed1);
    EXPECT_EQ(changed2, plain.changed2);
}

// Searching halves on threads of their own, from the first split on or only for large ones, gives
// the marks of the one-thread search: repeated lines (ties), few lines in common, and the thinned
// files of annotate.
TEST(MiddleSnakeMatcher, MarksMatchTheOneThreadSearchWhateverRunsOnOtherThreads)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int size = 50 + int(rng() % 600);
        const Lines a = Random(rng, size, 2 + rng() % 6);
        ExpectSameMarks(a, Random(rng, size + int(rng() % 40), 2 + rng() % 6), 1);
        const Lines text = Random(rng, size * 4, 300);
        ExpectSameMarks(text, Thinned(rng, text, int(rng() % 80)), 1);
        ExpectSameMarks(Thinned(rng, text, 30), text, 8);
    }
    const Lines text = Random(rng, 6000, 5000);
    ExpectSameMarks(text, Thinned(rng, text, 60), 0);
    ExpectSameMarks(Random(rng, 3000, 1 << 30), Random(rng, 2500, 1 << 30), 0);
}

} // namespace
