/*
 * Runs operations through the progress runner against a test server and checks what reaches the
 * status window, the Output pane and the caller. Run executes its callable on a worker thread
 * while the calling thread pumps events, forwards lines and progress to the window, answers
 * questions and finally returns the operation's code. The window is a fake whose record outlives
 * it, so expectations can be checked after the run. Session changes noted by an operation are held
 * back until it has ended and are then delivered on the calling thread.
 */
#include "operations/progress_runner.h"

#include "operations/operation_result_codes.h"

#include "fake_status_view.h"
#include "foundation/registry_helpers.h"
#include "recording_session.h"
#include "scripted_prompter.h"

#include "tests/support/event_pump.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testserver::Fault;
using Lines = std::vector<std::pair<QString, int>>;

// The main window as the session's changes reach it: each call with the thread it came on and whether
// an operation was running then.
class RecordingEvents : public ISessionEvents
{
public:
    explicit RecordingEvents(COperationClient& session)
        : m_session(session)
    { }
    void ProjectListingsChanged(const QStringList& paths) override
    {
        Record(QStringLiteral("projects ") + paths.join(u','));
    }
    void FileRecordsChanged(const QStringList& paths) override
    {
        Record(QStringLiteral("files ") + paths.join(u','));
    }
    void PendingCheckinsChanged() override { Record(QStringLiteral("pending")); }
    void LoggedInStateChanged(bool loggedIn) override
    {
        Record(loggedIn ? QStringLiteral("logged in") : QStringLiteral("logged out"));
    }

    QStringList calls;
    // Grows in step with calls: threads[i] is the thread that made calls[i].
    std::vector<QThread*> threads;
    bool duringOperation = false;

private:
    void Record(const QString& call)
    {
        calls.append(call);
        threads.push_back(QThread::currentThread());
        // Sticky: one call made during an operation keeps this true for the rest of the test, so a
        // single check at the end covers each recorded call.
        duringOperation = duringOperation || m_session.IsOperationRunning();
    }
    COperationClient& m_session;
};

class ProgressRunnerTest : public OperationSessionFixture<CInteractiveSession>
{
protected:
    // The base SetUp comes first because MakeRunner takes its session from Session().
    void SetUp() override
    {
        OperationSessionFixture<CInteractiveSession>::SetUp();
        MakeRunner();
    }

    // The runner works on the session it is built with, so a test that makes another session has
    // to call this again. The window factory reads m_showAfterMs and m_onShown through this each
    // time a window is made, not when the runner is built.
    void MakeRunner()
    {
        m_runner = std::make_unique<CProgressRunner>(
            Session(),
            [this](CProgressRunner&) {
                ++m_views;
                return std::make_unique<FakeStatusView>(m_shown, m_showAfterMs, m_onShown);
            },
            &m_output);
    }

    int RunnerConnect(QString& message)
    {
        int mode = 0, v11 = 0, v13 = 0, keyRequired = 0, cancelled = 0;
        QString id1, id2;
        const int noCaFile = 0;
        return m_runner->Connect(QStringLiteral("127.0.0.1"), Port(), mode, v11, v13, keyRequired, id1, id2,
            cancelled, message, 0, QString(), 0, QString(), 0, 0, QString(), QString(), &noCaFile);
    }

    int RunnerLogin(const QString& password, QString& message)
    {
        int firstLogin = 0;
        int16_t days = 0;
        CRepositoryInfoArray repositories;
        int cancelled = 0;
        return m_runner->Login(QStringLiteral("admin"), password, SampleKey(), firstLogin, days, repositories,
            cancelled, message);
    }

    // Owned by the fixture rather than by the window, so it survives each window and adds up over
    // several runs: three operations leave a doneCount of 3.
    FakeStatusView::Shown m_shown;
    int m_showAfterMs = 0;
    std::function<void()> m_onShown;
    int m_views = 0;
    RecordingOutput m_output;
    std::unique_ptr<CProgressRunner> m_runner;
};

