// Check ins and gets killed at the points where the record of a working copy's base and the copy
// could part: after the server stored the version and before its answer was read, after a merge
// result replaced the working copy and before the run went on, and in the middle of writing the
// record file. The next check in merges only what others checked in meanwhile, from a base it knows
// by content, whatever the server's version details say of other versions. A replacement of a copy
// that failed, or a kill the next run finds the end of before the user edits the copy, leaves the
// copy's base known.
#include "operations/operation_result_codes.h"
#include "platform/atomic_file_writer.h"
#include "tests/operations/launched_client_fixture.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/sync_recorder.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace {

constexpr int32_t CmdGetFiles = 35;
constexpr int32_t CmdCheckIn = 40;
constexpr int32_t CmdItemsVersionInfo = 88;

const QString kPath = QStringLiteral("$/Sample/notes.txt");
const QByteArray kBase = "one\ntwo\nthree\n";
const QByteArray kSent = "ONE\ntwo\nthree\n"; // the check in whose answer was lost
const QByteArray kEdited = "ONE!\ntwo\nthree\n"; // changed again afterwards

// The texts of copies changed on both sides: the version checked out, alice's change of it, the
// user's change of the copy, and the two merged.
namespace bothsides {
const QByteArray base = "one\ntwo\nthree\nfour\nfive\n";
const QByteArray theirs = "one\ntwo\nthree\nfour\nFIVE\n";
const QByteArray yours = "ONE\ntwo\nthree\nfour\nfive\n";
const QByteArray merged = "ONE\ntwo\nthree\nfour\nFIVE\n";
} // namespace bothsides

// What a launched process runs: a check in, or a get with Merge ("get") or Replace ("replace"), of
// the files named, and the write it dies in: of the records of the copies' bases ("die writing the
// records" and the write's number, from 1), or of the first file of the working folder written whole
// whose name starts so ("die writing the file" and the start). It is read from a file, as the
// launching process was forked before the test said what it wants.
const char* const kGet = "get";
const char* const kReplace = "replace";
const QByteArray kDieWritingRecords = "die writing the records ";
const QByteArray kDieWritingFile = "die writing the file ";

// The writes of the records left before the one the launched process dies in, or the start of the
// name of the file it dies writing; one process each.
int g_recordWritesToLive = -1;
QString g_fileToDieWriting;

// Ends the process in the middle of the chosen write of the records of the copies' bases, or of a
// file of the working folder.
void DieWriting(const QString& tempPath)
{
    const QString name = QFileInfo(tempPath).fileName();
    if (name.startsWith(QStringLiteral(".admin.KV.bases.")) && g_recordWritesToLive-- == 0)
        ::raise(SIGKILL);
    if (!g_fileToDieWriting.isEmpty() && name.startsWith(u'.' + g_fileToDieWriting))
        ::raise(SIGKILL);
}

class MergeBaseCrashTest : public LaunchedClientFixture
{
protected:
    void SetUp() override
    {
        LaunchedClientFixture::SetUp();
        UseMergeProgram("exit 1");
        ASSERT_NO_FATAL_FAILURE(StartLauncherAndServer(
            [this](uint16_t port) { return OpenClientOnSample(port) ? PlannedRun() : -1; }));
        Server().EditRepository([](testserver::Repository& repo) { repo.AddFile(kPath, kBase); });
    }

    QString Local(const QString& name = QStringLiteral("notes.txt")) const
    {
        return work.filePath(QStringLiteral("ws/") + name);
    }

    int CheckOut(const QStringList& names = {QStringLiteral("notes.txt")})
    {
        CGetOptions options;
        options.compareMode = 1;
        options.modifiedFileAction = ModifiedFileAction::Skip;
        return Session().CheckOutFiles(ServerPaths(names), {}, 0, LocalPaths(names), 0, QString(), 0, options,
            cancelled, message, m_results);
    }

    int CheckIn(const QStringList& names = {QStringLiteral("notes.txt")})
    {
        return Session().CheckInFiles(ServerPaths(names), {}, 0, LocalPaths(names), 0, 0, 1, 0, 1, 0, 2,
            QStringLiteral("notes"), cancelled, message, m_results);
    }

    int GetLatest(const QStringList& names, int modifiedFileAction)
    {
        CGetOptions options;
        options.compareMode = 1;
        options.modifiedFileAction = modifiedFileAction;
        return Session().GetFiles(
            ServerPaths(names), {}, 0, LocalPaths(names), options, cancelled, message, m_results);
    }

