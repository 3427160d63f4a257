#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class ICancelSource;

// One line hash per line, in line order (see HashLines).
using CLineHashes = std::vector<uint32_t>;

// A block of lines common to both sides, with the changed lines of each side that come before it.
// Line numbers are 1-based and ranges inclusive; a range whose end is -1 (or below its start) is
// empty. The last hunk of a list has no common block and holds the changed lines after the last one.
struct CDiffHunk
{
    virtual ~CDiffHunk() = default;

    bool HasCommonBlock() const { return commonEnd1 != -1; }
    // Gap before the common block, from the end of previous's block (the first hunk: from line 1).
    void ComputeGapBefore();
    // Gap after the last common block (the closing hunk), from previous.
    void ComputeTrailingGap();

    int commonStart1 = 0;
    int commonEnd1 = -1;
    int commonStart2 = 0;
    int commonEnd2 = -1;
    int lineCount1 = 0;
    int lineCount2 = 0;
    // Non-owning; valid while the list it points into is not resized.
    const CDiffHunk* previous = nullptr;
    int gapStart1 = 0;
    int gapEnd1 = -1;
    int gapStart2 = 0;
    int gapEnd2 = -1;
};

using CDiffHunkList = std::vector<CDiffHunk>;

namespace LineDiffResult {
inline constexpr int Done = 1;
inline constexpr int OutOfMemory = 4;
inline constexpr int Canceled = 5;
} // namespace LineDiffResult

// Compares two files given as line hashes and appends the hunk list to hunks (passed empty).
// useMiddleSnake non-zero: Myers' linear-space middle-snake algorithm; zero: Hunt-McIlroy over match
// thresholds. Both find a longest common subsequence; with repeated lines they may pair different
// lines. Returns 1, or 4 with "Out of memory." in error. Files with few lines in common take time
// quadratic in their length: the search asks cancel (optional) as it goes and stops with 5 and
// "Canceled" in error, leaving hunks as they were.
int ComputeLineDiff(const CLineHashes& hashes1, const CLineHashes& hashes2, CDiffHunkList& hunks,
    QString& error, int useMiddleSnake, const ICancelSource* cancel = nullptr);

// The matching under ComputeLineDiff without the hunks: marks each line that has no partner on the
// other side (changed1, changed2: one entry per line, filled here). The unmarked lines of the two
// sides pair up in order. Same results and failures as ComputeLineDiff.
int ComputeChangedLines(const CLineHashes& hashes1, const CLineHashes& hashes2,
    std::vector<uint8_t>& changed1, std::vector<uint8_t>& changed2, QString& error, int useMiddleSnake,
    const ICancelSource* cancel = nullptr);

// Turns per-line changed marks (non-zero = changed) into the hunk list, closing hunk included.
void BuildHunks(
    const std::vector<uint8_t>& changed1, const std::vector<uint8_t>& changed2, CDiffHunkList& hunks);

// Appends the closing hunk, links every hunk to the one before it and computes the gaps.
void LinkHunks(CDiffHunkList& hunks);
