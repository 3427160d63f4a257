#include "compare/middle_snake.h"

#include "compare/diff_cancel_check.h"
#include "compare/snake_lanes.h"

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace {

// A half whose middle snake came at a smaller edit count is searched in place: its work (about the
// square of that count) would not pay for a thread.
constexpr int kSplitFrom = 192;
// Each part holds diagonal vectors sized by the whole files: a few parts at most.
constexpr int kMostSpareThreads = 3;

} // namespace

// The furthest x reached on each diagonal k = x - y, by one direction of a search, kept by parity:
// one step of the search writes diagonals of one parity from their neighbours of the other, so each
// step walks two contiguous runs. Sized by the whole files, so that every diagonal of any range fits.
class CDiagonals
{
public:
    // Left unset: every entry a search reads was written earlier in the same search, and a search
    // with few differences touches only the pages around its start diagonals.
    explicit CDiagonals(int max)
        : m_even(new int[size_t(max) + 1])
        , m_odd(new int[size_t(max) + 1])
        , m_max(max)
    { }

    // Diagonal center gets the middle entry; a search reaches at most max - 1 diagonals either side.
    void Center(int center) { m_base = m_max - center; }

    // Run(k)[j] is diagonal k + 2j.
    int* Run(int k) const
    {
        const int slot = k + m_base;
        return ((slot & 1) != 0 ? m_odd : m_even).get() + (slot >> 1);
    }

private:
    std::unique_ptr<int[]> m_even;
    std::unique_ptr<int[]> m_odd;
    int m_max;
    int m_base = 0;
};

// One search of a range of both files, with its own diagonal vectors and its own cancel count.
class CMiddleSnakeMatcher::CPart
{
public:
    explicit CPart(Shared& shared)
        : m_shared(shared)
        , m_forward(shared.max)
        , m_backward(shared.max)
        , m_cancel(shared.cancel)
    { }

    void FindChangedLines(int lo1, int hi1, int lo2, int hi2);

private:
    Point FindMiddleSnake(int lo1, int hi1, int lo2, int hi2);
    // One step of each direction; true when it met the other, with the middle snake in mid.
    bool StepForward(const CSnakeRange& range, int d, bool odd, Point& mid);
    bool StepBackward(const CSnakeRange& range, int d, bool odd, Point& mid);
    // A thread for the first half of a split, when one is spare; an invalid future otherwise.
    std::future<void> SearchElsewhere(int lo1, int hi1, int lo2, int hi2);

    Shared& m_shared;
    CDiagonals m_forward;
    CDiagonals m_backward;
    CDiffCancelCheck m_cancel;
};

void CMiddleSnakeMatcher::CPart::FindChangedLines(int lo1, int hi1, int lo2, int hi2)
{
    // Destroying a future of std::async waits for its thread: no part outlives this call, even when
    // the search here throws.
    std::vector<std::future<void>> elsewhere;
    for (;;) {
        // The lines both ranges start with, then those they end with, are common.
        const int k = lo1 - lo2;
        lo1 = FollowSnakeForward({m_shared.h1, m_shared.h2, lo1, hi1, lo2, hi2}, lo1, k);
        lo2 = lo1 - k;
        const int kEnd = hi1 - hi2;
        hi1 = FollowSnakeBackward({m_shared.h1, m_shared.h2, lo1, hi1, lo2, hi2}, hi1, kEnd);
        hi2 = hi1 - kEnd;
        if (lo1 == hi1) {
            std::fill(m_shared.changed2 + lo2, m_shared.changed2 + hi2, 1);
            break;
        }
        if (lo2 == hi2) {
            std::fill(m_shared.changed1 + lo1, m_shared.changed1 + hi1, 1);
            break;
        }
        const Point mid = FindMiddleSnake(lo1, hi1, lo2, hi2);
        std::future<void> part;
        if (mid.d >= m_shared.splitFrom)
            part = SearchElsewhere(lo1, mid.x, lo2, mid.y);
        if (part.valid())
            elsewhere.push_back(std::move(part));
        else
            FindChangedLines(lo1, mid.x, lo2, mid.y);
        lo1 = mid.x;
        lo2 = mid.y;
    }
    for (std::future<void>& part : elsewhere)
        part.get();
}

std::future<void> CMiddleSnakeMatcher::CPart::SearchElsewhere(int lo1, int hi1, int lo2, int hi2)
{
    std::atomic<int>& spare = m_shared.sparePartThreads;
    for (int now = spare.load(); now > 0;) {
        if (!spare.compare_exchange_weak(now, now - 1))
            continue;
        try {
            return std::async(std::launch::async, [this, lo1, hi1, lo2, hi2] {
                struct Release
                {
                    std::atomic<int>& spare;
                    ~Release() { spare.fetch_add(1); }
                } release {m_shared.sparePartThreads};
                CPart(m_shared).FindChangedLines(lo1, hi1, lo2, hi2);
            });
        } catch (const std::system_error&) {
            spare.fetch_add(1);
            return {};
        }
    }
    return {};
}

