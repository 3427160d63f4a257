/*
 * Turns two lists of line hashes into marks for lines without a partner, and those marks into
 * common blocks with the changed gaps before them. ComputeChangedLines runs one of two matchers
 * and turns their exceptions into result codes; BuildHunks then walks the marks of both sides in
 * step. The marks are all that passes between the halves, so either matcher feeds the same hunk
 * code. LinkHunks comes last, because gaps are worked out from neighbouring blocks.
 */
#include "compare/line_diff.h"

#include "compare/diff_cancel_check.h"
#include "compare/middle_snake.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <new>
#include <unordered_map>

namespace {

// One matched pair of 0-based lines. A node is not changed once stored, so several chains can
// share the same earlier nodes.
struct CandidateNode
{
    const CandidateNode* previous;
    int line1;
    int line2;
};

// Hunt-McIlroy: thresholds T[k] hold the smallest side-2 line that ends a common subsequence of
// length k + 1; each threshold keeps the candidate chain that reached it.
void MatchLinesByCandidates(const CLineHashes& h1, const CLineHashes& h2, std::vector<uint8_t>& changed1,
    std::vector<uint8_t>& changed2, CDiffCancelCheck& cancel)
{
    const int n = int(h1.size());
    const int m = int(h2.size());
    std::vector<int> match(size_t(n), -1);
    int e1 = n - 1;
    int e2 = m - 1;
    int j = 0;
    // Equal lines at both ends are paired at once and left out of the search. ABCDE against ABDE
    // gives j = 2, then e1 = 2 and e2 = 1: only C is left to look at.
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
    // A smaller p never lands in a higher slot than the p before it, so L[k - 1] still comes from
    // an earlier side-1 line and no line can follow itself in a chain.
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
                // Finds the first threshold above p. With T = {2, 5, 9} and p = 4 the search ends
                // at lo = 1, T becomes {2, 4, 9}, and the new node follows the one in L[0].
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
                // p already ends a chain of this length, so nothing improves; k = -1 makes the
                // next p search all of T.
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
    // A start of 0 means there is no common block, so the gap takes the whole side. A side without
    // lines then gets 1 to 0, which reads as empty.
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
    // Blocks that touch keep the default empty range; a block starting at 6 after one ending at 3
    // gets the gap 4 to 5.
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
    // A previous hunk without a common block has commonEnd1 == -1 and already holds the whole side
    // as its gap, so nothing is added here.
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
    // Added before any pointer is taken, since growing the vector may move the hunks.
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
        // Once the other side is used up, unmarked lines are passed over too; otherwise the loop
        // could not move on.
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
    // With no common line at all, one hunk without a block carries the line counts, from which its
    // gap is computed.
    if (hunks.size() == firstNew) {
        CDiffHunk hunk;
        hunk.lineCount1 = n;
        hunk.lineCount2 = m;
        hunks.push_back(hunk);
    }
    LinkHunks(hunks);
}

int ComputeChangedLines(const CLineHashes& hashes1, const CLineHashes& hashes2,
    std::vector<uint8_t>& changed1, std::vector<uint8_t>& changed2, QString& error, int useMiddleSnake,
    const ICancelSource* cancel)
{
    // More than 1073741819 lines in total leave by the same way as a failed allocation.
    try {
        // Diagonal indexes run up to 2 * (n + m + 1) + 2 and must fit an int.
        if (hashes1.size() + hashes2.size() > size_t(INT_MAX / 2 - 4))
            throw std::bad_alloc();
        changed1.assign(hashes1.size(), 0);
        changed2.assign(hashes2.size(), 0);
        CDiffCancelCheck check(cancel);
        if (useMiddleSnake) {
            CMiddleSnakeMatcher(hashes1, hashes2, changed1, changed2, cancel).MarkChangedLines();
        } else {
            MatchLinesByCandidates(hashes1, hashes2, changed1, changed2, check);
        }
        return LineDiffResult::Done;
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Out of memory.");
        return LineDiffResult::OutOfMemory;
    } catch (const CDiffCanceled&) {
        error = QStringLiteral("Canceled");
        return LineDiffResult::Canceled;
    }
}

int ComputeLineDiff(const CLineHashes& hashes1, const CLineHashes& hashes2, CDiffHunkList& hunks,
    QString& error, int useMiddleSnake, const ICancelSource* cancel)
{
    std::vector<uint8_t> changed1;
    std::vector<uint8_t> changed2;
    const int result
        = ComputeChangedLines(hashes1, hashes2, changed1, changed2, error, useMiddleSnake, cancel);
    if (result != LineDiffResult::Done)
        return result;
    try {
        BuildHunks(changed1, changed2, hunks);
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Out of memory.");
        return LineDiffResult::OutOfMemory;
    }
    return LineDiffResult::Done;
}
