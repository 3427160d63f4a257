// A check in that stops part way, through the progress runner against the loopback server: Cancel
// pressed just as the answer of one of its requests is read, or the check-in request itself failing.
// No file the run did not check in has a row that reads as done, nothing more is sent once the
// server's success was kept, and the server keeps what it holds.
#include "connection/transport_result.h"
#include "operations/operation_result_codes.h"
#include "tests/server/request_context.h"
#include "working_copy_fixture.h"

namespace {

constexpr int32_t CmdGetFiles = 35;
constexpr int32_t CmdUndoCheckOut = 38;
constexpr int32_t CmdCheckInStart = 39;
constexpr int32_t CmdCheckIn = 40;

class CheckInStopTest : public WorkingCopyFixture
{
protected:
    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        ASSERT_EQ(Refresh(QStringLiteral("$/"), 1), 0);
        Session().GetDirectoryCache().SetWorkingFolder(QStringLiteral("$/Sample"), Work());
        Session().GetDirectoryCache().SetWorkingFolder(
            QStringLiteral("$/Sample/src"), Work(QStringLiteral("src")));
        // README.txt and util.h checked out with their local copies.
        int c = 0;
        QString m;
        COperationResultArray rows;
        ASSERT_EQ(m_runner->CheckOutFiles(
                      {kReadme, kUtil}, {0, 0}, 0, {readme, util}, 0, QString(), 0, {}, c, m, rows),
            0)
            << m.toStdString();
        m_output.lines.clear();
        Server().ClearRecords();
    }

    void TearDown() override
    {
        Session().cancelAfterReply = nullptr;
        WorkingCopyFixture::TearDown();
    }

    // The server answers command as usual, and the user presses Cancel once that answer was read.
    void CancelAfterReplyOf(int32_t command)
    {
        m_cancelAfterReply = std::make_unique<CancelAfterReply>(Port());
        Session().cancelAfterReply = m_cancelAfterReply.get();
        testserver::DispatchTable table;
        testserver::RegisterItemChangeHandlers(table);
        testserver::RegisterGetHandlers(table);
        ASSERT_TRUE(table.contains(command));
        Server().SetHandler(command,
            [handler = table[command], watch = m_cancelAfterReply.get()](
                testserver::RequestContext& ctx, testserver::Reply& reply) {
                handler(ctx, reply);
                watch->ServerAnswered();
            });
    }

    int CheckIn(int unchangedOption)
    {
        QString m;
        return m_runner->CheckInFiles({kReadme, kUtil}, {0, 0}, 0, {readme, util}, 0, 0, 1, 0, 1, 0,
            unchangedOption, QStringLiteral("late"), cancelled, m, rows);
    }

    QByteArray ServerBody(const QString& path)
    {
        QByteArray body;
        Server().EditRepository(
            [&](testserver::Repository& repo) { body = repo.FindPath(path)->Latest().body; });
        return body;
    }

    const COperationResult& Row(const QString& path) const
    {
        for (const COperationResult& row : rows)
            if (row.path.Text() == path)
                return row;
        static const COperationResult none {QStringLiteral("<none>"), 0, 0, -1, {}};
        return none;
    }

    std::unique_ptr<CancelAfterReply> m_cancelAfterReply;
    int cancelled = -1;
    COperationResultArray rows;
    const QString kReadme = QStringLiteral("$/Sample/README.txt");
    const QString kUtil = QStringLiteral("$/Sample/src/util.h");
    const QString readme = Work(QStringLiteral("README.txt"));
    const QString util = Work(QStringLiteral("src/util.h"));
};

// README.txt is changed, util.h is not and is undone first; Cancel comes with the undo's answer. The
// undo is the server's and is applied; the check in is never sent, and README.txt stays checked out.
TEST_F(CheckInStopTest, ACancelKeptWithTheUndoSendsNoCheckIn)
{
    WriteFile(readme, "Changed readme.\r\n");
    const QByteArray readmeBefore = ServerBody(kReadme);
    CancelAfterReplyOf(CmdUndoCheckOut);

    EXPECT_EQ(CheckIn(Answer::No), OperationResult::ItemsFailed);
    EXPECT_EQ(cancelled, 0) << "the cancel came too late to stop the undo";

    ASSERT_TRUE(m_cancelAfterReply->Fired());
    EXPECT_EQ(Requests(CmdCheckInStart), 0);
    EXPECT_EQ(Requests(CmdCheckIn), 0);
    EXPECT_EQ(ServerBody(kReadme), readmeBefore);
    EXPECT_TRUE(ServerCheckOut(IdOf(kReadme), QStringLiteral("admin")).has_value());
    EXPECT_FALSE(ServerCheckOut(IdOf(kUtil), QStringLiteral("admin")).has_value());
    EXPECT_EQ(Row(kReadme).result, TransportResult::Canceled);
    EXPECT_EQ(Row(kReadme).message, OperationText::Canceled());
    EXPECT_EQ(Row(kReadme).done, 0);
    EXPECT_EQ(Row(kUtil).result, 0) << "its undo was done";
    EXPECT_EQ(Row(kUtil).done, 0) << "undone, not checked in";
    EXPECT_EQ(Cached(kReadme).CheckOutUsers(), QStringLiteral("admin"));
    EXPECT_TRUE(Cached(kUtil).CheckOutUsers().isEmpty());
    EXPECT_EQ(ReadAll(readme), QByteArray("Changed readme.\r\n"));
    EXPECT_FALSE(HasLine(QStringLiteral("Check in files completed"), 1));
    ASSERT_FALSE(m_output.lines.empty());
    EXPECT_EQ(m_output.lines.back(), std::make_pair(OperationText::DoneAlthoughCanceled(), 1));
}

