// Get Latest Version of a project of 10,000 files (about 200 MB in 100 folders) from the loopback test
// server, through the get operation with its threaded transfers, with message compression on (the
// default) and off, against `svn checkout` of the same tree from a local svnserve, and `cp -r` of the
// tree as the floor, in the same run. The gets take turns round by round. What compression costs is
// timed twice against the uncompressed get: with the server deflating at zlib's level 6 (the client's
// own) and at level 1. On one machine the server's deflating takes from the cores the client runs on;
// the goal is on the level-1 line, which leaves the client's part of the cost. The server runs
// as its own process, so the peak memory printed for the client is the client's alone (the benchmark
// process holds nothing else of size); svn's and cp's are their own processes' peaks.
#include "bench_session.h"
#include "bench_support.h"
#include "bench_trees.h"

#include "connection/client_session.h"
#include "connection/compression_settings.h"
#include "foundation/registry_helpers.h"
#include "operations/operation_client.h"
#include "platform/registry_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int Rounds = 3;
constexpr bench::TreeShape Tree = bench::kMediumFiles;

// One get of the whole project into folder, on a fresh session; zipped: the bodies travel compressed,
// as a session started by the client asks.
void GetLatest(uint16_t port, const QString& folder, const QString& temp, bool zipped)
{
    COperationClient client;
    client.SetFileTransferFlags(zipped ? 1 : 0, 0);
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const bool ok = bench::OpenSampleSession(client, port, temp, message);
    if (!ok
        || client.GetProject(
               QStringLiteral("$/proj"), 0, 0, folder, 1, 1, CGetOptions {}, cancelled, message, results)
            != 0
        || results.size() != size_t(Tree.Files())) {
        std::fprintf(stderr, "get failed: %s\n", qPrintable(message));
        std::exit(2);
    }
}

// The client's message-compression setting, read by the next session at its connect.
void SetClientCompression(int enabled)
{
    const QString section = QString::fromLatin1(SessionSettings::ProfileKey) + QLatin1Char('\\')
        + QString::fromLatin1(ZipMessageSettings::Section);
    RegWriteDword(CRegistryStore::CurrentUser(), section,
        QString::fromLatin1(ZipMessageSettings::EnabledValue), static_cast<uint32_t>(enabled));
}

// The wall time of work writing into out; out is removed afterwards.
double TimeAndRemove(const QString& out, const std::function<void(const QString&)>& work)
{
    const double seconds = bench::BestOf(1, [&] { work(out); });
    QDir(out).removeRecursively();
    return seconds;
}

