/*
 * Runs CEolConverter on small files and compares the bytes it writes, with line ends turned into
 * CR LF, LF or CR in 8-bit, UTF-8 and UTF-16 text. The expected bytes come from a table written by
 * hand, from the dos2unix tools, or from a simple rule on decoded text that iconv then encodes.
 * Those tools run as child processes and have to be installed. Further tests look at where the
 * work is done, in memory or on disk, and at which files remain after a success or a failure. The
 * fixture gives each test a temporary folder and sets the process-wide memory budget, which it
 * restores at the end.
 */
#include "workspace/eol_converter.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/memory_file_body.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace {

// Taken from the converter itself, so that the positions aimed at block boundaries move along when
// its block size changes.
constexpr qsizetype kBlock = CEolConverter::BlockSize;

// Returns void because the ASSERT macros leave the function with a plain return. A failure ends
// only this helper; the calling test carries on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The marker keeps a file that is missing apart from one that is empty.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs a program with its standard input from a buffer; returns its standard output.
QByteArray Pipe(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // Closing the channel tells the program that its input has ended. Without it a filter would
    // wait for more until the time limit below runs out.
    process.closeWriteChannel();
    // A failure is recorded but does not stop the test, and the caller gets an empty array. A
    // comparison between two such results could pass by itself, but the test has already failed.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

QByteArray Iconv(const QByteArray& utf8, const char* to)
{
    return Pipe(QStringLiteral("iconv"),
        {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QString::fromLatin1(to)}, utf8);
}

// The line-end rule on decoded text: CR LF, lone CR and lone LF each become one target.
QString ReplaceLineEnds(QString text, const QString& target)
{
    // The pairs have to go first, or each CR LF would count as two line ends. "\r\r\n" becomes
    // "\r\n" and then "\n\n", which makes two targets.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\x01"));
    return text.replace(QLatin1Char('\x01'), target);
}

// Indexed by the conversion mode: 1 is CR LF, 2 is LF and 3 is CR. Mode 0 copies without
// converting, so its entry is not used as a target.
const QString kTargets[] = {QString(), QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};

class EolConverterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedBudget = GetMemoryBudgetLimit();
        SetMemoryBudgetLimit(0); // files on disk, where the tools and QFile see them
    }
    // The limit holds for the whole process, so the old value goes back even when the test body
    // has set one of its own.
    void TearDown() override { SetMemoryBudgetLimit(m_savedBudget); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Converts bytes from a file "in" to a file "out".
    QByteArray Convert(const QByteArray& input, int mode)
    {
        WriteFile(Path(QStringLiteral("in")), input);
        CEolConverter(m_dir.path()).Convert(Path(QStringLiteral("in")), Path(QStringLiteral("out")), mode);
        return ReadFile(Path(QStringLiteral("out")));
    }

    // Hidden files are listed too, so that a leftover temp file whose name starts with a dot does
    // not go unnoticed.
    QStringList Entries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    uint64_t m_savedBudget = 0;
};

// Random 8-bit text: any byte but CR and LF, lines ended by LF or, when withCrLf, also CR LF.
QByteArray RandomText(qsizetype size, bool withCrLf, quint32 seed)
{
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator generator(seed);
    QByteArray out;
    // The last step may add two bytes when only one is wanted, so the text can end up one byte
    // longer than asked for.
    out.reserve(size + 2);
    while (out.size() < size) {
        // About one step in 40 gives an LF and, with withCrLf, another one in 40 a CR LF. Without
        // it, kind 1 falls through to an ordinary byte.
        const int kind = generator.bounded(40);
        if (kind == 0)
            out += "\n";
        else if (kind == 1 && withCrLf)
            out += "\r\n";
        else {
            char c = char(generator.bounded(256));
            // A CR or LF drawn by chance becomes 'x', so line ends come only from the branches
            // above and no lone CR gets in.
            out += (c == '\r' || c == '\n') ? 'x' : c;
        }
    }
    return out;
}

} // namespace

