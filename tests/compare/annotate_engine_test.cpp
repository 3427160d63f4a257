#include "compare/annotate_engine.h"

#include "compare/dynamic_text_buffer.h"
#include "compare/version_pair.h"
#include "connection/cancel_source.h"

#include "temp_files.h"

#include <algorithm>
#include <random>

namespace {

// The walk in its plainest form, kept as the answer the engine must give: the newest version's buffer
// is compared with each older version in turn through the pair step, which deletes from it the lines
// the newer version of the pair brought.
int SlowAnnotate(const std::vector<CAnnotateVersion>& versions, CAnnotateRangeList& ranges, QString& error)
{
    ranges.clear();
    CDynamicTextBuffer newest(versions.back().path);
    if (!newest.LoadFromFile(error))
        return 0;
    const int64_t lineCount = newest.GetLineCount();
    CLineCompareOptions options;
    options.ignoreEndOfLine = true;
    int result = 1;
    for (int i = int(versions.size()) - 2; i >= 0 && result; --i) {
        CDynamicTextBuffer older(versions[size_t(i)].path);
        CAnnotateSpanList spans;
        bool identical = false;
        result = CompareVersionPair(spans, older, newest, false, i == 0, options, identical, error);
        if (result && !identical) {
            for (const CAnnotateSpan& span : spans)
                ranges.push_back(
                    {span.fromOlderVersion ? versions[size_t(i)].version : versions[size_t(i) + 1].version,
                        span.firstLineNumber, span.lastLineNumber});
        } else if (result && i == 0) {
            ranges.assign(1, {versions[0].version, 0, lineCount - 1});
        }
    }
    if (versions.size() == 1 && lineCount > 0)
        ranges.push_back({versions[0].version, 0, lineCount - 1});
    std::stable_sort(ranges.begin(), ranges.end(), [](const CAnnotateRange& a, const CAnnotateRange& b) {
        return uint64_t(a.firstLine) < uint64_t(b.firstLine);
    });
    CAnnotateEngine::MergeRanges(ranges);
    return result;
}

class AnnotateEngineTest : public ::testing::Test
{
protected:
    void AddVersion(int64_t version, const QByteArray& text)
    {
        m_versions.push_back(
            {m_files.Write(QStringLiteral("v%1_%2").arg(version).arg(m_versions.size()), text), version});
    }

    int Run()
    {
        CAnnotateEngine engine;
        return engine.Annotate(m_versions, m_ranges, m_lines, m_error);
    }

    TempFiles m_files;
    std::vector<CAnnotateVersion> m_versions;
    CAnnotateRangeList m_ranges;
    QStringList m_lines;
    QString m_error;
};

TEST_F(AnnotateEngineTest, SingleVersionOwnsEveryLine)
{
    AddVersion(3, "a\nb\nc");
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{3, 0, 2}}));
    EXPECT_EQ(m_lines, (QStringList {"a\n", "b\n", "c"}));
}

TEST_F(AnnotateEngineTest, InsertedLineGoesToTheNewerVersion)
{
    AddVersion(5, "A\nB");
    AddVersion(6, "A\nX\nB");
    ASSERT_EQ(Run(), 1) << m_error.toStdString();
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{5, 0, 0}, {6, 1, 1}, {5, 2, 2}}));
    EXPECT_EQ(m_lines, (QStringList {"A\n", "X\n", "B"}));
}

TEST_F(AnnotateEngineTest, VersionEqualToTheNewestTakesEverything)
{
    AddVersion(1, "a\nb\nc");
    AddVersion(2, "a\nB\nc");
    AddVersion(3, "a\nb\nc");
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{1, 0, 2}}));
}

TEST_F(AnnotateEngineTest, MiddleVersionEqualToTheNewestAddsNothing)
{
    AddVersion(1, "a\nb");
    AddVersion(2, "a\nb\nc");
    AddVersion(3, "a\nb\nc");
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{1, 0, 1}, {2, 2, 2}}));
}

// A version with the newest version's bytes is not compared: what is left of the newest version stays
// as it was for the version before it (version 4's extra first line changes nothing).
TEST_F(AnnotateEngineTest, AVersionEqualToTheNewestInTheMiddleIsWhereTheNextPairStarts)
{
    AddVersion(1, "b");
    AddVersion(2, "b");
    AddVersion(3, "a\nb");
    AddVersion(4, "z\na\nb");
    AddVersion(5, "a\nb");
    ASSERT_EQ(Run(), 1) << m_error.toStdString();
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{3, 0, 0}, {1, 1, 1}}));
}

