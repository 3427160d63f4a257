#include "compare/line_diff.h"

#include "connection/cancel_source.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <new>
#include <unordered_map>

namespace {

// Thrown out of a search when the user cancelled; caught in ComputeLineDiff.
struct DiffCanceled
{ };

// Asks the cancel source every so many units of search work: often enough to stop within a
// fraction of a second, seldom enough to cost nothing.
class CancelCheck
{
public:
    explicit CancelCheck(const ICancelSource* source)
        : m_source(source)
    { }

    void Work(int64_t units)
    {
        m_work += units;
        if (m_work >= kCheckEvery) {
            m_work = 0;
            if (m_source && m_source->IsCanceled())
                throw DiffCanceled();
        }
    }

private:
    static constexpr int64_t kCheckEvery = 1 << 20;
    const ICancelSource* m_source;
    int64_t m_work = 0;
};

struct SnakePoint
{
    int x;
    int y;
};

// Myers' middle-snake search. The two diagonal vectors are sized from the whole files and allocated
// once per comparison: every entry a search reads was written earlier in the same search, so they
// need no clearing between calls.
class MiddleSnakeMatcher
{
public:
    MiddleSnakeMatcher(const CLineHashes& h1, const CLineHashes& h2, std::vector<uint8_t>& changed1,
        std::vector<uint8_t>& changed2, CancelCheck& cancel)
        : m_h1(h1.data())
        , m_h2(h2.data())
        , m_changed1(changed1)
        , m_changed2(changed2)
        , m_max(int(h1.size() + h2.size()) + 1)
        , m_forward(2 * size_t(m_max) + 2)
        , m_backward(2 * size_t(m_max) + 2)
        , m_cancel(cancel)
    { }

    void FindChangedLines(int lo1, int hi1, int lo2, int hi2);

private:
    SnakePoint FindMiddleSnake(int lo1, int hi1, int lo2, int hi2);

    const uint32_t* m_h1;
    const uint32_t* m_h2;
    std::vector<uint8_t>& m_changed1;
    std::vector<uint8_t>& m_changed2;
    int m_max;
    std::vector<int> m_forward;
    std::vector<int> m_backward;
    CancelCheck& m_cancel;
};

void MiddleSnakeMatcher::FindChangedLines(int lo1, int hi1, int lo2, int hi2)
{
    for (;;) {
        while (lo1 < hi1 && lo2 < hi2 && m_h1[lo1] == m_h2[lo2]) {
            ++lo1;
            ++lo2;
        }
        while (lo1 < hi1 && lo2 < hi2 && m_h1[hi1 - 1] == m_h2[hi2 - 1]) {
            --hi1;
            --hi2;
        }
        if (lo1 == hi1) {
            std::fill(m_changed2.begin() + lo2, m_changed2.begin() + hi2, 1);
            return;
        }
        if (lo2 == hi2) {
            std::fill(m_changed1.begin() + lo1, m_changed1.begin() + hi1, 1);
            return;
        }
        const SnakePoint mid = FindMiddleSnake(lo1, hi1, lo2, hi2);
        FindChangedLines(lo1, mid.x, lo2, mid.y);
        lo1 = mid.x;
        lo2 = mid.y;
    }
}

SnakePoint MiddleSnakeMatcher::FindMiddleSnake(int lo1, int hi1, int lo2, int hi2)
{
    const int kf = lo1 - lo2;
    const int kb = hi1 - hi2;
    const bool odd = (((hi1 - lo1) - (hi2 - lo2)) & 1) != 0;
    // F[k] and B[k] are indexed by diagonal k = x - y.
    int* const F = m_forward.data() + (m_max - kf);
    int* const B = m_backward.data() + (m_max - kb);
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
            while (x < hi1 && y < hi2 && m_h1[x] == m_h2[y]) {
                ++x;
                ++y;
            }
            F[k] = x;
            if (odd && kb - d < k && k < kb + d && B[k] <= F[k])
                return {F[k], F[k] - k};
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
            while (x > lo1 && y > lo2 && m_h1[x - 1] == m_h2[y - 1]) {
                --x;
                --y;
            }
            B[k] = x;
            if (!odd && kf - d <= k && k <= kf + d && B[k] <= F[k])
                return {F[k], F[k] - k};
        }
    }
    return {0, 0};
}

