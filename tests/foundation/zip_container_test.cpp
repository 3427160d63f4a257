/*
 * Checks a ZIP archiver from three sides: round trips in memory and through files, the exact bytes
 * it lays out, and exchange with the zip, unzip and python3 programs, which must be on the PATH.
 * The in-memory tests mostly go through Zip and Unzip, which use a fresh archiver for each call.
 * Damaged archives are made by patching fixed header offsets of a good one, and ExpectZipError
 * compares the code and text of the exception. The ZipRecords tests call the record builders
 * directly, and the ZipContainerFiles tests run once with a memory budget and once with none.
 */
#include "foundation/zip_container.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/memory_file_body.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// An archiver without a cancel source fails both zipping and unzipping, as
// WithoutCancelSourceEveryCallFails checks, so tests that never cancel need this one.
const CZipArchiver::CancelQuery kNeverCancel = [] { return false; };

QByteArray Pseudorandom(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray out(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(generator.bounded(256));
    return out;
}

// The line is 56 bytes long and the last copy is cut: Text(1023) is 18 whole lines and 15 bytes
// more.
QByteArray Text(qsizetype size)
{
    QByteArray line = "The quick brown fox jumps over the lazy dog 0123456789\r\n";
    QByteArray out;
    while (out.size() < size)
        out += line;
    out.truncate(size);
    return out;
}

QByteArray Zip(const QByteArray& data, const QString& name = QStringLiteral("body.tmp"))
{
    CZipArchiver archiver;
    archiver.SetCancelSource(kNeverCancel);
    return archiver.ZipData(data, name);
}

QByteArray Unzip(const QByteArray& archive, qint64 cap = kZipMaxExpandedInMemory)
{
    CZipArchiver archiver;
    archiver.SetCancelSource(kNeverCancel);
    return archiver.UnzipData(archive, cap);
}

// Runs a program to its end; returns its exit code (-1 when it could not run), output in *output.
int RunTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
    const QString& workingDir = QString())
{
    QProcess process;
    // With standard error merged in, a failed run can be shown whole, but a tool's warning would
    // also break a comparison of the output with a body.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    // False both when the program could not start and when it still runs after 60 seconds. *output
    // then keeps its earlier content, and the QProcess destructor kills what still runs.
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// ASSERT needs a void function and leaves only this helper, so after a failed write the calling
// test goes on, already marked as failed.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so only a non-empty result proves that it exists.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Expects the call to throw CKVException with the code (and the text, when one is given).
template<typename Call> void ExpectZipError(Call&& call, int code, const QString& text = QString())
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const CKVException& e) {
        EXPECT_EQ(e.Code(), code) << e.GetErrorMessage().toStdString();
        // A null text, the default, leaves only the code checked; an empty string that is not null
        // would be compared.
        if (!text.isNull()) {
            EXPECT_EQ(e.GetErrorMessage(), text);
        }
    }
}

// Little-endian: 53 00 00 00 reads as 0x53. The bytes pass through uint8_t because char may be
// signed, and 0x86 would then spread its sign bit upwards. The caller keeps at + 3 inside the
// array.
uint32_t U32At(const QByteArray& bytes, qsizetype at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8
        | uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// The archive with the codec's time and date (offsets 10-13 of the local header, 12-15 of the central
// header, found through the end record) set to 0.
QByteArray WithoutTimes(QByteArray archive)
{
    if (archive.size() < 30 + 22)
        return archive;
    // Counts back from the end, so it holds only when nothing follows the 22-byte end record,
    // which has the offset of the central directory at its byte 16.
    const qsizetype central = U32At(archive, archive.size() - 22 + 16);
    archive.replace(10, 4, QByteArray(4, '\0'));
    if (central + 16 <= archive.size())
        archive.replace(central + 12, 4, QByteArray(4, '\0'));
    return archive;
}

} // namespace

TEST(ZipContainer, RoundTripsBodiesOfEverySize)
{
    const QList<QByteArray> bodies = {
        QByteArray(),
        QByteArray("x"),
        Text(1023),
        Text(1024),
        Text(65535),
        Text(65536),
        Text(65537),
        Pseudorandom(200000, 7), // does not shrink
        Text(3 * 1024 * 1024 + 17),
    };
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.size());
        const QByteArray archive = Zip(body);
        EXPECT_EQ(Unzip(archive), body);
    }
}

