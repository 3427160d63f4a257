// The client's memory during a get of a large project: 100,000 small files (200 bytes to 1 KiB, 1,000
// files a folder, ten folders a group) fetched from the loopback test server through the get
// operation with its threaded transfers, as the project tree's Get command runs it (the project's id
// known). Each get runs in a process of its own (this program started again with --get), with fresh
// settings and data folders, and reports that process's peak resident size (VmHWM, which an exec
// starts anew), so one round never inflates the next and the test server, its own process, counts for
// nothing. The same is printed for one folder (1,000 files) and one group (10,000 files), to show how
// memory grows with the files. The goal is absolute: at most 64 MiB at 100,000 files, printed as the
// peak over 64 MiB, for that tree and for a second one of 100,000 files with more folders and longer
// names (what the client keeps per file grows with its path). svn's peak is printed for comparison when asked
// (--svn): putting 100,000 files into a repository takes minutes.
#include "bench_session.h"
#include "bench_support.h"
#include "bench_trees.h"

#include "operations/operation_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// Peaks vary little from round to round; scripts/bench --runs N gives more rounds.
constexpr int Rounds = 1;
constexpr double GoalMiB = 64.0;

struct GetSize
{
    const char* project; // below $/proj
    int files;
};
const bench::TreeShape Tree = bench::kManySmallFiles;
const GetSize Sizes[] = {
    {"/g0/d0", Tree.filesPerFolder}, {"/g0", Tree.filesPerFolder* Tree.foldersPerGroup}, {"", Tree.Files()}};
// The goal holds for any tree of that many files: a second shape, of more folders and longer
// names, is fetched whole too.
const bench::TreeShape OtherTree = bench::kManyLongNames;

// The child's side: one get of project into folder; prints "peak <KiB>" and exits 0 when every file
// came with a row and the get succeeded.
int RunOneGet(const QStringList& args)
{
    const uint16_t port = static_cast<uint16_t>(args.value(0).toUInt());
    const QString project = args.value(1);
    const QString folder = args.value(2);
    const QString temp = args.value(3);
    const size_t expected = args.value(4).toULong();
    COperationClient client;
    client.SetFileTransferFlags(1, 0);
    QString message;
    if (!bench::OpenSampleSession(client, port, temp, message)) {
        std::fprintf(stderr, "no session: %s\n", qPrintable(message));
        return 2;
    }
    // As the Get command of the project tree runs it: the project's id is known.
    uint64_t projectId = 0;
    if (client.GetProjectId(project, projectId, message) != 0) {
        std::fprintf(stderr, "no project id: %s\n", qPrintable(message));
        return 2;
    }
    int cancelled = 0;
    COperationResultArray results;
    if (client.GetProject(project, projectId, 1, folder, 1, 1, CGetOptions {}, cancelled, message, results)
            != 0
        || results.size() != expected) {
        std::fprintf(stderr, "get failed: %s (%zu rows)\n", qPrintable(message), results.size());
        return 2;
    }
    std::printf("peak %ld\n", bench::HighWaterMarkKiB(::getpid()));
    return 0;
}

// Runs one get in a fresh process below work; returns its peak resident size in KiB.
long MeasureGet(uint16_t port, const GetSize& size, const QString& work)
{
    QDir().mkpath(work + QStringLiteral("/temp"));
    QProcess child;
    bench::StartSelfWithClientFoldersIn(child, work,
        {QStringLiteral("--get"), QString::number(port),
            QStringLiteral("$/proj") + QLatin1String(size.project), work + QStringLiteral("/out"),
            work + QStringLiteral("/temp"), QString::number(size.files)});
    const bool ended = child.waitForFinished(-1);
    const QRegularExpressionMatch peak
        = QRegularExpression(QStringLiteral("peak (\\d+)")).match(QString::fromLocal8Bit(child.readAll()));
    if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !peak.hasMatch()) {
        std::fprintf(stderr, "the get of %d files failed\n", size.files);
        std::exit(2);
    }
    QDir(work).removeRecursively();
    return peak.captured(1).toLong();
}

