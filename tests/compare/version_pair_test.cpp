#include "compare/version_pair.h"

#include "compare/dynamic_text_buffer.h"
#include "temp_files.h"

namespace {

QByteArray Numbered(int from, int to)
{
    QByteArray text;
    for (int i = from; i <= to; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    return text;
}

CLineCompareOptions AnnotateOptions()
{
    CLineCompareOptions options;
    options.ignoreEndOfLine = true;
    return options;
}

TEST(CompareVersionPair, EqualFilesStopBeforeLoading)
{
    TempFiles files;
    CDynamicTextBuffer older(files.Write("old", "a\nb\n")), newer(files.Write("new", "a\nb\n"));
    CAnnotateSpanList spans;
    bool identical = false;
    QString error;
    EXPECT_EQ(CompareVersionPair(spans, older, newer, true, false, AnnotateOptions(), identical, error), 1);
    EXPECT_TRUE(identical);
    EXPECT_TRUE(spans.empty());
    EXPECT_EQ(older.GetLineCount(), 0);
    EXPECT_EQ(newer.GetLineCount(), 0);
}

TEST(CompareVersionPair, NewLinesBecomeASpanAndLeaveTheBuffer)
{
    TempFiles files;
    // Lines 3 to 5 (1-based) of the newer file are new.
    CDynamicTextBuffer older(files.Write("old", "a\nb\nf\n")),
        newer(files.Write("new", "a\nb\nc\nd\ne\nf\n"));
    CAnnotateSpanList spans;
    bool identical = false;
    QString error;
    ASSERT_EQ(CompareVersionPair(spans, older, newer, true, false, AnnotateOptions(), identical, error), 1);
    EXPECT_FALSE(identical);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].firstLineNumber, 2);
    EXPECT_EQ(spans[0].lastLineNumber, 4);
    EXPECT_FALSE(spans[0].fromOlderVersion);
    ASSERT_EQ(newer.GetLineCount(), 4);
    EXPECT_EQ(newer.GetLineText(2), "f\n");

    // As the oldest pair, the common lines are spans of the older version too.
    CDynamicTextBuffer newer2(files.Write("new2", "a\nb\nc\nd\ne\nf\n"));
    ASSERT_EQ(CompareVersionPair(spans, older, newer2, true, true, AnnotateOptions(), identical, error), 1);
    // A hunk gives its common block's spans before its gap's; the numberless empty last line (-1)
    // cannot continue the run of line 6.
    ASSERT_EQ(spans.size(), 4u);
    const int expected[][3] = {{0, 1, 1}, {5, 5, 1}, {-1, -1, 1}, {2, 4, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(spans[i].firstLineNumber, expected[i][0]);
        EXPECT_EQ(spans[i].lastLineNumber, expected[i][1]);
        EXPECT_EQ(spans[i].fromOlderVersion, expected[i][2] == 1);
    }
}

TEST(CompareVersionPair, RunsBreakWhereEarlierPairsDeletedLines)
{
    TempFiles files;
    CDynamicTextBuffer newer(files.Write("new", Numbered(0, 12).chopped(1)));
    QString error;
    ASSERT_EQ(newer.LoadFromFile(error), 1);
    for (int i = 0; i < 3; ++i)
        newer.DeleteLine(9); // numbers 9 to 11 were taken by a newer version
    CDynamicTextBuffer older(files.Write("old", Numbered(0, 6).chopped(1)));
    CAnnotateSpanList spans;
    bool identical = false;
    ASSERT_EQ(CompareVersionPair(spans, older, newer, false, false, AnnotateOptions(), identical, error), 1);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].firstLineNumber, 7);
    EXPECT_EQ(spans[0].lastLineNumber, 8);
    EXPECT_EQ(spans[1].firstLineNumber, 12);
    EXPECT_EQ(spans[1].lastLineNumber, 12);
    EXPECT_EQ(newer.GetLineCount(), 7);
}

TEST(CompareVersionPair, FailuresCarryTheirMessage)
{
    TempFiles files;
    CDynamicTextBuffer older(files.Path("missing")), newer(files.Write("new", "x\n"));
    CAnnotateSpanList spans;
    bool identical = false;
    QString error;
    EXPECT_EQ(CompareVersionPair(spans, older, newer, false, false, AnnotateOptions(), identical, error), 0);
    EXPECT_TRUE(error.contains("missing"));

    CLineCompareOptions always = AnnotateOptions();
    always.compareIdenticalFiles = true;
    error.clear();
    EXPECT_EQ(CompareVersionPair(spans, older, newer, false, false, always, identical, error), 0);
    EXPECT_EQ(error, "Failed to load file. " + files.Path("missing"));
}

} // namespace