    static QStringList ServerPaths(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names)
            paths << QStringLiteral("$/Sample/") + name;
        return paths;
    }

    QStringList LocalPaths(const QStringList& names) const
    {
        QStringList paths;
        for (const QString& name : names)
            paths << Local(name);
        return paths;
    }

    // The launched process's run: of the files the plan names (notes.txt without one).
    int PlannedRun()
    {
        QStringList names;
        std::optional<int> getAction;
        QFile plan(work.filePath(QStringLiteral("plan")));
        if (plan.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : plan.readAll().split('\n')) {
                if (line.startsWith(kDieWritingRecords)) {
                    g_recordWritesToLive = line.mid(kDieWritingRecords.size()).toInt() - 1;
                    CAtomicFileWriter::SetBeforeReplaceHookForTesting(&DieWriting);
                } else if (line.startsWith(kDieWritingFile)) {
                    g_fileToDieWriting = QString::fromUtf8(line.mid(kDieWritingFile.size()));
                    CAtomicFileWriter::SetBeforeReplaceHookForTesting(&DieWriting);
                } else if (line == kGet) {
                    getAction = ModifiedFileAction::Merge;
                } else if (line == kReplace) {
                    getAction = ModifiedFileAction::Replace;
                } else if (!line.isEmpty()) {
                    names << QString::fromUtf8(line);
                }
            }
        }
        if (names.isEmpty())
            names << QStringLiteral("notes.txt");
        return getAction ? GetLatest(names, *getAction) : CheckIn(names);
    }

    void Plan(const QByteArray& lines) { WriteFile(QStringLiteral("plan"), lines); }

    // The merge program, a shell script given base, theirs, yours and result as $1 to $4.
    void UseMergeProgram(const QByteArray& script)
    {
        const QString program = work.filePath(QStringLiteral("merge-program"));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ChangeOptions([&](CClientOptions& options) {
            options.SetCompareTool(program);
            options.SetMergeThreeFileArguments(
                QStringLiteral("%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%"));
            options.SetVisualMergeMode(ClientOption::VisualMerge);
        });
    }

    // No merge program, configured or installed (none on PATH): merges without conflicts are the
    // client's own, the rest fail.
    void UseNoMergeProgram()
    {
        const QString folder = work.filePath(QStringLiteral("no-programs"));
        ASSERT_TRUE(QDir().mkpath(folder));
        m_path.emplace("PATH", QFile::encodeName(folder));
        ChangeOptions([](CClientOptions& options) {
            options.SetCompareTool(QString());
            options.SetVisualMergeMode(ClientOption::VisualMergeOnConflict);
        });
    }

    void ChangeOptions(const std::function<void(CClientOptions&)>& change)
    {
        FakeSecretStore secrets;
        CClientOptions options(SettingsStore(), secrets);
        QString status;
        options.Load(status);
        change(options);
        ASSERT_EQ(options.Save(status), 1) << status.toStdString();
    }

    // A merge program that merges as diff3 does and keeps the base it was given.
    void UseRecordingMergeProgram()
    {
        UseMergeProgram("cat \"$1\" > '" + QFile::encodeName(work.filePath(QStringLiteral("program.base")))
            + "'\ndiff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"; exit 0");
    }

    // The n-th pair of files a run is killed in: a<n>.txt, which the run merges, and b<n>.txt, at which
    // the merge program ends it.
    static QStringList PairToKillIn(int n)
    {
        return {QStringLiteral("a%1.txt").arg(n), QStringLiteral("b%1.txt").arg(n)};
    }

    // A merge program that merges as diff3 does, but ends the run that started it at the working copy
    // of a file whose name starts with b (only there: the test's folders may hold such names too).
    void UseMergeProgramThatEndsTheRunAtB()
    {
        UseMergeProgram(
            "case \"$3\" in */ws/b*) kill -9 $PPID; exit 1 ;; esac\ndiff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"");
    }

    QByteArray ProgramBase() const { return ReadAll(work.filePath(QStringLiteral("program.base"))); }

    // The files names, added holding base and checked out; alice then checks theirs in over each, and
    // the user changes each copy to yours.
    void ChangeOnBothSides(const QStringList& names)
    {
        using namespace bothsides;
        Server().EditRepository([&](testserver::Repository& repo) {
            for (const QString& path : ServerPaths(names))
                repo.AddFile(path, base);
        });
        ASSERT_EQ(CheckOut(names), 0) << message.toStdString();
        for (const QString& path : ServerPaths(names))
            CheckInAs(path, QStringLiteral("alice"), theirs);
        for (const QString& name : names)
            WriteFile(QStringLiteral("ws/") + name, yours);
    }

    // The user edits the copy of name, bob checks bobs in over it, and the copy is checked in with no
    // merge program: the client merges what merges without conflicts.
    void CheckInAfterBobsChange(const QString& name, const QByteArray& edited, const QByteArray& bobs)
    {
        WriteFile(QStringLiteral("ws/") + name, edited);
        CheckInAs(ServerPaths({name}).front(), QStringLiteral("bob"), bobs);
        ASSERT_NO_FATAL_FAILURE(UseNoMergeProgram());
        CheckIn({name});
        ASSERT_EQ(m_results.size(), 1u);
    }

    void CheckInAs(const QString& path, const QString& user, const QByteArray& body)
    {
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.CheckIn(repo.FindPath(path)->id, body, user, QStringLiteral("a change of ") + user);
        });
    }

    bool WaitForVersion(const QString& path, uint64_t version)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ServerVersion(path) == version)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Another process checks the local copy of version 1 in; the server stores it and the process
    // dies before the answer reaches it.
    void CheckInWhoseAnswerIsLost(const QString& name = QStringLiteral("notes.txt"))
    {
        const QString path = ServerPaths({name}).front();
        const QByteArray sent = ReadAll(Local(name));
        Plan(name.toUtf8() + "\n");
        Server().InjectFault(testserver::Fault::HoldReplyOf(CmdCheckIn, 120000));
        const pid_t child = m_launcher.Launch(Port());
        ASSERT_GT(child, 0);
        const bool stored = WaitForVersion(path, 2);
        ::kill(child, SIGKILL);
        const int status = m_launcher.WaitStatus();
        ASSERT_TRUE(stored);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_EQ(ServerBody(path), sent);
    }

    // The server's version details answer a row that asks for version asked of itemId with the
    // details of its version holding (the version that holds what the row is looked for), under
    // the item id answeredId and the number answeredVersion; every other row as they are.
    struct Misanswer
    {
        uint64_t itemId;
        uint64_t asked;
        uint64_t holding;
        uint64_t answeredId;
        uint64_t answeredVersion;
    };
    void MisanswerVersionDetails(const Misanswer& wrong)
    {
        testserver::DispatchTable table;
        testserver::RegisterItemInfoHandlers(table);
        Server().SetHandler(CmdItemsVersionInfo,
            [answer = table.at(CmdItemsVersionInfo), wrong](
                testserver::RequestContext& ctx, testserver::Reply& reply) {
                const int32_t count = ctx.args.Count();
                for (int32_t i = 0; i < count; ++i) {
                    const QString path = ctx.args.String();
                    const uint64_t id = ctx.args.Int64();
                    const uint64_t version = ctx.args.Int64();
                    const bool misanswered = id == wrong.itemId && version == wrong.asked;
                    testserver::FieldWriter one;
                    one.Int32(1).String(path).Int64(id).Int64(misanswered ? wrong.holding : version);
                    testserver::FieldReader args(one.Data());
                    testserver::RequestContext single {
                        ctx.command, args, ctx.connection, ctx.repository, ctx.logins, ctx.options};
                    testserver::Reply row;
                    answer(single, row);
                    if (row.result != 0) {
                        reply = row;
                        return;
                    }
                    QByteArray bytes = row.data.Data();
                    // A row starts with its item id and version.
                    if (misanswered)
                        bytes.replace(0, 16,
                            testserver::FieldWriter()
                                .Int64(wrong.answeredId)
                                .Int64(wrong.answeredVersion)
                                .Data());
                    reply.data.Bytes(bytes);
                }
            });
    }

    // Launches the planned run and waits until it ends; true when it was killed.
    bool LaunchedCheckInWasKilled()
    {
        const pid_t child = m_launcher.Launch(Port());
        if (child <= 0)
            return false;
        const int status = m_launcher.WaitStatus();
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Launches the planned run, holds the answer to its first request of that command, and kills it
    // once the server has the request; true when it was killed.
    bool LaunchedRunKilledWhenItAsks(int32_t command)
    {
        Server().ClearRecords();
        Server().InjectFault(testserver::Fault::HoldReplyOf(command, 120000));
        const pid_t child = m_launcher.Launch(Port());
        if (child <= 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Requests(command) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(child, SIGKILL);
        const int status = m_launcher.WaitStatus();
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    QStringList RecordLeftovers() const
    {
        return QDir(work.filePath(QStringLiteral("cache")))
            .entryList({QStringLiteral(".admin.KV.bases.~*")}, QDir::Files | QDir::Hidden | QDir::System);
    }

    int Requests(int32_t command)
    {
        const auto frames = Server().ReceivedFrames();
        return static_cast<int>(std::count_if(
            frames.begin(), frames.end(), [command](const auto& frame) { return frame.command == command; }));
    }

    COperationResultArray m_results;
    std::optional<ScopedEnvironmentVariable> m_path; // PATH
};

TEST_F(MergeBaseCrashTest, AfterACheckInWhoseAnswerWasLostTheNextOneIsNoMergeAgainstItself)
{
    ASSERT_TRUE(OpenClientOnSample(Port()));
    ASSERT_EQ(CheckOut(), 0) << message.toStdString();
    ASSERT_EQ(ReadAll(Local()), kBase);
    WriteFile(QStringLiteral("ws/notes.txt"), kSent);
    CheckInWhoseAnswerIsLost();

    // The user changes the file again, checks it out again keeping the copy, and checks it in.
    WriteFile(QStringLiteral("ws/notes.txt"), kEdited);
    ASSERT_EQ(CheckOut(), 0) << message.toStdString();
    ASSERT_EQ(ReadAll(Local()), kEdited);
    Server().ClearRecords();
    ASSERT_EQ(CheckIn(), 0) << message.toStdString();
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].result, 0) << m_results[0].message.toStdString();
    EXPECT_EQ(Requests(CmdGetFiles), 0);
    EXPECT_EQ(ServerVersion(kPath), 3u);
    EXPECT_EQ(ServerBody(kPath), kEdited);
    EXPECT_EQ(ReadAll(Local()), kEdited);
}