TEST_F(ProgressRunnerTest, ConnectLoginAndSelectRunBehindTheWindowAndWriteTheOutput)
{
    StartServer(Protocol::Blowfish);
    QString message;
    ASSERT_EQ(RunnerConnect(message), 0) << message.toStdString();
    ASSERT_EQ(RunnerLogin(QStringLiteral("admin"), message), 0) << message.toStdString();
    int cancelled = 0;
    ASSERT_EQ(m_runner->SelectRepository(QStringLiteral("Sample"), cancelled, message), 0);

    // Two lines per operation: the opening ones sit at 0, 2 and 4, the closing ones at 1, 3 and 5.
    ASSERT_EQ(m_output.lines.size(), 6u);
    EXPECT_EQ(m_output.lines[0], (std::pair<QString, int>(QStringLiteral("Connecting to server..."), 1)));
    EXPECT_EQ(m_output.lines[2].first, QStringLiteral("Logging in ..."));
    EXPECT_EQ(m_output.lines[4].first, QStringLiteral("Selecting repository..."));
    EXPECT_EQ(m_output.lines[5], (std::pair<QString, int>(message, 1)));
    // The window shows the newest line of each pass, so at least each operation's last line.
    ASSERT_FALSE(m_shown.lines.empty());
    // Fewer lines than in the output are allowed, since lines posted between two passes collapse
    // into the newest one; how many collapse depends on timing.
    EXPECT_LE(m_shown.lines.size(), m_output.lines.size());
    EXPECT_EQ(m_shown.lines.back(), m_output.lines.back());
    EXPECT_EQ(m_shown.doneCount, 3);
    EXPECT_FALSE(m_shown.linesBeforeShown);
    // None of these report progress: the bar is never shown.
    EXPECT_TRUE(m_shown.progress.empty());
    EXPECT_EQ(m_views, 3);
    EXPECT_FALSE(m_runner->IsBusy());
    EXPECT_EQ(Session().GetLoginUserName(), QStringLiteral("admin"));
}

TEST_F(ProgressRunnerTest, FailedOperationReturnsItsCodeWithItsErrorLineAlreadyWritten)
{
    StartServer(Protocol::Plain);
    QString message;
    ASSERT_EQ(RunnerConnect(message), 0);
    const int result = RunnerLogin(QStringLiteral("wrong"), message);
    EXPECT_NE(result, 0);
    ASSERT_FALSE(m_output.lines.empty());
    // The text handed back to the caller is the same as the last line written, with kind 0 for an
    // error.
    EXPECT_EQ(m_output.lines.back(), (std::pair<QString, int>(message, 0)));
}

// A refusal is no success: the second call gets the busy code and its line, and the first one runs on.
TEST_F(ProgressRunnerTest, CallWhileAnOperationRunsReturnsBusyAndRunsNothing)
{
    StartServer(Protocol::Plain);
    QString message;
    ASSERT_EQ(RunnerConnect(message), 0);
    ASSERT_EQ(RunnerLogin(QStringLiteral("admin"), message), 0);
    // Drops the commands of connect and login, so that Commands() below holds just what the
    // password changes sent.
    Server().ClearRecords();
    int nested = -1;
    int nestedCancelled = 0;
    // Called from inside the outer ChangePassword while its operation still holds the session,
    // which makes the inner call a re-entrant one on the same thread.
    m_onShown = [&] {
        QString text;
        nested = m_runner->ChangePassword(QStringLiteral("other"), nestedCancelled, text);
    };
    MakeRunner();
    int cancelled = 0;
    EXPECT_EQ(m_runner->ChangePassword(QStringLiteral("admin"), cancelled, message), 0);
    EXPECT_EQ(nested, 12006);
    EXPECT_FALSE(OperationSucceeded(nested, nestedCancelled));
    EXPECT_TRUE(OperationSucceeded(0, cancelled));
    // A single command 4 reached the server: the outer change. A nested call that got through
    // would have added a second.
    EXPECT_EQ(Commands(), std::vector<int32_t> {4});
    // One window each for connect, login and the outer change; the refused call opened none.
    EXPECT_EQ(m_views, 3);
    const auto busyLine
        = std::pair<QString, int>(QStringLiteral("The system is busy. Please try it later."), 0);
    // Searched for in the whole output, because the outer operation can write its own lines after
    // the busy line.
    EXPECT_NE(std::find(m_output.lines.begin(), m_output.lines.end(), busyLine), m_output.lines.end());
}