struct CandidateNode
{
    const CandidateNode* previous;
    int line1;
    int line2;
};

// Hunt-McIlroy: thresholds T[k] hold the smallest side-2 line that ends a common subsequence of
// length k + 1; each threshold keeps the candidate chain that reached it.
void MatchLinesByCandidates(const CLineHashes& h1, const CLineHashes& h2, std::vector<uint8_t>& changed1,
    std::vector<uint8_t>& changed2, CancelCheck& cancel)
{
    const int n = int(h1.size());
    const int m = int(h2.size());
    std::vector<int> match(size_t(n), -1);
    int e1 = n - 1;
    int e2 = m - 1;
    int j = 0;
    while (j <= e1 && j <= e2 && h1[j] == h2[j]) {
        match[j] = j;
        ++j;
    }
    while (j <= e1 && j <= e2 && h1[e1] == h2[e2]) {
        match[e1] = e2;
        --e1;
        --e2;
    }

    std::unordered_map<uint32_t, std::vector<int>> linesOf;
    for (int p = e2; p >= j; --p)
        linesOf[h2[p]].push_back(p); // descending by construction

    std::vector<int> T;
    std::vector<const CandidateNode*> L;
    std::deque<CandidateNode> nodes; // stable addresses, freed together
    for (int i = j; i <= e1; ++i) {
        const auto it = linesOf.find(h1[i]);
        if (it == linesOf.end())
            continue;
        cancel.Work(int64_t(it->second.size()));
        int k = 0;
        for (const int p : it->second) {
            if (k > 0 && T[k] > p && T[k - 1] < p) {
                T[k] = p;
            } else if (T.empty() || p > T.back()) {
                T.push_back(p);
                k = int(T.size()) - 1;
            } else {
                int lo = 0;
                int hi = k > 0 ? k : int(T.size()) - 1;
                bool duplicate = false;
                while (lo <= hi) {
                    const int mid = (lo + hi) / 2;
                    if (T[mid] == p) {
                        duplicate = true;
                        break;
                    }
                    if (T[mid] < p)
                        lo = mid + 1;
                    else
                        hi = mid - 1;
                }
                if (duplicate) {
                    k = -1;
                    continue;
                }
                T[lo] = p;
                k = lo;
            }
            nodes.push_back({k > 0 ? L[k - 1] : nullptr, i, p});
            if (k == int(L.size()))
                L.push_back(&nodes.back());
            else
                L[k] = &nodes.back();
        }
    }
    if (!T.empty()) {
        for (const CandidateNode* node = L.back(); node; node = node->previous)
            match[node->line1] = node->line2;
    }

    std::fill(changed1.begin(), changed1.end(), 1);
    std::fill(changed2.begin(), changed2.end(), 1);
    for (int i = 0; i < n; ++i) {
        if (match[i] != -1) {
            changed1[i] = 0;
            changed2[match[i]] = 0;
        }
    }
}

CDiffHunk CommonBlock(int end1, int end2, int run, int n, int m)
{
    CDiffHunk hunk;
    hunk.commonStart1 = end1 - run + 1;
    hunk.commonEnd1 = end1;
    hunk.commonStart2 = end2 - run + 1;
    hunk.commonEnd2 = end2;
    hunk.lineCount1 = n;
    hunk.lineCount2 = m;
    return hunk;
}

} // namespace

void CDiffHunk::ComputeGapBefore()
{
    if (!previous) {
        if (commonStart1 > 1 || commonStart1 == 0) {
            gapStart1 = 1;
            gapEnd1 = commonStart1 == 0 ? lineCount1 : commonStart1 - 1;
        }
        if (commonStart2 > 1 || commonStart2 == 0) {
            gapStart2 = 1;
            gapEnd2 = commonStart2 == 0 ? lineCount2 : commonStart2 - 1;
        }
        return;
    }
    if (commonStart1 <= lineCount1 && commonStart1 - previous->commonEnd1 > 1) {
        gapStart1 = previous->commonEnd1 + 1;
        gapEnd1 = commonStart1 - 1;
    }
    if (commonStart2 <= lineCount2 && commonStart2 - previous->commonEnd2 > 1) {
        gapStart2 = previous->commonEnd2 + 1;
        gapEnd2 = commonStart2 - 1;
    }
}

