#include "request_test_support.h"
#include "tests/server/server_results.h"

namespace {

using testserver::Fault;
using testserver::FieldWriter;
using testserver::ScriptedReply;

class HistoryRequestsTest : public RequestsFixture
{
protected:
    static CHistoryEntryArray Sentinel()
    {
        CHistoryEntry e;
        e.comment = QStringLiteral("sentinel");
        return {e};
    }
    int cancelled = -1;
    QString message;
};

TEST_F(HistoryRequestsTest, ProjectQueryGoesOutFieldByField)
{
    StartAndOpen();
    const CHistorySortKeyArray sort {{CHistorySortKey::ActionDate, 0}, {CHistorySortKey::User, 1}};
    const uint64_t from = testserver::FileTimeFromUtc(2024, 3, 1);
    const uint64_t to = testserver::FileTimeFromUtc(2024, 3, 2, 23, 59, 59);
    CHistoryEntryArray entries;
    ASSERT_EQ(Session().GetProjectHistory(QStringLiteral("$/Docs"), 0, false, true, {}, {}, {}, 0xE49FF, true,
                  QString(), sort, 0, entries, cancelled, message, from, to),
        0)
        << message.toStdString();
    auto sent = LastRequest(33);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->String(), QStringLiteral("$/Docs"));
    EXPECT_EQ(sent->Int64(), 0u);
    EXPECT_FALSE(sent->Bool());
    EXPECT_TRUE(sent->Bool()) << "recursive";
    EXPECT_EQ(sent->Int32(), 0) << "no users";
    EXPECT_EQ(sent->Int32(), 0) << "no extensions";
    EXPECT_EQ(sent->Int32(), 0) << "no substrings";
    EXPECT_EQ(sent->Int32(), 0xE49FF);
    EXPECT_TRUE(sent->Bool());
    EXPECT_EQ(sent->String(), QString());
    ASSERT_EQ(sent->Int32(), 2);
    EXPECT_EQ(sent->Int32(), 2);
    EXPECT_FALSE(sent->Bool());
    EXPECT_EQ(sent->Int32(), 1);
    EXPECT_TRUE(sent->Bool());
    EXPECT_EQ(sent->Time(), from);
    EXPECT_EQ(sent->Time(), to);
    EXPECT_EQ(sent->Int32(), 0) << "reserved, after the times";
    EXPECT_EQ(sent->Remaining(), 0);

    // Only entries with a comment, within the two days.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].actionCode, 0x8);
    EXPECT_EQ(entries[0].comment, QStringLiteral("Expanded the guide"));
    EXPECT_EQ(entries[0].user, QStringLiteral("alice"));
    EXPECT_EQ(entries[0].version, 2u);
    EXPECT_EQ(entries[0].itemName, QStringLiteral("guide.txt"));

    ASSERT_EQ(Session().GetProjectHistory(QStringLiteral("$/Docs"), 0, false, true, {}, {}, {}, 0xE49FF,
                  false, QString(), sort, 0, entries, cancelled, message, from, to),
        0);
    ASSERT_EQ(entries.size(), 3u) << "the project and the file created, the file checked in";
    EXPECT_EQ(entries[0].actionCode, 0x8) << "newest first";
}

TEST_F(HistoryRequestsTest, FileHistoryReadsTheExtraValueAndEmptiesOnCountZero)
{
    StartAndOpen();
    int extra = -1;
    CHistoryEntryArray entries = Sentinel();
    ASSERT_EQ(
        Session().GetFileHistory(QStringLiteral("$/Docs/guide.txt"), m_guide, true, {QStringLiteral("bob")},
            0x60000, false, {}, {}, 0, extra, entries, cancelled, message, 0, 0),
        0);
    EXPECT_EQ(extra, 2);
    EXPECT_TRUE(entries.empty()) << "bob did nothing";
    auto sent = LastRequest(32);
    ASSERT_TRUE(sent);
    sent->String();
    sent->Int64();
    EXPECT_TRUE(sent->Bool());
    ASSERT_EQ(sent->Int32(), 1);
    EXPECT_EQ(sent->String(), QStringLiteral("bob"));
    EXPECT_EQ(sent->Int32(), 0x60000) << "pin and unpin";

    entries = Sentinel();
    extra = -1;
    EXPECT_EQ(Session().GetFileHistory(QStringLiteral("$/Docs/none.txt"), 0, false, {}, 0xE49FF, false, {},
                  {}, 0, extra, entries, cancelled, message, 0, 0),
        testserver::results::ItemNotFound);
    EXPECT_EQ(extra, -1);
    ASSERT_EQ(entries.size(), 1u) << "a failed reply leaves the array as it was";
    EXPECT_EQ(entries[0].comment, QStringLiteral("sentinel"));
}

TEST_F(HistoryRequestsTest, CountBeyondTheBodyIsMalformed)
{
    StartAndOpen();
    FieldWriter reply;
    reply.Int32(1000000);
    Server().ScriptReply(42, ScriptedReply {0, QStringLiteral("Completed"), reply.Data(), std::nullopt});
    CHistoryEntryArray entries = Sentinel();
    EXPECT_EQ(Session().GetProjectHistoryByDate(
                  QStringLiteral("$/"), 0, false, 0, entries, cancelled, message, 0, 0),
        SessionResult::MalformedReply);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_FALSE(Session().IsBusy());
    ASSERT_EQ(Session().GetProjectHistoryByDate(
                  QStringLiteral("$/"), 0, false, 0, entries, cancelled, message, 0, 0),
        0);
    EXPECT_GE(entries.size(), 7u);
}

} // namespace
