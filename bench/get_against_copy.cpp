// A get of a whole project against `cp -r` of the same tree: the distance to the physical floor of
// putting the files on disk. Two trees: 10,000 files of 4 to 36 KB (about 200 MB) in 100 folders
// of 100, and 100,000 small files (200 bytes to 1 KiB) in 10 groups of 10 folders of 1,000. The get
// runs through the get operation with its threaded transfers from the loopback test server (its own
// process), with compression off on both sides (the server sends every body as it is, the client
// asks for no zipped bodies), so what is measured is the client's work, not deflate's. The server
// holds the tree in memory and cp reads it from the page cache, and one untimed round of each comes
// first: the cache is warm on both sides. Each round times one get into a fresh folder and one copy
// into another, in turns, so a change in the machine's load falls on both alike. The goal is on the
// median ratio of seven rounds (a single round swings widely on a loaded machine).
#include "bench_session.h"
#include "bench_support.h"
#include "bench_trees.h"

#include "connection/compression_settings.h"
#include "foundation/registry_helpers.h"
#include "operations/operation_client.h"
#include "platform/registry_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Rounds = 7;

struct Measure
{
    const char* what;
    bench::TreeShape shape;
};
const Measure Measures[] = {
    {"get, 10,000 files of 4-36 KB (200 MB) in 100 folders of 100, compression off", bench::kMediumFiles},
    {"get, 100,000 files of 200 B-1 KiB in 10 groups of 10 folders of 1,000, compression off",
        bench::kManySmallFiles},
};

// The client's message-compression setting, read by the next session at its connect.
void SetClientCompression(int enabled)
{
    const QString section = QString::fromLatin1(SessionSettings::ProfileKey) + QLatin1Char('\\')
        + QString::fromLatin1(ZipMessageSettings::Section);
    RegWriteDword(CRegistryStore::CurrentUser(), section,
        QString::fromLatin1(ZipMessageSettings::EnabledValue), static_cast<uint32_t>(enabled));
}

// One get of the whole project into folder, on a fresh session, without zipped bodies.
void GetProject(uint16_t port, const QString& folder, const QString& temp, size_t files)
{
    COperationClient client;
    client.SetFileTransferFlags(0, 0);
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    if (!bench::OpenSampleSession(client, port, temp, message)
        || client.GetProject(
               QStringLiteral("$/proj"), 0, 0, folder, 1, 1, CGetOptions {}, cancelled, message, results)
            != 0
        || results.size() != files) {
        std::fprintf(stderr, "get failed: %s\n", qPrintable(message));
        std::exit(2);
    }
}

void WarmUp(
    const QTemporaryDir& dir, uint16_t port, const QString& temp, const QString& tree, const Measure& measure)
{
    const QString ours = dir.filePath(QStringLiteral("ours-warm"));
    GetProject(port, ours, temp, static_cast<size_t>(measure.shape.Files()));
    QDir(ours).removeRecursively();
    const QString copy = dir.filePath(QStringLiteral("cp-warm"));
    long peak = 0;
    bench::RunMeasured({QStringLiteral("cp"), QStringLiteral("-r"), tree, copy}, peak);
    QDir(copy).removeRecursively();
}

bench::PairedTimes MeasureTree(const QTemporaryDir& dir, const Measure& measure)
{
    const QString data = dir.filePath(QStringLiteral("data-%1").arg(measure.shape.Files()));
    const QString tree = data + QStringLiteral("/proj");
    const qint64 bytes = bench::WriteTree(tree, measure.shape);
    std::printf("tree: %d files, %.1f MB, %d folders of %d files in %d group(s)\n", measure.shape.Files(),
        double(bytes) / 1e6, measure.shape.groups * measure.shape.foldersPerGroup,
        measure.shape.filesPerFolder, measure.shape.groups);
    QProcess server;
    const uint16_t port = bench::StartTestServer(server, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), data, QStringLiteral("--no-compression")});
    const QString temp = dir.filePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    bench::PairedTimes times;
    long cpPeak = 0;
    // One untimed get and copy first: the first get costs the server three times the CPU of the
    // next ones (and the client's first session more than its next ones), which is not what is
    // measured.
    WarmUp(dir, port, temp, tree, measure);
    for (int round = 0; round < Rounds; ++round) {
        const QString ours = dir.filePath(QStringLiteral("ours-%1").arg(round));
        times.ours.push_back(bench::BestOf(
            1, [&] { GetProject(port, ours, temp, static_cast<size_t>(measure.shape.Files())); }));
        QDir(ours).removeRecursively();
        const QString copy = dir.filePath(QStringLiteral("cp-%1").arg(round));
        times.theirs.push_back(
            bench::RunMeasured({QStringLiteral("cp"), QStringLiteral("-r"), tree, copy}, cpPeak));
        QDir(copy).removeRecursively();
    }
    server.terminate();
    server.waitForFinished();
    QDir(data).removeRecursively();
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    bench::KeepClientFoldersIn(dir);
    QCoreApplication app(argc, argv);
    SetClientCompression(0);
    for (const Measure& measure : Measures) {
        const bench::PairedTimes times = MeasureTree(dir, measure);
        bench::ReportPaired(measure.what, times, "cp -r");
        bench::SummaryPaired(measure.what, times, "cp -r", "<= 2.5");
    }
    return 0;
}