TEST_F(EolConverterTest, ConvertsLineEndsPerEncoding)
{
    struct Case
    {
        const char* name;
        QByteArray input;
        int mode;
        QByteArray expected;
    };
    const QByteArray le = QByteArray::fromHex("fffe");
    const QByteArray be = QByteArray::fromHex("feff");
    const QByteArray u8 = QByteArray::fromHex("efbbbf");
    // The UTF-16 cases hold bytes that look like line ends but are not. In little-endian order 0a
    // 0d is U+0D0A and 0d 24 is U+240D, both kept, while 0d 00 is a real CR. An odd byte at the
    // end is half a unit and is copied as it is, even when it is 0d.
    const QList<Case> cases = {
        {"mixed to CR LF", "a\nb\rc\r\nd", 1, "a\r\nb\r\nc\r\nd"},
        {"CR LF to LF", "a\r\nb\r\n", 2, "a\nb\n"},
        {"LF and CR LF to CR", "a\nb\r\nc\n", 3, "a\rb\rc\r"},
        {"CR CR LF", "\r\r\n", 2, "\n\n"},
        {"LF CR", "\n\r", 1, "\r\n\r\n"},
        {"CR at the end of the file", "a\r", 2, "a\n"},
        {"no line end", "abc", 1, "abc"},
        {"empty", "", 1, ""},
        {"UTF-8 keeps mark and characters", u8 + "gr\xc3\xbc\xc3\x9f\r\n\xe2\x90\x8d\n", 3,
            u8 + "gr\xc3\xbc\xc3\x9f\r\xe2\x90\x8d\r"},
        {"UTF-8 mark only", u8, 2, u8},
        {"UTF-16LE mark only", le, 1, le},
        {"UTF-16BE mark only", be, 1, be},
        {"UTF-16LE: U+0D0A and U+240D are not line ends", le + QByteArray::fromHex("0a0d0d240d004100"), 2,
            le + QByteArray::fromHex("0a0d0d240a004100")},
        {"UTF-16LE CR LF pair", le + QByteArray::fromHex("41000d000a004200"), 3,
            le + QByteArray::fromHex("41000d004200")},
        {"UTF-16LE lone LF", le + QByteArray::fromHex("0a00"), 1, le + QByteArray::fromHex("0d000a00")},
        {"UTF-16LE odd final byte after CR", le + QByteArray::fromHex("41000d007a"), 2,
            le + QByteArray::fromHex("41000a007a")},
        {"UTF-16LE odd final CR byte", le + QByteArray::fromHex("41000d"), 2,
            le + QByteArray::fromHex("41000d")},
        {"UTF-16BE CR then A", be + QByteArray::fromHex("000d0041"), 1,
            be + QByteArray::fromHex("000d000a0041")},
        {"UTF-16BE: U+0A0D and U+0D0A are not line ends", be + QByteArray::fromHex("0a0d0d0a000a"), 3,
            be + QByteArray::fromHex("0a0d0d0a000d")},
        {"UTF-16BE CR LF pair", be + QByteArray::fromHex("000d000a"), 2, be + QByteArray::fromHex("000a")},
        {"copy", "a\r\nb\n", 0, "a\r\nb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hex makes a mismatch readable, as CR, LF and the marks would hardly show in plain
        // output.
        EXPECT_EQ(Convert(c.input, c.mode).toHex(' '), c.expected.toHex(' '));
    }
}

TEST_F(EolConverterTest, ModesOutsideTheRangeDoNothing)
{
    WriteFile(Path(QStringLiteral("in")), "a\n");
    // The values just below and just above the valid modes 0 to 3: no output file appears and no
    // exception is thrown.
    for (int mode : {-1, 4}) {
        CEolConverter(m_dir.path()).Convert(Path(QStringLiteral("in")), Path(QStringLiteral("out")), mode);
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("out"))));
    }
}

// 8-bit files several blocks long, line ends at and around every block boundary, against the tools.
TEST_F(EolConverterTest, AgreesWithDos2UnixTools)
{
    struct Tool
    {
        const char* program;
        int mode;
        bool withCrLf; // the tools that take CR LF in as a line end
    };
    const Tool tools[] = {{"unix2dos", 1, true}, {"dos2unix", 2, true}, {"unix2mac", 3, false}};
    for (const Tool& tool : tools) {
        // With kBlock - 1 the CR is the last byte of the first block and its LF the first of the
        // second, so the pair is seen only if the converter carries the CR over. The other values
        // place the pair just before, at and just after the cut.
        for (qsizetype boundary : {kBlock - 2, kBlock - 1, kBlock, kBlock + 1}) {
            SCOPED_TRACE(testing::Message() << tool.program << " line end at " << boundary);
            QByteArray input = RandomText(3 * kBlock + 1000, tool.withCrLf, quint32(boundary));
            // Two bytes replace two, which keeps the length and all later offsets. For unix2mac an
            // LF and an ordinary byte take the place of the pair.
            input.replace(boundary, 2, tool.withCrLf ? "\r\n" : "\nx");
            // One more LF as the very last byte of the second block.
            input.replace(2 * kBlock - 1, 1, "\n");
            // Random bytes look like a binary file, which these tools skip unless -f forces the
            // conversion.
            const QByteArray expected
                = Pipe(QString::fromLatin1(tool.program), {QStringLiteral("-f")}, input);
            ASSERT_FALSE(expected.isEmpty());
            // Compared inside EXPECT_TRUE so that a mismatch does not print two files several
            // blocks long.
            EXPECT_TRUE(Convert(input, tool.mode) == expected);
        }
    }
}

