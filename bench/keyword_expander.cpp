// Keyword expansion of a 200 MB text file against a plain copy of the same bytes (read in 64 KiB
// blocks, written to a temp file that replaces the original), which is the least an in-place
// rewrite through a temp file costs.

#include "bench_support.h"

#include "foundation/local_file_ops.h"
#include "workspace/keyword_expander.h"

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kTargetSize = 200LL * 1024 * 1024;

void WriteSample(const QString& path)
{
    std::mt19937 rng(7);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::exit(2);
    file.write("// $Header: $\r\n// $History: $\r\n");
    int round = 0;
    bench::WriteChunks(file, kTargetSize, [&] {
        // Some '$' that are no keywords, and a keyword now and then.
        return bench::SourceText(rng, 2000, "\r\n")
            + "    printf(\"$%d cost\", price); // $Revision: $ of round " + QByteArray::number(++round)
            + "\r\n";
    });
}

void PlainCopy(const QString& path, const QString& tempFolder)
{
    const QByteArray source = QFile::encodeName(path);
    const QByteArray temp = QFile::encodeName(tempFolder + QStringLiteral("/plain.tmp"));
    const int in = ::open(source.constData(), O_RDONLY);
    const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bench::CopyBlocks(in, out);
    ::close(in);
    ::close(out);
    if (::rename(temp.constData(), source.constData()) != 0)
        std::exit(2);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.c"));
    const QString tempFolder = dir.filePath(QStringLiteral("temp"));
    QDir().mkpath(tempFolder);
    WriteSample(path);

    KeywordValues values;
    values.repositoryPath = QStringLiteral("$/App/big.c");
    values.user = QStringLiteral("bench");
    values.version = 2;
    values.comment = QStringLiteral("benchmark");

    const double ours = bench::BestOf(3, [&] {
        CKeywordExpander expander;
        expander.ExpandKeywordsInFile(path, tempFolder, values);
        ReleaseMemoryFileNoThrow(path);
    });
    const double plain = bench::BestOf(3, [&] { PlainCopy(path, tempFolder); });
    bench::Report("keyword expansion, 200 MB", ours, "plain read/write", plain);
    bench::Summary("keyword expansion, 200 MB", "plain read/write", ours / plain);
    return 0;
}
