/*
 * Checks how a text file becomes numbered lines: loading detects the encoding, splits at CR LF, LF
 * or CR, keeps each line's end with its text and picks the most frequent end as the file's style.
 * Text after the last line end counts as a line even when empty, so a loaded file has at least
 * one. Later tests change the loaded lines by appending, flagging and deleting, and join parts of
 * them again. Line numbers are given at loading and do not follow later deletions, so an index and
 * a number can differ.
 */
#include "compare/dynamic_text_buffer.h"

#include "foundation/text_file_reader.h"
#include "temp_files.h"

namespace {

// What the buffer reports for one line, gathered so that tests can compare it piece by piece.
struct LineView
{
    // Includes the line end, while length leaves it out: "a\r\n" has length 1 and eolChars 2.
    QString text;
    int length;
    int eolChars;
    // Counted from 0 in load order; -1 for a line without text.
    int number;
    bool hasText;
};

// GetLineChars gives null for a line without text, which becomes hasText here.
LineView Line(const CDynamicTextBuffer& b, int i)
{
    return {b.GetLineText(i), b.GetLineLength(i), b.GetLineEolChars(i), b.GetLineNumber(i),
        b.GetLineChars(i) != nullptr};
}

class DynamicTextBufferTest : public ::testing::Test
{
protected:
    // Replaces the buffer of an earlier call, so a reference returned before is dead after the
    // next Load. The file is written again under the same name.
    CDynamicTextBuffer& Load(const QByteArray& bytes)
    {
        m_buffer = std::make_unique<CDynamicTextBuffer>(m_files.Write("f.txt", bytes));
        QString error;
        EXPECT_EQ(m_buffer->LoadFromFile(error), 1) << error.toStdString();
        return *m_buffer;
    }