// A fixed small archive, every byte as laid out for the server; only the codec's time and date
// (offsets 10-13 of the local header, 12-15 of the central header) depend on the clock.
TEST(ZipContainer, GoldenBytesOfASmallArchive)
{
    const QByteArray stamped = Zip("hello", QStringLiteral("a.txt"));
    // Local header 30, name 5, extra field 32 and deflated data 7 make 74 (0x4a), the offset that
    // the end record below must state.
    const qsizetype central = 30 + 5 + 32 + 7;
    ASSERT_EQ(stamped.size(), central + 46 + 5 + 32 + 22);
    // This has to come before WithoutTimes, which zeroes both stamps and would make any two of
    // them equal.
    EXPECT_EQ(stamped.mid(central + 12, 4), stamped.mid(10, 4));
    const QByteArray archive = WithoutTimes(stamped);

    // A ZIP64 field with id 1 and length 0, then zeros up to 32 bytes: the room is there in both
    // headers even when the sizes fit their normal fields.
    const QByteArray extra = QByteArray::fromHex("01000000") + QByteArray(28, '\0');
    // Numbers are little-endian. The CRC of "hello", 0x3610a686, is written 86a61036; then come
    // the deflated size 7, the body size 5, the name length 5 and the extra field length 0x20. In
    // the end record 0x53 is the length of the central directory, 46 + 5 + 32 = 83.
    const QByteArray expected = QByteArray::fromHex("504b0304"
                                                    "1400"
                                                    "0000"
                                                    "0800"
                                                    "00000000"
                                                    "86a61036"
                                                    "07000000"
                                                    "05000000"
                                                    "0500"
                                                    "2000")
        + "a.txt" + extra + QByteArray::fromHex("cb48cdc9c90700")
        + QByteArray::fromHex("504b0102"
                              "1400"
                              "1400"
                              "0000"
                              "0800"
                              "00000000"
                              "86a61036"
                              "07000000"
                              "05000000"
                              "0500"
                              "2000"
                              "0000"
                              "0000"
                              "0100"
                              "20000000"
                              "00000000")
        + "a.txt" + extra
        + QByteArray::fromHex("504b0506"
                              "0000"
                              "0000"
                              "0100"
                              "0100"
                              "53000000"
                              "4a000000"
                              "0000");
    EXPECT_EQ(archive.toHex(), expected.toHex());
}

TEST(ZipContainer, NameFieldCountsUtf16CharactersAndStaysAscii)
{
    const QByteArray archive = Zip("x", QStringLiteral("Gr\u00fc\u00dfe.txt"));
    // The nine characters would take eleven bytes in UTF-8. The length must count the bytes really
    // written, or a reader would look for the extra field in the wrong place.
    EXPECT_EQ(uint8_t(archive[26]), 9);
    EXPECT_EQ(archive.mid(30, 9), QByteArray("Gr__e.txt"));
}

TEST(ZipContainer, ArchivesPassUnzipAndPythonZipfile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<QByteArray> bodies
        = {QByteArray(), Text(5000), Pseudorandom(70000, 3), Text(2 * 1024 * 1024)};
    int index = 0;
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(index);
        const QString path = dir.filePath(QStringLiteral("a%1.zip").arg(index++));
        WriteFile(path, Zip(body, QStringLiteral("entry.bin")));

        QByteArray output;
        EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path}, &output), 0)
            << output.toStdString();
        EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path}, &output), 0);
        EXPECT_EQ(output, body);

        // testzip returns the name of the first bad entry, or None. The body leaves through
        // sys.stdout.buffer, since sys.stdout itself takes text, not bytes.
        const QString script = QStringLiteral("import sys, zipfile\n"
                                              "z = zipfile.ZipFile(sys.argv[1])\n"
                                              "assert z.testzip() is None\n"
                                              "assert z.namelist() == ['entry.bin'], z.namelist()\n"
                                              "sys.stdout.buffer.write(z.read('entry.bin'))\n");
        EXPECT_EQ(RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}, &output), 0);
        EXPECT_EQ(output, body);
    }
}

