/*
 * Checks the expansion of "$Name: value $" keywords in text files, byte for byte. A test writes
 * input to a file in a temporary folder, runs a CKeywordExpander on it with the values of the
 * fixture, and compares the file's new content with the expected bytes. Tests that need another
 * user, version, comment or path change the shared values before they expand. Further tests cover
 * the keyword scan, the detection of line ends, the values derived from repository paths, and
 * failures. Encodings and block boundaries get their own cases, because the file is read in
 * blocks.
 */
#include "workspace/keyword_expander.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Turns a UTC date into a count of 100-nanosecond ticks: one second after the Unix epoch is 1000
// ms, so 10000000 ticks plus the epoch's own offset.
uint64_t FileTimeOf(int y, int mo, int d, int h, int mi, int s)
{
    // Building the time as UTC keeps the expected texts independent of the time zone of the
    // machine.
    const QDateTime utc(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    return static_cast<uint64_t>(utc.toMSecsSinceEpoch()) * 10000 + kUnixEpochAsFileTime;
}

// Gives each test a fresh folder, an empty temp folder inside it and a default set of keyword
// values.
class KeywordExpanderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_temp = m_dir.filePath(QStringLiteral("temp"));
        ASSERT_TRUE(QDir().mkpath(m_temp));
        m_values.repositoryPath = QStringLiteral("$/App/main.c");
        m_values.user = QStringLiteral("alice");
        // Single-digit fields make zero padding visible in the output, and the modification time
        // differs from this date so that a mix-up of the two would show.
        m_values.date = FileTimeOf(2024, 3, 5, 7, 8, 9);
        m_values.modificationTime = FileTimeOf(2023, 12, 31, 23, 59, 58);
        m_values.version = 7;
    }

    // Returns the path of the written file. Calls without a name reuse main.c, so a later call
    // overwrites the file of an earlier one.
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("main.c"))
    {
        const QString path = m_dir.filePath(name);
        // The file layer keeps bodies it read in memory; the test changes the disk file behind it.
        ReleaseMemoryFileNoThrow(path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // Reads through QFile and not the file layer, so the bytes are those on disk and not a body
    // kept in memory.
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Leaves the expanded file in place as main.c; some tests scan or expand it again afterwards.
    QByteArray Expand(const QByteArray& input)
    {
        const QString path = Write(input);
        CKeywordExpander expander;
        EXPECT_TRUE(expander.ExpandKeywordsInFile(path, m_temp, m_values));
        return Read(path);
    }

    QTemporaryDir m_dir;
    QString m_temp;
    KeywordValues m_values;
};

// Starts with the byte order mark, then writes each code unit as two bytes: '$' is 24 00 in little
// endian and 00 24 in big endian.
QByteArray Utf16(const QString& text, bool little)
{
    QByteArray bytes;
    bytes.append(little ? "\xFF\xFE" : "\xFE\xFF", 2);
    for (const QChar c : text) {
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        const char hi = static_cast<char>(c.unicode() >> 8);
        bytes.append(little ? lo : hi);
        bytes.append(little ? hi : lo);
    }
    return bytes;
}

// Detects the file's encoding first, as the expansion does, then its line end.
void ProbeLineEnd(CKeywordExpander& expander, const QString& path, int& code)
{
    // The same expander must make both calls, since the line end is looked for in the encoding it
    // found first.
    CLocalFile file;
    OpenLocalFile(path, CLocalFile::modeRead | CLocalFile::shareDenyNone, file);
    expander.DetectTextEncoding(file);
    file.Close();
    ReleaseMemoryFileNoThrow(path);
    expander.DetectLineEndings(path, code);
}

// The texts end at their first zero byte, so UTF-16 input cannot be given in this form and is
// built by Utf16.
struct ExpandCase
{
    const char* input;
    const char* expected;
};

TEST_F(KeywordExpanderTest, ExpandsEachSimpleKeyword)
{
    // An old value is replaced whole, and a '$' that opens no keyword stays, as in "$$Revision:$"
    // and "tail $ b". An unclosed keyword is copied as it is, but closed ones before it are still
    // expanded. "$NoKeywords:" loses its own value, here the x, before it ends the expansion.
    const ExpandCase cases[] = {
        {"$Revision:$", "$Revision: 7 $"},
        {"a $Revision: 6 $ tail $ b", "a $Revision: 7 $ tail $ b"},
        {"$Archive: old $", "$Archive: /App/main.c $"},
        {"$Logfile:$", "$Logfile: /App/main.c $"},
        {"$Workfile: x.c $", "$Workfile: main.c $"},
        {"$Author: bob $", "$Author: alice $"},
        {"$Header:$", "$Header: /App/main.c 7 2024-03-05 07:08:09 alice $"},
        {"$UTCDate:$", "$UTCDate: 2024-03-05 07:08:09 $"},
        {"$UTCModtime:$", "$UTCModtime: 2023-12-31 23:59:58 $"},
        {"$$Revision:$", "$$Revision: 7 $"},
        // Not keywords: no colon, other case, no closing '$'.
        {"$Revision$ $revision:$ $REVISION: 1 $", "$Revision$ $revision:$ $REVISION: 1 $"},
        {"text $Header: never closed", "text $Header: never closed"},
        {"$Revision:$ $Header: open", "$Revision: 7 $ $Header: open"},
        // "$NoKeywords:" stops the expansion for the rest of the file.
        {"$NoKeywords: x $ $Revision:$", "$NoKeywords: $ $Revision:$"},
        {"", ""},
        {"$", "$"},
    };
    for (const ExpandCase& c : cases)
        EXPECT_EQ(Expand(c.input), QByteArray(c.expected)) << c.input;
}

TEST_F(KeywordExpanderTest, HasKeywordsNeedsARecognisedKeywordAndAClosingDollar)
{
    // The closing '$' may lie on a later line, as the Log case shows. "$NoKeywords:" counts as a
    // keyword too, although it only stops the expansion.
    const struct
    {
        const char* input;
        bool expected;
    } cases[] = {
        {"", false},
        {"no keywords here", false},
        {"$Revision:$", true},
        {"$Header: near the end", false},
        {"$Revision$ $revision:$", false},
        {"$Log: x\n more $", true},
        {"$NoKeywords:$", true},
    };
    for (const auto& c : cases) {
        CKeywordExpander expander;
        EXPECT_EQ(expander.HasKeywords(Write(c.input)), c.expected) << c.input;
    }
}

TEST_F(KeywordExpanderTest, HistoryBlockWithTwoLineCommentInCrLfFile)
{
    // Version 1 gives "Created in"; the other versions used in these tests give "Updated in".
    m_values.version = 1;
    m_values.comment = QStringLiteral("first\nsecond"); // a dialog's line end becomes the file's
    const QByteArray out = Expand("// $History: $\r\nint main();\r\n");
    // Only the first comment line gets the " * " mark; the second follows the leader directly. The
    // last "//" stands before the line end that followed the keyword in the input, so the source
    // line after it stays outside the comment.
    const QByteArray expected = "// $History: main.c $\r\n"
                                "//*******************Version 1********************\r\n"
                                "// * User:alice Date:2024-03-05 Time:07:08:09\r\n"
                                "// * Created in:/App \r\n"
                                "// * first\r\n"
                                "//second \r\n"
                                "//\r\nint main();\r\n";
    EXPECT_EQ(out, expected);

    // The next check-in puts its block above the older one.
    m_values.version = 2;
    // Without a comment the new block ends right after the project path, with no closing "//"
    // line.
    m_values.comment.clear();
    CKeywordExpander again;
    ASSERT_TRUE(again.ExpandKeywordsInFile(m_dir.filePath(QStringLiteral("main.c")), m_temp, m_values));
    const QByteArray second = Read(m_dir.filePath(QStringLiteral("main.c")));
    // The expected tail starts just after the first closing '$' of the earlier result, so it opens
    // with the line end and holds the whole version 1 block and the source.
    EXPECT_EQ(second,
        "// $History: main.c $\r\n"
        "//*******************Version 2********************\r\n"
        "// * User:alice Date:2024-03-05 Time:07:08:09\r\n"
        "// * Updated in:/App"
            + expected.mid(expected.indexOf("$\r\n") + 1));
}

TEST_F(KeywordExpanderTest, HistoryBlockWithCrLineEndsAndVbLeader)
{
    // The file on disk is still named main.c, so the apostrophe leader cannot come from its name.
    // An item in the root gives "/" as its project.
    m_values.repositoryPath = QStringLiteral("$/Form.vb");
    const QByteArray out = Expand("' $History:$\rEnd Sub\r");
    EXPECT_EQ(out,
        "' $History: Form.vb $\r"
        "'********************Version 7*******************\r"
        "' * User:alice Date:2024-03-05 Time:07:08:09\r"
        "' * Updated in:/\rEnd Sub\r");
}

TEST_F(KeywordExpanderTest, LogBlockWithLfLineEnds)
{
    m_values.comment = QStringLiteral("fix");
    const QByteArray out = Expand("/* $Log: $\n*/\n");
    EXPECT_EQ(out,
        "/* $Log: /App/main.c $\n"
        "//************************************************\n"
        "// * 7 2024-03-05 07:08:09 alice \n"
        "// * fix \n"
        "//\n*/\n");
}

TEST_F(KeywordExpanderTest, KeywordsAcrossTheBlockBoundary)
{
    const int64_t block = CKeywordExpander::kBlockSize;
    // The '$' at each offset near the end of the first block: the window, the keyword or the old
    // value cross into the next block.
    for (int64_t offset : {block - 11, block - 5, block - 1, block, block + 1}) {
        // With the '$' at block - 11 the colon is at block - 2 and the old value crosses over. At
        // block - 5 the name is split after "$Revi", and at block - 1 the '$' stands alone at the
        // end. The last two offsets lie wholly in the second block.
        QByteArray input(offset, 'x');
        input += "$Revision: old value $";
        input += QByteArray(100, 'y');
        QByteArray expected(offset, 'x');
        // The new text is 8 bytes shorter than the old, 14 against 22, so the y bytes after it
        // must move up without loss.
        expected += "$Revision: 7 $";
        expected += QByteArray(100, 'y');
        EXPECT_EQ(Expand(input), expected) << offset;
        CKeywordExpander scan;
        EXPECT_TRUE(scan.HasKeywords(m_dir.filePath(QStringLiteral("main.c")))) << offset;
    }
    // The old value runs over the boundary, the closing '$' lies in the second block.
    QByteArray input = QByteArray(100, 'x') + "$Author:" + QByteArray(block, ' ') + "$end";
    // The closing '$' is at offset block + 108, and the full block of blanks shrinks to " alice ".
    EXPECT_EQ(Expand(input), QByteArray(100, 'x') + "$Author: alice $end");
}

TEST_F(KeywordExpanderTest, Utf16LittleEndianKeepsMarkAndForeignCodeUnits)
{
    // U+2424 and U+0024-lookalike units at odd offsets carry 0x24 bytes that are no '$'.
    const QString text = QStringLiteral("\u2424 \u0124\u2400$Revision:$ \u2424$Author: x $");
    // In little endian U+2424 is 24 24, U+0124 is 24 01 and U+2400 is 00 24, so a search by single
    // bytes would stop at each of them.
    const QByteArray out = Expand(Utf16(text, true));
    EXPECT_EQ(out, Utf16(QStringLiteral("\u2424 \u0124\u2400$Revision: 7 $ \u2424$Author: alice $"), true));
}

TEST_F(KeywordExpanderTest, Utf16BigEndianAcrossTheBlockBoundary)
{
    // A code unit takes two bytes and the mark fills the first one. A pad of units - 7 therefore
    // puts "$UTCDa" before the boundary and "te:" after it, and units - 1 puts the '$' first in
    // the second block.
    const int64_t units = CKeywordExpander::kBlockSize / 2;
    for (int64_t pad : {units - 7, units - 1}) {
        const QString text = QString(pad, u'a') + QStringLiteral("$UTCDate: \u4e2d $z");
        const QByteArray out = Expand(Utf16(text, false));
        EXPECT_EQ(out, Utf16(QString(pad, u'a') + QStringLiteral("$UTCDate: 2024-03-05 07:08:09 $z"), false))
            << pad;
    }
}

TEST_F(KeywordExpanderTest, HistoryBlockInUtf16Files)
{
    m_values.version = 1;
    const QString expected = QStringLiteral("// $History: main.c $\r\n"
                                            "//*******************Version 1********************\r\n"
                                            "// * User:alice Date:2024-03-05 Time:07:08:09\r\n"
                                            "// * Created in:/App\r\nx");
    for (bool little : {true, false}) {
        const QByteArray input = Utf16(QStringLiteral("// $History:$\r\nx"), little);
        CKeywordExpander scan;
        EXPECT_TRUE(scan.HasKeywords(Write(input)));
        EXPECT_EQ(Expand(input), Utf16(expected, little)) << little;
    }
    // The line end of a UTF-16 file is read per code unit.
    CKeywordExpander expander;
    int code = 0;
    // The first CR is followed by LF and decides; the later lone CR changes nothing. Read by
    // bytes, the CR would be followed by a zero byte instead.
    ProbeLineEnd(expander, Write(Utf16(QStringLiteral("a\r\nb\rc"), true)), code);
    EXPECT_EQ(code, CKeywordExpander::LineEndCrLf);
}

TEST_F(KeywordExpanderTest, Utf8WithMarkKeepsMarkAndCharacters)
{
    // The user name has to be written in the file's encoding: the o with diaeresis becomes the two
    // bytes C3 B6.
    m_values.user = QStringLiteral("J\u00f6rg");
    const QByteArray out = Expand("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9 $Author:$ \xE2\x82\xAC");
    EXPECT_EQ(out, QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9 $Author: J\xC3\xB6rg $ \xE2\x82\xAC"));
}

TEST_F(KeywordExpanderTest, DetectsLineEnds)
{
    // The first CR decides by the character after it: "a\rb\r\n" is Cr because b follows. An LF
    // counts when there is no CR, and a text without line ends is taken as CrLf.
    const struct
    {
        const char* input;
        int expected;
    } cases[] = {
        {"a\r\nb", CKeywordExpander::LineEndCrLf},
        {"a\nb", CKeywordExpander::LineEndLf},
        {"a\rb\r\n", CKeywordExpander::LineEndCr},
        {"a\nb\r\n", CKeywordExpander::LineEndCrLf}, // a CR in the block decides
        {"none", CKeywordExpander::LineEndCrLf},
    };
    for (const auto& c : cases) {
        CKeywordExpander expander;
        int code = 0;
        EXPECT_TRUE(expander.DetectLineEndings(Write(c.input), code));
        EXPECT_EQ(code, c.expected) << c.input;
    }
    // A CR that ends the first block looks at the next block's first byte.
    CKeywordExpander expander;
    int code = 0;
    // The CR is the last byte of the first block, at kBlockSize - 1, and the LF is the first byte
    // of the second.
    expander.DetectLineEndings(Write(QByteArray(CKeywordExpander::kBlockSize - 1, 'x') + "\r\n"), code);
    EXPECT_EQ(code, CKeywordExpander::LineEndCrLf);
}

TEST_F(KeywordExpanderTest, DerivedValuesOfRepositoryPaths)
{
    // The parent loses the leading '$' as well as the item name, while an item in the root keeps
    // "/". A path that ends in a slash has no item name and gives "$/".
    EXPECT_EQ(CKeywordExpander::GetItemName(QStringLiteral("$/App/main.c")), QStringLiteral("main.c"));
    EXPECT_EQ(CKeywordExpander::GetParentProject(QStringLiteral("$/App/main.c")), QStringLiteral("/App"));
    EXPECT_EQ(CKeywordExpander::GetParentProject(QStringLiteral("$/main.c")), QStringLiteral("/"));
    EXPECT_EQ(CKeywordExpander::GetItemName(QStringLiteral("$/App/")), QStringLiteral("$/"));
    EXPECT_EQ(CKeywordExpander::StripLeadingDollars(QStringLiteral("$$/a")), QStringLiteral("/a"));
    // A time too large for a date gives a fixed text instead of an exception.
    EXPECT_EQ(CKeywordExpander::FormatFileTime(~0ULL), QStringLiteral("Invalid DateTime"));
}

TEST_F(KeywordExpanderTest, MissingTempFolderLeavesTheFileAlone)
{
    const QString path = Write("$Revision:$");
    CKeywordExpander expander;
    // A temp folder that does not exist is reported by the return value, whereas a missing source
    // file, tested below, throws.
    EXPECT_FALSE(expander.ExpandKeywordsInFile(path, m_dir.filePath(QStringLiteral("nowhere")), m_values));
    EXPECT_EQ(Read(path), QByteArray("$Revision:$"));
}

TEST_F(KeywordExpanderTest, MissingFileThrowsAndLeavesNoTempFile)
{
    CKeywordExpander expander;
    EXPECT_THROW(expander.ExpandKeywordsInFile(m_dir.filePath(QStringLiteral("gone.c")), m_temp, m_values),
        CKVException);
    // SetUp made sure that this folder exists, so an empty list means no copy was left. The Hidden
    // filter includes names that start with a dot.
    EXPECT_TRUE(QDir(m_temp).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