// As above, but another user checked in after the lost check in: the copy is based on the version
// the lost check in made, and the next check in merges the other user's change over it.
TEST_F(MergeBaseCrashTest, AfterACheckInWhoseAnswerWasLostAnotherUsersLaterVersionIsMerged)
{
    ASSERT_TRUE(OpenClientOnSample(Port()));
    ASSERT_EQ(CheckOut(), 0) << message.toStdString();
    WriteFile(QStringLiteral("ws/notes.txt"), kSent);
    CheckInWhoseAnswerIsLost();
    CheckInAs(kPath, QStringLiteral("bob"), "ONE\ntwo\nTHREE\n");

    WriteFile(QStringLiteral("ws/notes.txt"), kEdited);
    ASSERT_EQ(CheckOut(), 0) << message.toStdString();
    UseRecordingMergeProgram();
    ASSERT_EQ(CheckIn(), 0) << message.toStdString();
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].result, 0) << m_results[0].message.toStdString();
    EXPECT_EQ(ProgramBase(), kSent);
    EXPECT_EQ(ServerVersion(kPath), 4u);
    EXPECT_EQ(ServerBody(kPath), QByteArray("ONE!\ntwo\nTHREE\n"));
}

// A check in of two files killed while the second one's merge program runs: the first file's copy
// holds its merge already. The next check in of it starts from the version merged in, so it merges
// only what another user checked in since.
TEST_F(MergeBaseCrashTest, AKillAfterAMergeReplacedTheCopyLeavesTheMergedVersionAsItsBase)
{
    using namespace bothsides;
    ASSERT_TRUE(OpenClientOnSample(Port()));
    ASSERT_NO_FATAL_FAILURE(ChangeOnBothSides({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    // The program merges a.txt; for b.txt it ends the check in.
    UseMergeProgramThatEndsTheRunAtB();
    Plan("a.txt\nb.txt\n");
    ASSERT_TRUE(LaunchedCheckInWasKilled());
    ASSERT_EQ(ReadAll(Local(QStringLiteral("a.txt"))), merged);
    ASSERT_EQ(ServerVersion(QStringLiteral("$/Sample/a.txt")), 2u);

    CheckInAs(QStringLiteral("$/Sample/a.txt"), QStringLiteral("bob"), "one\ntwo\nTHREE\nfour\nFIVE\n");
    UseRecordingMergeProgram();
    ASSERT_EQ(CheckIn({QStringLiteral("a.txt")}), 0) << message.toStdString();
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].result, 0) << m_results[0].message.toStdString();
    EXPECT_EQ(ProgramBase(), theirs);
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/a.txt")), QByteArray("ONE\ntwo\nTHREE\nfour\nFIVE\n"));
}

// A check in or a get with Merge killed once a merge replaced a.txt's copy: while b.txt's merge
// program runs, or while the new base of a.txt is written; or a get with Replace killed once it
// wrote the newest version over both copies: while it writes their new bases, or the control file
// at its end. The user edits a.txt, and another user takes back the line the merge or the newest
// version brought in. The check in that follows (with the client's own line merge) starts from the
// version merged in or got, or, where the client died before it wrote that the copy is based on it,
// leaves the merge to the user: the other user's change is never lost.
TEST_F(MergeBaseCrashTest, AnEditAfterAKillThatFollowedAMergeStartsFromTheMergedVersion)
{
    using namespace bothsides;
    const QByteArray edited = "ONE\ntwo\nthree!\nfour\nFIVE\n";
    struct Case
    {
        const char* name;
        QByteArray plan; // besides the files
        QByteArray killedCopy; // what a's copy holds after the kill
        bool baseWritten; // the kill came after the copy's new base was written
    };
    const Case cases[] = {
        {"check in, killed in the next merge", "", merged, true},
        {"get, killed in the next merge", "get\n", merged, true},
        {"check in, killed writing the base", kDieWritingRecords + "2\n", merged, false},
        {"get, killed writing the base", "get\n" + kDieWritingRecords + "2\n", merged, false},
        {"get with Replace, killed writing the control file", "replace\n" + kDieWritingFile + "bvtk.scc\n",
            theirs, true},
        {"get with Replace, killed writing the bases", "replace\n" + kDieWritingRecords + "2\n", theirs,
            false},
    };
    ASSERT_TRUE(OpenClientOnSample(Port()));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList names = PairToKillIn(++n);
        const QString a = names.front();
        const QString path = ServerPaths({a}).front();
        ASSERT_NO_FATAL_FAILURE(ChangeOnBothSides(names));

        // The program merges a's copy; for b's it ends the run.
        UseMergeProgramThatEndsTheRunAtB();
        Plan(c.plan + names.join(u'\n').toUtf8() + "\n");
        ASSERT_TRUE(LaunchedCheckInWasKilled());
        ASSERT_EQ(ReadAll(Local(a)), c.killedCopy);
        ASSERT_EQ(ServerVersion(path), 2u);

        ASSERT_NO_FATAL_FAILURE(CheckInAfterBobsChange(a, edited, base));
        if (c.baseWritten) {
            EXPECT_EQ(m_results[0].result, 0) << m_results[0].message.toStdString();
            EXPECT_EQ(ServerBody(path), QByteArray("ONE\ntwo\nthree!\nfour\nfive\n"));
        } else {
            EXPECT_EQ(m_results[0].result, OperationResult::MergeFailed)
                << m_results[0].message.toStdString();
            EXPECT_EQ(ServerBody(path), base);
            EXPECT_EQ(ReadAll(Local(a)), edited);
        }
    }
}

