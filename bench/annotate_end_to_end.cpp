// Annotate of a 10,000-line file over 100 versions end to end from the loopback test server (the
// file's history, one get of every version and the annotate engine, on an open session) against
// `git blame` of the same history in the same run: both start from a store that holds the versions,
// take every version out of it and attribute each line. The server runs as its own process; the
// rounds alternate so that a change in the machine's load falls on both alike.
#include "bench_session.h"
#include "bench_support.h"

#include "compare/annotate_engine.h"
#include "operations/operation_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kVersions = 100;
constexpr int kLines = 10000;
constexpr int kRounds = 9;
const QString kPath = QStringLiteral("$/annotated.txt");

void Fail(const char* what, const QString& message)
{
    std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(message));
    std::exit(2);
}

void Open(COperationClient& client, uint16_t port, const QString& temp)
{
    QString message;
    if (!bench::OpenSampleSession(client, port, temp, message))
        Fail("login", message);
}

// What the Annotate command does after the server said the file is text: the history, every version
// in one get, the engine.
size_t Annotate(COperationClient& client, const QString& folder)
{
    int cancelled = 0;
    QString message;
    CHistoryEntryArray history;
    if (client.GetFileHistory(kPath, 0, 0, {}, 0xE49FF, 0, QString(), {{CHistorySortKey::Version, 0}}, 0, 0,
            history, cancelled, message)
        != 0)
        Fail("history", message);
    QDir().mkpath(folder);
    QStringList paths, local;
    std::vector<uint64_t> ids, versions;
    std::vector<CAnnotateVersion> annotated;
    for (int v = 1; v <= kVersions; ++v) {
        paths << kPath;
        ids.push_back(0);
        versions.push_back(static_cast<uint64_t>(v));
        local << QDir(folder).filePath(QStringLiteral("v%1").arg(v));
        annotated.push_back({local.back(), v});
    }
    COperationResultArray results;
    CGetOptions options;
    options.modifiedFileAction = ModifiedFileAction::Replace;
    if (client.GetFilesAtVersions(paths, ids, versions, 0, local, options, cancelled, message, results) != 0)
        Fail("get", message);
    CAnnotateEngine engine;
    CAnnotateRangeList ranges;
    QStringList lines;
    if (engine.Annotate(annotated, ranges, lines, message) == 0)
        Fail("annotate", message);
    QDir(folder).removeRecursively();
    return ranges.size();
}

// The bytes of every version as the server holds them.
qint64 VersionBytes(const QString& versions)
{
    qint64 bytes = 0;
    for (int v = 1; v <= kVersions; ++v)
        bytes += QFileInfo(QStringLiteral("%1/%2/annotated.txt").arg(versions).arg(v)).size();
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    bench::KeepClientFoldersIn(dir);
    QCoreApplication app(argc, argv);
    std::mt19937 rng(5);

    // The same 100 versions as version folders for our server and as commits of a git repository.
    const QString repo = dir.filePath(QStringLiteral("repo"));
    bench::RunQuietly(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q"), repo});
    const QStringList identity = {QStringLiteral("-c"), QStringLiteral("user.name=bench"),
        QStringLiteral("-c"), QStringLiteral("user.email=b@localhost")};
    QList<QByteArray> lines = bench::SourceLines(rng, kLines);
    for (int v = 1; v <= kVersions; ++v) {
        if (v > 1)
            lines = bench::Edited(rng, lines, 0.01, "v" + QByteArray::number(v) + "_");
        const QString folder = dir.filePath(QStringLiteral("versions/%1").arg(v));
        QDir().mkpath(folder);
        bench::WriteLines(folder + QStringLiteral("/annotated.txt"), lines);
        bench::WriteLines(repo + QStringLiteral("/annotated.txt"), lines);
        bench::RunQuietly(
            QStringLiteral("git"), {QStringLiteral("add"), QStringLiteral("annotated.txt")}, repo);
        bench::RunQuietly(QStringLiteral("git"),
            identity
                + QStringList {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                    QString::number(v)},
            repo);
    }
    QDir().mkpath(dir.filePath(QStringLiteral("empty")));

    QProcess server;
    const uint16_t port = bench::StartTestServer(server, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), dir.filePath(QStringLiteral("empty")), QStringLiteral("--versions"),
            dir.filePath(QStringLiteral("versions"))});
    const QString temp = dir.filePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    COperationClient client;
    Open(client, port, temp);

    size_t ranges = 0;
    int round = 0;
    const bench::PairedTimes times = bench::Interleaved(
        kRounds, [&] { ranges = Annotate(client, dir.filePath(QStringLiteral("fetched%1").arg(round++))); },
        [&] {
            bench::RunQuietly(
                QStringLiteral("git"), {QStringLiteral("blame"), QStringLiteral("annotated.txt")}, repo);
        });
    std::printf("%d versions of %d lines, %.1f MB in all: %zu ranges\n", kVersions, kLines,
        double(VersionBytes(dir.filePath(QStringLiteral("versions")))) / 1e6, ranges);
    std::printf("  ours: on an open session, the file's history, one get of all %d versions over loopback "
                "into files, the annotate engine over them\n",
        kVersions);
    std::printf("  git blame annotated.txt: walks the %d commits of a local repository (loose objects), "
                "inflating each version, and attributes the lines; output discarded\n",
        kVersions);
    bench::ReportPaired("annotate end to end, 100 versions of 10,000 lines", times, "git blame");
    bench::SummaryPaired("annotate end to end, 100 versions of 10,000 lines", times, "git blame", "<= 1.5");
    server.terminate();
    server.waitForFinished();
    return 0;
}