TEST(ZipContainer, ReadsArchivesOfInfoZip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name;
        QByteArray body;
        QStringList options;
    };
    const QList<Case> cases = {
        {"text", Text(100000), {}}, {"random", Pseudorandom(40000, 11), {}},
        {"tiny", QByteArray("ab"), {}}, // stored, not deflated
        {"empty", QByteArray(), {}}, // sizes and CRC 0: the central directory decides
        {"max", Text(300000), {QStringLiteral("-9")}}, // other flags
        {"stdin", Text(20000), {QStringLiteral("-fd")}}, // written from a pipe: sizes after the data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.filePath(QString::fromLatin1(c.name));
        const QString archive = source + QStringLiteral(".zip");
        WriteFile(source, c.body);
        QByteArray output;
        // Here -fd only marks the case and is not passed on. The name "-" makes zip read the body
        // from its standard input, which RunTool cannot redirect, so the process is set up by
        // hand.
        if (c.options.contains(QStringLiteral("-fd"))) {
            QProcess zip;
            zip.setStandardInputFile(source);
            zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("-")});
            ASSERT_TRUE(zip.waitForFinished(60000));
            ASSERT_EQ(zip.exitCode(), 0);
        } else {
            ASSERT_EQ(RunTool(QStringLiteral("zip"),
                          QStringList {QStringLiteral("-q"), QStringLiteral("-j")} + c.options
                              + QStringList {archive, source},
                          &output),
                0)
                << output.toStdString();
        }
        EXPECT_EQ(Unzip(ReadFile(archive)), c.body);
    }
}

TEST(ZipContainer, AcceptsCipherPaddingAfterTheArchive)
{
    const QByteArray body = Text(4000);
    EXPECT_EQ(Unzip(Zip(body) + QByteArray(7, '\0')), body);
}

