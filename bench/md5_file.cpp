// Digests one large file with CMD5Digest::DigestFile and with md5sum, after a warm-up read so both
// find it in the page cache, and prints the time ratios (ours / md5sum): once with the file layer's
// default budget (a file that fits is read into a memory-resident body first) and once with no
// budget (the file is read from disk in 64 KiB blocks).
#include "bench_support.h"

#include "foundation/local_file_ops.h"
#include "foundation/md5_digest.h"
#include "foundation/memory_file_body.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr qint64 FileBytes = 512ll << 20;
constexpr int Rounds = 5;

bool WriteTestFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    std::vector<char> block(1 << 20);
    for (qint64 written = 0; written < FileBytes; written += qint64(block.size())) {
        for (size_t i = 0; i < block.size(); ++i) {
            block[i] = char((written + qint64(i)) * 2654435761u >> 13);
        }
        if (file.write(block.data(), qint64(block.size())) != qint64(block.size())) {
            return false;
        }
    }
    return true;
}

QByteArray RunMd5sum(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("md5sum"), {path});
    process.waitForFinished(-1);
    return process.readAllStandardOutput().left(32);
}

} // namespace

int main()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.bin"));
    if (!folder.isValid() || !WriteTestFile(path)) {
        std::fprintf(stderr, "cannot write the test file\n");
        return 1;
    }

    DigestBytes digest {};
    QByteArray peerDigest = RunMd5sum(path); // warm-up: the file is now in the page cache
    // As the callers do, a body that the file layer kept in memory is dropped after each digest.
    const auto digestFile = [&] {
        CMD5Digest::DigestFile(path, digest);
        ReleaseMemoryFileNoThrow(path);
    };
    InitMemoryBudget();
    // The file fits the budget: read into a body.
    const double residentSeconds = bench::BestOf(Rounds, digestFile);
    const uint64_t defaultLimit = GetMemoryBudgetLimit();
    SetMemoryBudgetLimit(0);
    // No budget: 64 KiB reads from the disk file.
    const double streamedSeconds = bench::BestOf(Rounds, digestFile);
    SetMemoryBudgetLimit(defaultLimit);
    const double peerSeconds = bench::BestOf(Rounds, [&] { peerDigest = RunMd5sum(path); });

    const QByteArray ourDigest = QByteArray(reinterpret_cast<const char*>(digest.data()), 16).toHex();
    if (ourDigest != peerDigest) {
        std::fprintf(
            stderr, "digests differ: %s against %s\n", ourDigest.constData(), peerDigest.constData());
        return 1;
    }
    const double mib = double(FileBytes) / (1 << 20);
    std::printf("md5 file: %lld MiB, md5sum %.1f MiB/s\n", FileBytes >> 20, mib / peerSeconds);
    std::printf("DigestFile, file read from disk:           %.1f MiB/s, ratio (time / md5sum time): %.3f\n",
        mib / streamedSeconds, streamedSeconds / peerSeconds);
    std::printf("DigestFile, file taken into a memory body: %.1f MiB/s, ratio (time / md5sum time): %.3f\n",
        mib / residentSeconds, residentSeconds / peerSeconds);
    bench::Summary("MD5 of a file read from disk", "md5sum", streamedSeconds / peerSeconds);
    bench::Summary("MD5 of a file taken into memory", "md5sum", residentSeconds / peerSeconds);
    return 0;
}
