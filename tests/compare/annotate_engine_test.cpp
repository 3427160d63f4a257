#include "compare/annotate_engine.h"

#include "connection/cancel_source.h"

#include "temp_files.h"

#include <random>

namespace {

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

// Each pair compares a version with the one after it; a version with the newest version's bytes is
// not compared, and the version before it is compared with the newest one, each line at its place
// there (version 4 had moved both lines down by one).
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

} // namespace