CMiddleSnakeMatcher::Point CMiddleSnakeMatcher::CPart::FindMiddleSnake(int lo1, int hi1, int lo2, int hi2)
{
    const CSnakeRange range {m_shared.h1, m_shared.h2, lo1, hi1, lo2, hi2};
    const bool odd = (((hi1 - lo1) - (hi2 - lo2)) & 1) != 0;
    m_forward.Center(lo1 - lo2);
    m_backward.Center(hi1 - hi2);
    *m_forward.Run(lo1 - lo2 + 1) = lo1;
    *m_backward.Run(hi1 - hi2 - 1) = hi1;
    const int dLimit = (hi1 - lo1 + hi2 - lo2) / 2 + 1;
    Point mid {0, 0, 0};
    for (int d = 0; d <= dLimit; ++d) {
        m_cancel.Work(2 * int64_t(d) + 2);
        if (StepForward(range, d, odd, mid) || StepBackward(range, d, odd, mid))
            break;
    }
    return mid;
}

// Step d of each direction writes diagonals k = first + 2j (j = 0..d) from those of step d - 1,
// whose diagonals k - 1 and k + 1 are neighbours[j] and neighbours[j + 1].
bool CMiddleSnakeMatcher::CPart::StepForward(const CSnakeRange& range, int d, bool odd, Point& mid)
{
    const int kf = range.lo1 - range.lo2;
    const int kb = range.hi1 - range.hi2;
    const int first = kf - d;
    const int* const neighbours = m_forward.Run(first - 1);
    int* const reached = m_forward.Run(first);
    reached[0] = FollowSnakeForward(range, neighbours[1], first);
    if (d > 0) {
        int j = ForwardSnakeLanes(range, neighbours, reached, first, 1, d);
        for (; j < d; ++j)
            reached[j]
                = FollowSnakeForward(range, std::max(neighbours[j] + 1, neighbours[j + 1]), first + 2 * j);
        reached[d] = FollowSnakeForward(range, neighbours[d] + 1, kf + d);
    }
    if (!odd)
        return false;
    // The first diagonal of this step that reaches the backward search's step d - 1.
    for (int k = std::max(first, kb - d + 1); k <= std::min(kf + d, kb + d - 1); k += 2) {
        const int x = reached[(k - first) / 2];
        if (*m_backward.Run(k) <= x) {
            mid = {x, x - k, d};
            return true;
        }
    }
    return false;
}

bool CMiddleSnakeMatcher::CPart::StepBackward(const CSnakeRange& range, int d, bool odd, Point& mid)
{
    const int kf = range.lo1 - range.lo2;
    const int kb = range.hi1 - range.hi2;
    const int first = kb - d;
    const int* const neighbours = m_backward.Run(first - 1);
    int* const reached = m_backward.Run(first);
    if (d > 0) {
        reached[0] = FollowSnakeBackward(range, neighbours[1] - 1, first);
        int j = BackwardSnakeLanes(range, neighbours, reached, first, 1, d);
        for (; j < d; ++j)
            reached[j]
                = FollowSnakeBackward(range, std::min(neighbours[j + 1] - 1, neighbours[j]), first + 2 * j);
    }
    reached[d] = FollowSnakeBackward(range, neighbours[d], kb + d);
    if (odd)
        return false;
    // The first diagonal of this step that reaches the forward search's step d.
    for (int k = std::max(first, kf - d); k <= std::min(kb + d, kf + d); k += 2) {
        const int x = *m_forward.Run(k);
        if (reached[(k - first) / 2] <= x) {
            mid = {x, x - k, d};
            return true;
        }
    }
    return false;
}

CMiddleSnakeMatcher::CMiddleSnakeMatcher(const std::vector<uint32_t>& hashes1,
    const std::vector<uint32_t>& hashes2, std::vector<uint8_t>& changed1, std::vector<uint8_t>& changed2,
    const ICancelSource* cancel)
    : m_shared {hashes1.data(), hashes2.data(), changed1.data(), changed2.data(), cancel,
        int(hashes1.size() + hashes2.size()) + 1, kSplitFrom,
        std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, kMostSpareThreads)}
    , m_n(int(hashes1.size()))
    , m_m(int(hashes2.size()))
{ }

void CMiddleSnakeMatcher::MarkChangedLines()
{
    CPart(m_shared).FindChangedLines(0, m_n, 0, m_m);
}
