// End-of-line conversion (LF to CR LF) of a 200 MB text file against unix2dos on the same file and
// against a plain copy of the same bytes (read in 64 KiB blocks into a new file), which is the least
// writing a converted file costs. All three read the same source and write a new target.

#include "bench_support.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "workspace/eol_converter.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kTargetSize = 200LL * 1024 * 1024;

void WriteSample(const QString& path)
{
    std::mt19937 rng(11);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::exit(2);
    bench::WriteChunks(file, kTargetSize, [&] { return bench::SourceText(rng, 4000, "\n"); });
}

void PlainCopy(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const int in = ::open(source.constData(), O_RDONLY);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        std::exit(2);
    bench::CopyBlocks(in, out);
    ::close(in);
    ::close(out);
}

void Convert(const QString& from, const QString& to, const QString& tempFolder)
{
    try {
        CEolConverter converter(tempFolder);
        converter.Convert(from, to, CEolConverter::ModeCrLf);
        // A target kept in memory only would not have been written yet: put it on disk, as the
        // peers do.
        FlushMemoryFile(to);
    } catch (const CKVException& e) {
        std::fprintf(stderr, "conversion failed: %s\n", qPrintable(e.GetErrorMessage()));
        std::exit(2);
    }
}

qint64 SizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

bool SameBytes(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly)
        || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        if (first.read(0x100000) != second.read(0x100000))
            return false;
    }
    return true;
}

} // namespace

int main()
{
    const QString unix2dos = QStandardPaths::findExecutable(QStringLiteral("unix2dos"));
    if (unix2dos.isEmpty()) {
        std::fprintf(stderr, "unix2dos is not installed (Debian package dos2unix)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("big.txt"));
    const QString ours = dir.filePath(QStringLiteral("ours.txt"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.txt"));
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    WriteSample(source);

    const double oursTime = bench::BestOf(3, [&] { Convert(source, ours, dir.path()); });
    const double theirsTime = bench::BestOf(3, [&] {
        bench::RunQuietly(unix2dos, {QStringLiteral("-q"), QStringLiteral("-n"), source, theirs});
    });
    const double plainTime = bench::BestOf(3, [&] { PlainCopy(source, plain); });

    if (!SameBytes(ours, theirs)) {
        std::fprintf(stderr, "the converted files differ: ours %lld bytes, unix2dos %lld bytes\n",
            SizeOf(ours), SizeOf(theirs));
        return 1;
    }
    std::printf("source %lld bytes, converted %lld bytes\n", SizeOf(source), SizeOf(ours));
    bench::Report("LF to CR LF, 200 MB", oursTime, "unix2dos -n", theirsTime);
    bench::Report("LF to CR LF, 200 MB", oursTime, "plain read/write", plainTime);
    bench::Summary("LF to CR LF, 200 MB", "unix2dos -n", oursTime / theirsTime);
    return 0;
}