// Somebody checked in a newer README.txt, so it is merged first; Cancel comes with the answer to the
// request for the two versions. The run stops: README.txt and util.h, queued after it, are not
// checked in, and their rows say so.
TEST_F(CheckInStopTest, ACancelWithTheMergeVersionsLeavesNoRowAsCheckedIn)
{
    Server().EditRepository([this](testserver::Repository& repo) {
        repo.AddVersion(repo.FindPath(kReadme)->id, QStringLiteral("alice"), QStringLiteral("newer"),
            "Newer readme.\r\n");
    });
    WriteFile(readme, "Mine.\r\n");
    WriteFile(util, "// mine\r\n");
    const QByteArray utilBefore = ServerBody(kUtil);
    CancelAfterReplyOf(CmdGetFiles);

    EXPECT_NE(CheckIn(Answer::NotDecided), 0);

    ASSERT_TRUE(m_cancelAfterReply->Fired());
    EXPECT_EQ(Requests(CmdCheckIn), 0);
    ASSERT_EQ(rows.size(), 2u);
    for (const COperationResult& row : rows) {
        SCOPED_TRACE(row.path.Text().toStdString());
        EXPECT_NE(row.result, 0) << row.message.toStdString();
        EXPECT_EQ(row.done, 0);
        EXPECT_TRUE(ServerCheckOut(IdOf(row.path.Text()), QStringLiteral("admin")).has_value());
    }
    EXPECT_EQ(ServerBody(kReadme), QByteArray("Newer readme.\r\n"));
    EXPECT_EQ(ServerBody(kUtil), utilBefore);
    EXPECT_EQ(ReadAll(readme), QByteArray("Mine.\r\n"));
    EXPECT_FALSE(HasLine(QStringLiteral("Check in files completed"), 1));
    ASSERT_FALSE(m_output.lines.empty());
    EXPECT_EQ(m_output.lines.back().second, 0);
}

// The check-in request itself fails after the bodies were sent: refused, or its answer cut off once
// the server made the versions. The run cannot tell which files the server took, so no row reads as
// checked in: each takes the request's failure, and the run does not end "completed".
TEST_F(CheckInStopTest, ACheckInRequestThatFailsAfterTheBodiesLeavesNoRowAsCheckedIn)
{
    using testserver::Fault;
    struct Case
    {
        const char* name;
        Fault fault;
        bool serverTookThem; // the server made the new versions before its answer was lost
    };
    const Case cases[] = {
        {"refused", Fault::RefuseWith(CmdCheckIn, 106, QStringLiteral("Not now.")), false},
        {"answer cut off", Fault::CloseAfter(CmdCheckIn, 0), true},
    };
    WriteFile(readme, "Changed readme.\r\n");
    WriteFile(util, "// changed\r\n");
    const QByteArray readmeBefore = ServerBody(kReadme);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server().ClearRecords();
        m_output.lines.clear();
        rows.clear();
        Server().InjectFault(c.fault);

        EXPECT_NE(CheckIn(Answer::No), 0);

        EXPECT_EQ(Requests(CmdCheckIn), 1) << "the bodies were sent and the request made";
        ASSERT_EQ(rows.size(), 2u);
        for (const COperationResult& row : rows) {
            SCOPED_TRACE(row.path.Text().toStdString());
            EXPECT_NE(row.result, 0) << row.message.toStdString();
            EXPECT_FALSE(row.message.isEmpty());
            EXPECT_EQ(row.done, 0);
        }
        EXPECT_EQ(ServerBody(kReadme), c.serverTookThem ? QByteArray("Changed readme.\r\n") : readmeBefore);
        EXPECT_EQ(ReadAll(readme), QByteArray("Changed readme.\r\n"));
        EXPECT_FALSE(HasLine(QStringLiteral("Check in files completed"), 1));
        ASSERT_FALSE(m_output.lines.empty());
        EXPECT_EQ(m_output.lines.back().second, 0);
    }
}

} // namespace