// User and system CPU time of this process (every thread), in seconds.
double SelfCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long SelfPeakKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    bench::KeepClientFoldersIn(dir);
    QCoreApplication app(argc, argv);
    const QString tree = dir.filePath(QStringLiteral("data/proj"));
    const QString temp = dir.filePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    const qint64 bytes = bench::WriteTree(tree, Tree);
    std::printf("tree: %d files, %.1f MB\n", Tree.Files(), double(bytes) / 1e6);

    // Our server, serving the tree as "$/proj"; a second one sends its replies uncompressed.
    QProcess server;
    const uint16_t ourPort = bench::StartTestServer(server, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), dir.filePath(QStringLiteral("data"))});
    // A third deflates the bodies at level 1.
    QProcess fastServer;
    const uint16_t fastPort = bench::StartTestServer(fastServer, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), dir.filePath(QStringLiteral("data")), QStringLiteral("--deflate-level"),
            QStringLiteral("1")});
    QProcess plainServer;
    const uint16_t plainPort = bench::StartTestServer(plainServer, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), dir.filePath(QStringLiteral("data")), QStringLiteral("--no-compression")});

    // --ours-only: the get alone, for profiling.
    if (app.arguments().contains(QStringLiteral("--ours-only"))) {
        const double seconds
            = bench::BestOf(1, [&] { GetLatest(ourPort, dir.filePath(QStringLiteral("ours")), temp, true); });
        std::printf("get latest: %.2f ms, peak memory %.1f MiB\n", seconds * 1e3, SelfPeakKiB() / 1024.0);
        server.terminate();
        server.waitForFinished();
        return 0;
    }

    // The same tree in a Subversion repository behind svnserve.
    const QString repository = dir.filePath(QStringLiteral("svnrepo"));
    bench::ImportIntoNewSvnRepository(tree, repository);
    QProcess svnserve;
    const uint16_t svnPort = bench::StartSvnserve(svnserve, repository);

    int round = 0;
    auto fresh = [&](const char* what) {
        const QString out = dir.filePath(QStringLiteral("%1-%2").arg(what).arg(round++));
        return out;
    };
    bench::PairedTimes compressed, uncompressed;
    std::vector<double> fastCompressed; // the server deflating at level 1
    std::vector<double> compressedCpu, uncompressedCpu; // the client's CPU time of each get
    long svnPeak = 0;
    for (int i = 0; i < Rounds; ++i) {
        const double svn = TimeAndRemove(fresh("svn"), [&](const QString& out) {
            bench::RunMeasured({QStringLiteral("svn"), QStringLiteral("checkout"), QStringLiteral("-q"),
                                   QStringLiteral("svn://127.0.0.1:%1/proj").arg(svnPort), out},
                svnPeak);
        });
        SetClientCompression(ZipMessageSettings::DefaultEnabled);
        compressed.ours.push_back(TimeAndRemove(fresh("ours"), [&](const QString& out) {
            const double cpu = SelfCpuSeconds();
            GetLatest(ourPort, out, temp, true);
            compressedCpu.push_back(SelfCpuSeconds() - cpu);
        }));
        compressed.theirs.push_back(svn);
        fastCompressed.push_back(
            TimeAndRemove(fresh("fast"), [&](const QString& out) { GetLatest(fastPort, out, temp, true); }));
        SetClientCompression(0);
        uncompressed.ours.push_back(TimeAndRemove(fresh("plain"), [&](const QString& out) {
            const double cpu = SelfCpuSeconds();
            GetLatest(plainPort, out, temp, false);
            uncompressedCpu.push_back(SelfCpuSeconds() - cpu);
        }));
        uncompressed.theirs.push_back(svn);
    }
    const long oursPeak = SelfPeakKiB();
    long cpPeak = 0;
    double cp = 1e100;
    for (int i = 0; i < Rounds; ++i) {
        const QString out = fresh("cp");
        cp = std::min(
            cp, bench::RunMeasured({QStringLiteral("cp"), QStringLiteral("-r"), tree, out}, cpPeak));
        QDir(out).removeRecursively();
    }

    bench::ReportPaired("get latest, compression on", compressed, "svn checkout (svnserve)");
    bench::ReportPaired("get latest, compression off", uncompressed, "svn checkout (svnserve)");
    bench::SummaryPaired("get latest, compression on", compressed, "svn checkout", "<= 1.0");
    bench::SummaryPaired("get latest, compression off", uncompressed, "svn checkout", "<= 0.8");
    // The same gets against each other: what compression costs on a fast link.
    const bench::PairedTimes onOverOff {compressed.ours, uncompressed.ours};
    bench::ReportPaired("get latest, compression on, server level 6", onOverOff, "compression off");
    const bench::PairedTimes fastOnOverOff {fastCompressed, uncompressed.ours};
    bench::ReportPaired("get latest, compression on, server level 1", fastOnOverOff, "compression off");
    bench::SummaryPaired(
        "get latest, compression on, server level 1", fastOnOverOff, "compression off", "<= 1.3");
    std::printf(
        "client CPU time of a get (min / median): compression on %.0f / %.0f ms, off %.0f / %.0f ms\n",
        *std::min_element(compressedCpu.begin(), compressedCpu.end()) * 1e3,
        bench::Median(compressedCpu) * 1e3,
        *std::min_element(uncompressedCpu.begin(), uncompressedCpu.end()) * 1e3,
        bench::Median(uncompressedCpu) * 1e3);
    bench::Report("get latest, compression on",
        *std::min_element(compressed.ours.begin(), compressed.ours.end()), "cp -r (floor)", cp);
    std::printf("peak memory: ours %.1f MiB, svn %.1f MiB, cp %.1f MiB\n", oursPeak / 1024.0,
        svnPeak / 1024.0, cpPeak / 1024.0);
    svnserve.terminate();
    svnserve.waitForFinished();
    fastServer.terminate();
    fastServer.waitForFinished();
    plainServer.terminate();
    plainServer.waitForFinished();
    server.terminate();
    server.waitForFinished();
    return 0;
}