TEST(ZipContainer, MalformedArchivesFailWith304)
{
    const QByteArray body = Text(50000);
    const QByteArray good = Zip(body);
    const QString invalid = QStringLiteral("Error unzipping file: ZIP file structure invalid");

    struct Case
    {
        const char* name;
        QByteArray archive;
        QString text;
    };
    // Offsets patched in the local header: 0 signature, 6 flags (bit 0 means encrypted), 8 method,
    // 14 CRC, 18 compressed size, 22 expanded size, 28 extra field length.
    QByteArray badSignature = good;
    badSignature[0] = 'Q';
    QByteArray badCrc = good;
    badCrc[14] = char(badCrc[14] ^ 1);
    // 50000 is 0xC350, so the low byte moves from 0x50 to 0x51 here and to 0x4F below, without a
    // carry: the header declares 50001 or 49999 for data that expands to 50000.
    QByteArray biggerDeclared = good;
    biggerDeclared[22] = char(biggerDeclared[22] + 1);
    QByteArray smallerDeclared = good;
    smallerDeclared[22] = char(smallerDeclared[22] - 1);
    QByteArray hugeDeclared = good;
    hugeDeclared.replace(22, 4, QByteArray::fromHex("ffffff7f"));
    QByteArray hugeCompressed = good;
    hugeCompressed.replace(18, 4, QByteArray::fromHex("ffffff7f"));
    QByteArray encrypted = good;
    encrypted[6] = char(encrypted[6] | 1);
    QByteArray unknownMethod = good;
    unknownMethod[8] = 12;
    QByteArray garbledData = good;
    // The data starts at 70 (header 30, name body.tmp 8, extra field 32), so this spoils bytes 10
    // to 29 of the deflate stream and leaves the headers whole.
    for (int i = 80; i < 100; ++i)
        garbledData[i] = char(0xFF);
    // Both sizes said to be in a ZIP64 field that announces 16 bytes and holds 4.
    QByteArray zip64FieldBeyondTheExtra = good;
    const int nameLength = uint8_t(good[26]) | uint8_t(good[27]) << 8;
    const int extraLength = uint8_t(good[28]) | uint8_t(good[29]) << 8;
    // Sizes of all ones send the reader to the extra field. That field shrinks from 32 to 8 bytes
    // and the length at 28 is set to match, so the data still starts where the local header says,
    // and only the length inside the ZIP64 field is false.
    zip64FieldBeyondTheExtra.replace(18, 8, QByteArray(8, char(0xFF)));
    zip64FieldBeyondTheExtra.replace(28, 2, QByteArray::fromHex("0800"));
    zip64FieldBeyondTheExtra.replace(30 + nameLength, extraLength, QByteArray::fromHex("0100100001020304"));

    // 29 bytes are one short of the fixed header. 40 bytes hold the header, the 8-byte name and
    // only 2 of the 32 extra bytes. Half the archive ends inside the deflated data.
    const QList<Case> cases = {
        {"empty", QByteArray(), invalid},
        {"short header", good.left(29), invalid},
        {"no extra field", good.left(40), invalid},
        {"bad signature", badSignature, invalid},
        {"truncated data", good.left(good.size() / 2), "Error unzipping file: Unexpected end of ZIP file"},
        {"bad crc", badCrc, "Error unzipping file: Bad CRC"},
        {"declares more", biggerDeclared, invalid},
        {"declares less", smallerDeclared, invalid},
        {"declares beyond the cap", hugeDeclared, invalid},
        {"compressed size beyond the archive", hugeCompressed,
            "Error unzipping file: Unexpected end of ZIP file"},
        {"encrypted", encrypted, "Error unzipping file: File skipped, encrypted"},
        {"unknown method", unknownMethod, "Error unzipping file: File skipped, unknown compression method"},
        {"garbled data", garbledData, QString()},
        {"ZIP64 field beyond the extra field", zip64FieldBeyondTheExtra, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectZipError([&] { Unzip(c.archive); }, ZipError::UnzipFailed, c.text);
    }
}

TEST(ZipContainer, CapOnExpandedSizeIsChecked)
{
    const QByteArray archive = Zip(Text(10000));
    EXPECT_EQ(Unzip(archive, 10000).size(), 10000);
    ExpectZipError([&] { Unzip(archive, 9999); }, ZipError::UnzipFailed,
        QStringLiteral("Error unzipping file: ZIP file structure invalid"));
}

// Every cut and many random corruptions of an archive end in a clean 304 or in the right body.
TEST(ZipContainer, TruncatedAndCorruptArchivesNeverCrash)
{
    const QByteArray body = Text(3000) + Pseudorandom(3000, 5);
    const QByteArray good = Zip(body);
    for (qsizetype cut = 0; cut < good.size(); ++cut) {
        try {
            EXPECT_EQ(Unzip(good.left(cut)), body) << cut;
        } catch (const CKVException& e) {
            EXPECT_EQ(e.Code(), ZipError::UnzipFailed);
        }
    }
    QRandomGenerator generator(42);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bad = good;
        // Overwrites one to four bytes, perhaps twice in one place or with the value already
        // there, so a round can leave the archive good.
        for (int flips = 1 + generator.bounded(4); flips > 0; --flips)
            bad[generator.bounded(bad.size())] = char(generator.bounded(256));
        try {
            const QByteArray out = Unzip(bad);
            // At most 6000 * 2 + 1000 = 13000 bytes: damage must not blow up the result. Its
            // content is not compared.
            EXPECT_LE(out.size(), body.size() * 2 + 1000);
        } catch (const CKVException& e) {
            EXPECT_EQ(e.Code(), ZipError::UnzipFailed);
        }
    }
}

TEST(ZipContainer, CancelStopsZipAndUnzip)
{
    const QByteArray body = Text(1024 * 1024);
    const QByteArray archive = Zip(body);
    for (int allowed : {0, 1, 3}) {
        SCOPED_TRACE(allowed);
        std::atomic<int> polls = 0;
        CZipArchiver archiver;
        // Poll number allowed + 1 answers true: the first for 0, the fourth for 3. Zipping and
        // unzipping 1 MiB must therefore each poll at least four times, or the last round ends
        // without an exception and fails.
        archiver.SetCancelSource([&] { return polls++ >= allowed; });
        ExpectZipError([&] { archiver.ZipData(body, QStringLiteral("a")); }, ZipError::ZipFailed,
            QStringLiteral("Error zipping file: Application canceled operation"));
        // Without the reset the unzip call would be cancelled at its first poll in every round,
        // whatever allowed is.
        polls = 0;
        ExpectZipError([&] { archiver.UnzipData(archive); }, ZipError::UnzipFailed,
            QStringLiteral("Error unzipping file: Application canceled operation"));
    }
}

