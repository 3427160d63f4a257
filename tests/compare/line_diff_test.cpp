/*
 * Pins down ComputeLineDiff in two ways: small hand-written cases fix the exact ranges of the
 * hunks, while random and large inputs are judged by structure and by the edit count of the diff
 * program. CheckHunksRebuildSide2 joins the two, replaying a hunk list to rebuild side 2 and
 * returning the deleted plus inserted lines. Hunk ranges are 1-based and inclusive but the hash
 * vectors are 0-based, hence the - 1 in the index expressions. The generators have fixed seeds, so
 * a failing round returns on the next run as long as the order of draws is kept.
 */
#include "compare/line_diff.h"

#include "connection/cancel_source.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace {

// Inclusive, 1-based range of lines. It is empty when end is -1 or lies before start, so {0, -1}
// and {1, 0} both stand for no lines.
struct Range
{
    int start;
    int end;
};

struct ExpectedHunk
{
    Range common1, common2, gap1, gap2;
};

constexpr Range kNone {0, -1};

bool IsEmpty(const Range& r)
{
    return r.end == -1 || r.end < r.start;
}

// Each character becomes one line with its code as the hash, so "abXde" is a file of five lines.
CLineHashes Hashes(const char* lines)
{
    CLineHashes h;
    for (const char* p = lines; *p; ++p)
        h.push_back(uint32_t(*p));
    return h;
}

// EXPECT is used because gtest's ASSERT macros work only in functions returning void; after a
// failure the hunks are still returned for the caller's checks. Mode 1 is the middle snake, 0 the
// threshold search.
CDiffHunkList Diff(const CLineHashes& a, const CLineHashes& b, int useMiddleSnake = 1)
{
    CDiffHunkList hunks;
    QString error;
    EXPECT_EQ(ComputeLineDiff(a, b, hunks, error, useMiddleSnake), LineDiffResult::Done);
    EXPECT_TRUE(error.isEmpty());
    return hunks;
}

// An expected empty range accepts every empty form, so kNone also matches a reported [1, 0]. Where
// the exact numbers of an empty range matter, the caller has to check them itself.
void ExpectRange(const Range& expected, int start, int end, const char* what)
{
    if (IsEmpty(expected)) {
        EXPECT_TRUE(end == -1 || end < start)
            << what << " should be empty, got [" << start << "," << end << "]";
    } else {
        EXPECT_EQ(start, expected.start) << what;
        EXPECT_EQ(end, expected.end) << what;
    }
}

// Checks that the hunks partition both sides in order, that every common block pairs equal lines,
// and that applying the hunks to side 1 gives side 2. Returns deleted + inserted line count.
int CheckHunksRebuildSide2(const CLineHashes& h1, const CLineHashes& h2, const CDiffHunkList& hunks)
{
    const int n = int(h1.size());
    const int m = int(h2.size());
    int next1 = 1;
    int next2 = 1;
    int edits = 0;
    CLineHashes rebuilt;
    for (size_t i = 0; i < hunks.size(); ++i) {
        const CDiffHunk& h = hunks[i];
        // The links are compared with addresses inside the list itself, so the list is taken by
        // reference; the elements of a copy would lie elsewhere.
        EXPECT_EQ(h.previous, i == 0 ? nullptr : &hunks[i - 1]);
        EXPECT_EQ(h.lineCount1, n);
        EXPECT_EQ(h.lineCount2, m);
        if (h.gapEnd1 != -1 && h.gapEnd1 >= h.gapStart1) {
            EXPECT_EQ(h.gapStart1, next1);
            edits += h.gapEnd1 - h.gapStart1 + 1;
            next1 = h.gapEnd1 + 1;
        }
        if (h.gapEnd2 != -1 && h.gapEnd2 >= h.gapStart2) {
            EXPECT_EQ(h.gapStart2, next2);
            for (int k = h.gapStart2; k <= h.gapEnd2; ++k)
                rebuilt.push_back(h2[size_t(k - 1)]);
            edits += h.gapEnd2 - h.gapStart2 + 1;
            next2 = h.gapEnd2 + 1;
        }
        if (h.HasCommonBlock()) {
            EXPECT_NE(i + 1, hunks.size()) << "the closing hunk has no common block";
            EXPECT_EQ(h.commonStart1, next1);
            EXPECT_EQ(h.commonStart2, next2);
            EXPECT_EQ(h.commonEnd1 - h.commonStart1, h.commonEnd2 - h.commonStart2);
            for (int k = 0; k <= h.commonEnd1 - h.commonStart1; ++k) {
                EXPECT_EQ(h1[size_t(h.commonStart1 - 1 + k)], h2[size_t(h.commonStart2 - 1 + k)]);
                rebuilt.push_back(h1[size_t(h.commonStart1 - 1 + k)]);
            }
            next1 = h.commonEnd1 + 1;
            next2 = h.commonEnd2 + 1;
        }
    }
    // Starting at n + 1 means no line was left out at the end; two empty sides satisfy this with
    // next1 still 1.
    EXPECT_EQ(next1, n + 1);
    EXPECT_EQ(next2, m + 1);
    EXPECT_EQ(rebuilt, h2);
    return edits;
}

