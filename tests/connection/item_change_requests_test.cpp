/*
 * Runs the session's item-changing requests against the test server, from delete, move and pin to
 * rename, rollback and purge. Each test calls StartAndOpen() first, issues requests through
 * Session(), and then checks the returned result and the outputs passed by reference, and at times
 * the request the server recorded. Replies come from the server's own repository unless a test
 * scripts one or injects a fault for a command number. In the multi-row requests a refused row
 * carries its own error while the call as a whole still returns 0.
 */
#include "request_test_support.h"
#include "tests/server/server_results.h"

#include <algorithm>

namespace {

using testserver::Fault;
using testserver::FieldWriter;
using testserver::ScriptedReply;

class ItemChangeRequestsTest : public RequestsFixture
{
protected:
    // The default result and message are marks. A row that still holds -9 and "untouched" after a
    // call was not written by the session, which a default of 0 could not tell apart from success.
    static CItemRequestRow Row(const char* path, int32_t result = -9, const char* message = "untouched")
    {
        CItemRequestRow row;
        row.path = QString::fromUtf8(path);
        row.result = result;
        row.message = QString::fromUtf8(message);
        return row;
    }
    // GoogleTest builds a new fixture object for each test, so these outputs never carry over from
    // one test to the next.
    int cancelled = -1;
    QString message;
};

TEST_F(ItemChangeRequestsTest, DeleteReportsEachRowAndTheRefusedOne)
{
    StartAndOpen();
    CItemRequestRowArray rows {Row("$/Sample/README.txt"), Row("$/Sample/none.txt"), Row("$/Docs/guide.txt")};
    // The missing middle row does not fail the call: 0 is the result of the request, and each
    // row's outcome is in the row.
    ASSERT_EQ(Session().DeleteItem(rows, true, cancelled, message), 0) << message.toStdString();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].result, 0);
    EXPECT_EQ(rows[1].result, testserver::results::ItemNotFound);
    EXPECT_EQ(rows[1].message, QStringLiteral("$/Sample/none.txt does not exist."));
    EXPECT_EQ(rows[2].result, 0);
    auto sent = LastRequest(86);
    ASSERT_TRUE(sent);
    // Each read takes the next field, so these must stay in wire order: the flag first, then the
    // row count.
    EXPECT_TRUE(sent->Bool()) << "destroy permanently goes first";
    EXPECT_EQ(sent->Int32(), 3);

    // Destroyed for good: nothing left to recover.
    CRecoverItemRowArray recover(1);
    recover[0].path = QStringLiteral("$/Docs/guide.txt");
    ASSERT_EQ(Session().RecoverItem(recover, cancelled, message), 0);
    EXPECT_EQ(recover[0].result, testserver::results::ItemNotFound);
}

TEST_F(ItemChangeRequestsTest, RefusedRequestLeavesTheRowsAsTheyWere)
{
    StartAndOpen();
    // The fault is tied to command 86, the one DeleteItem sends. Its 55 must come back as the
    // call's result and its text in message, with nothing copied into the rows.
    Server().InjectFault(Fault::RefuseWith(86, 55, QStringLiteral("No rights")));
    CItemRequestRowArray rows {Row("$/Sample/README.txt"), Row("$/Docs/guide.txt")};
    EXPECT_EQ(Session().DeleteItem(rows, false, cancelled, message), 55);
    EXPECT_EQ(message, QStringLiteral("No rights"));
    for (const CItemRequestRow& row : rows) {
        EXPECT_EQ(row.result, -9);
        EXPECT_EQ(row.message, QStringLiteral("untouched"));
    }
}

TEST_F(ItemChangeRequestsTest, MoveReplyWithFewerEntriesLeavesTheRestMoreIsMalformed)
{
    StartAndOpen();
    FieldWriter fewer;
    // One 64-bit value, an entry count of 1, then a single result and text pair. With two rows
    // sent, the 7 lands in the first and the second keeps its -9.
    fewer.Int64(9).Int32(1).Int32(7).String(QStringLiteral("first only"));
    Server().ScriptReply(7, ScriptedReply {0, QStringLiteral("Completed"), fewer.Data(), std::nullopt});
    CItemRequestRowArray rows {Row("$/Sample/a"), Row("$/Sample/b")};
    ASSERT_EQ(Session().MoveItem(QStringLiteral("$/Docs"), 0, false, rows, {}, cancelled, message), 0);
    EXPECT_EQ(rows[0].result, 7);
    EXPECT_EQ(rows[0].message, QStringLiteral("first only"));
    EXPECT_EQ(rows[1].result, -9);

    // Two rows are sent, so 3 is one entry too many and -1 is no count at all. Three full entries
    // follow in both cases, so it is the count that gets refused and not a lack of data.
    for (int32_t count : {3, -1}) {
        FieldWriter more;
        more.Int64(9).Int32(count);
        for (int i = 0; i < 3; ++i)
            more.Int32(0).String(QStringLiteral("ok"));
        Server().ScriptReply(7, ScriptedReply {0, QStringLiteral("Completed"), more.Data(), std::nullopt});
        CItemRequestRowArray two {Row("$/Sample/a"), Row("$/Sample/b")};
        // The first pass ends with the session disconnected, and nothing here reopens it. The
        // second pass therefore also relies on a new request reaching the server again after a
        // malformed reply.
        EXPECT_EQ(Session().MoveItem(QStringLiteral("$/Docs"), 0, false, two, {}, cancelled, message),
            SessionResult::MalformedReply)
            << count;
        EXPECT_EQ(message, QStringLiteral("Malformed reply from server"));
        ASSERT_EQ(two.size(), 2u);
        EXPECT_EQ(two[0].result, -9);
        EXPECT_FALSE(Session().IsBusy());
        EXPECT_FALSE(Session().IsConnected());
    }
}