TEST_F(AnnotateEngineTest, EmptyLastLineIsReportedAsMinusOneAndSortsLast)
{
    AddVersion(1, "a\n");
    AddVersion(2, "a\nb\n");
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{1, 0, 0}, {2, 1, 1}, {1, -1, -1}}));
    EXPECT_EQ(m_lines, (QStringList {"a\n", "b\n", ""}));
}

// With repeated lines the pairing of the middle-snake diff decides who gets a line: the b of
// version 2 is paired with version 1's a-b block, so the older b of version 1 gets nothing here.
TEST_F(AnnotateEngineTest, RepeatedLinesFollowTheDiffPairing)
{
    AddVersion(10, "a\nb");
    AddVersion(11, "b\na\nb");
    AddVersion(12, "x\na\nb\na\n");
    ASSERT_EQ(Run(), 1) << m_error.toStdString();
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{12, 0, 1}, {11, 2, 2}, {10, 3, 3}, {12, -1, -1}}));
}

// Each older version is compared with what the newer ones left of the newest version, not with the
// version after it: version 2 by itself would pair the newest a with its own second a, which version 1
// lacks; but what is left after version 2 is a lone a, and version 1 holds that.
TEST_F(AnnotateEngineTest, OlderVersionsAreComparedWithWhatIsLeftOfTheNewest)
{
    AddVersion(1, "a");
    AddVersion(2, "a\na");
    AddVersion(3, "b\na");
    ASSERT_EQ(Run(), 1) << m_error.toStdString();
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{3, 0, 0}, {1, 1, 1}}));
}

TEST_F(AnnotateEngineTest, EmptyNewestVersionOwnsItsOnlyLine)
{
    AddVersion(1, "a\nb\na");
    AddVersion(2, "a\nb\nb");
    AddVersion(3, "");
    ASSERT_EQ(Run(), 1) << m_error.toStdString();
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{3, -1, -1}}));
    EXPECT_EQ(m_lines, (QStringList {""}));
}

TEST_F(AnnotateEngineTest, LineEndChangesAreNotCredited)
{
    AddVersion(1, "a\r\nb\r\nc");
    AddVersion(2, "a\nb\nc");
    AddVersion(3, "a\nb2\nc");
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{1, 0, 0}, {3, 1, 1}, {1, 2, 2}}));
}

TEST_F(AnnotateEngineTest, LinesDeletedByEarlierPairsSplitLaterRanges)
{
    AddVersion(1, "a\nz");
    AddVersion(2, "a\nb\nc\nd\nz");
    AddVersion(3, "a\nb\nX\nd\nz");
    ASSERT_EQ(Run(), 1);
    // Version 3 took line 2 out of the buffer, so version 2's lines 1 and 3 are two runs.
    EXPECT_EQ(m_ranges, (CAnnotateRangeList {{1, 0, 0}, {2, 1, 1}, {3, 2, 2}, {2, 3, 3}, {1, 4, 4}}));
}

TEST_F(AnnotateEngineTest, Failures)
{
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_error, "No file to blame");

    m_versions = {{m_files.Path("gone"), 1}};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_error, "Failed to load file. " + m_files.Path("gone"));

    // A missing middle version stops the walk; what was found is still reported with the lines.
    m_versions.clear();
    AddVersion(1, "a\nb");
    m_versions.push_back({m_files.Path("gone"), 2});
    AddVersion(3, "a\nb\nc");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(m_error.contains("gone"));
    EXPECT_EQ(m_lines.size(), 3);

    // The older files are read ahead of their pairs: the walk names the first one it reached.
    m_versions.front().path = m_files.Path("also gone");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(m_error.contains("gone") && !m_error.contains("also gone"));

    m_versions.clear();
    AddVersion(1, QByteArray("a\0b", 3));
    AddVersion(2, QByteArray("a\0c", 3));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_error, "Binary file cannot be annotated");
}

TEST_F(AnnotateEngineTest, CancelStopsTheWalkWithCanceled)
{
    struct : ICancelSource
    {
        bool IsCanceled() const override { return true; }
    } canceled;
    AddVersion(1, "a\nb");
    AddVersion(2, "a\nx\nb");
    CAnnotateEngine engine;
    engine.SetCancelSource(&canceled);
    EXPECT_EQ(engine.Annotate(m_versions, m_ranges, m_lines, m_error), 0);
    EXPECT_EQ(m_error, "Canceled");
    EXPECT_TRUE(m_ranges.empty());
}