    TempFiles m_files;
    std::unique_ptr<CDynamicTextBuffer> m_buffer;
};

TEST_F(DynamicTextBufferTest, FinalLineEndGivesAnEmptyLineWithoutNumber)
{
    const CDynamicTextBuffer& b = Load("a\r\nb\r\n");
    // Two lines with text and the empty one after the last line end.
    ASSERT_EQ(b.GetLineCount(), 3);
    const LineView l0 = Line(b, 0);
    EXPECT_EQ(l0.text, "a\r\n");
    EXPECT_EQ(l0.length, 1);
    EXPECT_EQ(l0.eolChars, 2);
    EXPECT_EQ(l0.number, 0);
    EXPECT_EQ(Line(b, 1).number, 1);
    const LineView l2 = Line(b, 2);
    EXPECT_FALSE(l2.hasText);
    EXPECT_EQ(l2.length, 0);
    EXPECT_EQ(l2.number, -1);
    // An index past the end gives null as well, not just a line without text.
    EXPECT_EQ(b.GetLineChars(3), nullptr);
}

TEST_F(DynamicTextBufferTest, NoFinalLineEndAndEmptyFile)
{
    CDynamicTextBuffer& b = Load("a\nb");
    ASSERT_EQ(b.GetLineCount(), 2);
    EXPECT_EQ(Line(b, 1).text, "b");
    EXPECT_EQ(Line(b, 1).eolChars, 0);

    CDynamicTextBuffer& empty = Load("");
    // An empty file still has one line, without text or number.
    ASSERT_EQ(empty.GetLineCount(), 1);
    EXPECT_FALSE(Line(empty, 0).hasText);
    EXPECT_EQ(Line(empty, 0).number, -1);
}

TEST_F(DynamicTextBufferTest, EndOfLineStyleFollowsTheMajority)
{
    struct Case
    {
        QByteArray text;
        int style;
    };
    // The first case has three CR LF and three LF. "plain" has no line ends at all, so the counts
    // are equal at zero and the tie again goes to CR LF.
    const Case cases[] = {
        {"a\r\nb\r\nc\r\nd\ne\nf\n", CDynamicTextBuffer::StyleCrLf}, // ties go to CR LF
        {"a\r\nb\nc\n", CDynamicTextBuffer::StyleLf},
        {"a\rb\rc\n", CDynamicTextBuffer::StyleCr},
        {"a\nb\rc", CDynamicTextBuffer::StyleLf}, // LF before CR on a tie
        {"plain", CDynamicTextBuffer::StyleCrLf},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Load(c.text).GetEolStyle(), c.style) << c.text.toStdString();
}

TEST_F(DynamicTextBufferTest, LoadsEveryEncoding)
{
    // The two accented letters take two bytes each in UTF-8 and one unit each in UTF-16, so a
    // wrong decoding shows in the text.
    const QByteArray text = QString::fromUtf8("\xC3\xA9t\xC3\xA9\nx").toUtf8();
    struct Case
    {
        QByteArray bytes;
        int encoding;
    };
    const QString utf16 = QString::fromUtf8(text);
    // Both arrays start with their byte-order mark, which must not turn up in the first line.
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    // Each unit is written low byte first for le and high byte first for be: U+00E9 becomes E9 00
    // and 00 E9.
    for (QChar c : utf16) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    // Without a mark the encoding is 0, both for UTF-8 and for the last case, whose lone E9 bytes
    // are not valid UTF-8 and are read as Windows-1252.
    const Case cases[] = {{text, 0}, {"\xEF\xBB\xBF" + text, 3}, {le, 1}, {be, 2}, {"\xE9t\xE9\nx", 0}};
    for (const Case& c : cases) {
        const CDynamicTextBuffer& b = Load(c.bytes);
        EXPECT_EQ(b.GetEncoding(), c.encoding);
        ASSERT_EQ(b.GetLineCount(), 2);
        EXPECT_EQ(b.GetLineText(0), QString::fromUtf8("\xC3\xA9t\xC3\xA9\n"));
        EXPECT_EQ(b.GetLineText(1), "x");
        // The zero bytes in UTF-16 text, such as 78 00 for "x", are halves of units and not NUL
        // characters.
        EXPECT_FALSE(b.IsBinary());
    }
}

// A file without a byte-order mark is decoded in one piece and cut at its line ends; the reader's
// ReadLine, line by line, is the reference: text, line ends, numbers and the line without text.
TEST_F(DynamicTextBufferTest, TextDecodedInOnePieceSplitsAsTheReaderReadsItLineByLine)
{
    struct Case
    {
        QByteArray bytes;
        int style;
    };
    // Styles follow the count of line ends: "\r\r\n\n\r" splits into CR, CR LF, LF, CR, so CR wins
    // with two. The case with NUL characters gives its size because the text would otherwise end
    // at the first one; its 7 bytes take in the zero that closes the literal.
    const Case cases[] = {
        {"", CDynamicTextBuffer::StyleCrLf},
        {"a", CDynamicTextBuffer::StyleCrLf},
        {"\n", CDynamicTextBuffer::StyleLf},
        {"\r", CDynamicTextBuffer::StyleCr},
        {"\n\n\n", CDynamicTextBuffer::StyleLf},
        {"a\r\nb", CDynamicTextBuffer::StyleCrLf},
        {"\r\r\n\n\r", CDynamicTextBuffer::StyleCr},
        {"one\rtwo\r", CDynamicTextBuffer::StyleCr},
        {"end\r\n\r\n", CDynamicTextBuffer::StyleCrLf},
        {QByteArray("x\0y\r\n\0", 7), CDynamicTextBuffer::StyleCrLf},
        {"\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC\n", CDynamicTextBuffer::StyleLf}, // UTF-8
        {"\xE9t\xE9\r\n\x80\x9F\n", CDynamicTextBuffer::StyleCrLf}, // Windows-1252
        // Units just above and below the line ends, and beyond U+8000, in runs of four and more.
        {"tab\tand\x0Bvertical\x0C\x0E\x0F\r\nlonger than four units\n\x01\x02\x03\x04\x05\x06\x07\x08",
            CDynamicTextBuffer::StyleCrLf},
        {"\xE9\x80\x80\xE9\x80\x80\xE9\x80\x80\xE9\x80\x80\n\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "abcdef\rxyz",
            CDynamicTextBuffer::StyleLf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes.toStdString()));
        const CDynamicTextBuffer& b = Load(c.bytes);
        // Reads the same file a second time, independently of the buffer.
        CCusMemFile reader;
        ASSERT_TRUE(reader.OpenForRead(b.GetPath()));
        reader.DetectEncoding();
        QString line;
        QString terminator;
        int index = 0;
        int number = 0;
        // ReadLine returns false together with the last line, so that line is still checked before
        // the loop ends. The index is raised after it too and ends as the number of lines: "a"
        // takes one pass and leaves 1.
        for (bool more = true; more; ++index) {
            more = reader.ReadLine(line, terminator);
            // Stops the test before a line the buffer does not have is looked at.
            ASSERT_LT(index, b.GetLineCount());
            const LineView got = Line(b, index);
            EXPECT_EQ(got.text, line + terminator) << "line " << index;
            EXPECT_EQ(got.hasText, !(line + terminator).isEmpty()) << "line " << index;
            EXPECT_EQ(got.length, line.size()) << "line " << index;
            EXPECT_EQ(got.eolChars, terminator.size()) << "line " << index;
            // The counter moves on just for lines with text, so the empty last line gets -1.
            EXPECT_EQ(got.number, got.hasText ? number++ : -1) << "line " << index;
        }
        EXPECT_EQ(b.GetLineCount(), index);
        EXPECT_EQ(b.GetEolStyle(), c.style);
        EXPECT_EQ(b.IsBinary(), reader.GetLineEndingCounts().nulChars > 0);
    }
}

TEST_F(DynamicTextBufferTest, ALoadedLineChangedOrTakenOutLivesOnItsOwn)
{
    CDynamicTextBuffer& b = Load("ab\ncd\n");
    // Held past FreeAll below: the text must not depend on the buffer's storage.
    const QString taken = b.GetLineText(0);
    const QString more = QStringLiteral("x\n");
    // The new text goes before the old line end, which its own end replaces: "cd\n" and "x\n" give
    // "cdx\n", not two lines.
    b.AppendLine(1, more.constData(), int(more.size()));
    EXPECT_EQ(b.GetLineText(1), "cdx\n");
    EXPECT_EQ(b.GetLineText(0), "ab\n");
    b.FreeAll();
    EXPECT_EQ(taken, "ab\n");
}

