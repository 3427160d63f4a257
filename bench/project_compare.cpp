// A project comparison of a working folder of 20,000 files (about 170 MB in 200 folders) against the
// server's project read over the loopback from the test server, against `diff -rq` of the same two
// trees on disk, in the same run. Ours is what Show Differences runs for a working folder against the
// latest version: the local scan, the project's tree read anew from the server into the session's
// cache, the digest of every local file found on both sides, and the rows the window shows. The
// session stays open across the rounds, as the client's does; the comparison and diff take turns
// round by round. The server runs as its own process.
//
// The sides are loaded as the progress runner's loader loads them, without the Command Status window
// (whose output pump, every 300 ms, would only add its polling interval to each read).
#include "bench_session.h"
#include "bench_support.h"

#include "compare/project_compare.h"
#include "operations/compare_side_loading.h"
#include "operations/operation_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Folders = 200;
constexpr int FilesPerFolder = 100;
constexpr int Rounds = 5;
const QString kProject = QStringLiteral("$/proj");
// What the line times: a working folder compared with the latest version of the server's project.
constexpr const char* kWhat = "project comparison, working folder against the server, 20,000 files";

// Every ChangedEvery-th file differs in one byte (same size, so diff reads it whole), every
// ServerOnlyEvery-th is missing from the working folder, and LocalOnly new files lie beside them.
constexpr int ChangedEvery = 97;
constexpr int ServerOnlyEvery = 151;
constexpr int LocalOnly = 120;

void Fail(const char* what, const QString& message)
{
    std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(message));
    std::exit(2);
}

void Write(const QString& path, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        Fail("writing the trees", path);
}

// The server's tree under serverRoot and the working folder under workRoot; returns the bytes of
// the server's tree.
qint64 WriteTrees(const QString& serverRoot, const QString& workRoot)
{
    qint64 total = 0;
    for (int f = 0; f < Folders; ++f) {
        const QString folder = QStringLiteral("/d%1").arg(f, 3, 10, QChar(u'0'));
        QDir().mkpath(serverRoot + folder);
        QDir().mkpath(workRoot + folder);
        for (int i = 0; i < FilesPerFolder; ++i) {
            const int index = f * FilesPerFolder + i;
            const QString name = folder + QStringLiteral("/f%1.txt").arg(i, 3, 10, QChar(u'0'));
            QByteArray body = bench::TextBody(index, 1000 + (index * 7919) % 15001);
            Write(serverRoot + name, body);
            total += body.size();
            if (index % ServerOnlyEvery == 0)
                continue;
            if (index % ChangedEvery == 0)
                body[body.size() / 2] = body[body.size() / 2] == 'x' ? 'y' : 'x';
            Write(workRoot + name, body);
        }
    }
    for (int i = 0; i < LocalOnly; ++i)
        Write(workRoot + QStringLiteral("/d%1/new%2.txt").arg(i % Folders, 3, 10, QChar(u'0')).arg(i),
            bench::TextBody(-i - 1, 3000));
    return total;
}

void Open(COperationClient& client, uint16_t port, const QString& temp)
{
    int cancelled = 0;
    QString message;
    if (!bench::OpenSampleSession(client, port, temp, message))
        Fail("login", message);
    // The root's listing, as the project tree has it once the session shows the repository.
    if (client.CheckAndRefreshProject(QStringLiteral("$/"), 0, 0, 0, cancelled, message) != 0)
        Fail("refresh of $/", message);
}

// The runner's side loader (operations/compare_side_loading.cpp) on an open session: a local folder
// from the disk, the latest version read anew from the server into the session's cache.
class SessionSideLoader : public CCompareSideLoader
{
public:
    explicit SessionSideLoader(COperationClient& client)
        : m_client(client)
    { }

    int LoadSide(const CCompareSide& side, DirectoryStruct& tree, QString& error) override
    {
        if (side.kind == CompareSideLocalFolder)
            return LoadLocalFolderTree(side, tree, error);
        int cancelled = 0;
        const int result = m_client.CheckAndRefreshProjectForSearch(side.path, 0, 0, 0, 1, cancelled, error);
        if (result != 0 || cancelled != 0)
            return result != 0 ? result : 1;
        return BuildTreeFromCache(m_client.GetDirectoryCache(), side.path, tree, error);
    }

private:
    COperationClient& m_client;
};

