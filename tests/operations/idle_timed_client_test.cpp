/*
 * Runs timed and untimed operations on a session and checks when its idle timer arms, closes the
 * connection or stays out of the way. A subclass records the results handed to OnOperationDone and
 * exposes the two run methods, while the fixture supplies the session and the test server. Where a
 * server is needed, the period is fixed first with MakeSession, then the server starts, then the
 * session opens. Waiting is done by pumping events, so that timer events can be handled meanwhile.
 */
#include "operations/idle_timed_client.h"

#include "connection/file_transfer_manager.h"
#include "tests/connection/session_fixture.h"
#include "tests/support/event_pump.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testserver::Fault;

// Milliseconds. Waits are multiples of it: 4 * 150 gives 600 ms, long enough for an armed timer to
// run out several times.
constexpr int ShortPeriod = 150;

class TimedSession : public CIdleTimedClient
{
public:
    explicit TimedSession(int idlePeriod = CIdleDisconnectTimer::DefaultPeriodMilliseconds)
        : CIdleTimedClient(idlePeriod)
    { }

    // Keeps the results in call order, so comparing the whole vector also catches a report that is
    // missing or made twice.
    void OnOperationDone(int result) override { doneResults.push_back(result); }

    using CIdleTimedClient::RunTimed;
    using CIdleTimedClient::RunUntimed;

    std::vector<int> doneResults;
};

class IdleTimedClientTest : public BasicSessionFixture<TimedSession>
{
protected:
    // Only the result code matters here; the listed items and counts are dropped. Everything it
    // fills is local, so it can run on a worker thread too.
    int ListDocs()
    {
        CServerItemInfoArray items;
        int exists = 0;
        int deleted = 0;
        int cancelled = 0;
        QString message;
        return Session().GetSubItems(
            QStringLiteral("$/Docs"), 0, false, false, false, items, exists, deleted, cancelled, message);
    }
};

TEST_F(IdleTimedClientTest, NothingClosesBeforeTheFirstOperationHasEnded)
{
    MakeSession(ShortPeriod);
    StartServer(Protocol::Plain);
    OpenSession();
    PumpFor(4 * ShortPeriod * 1ms);
    EXPECT_TRUE(Session().IsConnected());
    // Suppressed and armed are separate states: suppression lasts until a timed operation ends,
    // and arming follows later.
    EXPECT_TRUE(Session().GetIdleTimer().IsSuppressed());
    EXPECT_FALSE(Session().GetIdleTimer().IsArmed());
}

TEST_F(IdleTimedClientTest, IdleConnectionsCloseAndTheNextRequestLogsInAgain)
{
    MakeSession(ShortPeriod);
    StartServer(Protocol::Blowfish);
    OpenSession();
    EXPECT_EQ(Session().RunTimed([this] { return ListDocs(); }), 0);
    ASSERT_EQ(Session().doneResults, std::vector<int> {0});
    ASSERT_TRUE(PumpUntil([this] { return !Session().IsConnected(); }));
    EXPECT_EQ(Session().GetTransferManager().OpenConnectionCount(), 0);
    // Closing puts the timer back into its starting state, so nothing counts down until another
    // timed operation has ended.
    EXPECT_TRUE(Session().GetIdleTimer().IsSuppressed());
    EXPECT_FALSE(Session().GetIdleTimer().IsArmed());

    // Drops what the first login and listing recorded, so the list below holds only what the
    // second request caused.
    Server().ClearRecords();
    EXPECT_EQ(Session().RunTimed([this] { return ListDocs(); }), 0);
    EXPECT_EQ(Commands(), (std::vector<int32_t> {48, 521, 20}));
}

// An operation that outlasts the period keeps its connection: the timer stops when it starts.
TEST_F(IdleTimedClientTest, OperationOnAWorkerKeepsItsConnection)
{
    MakeSession(ShortPeriod);
    StartServer(Protocol::Plain);
    OpenSession();
    // Arms the timer beforehand. Without this the timer would still be suppressed, and the slow
    // operation would have no countdown to stop.
    ASSERT_EQ(Session().RunTimed([] { return 0; }), 0);
    Server().InjectFault(Fault::DelayReply(20, 4 * ShortPeriod));
    std::atomic<int> result {-1};
    std::atomic<bool> finished {false};
    std::thread worker([&] {
        result = Session().RunTimed([this] { return ListDocs(); });
        finished = true;
    });
    // Pumps instead of joining at once: a join would block this thread's events, and an expiry
    // during the operation would go unnoticed.
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(result, 0);
    // A connection that was closed and reopened would also count as connected, but would have made
    // a second handshake.
    EXPECT_EQ(WaitForHandshakes(1).size(), 1u);
    EXPECT_TRUE(Session().IsConnected());
    // Armed again after the operation: the count starts anew and then closes the connection.
    ASSERT_TRUE(PumpUntil([this] { return !Session().IsConnected(); }));
}