TEST(AnnotateMergeRanges, MergesRunsOfOneVersionOnly)
{
    CAnnotateRangeList ranges {{7, 4, 6}, {7, 7, 9}, {8, 10, 10}, {7, 11, 12}, {7, -1, -1}};
    CAnnotateEngine::MergeRanges(ranges);
    EXPECT_EQ(ranges, (CAnnotateRangeList {{7, 4, 9}, {8, 10, 10}, {7, 11, 12}, {7, -1, -1}}));
}

TEST_F(AnnotateEngineTest, RandomHistoriesCreditEachLineOnceToAVersionThatHasIt)
{
    std::mt19937 rng(42);
    for (int round = 0; round < 20; ++round) {
        m_versions.clear();
        QList<QByteArray> lines;
        for (int i = 0; i < 30; ++i)
            lines.append("l" + QByteArray::number(rng() % 12));
        std::vector<QList<QByteArray>> texts;
        for (int v = 1; v <= 8; ++v) {
            for (int e = 0; e < 4; ++e) {
                const int at = int(rng() % unsigned(lines.size() + 1));
                if (rng() % 2 && !lines.isEmpty() && at < lines.size())
                    lines.removeAt(at);
                else
                    lines.insert(at, "v" + QByteArray::number(v) + "_" + QByteArray::number(rng() % 3));
            }
            texts.push_back(lines);
            AddVersion(v, lines.join('\n') + '\n');
        }
        ASSERT_EQ(Run(), 1) << m_error.toStdString();
        std::vector<int> credited(size_t(m_lines.size()), 0);
        for (const CAnnotateRange& r : m_ranges) {
            if (r.firstLine == -1) {
                credited.back()++;
                continue;
            }
            for (int64_t l = r.firstLine; l <= r.lastLine; ++l) {
                credited[size_t(l)]++;
                const QByteArray text = m_lines[int(l)].toUtf8().chopped(1);
                EXPECT_TRUE(texts[size_t(r.version - 1)].contains(text))
                    << "round " << round << " line " << l;
            }
        }
        for (size_t l = 0; l < credited.size(); ++l)
            EXPECT_EQ(credited[l], 1) << "round " << round << " line " << l;
    }
}

// Histories of few distinct lines, with lines moved, repeated and taken out, some versions equal to
// the newest and some without a final line end: the engine credits every line as the plain walk does.
TEST_F(AnnotateEngineTest, RandomHistoriesAreCreditedAsThePlainWalkCreditsThem)
{
    std::mt19937 rng(67);
    const auto random = [&rng](int below) { return int(rng() % unsigned(below)); };
    for (int round = 0; round < 200; ++round) {
        m_versions.clear();
        const int distinct = 2 + random(6);
        QList<QByteArray> lines;
        for (int i = random(12); i > 0; --i)
            lines.append("l" + QByteArray::number(random(distinct)));
        std::vector<QByteArray> texts;
        const int versions = 2 + random(7);
        for (int v = 1; v <= versions; ++v) {
            for (int e = random(4); e >= 0; --e) {
                const int at = random(int(lines.size()) + 1);
                const int what = random(4);
                if (what == 0 && at < lines.size()) {
                    lines.removeAt(at);
                } else if (what == 1 && at < lines.size()) {
                    const QByteArray moved = lines.takeAt(at);
                    lines.insert(random(int(lines.size()) + 1), moved);
                } else {
                    lines.insert(at,
                        (what == 2 ? "v" + QByteArray::number(v) : QByteArray("l"))
                            + QByteArray::number(random(distinct)));
                }
            }
            texts.push_back(lines.join('\n') + (random(3) ? "\n" : ""));
        }
        if (versions > 2 && random(4) == 0)
            texts[size_t(random(versions - 1))] = texts.back();
        for (int v = 1; v <= versions; ++v)
            AddVersion(v, texts[size_t(v) - 1]);
        CAnnotateRangeList expected;
        QString expectedError;
        ASSERT_EQ(SlowAnnotate(m_versions, expected, expectedError), 1) << expectedError.toStdString();
        ASSERT_EQ(Run(), 1) << m_error.toStdString();
        ASSERT_EQ(m_ranges, expected) << "round " << round;
    }
}

} // namespace