struct ShapeCase
{
    const char* name;
    const char* side1;
    const char* side2;
    std::vector<ExpectedHunk> hunks; // closing hunk included
};

TEST(LineDiff, HunkShapes)
{
    const ShapeCase cases[] = {
        {"both empty", "", "", {{kNone, kNone, {1, 0}, {1, 0}}, {kNone, kNone, kNone, kNone}}},
        {"identical", "abc", "abc", {{{1, 3}, {1, 3}, kNone, kNone}, {kNone, kNone, kNone, kNone}}},
        {"side 1 empty", "", "ab", {{kNone, kNone, kNone, {1, 2}}, {kNone, kNone, kNone, kNone}}},
        {"side 2 empty", "ab", "", {{kNone, kNone, {1, 2}, kNone}, {kNone, kNone, kNone, kNone}}},
        {"nothing shared", "ab", "xyz", {{kNone, kNone, {1, 2}, {1, 3}}, {kNone, kNone, kNone, kNone}}},
        {"first line changed", "abc", "xbc",
            {{{2, 3}, {2, 3}, {1, 1}, {1, 1}}, {kNone, kNone, kNone, kNone}}},
        {"lines added at the end", "ab", "abxy",
            {{{1, 2}, {1, 2}, kNone, kNone}, {kNone, kNone, kNone, {3, 4}}}},
        {"lines removed at the end", "abxy", "ab",
            {{{1, 2}, {1, 2}, kNone, kNone}, {kNone, kNone, {3, 4}, kNone}}},
        {"change in the middle", "abcde", "abXde",
            {{{1, 2}, {1, 2}, kNone, kNone}, {{4, 5}, {4, 5}, {3, 3}, {3, 3}}, {kNone, kNone, kNone, kNone}}},
        // Tie rules among repeated lines: the common prefix takes the first copy.
        {"repeated line added", "a", "aa", {{{1, 1}, {1, 1}, kNone, kNone}, {kNone, kNone, kNone, {2, 2}}}},
        // Swapped lines: the middle snake pairs side 1's first line with side 2's last.
        {"swapped lines", "ab", "ba", {{{1, 1}, {2, 2}, kNone, {1, 1}}, {kNone, kNone, {2, 2}, kNone}}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CDiffHunkList hunks = Diff(Hashes(c.side1), Hashes(c.side2));
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(hunks.size(), c.hunks.size());
        for (size_t i = 0; i < hunks.size(); ++i) {
            SCOPED_TRACE(i);
            const CDiffHunk& h = hunks[i];
            ExpectRange(c.hunks[i].common1, h.commonStart1, h.commonEnd1, "common 1");
            ExpectRange(c.hunks[i].common2, h.commonStart2, h.commonEnd2, "common 2");
            ExpectRange(c.hunks[i].gap1, h.gapStart1, h.gapEnd1, "gap 1");
            ExpectRange(c.hunks[i].gap2, h.gapStart2, h.gapEnd2, "gap 2");
        }
        // Empty sides still report their gaps as [1, 0].
        if (!*c.side1 && !*c.side2) {
            // ExpectRange would let any empty range pass here, so the numbers are checked one by
            // one.
            EXPECT_EQ(hunks[0].gapStart1, 1);
            EXPECT_EQ(hunks[0].gapEnd1, 0);
        }
        CheckHunksRebuildSide2(Hashes(c.side1), Hashes(c.side2), hunks);
    }
}

TEST(LineDiff, ModesMayPairRepeatedLinesDifferently)
{
    // Both find a common subsequence of three lines, by different pairings: the middle snake keeps
    // side 1's lines 1-3 (aba), the threshold search its lines 2-4 (bab).
    const CLineHashes a = Hashes("abab");
    const CLineHashes b = Hashes("baba");
    struct Pairing
    {
        int mode, start1, end1, start2, end2;
    };
    for (const Pairing& p : {Pairing {1, 1, 3, 2, 4}, Pairing {0, 2, 4, 1, 3}}) {
        const CDiffHunkList hunks = Diff(a, b, p.mode);
        // Four lines a side with three in common leave 4 + 4 - 2 * 3 = 2 edits, whichever pairing
        // is chosen.
        EXPECT_EQ(CheckHunksRebuildSide2(a, b, hunks), 2) << "mode " << p.mode;
        ASSERT_EQ(hunks.size(), 2u);
        EXPECT_EQ(hunks[0].commonStart1, p.start1);
        EXPECT_EQ(hunks[0].commonEnd1, p.end1);
        EXPECT_EQ(hunks[0].commonStart2, p.start2);
        EXPECT_EQ(hunks[0].commonEnd2, p.end2);
    }
}

TEST(LineDiff, HashesAreComparedAsValuesOnly)
{
    // Both ends of the uint32_t range are ordinary hashes; a search that used 0 or 0xFFFFFFFF as a
    // marker could pair the wrong lines, which the rebuild would show.
    const CLineHashes a {0xFFFFFFFFu, 0u, 7u};
    const CLineHashes b {0u, 7u, 0xFFFFFFFFu};
    CheckHunksRebuildSide2(a, b, Diff(a, b));
}

// GNU diff as the oracle: the number of deleted plus inserted lines of a minimal diff.
class GnuDiffOracle
{
public:
    // Needs a diff program on the search path. In its normal output a deleted line starts with "<
    // " and an inserted one with "> ", so one replaced line counts as 2. Only the finish is
    // checked, not the exit code, because diff exits with 1 when the files differ.
    int MinimalEditCount(const CLineHashes& a, const CLineHashes& b)
    {
        const QString pathA = Write("a", a);
        const QString pathB = Write("b", b);
        QProcess diff;
        diff.start(QStringLiteral("diff"), {QStringLiteral("--minimal"), pathA, pathB});
        EXPECT_TRUE(diff.waitForFinished(30000));
        int count = 0;
        for (const QByteArray& line : diff.readAllStandardOutput().split('\n')) {
            if (line.startsWith("< ") || line.startsWith("> "))
                ++count;
        }
        return count;
    }

private:
    // The same two names are used for every pair, hence Truncate. The QFile is closed and flushed
    // when it goes out of scope, before diff is started on the path.
    QString Write(const char* name, const CLineHashes& lines)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (uint32_t h : lines)
            file.write("L" + QByteArray::number(h) + "\n");
        return path;
    }

    QTemporaryDir m_dir;
};

