/*
 * Feeds small files, written byte by byte or taken from samples, to CCusMemFile and checks the
 * lines, terminators and counters it gives. The order of calls is OpenForRead, then
 * DetectEncoding, which steps over a byte order mark, then SetCodePage if one is wanted, and then
 * ReadLine until it returns false. Counters grow as lines are read and start again on the next
 * open. The last test covers the free UTF-8 helpers on their own.
 */
#include "foundation/text_file_reader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct ReadResult
{
    QString line;
    QString terminator;
    // What ReadLine returned. False doesn't mean that line is empty: an ANSI file's last line
    // without a terminator comes with false.
    bool more;
};

class TextFileReaderTest : public ::testing::Test
{
protected:
    // Numbers the files so that a second call doesn't overwrite one the reader may still have
    // open. It uses EXPECT because ASSERT can't be used in a function that returns a value.
    QString Write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.txt").arg(m_next++));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    bool OpenBytes(const QByteArray& bytes)
    {
        if (!m_reader.OpenForRead(Write(bytes)))
            return false;
        // Without a byte order mark DetectEncoding returns false, and the text is then read in the
        // ANSI code page.
        if (!m_reader.DetectEncoding())
            m_reader.SetCodePage(GetAnsiCodePage());
        return true;
    }

    ReadResult Next()
    {
        ReadResult r;
        r.more = m_reader.ReadLine(r.line, r.terminator);
        return r;
    }

    QTemporaryDir m_dir;
    int m_next = 0;
    CCusMemFile m_reader;
};

TEST_F(TextFileReaderTest, EmptyFileOpensWithoutLines)
{
    ASSERT_TRUE(OpenBytes(QByteArray()));
    EXPECT_TRUE(m_reader.IsOpen());
    EXPECT_EQ(m_reader.GetLineCount(), 0);
    EXPECT_FALSE(Next().more);
}

TEST_F(TextFileReaderTest, ByteOrderMarkAloneIsUtf16WithoutLines)
{
    // Calls the reader directly because OpenBytes would hide what DetectEncoding returned.
    ASSERT_TRUE(m_reader.OpenForRead(Write(QByteArray("\xFF\xFE", 2))));
    EXPECT_TRUE(m_reader.DetectEncoding());
    EXPECT_EQ(m_reader.GetEncoding(), TextEncoding::Utf16LE);
    EXPECT_EQ(m_reader.GetPosition(), 2);
    EXPECT_FALSE(Next().more);
}

TEST_F(TextFileReaderTest, AnsiLastLineWithoutTerminatorEndsTheData)
{
    ASSERT_TRUE(OpenBytes("a\r\nb"));
    EXPECT_EQ(m_reader.GetEncoding(), TextEncoding::Ansi);
    ReadResult r = Next();
    EXPECT_TRUE(r.more);
    EXPECT_EQ(r.line, "a");
    EXPECT_EQ(r.terminator, "\r\n");
    r = Next();
    // The end is reported together with the last line, so a loop that stops on false before using
    // the line would lose "b".
    EXPECT_FALSE(r.more);
    EXPECT_EQ(r.line, "b");
    EXPECT_TRUE(r.terminator.isEmpty());
    const CLineEndingCounts c = m_reader.GetLineEndingCounts();
    EXPECT_EQ(c.crLf, 1);
    EXPECT_EQ(c.lf + c.loneCr + c.nulChars + c.beyondBmp, 0);
    // Counts terminators and not lines: two lines were read, but only one was ended.
    EXPECT_EQ(m_reader.GetLineCount(), 1);
}

TEST_F(TextFileReaderTest, Utf16LastLineComesWithMoreDataThenEnd)
{
    // The literal is split after the mark because "a" is a hex digit and would be read as part of
    // the escape. The length is given since the data contains zero bytes.
    ASSERT_TRUE(OpenBytes(QByteArray("\xFF\xFE"
                                     "a\0\r\0\n\0b\0",
        10)));
    EXPECT_EQ(Next().line, "a");
    ReadResult r = Next();
    // Unlike in ANSI text, an unterminated last line comes with true here, and the end follows as
    // a separate empty result.
    EXPECT_TRUE(r.more);
    EXPECT_EQ(r.line, "b");
    EXPECT_TRUE(r.terminator.isEmpty());
    r = Next();
    EXPECT_FALSE(r.more);
    EXPECT_TRUE(r.line.isEmpty());
}

