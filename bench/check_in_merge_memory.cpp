// The client's memory during a check in that merges a large file (256 MiB, see FileSize) through the merge
// program: the user checked the file out and changed its first line, another user checked in a change of its
// last line meanwhile, and the check in fetches both versions, runs the merge program (a shell script that
// takes the first line of the user's copy and the rest of the other version) and sends the result.
// Each check in runs in a process of its own (this program started again with --check-in, with fresh
// settings and data folders) that gets the project, checks it out, changes the file, waits for the
// other user's check in when there is one, and checks the project in; it reports its peak resident
// size (VmHWM), over its whole run and over the check in alone. The baseline is the same process whose
// check in needs no merge. The goal: the merge raises the peak of the check in by at most 64 MiB, printed
// as the rise over 64 MiB. The file layer keeps files in memory while its budget (a sixteenth of the
// machine's memory) allows, and the plain check in's peak holds such copies; so the pair runs once more
// with a budget of 0, where a whole copy held by the merge road shows plainly.
#include "bench_session.h"
#include "bench_support.h"

#include "foundation/memory_file_body.h"

#include "operations/operation_client.h"
#include "platform/app_folders.h"
#include "platform/registry_store.h"
#include "platform/secret_store.h"
#include "workspace/client_options.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// The old merge held four copies of the file: its rise was four times this.
constexpr qint64 FileSize = qint64(256) << 20;
constexpr int LineSize = 64;
constexpr double GoalMiB = 64.0;
const QString Project = QStringLiteral("$/proj");

[[noreturn]] void Fail(const char* step, const QString& message)
{
    std::fprintf(stderr, "%s failed: %s\n", step, qPrintable(message));
    std::exit(2);
}

void WriteLargeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Fail("write", path);
    qint64 line = 0;
    bench::WriteChunks(file, FileSize, [&] {
        QByteArray chunk;
        for (int i = 0; i < 4096; ++i)
            chunk += QByteArray("line ")
                         .append(QByteArray::number(line++).rightJustified(12, '0'))
                         .leftJustified(LineSize - 1, '.')
                + '\n';
        return chunk;
    });
}

// Overwrites bytes at offset (from the end when negative) of the file.
void Patch(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    file.setPermissions(file.permissions() | QFile::WriteOwner);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset < 0 ? file.size() + offset : offset)
        || file.write(bytes) != bytes.size())
        Fail("change", path);
}

void Login(COperationClient& client, uint16_t port, const QString& user, const QString& password,
    const QString& temp)
{
    int mode = 0, v11 = 0, v13 = 0, keyRequired = 0, cancelled = 0, firstLogin = 0;
    int16_t days = 0;
    QString id1, id2, message;
    const int noCaFile = 0;
    CRepositoryInfoArray repositories;
    if (client.Connect(QStringLiteral("127.0.0.1"), port, mode, v11, v13, keyRequired, id1, id2, cancelled,
            message, 0, QString(), 0, QString(), 0, 0, QString(), QString(), &noCaFile)
            != 0
        || client.Login(user, password, StreamKey {}, firstLogin, days, repositories, cancelled, message) != 0
        || client.SelectRepository(QStringLiteral("Sample"), cancelled, message) != 0)
        Fail("login", message);
    client.SetTempFolder(temp);
}

void GetAndCheckOut(COperationClient& client, const QString& folder)
{
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    if (client.GetProject(Project, 0, 0, folder, 1, 1, CGetOptions {}, cancelled, message, results) != 0)
        Fail("get", results.empty() ? message : results.front().message);
    if (client.CheckOutProject(
            Project, 0, 0, folder, QString(), 0, 1, 1, 1, CGetOptions {}, cancelled, message, results)
        != 0)
        Fail("check out", results.empty() ? message : results.front().message);
}

void CheckIn(COperationClient& client, const QString& folder)
{
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    if (client.CheckInProject(Project, 0, 0, folder, 1, 1, 0, 0, 1, 0, 1, 0, 2, QStringLiteral("change"),
            cancelled, message, results)
        != 0)
        Fail("check in", message);
    for (const COperationResult& row : results)
        if (row.result != 0)
            Fail("check in", row.path.Text() + QStringLiteral(": ") + row.message);
}

// Starts the peak resident size afresh from the present size, so that the peak of the check in is
// not hidden under the one of the get before it.
void ResetHighWaterMark()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        Fail("measure", QStringLiteral("the peak resident size cannot be reset"));
}

