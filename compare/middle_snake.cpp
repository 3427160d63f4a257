#include "compare/middle_snake.h"

#include "compare/diff_cancel_check.h"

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

// One search of a range of both files, with its own diagonal vectors (sized by the whole files, so
// that every diagonal of any range fits) and its own cancel count.
class CMiddleSnakeMatcher::CPart
{
public:
    // The vectors are left unset: every entry a search reads was written earlier in the same search,
    // and a search with few differences touches only the pages around its start diagonals.
    explicit CPart(Shared& shared)
        : m_shared(shared)
        , m_forward(new int[2 * size_t(shared.max) + 2])
        , m_backward(new int[2 * size_t(shared.max) + 2])
        , m_cancel(shared.cancel)
    { }

    void FindChangedLines(int lo1, int hi1, int lo2, int hi2);

private:
    Point FindMiddleSnake(int lo1, int hi1, int lo2, int hi2);
    // A thread for the first half of a split, when one is spare; an invalid future otherwise.
    std::future<void> SearchElsewhere(int lo1, int hi1, int lo2, int hi2);

    Shared& m_shared;
    std::unique_ptr<int[]> m_forward;
    std::unique_ptr<int[]> m_backward;
    CDiffCancelCheck m_cancel;
};

void CMiddleSnakeMatcher::CPart::FindChangedLines(int lo1, int hi1, int lo2, int hi2)
{
    const uint32_t* const h1 = m_shared.h1;
    const uint32_t* const h2 = m_shared.h2;
    // Destroying a future of std::async waits for its thread: no part outlives this call, even when
    // the search here throws.
    std::vector<std::future<void>> elsewhere;
    for (;;) {
        while (lo1 < hi1 && lo2 < hi2 && h1[lo1] == h2[lo2]) {
            ++lo1;
            ++lo2;
        }
        while (lo1 < hi1 && lo2 < hi2 && h1[hi1 - 1] == h2[hi2 - 1]) {
            --hi1;
            --hi2;
        }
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
    const uint32_t* const h1 = m_shared.h1;
    const uint32_t* const h2 = m_shared.h2;
    const int kf = lo1 - lo2;
    const int kb = hi1 - hi2;
    const bool odd = (((hi1 - lo1) - (hi2 - lo2)) & 1) != 0;
    // F[k] and B[k] are indexed by diagonal k = x - y.
    int* const F = m_forward.get() + (m_shared.max - kf);
    int* const B = m_backward.get() + (m_shared.max - kb);
    F[kf + 1] = lo1;
    B[kb - 1] = hi1;
    const int dLimit = (hi1 - lo1 + hi2 - lo2) / 2 + 1;
    for (int d = 0; d <= dLimit; ++d) {
        m_cancel.Work(2 * int64_t(d) + 2);
        for (int k = kf - d; k <= kf + d; k += 2) {
            int x;
            if (k == kf - d) {
                x = F[k + 1];
            } else {
                x = F[k - 1] + 1;
                if (k < kf + d && F[k + 1] >= x)
                    x = F[k + 1];
            }
            int y = x - k;
            while (x < hi1 && y < hi2 && h1[x] == h2[y]) {
                ++x;
                ++y;
            }
            F[k] = x;
            if (odd && kb - d < k && k < kb + d && B[k] <= F[k])
                return {F[k], F[k] - k, d};
        }
        for (int k = kb - d; k <= kb + d; k += 2) {
            int x;
            if (k == kb + d) {
                x = B[k - 1];
            } else {
                x = B[k + 1] - 1;
                if (k > kb - d && B[k - 1] < x)
                    x = B[k - 1];
            }
            int y = x - k;
            while (x > lo1 && y > lo2 && h1[x - 1] == h2[y - 1]) {
                --x;
                --y;
            }
            B[k] = x;
            if (!odd && kf - d <= k && k <= kf + d && B[k] <= F[k])
                return {F[k], F[k] - k, d};
        }
    }
    return {0, 0, 0};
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