TEST_F(ItemChangeRequestsTest, UndoCheckOutFillsRowsAndClearsTheCheckOut)
{
    StartAndOpen();
    CCheckInUndoRowArray none;
    int zeroed = 5;
    QStringList paths {QStringLiteral("kept")};
    // An empty row array returns 1 before anything is sent, so zeroed keeps its 5.
    EXPECT_EQ(Session().UndoCheckOut(none, zeroed, paths, cancelled, message), 1);
    EXPECT_EQ(zeroed, 5);
    // This also needs StartAndOpen() to leave no recorded frames behind, since frames from opening
    // the session would count here too.
    EXPECT_TRUE(Server().ReceivedFrames().empty()) << "nothing is sent for no rows";

    CCheckInUndoRowArray rows(2);
    rows[0].path = QStringLiteral("$/Sample/README.txt");
    rows[0].itemId = m_readme;
    rows[0].idFlag = 1;
    rows[1].path = QStringLiteral("$/Docs/guide.txt");
    ASSERT_EQ(Session().UndoCheckOut(rows, zeroed, paths, cancelled, message), 0) << message.toStdString();
    // On success the outputs are overwritten: zeroed goes from 5 to 0, and the "kept" entry
    // disappears from paths.
    EXPECT_EQ(zeroed, 0);
    EXPECT_EQ(rows[0].result, 0);
    EXPECT_EQ(rows[0].value, 1u) << "version";
    EXPECT_EQ(rows[0].size, 45u);
    EXPECT_TRUE(rows[0].text.isEmpty()) << "nobody has it checked out any more";
    EXPECT_EQ(rows[1].result, testserver::results::ServerError) << "not checked out by this user";
    EXPECT_TRUE(paths.isEmpty());

    CServerItemInfoArray items;
    int exists = 0, deleted = 0;
    // Listing the project again shows that the check-out is gone from the server's repository and
    // not just from the returned row.
    ASSERT_EQ(Session().GetSubItems(QStringLiteral("$/Sample"), 0, false, false, false, items, exists,
                  deleted, cancelled, message),
        0);
    const auto readme = std::find_if(items.begin(), items.end(),
        [](const CServerItemInfo& item) { return item.name == QLatin1String("README.txt"); });
    // This has to be an ASSERT, because the next line dereferences the iterator.
    ASSERT_NE(readme, items.end()) << "the listing of $/Sample holds README.txt";
    EXPECT_TRUE(readme->CheckOutUsers().isEmpty());
}

TEST_F(ItemChangeRequestsTest, CreateProjectThatExistsStillReadsTheId)
{
    StartAndOpen();
    uint64_t id = 0;
    int exists = -1;
    // The lower-case "sample" matches the existing $/Sample, so names are compared without regard
    // to case. That is no error: the call returns 0, sets exists to 1 and yields the id of the
    // project already there.
    ASSERT_EQ(Session().CreateProject(QStringLiteral("$/"), 0, false, QStringLiteral("sample"), {}, id,
                  exists, cancelled, message),
        0);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(id, m_sample);
    // id still holds m_sample from the call above, so the later inequality shows that it was
    // overwritten with the new project's id.
    ASSERT_EQ(Session().CreateProject(QStringLiteral("$/Sample"), m_sample, true, QStringLiteral("lib"),
                  QStringLiteral("libraries"), id, exists, cancelled, message),
        0);
    EXPECT_EQ(exists, 0);
    EXPECT_NE(id, m_sample);
}

