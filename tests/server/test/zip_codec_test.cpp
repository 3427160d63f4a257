#include "tests/server/wire_codec.h"
#include "tests/server/zip_codec.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testserver;

namespace {

QByteArray SampleBody()
{
    QByteArray body;
    for (int i = 0; i < 400; ++i)
        body += "line " + QByteArray::number(i) + " of a compressible message body\r\n";
    return body;
}

// Python's zipfile as an independent reader and writer of archives.
QByteArray RunPython(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList {QStringLiteral("-c"), script} + args);
    p.waitForFinished(20000);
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
    EXPECT_EQ(ZipUnpack(archive + QByteArray(7, '\0')), body) << "cipher padding after the archive";
    EXPECT_EQ(ZipUnpack(ZipPack(QByteArray())), QByteArray());
}

TEST(ZipCodec, RefusesDamagedArchives)
{
    const QByteArray good = ZipPack(SampleBody());
    QByteArray badCrc = good;
    badCrc[14] = static_cast<char>(badCrc[14] ^ 1);
    QByteArray hugeSize = good;
    hugeSize.replace(22, 4, QByteArray::fromHex("00000080")); // 2 GiB expanded
    EXPECT_THROW(ZipUnpack("not a zip archive at all, no"), WireError);
    EXPECT_THROW(ZipUnpack(good.left(40)), WireError);
    EXPECT_THROW(ZipUnpack(badCrc), WireError);
    EXPECT_THROW(ZipUnpack(hugeSize), WireError);
}