// UTF-8 and UTF-16 files made by iconv, with CR LF pairs and lone CRs cut by the block boundary.
TEST_F(EolConverterTest, ConvertsIconvFixturesAcrossBlockBoundaries)
{
    // Text of one-unit characters, so that a character's index is its UTF-16 code unit's index.
    QString text;
    // U+0D0A, U+0A0D and U+240D contain the bytes 0d and 0a without being line ends, so a search
    // by single bytes would damage them in UTF-16.
    const QString pieces[]
        = {QStringLiteral("abc"), QStringLiteral("\u00e9\u0d0a"), QStringLiteral("\u240d\u0a0d"),
            QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\u4e2d")};
    QRandomGenerator generator(3);
    // Counted in units of two bytes: 3 * kBlock / 2 units fill three blocks of UTF-16.
    while (text.size() < 3 * kBlock / 2)
        text += pieces[generator.bounded(int(std::size(pieces)))];
    // The first block of a UTF-16 file holds the units 0 .. kBlock/2 - 1 behind the mark.
    const qsizetype lastUnit = kBlock / 2 - 1;
    // Puts the CR in the last unit of the first block and its LF in the first unit of the second.
    text.replace(lastUnit, 2, QStringLiteral("\r\n"));
    QString secondCut = text;
    // The same cut, but an "A" follows: the CR held back at the end of the block turns out to be a
    // line end of its own.
    secondCut.replace(lastUnit, 2, QStringLiteral("\rA"));
    // Here nothing follows the last CR, so it has to be converted when the file ends and not wait
    // for a next unit.
    QString lastIsCr = text + QStringLiteral("x\r");

    struct Encoding
    {
        const char* iconvName;
        QByteArray mark;
    };
    // UTF-8 appears with and without its mark, since text without one has to convert in the same
    // way.
    const Encoding encodings[]
        = {{"UTF-16LE", QByteArray::fromHex("fffe")}, {"UTF-16BE", QByteArray::fromHex("feff")},
            {"UTF-8", QByteArray::fromHex("efbbbf")}, {"UTF-8", QByteArray()}};
    for (const Encoding& encoding : encodings) {
        for (const QString& sample : {text, secondCut, lastIsCr}) {
            for (int mode = 1; mode <= 3; ++mode) {
                SCOPED_TRACE(testing::Message() << encoding.iconvName << " mark " << encoding.mark.size()
                                                << " mode " << mode << " length " << sample.size());
                // With the byte order given in the encoding's name, iconv writes no mark, so the
                // test puts it in front of both the input and the expected bytes.
                const QByteArray input = encoding.mark + Iconv(sample.toUtf8(), encoding.iconvName);
                const QByteArray expected = encoding.mark
                    + Iconv(ReplaceLineEnds(sample, kTargets[mode]).toUtf8(), encoding.iconvName);
                EXPECT_TRUE(Convert(input, mode) == expected);
            }
        }
    }
}

TEST_F(EolConverterTest, ConvertsInPlaceAndLeavesNoTempFile)
{
    const QString path = Path(QStringLiteral("file.txt"));
    WriteFile(path, "one\ntwo\r\nthree");
    CEolConverter(m_dir.path()).Convert(path, path, CEolConverter::ModeCrLf);
    EXPECT_EQ(ReadFile(path), QByteArray("one\r\ntwo\r\nthree"));
    EXPECT_EQ(Entries(), QStringList {QStringLiteral("file.txt")});
}

// A received file still held in memory is converted there, without reaching the disk.
TEST_F(EolConverterTest, ConvertsAMemoryResidentFileInMemory)
{
    // Lifts the zero limit from SetUp, so that a new file can be held in memory.
    SetMemoryBudgetLimit(16 * 1024 * 1024);
    const QString path = Path(QStringLiteral("received.txt"));
    {
        // The inner scope closes the file before the converter opens it. The check for IsInMemory
        // makes sure the test starts from the state it is about.
        CLocalFile file;
        OpenLocalFile(
            path, CLocalFile::modeCreate | CLocalFile::modeReadWrite | CLocalFile::typeBinary, file);
        ASSERT_TRUE(file.IsInMemory());
        file.Write("a\nb\n", 4);
    }
    CEolConverter(m_dir.path()).Convert(path, path, CEolConverter::ModeCr);
    EXPECT_TRUE(Entries().isEmpty());

    CLocalFile file;
    OpenLocalFile(path, CLocalFile::modeRead | CLocalFile::typeBinary, file);
    EXPECT_TRUE(file.IsInMemory());
    // The buffer is larger than the four bytes expected, so extra bytes in the result would show
    // in the count.
    char bytes[8] = {};
    ASSERT_EQ(file.Read(bytes, sizeof bytes), 4);
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray("a\rb\r"));
    file.Close();
    // The body outlives the closed file, as the reopening above shows, so it is released by path
    // and does not count against the budget in later tests.
    ReleaseMemoryFile(path);
}