TEST_F(IdleTimedClientTest, UntimedOperationNeitherArmsNorPostpones)
{
    MakeSession(ShortPeriod);
    StartServer(Protocol::Plain);
    OpenSession();
    // A non-zero result shows that the value is passed through unchanged and is still reported
    // once, though no timer is involved.
    EXPECT_EQ(Session().RunUntimed([] { return 30007; }), 30007);
    EXPECT_EQ(Session().doneResults, std::vector<int> {30007});
    PumpFor(3 * ShortPeriod * 1ms);
    EXPECT_TRUE(Session().IsConnected());
    EXPECT_FALSE(Session().GetIdleTimer().IsArmed());
}

TEST_F(IdleTimedClientTest, OperationThatThrowsIsStillReportedAndArmsTheTimer)
{
    MakeSession(ShortPeriod);
    // The lambda names its return type because it has no return statement from which int could be
    // deduced.
    EXPECT_THROW(Session().RunTimed([]() -> int { throw std::runtime_error("broken"); }), std::runtime_error);
    // With no value returned, 1 is reported, and the exception still reaches the caller.
    EXPECT_EQ(Session().doneResults, std::vector<int> {1});
    EXPECT_FALSE(Session().GetIdleTimer().IsSuppressed());
    // Suppression has ended as soon as the call is over, but arming is awaited through the event
    // loop.
    EXPECT_TRUE(PumpUntil([this] { return Session().GetIdleTimer().IsArmed(); }));
}

TEST_F(IdleTimedClientTest, DefaultPeriodIsThreeMinutes)
{
    EXPECT_EQ(Session().GetIdleTimer().GetPeriod(), 180000);
}

TEST_F(IdleTimedClientTest, SessionStartSettersReachTheSession)
{
    Session().SetCheckSocketValid(true);
    EXPECT_EQ(Session().GetCheckSocketFlag(), 1);
    // Read without an object: the setting belongs to the class and outlives this session, which is
    // why both values are tried.
    EXPECT_TRUE(CFileTransferManager::GetCheckSocketValid());
    Session().SetCheckSocketValid(false);
    EXPECT_FALSE(CFileTransferManager::GetCheckSocketValid());

    Session().SetDeltaTransfer(false, true);
    // The arguments false, true give 1 and 1, so the flags are not simply the two arguments in
    // order.
    EXPECT_EQ(Session().GetFileTransferFlag1(), 1);
    EXPECT_EQ(Session().GetFileTransferFlag2(), 1);
    Session().SetDeltaTransfer(true, false);
    EXPECT_EQ(Session().GetFileTransferFlag2(), 0);

    Session().SetConnectionType(2);
    EXPECT_EQ(Session().GetTransferMode(), 2);
}

} // namespace

// The wrappers of the project-level operations report exactly what their operations return, also
// when an operation refuses before sending anything, and arm the timer afterwards.
TEST_F(IdleTimedClientTest, ProjectOperationWrappersReportTheirOperationsResults)
{
    MakeSession(ShortPeriod);
    int cancelled = 0;
    QString message;
    int wanted = 0;
    int identical = 0;
    // Pairs each expected result with its call. No server is started, so the results come from the
    // operations' own checks.
    const std::vector<std::pair<int, std::function<int(TimedSession&)>>> cases {
        {30013, [&](TimedSession& s) { return s.RenameProject("$/", 0, 0, "x", cancelled, message); }},
        {30002,
            [&](TimedSession& s) {
                return s.ShareProject("x", "$/None", 0, 0, "$/A", 0, 0, 0, 0, QString(), cancelled, message);
            }},
        {30025,
            [&](TimedSession& s) {
                return s.BranchTo(1, 2, "$/", "a/b", 0, 0, QString(), cancelled, message);
            }},
        {30025,
            [&](TimedSession& s) {
                return s.BranchSharedProject("$/A", 0, 0, "", 1, "$/", 0, 0, QString(), cancelled, message);
            }},
        {30004,
            [&](TimedSession& s) {
                return s.CompareWithServerVersion("/nonexistent/file", "$/A/f", 0, 0, 0, "tool", 1, 0, 0, 0,
                    0, wanted, identical, cancelled, message);
            }},
    };
    for (const auto& [expected, run] : cases) {
        SCOPED_TRACE(expected);
        // Without this the second case would compare {30013, 30002} with {30002}.
        Session().doneResults.clear();
        EXPECT_EQ(run(Session()), expected);
        EXPECT_EQ(Session().doneResults, std::vector<int> {expected});
        EXPECT_FALSE(Session().GetIdleTimer().IsSuppressed());
    }
}