TEST_F(ProgressRunnerTest, CancelStopsTheRequestAndTheWindowClosesOnceTheOperationHasEnded)
{
    StartServer(Protocol::Plain);
    QString message;
    ASSERT_EQ(RunnerConnect(message), 0);
    ASSERT_EQ(RunnerLogin(QStringLiteral("admin"), message), 0);
    Server().InjectFault(Fault::DelayReply(4, 10000));
    // Cancel once the request is on its way (a cancel before the operation's start is cleared by it).
    Server().ClearRecords();
    // The timer belongs to this thread, so it fires only because the runner keeps pumping events
    // while it waits. It stops itself after the first command is seen, so the cancel is set once.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!Commands().empty()) {
            m_runner->GetSession().SetCancel();
            poll.stop();
        }
    });
    m_onShown = [&] { poll.start(20); };
    MakeRunner();
    int cancelled = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_runner->ChangePassword(QStringLiteral("admin"), cancelled, message), 11003);
    // Well below the delay put on the reply, so a run that sat waiting for the server instead of
    // reacting to the cancel would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(message, QStringLiteral("Canceled"));
    EXPECT_EQ(m_output.lines.back(), (std::pair<QString, int>(QStringLiteral("Canceled"), 0)));
    EXPECT_EQ(m_shown.doneCount, 3);
}

TEST_F(ProgressRunnerTest, OperationThatEndsBeforeTheWindowIsShownIsForwardedInTheFirstPass)
{
    // Holds the window back long enough for the worker to finish first, so lines, progress and the
    // done flag are all waiting when the first pass comes.
    m_showAfterMs = 500;
    MakeRunner();
    const int result = m_runner->Run([](COperationClient& s) {
        s.OutputStatusLine(QStringLiteral("Pinning $/a..."), 1);
        s.ReportProgress(0);
        s.OutputStatusLine(QStringLiteral("done"), 1);
        return 30016;
    });
    // The code comes back unchanged even though it is not 0.
    EXPECT_EQ(result, 30016);
    EXPECT_FALSE(m_shown.linesBeforeShown);
    // Both lines were waiting in one pass: the output gets the two of them, the window just the
    // newest.
    EXPECT_EQ(m_shown.lines, (Lines {{QStringLiteral("done"), 1}}));
    EXPECT_EQ(m_output.lines.size(), 2u);
    EXPECT_TRUE(m_shown.progress.empty()); // a progress of 0 is never sent
    EXPECT_EQ(m_shown.doneCount, 1);
}