// The run killed as above, or before the merge's result (or the newest version a get with Replace
// fetched) replaced a's copy; the client runs again (a check out of another file) before the user
// edits a's copy. The copy's base is settled by what it held then: the version merged in or got, or
// the one it was based on before. The check in after the edit and another user's change merges
// without the user, from that base.
TEST_F(MergeBaseCrashTest, AReplacementAKillLeftUnsettledIsSettledByTheNextRunBeforeTheEdit)
{
    using namespace bothsides;
    const QByteArray bobs = "one\ntwo\nthree\nfour\nFive!\n"; // over version 2
    struct Case
    {
        const char* name;
        QByteArray plan; // besides the files
        // How it dies before a's copy is replaced: writing the merge's result over it, or (a get with
        // Replace, whose bodies arrive another way) while the bodies are asked for.
        enum { Planned, WritingCopy, FetchingBodies } death;
        QByteArray killedCopy; // what a's copy holds after the kill
        QByteArray edited; // the user's edit of it afterwards
        QByteArray checkedIn; // what the check in sends over bob's version
    };
    const Case cases[] = {
        {"check in, killed writing the base", kDieWritingRecords + "2\n", Case::Planned, merged,
            "ONE\ntwo\nthree!\nfour\nFIVE\n", "ONE\ntwo\nthree!\nfour\nFive!\n"},
        {"get, killed writing the base", "get\n" + kDieWritingRecords + "2\n", Case::Planned, merged,
            "ONE\ntwo\nthree!\nfour\nFIVE\n", "ONE\ntwo\nthree!\nfour\nFive!\n"},
        {"get with Replace, killed writing the bases", "replace\n" + kDieWritingRecords + "2\n",
            Case::Planned, theirs, "one\ntwo\nthree!\nfour\nFIVE\n", "one\ntwo\nthree!\nfour\nFive!\n"},
        {"check in, killed before the result replaced the copy", "", Case::WritingCopy, yours,
            "ONE\ntwo\nthree!\nfour\nfive\n", "ONE\ntwo\nthree!\nfour\nFive!\n"},
        {"get, killed before the result replaced the copy", "get\n", Case::WritingCopy, yours,
            "ONE\ntwo\nthree!\nfour\nfive\n", "ONE\ntwo\nthree!\nfour\nFive!\n"},
        {"get with Replace, killed before the newest replaced the copy", "replace\n", Case::FetchingBodies,
            yours, "ONE\ntwo\nthree!\nfour\nfive\n", "ONE\ntwo\nthree!\nfour\nFive!\n"},
    };
    ASSERT_TRUE(OpenClientOnSample(Port()));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList names = PairToKillIn(++n);
        const QString a = names.front();
        const QString path = ServerPaths({a}).front();
        const QString other = QStringLiteral("c%1.txt").arg(n);
        ASSERT_NO_FATAL_FAILURE(ChangeOnBothSides(names));
        Server().EditRepository(
            [&](testserver::Repository& repo) { repo.AddFile(ServerPaths({other}).front(), base); });

        // The program merges a's copy; for b's it ends the run.
        UseMergeProgramThatEndsTheRunAtB();
        const QByteArray dieWritingCopy
            = c.death == Case::WritingCopy ? kDieWritingFile + a.toUtf8() + "\n" : QByteArray();
        Plan(c.plan + dieWritingCopy + names.join(u'\n').toUtf8() + "\n");
        if (c.death == Case::FetchingBodies)
            ASSERT_TRUE(LaunchedRunKilledWhenItAsks(CmdGetFiles));
        else
            ASSERT_TRUE(LaunchedCheckInWasKilled());
        ASSERT_EQ(ReadAll(Local(a)), c.killedCopy);
        ASSERT_EQ(ServerVersion(path), 2u);

        ASSERT_EQ(CheckOut({other}), 0) << message.toStdString();
        ASSERT_NO_FATAL_FAILURE(CheckInAfterBobsChange(a, c.edited, bobs));
        EXPECT_EQ(m_results[0].result, 0) << m_results[0].message.toStdString();
        EXPECT_EQ(ServerBody(path), c.checkedIn);
        m_path.reset();
    }
}

