// The get request end to end against the loopback server, with the operation client's body loops:
// a small set on the main connection, a larger one on the transfer connections, refused rows, the
// closing message, progress and a cancel during the transfer.
#include "connection/file_transfer_manager.h"
#include "tests/operations/recording_session.h"
#include "tests/server/server_results.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace {

constexpr int32_t CmdGetFiles = 35;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray Pattern(int seed, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

// A session that can set the cancel flag when a given output line comes through.
class CancellingSession : public RecordingSession
{
public:
    void TransferOutputMessages(const CRequestResultArray& messages) override
    {
        for (const CRequestResult& entry : messages) {
            if (!cancelOn.isEmpty() && entry.message == cancelOn)
                SetCancel();
            const std::vector<int> progress = Progress();
            progressAtLine[entry.message] = progress.empty() ? -1 : progress.back();
        }
        RecordingSession::TransferOutputMessages(messages);
    }
    QString cancelOn;
    // The bar's value when each line came.
    std::map<QString, int> progressAtLine;
};

class GetFilesRequestTest : public OperationSessionFixture<CancellingSession>
{
protected:
    void SetUp() override
    {
        OperationSessionFixture<CancellingSession>::SetUp();
        StartServer();
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("temp"))));
        Session().SetTempFolder(work.filePath(QStringLiteral("temp")));
        OpenByOperations();
        Session().TakeLines();
        Session().SetProgressRange(0, 100); // the percentages as they are
        Server().ClearRecords();
    }

    CGetCheckInRow Row(const QString& serverPath, const QString& localName, uint64_t version = 0)
    {
        CGetCheckInRow row;
        row.serverPath = serverPath;
        row.localPath = work.filePath(localName);
        row.version = version;
        row.result = -1;
        return row;
    }

    uint64_t AddFile(const QString& path, const QByteArray& body)
    {
        uint64_t id = 0;
        Server().EditRepository([&](testserver::Repository& repo) { id = repo.AddFile(path, body); });
        return id;
    }

    bool HasLine(const std::vector<StatusLine>& lines, const QString& text, int kind)
    {
        return std::find(lines.begin(), lines.end(), StatusLine(text, kind)) != lines.end();
    }

    QTemporaryDir work;
    int cancelled = -1;
    QString message;
};