// A get of many files posts thousands of lines between two passes: the Output pane takes them as one
// batch, every line in order, and the window shows only the newest.
TEST_F(ProgressRunnerTest, TheLinesOfOnePassReachTheOutputAsOneBatchAndTheWindowShowsTheLast)
{
    m_showAfterMs = 500;
    MakeRunner();
    Lines posted;
    for (int i = 0; i < 3000; ++i)
        posted.emplace_back(QStringLiteral("Getting $/p/file%1.txt").arg(i), i == 1500 ? 0 : 1);
    const int result = m_runner->Run([&](COperationClient& s) {
        for (const auto& [text, kind] : posted)
            s.OutputStatusLine(text, kind);
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m_output.lines, posted);
    // Relies on all 3000 lines being posted within the delay before the window is shown; a pass in
    // the middle would split them into more batches.
    EXPECT_EQ(m_output.batches, 1);
    EXPECT_EQ(m_shown.lines, (Lines {posted.back()}));
    EXPECT_EQ(m_shown.doneCount, 1);
}

TEST_F(ProgressRunnerTest, ProgressIsShownAndAQuestionIsAnsweredOverTheWindow)
{
    ScriptedPrompter prompter;
    // Differs from the starting values of answer (1) and all (0), so both checks below fail unless
    // the prompter's reply is carried back to the worker.
    prompter.answers = {{2, 1}};
    Session().SetPrompter(&prompter);
    int answer = 1;
    int all = 0;
    const int result = m_runner->Run([&](COperationClient& s) {
        s.ReportProgress(40);
        // Only the latest progress value is kept, so without this wait 100 could replace 40 before
        // a pass had shown it.
        EXPECT_TRUE(WaitUntil([&] { return m_shown.lastProgress == 40; })) << "the pump never showed 40";
        s.AskCheckInUnchangedFile(
            answer, all, QStringLiteral("Do you want to create a new version of the file in server?"));
        s.ReportProgress(100);
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(all, 1);
    ASSERT_EQ(prompter.asked.size(), 1u);
    // The question was put by the worker, yet the prompter was called on the thread that is
    // waiting in Run.
    EXPECT_EQ(prompter.threads[0], QThread::currentThread());
    ASSERT_FALSE(m_shown.progress.empty());
    EXPECT_EQ(m_shown.progress.front(), 40);
    EXPECT_EQ(m_shown.progress.back(), 100);
    // The prompter is a local of this test while the session belongs to the fixture, so the
    // pointer is taken back before it dangles.
    Session().SetPrompter(nullptr);
}

TEST_F(ProgressRunnerTest, CertificateAuthorityOfAnSslServerIsAskedAboutOverTheWindow)
{
    ScriptedPrompter prompter;
    // One entry per connect: the first attempt uses up {0, 0} and is refused, the second gets {2,
    // 0} and goes through.
    prompter.answers = {{0, 0}, {2, 0}};
    Session().SetPrompter(&prompter);
    StartServer(Protocol::Ssl);
    QString message;
    // Cancelled, as No: the connection is refused.
    EXPECT_NE(RunnerConnect(message), 0);
    EXPECT_FALSE(Session().IsConnected());
    ASSERT_EQ(RunnerConnect(message), 0) << message.toStdString();
    ASSERT_EQ(prompter.asked.size(), 2u);
    EXPECT_EQ(prompter.asked[1].kind, CPromptKind::TrustCertificateAuthority);
    EXPECT_EQ(prompter.asked[1].port, Port());
    // 32 bytes of two hex digits each with a separator between them: 64 + 31 = 95 characters.
    EXPECT_EQ(prompter.asked[1].fingerprint.size(), 32 * 3 - 1);
    // Still empty on the second question, so the refused first attempt stored no fingerprint.
    EXPECT_TRUE(prompter.asked[1].previousFingerprint.isEmpty());
    EXPECT_EQ(prompter.threads[1], QThread::currentThread());
    Session().SetPrompter(nullptr);
}

// A server pinned as an SSL server that now offers plain mode is asked about over the window before
// any password goes out; No (or a cancelled question) refuses the connection.
TEST_F(ProgressRunnerTest, ConnectionWithoutSslToAPinnedServerIsAskedAboutOverTheWindow)
{
    ScriptedPrompter prompter;
    prompter.answers = {{0, 0}, {2, 0}};
    Session().SetPrompter(&prompter);
    StartServer(Protocol::Plain);
    // The entry is keyed by host and port, so it can be written only once the server has its port,
    // and it must be there before the first connect.
    ASSERT_TRUE(RegWriteString(SettingsStore(),
        ExplorerSettingsKey + QStringLiteral("\\Trusted Certificate Authorities"),
        QStringLiteral("127.0.0.1:%1").arg(Port()), QStringLiteral("00:11:22:33")));
    QString message;
    EXPECT_EQ(RunnerConnect(message), 1);
    EXPECT_TRUE(message.contains(QStringLiteral("without SSL"))) << message.toStdString();
    EXPECT_FALSE(Session().IsConnected());
    ASSERT_EQ(RunnerConnect(message), 0) << message.toStdString();
    ASSERT_EQ(prompter.asked.size(), 2u);
    EXPECT_EQ(prompter.asked[0].kind, CPromptKind::AcceptTransportWithoutSsl);
    EXPECT_EQ(prompter.asked[0].port, Port());
    EXPECT_EQ(prompter.asked[0].transportMode, Protocol::Plain);
    EXPECT_EQ(prompter.threads[0], QThread::currentThread());
    Session().SetPrompter(nullptr);
}

TEST_F(ProgressRunnerTest, ChangesReachTheSessionEventsOnTheUserInterfaceThreadInOrderAfterTheOperation)
{
    RecordingEvents events(Session());
    Session().SetSessionEvents(&events);
    StartServer(Protocol::Plain);
    QString message;
    ASSERT_EQ(RunnerConnect(message), 0);
    EXPECT_TRUE(events.calls.isEmpty()); // not logged in before, not now

    // A copy taken on the worker at the end of the operation; it stays empty because changes are
    // only queued until then.
    QStringList seenOnWorker;
    const int result = m_runner->Run([&](COperationClient& client) {
        int firstLogin = 0;
        int16_t days = 0;
        CRepositoryInfoArray repositories;
        int cancelled = 0;
        QString text;
        const int login = client.Login(QStringLiteral("admin"), QStringLiteral("admin"), SampleKey(),
            firstLogin, days, repositories, cancelled, text);
        client.NoteProjectListingChanged(QStringLiteral("$/Docs"));
        client.NoteFileRecordsChanged({QStringLiteral("$/Docs/a.txt")});
        // Joins the preceding file note into one call: a.txt and b.txt remain, and A.TXT is
        // dropped as a.txt in another case. The later listing of $/Src is not joined to that of
        // $/Docs and keeps its place after the pending change.
        client.NoteFileRecordsChanged({QStringLiteral("$/Docs/b.txt"), QStringLiteral("$/Docs/A.TXT")});
        client.NotePendingCheckinsChanged();
        client.NoteProjectListingChanged(QStringLiteral("$/Src"));
        seenOnWorker = events.calls;
        return login;
    });
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(seenOnWorker.isEmpty());
    EXPECT_EQ(events.calls,
        (QStringList {
            "logged in", "projects $/Docs", "files $/Docs/a.txt,$/Docs/b.txt", "pending", "projects $/Src"}));
    for (QThread* thread : events.threads)
        EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_FALSE(events.duringOperation);

    // Each change is delivered once; a failed login is the end of the logged-in state.
    events.calls.clear();
    EXPECT_NE(RunnerLogin(QStringLiteral("wrong"), message), 0);
    EXPECT_EQ(events.calls, QStringList {"logged out"});
    Session().SetSessionEvents(nullptr);
}

// An operation that throws still ends: the wrapper reports it as failed and the window closes.
TEST_F(ProgressRunnerTest, OperationThatThrowsEndsWithAFailureInsteadOfEndingTheProgram)
{
    // A session and runner apart from the fixture's, with no Output pane and no shown callback, so
    // both may be null.
    CInteractiveSession session;
    FakeStatusView::Shown shown;
    CProgressRunner runner(
        session, [&](CProgressRunner&) { return std::make_unique<FakeStatusView>(shown, 0, nullptr); },
        nullptr);
    // The body has no return statement, so without the explicit int the lambda would return void.
    const int result = runner.Run([](COperationClient&) -> int { throw std::runtime_error("broken"); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown.doneCount, 1);
}

TEST_F(ProgressRunnerTest, IdleTimerRunsAgainAfterAnOperationAndClosesTheConnection)
{
    // A short idle time, so the connection closes within the test. The runner from SetUp was built
    // before this call, hence the new one.
    MakeSession(150);
    MakeRunner();
    StartServer(Protocol::Plain);
    QString message;
    ASSERT_EQ(RunnerConnect(message), 0);
    ASSERT_EQ(RunnerLogin(QStringLiteral("admin"), message), 0);
    EXPECT_FALSE(Session().IsOperationRunning());
    // Waits with the event loop running and starts no further operation, so the close comes from
    // the idle timer alone.
    ASSERT_TRUE(PumpUntil([this] { return !Session().IsConnected(); }));
}

} // namespace
