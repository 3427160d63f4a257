#include "connection/client_session.h"
#include "connection/file_transfer_manager.h"
#include "session_fixture.h"
#include "tests/support/event_pump.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using testserver::Fault;

class RequestFrameTest : public SessionFixture
{
protected:
    // The listing of $/Docs; items keeps its contents unless the request succeeds.
    int ListDocs(CServerItemInfoArray& items, int& cancelled, QString& message)
    {
        int exists = -1;
        int deleted = -1;
        return Session().GetSubItems(
            QStringLiteral("$/Docs"), 0, false, false, false, items, exists, deleted, cancelled, message);
    }

    static CServerItemInfoArray Sentinel()
    {
        CServerItemInfo item;
        item.name = QStringLiteral("sentinel");
        return {item};
    }
};

TEST_F(RequestFrameTest, SecondRequestWhileOneIsInFlightIsBusyWithoutTraffic)
{
    StartServer(Protocol::Plain);
    OpenSession();
    Server().InjectFault(Fault::DelayReply(20, 1000));
    std::atomic<int> slowResult {-1};
    std::thread slow([&]() {
        CServerItemInfoArray items;
        int cancelled = 0;
        QString message;
        slowResult = ListDocs(items, cancelled, message);
    });
    while (!Session().IsBusy())
        std::this_thread::yield();
    ASSERT_TRUE(Server().WaitForFrames(3));
    const size_t framesBefore = Server().ReceivedFrames().size();

    int exists = -1;
    int cancelled = -1;
    QString message;
    EXPECT_EQ(Session().ItemExists(QStringLiteral("$/Docs"), 0, false, exists, cancelled, message), 12006);
    EXPECT_EQ(message, QStringLiteral("The system is busy. Please try it later."));
    EXPECT_EQ(exists, -1);
    CServerItemInfoArray items;
    EXPECT_EQ(ListDocs(items, cancelled, message), 12006);
    int first = 0;
    int16_t days = 0;
    CRepositoryInfoArray repositories;
    EXPECT_EQ(Session().Login(QStringLiteral("admin"), QStringLiteral("admin"), SampleKey(), first, days,
                  repositories, cancelled, message),
        12006);
    slow.join();
    EXPECT_EQ(slowResult, 0);
    EXPECT_EQ(Server().ReceivedFrames().size(), framesBefore);
    EXPECT_FALSE(Session().IsBusy());
    EXPECT_EQ(Session().ItemExists(QStringLiteral("$/Docs"), 0, false, exists, cancelled, message), 0);
}