TEST_F(GetFilesRequestTest, SmallSetArrivesOnTheMainConnectionAndEndsWithTheClosingMessage)
{
    CGetCheckInRowArray rows = {Row(QStringLiteral("$/Sample/README.txt"), QStringLiteral("readme.txt")),
        Row(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide-v1.txt"), 1),
        Row(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"))};
    ASSERT_EQ(Session().GetFiles(rows, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(cancelled, 0);

    EXPECT_EQ(ReadAll(rows[0].localPath), QByteArray("Sample project of the Keystead test server.\r\n"));
    EXPECT_EQ(ReadAll(rows[1].localPath), QByteArray("First draft.\r\n"));
    EXPECT_EQ(ReadAll(rows[2].localPath), QByteArray("Second draft.\r\nWith a second line.\r\n"));
    for (const CGetCheckInRow& row : rows) {
        EXPECT_EQ(row.result, 0) << row.message.toStdString();
        EXPECT_NE(row.modificationTime, 0u);
        EXPECT_NE(row.checkInTime, 0u);
    }
    EXPECT_EQ(rows[1].version, 1u);
    EXPECT_EQ(rows[2].version, 2u); // the latest, as the server sent it

    // Serial: no transfer connection was opened; the request and the body exchange go on the main one.
    EXPECT_EQ(Session().GetTransferManager().OpenConnectionCount(), 0);
    ASSERT_TRUE(Server().WaitForFrames(3));
    const std::vector<int32_t> commands = Commands();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands.front(), CmdGetFiles);
    EXPECT_EQ(commands.back(), 0); // the closing message
    // The last field of the request is the last row's position in the array.
    const QByteArray request = Server().ReceivedFrames().front().body;
    EXPECT_EQ(request.right(4), QByteArray::fromHex("00000002"));
    EXPECT_TRUE(Session().IsConnected());

    const std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_EQ(lines.front(), StatusLine(QStringLiteral("Begin getting files on server..."), 1));
    EXPECT_TRUE(HasLine(lines, QStringLiteral("Getting files on server completed"), 1));
    EXPECT_TRUE(HasLine(lines, QStringLiteral("Begin getting files from server..."), 1));
    EXPECT_EQ(lines.back(), StatusLine(QStringLiteral("Getting files from server completed"), 1));

    // The whole range: 20 after the reply, the transfer within 20..100, 100 at the end.
    const std::vector<int> progress = Session().Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 20);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The line that says the transfer ended never stands beside a bar that has not reached its end.
    EXPECT_EQ(Session().progressAtLine[QStringLiteral("Getting files from server completed")], 100);

    // The session is free for the next request.
    CGetCheckInRowArray again = {Row(QStringLiteral("$/Sample/src/util.h"), QStringLiteral("util.h"))};
    ASSERT_EQ(Session().GetFiles(again, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(ReadAll(again[0].localPath), QByteArray("#pragma once\r\n"));
}

TEST_F(GetFilesRequestTest, LargerSetGoesOverTransferConnectionsWithEveryBodyInPlace)
{
    Session().SetTransferMode(1); // broadband: several workers
    CGetCheckInRowArray rows;
    std::vector<QByteArray> bodies;
    for (int i = 0; i < 14; ++i) {
        const QString path = QStringLiteral("$/Sample/many/f%1.bin").arg(i);
        bodies.push_back(Pattern(i, i % 3 == 0 ? 300000 + i : 2000 + i * 97));
        AddFile(path, bodies.back());
        rows.push_back(Row(path, QStringLiteral("f%1.bin").arg(i)));
    }
    ASSERT_EQ(Session().GetFiles(rows, cancelled, message), 0) << message.toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].result, 0) << i << ": " << rows[i].message.toStdString();
        EXPECT_EQ(ReadAll(rows[i].localPath), bodies[i]) << i;
        EXPECT_EQ(rows[i].version, 1u);
    }
    EXPECT_GT(Session().GetTransferManager().OpenConnectionCount(), 0);
    EXPECT_EQ(Session().Progress().back(), 100);
    EXPECT_TRUE(QDir(work.filePath(QStringLiteral("temp"))).isEmpty());
}

TEST_F(GetFilesRequestTest, RefusedRowsKeepTheServersCodeAndMessageAndAreNotFetched)
{
    CGetCheckInRowArray rows = {Row(QStringLiteral("$/Sample/missing.txt"), QStringLiteral("missing.txt")),
        Row(QStringLiteral("$/Sample/README.txt"), QStringLiteral("readme.txt")),
        Row(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide-v9.txt"), 9)};
    ASSERT_EQ(Session().GetFiles(rows, cancelled, message), 0) << message.toStdString();

    EXPECT_EQ(rows[0].result, testserver::results::ItemNotFound);
    EXPECT_EQ(rows[0].message, QStringLiteral("$/Sample/missing.txt does not exist."));
    EXPECT_EQ(rows[2].result, testserver::results::VersionNotFound);
    EXPECT_EQ(rows[2].message, QStringLiteral("Version 9 of $/Docs/guide.txt does not exist."));
    EXPECT_EQ(rows[1].result, 0);
    EXPECT_FALSE(QFile::exists(rows[0].localPath));
    EXPECT_FALSE(QFile::exists(rows[2].localPath));
    EXPECT_EQ(ReadAll(rows[1].localPath), QByteArray("Sample project of the Keystead test server.\r\n"));

    const std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_TRUE(HasLine(lines,
        QStringLiteral("Getting $/Sample/missing.txt from Vortelian Brimvault Keystead server : "
                       "$/Sample/missing.txt does not exist."),
        0));
    // The step that refused two rows says so: no completion line stands for them.
    EXPECT_TRUE(HasLine(lines, QStringLiteral("Getting files on server failed: 2 of 3 files failed"), 0));
    EXPECT_FALSE(HasLine(lines, QStringLiteral("Getting files on server completed"), 1));
    EXPECT_TRUE(HasLine(lines, QStringLiteral("Getting files from server completed"), 1));
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const StatusLine& l) { return l.second == 0; }), 3);
}

TEST_F(GetFilesRequestTest, AllRowsRefusedStartsNoTransferButStillClosesTheExchange)
{
    CGetCheckInRowArray rows = {Row(QStringLiteral("$/Sample/missing.txt"), QStringLiteral("missing.txt"))};
    ASSERT_EQ(Session().GetFiles(rows, cancelled, message), 0) << message.toStdString();
    EXPECT_NE(rows[0].result, 0);

    ASSERT_TRUE(Server().WaitForFrames(2));
    EXPECT_EQ(Commands(), (std::vector<int32_t> {CmdGetFiles, 0}));
    EXPECT_EQ(Session().Progress(), (std::vector<int> {20, 100}));
    const std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_FALSE(HasLine(lines, QStringLiteral("Begin getting files from server..."), 1));
}

TEST_F(GetFilesRequestTest, EmptyListSendsNothingAndLeavesTheOutputs)
{
    CGetCheckInRowArray rows;
    message = QStringLiteral("as before");
    EXPECT_EQ(Session().GetFiles(rows, cancelled, message), 1);
    EXPECT_EQ(cancelled, -1);
    EXPECT_EQ(message, QStringLiteral("as before"));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(GetFilesRequestTest, CancelDuringTheTransferReturns12007AndDropsTheConnections)
{
    Session().cancelOn = QStringLiteral("Begin getting files from server...");
    CGetCheckInRowArray rows = {Row(QStringLiteral("$/Sample/README.txt"), QStringLiteral("readme.txt"))};
    EXPECT_EQ(Session().GetFiles(rows, cancelled, message), 12007);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(message, QStringLiteral("Canceled"));
    EXPECT_FALSE(Session().IsConnected());
    EXPECT_FALSE(Session().IsCanceled());
    EXPECT_EQ(Session().GetTransferManager().OpenConnectionCount(), 0);
    EXPECT_EQ(rows[0].result, 19000);

    // The next request connects again.
    Session().cancelOn.clear();
    CGetCheckInRowArray again = {Row(QStringLiteral("$/Sample/README.txt"), QStringLiteral("again.txt"))};
    ASSERT_EQ(Session().GetFiles(again, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(ReadAll(again[0].localPath), QByteArray("Sample project of the Keystead test server.\r\n"));
}

// A request that fails as a whole leaves every row as the caller made it and fetches nothing.
struct FailedReplyCase
{
    const char* name;
    testserver::Fault fault;
    int expected; // 0: any non-zero code
    bool connectionDropped;
};

class GetFilesFailedReplyTest : public GetFilesRequestTest,
                                public ::testing::WithParamInterface<FailedReplyCase>
{ };

TEST_P(GetFilesFailedReplyTest, RowsStayAsTheyWereAndTheNextRequestWorks)
{
    Server().InjectFault(GetParam().fault);
    CGetCheckInRowArray rows = {Row(QStringLiteral("$/Sample/README.txt"), QStringLiteral("readme.txt"), 0),
        Row(QStringLiteral("$/Sample/missing.txt"), QStringLiteral("missing.txt"), 3)};
    const int rc = Session().GetFiles(rows, cancelled, message);
    if (GetParam().expected != 0) {
        EXPECT_EQ(rc, GetParam().expected);
    }
    EXPECT_NE(rc, 0);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(Session().IsConnected(), !GetParam().connectionDropped);
    for (const CGetCheckInRow& row : rows) {
        EXPECT_EQ(row.result, -1);
        EXPECT_EQ(row.modificationTime, 0u);
        EXPECT_FALSE(QFile::exists(row.localPath));
    }
    EXPECT_EQ(rows[1].version, 3u);
    EXPECT_FALSE(Session().IsBusy());

    CGetCheckInRowArray again = {Row(QStringLiteral("$/Sample/README.txt"), QStringLiteral("again.txt"))};
    ASSERT_EQ(Session().GetFiles(again, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(ReadAll(again[0].localPath), QByteArray("Sample project of the Keystead test server.\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Replies, GetFilesFailedReplyTest,
    ::testing::Values(
        FailedReplyCase {"Refused",
            testserver::Fault::RefuseWith(CmdGetFiles, 106, QStringLiteral("Nothing for you.")), 106, false},
        FailedReplyCase {"Truncated", testserver::Fault::Truncate(CmdGetFiles, 4), 11002, true},
        FailedReplyCase {"ClosedMidReply", testserver::Fault::CloseAfter(CmdGetFiles, 10), 11001, true}),
    [](const ::testing::TestParamInfo<FailedReplyCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A reply no request asked for, right behind the get's own, where the body was due: the files fail
// with the line that says the server's replies are out of step (before, the stray reply was read as
// a body announcing billions of bytes, "The server sent more bytes than announced"), and the next
// get connects again and gets its files.
TEST_F(GetFilesRequestTest, AReplyNoRequestAskedForWhereTheBodyWasDueFailsAsOutOfStep)
{
    Server().InjectFault(testserver::Fault::UnaskedReplyAfter(CmdGetFiles, 0, QStringLiteral("stray reply")));
    CGetCheckInRowArray rows = {Row(QStringLiteral("$/Sample/README.txt"), QStringLiteral("readme.txt"))};
    Session().GetFiles(rows, cancelled, message);
    EXPECT_NE(rows[0].result, 0);
    EXPECT_EQ(rows[0].message, SessionText::RepliesOutOfStep());
    EXPECT_FALSE(QFile::exists(rows[0].localPath));

    CGetCheckInRowArray again = {Row(QStringLiteral("$/Sample/README.txt"), QStringLiteral("again.txt"))};
    ASSERT_EQ(Session().GetFiles(again, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(ReadAll(again[0].localPath), QByteArray("Sample project of the Keystead test server.\r\n"));
}

} // namespace