void CDiffHunk::ComputeTrailingGap()
{
    lineCount1 = previous->lineCount1;
    lineCount2 = previous->lineCount2;
    if (previous->commonEnd1 > 0 && previous->commonEnd1 < lineCount1 && previous->gapEnd1 < lineCount1) {
        gapStart1 = previous->commonEnd1 + 1;
        gapEnd1 = lineCount1;
    }
    if (previous->commonEnd2 > 0 && previous->commonEnd2 < lineCount2 && previous->gapEnd2 < lineCount2) {
        gapStart2 = previous->commonEnd2 + 1;
        gapEnd2 = lineCount2;
    }
}

void LinkHunks(CDiffHunkList& hunks)
{
    hunks.emplace_back();
    const size_t closing = hunks.size() - 1;
    for (size_t i = 0; i < closing; ++i) {
        hunks[i].previous = i == 0 ? nullptr : &hunks[i - 1];
        hunks[i].ComputeGapBefore();
    }
    // A list without real hunks cannot come from BuildHunks, which always adds one.
    if (closing > 0) {
        hunks[closing].previous = &hunks[closing - 1];
        hunks[closing].ComputeTrailingGap();
    }
}

void BuildHunks(
    const std::vector<uint8_t>& changed1, const std::vector<uint8_t>& changed2, CDiffHunkList& hunks)
{
    const int n = int(changed1.size());
    const int m = int(changed2.size());
    const size_t firstNew = hunks.size();
    int a = 0;
    int b = 0;
    int run = 0;
    bool pending = false;
    for (;;) {
        if (a < n && b < m && !changed1[a] && !changed2[b]) {
            ++a;
            ++b;
            ++run;
            pending = true;
            continue;
        }
        if (a >= n && b >= m)
            break;
        int a2 = a;
        while (a2 < n && (b >= m || changed1[a2]))
            ++a2;
        int b2 = b;
        while (b2 < m && (a2 >= n || changed2[b2]))
            ++b2;
        if ((a2 > a || b2 > b) && pending) {
            hunks.push_back(CommonBlock(a, b, run, n, m));
            run = 0;
            pending = false;
        }
        a = a2;
        b = b2;
    }
    if (pending)
        hunks.push_back(CommonBlock(a, b, run, n, m));
    if (hunks.size() == firstNew) {
        CDiffHunk hunk;
        hunk.lineCount1 = n;
        hunk.lineCount2 = m;
        hunks.push_back(hunk);
    }
    LinkHunks(hunks);
}

int ComputeLineDiff(const CLineHashes& hashes1, const CLineHashes& hashes2, CDiffHunkList& hunks,
    QString& error, int useMiddleSnake, const ICancelSource* cancel)
{
    try {
        // Diagonal indexes run up to 2 * (n + m + 1) + 2 and must fit an int.
        if (hashes1.size() + hashes2.size() > size_t(INT_MAX / 2 - 4))
            throw std::bad_alloc();
        std::vector<uint8_t> changed1(hashes1.size(), 0);
        std::vector<uint8_t> changed2(hashes2.size(), 0);
        CancelCheck check(cancel);
        if (useMiddleSnake) {
            MiddleSnakeMatcher matcher(hashes1, hashes2, changed1, changed2, check);
            matcher.FindChangedLines(0, int(hashes1.size()), 0, int(hashes2.size()));
        } else {
            MatchLinesByCandidates(hashes1, hashes2, changed1, changed2, check);
        }
        BuildHunks(changed1, changed2, hunks);
        return LineDiffResult::Done;
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Out of memory.");
        return LineDiffResult::OutOfMemory;
    } catch (const DiffCanceled&) {
        error = QStringLiteral("Canceled");
        return LineDiffResult::Canceled;
    }
}
