#include "compare/dynamic_text_buffer.h"

#include "temp_files.h"

namespace {

struct LineView
{
    QString text;
    int length;
    int eolChars;
    int number;
    bool hasText;
};

LineView Line(const CDynamicTextBuffer& b, int i)
{
    return {b.GetLineText(i), b.GetLineLength(i), b.GetLineEolChars(i), b.GetLineNumber(i),
        b.GetLineChars(i) != nullptr};
}

class DynamicTextBufferTest : public ::testing::Test
{
protected:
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
    EXPECT_EQ(b.GetLineChars(3), nullptr);
}

TEST_F(DynamicTextBufferTest, NoFinalLineEndAndEmptyFile)
{
    CDynamicTextBuffer& b = Load("a\nb");
    ASSERT_EQ(b.GetLineCount(), 2);
    EXPECT_EQ(Line(b, 1).text, "b");
    EXPECT_EQ(Line(b, 1).eolChars, 0);

    CDynamicTextBuffer& empty = Load("");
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
    const QByteArray text = QString::fromUtf8("\xC3\xA9t\xC3\xA9\nx").toUtf8();
    struct Case
    {
        QByteArray bytes;
        int encoding;
    };
    const QString utf16 = QString::fromUtf8(text);
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    for (QChar c : utf16) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    const Case cases[] = {{text, 0}, {"\xEF\xBB\xBF" + text, 3}, {le, 1}, {be, 2}, {"\xE9t\xE9\nx", 0}};
    for (const Case& c : cases) {
        const CDynamicTextBuffer& b = Load(c.bytes);
        EXPECT_EQ(b.GetEncoding(), c.encoding);
        ASSERT_EQ(b.GetLineCount(), 2);
        EXPECT_EQ(b.GetLineText(0), QString::fromUtf8("\xC3\xA9t\xC3\xA9\n"));
        EXPECT_EQ(b.GetLineText(1), "x");
        EXPECT_FALSE(b.IsBinary());
    }
}

TEST_F(DynamicTextBufferTest, NulCharactersMarkTheFileBinary)
{
    EXPECT_TRUE(Load(QByteArray("a\0b\n", 4)).IsBinary());
}

TEST_F(DynamicTextBufferTest, MissingFileFailsWithItsPath)
{
    CDynamicTextBuffer b(m_files.Path("missing.txt"));
    QString error;
    EXPECT_EQ(b.LoadFromFile(error), 0);
    EXPECT_EQ(error, "Failed to load file. " + m_files.Path("missing.txt"));
    EXPECT_EQ(b.GetLineCount(), 0);
    EXPECT_EQ(b.GetEolStyle(), CDynamicTextBuffer::StyleCrLf);
}

TEST_F(DynamicTextBufferTest, ManyLinesKeepTheirOrderAndNumbers)
{
    QByteArray text;
    for (int i = 0; i < 1500; ++i)
        text += QByteArray::number(i) + "\n";
    const CDynamicTextBuffer& b = Load(text);
    ASSERT_EQ(b.GetLineCount(), 1501);
    EXPECT_EQ(b.GetLineText(1234), "1234\n");
    EXPECT_EQ(b.GetLineNumber(1234), 1234);
}

TEST_F(DynamicTextBufferTest, FlagsAndDeletionKeepLoadOrderNumbers)
{
    CDynamicTextBuffer& b = Load("l0\nl1\nl2\nl3\nl4\n");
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
    b.GetText(1, 1, 1, 3, text, CDynamicTextBuffer::StyleCr);
    EXPECT_EQ(text, "et");
}

TEST(DynamicTextBufferAppend, AppendSplitsOffEndOfLineCharacters)
{
    CDynamicTextBuffer b;
    const QString a = QStringLiteral("ab\r\n");
    b.AppendLine(0, a.constData(), -1);
    EXPECT_EQ(b.GetLineLength(0), 2);
    EXPECT_EQ(b.GetLineEolChars(0), 2);
    EXPECT_EQ(b.GetLineNumber(0), 0);
    const QString more = QStringLiteral("c\r");
    b.AppendLine(0, more.constData(), int(more.size()));
    EXPECT_EQ(b.GetLineText(0), "abc\r");
    EXPECT_EQ(b.GetLineEolChars(0), 1);
    EXPECT_EQ(b.GetLineNumber(0), 0);
    b.AppendLine(1, more.constData(), 0); // nothing to add: the line stays without text
    EXPECT_EQ(b.GetLineCount(), 1);
}

} // namespace