TEST_F(ItemChangeRequestsTest, PinUnpinAndPinById)
{
    StartAndOpen();
    QString path;
    uint64_t remote = 0, checkIn = 0, size = 0, version = 0;
    int type = -1;
    // The guide has two versions. Pinning it to version 1 makes the size and version outputs
    // describe that version and not the latest.
    ASSERT_EQ(
        Session().PinItemById(m_guide, 1, path, remote, checkIn, size, type, version, cancelled, message), 0);
    EXPECT_EQ(path, QStringLiteral("$/Docs/guide.txt"));
    EXPECT_EQ(type, 1) << "pinned";
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(size, 14u) << "the first version's size";
    auto sent = LastRequest(109);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Int64(), m_guide);
    EXPECT_EQ(sent->Int64(), 1u);
    EXPECT_EQ(sent->Remaining(), 0) << "no path and no id flag";

    QString users = QStringLiteral("x");
    QStringList groups {QStringLiteral("x")};
    // Unpinning returns the file to its latest version, so version goes from 1 to 2 and type from
    // 1 to 0. The "x" marks show that both lists are replaced even when there is nothing to put in
    // them.
    ASSERT_EQ(Session().UnpinItem(QStringLiteral("$/Docs/guide.txt"), 0, false, version, path, remote,
                  checkIn, size, type, users, groups, cancelled, message),
        0);
    EXPECT_EQ(version, 2u);
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(users.isEmpty());
    EXPECT_TRUE(groups.isEmpty());
    // Unpinning twice is refused by the server, and version keeps the 2 from the successful call.
    EXPECT_EQ(Session().UnpinItem(QStringLiteral("$/Docs/guide.txt"), 0, false, version, path, remote,
                  checkIn, size, type, users, groups, cancelled, message),
        testserver::results::ServerError);
    EXPECT_EQ(message, QStringLiteral("$/Docs/guide.txt is not pinned."));
    EXPECT_EQ(version, 2u) << "kept";
}

TEST_F(ItemChangeRequestsTest, RenameOfASharedFileListsItsCopies)
{
    StartAndOpen();
    CShareFileItemArray share(1);
    share[0].path = QStringLiteral("$/Sample/README.txt");
    QStringList groups;
    // Sharing comes first so that one file is reachable under two projects, which gives the rename
    // a second copy to report.
    ASSERT_EQ(Session().ShareFiles(
                  share, QStringLiteral("$/Docs"), 0, false, false, {}, groups, cancelled, message),
        0);
    uint64_t version = 0;
    ASSERT_EQ(Session().RenameItem(QStringLiteral("$/Docs/README.txt"), 0, false, QStringLiteral("Intro.txt"),
                  version, groups, cancelled, message),
        0);
    EXPECT_EQ(version, 2u);
    // The list holds the paths from before the rename, the one named in the request first and the
    // other copy after it, and ends with an empty string.
    EXPECT_EQ(groups,
        (QStringList {QStringLiteral("$/Docs/README.txt"), QStringLiteral("$/Sample/README.txt"), {}}));
    QStringList rolled {QStringLiteral("x")};
    // The path used here exists only because renaming the $/Docs copy also renamed the one in
    // $/Sample. The request's own path again leads the list.
    ASSERT_EQ(
        Session().Rollback(QStringLiteral("$/Sample/Intro.txt"), 0, false, 1, {}, rolled, cancelled, message),
        0);
    EXPECT_EQ(
        rolled, (QStringList {QStringLiteral("$/Sample/Intro.txt"), QStringLiteral("$/Docs/Intro.txt"), {}}));
}

TEST_F(ItemChangeRequestsTest, PurgeAndRecoverFillTheirRows)
{
    StartAndOpen();
    CRecoverItemRowArray recover(1);
    // The file starts out deleted. It is recovered, then deleted again without the destroy flag,
    // because PurgeItem accepts only deleted items; the steps depend on this order.
    recover[0].path = QStringLiteral("$/Sample/old.txt");
    ASSERT_EQ(Session().RecoverItem(recover, cancelled, message), 0);
    EXPECT_EQ(recover[0].result, 0);
    EXPECT_EQ(recover[0].isProject, 0);
    EXPECT_EQ(recover[0].size, 5u);
    EXPECT_EQ(recover[0].version, 1u);

    CItemRequestRowArray del {Row("$/Sample/old.txt")};
    ASSERT_EQ(Session().DeleteItem(del, false, cancelled, message), 0);
    CPurgeItemRowArray purge(2);
    purge[0].path = QStringLiteral("$/Sample/old.txt");
    // README.txt is live, so its row is refused while the row before it is still purged.
    purge[1].path = QStringLiteral("$/Sample/README.txt");
    ASSERT_EQ(Session().PurgeItem(purge, cancelled, message), 0);
    EXPECT_EQ(purge[0].result, 0);
    EXPECT_EQ(purge[1].result, testserver::results::ItemNotFound);
    EXPECT_EQ(purge[1].message, QStringLiteral("$/Sample/README.txt is not a deleted item."));
}

} // namespace