TEST(ZipContainer, WithoutCancelSourceEveryCallFails)
{
    CZipArchiver archiver;
    ExpectZipError([&] { archiver.ZipData("abc", QStringLiteral("a")); }, ZipError::ZipFailed);
    // The inner Zip uses an archiver of its own with a cancel source, so the failure expected here
    // comes from the unzip call.
    ExpectZipError([&] { archiver.UnzipData(Zip("abc")); }, ZipError::UnzipFailed);
}

TEST(ZipContainer, StatusTexts)
{
    EXPECT_EQ(CZipArchiver::GetZipStatusText(0), QStringLiteral("File Zipped successfully"));
    EXPECT_EQ(CZipArchiver::GetZipStatusText(21),
        QStringLiteral("Error zipping file: Improper use of a multi-volume ZIP file"));
    EXPECT_EQ(CZipArchiver::GetZipStatusText(22), QString());
    EXPECT_EQ(CZipArchiver::GetZipStatusText(-1), QString());
    EXPECT_EQ(CZipArchiver::GetUnzipStatusText(5), QStringLiteral("Error unzipping file: Out of memory"));
    EXPECT_TRUE(
        CZipArchiver::GetUnzipStatusText(12).startsWith(QStringLiteral("Error unziping file: This error")));
    EXPECT_EQ(CZipArchiver::GetUnzipStatusText(1), QString());
    EXPECT_EQ(CZipArchiver::GetUnzipStatusText(30), QString());
}

// The size thresholds of the records, checked on the record builders (a 2 GiB body is too big for a test).
TEST(ZipRecords, SizesAboveTheLimitGoToTheExtraField)
{
    constexpr uint64_t limit = 0x7FFFFFFF;
    for (uint64_t length : {limit, limit + 1}) {
        for (uint64_t produced : {limit, limit + 1}) {
            SCOPED_TRACE(testing::Message() << length << " " << produced);
            const bool bigLength = length > limit;
            // The choice depends on produced, not on the compressed size: with produced at
            // 0x80000000 the compressed size is 0x7FFFFFD2, below the limit, and still goes to the
            // extra field.
            const bool bigProduced = produced > limit;
            const uint64_t compressedSize = produced - 46;
            ZipEntry entry;
            StartZipEntry(entry, ZipCentralHeader {}, length, "n");
            // These 46 bytes count towards produced but not towards the compressed size, hence the
            // subtraction above.
            entry.firstBlockLength = 46;
            EXPECT_EQ(U32At(entry.LocalHeaderBytes(), 14), 0u);
            EXPECT_EQ(U32At(entry.LocalHeaderBytes(), 18), 0u);
            FinishZipEntry(entry, 0x12345678, produced);
            const QByteArray local = entry.LocalHeaderBytes();
            EXPECT_EQ(U32At(local, 14), 0x12345678u);
            EXPECT_EQ(U32At(local, 18), bigProduced ? 0xFFFFFFFFu : uint32_t(compressedSize));
            EXPECT_EQ(U32At(local, 22), bigLength ? 0xFFFFFFFFu : uint32_t(length));
            // With a one-letter name the extra field starts at 31. Behind its 4-byte field header
            // the expanded size has the slot at 4 and the compressed size the one at 12; a size
            // that fits its normal field leaves its slot 0 and does not move the other.
            EXPECT_EQ(U32At(local, 31 + 4), bigLength ? uint32_t(length) : 0u); // 64-bit values, low halves
            EXPECT_EQ(U32At(local, 31 + 12), bigProduced ? uint32_t(compressedSize) : 0u);

            uint64_t compressed = 0;
            uint64_t uncompressed = 0;
            ASSERT_TRUE(ReadZipSizes(
                entry.ExtraFieldBytes(), U32At(local, 18), U32At(local, 22), compressed, uncompressed));
            EXPECT_EQ(compressed, compressedSize);
            EXPECT_EQ(uncompressed, length);
        }
    }
}