// The child's side: port, work folder, merge program, and "merge" when another user's check in comes
// between the check out and the check in (the child waits for "go" on its input then).
int RunOneCheckIn(const QStringList& args)
{
    const uint16_t port = static_cast<uint16_t>(args.value(0).toUInt());
    const QString work = args.value(1);
    const QString program = args.value(2);
    const bool merge = args.value(3) == QLatin1String("merge");
    InitAppIdentity();
    if (args.value(4) == QLatin1String("disk"))
        SetMemoryBudgetLimit(0);
    COperationClient client;
    bench::CNoSecrets secrets;
    CClientOptions options(CRegistryStore::CurrentUser(), secrets);
    QString status;
    options.Load(status);
    options.SetCompareTool(program);
    options.SetMergeThreeFileArguments(
        QStringLiteral("%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%"));
    if (options.Save(status) != 1)
        Fail("options", status);
    Login(client, port, QStringLiteral("admin"), QStringLiteral("admin"), work + QStringLiteral("/temp"));
    const QString folder = work + QStringLiteral("/w");
    GetAndCheckOut(client, folder);
    Patch(folder + QStringLiteral("/big.txt"), 0, "LINE");
    if (merge) {
        std::printf("checked out\n");
        std::fflush(stdout);
        char line[16];
        if (std::fgets(line, sizeof line, stdin) == nullptr)
            Fail("wait", QStringLiteral("no go"));
    }
    const long wholePeak = bench::HighWaterMarkKiB(::getpid());
    ResetHighWaterMark();
    CheckIn(client, folder);
    QFile result(folder + QStringLiteral("/big.txt"));
    // The merge holds the user's first line and the other user's last one.
    if (!result.open(QIODevice::ReadOnly) || result.size() != FileSize || !result.read(4).startsWith("LINE")
        || !result.seek(FileSize - LineSize) || result.read(4).startsWith("LAST") != merge)
        Fail("merge", QStringLiteral("the checked-in file is not the merge"));
    std::printf("peak %ld %ld\n", std::max(wholePeak, bench::HighWaterMarkKiB(::getpid())),
        bench::HighWaterMarkKiB(::getpid()));
    return 0;
}

// The other user agrees to share the check out.
class SharingClient : public COperationClient
{
public:
    void AskCheckOutLocation(int& answer, int& applyToAll, const QString&, int) override
    {
        answer = Answer::Yes;
        applyToAll = 1;
    }
};

// Another user's change of the last line, checked in while the child waits.
void OtherUsersCheckIn(uint16_t port, const QString& work)
{
    SharingClient alice;
    Login(alice, port, QStringLiteral("alice"), QStringLiteral("wonderland"), work + QStringLiteral("/temp"));
    const QString folder = work + QStringLiteral("/alice");
    GetAndCheckOut(alice, folder);
    Patch(folder + QStringLiteral("/big.txt"), -LineSize, "LAST");
    CheckIn(alice, folder);
}

// Peak resident sizes in KiB of a child: over its whole run and over its check in alone.
struct Peaks
{
    long whole = 0;
    long checkIn = 0;
};

// One check in in a fresh process below work, against a server of its own that serves a fresh copy of
// the file.
Peaks MeasureCheckIn(const QString& work, const QString& program, bool merge, bool memoryBodies)
{
    WriteLargeFile(work + QStringLiteral("/data/proj/big.txt"));
    QProcess server;
    const uint16_t port = bench::StartTestServer(server, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), work + QStringLiteral("/data")});
    QDir().mkpath(work + QStringLiteral("/temp"));
    QProcess child;
    bench::StartSelfWithClientFoldersIn(child, work,
        {QStringLiteral("--check-in"), QString::number(port), work, program,
            merge ? QStringLiteral("merge") : QStringLiteral("plain"),
            memoryBodies ? QStringLiteral("memory") : QStringLiteral("disk")});
    QByteArray output;
    if (merge) {
        while (!output.contains("checked out\n") && child.waitForReadyRead(-1))
            output += child.readAllStandardOutput();
        OtherUsersCheckIn(port, work);
        child.write("go\n");
        child.closeWriteChannel();
    }
    const bool ended = child.waitForFinished(-1);
    output += child.readAllStandardOutput();
    server.terminate();
    server.waitForFinished();
    const QRegularExpressionMatch peak
        = QRegularExpression(QStringLiteral("peak (\\d+) (\\d+)")).match(QString::fromLocal8Bit(output));
    if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !peak.hasMatch())
        Fail("check in", merge ? QStringLiteral("with a merge") : QStringLiteral("without a merge"));
    QDir(work).removeRecursively();
    return {peak.captured(1).toLong(), peak.captured(2).toLong()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--check-in")); at >= 0)
        return RunOneCheckIn(arguments.mid(at + 1));

    QTemporaryDir dir;
    bench::KeepClientFoldersIn(dir);
    const QString program = dir.filePath(QStringLiteral("merge-program"));
    {
        QFile script(program);
        if (!script.open(QIODevice::WriteOnly)
            || script.write("#!/bin/sh\n{ head -n 1 \"$3\"; tail -n +2 \"$2\"; } > \"$4\"\n") < 0)
            Fail("write", program);
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    const auto mib = [](long kib) { return kib / 1024.0; };
    double worstRiseMiB = 0;
    for (const bool memoryBodies : {true, false}) {
        const Peaks plain
            = MeasureCheckIn(dir.filePath(QStringLiteral("plain")), program, false, memoryBodies);
        const Peaks merge
            = MeasureCheckIn(dir.filePath(QStringLiteral("merge")), program, true, memoryBodies);
        std::printf("%s:\n",
            memoryBodies ? "files kept in memory as the budget allows" : "no file kept in memory (budget 0)");
        std::printf(
            "  peak memory of a %lld MiB file's get, check out and check in: %.1f MiB without a merge, "
            "%.1f MiB with a merge through the merge program\n",
            static_cast<long long>(FileSize >> 20), mib(plain.whole), mib(merge.whole));
        std::printf("  peak memory of the check in alone: %.1f MiB without a merge, %.1f MiB with a merge (a "
                    "rise of %.1f MiB)\n",
            mib(plain.checkIn), mib(merge.checkIn), mib(merge.checkIn - plain.checkIn));
        worstRiseMiB = std::max(worstRiseMiB, mib(merge.checkIn - plain.checkIn));
    }
    bench::Summary("check in merge of 256 MiB, peak memory rise", "64 MiB over the plain check in",
        worstRiseMiB / GoalMiB, "<= 1.0");
    return 0;
}
