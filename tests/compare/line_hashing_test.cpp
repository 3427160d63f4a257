/*
 * Checks the hash value of a line, the options that make differing lines equal, and that the
 * direct road over an ASCII file's bytes agrees with loading the file first. The fixture writes
 * the given bytes to a temporary file, loads it into a CDynamicTextBuffer and passes that to
 * HashLines, so decoding and line splitting are tested along with the hashing. Byte comparison of
 * whole files and the line-end helpers are tested without the fixture.
 */
#include "compare/line_hashing.h"

#include "compare/dynamic_text_buffer.h"
#include "temp_files.h"

namespace {

class LineHashingTest : public ::testing::Test
{
protected:
    // Returns one hash for each line, including the empty last line after a final line end. Each
    // call writes a file of its own, so two calls in one expression do not disturb each other.
    CLineHashes Hash(const QByteArray& bytes, const CLineCompareOptions& options)
    {
        CDynamicTextBuffer buffer(m_files.Write(QStringLiteral("h%1.txt").arg(m_next++), bytes));
        QString error;
        EXPECT_EQ(buffer.LoadFromFile(error), 1);
        CLineHashes hashes;
        HashLines(buffer, options, hashes);
        return hashes;
    }

    TempFiles m_files;
    // Shared by Hash and the test bodies, which put different letters before the number.
    int m_next = 0;
};

TEST_F(LineHashingTest, HashIsTimes33PlusUnit)
{
    CLineCompareOptions options;
    options.ignoreEndOfLine = true;
    // The hash starts at 0 and takes each unit as hash * 33 + unit: 97, then 97 * 33 + 98 = 3299,
    // then 3299 * 33 + 99 = 108966.
    EXPECT_EQ(Hash("abc", options), CLineHashes {108966u});
    // The empty last line of a file that ends with a line end hashes to 0.
    EXPECT_EQ(Hash("abc\r\n", options), (CLineHashes {108966u, 0u}));
    // Without ignoring line ends the terminator is hashed too.
    EXPECT_EQ(Hash("abc\n", CLineCompareOptions {}), (CLineHashes {108966u * 33u + 10u, 0u}));
    // Lines hashed as they are take several units a step; an option that changes nothing in them
    // takes the unit-by-unit road, which must give the same hashes. Lengths 0 to 9 and beyond ASCII.
    const QByteArray lines
        = "\na\nab\nabc\nabcd\nabcde\nabcdef\nabcdefg\nabcdefgh\n\xC3\xA4\xE2\x82\xACxyz12\xF0\x9F\x98\x80\n"
          "    value_x123456 = compute(42); // a longer line that wraps the hash\r\n";
    CLineCompareOptions unitByUnit = options;
    // The sample holds no tab, so this option changes the road taken but not the result. A tab
    // added to the sample would make the hashes differ.
    unitByUnit.ignoreTabs = true;
    EXPECT_EQ(Hash(lines, options), Hash(lines, unitByUnit));
    EXPECT_EQ(Hash(lines, CLineCompareOptions {}),
        Hash(lines, CLineCompareOptions {false, false, false, false, true}));
}

// An ASCII file is hashed straight from its bytes as a loaded buffer is hashed; any other file is
// left to the buffer.
TEST_F(LineHashingTest, AnAsciiFileHashedFromItsBytesGivesTheBuffersHashes)
{
    // The explicit length keeps the embedded NULs. Its 7 bytes include the literal's own
    // terminator, so that text ends with two NULs.
    const QByteArray texts[] = {"", "a", "\n", "\r", "a\r\nb", "one\rtwo\r\n\n\rthree", "end\r\n\r\n",
        QByteArray("x\0y\r\n\0", 7), "Mixed Case\tand  spaces, longer than four units\n\x7F\x01"};
    const CLineCompareOptions optionSets[]
        = {{}, {true, false, false, false, false}, {true, true, false, true, true}};
    for (const QByteArray& text : texts) {
        for (const CLineCompareOptions& options : optionSets) {
            SCOPED_TRACE(testing::PrintToString(text.toStdString()));
            const QString path = m_files.Write(QStringLiteral("a%1.txt").arg(m_next++), text);
            // Starts filled to show that the old content is replaced and not appended to.
            CLineHashes fromBytes {1u, 2u};
            bool binary = false;
            ASSERT_TRUE(HashAsciiFileLines(path, options, fromBytes, binary));
            CDynamicTextBuffer buffer(path);
            QString error;
            ASSERT_EQ(buffer.LoadFromFile(error), 1);
            CLineHashes fromBuffer;
            HashLines(buffer, options, fromBuffer);
            EXPECT_EQ(fromBytes, fromBuffer);
            EXPECT_EQ(binary, buffer.IsBinary());
        }
    }
    // Two texts with bytes beyond ASCII and two that start with a byte order mark. The literals
    // are split after the mark because an a directly behind \xBF or \xFE would be read as another
    // hex digit.
    for (const QByteArray& other : {QByteArray("caf\xC3\xA9\n"), QByteArray("\xE9t\xE9"),
             QByteArray("\xEF\xBB\xBF"
                        "a\n"),
             QByteArray("\xFF\xFE"
                        "a\0",
                 4)}) {
        CLineHashes hashes {1u};
        bool binary = false;
        EXPECT_FALSE(HashAsciiFileLines(m_files.Write(QStringLiteral("o%1.txt").arg(m_next++), other),
            CLineCompareOptions {}, hashes, binary));
        // A refused file must leave the caller's hashes as they were, so that the buffer road can
        // take over.
        EXPECT_EQ(hashes, CLineHashes {1u});
    }
    CLineHashes hashes;
    bool binary = false;
    EXPECT_FALSE(HashAsciiFileLines(m_files.Path("missing.txt"), CLineCompareOptions {}, hashes, binary));
}

TEST_F(LineHashingTest, OptionsMakeLinesEqual)
{
    struct Case
    {
        const char* name;
        QByteArray a;
        QByteArray b;
        CLineCompareOptions options;
        bool equal;
    };
    const CLineCompareOptions none;
    const CLineCompareOptions eol {true, false, false, false, false};
    const CLineCompareOptions icase {false, true, false, false, false};
    const CLineCompareOptions spaces {false, false, false, true, false};
    const CLineCompareOptions tabs {false, false, false, false, true};
    const Case cases[] = {
        {"CR LF against LF", "x\r\n", "x\n", eol, true},
        {"CR LF against LF, line ends kept", "x\r\n", "x\n", none, false},
        {"spaces", "a b", "ab", spaces, true},
        {"spaces but not tabs", "a\tb", "ab", spaces, false},
        {"tabs", "a\t\tb", "ab", tabs, true},
        {"case", "ABC", "abc", icase, true},
        {"case beyond ASCII", "\xC3\x84\xC3\x96", "\xC3\xA4\xC3\xB6", icase, true},
        {"case not ignored", "ABC", "abc", none, false},
    };
    for (const Case& c : cases) {
        const CLineHashes a = Hash(c.a, c.options);
        const CLineHashes b = Hash(c.b, c.options);
        // Only the first line is compared; texts with a line end also have an empty last line,
        // whose hash is 0 on both sides.
        EXPECT_EQ(a[0] == b[0], c.equal) << c.name;
    }
}

TEST(FilesIdentical, ComparesBytes)
{
    TempFiles files;
    const QString a = files.Write("a", "same\n");
    const QString b = files.Write("b", "same\n");
    const QString c = files.Write("c", "same\r\n");
    // As long as "same\n", so only the content can tell them apart, whereas c already differs in
    // length.
    const QString d = files.Write("d", "sane\n");
    bool identical = false;
    QString error;
    EXPECT_EQ(FilesIdentical(a, b, identical, error), 1);
    EXPECT_TRUE(identical);
    EXPECT_EQ(FilesIdentical(a, c, identical, error), 1);
    EXPECT_FALSE(identical);
    EXPECT_EQ(FilesIdentical(a, d, identical, error), 1);
    EXPECT_FALSE(identical);
    QByteArray big(300000, 'x');
    const QString e = files.Write("e", big);
    // Only the last of 300000 bytes differs, so the comparison has to read to the end.
    big[299999] = 'y';
    const QString f = files.Write("f", big);
    EXPECT_EQ(FilesIdentical(e, f, identical, error), 1);
    EXPECT_FALSE(identical);
    EXPECT_TRUE(error.isEmpty());

    // A file that cannot be opened gives 0 and an error naming its path, unlike a difference,
    // which is a successful answer of 1 with identical set to false.
    EXPECT_EQ(FilesIdentical(a, files.Path("missing"), identical, error), 0);
    EXPECT_FALSE(identical);
    EXPECT_TRUE(error.contains(files.Path("missing"))) << error.toStdString();
}

TEST(LineHashingHelpers, EndOfLineTests)
{
    EXPECT_TRUE(IsEolChar(QChar(u'\r')));
    EXPECT_TRUE(IsEolChar(QChar(u'\n')));
    EXPECT_FALSE(IsEolChar(QChar(u' ')));
    const QString crlf = QStringLiteral("\r\n");
    const QString lfcr = QStringLiteral("\n\r");
    EXPECT_TRUE(IsCrLf(crlf.constData()));
    // The order counts: LF followed by CR is not a pair. Both strings hold two characters, so the
    // second can be read.
    EXPECT_FALSE(IsCrLf(lfcr.constData()));
}

} // namespace