TEST_F(DynamicTextBufferTest, NulCharactersMarkTheFileBinary)
{
    // The size is given because the array would otherwise stop at the NUL.
    EXPECT_TRUE(Load(QByteArray("a\0b\n", 4)).IsBinary());
}

TEST_F(DynamicTextBufferTest, MissingFileFailsWithItsPath)
{
    // Made directly, since Load expects success.
    CDynamicTextBuffer b(m_files.Path("missing.txt"));
    QString error;
    EXPECT_EQ(b.LoadFromFile(error), 0);
    EXPECT_EQ(error, "Failed to load file. " + m_files.Path("missing.txt"));
    // No lines at all, unlike an empty file that was loaded, which has one.
    EXPECT_EQ(b.GetLineCount(), 0);
    EXPECT_EQ(b.GetEolStyle(), CDynamicTextBuffer::StyleCrLf);
}

TEST_F(DynamicTextBufferTest, ManyLinesKeepTheirOrderAndNumbers)
{
    QByteArray text;
    for (int i = 0; i < 1500; ++i)
        text += QByteArray::number(i) + "\n";
    const CDynamicTextBuffer& b = Load(text);
    // 1500 numbered lines and the empty one after the last line end.
    ASSERT_EQ(b.GetLineCount(), 1501);
    EXPECT_EQ(b.GetLineText(1234), "1234\n");
    EXPECT_EQ(b.GetLineNumber(1234), 1234);
}

TEST_F(DynamicTextBufferTest, FlagsAndDeletionKeepLoadOrderNumbers)
{
    CDynamicTextBuffer& b = Load("l0\nl1\nl2\nl3\nl4\n");
    // The third argument sets or clears the flag; true as the fourth takes it from the other lines
    // first.
    b.SetLineFlag(1, 1, true, false, false);
    b.SetLineFlag(3, 1, true, false, false);
    EXPECT_EQ(b.FindLineWithFlag(1), 1);
    EXPECT_EQ(b.GetLineFlags(3), 1u);
    b.SetLineFlag(-1, 1, false, false, false); // clears the first flagged line
    EXPECT_EQ(b.FindLineWithFlag(1), 3);
    b.SetLineFlag(0, 1, true, true, false); // moves the mark from line 3 to line 0
    EXPECT_EQ(b.GetLineFlags(3), 0u);
    b.SetLineFlag(2, 1, true, false, false);
    b.DeleteLinesWithFlag(1);
    ASSERT_EQ(b.GetLineCount(), 4);
    EXPECT_EQ(b.GetLineNumber(0), 1);
    EXPECT_EQ(b.GetLineNumber(1), 3);
    b.DeleteLine(0);
    b.DeleteLine(10);
    EXPECT_EQ(b.GetLineCount(), 3);
    EXPECT_EQ(b.GetLineText(0), "l3\n");
}

TEST_F(DynamicTextBufferTest, GetTextJoinsLinesWithTheStyleSeparator)
{
    const CDynamicTextBuffer& b = Load("alpha\r\nbeta\ngamma\n");
    QString text;
    b.GetText(0, 2, 2, 3, text, CDynamicTextBuffer::StyleLf);
    EXPECT_EQ(text, "pha\nbeta\ngam");
    b.GetText(0, 1, 1, 2, text, CDynamicTextBuffer::StyleCrLf);
    EXPECT_EQ(text, "lpha\r\nbe");
    // Within one line no separator is added.
    b.GetText(1, 1, 1, 3, text, CDynamicTextBuffer::StyleCr);
    EXPECT_EQ(text, "et");
}

TEST(DynamicTextBufferAppend, AppendSplitsOffEndOfLineCharacters)
{
    CDynamicTextBuffer b;
    const QString a = QStringLiteral("ab\r\n");
    // With -1 as length the whole string is taken, and its line end is split off and counted
    // apart.
    b.AppendLine(0, a.constData(), -1);
    EXPECT_EQ(b.GetLineLength(0), 2);
    EXPECT_EQ(b.GetLineEolChars(0), 2);
    EXPECT_EQ(b.GetLineNumber(0), 0);
    const QString more = QStringLiteral("c\r");
    // The CR LF of the line gives way to the CR that comes with the new text, so eolChars falls
    // from 2 to 1.
    b.AppendLine(0, more.constData(), int(more.size()));
    EXPECT_EQ(b.GetLineText(0), "abc\r");
    EXPECT_EQ(b.GetLineEolChars(0), 1);
    EXPECT_EQ(b.GetLineNumber(0), 0);
    b.AppendLine(1, more.constData(), 0); // nothing to add: the line stays without text
    EXPECT_EQ(b.GetLineCount(), 1);
}

} // namespace