// The merge's result, or the newest version a get with Replace fetched, never replaces the copy: the
// sync of the replacement fails, or the get's request for the bodies is refused. The record the run
// wrote before follows the copy at once, so after an edit and another user's change the check in
// merges from the version the copy was based on, without the user.
TEST_F(MergeBaseCrashTest, AReplacementThatFailedLeavesTheCopyOnItsBaseBefore)
{
    using namespace bothsides;
    const QByteArray edited = "ONE\ntwo\nthree!\nfour\nfive\n";
    const QByteArray bobs = "one\ntwo\nthree\nfour\nFive!\n";
    enum class Road { CheckIn, GetMerging, GetReplacing };
    struct Case
    {
        const char* name;
        Road road;
    };
    const Case cases[] = {
        {"check in, the result's sync fails", Road::CheckIn},
        {"get with Merge, the result's sync fails", Road::GetMerging},
        {"get with Replace, the request for the bodies refused", Road::GetReplacing},
    };
    ASSERT_TRUE(OpenClientOnSample(Port()));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("failed%1.txt").arg(++n);
        const QString path = ServerPaths({name}).front();
        ASSERT_NO_FATAL_FAILURE(ChangeOnBothSides({name}));
        UseNoMergeProgram();
        if (c.road == Road::GetReplacing) {
            Server().InjectFault(testserver::Fault::RefuseWith(CmdGetFiles, 100, QStringLiteral("refused")));
            EXPECT_NE(GetLatest({name}, ModifiedFileAction::Replace), 0);
        } else {
            const FailingDiskWrites disk({work.filePath(QStringLiteral("ws/"))}, {}, EIO);
            if (c.road == Road::CheckIn)
                CheckIn({name});
            else
                GetLatest({name}, ModifiedFileAction::Merge);
            EXPECT_GE(disk.Failed(), 1);
        }
        ASSERT_EQ(m_results.size(), 1u);
        EXPECT_NE(m_results[0].result, 0);
        ASSERT_EQ(ReadAll(Local(name)), yours);
        ASSERT_EQ(ServerVersion(path), 2u);

        ASSERT_NO_FATAL_FAILURE(CheckInAfterBobsChange(name, edited, bobs));
        EXPECT_EQ(m_results[0].result, 0) << m_results[0].message.toStdString();
        EXPECT_EQ(ServerBody(path), QByteArray("ONE\ntwo\nthree!\nfour\nFive!\n"));
        m_path.reset();
    }
}