// Sizes said to be in the extra field are read only from a ZIP64 field that holds them all.
TEST(ZipRecords, ExtraFieldsThatDoNotHoldTheSizesAreRefused)
{
    // A field is a 2-byte id, a 2-byte length and the data, low byte first: 0100 1000 is id 1
    // announcing 16 bytes. Two 64-bit sizes need all 16, so a well-formed ZIP64 field of 8 is
    // refused too.
    const struct
    {
        const char* name;
        const char* extraHex;
    } cases[] = {
        {"no extra field", ""},
        {"ZIP64 field announcing more than the extra field holds", "0100100001020304"},
        {"ZIP64 field holding one of the two sizes", "010008000102030405060708"},
        {"another field announcing more than the extra field holds", "0a00200001020304"},
        {"another field only", "0a0010000102030405060708090a0b0c0d0e0f10"},
        {"a field header cut short", "0100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t compressed = 7;
        uint64_t uncompressed = 7;
        EXPECT_FALSE(ReadZipSizes(
            QByteArray::fromHex(c.extraHex), kZipSizeInExtra, kZipSizeInExtra, compressed, uncompressed));
    }
}

TEST(ZipRecords, Zip64EndRecordsWhenTheCentralDirectoryStartsBeyondTheLimit)
{
    ZipEntry entry;
    StartZipEntry(entry, ZipCentralHeader {}, 10, "ab");
    const qsizetype centralLength = 46 + 2 + 32;

    // The offset is just a number passed in, so no huge archive is needed; 0x7FFFFFFF is the last
    // one kept in the plain end record.
    const QByteArray small = BuildZipCentralDirectory(entry, 0x7FFFFFFF);
    ASSERT_EQ(small.size(), centralLength + 22);
    EXPECT_EQ(U32At(small, centralLength), 0x06054B50u);
    EXPECT_EQ(U32At(small, centralLength + 12), uint32_t(centralLength));
    EXPECT_EQ(U32At(small, centralLength + 16), 0x7FFFFFFFu);

    const uint64_t offset = 0x80000000;
    const QByteArray big = BuildZipCentralDirectory(entry, offset);
    ASSERT_EQ(big.size(), centralLength + 56 + 20 + 22);
    const QByteArray zip64 = big.mid(centralLength, 56);
    EXPECT_EQ(zip64.toHex(),
        QByteArray::fromHex("504b0606"
                            "3800000000000000"
                            "1400"
                            "1400"
                            "00000000"
                            "00000000"
                            "0100000000000000"
                            "0100000000000000"
                            "5000000000000000"
                            "0000008000000000")
            .toHex());
    // The locator points at the ZIP64 end record, right behind the central directory of 80 bytes:
    // 0x80000000 + 0x50 = 0x80000050.
    const QByteArray locator = big.mid(centralLength + 56, 20);
    EXPECT_EQ(locator.toHex(),
        QByteArray::fromHex("504b0607"
                            "00000000"
                            "5000008000000000"
                            "00000000")
            .toHex());
    EXPECT_EQ(U32At(big, centralLength + 76 + 16), 0xFFFFFFFFu);
}

// The parameter sets the memory budget: 64 MiB for true, 0 for false. The budget lives outside the
// fixture, so SetUp saves it and TearDown puts it back; otherwise it would carry over into later
// tests.
class ZipContainerFiles : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedBudget = GetMemoryBudgetLimit();
        SetMemoryBudgetLimit(GetParam() ? 64 * 1024 * 1024 : 0);
        m_archiver.SetCancelSource(kNeverCancel);
    }
    void TearDown() override { SetMemoryBudgetLimit(m_savedBudget); }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    uint64_t m_savedBudget = 0;
    CZipArchiver m_archiver;
};

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, ZipContainerFiles, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "InMemory" : "OnDisk"; });

