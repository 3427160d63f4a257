// Delta of a 200 MB file with 1% changed (200 edits of 10,000 bytes: replaced, inserted or deleted),
// against rdiff on the same files in the same run, with the same block size, MD4 strong sums and the
// rsync rolling checksum: digest (rdiff signature), delta (rdiff delta) and rebuild (rdiff patch).
// Files are streamed from the page cache (no memory-resident bodies). Prints the time ratios
// ours / rdiff and both delta sizes; the rebuilds take turns with rdiff's, and their ratio is given
// as the min and median over the rounds.
// A second pair of files stands for a highly repetitive basis: 160,000 blocks of zeros (what a 5 GB
// previous version of zeros gives in blocks of 30 KiB, here in blocks of 1 KiB) against a copy with
// a few edits, so that every block sum of the digest is equal.
#include "bench_support.h"

#include "foundation/memory_file_body.h"
#include "transfer/delta_digest_file.h"
#include "transfer/delta_engine.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr qint64 FileBytes = 200ll * 1000 * 1000;
constexpr int Edits = 200;
constexpr qint64 EditBytes = 10000;
constexpr int Rounds = 3;
constexpr int RebuildRounds = 7;
constexpr uint32_t BlockSize = 30720; // the engine's choice for a file of this size

std::vector<char> Pseudorandom(qint64 size, uint64_t seed)
{
    std::vector<char> bytes(static_cast<size_t>(size));
    uint64_t state = seed;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = char(state >> 24);
    }
    return bytes;
}

bool WriteFiles(const QString& basisPath, const QString& newPath)
{
    const std::vector<char> basis = Pseudorandom(FileBytes, 0x9E3779B97F4A7C15ull);
    const std::vector<char> fresh = Pseudorandom(EditBytes, 12345);
    QFile basisFile(basisPath);
    QFile newFile(newPath);
    if (!basisFile.open(QIODevice::WriteOnly) || !newFile.open(QIODevice::WriteOnly)) {
        return false;
    }
    bool ok = basisFile.write(basis.data(), FileBytes) == FileBytes;
    const qint64 stride = FileBytes / Edits;
    for (int e = 0; e < Edits && ok; ++e) {
        const qint64 start = e * stride;
        const qint64 editAt = start + stride / 2;
        ok = newFile.write(basis.data() + start, editAt - start) == editAt - start;
        qint64 resume = editAt;
        switch (e % 3) {
        case 0: // replaced
            ok = ok && newFile.write(fresh.data(), EditBytes) == EditBytes;
            resume += EditBytes;
            break;
        case 1: // inserted
            ok = ok && newFile.write(fresh.data(), EditBytes) == EditBytes;
            break;
        default: // deleted
            resume += EditBytes;
        }
        const qint64 end = start + stride;
        ok = ok && newFile.write(basis.data() + resume, end - resume) == end - resume;
    }
    return ok;
}

constexpr int RepetitiveBlocks = 160000;
constexpr uint32_t RepetitiveBlockSize = 1024;

bool WriteRepetitiveFiles(const QString& basisPath, const QString& newPath)
{
    const qint64 size = qint64(RepetitiveBlocks) * RepetitiveBlockSize;
    std::vector<char> bytes(static_cast<size_t>(size), '\0');
    QFile basisFile(basisPath);
    QFile newFile(newPath);
    if (!basisFile.open(QIODevice::WriteOnly) || !newFile.open(QIODevice::WriteOnly))
        return false;
    bool ok = basisFile.write(bytes.data(), size) == size;
    const std::vector<char> fresh = Pseudorandom(EditBytes, 777);
    for (qint64 at = size / 20; at + EditBytes < size; at += size / 20)
        std::copy(fresh.begin(), fresh.end(), bytes.begin() + at);
    return ok && newFile.write(bytes.data(), size) == size;
}

} // namespace