// Hashes run from 0 to alphabet - 1, so a small alphabet gives many repeated lines and thus many
// ties.
CLineHashes RandomLines(std::mt19937& rng, int count, int alphabet)
{
    CLineHashes lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(uint32_t(rng() % unsigned(alphabet)));
    return lines;
}

// Of eight equal chances one deletes, one replaces, one inserts before and five keep the line. A
// replacement may draw the old value again, so the number of edits made is no measure of the
// minimal diff and the oracle has to supply it.
CLineHashes RandomEdit(std::mt19937& rng, const CLineHashes& base, int alphabet)
{
    CLineHashes edited;
    for (uint32_t line : base) {
        switch (rng() % 8) {
        case 0: // delete
            break;
        case 1: // replace
            edited.push_back(uint32_t(rng() % unsigned(alphabet)));
            break;
        case 2: // insert before
            edited.push_back(uint32_t(rng() % unsigned(alphabet)));
            edited.push_back(line);
            break;
        default:
            edited.push_back(line);
        }
    }
    if (rng() % 4 == 0)
        edited.push_back(uint32_t(rng() % unsigned(alphabet)));
    return edited;
}

TEST(LineDiff, RandomPairsAreMinimalAndRebuildTheSecondFile)
{
    GnuDiffOracle oracle;
    std::mt19937 rng(20261214);
    const int alphabets[] = {2, 3, 5, 40};
    for (int round = 0; round < 240; ++round) {
        // The alphabet turns over every 4 rounds and the unrelated pair comes every 3, so 12
        // rounds cover each combination.
        const int alphabet = alphabets[round % 4];
        const CLineHashes a = RandomLines(rng, int(rng() % 60), alphabet);
        const CLineHashes b
            = round % 3 == 0 ? RandomLines(rng, int(rng() % 60), alphabet) : RandomEdit(rng, a, alphabet);
        const int expected = oracle.MinimalEditCount(a, b);
        for (int mode : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode);
            EXPECT_EQ(CheckHunksRebuildSide2(a, b, Diff(a, b, mode)), expected);
        }
        // The first failing round is enough; going on would start diff for the remaining ones and
        // bury the message.
        if (HasFailure())
            break;
    }
}