TEST_P(ZipContainerFiles, ZipsAndUnzipsFilesThatToolsRead)
{
    const QByteArray body = Text(300000) + Pseudorandom(100000, 9);
    WriteFile(Path("source.txt"), body);
    m_archiver.ZipFile(Path("source.txt"), Path("body.zip"));
    // The flush comes before ReadFile and unzip, which look at the disk: with a budget set, the
    // new archive may be held in memory until then.
    FlushMemoryFile(Path("body.zip"));

    // The same bytes as the archive made in memory, the entry named after the source.
    EXPECT_EQ(
        WithoutTimes(ReadFile(Path("body.zip"))), WithoutTimes(Zip(body, QStringLiteral("source.txt"))));
    QByteArray output;
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), Path("body.zip")}, &output), 0)
        << output.toStdString();

    m_archiver.UnzipFile(Path("body.zip"), Path("target.txt"));
    FlushMemoryFile(Path("target.txt"));
    EXPECT_EQ(ReadFile(Path("target.txt")), body);
}

TEST_P(ZipContainerFiles, UnzipsAnInfoZipArchiveFile)
{
    const QByteArray body = Text(70000);
    WriteFile(Path("in.txt"), body);
    ASSERT_EQ(RunTool(QStringLiteral("zip"),
                  {QStringLiteral("-q"), QStringLiteral("-j"), Path("in.zip"), Path("in.txt")}),
        0);
    m_archiver.UnzipFile(Path("in.zip"), Path("out.txt"));
    FlushMemoryFile(Path("out.txt"));
    EXPECT_EQ(ReadFile(Path("out.txt")), body);
}

TEST_P(ZipContainerFiles, ErrorsOfTheFileLayerPassThrough)
{
    // A missing source must keep its FileError code; turned into a ZIP error, it would look like a
    // damaged archive.
    ExpectZipError([&] { m_archiver.ZipFile(Path("missing"), Path("a.zip")); }, FileError::FileNotFound);
    ExpectZipError([&] { m_archiver.UnzipFile(Path("missing.zip"), Path("b")); }, FileError::FileNotFound);
    WriteFile(Path("short.zip"), "PK\x03\x04");
    ExpectZipError([&] { m_archiver.UnzipFile(Path("short.zip"), Path("c")); }, ZipError::UnzipFailed,
        QStringLiteral("Error unzipping file: ZIP file structure invalid"));
}

// The cap holds while the file is written: an entry beyond it, declared or not, leaves no target.
TEST_P(ZipContainerFiles, CapOnExpandedSizeHoldsWhileUnpackingAFile)
{
    const QByteArray body = Text(10000);
    QByteArray declaresLess = Zip(body);
    // 10000 is 0x2710, so the low byte 0x10 becomes 0x0F and the header declares 9999. That passes
    // a cap of 9999, and the excess shows only while the data expands.
    declaresLess[22] = char(declaresLess[22] - 1);
    struct Case
    {
        const char* name;
        QByteArray archive;
        qint64 cap;
        bool fits;
    };
    const Case cases[] = {
        {"at the cap", Zip(body), 10000, true},
        {"declared beyond the cap", Zip(body), 9999, false},
        {"declared at the cap, expands beyond it", declaresLess, 9999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share both paths and their order counts: the first leaves a good out.txt, and
        // the failing ones after it must still end with no target.
        WriteFile(Path("in.zip"), c.archive);
        if (c.fits) {
            m_archiver.UnzipFile(Path("in.zip"), Path("out.txt"), c.cap);
            FlushMemoryFile(Path("out.txt"));
            EXPECT_EQ(ReadFile(Path("out.txt")), body);
            continue;
        }
        ExpectZipError([&] { m_archiver.UnzipFile(Path("in.zip"), Path("out.txt"), c.cap); },
            ZipError::UnzipFailed, QStringLiteral("Error unzipping file: ZIP file structure invalid"));
        // Asked both ways because QFile sees only the disk, while with a budget set a leftover
        // could exist in the file layer's memory alone.
        EXPECT_FALSE(CheckFileExistsNoThrow(Path("out.txt")));
        EXPECT_FALSE(QFile::exists(Path("out.txt")));
    }
}