TEST_F(RequestFrameTest, LostConnectionIsMadeAgainWithLoginAndRepository)
{
    StartServer(Protocol::Blowfish);
    OpenSession();
    Session().Disconnect();
    Server().ClearRecords();
    CServerItemInfoArray items;
    int cancelled = -1;
    QString message;
    ASSERT_EQ(ListDocs(items, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(Commands(), (std::vector<int32_t> {48, 521, 20}));
    EXPECT_EQ(items.size(), 2u);
}

TEST_F(RequestFrameTest, ConnectionCutDuringAReplyFailsThenTheNextRequestReconnects)
{
    StartServer(Protocol::Plain);
    OpenSession();
    Server().InjectFault(Fault::CloseAfter(20, 20));
    CServerItemInfoArray items = Sentinel();
    int cancelled = -1;
    QString message;
    EXPECT_EQ(ListDocs(items, cancelled, message), 11001);
    EXPECT_EQ(message, QStringLiteral("Socket is closed by server"));
    EXPECT_EQ(items[0].name, QStringLiteral("sentinel"));
    EXPECT_FALSE(Session().IsConnected());
    EXPECT_FALSE(Session().IsBusy());
    ASSERT_EQ(ListDocs(items, cancelled, message), 0);
    EXPECT_EQ(items.size(), 2u);
}

TEST_F(RequestFrameTest, ServerGoneLeavesAClearErrorAndNoHang)
{
    StartServer(Protocol::Plain);
    OpenSession();
    StopServer();
    CServerItemInfoArray items = Sentinel();
    int cancelled = -1;
    QString message;
    EXPECT_NE(ListDocs(items, cancelled, message), 0);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(items.size(), 1u);
    EXPECT_FALSE(Session().IsBusy());
}

TEST_F(RequestFrameTest, CancelDuringASlowReplyEndsTheRequest)
{
    StartServer(Protocol::Ssl);
    OpenSession();
    // Held back far longer than any run takes: the request can only end early by the cancel.
    Server().ClearRecords();
    Server().InjectFault(Fault::DelayReply(20, 60000));
    std::thread canceller([this]() {
        // Cancelled once the server holds the request.
        EXPECT_TRUE(WaitUntil([this] {
            const std::vector<int32_t> commands = Server().ReceivedCommands();
            return std::find(commands.begin(), commands.end(), 20) != commands.end();
        }));
        Session().SetCancel();
    });
    CServerItemInfoArray items = Sentinel();
    int cancelled = -1;
    QString message;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ListDocs(items, cancelled, message), 11003);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(message, QStringLiteral("Canceled"));
    EXPECT_EQ(items[0].name, QStringLiteral("sentinel"));
    EXPECT_FALSE(Session().IsConnected());

    // The next operation clears the flag and the request reconnects.
    Session().ClearCancel();
    ASSERT_EQ(ListDocs(items, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(cancelled, 0);
}

TEST_F(RequestFrameTest, ServerRefusalReturnsItsCodeAndLeavesTheOutputs)
{
    StartServer(Protocol::Plain);
    OpenSession();
    const uint64_t stamp = Session().GetPendingCheckinsStamp();
    Server().InjectFault(Fault::RefuseWith(20, 5, QStringLiteral("Access denied.")));
    CServerItemInfoArray items = Sentinel();
    int exists = 7;
    int deleted = 7;
    int cancelled = -1;
    QString message;
    EXPECT_EQ(Session().GetSubItems(QStringLiteral("$/Docs"), 0, false, false, false, items, exists, deleted,
                  cancelled, message),
        5);
    EXPECT_EQ(message, QStringLiteral("Access denied."));
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(exists, 7);
    EXPECT_EQ(deleted, 7);
    EXPECT_EQ(Session().GetPendingCheckinsStamp(), stamp);
    EXPECT_TRUE(Session().IsConnected());
}

// A server result in the transport range drops the connections although the reply arrived.
TEST_F(RequestFrameTest, ServerResultInTheTransportRangeClosesTheConnections)
{
    StartServer(Protocol::Plain);
    OpenSession();
    Server().InjectFault(Fault::RefuseWith(115, 11002, QStringLiteral("Lost the database.")));
    int exists = 0;
    int cancelled = -1;
    QString message;
    EXPECT_EQ(Session().ItemExists(QStringLiteral("$/Docs"), 0, false, exists, cancelled, message), 11002);
    EXPECT_EQ(message, QStringLiteral("Lost the database."));
    EXPECT_FALSE(Session().IsConnected());
}

// Every reply the client cannot read ends the request with the transport code and one clear text, drops
// the connection, frees the session for the next request and leaves the caller's list as it was.
struct MalformedCase
{
    const char* name;
    int mode;
    Fault fault;
};

class MalformedReplyTest : public SessionFixtureWithParam<MalformedCase>
{ };

TEST_P(MalformedReplyTest, IsRefusedCleanly)
{
    StartServer(GetParam().mode);
    OpenSession();
    Server().InjectFault(GetParam().fault);
    CServerItemInfo sentinel;
    sentinel.name = QStringLiteral("sentinel");
    CServerItemInfoArray items {sentinel};
    int exists = 7;
    int deleted = 7;
    int cancelled = -1;
    QString message;
    const int rc = Session().GetSubItems(
        QStringLiteral("$/Sample"), 0, false, true, true, items, exists, deleted, cancelled, message);
    EXPECT_EQ(rc, 11002);
    EXPECT_EQ(message, QStringLiteral("Malformed reply from server"));
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(exists, 7);
    EXPECT_FALSE(Session().IsBusy());
    EXPECT_FALSE(Session().IsConnected());

    ASSERT_EQ(Session().GetSubItems(QStringLiteral("$/Sample"), 0, false, true, true, items, exists, deleted,
                  cancelled, message),
        0)
        << message.toStdString();
    EXPECT_GT(items.size(), 3u);
}

const MalformedCase MalformedCases[] = {
    {"HugeLength", Protocol::Plain, Fault::MalformedReply(20, Fault::Malformed::HugeLength)},
    {"BadCompressedBody", Protocol::Plain, Fault::MalformedReply(20, Fault::Malformed::BadCompressedBody)},
    {"WrongOriginalLength", Protocol::Plain,
        Fault::MalformedReply(20, Fault::Malformed::WrongOriginalLength)},
    {"TruncatedField", Protocol::Plain, Fault::Truncate(20, 3)},
    {"TruncatedFieldSsl", Protocol::Ssl, Fault::Truncate(20, 40)},
    {"PartialCipherBlock", Protocol::Blowfish,
        Fault::MalformedReply(20, Fault::Malformed::PartialCipherBlock)},
    {"HugeLengthBlowfish", Protocol::Blowfish, Fault::MalformedReply(20, Fault::Malformed::HugeLength)},
};

INSTANTIATE_TEST_SUITE_P(Faults, MalformedReplyTest, ::testing::ValuesIn(MalformedCases),
    [](const auto& info) { return std::string(info.param.name); });

// Counts that the body cannot hold are refused before anything is sized by them.
TEST_F(RequestFrameTest, ListCountBeyondTheBodyIsMalformed)
{
    StartServer(Protocol::Plain);
    OpenSession();
    testserver::ScriptedReply reply;
    reply.data = testserver::FieldWriter().Bool(true).Bool(false).Int64(3).Int32(0x7FFFFFFF).Data();
    Server().ScriptReply(20, reply);
    CServerItemInfoArray items = Sentinel();
    int cancelled = -1;
    QString message;
    EXPECT_EQ(ListDocs(items, cancelled, message), 11002);
    EXPECT_EQ(items.size(), 1u);

    reply.data = testserver::FieldWriter().Bool(true).Bool(false).Int64(3).Int32(-1).Data();
    Server().ScriptReply(20, reply);
    EXPECT_EQ(ListDocs(items, cancelled, message), 11002);
}

TEST_F(RequestFrameTest, ResultCheckReportsACancelAndClearsIt)
{
    StartServer(Protocol::Plain);
    OpenSession();
    Session().SetCancel();
    int cancelled = 0;
    QString message;
    EXPECT_FALSE(Session().CheckRequestResult(0, QStringLiteral("Completed"), cancelled, message));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(message, QStringLiteral("Canceled"));
    EXPECT_FALSE(Session().IsCanceled());
    EXPECT_FALSE(Session().IsConnected());

    cancelled = 0;
    EXPECT_TRUE(Session().CheckRequestResult(0, QStringLiteral("Completed"), cancelled, message));
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(Session().CheckRequestResult(17, QStringLiteral("No."), cancelled, message));
    EXPECT_EQ(message, QStringLiteral("No."));
}

TEST_F(RequestFrameTest, KeepAliveIsSentOnlyWhenSwitchedOn)
{
    StartServer(Protocol::Plain);
    OpenSession();
    Server().ClearRecords();
    Session().CheckConnection();
    Session().SetCheckSocketFlag(1);
    Session().CheckConnection();
    ASSERT_TRUE(Server().WaitForFrames(1));
    EXPECT_EQ(Commands(), std::vector<int32_t> {8});
    EXPECT_TRUE(Session().IsConnected());
    Session().SetCheckSocketFlag(0);
}

TEST_F(RequestFrameTest, RequestsBeforeAnyLoginFailWithoutAHang)
{
    int exists = 0;
    int cancelled = -1;
    QString message;
    EXPECT_EQ(Session().ItemExists(QStringLiteral("$/"), 0, false, exists, cancelled, message), 11005);
    EXPECT_EQ(message, QStringLiteral("Not connected to a server. Please connect first."));
    EXPECT_FALSE(Session().IsBusy());
}

} // namespace

namespace {

// A connection cut at any point of a reply, in any mode: a transport failure, no hang, and the next
// request gets through on a new connection.
class CutReplyTest : public SessionFixtureWithParam<int>
{ };

TEST_P(CutReplyTest, EveryCutFailsCleanlyAndTheNextRequestRecovers)
{
    StartServer(GetParam());
    OpenSession();
    for (const int64_t bytes : {0, 6, 12, 13, 40}) {
        SCOPED_TRACE(bytes);
        Server().InjectFault(Fault::CloseAfter(115, bytes));
        int exists = 7;
        int cancelled = -1;
        QString message;
        const int rc = Session().ItemExists(QStringLiteral("$/Docs"), 0, false, exists, cancelled, message);
        EXPECT_TRUE(rc == 11001 || rc == 11002) << rc << " " << message.toStdString();
        EXPECT_EQ(exists, 7);
        EXPECT_FALSE(Session().IsBusy());
        ASSERT_EQ(Session().ItemExists(QStringLiteral("$/Docs"), 0, false, exists, cancelled, message), 0)
            << message.toStdString();
        EXPECT_EQ(exists, 1);
    }
}

// A reply no request asked for, right behind the one asked for: the next request does not take it for
// its own answer (before, it failed with the stray reply's empty text, and every later request read
// the answer of the one before). It fails with the line that says the replies are out of step, the
// connection is closed, and the request after it connects again and gets its own answer.
TEST_P(CutReplyTest, AReplyNoRequestAskedForFailsTheNextRequestAndTheSessionConnectsAgain)
{
    StartServer(GetParam());
    OpenSession();
    Server().InjectFault(Fault::UnaskedReplyAfter(115, 7, QString()));
    int exists = 7;
    int cancelled = -1;
    QString message;
    ASSERT_EQ(Session().ItemExists(QStringLiteral("$/Docs"), 0, false, exists, cancelled, message), 0)
        << message.toStdString();
    EXPECT_EQ(exists, 1);

    exists = 7;
    EXPECT_EQ(Session().ItemExists(QStringLiteral("$/Nothing"), 0, false, exists, cancelled, message),
        SessionResult::MalformedReply);
    EXPECT_EQ(message, SessionText::RepliesOutOfStep());
    EXPECT_EQ(exists, 7);
    EXPECT_FALSE(Session().IsConnected());
    EXPECT_FALSE(Session().IsBusy());

    ASSERT_EQ(Session().ItemExists(QStringLiteral("$/Nothing"), 0, false, exists, cancelled, message), 0)
        << message.toStdString();
    EXPECT_EQ(exists, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, CutReplyTest,
    ::testing::Values(int(Protocol::Plain), int(Protocol::Blowfish), int(Protocol::Ssl)),
    [](const auto& info) {
        return std::string(info.param == 0 ? "Plain" : info.param == 1 ? "Blowfish" : "Ssl");
    });

} // namespace