TEST_F(TextFileReaderTest, TerminatorsAreCountedByKind)
{
    // LE: a CR b LF c CR LF d CR (a lone CR at the very end), and an odd last byte that is ignored.
    ASSERT_TRUE(OpenBytes(QByteArray("\xFF\xFE"
                                     "a\0\r\0b\0\n\0c\0\r\0\n\0d\0\r\0X",
        21)));
    const QStringList expected[] = {{"a", "\r"}, {"b", "\n"}, {"c", "\r\n"}, {"d", "\r"}};
    for (const QStringList& e : expected) {
        const ReadResult r = Next();
        EXPECT_TRUE(r.more);
        EXPECT_EQ(r.line, e[0]);
        EXPECT_EQ(r.terminator, e[1]);
    }
    EXPECT_FALSE(Next().more);
    const CLineEndingCounts c = m_reader.GetLineEndingCounts();
    // Both the CR before "b" and the one at the very end count as lone; the CR before the LF
    // belongs to the pair.
    EXPECT_EQ(c.loneCr, 2);
    EXPECT_EQ(c.lf, 1);
    EXPECT_EQ(c.crLf, 1);
    EXPECT_EQ(m_reader.GetLineCount(), 4);
}

TEST_F(TextFileReaderTest, MalformedUtf8BecomesQuestionMarks)
{
    struct Case
    {
        QByteArray body;
        QString line;
        int beyondBmp;
    };
    // A broken sequence gives one '?' for each of its bytes, and the character after it is kept:
    // C3 followed by "z" reads "?z". A sequence cut off by the end of the data is dropped without
    // a '?'. Valid four-byte characters are counted in beyondBmp.
    const Case cases[] = {
        {QByteArray("\x80", 1), "?", 0}, // lone continuation byte
        {QByteArray("a\xF8\x88\x80\x80\x80", 6), "a?????", 0}, // five-byte form: '?' per byte
        {QByteArray("ab\xE2\x82", 4), "ab", 0}, // truncated sequence ends the line
        {QByteArray("a\xC3z", 3), "a?z", 0}, // lead byte without its continuation
        {QByteArray("\xF0\x9F\x98\x80", 4), QString::fromUtf8("\xF0\x9F\x98\x80"), 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(OpenBytes("\xEF\xBB\xBF" + c.body));
        const ReadResult r = Next();
        EXPECT_TRUE(r.more);
        EXPECT_EQ(r.line, c.line) << c.body.toHex().constData();
        EXPECT_EQ(m_reader.GetLineEndingCounts().beyondBmp, c.beyondBmp);
        EXPECT_FALSE(Next().more);
    }
}

TEST_F(TextFileReaderTest, BrokenUtf8SequenceKeepsTheLineEndAfterIt)
{
    // A lead byte must not swallow the LF or CR where its continuation should be, or two lines
    // would run together. E2 82 before the CR gives two question marks, and the line still ends in
    // CR LF.
    ASSERT_TRUE(OpenBytes("\xEF\xBB\xBF"
                          "a\xC3\nb\xE2\x82\r\nc"));
    ReadResult r = Next();
    EXPECT_EQ(r.line, "a?");
    EXPECT_EQ(r.terminator, "\n");
    r = Next();
    EXPECT_EQ(r.line, "b??");
    EXPECT_EQ(r.terminator, "\r\n");
    r = Next();
    EXPECT_EQ(r.line, "c");
    EXPECT_EQ(m_reader.GetLineCount(), 2);
}

TEST_F(TextFileReaderTest, NulEndsUnicodeLinesAndStaysInAnsiLines)
{
    ASSERT_TRUE(OpenBytes(QByteArray("\xEF\xBB\xBF"
                                     "a\0b\n",
        7)));
    ReadResult r = Next();
    EXPECT_EQ(r.line, "a");
    // The zero character ends the line but isn't a terminator: it is counted in nulChars and
    // leaves the line count alone.
    EXPECT_TRUE(r.terminator.isEmpty());
    r = Next();
    EXPECT_EQ(r.line, "b");
    EXPECT_EQ(r.terminator, "\n");
    EXPECT_EQ(m_reader.GetLineEndingCounts().nulChars, 1);
    EXPECT_EQ(m_reader.GetLineCount(), 1);

    ASSERT_TRUE(OpenBytes(QByteArray("a\0b\n", 4)));
    r = Next();
    EXPECT_EQ(r.line, QStringView(u"a\0b", 3).toString());
    // One and not two, since the counter started again when the second file was opened.
    EXPECT_EQ(m_reader.GetLineEndingCounts().nulChars, 1);
}

TEST_F(TextFileReaderTest, SampleFilesInEveryEncodingReadAlike)
{
    struct Case
    {
        const char* file;
        int encoding;
        bool bom;
    };
    // The UTF-8 sample without a mark and the Windows-1252 one both report Ansi, and no code page
    // is set here, so the reader must tell them apart by their bytes to give the same text.
    const Case cases[] = {
        {"sample_utf8.txt", TextEncoding::Ansi, false},
        {"sample_utf8_bom.txt", TextEncoding::Utf8, true},
        {"sample_utf16le.txt", TextEncoding::Utf16LE, true},
        {"sample_utf16be.txt", TextEncoding::Utf16BE, true},
        {"sample_cp1252.txt", TextEncoding::Ansi, false},
    };
    const QString expected[][2] = {
        {QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                           "e"),
            "\r\n"},
        {QString::fromUtf8("na\xC3\xAFve \xE2\x82\xAC"), "\n"},
        {"last", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(m_reader.OpenForRead(QStringLiteral(KEYSTEAD_TEST_DATA_DIR "/text/") + c.file));
        EXPECT_EQ(m_reader.DetectEncoding(), c.bom);
        EXPECT_EQ(m_reader.GetEncoding(), c.encoding);
        // The value of more isn't compared, because ANSI and Unicode files differ in what they
        // return with an unterminated last line.
        for (const auto& e : expected) {
            ReadResult r = Next();
            EXPECT_EQ(r.line, e[0]);
            EXPECT_EQ(r.terminator, e[1]);
        }
        EXPECT_EQ(m_reader.GetLineCount(), 2);
        m_reader.Close();
    }
}

TEST_F(TextFileReaderTest, ExplicitWindows1252CodePage)
{
    ASSERT_TRUE(m_reader.OpenForRead(Write("\x80\x93x\x94")));
    EXPECT_FALSE(m_reader.DetectEncoding());
    // Set after DetectEncoding and before the first line. In this code page 0x80 is the euro sign,
    // and 0x93 and 0x94 are the curly quotes.
    m_reader.SetCodePage(CodePage::Windows1252);
    const ReadResult r = Next();
    EXPECT_EQ(r.line, QString::fromUtf8("\xE2\x82\xAC\xE2\x80\x9Cx\xE2\x80\x9D"));
}

TEST_F(TextFileReaderTest, OpenFailuresLeaveTheReaderClosedWithTheCall)
{
    EXPECT_FALSE(m_reader.OpenForRead(m_dir.filePath("missing")));
    EXPECT_FALSE(m_reader.IsOpen());
    EXPECT_EQ(m_reader.GetErrorInfo().operation, "open");
    EXPECT_EQ(m_reader.GetErrorInfo().code, ENOENT);

    // On POSIX systems a folder can be opened for reading, so a successful open isn't enough to
    // accept a path; the reader must still end up closed, with EISDIR.
    EXPECT_FALSE(m_reader.OpenForRead(m_dir.path()));
    EXPECT_FALSE(m_reader.IsOpen());
    EXPECT_EQ(m_reader.GetErrorInfo().code, EISDIR);

    // A named pipe without a writer is refused at once rather than waited on.
    const QString pipe = m_dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(m_reader.OpenForRead(pipe));
    EXPECT_FALSE(m_reader.IsOpen());
    EXPECT_EQ(m_reader.GetErrorInfo().code, EINVAL);
}

TEST_F(TextFileReaderTest, ReopenStartsAfresh)
{
    ASSERT_TRUE(OpenBytes("x\ny\n"));
    // Reads one line so that the counters and the position are no longer at their start when the
    // next file is opened without a Close.
    Next();
    ASSERT_TRUE(OpenBytes("\xEF\xBB\xBFz"));
    EXPECT_EQ(m_reader.GetLineCount(), 0);
    EXPECT_EQ(m_reader.GetLineEndingCounts().lf, 0);
    EXPECT_EQ(Next().line, "z");
}

TEST(TextFileReaderHelpers, Utf8ValidityAndDecoding)
{
    const auto valid = [](const QByteArray& b) {
        return IsValidUtf8(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
    };
    EXPECT_TRUE(valid("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    EXPECT_FALSE(valid("\xC0\xAF")); // overlong
    EXPECT_FALSE(valid("\xED\xA0\x80")); // surrogate
    EXPECT_FALSE(valid("\xF4\x90\x80\x80")); // above U+10FFFF
    EXPECT_FALSE(valid("\xE2\x82")); // truncated
    EXPECT_FALSE(valid("caf\xE9")); // Windows-1252 text
    // ASCII is passed over eight bytes at a time: what follows a run of any length is still checked.
    for (int ascii = 0; ascii <= 17; ++ascii) {
        // Lengths 0 to 17 cover two full groups of eight and every remainder, so the byte after
        // the run falls on each possible offset.
        const QByteArray run(ascii, 'a');
        EXPECT_TRUE(valid(run + "\xC3\xA9" + run)) << ascii;
        EXPECT_FALSE(valid(run + "\xE9" + run)) << ascii;
        EXPECT_FALSE(valid(run + "\xE2\x82")) << ascii;
    }
    const uint8_t euro[] = {0xE2, 0x82, 0xAC};
    // The payload bits are 2, 2 and 0x2C: 0x2000 + 0x80 + 0x2C = 0x20AC. Only a pointer is passed,
    // so the caller must make sure the sequence is complete.
    EXPECT_EQ(DecodeUtf8(euro), 0x20ACu);
    // Zero gives an empty text, not a text holding one zero character.
    EXPECT_EQ(CharToString(0), QString());
    EXPECT_EQ(CharToString(u'x'), "x");
}

} // namespace