// With its files on disk, a file on disk is converted there: no body is made on the way, whatever
// the budget allows.
TEST_F(EolConverterTest, WithItsFilesOnDiskAFileOnDiskIsConvertedThere)
{
    // The budget leaves ample room, so it is the SetFilesOnDisk setting and not a lack of memory
    // that keeps the work on disk.
    SetMemoryBudgetLimit(16 * 1024 * 1024);
    // Compared with the value before and not with zero, since other bodies may already be counted.
    const uint64_t before = GetMemoryInUse();
    const QString path = Path(QStringLiteral("received.txt"));
    WriteFile(path, "a\r\nb\r\n");
    CEolConverter converter(m_dir.path());
    converter.SetFilesOnDisk(true);
    converter.Convert(path, path, CEolConverter::ModeLf);
    EXPECT_EQ(LookupResidentBody(path), nullptr);
    EXPECT_EQ(GetMemoryInUse(), before);
    EXPECT_EQ(ReadFile(path), QByteArray("a\nb\n"));
    EXPECT_EQ(Entries(), QStringList {QStringLiteral("received.txt")});
}

TEST_F(EolConverterTest, MissingSourceThrowsAndKeepsTheTarget)
{
    WriteFile(Path(QStringLiteral("target")), "keep me");
    // Mode 0 takes the copying path and mode 2 the converting one; a missing source must give the
    // same error code in both.
    for (int mode : {0, 2}) {
        try {
            CEolConverter(m_dir.path())
                .Convert(Path(QStringLiteral("missing")), Path(QStringLiteral("target")), mode);
            ADD_FAILURE() << "no exception";
        } catch (const CKVException& e) {
            EXPECT_EQ(e.Code(), FileError::FileNotFound);
        }
    }
    // A copy (mode 0) that fails removes what it may have half written; a conversion never touched it.
    EXPECT_EQ(Entries(), QStringList {});
    // The failed copy has removed the target, so it is written again to show that a failed
    // conversion leaves it alone.
    WriteFile(Path(QStringLiteral("target")), "keep me");
    EXPECT_THROW(
        CEolConverter(m_dir.path())
            .Convert(Path(QStringLiteral("missing")), Path(QStringLiteral("target")), CEolConverter::ModeLf),
        CKVException);
    EXPECT_EQ(ReadFile(Path(QStringLiteral("target"))), QByteArray("keep me"));
    EXPECT_EQ(Entries(), QStringList {QStringLiteral("target")});
}

// A write that fails part way (here: the file-size limit) leaves the original file as it was.
TEST_F(EolConverterTest, FailedInPlaceConversionKeepsTheOriginal)
{
    const QString path = Path(QStringLiteral("big.txt"));
    // Three blocks, so that the output is sure to pass the limit of one block set below.
    const QByteArray original = RandomText(3 * kBlock, true, 9);
    WriteFile(path, original);

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. While it is
    // ignored the write fails with an error instead, so this has to come before the limit is
    // lowered.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. A process without privileges may raise that again up to the
    // hard limit, which the restoring below relies on.
    small.rlim_cur = rlim_t(kBlock);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept in a flag and checked only after the limit is lifted, because the limit
    // applies to each file this process writes.
    bool threw = false;
    try {
        CEolConverter(m_dir.path()).Convert(path, path, CEolConverter::ModeCrLf);
    } catch (const CKVException&) {
        threw = true;
    }
    // The limit goes back before the signal handler; the other way round, a write in between could
    // still end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(threw);
    EXPECT_TRUE(ReadFile(path) == original);
    // The original is the only file left, so the partly written output has been cleared away as
    // well.
    EXPECT_EQ(Entries(), QStringList {QStringLiteral("big.txt")});
}