int main()
{
    QTemporaryDir folder;
    const auto path = [&](const char* name) { return folder.filePath(QString::fromLatin1(name)); };
    if (!folder.isValid() || !WriteFiles(path("basis"), path("new"))) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }
    SetMemoryBudgetLimit(0);
    CDeltaEngine engine;
    bool matches = false;
    const double ourDigest = bench::BestOf(Rounds, [&] {
        CDeltaDigest digest;
        engine.ComputeDigest(path("basis"), digest, BlockSize);
        WriteDeltaDigestFile(path("digest"), digest);
    });
    const double ourDelta = bench::BestOf(Rounds,
        [&] { engine.ComputeDelta(path("new"), ReadDeltaDigestFile(path("digest")), path("delta")); });

    const QString rdiff = QStringLiteral("rdiff");
    const QStringList options = {QStringLiteral("-f"), QStringLiteral("-H"), QStringLiteral("md4"),
        QStringLiteral("-R"), QStringLiteral("rollsum"), QStringLiteral("-b"), QString::number(BlockSize)};
    const double peerDigest = bench::BestOf(Rounds, [&] {
        bench::RunQuietly(rdiff, options + QStringList {"signature", path("basis"), path("sig")});
    });
    const double peerDelta = bench::BestOf(Rounds, [&] {
        bench::RunQuietly(rdiff, options + QStringList {"delta", path("sig"), path("new"), path("rdelta")});
    });
    // The rebuild also digests what it writes (the delta ends with the MD4 of the new file); rdiff
    // patch checks nothing. Ours and rdiff's take turns, round by round.
    const bench::PairedTimes rebuild = bench::Interleaved(
        RebuildRounds,
        [&] { engine.Reconstruct(path("basis"), path("rebuilt"), path("delta"), path("rebuilt"), matches); },
        [&] {
            bench::RunQuietly(
                rdiff, options + QStringList {"patch", path("basis"), path("rdelta"), path("rnew")});
        });
    if (!matches) {
        std::fprintf(stderr, "the rebuilt file does not match\n");
        return 1;
    }

    // The repetitive basis: every block sum equal.
    if (!WriteRepetitiveFiles(path("zeros"), path("zeros-new"))) {
        std::fprintf(stderr, "cannot write the repetitive files\n");
        return 1;
    }
    const QStringList repetitiveOptions
        = {QStringLiteral("-f"), QStringLiteral("-H"), QStringLiteral("md4"), QStringLiteral("-R"),
            QStringLiteral("rollsum"), QStringLiteral("-b"), QString::number(RepetitiveBlockSize)};
    const bench::PairedTimes repetitive = bench::Interleaved(
        Rounds,
        [&] {
            CDeltaDigest digest;
            engine.ComputeDigest(path("zeros"), digest, RepetitiveBlockSize);
            WriteDeltaDigestFile(path("zeros-digest"), digest);
            engine.ComputeDelta(
                path("zeros-new"), ReadDeltaDigestFile(path("zeros-digest")), path("zeros-delta"));
        },
        [&] {
            bench::RunQuietly(
                rdiff, repetitiveOptions + QStringList {"signature", path("zeros"), path("zeros-sig")});
            bench::RunQuietly(rdiff,
                repetitiveOptions
                    + QStringList {"delta", path("zeros-sig"), path("zeros-new"), path("zeros-rdelta")});
        });
    engine.Reconstruct(
        path("zeros"), path("zeros-rebuilt"), path("zeros-delta"), path("zeros-rebuilt"), matches);
    if (!matches) {
        std::fprintf(stderr, "the rebuilt repetitive file does not match\n");
        return 1;
    }

    std::printf("delta engine: %lld MB file, %d edits of %lld bytes, block size %u\n", FileBytes / 1000000,
        Edits, EditBytes, BlockSize);
    std::printf("delta size: ours %lld bytes, rdiff %lld bytes\n", QFileInfo(path("delta")).size(),
        QFileInfo(path("rdelta")).size());
    bench::Report("digest (signature)", ourDigest, "rdiff signature", peerDigest);
    bench::Report("delta", ourDelta, "rdiff delta", peerDelta);
    bench::Report("digest + delta", ourDigest + ourDelta, "rdiff signature + delta", peerDigest + peerDelta);
    bench::ReportPaired("rebuild (with MD4 of the output)", rebuild, "rdiff patch");
    bench::Summary(
        "delta digest + delta", "rdiff signature + delta", (ourDigest + ourDelta) / (peerDigest + peerDelta));
    bench::SummaryPaired("delta rebuild (with MD4 of the output)", rebuild, "rdiff patch", "<= 1.5");
    std::printf(
        "repetitive basis: %d equal blocks of %u bytes; delta size: ours %lld bytes, rdiff %lld bytes\n",
        RepetitiveBlocks, RepetitiveBlockSize, QFileInfo(path("zeros-delta")).size(),
        QFileInfo(path("zeros-rdelta")).size());
    bench::ReportPaired("digest + delta, repetitive basis", repetitive, "rdiff signature + delta");
    bench::SummaryPaired(
        "delta digest + delta, 160,000 equal blocks", repetitive, "rdiff signature + delta", "<= 2.0");
    return 0;
}
