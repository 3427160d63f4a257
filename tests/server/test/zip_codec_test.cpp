/*
 * Tests ZipPack and ZipUnpack against each other and against Python's zipfile, so that an error
 * shared by the two functions still shows. Archives pass through files in a temporary directory,
 * which both sides open by path. The later tests patch or cut header bytes at fixed offsets of the
 * ZIP local header and expect WireError.
 */
#include "tests/server/wire_codec.h"
#include "tests/server/zip_codec.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testserver;

namespace {

QByteArray SampleBody()
{
    // The text is the same on each call, so tests may call this again for the expected value
    // instead of keeping a copy.
    QByteArray body;
    for (int i = 0; i < 400; ++i)
        body += "line " + QByteArray::number(i) + " of a compressible message body\r\n";
    return body;
}

// Python's zipfile as an independent reader and writer of archives.
QByteArray RunPython(const QString& script, const QStringList& args)
{
    QProcess p;
    // The arguments follow the script, so Python sees the first of them as sys.argv[1]. No shell
    // is involved, and paths with spaces or commas need no quoting.
    p.start(QStringLiteral("python3"), QStringList {QStringLiteral("-c"), script} + args);
    p.waitForFinished(20000);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failure
    // the caller still gets whatever was printed.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

} // namespace

TEST(ZipCodec, PythonReadsWhatWePack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.zip"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray packed = ZipPack(SampleBody());
    f.write(packed);
    // Closing flushes QFile's buffer; without it Python could open an incomplete archive.
    f.close();
    EXPECT_LT(packed.size(), SampleBody().size());
    const QByteArray out = RunPython(QStringLiteral("import sys,zipfile\n"
                                                    "z=zipfile.ZipFile(sys.argv[1])\n"
                                                    "assert z.testzip() is None\n"
                                                    "sys.stdout.buffer.write(z.read(z.namelist()[0]))"),
        {path});
    EXPECT_EQ(out, SampleBody());
}

TEST(ZipCodec, UnpacksOtherWritersArchivesAndIgnoresPadding)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.zip"));
    const QByteArray body = SampleBody();
    QFile in(dir.filePath(QStringLiteral("body")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(body);
    in.close();
    RunPython(
        QStringLiteral(
            "import sys,zipfile\n"
            "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z: z.write(sys.argv[2],'b')"),
        {path, in.fileName()});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray archive = f.readAll();
    EXPECT_EQ(ZipUnpack(archive), body);
    // A cipher with 8-byte blocks can leave up to 7 bytes of padding, so the reader must not
    // expect the archive to end where the buffer does.
    EXPECT_EQ(ZipUnpack(archive + QByteArray(7, '\0')), body) << "cipher padding after the archive";
    EXPECT_EQ(ZipUnpack(ZipPack(QByteArray())), QByteArray());
}

// Bodies deflate cannot shrink (packed or random bytes) are stored rather than deflated in vain;
// Python's zipfile and our own reader take both kinds.
TEST(ZipCodec, StoresWhatDeflateCannotShrink)
{
    QByteArray random(200000, '\0');
    // A fixed seed gives the same bytes on every run. The state wraps modulo 2^32, and its top
    // byte is used because the low bits of such a generator repeat with short periods.
    uint32_t state = 12345;
    for (char& byte : random) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    const struct
    {
        const char* name;
        QByteArray body;
        uint16_t method;
    } cases[] = {
        {"random, large", random, 0},
        {"random, small", random.left(3000), 0},
        {"text", SampleBody(), 8},
        {"empty", QByteArray(), 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray packed = ZipPack(c.body);
        // The method is the little-endian 16-bit word at offset 8 of the local header: 0 is
        // stored, 8 is deflated. The casts to uint8_t keep a byte above 127 from sign-extending
        // into the other half.
        EXPECT_EQ(static_cast<uint8_t>(packed[8]) | static_cast<uint8_t>(packed[9]) << 8, c.method);
        EXPECT_EQ(ZipUnpack(packed), c.body);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(packed);
        f.close();
        EXPECT_EQ(RunPython(QStringLiteral("import sys,zipfile\n"
                                           "z=zipfile.ZipFile(sys.argv[1])\n"
                                           "sys.stdout.buffer.write(z.read(z.namelist()[0]))"),
                      {path}),
            c.body);
    }
}

TEST(ZipCodec, RefusesDamagedArchives)
{
    const QByteArray good = ZipPack(SampleBody());
    QByteArray badCrc = good;
    // Offset 14 is the lowest byte of the stored CRC-32. Flipping one bit makes it differ from the
    // real checksum while the data stays intact.
    badCrc[14] = static_cast<char>(badCrc[14] ^ 1);
    QByteArray hugeSize = good;
    // Offset 22 holds the expanded size in little-endian order, so 00 00 00 80 reads as
    // 0x80000000.
    hugeSize.replace(22, 4, QByteArray::fromHex("00000080")); // 2 GiB expanded
    EXPECT_THROW(ZipUnpack("not a zip archive at all, no"), WireError);
    EXPECT_THROW(ZipUnpack(good.left(40)), WireError);
    EXPECT_THROW(ZipUnpack(badCrc), WireError);
    EXPECT_THROW(ZipUnpack(hugeSize), WireError);
}

// File bodies have a limit of their own, larger than a frame's; the archive's stated size is held
// against it before anything expands.
TEST(ZipCodec, RefusesBodiesBeyondTheGivenLimit)
{
    // The long text is deflated and the single byte is stored, so both methods meet the limit. The
    // limit is inclusive: a body of exactly that size passes. For "x" the second limit is 0, which
    // must refuse the byte and not mean "unlimited".
    for (const QByteArray& body : {SampleBody(), QByteArray("x")}) {
        const QByteArray packed = ZipPack(body);
        EXPECT_EQ(ZipUnpack(packed, static_cast<uint64_t>(body.size())), body);
        EXPECT_THROW(ZipUnpack(packed, static_cast<uint64_t>(body.size()) - 1), WireError);
    }
}