TEST(LineDiff, LargeFilesWithScatteredChanges)
{
    std::mt19937 rng(7);
    const CLineHashes a = RandomLines(rng, 20000, 1000);
    CLineHashes b = a;
    // The new values start at 5000, above the 0 to 999 in a, so no changed line finds a partner.
    // An index may be drawn twice, so up to 200 lines change.
    for (int i = 0; i < 200; ++i)
        b[rng() % b.size()] = 5000 + uint32_t(i);
    GnuDiffOracle oracle;
    EXPECT_EQ(CheckHunksRebuildSide2(a, b, Diff(a, b)), oracle.MinimalEditCount(a, b));
}

// Cancelled after a number of questions, as a user pressing Cancel partway through. Parts of one
// search may ask from several threads.
class CancelAfter : public ICancelSource
{
public:
    explicit CancelAfter(int answersBeforeCancel)
        : m_left(answersBeforeCancel)
    { }
    // fetch_sub returns the value before the subtraction: CancelAfter(2) answers false twice and
    // true from the third question on. The counter is atomic so that threads asking at once each
    // use up one answer.
    bool IsCanceled() const override { return m_left.fetch_sub(1) <= 0; }

private:
    mutable std::atomic<int> m_left;
};

// The quadratic cases (the middle snake on files with hardly a line in common, the candidate search
// on files of a few repeated lines) stop at a cancel and leave the hunk list untouched.
TEST(LineDiff, CancelStopsTheQuadraticCasesAndLeavesNoHunks)
{
    std::mt19937 rng(3);
    const struct
    {
        int mode;
        int alphabet;
    } cases[] = {{1, 1 << 30}, {0, 4}};
    for (const auto& c : cases) {
        const CLineHashes a = RandomLines(rng, 12000, c.alphabet);
        const CLineHashes b = RandomLines(rng, 12000, c.alphabet);
        // The search has to ask at least three times to be stopped, which is why the inputs are
        // 12000 lines long.
        CancelAfter cancel(2);
        CDiffHunkList hunks;
        QString error;
        EXPECT_EQ(ComputeLineDiff(a, b, hunks, error, c.mode, &cancel), LineDiffResult::Canceled) << c.mode;
        EXPECT_EQ(error, "Canceled");
        EXPECT_TRUE(hunks.empty());
    }
    const CLineHashes a = RandomLines(rng, 3000, 1 << 30);
    const CLineHashes b = RandomLines(rng, 3000, 1 << 30);
    CancelAfter never(1 << 30);
    CDiffHunkList hunks;
    QString error;
    EXPECT_EQ(ComputeLineDiff(a, b, hunks, error, 1, &never), LineDiffResult::Done);
    // 6000 is every line of both sides deleted or inserted, so the seed must draw two lists
    // without a shared hash.
    EXPECT_EQ(CheckHunksRebuildSide2(a, b, hunks), 6000);
}

} // namespace