// The peak resident size of `svn checkout` of the tree from svnserve, in KiB.
long MeasureSvnCheckout(const QString& tree, const QString& scratch)
{
    const QString repository = scratch + QStringLiteral("/svnrepo");
    bench::ImportIntoNewSvnRepository(tree, repository);
    QProcess svnserve;
    const uint16_t svnPort = bench::StartSvnserve(svnserve, repository);
    long peakKiB = 0;
    bench::RunMeasured(
        {QStringLiteral("svn"), QStringLiteral("checkout"), QStringLiteral("-q"),
            QStringLiteral("svn://127.0.0.1:%1/proj").arg(svnPort), scratch + QStringLiteral("/co")},
        peakKiB);
    svnserve.terminate();
    svnserve.waitForFinished();
    return peakKiB;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--get")); at >= 0)
        return RunOneGet(arguments.mid(at + 1));

    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("data/proj"));
    bench::WriteTree(tree, Tree);
    const QString otherTree = dir.filePath(QStringLiteral("other/proj"));
    bench::WriteTree(otherTree, OtherTree);
    QProcess server;
    const uint16_t port = bench::StartTestServer(server, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), dir.filePath(QStringLiteral("data"))});
    QProcess otherServer;
    const uint16_t otherPort = bench::StartTestServer(otherServer, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), dir.filePath(QStringLiteral("other"))});

    // Rounds take turns over the sizes, so that a change in the machine's load falls on all alike.
    std::vector<std::vector<double>> peaksMiB(std::size(Sizes));
    std::vector<double> otherPeaksMiB;
    int round = 0;
    for (int r = 0; r < Rounds; ++r) {
        for (size_t s = 0; s < std::size(Sizes); ++s)
            peaksMiB[s].push_back(
                MeasureGet(port, Sizes[s], dir.filePath(QStringLiteral("get-%1").arg(round++))) / 1024.0);
        otherPeaksMiB.push_back(MeasureGet(otherPort, {"", OtherTree.Files()},
                                    dir.filePath(QStringLiteral("get-%1").arg(round++)))
            / 1024.0);
    }
    for (size_t s = 0; s < std::size(Sizes); ++s)
        std::printf("peak memory of a get of %6d files: min %.1f MiB, median %.1f MiB (%d rounds)\n",
            Sizes[s].files, *std::min_element(peaksMiB[s].begin(), peaksMiB[s].end()),
            bench::Median(peaksMiB[s]), Rounds);
    std::printf(
        "peak memory of a get of %6d files of long names in %d folders: min %.1f MiB, median %.1f MiB "
        "(%d rounds)\n",
        OtherTree.Files(), OtherTree.groups * OtherTree.foldersPerGroup,
        *std::min_element(otherPeaksMiB.begin(), otherPeaksMiB.end()), bench::Median(otherPeaksMiB), Rounds);
    const auto summary = [](const char* what, const std::vector<double>& peaks) {
        std::vector<double> ratios;
        for (double peak : peaks)
            ratios.push_back(peak / GoalMiB);
        bench::Summary(what, "64 MiB (absolute)", *std::min_element(ratios.begin(), ratios.end()),
            bench::Median(ratios), ratios.size(), "<= 1.0");
    };
    summary("get of 100,000 files, peak memory", peaksMiB.back());
    summary("get of 100,000 files, long names, peak memory", otherPeaksMiB);

    if (arguments.contains(QStringLiteral("--svn")))
        std::printf("peak memory of svn checkout of the same %d files: %.1f MiB\n", Sizes[2].files,
            MeasureSvnCheckout(tree, dir.filePath(QStringLiteral("svn"))) / 1024.0);
    otherServer.terminate();
    otherServer.waitForFinished();
    server.terminate();
    server.waitForFinished();
    return 0;
}