// A check in whose answer was lost, two later versions of another user, and a server that answers
// the version details asked for version 3 with a row that holds what was sent, of another version or
// another item. Only a row of the item and version asked counts: the merge starts from version 2,
// the one the lost check in made, and both of the other user's changes stay.
TEST_F(MergeBaseCrashTest, OnlyTheVersionRowAskedForCanBeTheOneTheLostCheckInMade)
{
    const QByteArray base = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray sent = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray edited = "ONE!\ntwo\nthree\nfour\nfive\n";
    uint64_t twinId = 0;
    Server().EditRepository([&](testserver::Repository& repo) {
        twinId = repo.AddFile(QStringLiteral("$/Sample/twin.txt"), sent);
    });
    struct Case
    {
        const char* name;
        bool ownId; // else the twin's
        uint64_t answeredVersion;
    };
    const Case cases[] = {
        {"a row of the newest version", true, 4},
        {"a row of another item", false, 3},
    };
    ASSERT_TRUE(OpenClientOnSample(Port()));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("lost%1.txt").arg(++n);
        const QString path = ServerPaths({name}).front();
        uint64_t id = 0;
        Server().EditRepository([&](testserver::Repository& repo) { id = repo.AddFile(path, base); });
        ASSERT_EQ(CheckOut({name}), 0) << message.toStdString();
        WriteFile(QStringLiteral("ws/") + name, sent);
        CheckInWhoseAnswerIsLost(name);
        CheckInAs(path, QStringLiteral("bob"), "ONE\ntwo\nTHREE\nfour\nfive\n");
        CheckInAs(path, QStringLiteral("bob"), "ONE\ntwo\nTHREE\nfour\nFIVE\n");

        WriteFile(QStringLiteral("ws/") + name, edited);
        ASSERT_EQ(CheckOut({name}), 0) << message.toStdString();
        MisanswerVersionDetails({id, 3, 2, c.ownId ? id : twinId, c.answeredVersion});
        UseNoMergeProgram();
        ASSERT_EQ(CheckIn({name}), 0) << message.toStdString();
        ASSERT_EQ(m_results.size(), 1u);
        EXPECT_EQ(m_results[0].result, 0) << m_results[0].message.toStdString();
        EXPECT_EQ(ServerVersion(path), 5u);
        EXPECT_EQ(ServerBody(path), QByteArray("ONE!\ntwo\nTHREE\nfour\nFIVE\n"));
    }
}

// A check in killed in the middle of writing the record file leaves its temp file behind; the next
// write of the records removes it.
TEST_F(MergeBaseCrashTest, TheTempFileOfARecordWriteCutShortIsRemovedByTheNextOne)
{
    ASSERT_TRUE(OpenClientOnSample(Port()));
    ASSERT_EQ(CheckOut(), 0) << message.toStdString();
    WriteFile(QStringLiteral("ws/notes.txt"), kSent);
    Plan(kDieWritingRecords + "1\n");
    ASSERT_TRUE(LaunchedCheckInWasKilled());
    ASSERT_FALSE(RecordLeftovers().isEmpty());

    ASSERT_EQ(CheckIn(), 0) << message.toStdString();
    EXPECT_EQ(m_results[0].result, 0) << m_results[0].message.toStdString();
    EXPECT_EQ(ServerBody(kPath), kSent);
    EXPECT_TRUE(RecordLeftovers().isEmpty()) << RecordLeftovers().join(u' ').toStdString();
}

} // namespace
