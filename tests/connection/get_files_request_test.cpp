// The get request's own cancel path, below the transfer layer: a cancel while the server holds back
// its reply ends the request as a cancel and leaves every row as the caller made it.
#include "connection/transport_result.h"
#include "request_test_support.h"
#include "tests/support/event_pump.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>

namespace {

constexpr int32_t CmdGetFiles = 35;

class GetFilesCancelTest : public RequestsFixture
{ };

TEST_F(GetFilesCancelTest, CancelWhileTheReplyIsHeldBackEndsTheRequestAndLeavesTheRows)
{
    StartAndOpen();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    CGetCheckInRowArray rows(1);
    rows[0].serverPath = QStringLiteral("$/Sample/README.txt");
    rows[0].localPath = work.filePath(QStringLiteral("readme.txt"));
    rows[0].version = 3;
    rows[0].result = -1;
    Server().InjectFault(testserver::Fault::DelayReply(CmdGetFiles, 30000));
    std::thread canceller([this] {
        EXPECT_TRUE(WaitUntil([this] {
            const std::vector<int32_t> commands = Server().ReceivedCommands();
            return std::find(commands.begin(), commands.end(), CmdGetFiles) != commands.end();
        }));
        Session().SetCancel();
    });
    int cancelled = -1;
    QString message;
    const int rc = Session().GetFiles(rows, cancelled, message);
    canceller.join();
    EXPECT_EQ(rc, TransportResult::Canceled);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(message, QStringLiteral("Canceled"));
    EXPECT_EQ(rows[0].result, -1);
    EXPECT_EQ(rows[0].version, 3u);
    EXPECT_EQ(rows[0].modificationTime, 0u);
    EXPECT_TRUE(rows[0].message.isEmpty());
    EXPECT_FALSE(QFile::exists(rows[0].localPath));
    EXPECT_FALSE(Session().IsConnected()) << "a cancel drops the connection";
    EXPECT_FALSE(Session().IsBusy());
}

} // namespace