// What the comparison found, counted by kind.
struct Findings
{
    int different = 0;
    int onlyLocal = 0;
    int onlyServer = 0;

    bool operator==(const Findings&) const = default;
};

Findings Compare(COperationClient& client, const QString& workRoot)
{
    CCompareSide local;
    local.path = workRoot;
    local.kind = CompareSideLocalFolder;
    CCompareSide server;
    server.path = kProject;
    server.kind = CompareSideServerProject;
    server.version = CompareSideLatestVersion;
    CProjectCompare compare(
        local, server, true, true, true, true, false, std::make_unique<SessionSideLoader>(client));
    QString error;
    if (compare.Compare(error) != 0)
        Fail("comparison", error);
    CCompareSideResult a, b;
    if (compare.GetResults(a, b, &error) != 0)
        Fail("comparison results", error);
    Findings found;
    for (const CDiffRow& row : a.rows) {
        found.different += row.status == DiffStatusDifferent && row.record.kind != 0;
        found.onlyLocal += row.status == DiffStatusOnlyInCompare;
        found.onlyServer += row.status == DiffStatusOnlyInTo;
    }
    return found;
}

// The same counted from diff -rq's lines ("Files ... differ", "Only in <folder>: <name>").
Findings DiffFindings(const QString& workRoot, const QString& serverRoot)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-rq"), workRoot, serverRoot});
    if (!diff.waitForFinished(-1))
        Fail("diff -rq", diff.errorString());
    Findings found;
    for (const QByteArray& line : diff.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Files "))
            ++found.different;
        else if (line.startsWith("Only in " + QFile::encodeName(workRoot)))
            ++found.onlyLocal;
        else if (line.startsWith("Only in "))
            ++found.onlyServer;
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    bench::KeepClientFoldersIn(dir);
    QCoreApplication app(argc, argv);
    const QString serverRoot = dir.filePath(QStringLiteral("data/proj"));
    const QString workRoot = dir.filePath(QStringLiteral("work"));
    const QString temp = dir.filePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    const qint64 bytes = WriteTrees(serverRoot, workRoot);
    std::printf("trees: %d files on the server, %.1f MB\n", Folders * FilesPerFolder, double(bytes) / 1e6);

    QProcess server;
    const uint16_t port = bench::StartTestServer(server, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), dir.filePath(QStringLiteral("data"))});
    COperationClient client;
    Open(client, port, temp);

    // Both must find the same differences before their times mean anything.
    const Findings expected = DiffFindings(workRoot, serverRoot);
    const Findings found = Compare(client, workRoot);
    std::printf("differences: %d differ, %d only local, %d only on the server (diff -rq: %d, %d, %d)\n",
        found.different, found.onlyLocal, found.onlyServer, expected.different, expected.onlyLocal,
        expected.onlyServer);
    if (!(found == expected))
        Fail("the comparison", QStringLiteral("its findings are not diff -rq's"));

    // --ours-only: the comparison alone, for profiling (attach once the lines above are out).
    if (app.arguments().contains(QStringLiteral("--ours-only"))) {
        std::fflush(stdout);
        const double seconds = bench::BestOf(Rounds, [&] { Compare(client, workRoot); });
        std::printf("%s: best of %d %.2f ms\n", kWhat, Rounds, seconds * 1e3);
        server.terminate();
        server.waitForFinished();
        return 0;
    }

    const bench::PairedTimes times = bench::Interleaved(
        Rounds, [&] { Compare(client, workRoot); },
        [&] {
            bench::RunQuietly(QStringLiteral("diff"), {QStringLiteral("-rq"), workRoot, serverRoot});
        });
    bench::ReportPaired(kWhat, times, "diff -rq");
    bench::SummaryPaired(kWhat, times, "diff -rq", "<= 2.0");
    server.terminate();
    server.waitForFinished();
    return 0;
}
