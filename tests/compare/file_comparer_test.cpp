/*
 * Checks the comparison of two text buffers: the cases settled without a line comparison, each
 * told by its message, and the hunks that result when lines are compared. Buffers are loaded first
 * and then passed to the comparer, whose result, message and hunks are collected in one value. A
 * result of 0 covers refusals and binary files, even equal ones, while identical text files give
 * 1.
 */
#include "compare/file_comparer.h"

#include "compare/dynamic_text_buffer.h"
#include "temp_files.h"

namespace {

struct Outcome
{
    int result;
    bool identical;
    QString message;
    CDiffHunkList hunks;
};

// The comparer is local, so its hunks are copied into the outcome before it goes away.
Outcome Compare(CDynamicTextBuffer& a, CDynamicTextBuffer& b, const CLineCompareOptions& options = {})
{
    Outcome o {};
    CFileComparer comparer;
    o.result = comparer.Compare(a, b, options, o.identical, o.message, 1);
    o.hunks = comparer.GetHunks();
    return o;
}

// Returns the buffer it was given, so loading can be written inside the call to Compare.
CDynamicTextBuffer& Loaded(CDynamicTextBuffer& buffer)
{
    QString error;
    EXPECT_EQ(buffer.LoadFromFile(error), 1);
    return buffer;
}

TEST(FileComparer, RefusalsAndShortCuts)
{
    TempFiles files;
    const QString a = files.Write("a.txt", "one\ntwo\n");
    const QString copy = files.Write("copy.txt", "one\ntwo\n");
    const QString other = files.Write("other.txt", "one\n2\n");
    const QString bin1 = files.Write("bin1", QByteArray("x\0y", 3));
    const QString bin2 = files.Write("bin2", QByteArray("x\0z", 3));
    const QString bin1Copy = files.Write("bin1copy", QByteArray("x\0y", 3));

    // Two buffers on one path, neither loaded here: they are refused as the same file, whereas the
    // copy below has equal bytes under another path.
    CDynamicTextBuffer same1(a), same2(a);
    Outcome o = Compare(same1, same2);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.message, "The same file is opened!");

    CDynamicTextBuffer first(a), second(copy);
    o = Compare(Loaded(first), Loaded(second));
    EXPECT_EQ(o.result, 1);
    EXPECT_TRUE(o.identical);
    EXPECT_EQ(o.message, "The selected files are identical!");
    EXPECT_TRUE(o.hunks.empty());

    CDynamicTextBuffer b1(bin1), b2(bin2), b1c(bin1Copy), text(other);
    o = Compare(Loaded(b1), Loaded(b2));
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.message, "Binary files differ.");
    o = Compare(b1, Loaded(b1c));
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.message, "The binary files are identical!");
    // One binary side is enough for this message.
    o = Compare(b1, Loaded(text));
    EXPECT_EQ(o.message, "Binary files differ.");

    CDynamicTextBuffer missing(files.Path("gone.txt"));
    // Passed without Loaded, whose own check would fail the test for a file that does not exist.
    o = Compare(first, missing);
    EXPECT_EQ(o.result, 0);
    EXPECT_TRUE(o.message.contains("gone.txt"));
}

TEST(FileComparer, LineEndsIgnoredGiveOneCommonBlock)
{
    TempFiles files;
    CDynamicTextBuffer a(files.Write("a", "x\r\ny\r\n")), b(files.Write("b", "x\ny\n"));
    CLineCompareOptions options;
    options.ignoreEndOfLine = true;
    const Outcome o = Compare(Loaded(a), Loaded(b), options);
    EXPECT_EQ(o.result, 1);
    // The bytes differ, so the files are not identical although no line counts as changed.
    EXPECT_FALSE(o.identical);
    ASSERT_EQ(o.hunks.size(), 2u);
    EXPECT_EQ(o.hunks[0].commonStart1, 1);
    EXPECT_EQ(o.hunks[0].commonEnd1, 3);
    EXPECT_EQ(o.hunks[0].commonEnd2, 3);
    EXPECT_EQ(o.hunks[1].gapEnd1, -1);
    EXPECT_EQ(o.hunks[1].gapEnd2, -1);
}

} // namespace
