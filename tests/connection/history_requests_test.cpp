/*
 * Sends history queries to the test server and checks both directions: the fields a request puts
 * on the wire, and the entries its reply is turned into. Requests are read back field by field in
 * the order they were written, so a field left out or added shifts all that follow it. Ordinary
 * replies come from the server's sample project, while a scripted reply stands in for one answer
 * to give the client a malformed body. Failure tests fill the result array with a sentinel entry
 * first, because a failed query must leave the caller's array as it was.
 */
#include "request_test_support.h"
#include "tests/server/server_results.h"

namespace {

using testserver::Fault;
using testserver::FieldWriter;
using testserver::ScriptedReply;

class HistoryRequestsTest : public RequestsFixture
{
protected:
    // One entry that no server reply contains: success has to replace it, even with an empty list,
    // and failure has to keep it.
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
    // The upper bound is the last second of March 2, so that both days are covered in full.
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
    // The flag that keeps only entries with a comment; the second query below turns it off.
    EXPECT_TRUE(sent->Bool());
    EXPECT_EQ(sent->String(), QString());
    // The sort keys go out as a count and then one pair each, in the caller's order: ActionDate as
    // 2 with false, then User as 1 with true.
    ASSERT_EQ(sent->Int32(), 2);
    EXPECT_EQ(sent->Int32(), 2);
    EXPECT_FALSE(sent->Bool());
    EXPECT_EQ(sent->Int32(), 1);
    EXPECT_TRUE(sent->Bool());
    EXPECT_EQ(sent->Time(), from);
    EXPECT_EQ(sent->Time(), to);
    EXPECT_EQ(sent->Int32(), 0) << "reserved, after the times";
    // Nothing may follow the reserved value, so a field added to the request fails here even if
    // all the earlier ones match.
    EXPECT_EQ(sent->Remaining(), 0);

    // Only entries with a comment, within the two days.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].actionCode, 0x8);
    EXPECT_EQ(entries[0].comment, QStringLiteral("Expanded the guide"));
    EXPECT_EQ(entries[0].user, QStringLiteral("alice"));
    EXPECT_EQ(entries[0].version, 2u);
    EXPECT_EQ(entries[0].itemName, QStringLiteral("$/Docs/guide.txt")) << "by its full path";

    // The same query without the comment filter finds four entries where the first found one, so
    // the filter and not the dates removed the other three.
    ASSERT_EQ(Session().GetProjectHistory(QStringLiteral("$/Docs"), 0, false, true, {}, {}, {}, 0xE49FF,
                  false, QString(), sort, 0, entries, cancelled, message, from, to),
        0);
    ASSERT_EQ(entries.size(), 4u) << "the project and the file created, the file added to the project and "
                                     "checked in";
    EXPECT_EQ(entries[0].actionCode, 0x8) << "newest first";
}

TEST_F(HistoryRequestsTest, FileHistoryReadsTheExtraValueAndEmptiesOnCountZero)
{
    StartAndOpen();
    int extra = -1;
    // Starts with an entry in it, so that an empty array afterwards proves it was cleared and not
    // just left alone.
    CHistoryEntryArray entries = Sentinel();
    ASSERT_EQ(
        Session().GetFileHistory(QStringLiteral("$/Docs/guide.txt"), m_guide, true, {QStringLiteral("bob")},
            0x60000, false, {}, {}, 0, extra, entries, cancelled, message, 0, 0),
        0);
    EXPECT_EQ(extra, 2);
    EXPECT_TRUE(entries.empty()) << "bob did nothing";
    auto sent = LastRequest(32);
    ASSERT_TRUE(sent);
    // The path and the number after it are read only to move on to the flag and the user list.
    sent->String();
    sent->Int64();
    EXPECT_TRUE(sent->Bool());
    ASSERT_EQ(sent->Int32(), 1);
    EXPECT_EQ(sent->String(), QStringLiteral("bob"));
    EXPECT_EQ(sent->Int32(), 0x60000) << "pin and unpin";

    entries = Sentinel();
    // Reset, because the query above set it to 2; a failed reply must not write this value either.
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
    // The count is the whole body: a million entries are announced and none follows, so the reply
    // must be refused and not read past its end.
    reply.Int32(1000000);
    Server().ScriptReply(42, ScriptedReply {0, QStringLiteral("Completed"), reply.Data(), std::nullopt});
    CHistoryEntryArray entries = Sentinel();
    EXPECT_EQ(Session().GetProjectHistoryByDate(
                  QStringLiteral("$/"), 0, false, 0, entries, cancelled, message, 0, 0),
        SessionResult::MalformedReply);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_FALSE(Session().IsBusy());
    // The scripted reply served one request, so the same query now gets the real history. That it
    // succeeds shows that the malformed reply did not end the session.
    ASSERT_EQ(Session().GetProjectHistoryByDate(
                  QStringLiteral("$/"), 0, false, 0, entries, cancelled, message, 0, 0),
        0);
    EXPECT_GE(entries.size(), 7u);
}

// An entry names its item by name or by server path; a local or relative path in that place would be
// taken for a place to write to, so the reply is malformed and the entry is named.
TEST_F(HistoryRequestsTest, AnEntryNamingAPathWhereANameBelongsIsMalformed)
{
    StartAndOpen();
    // Builds a reply with one complete entry, in the order the client reads the fields. Only the
    // name changes between cases, so a refusal can come from nothing else; item 77 and version 3
    // are the values the error text has to quote.
    const auto replyWith = [](const QString& name) {
        FieldWriter reply;
        reply.Int32(1);
        reply.Int64(77).String(name).Time(0).Time(0).Int64(5).Bytes(QByteArray(16, '\0'));
        reply.Bool(false).Bool(false).Int64(0).Int64(3).Int64(9).Time(0).Int32(0x8);
        reply.String(QStringLiteral("Checked in")).String(QStringLiteral("alice")).String(QString());
        reply.String(QString()).Bool(false);
        return reply.Data();
    };
    struct Case
    {
        QString name;
        bool accepted;
    };
    // Accepted are a bare name and a server path starting with $/, the root included. That start
    // is not enough by itself, as $/Docs/../../guide.txt is refused for its parent steps, and ..
    // is refused although it has no separator.
    const Case cases[] = {
        {QStringLiteral("guide.txt"), true},
        {QStringLiteral("$/Docs/guide.txt"), true},
        {QStringLiteral("$/"), true},
        {QStringLiteral("/home/alice/.ssh/id_rsa"), false},
        {QStringLiteral("../.config/autostart/evil.desktop"), false},
        {QStringLiteral("sub/guide.txt"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("$/Docs/../../guide.txt"), false},
        {QStringLiteral("C:\\Users\\guide.txt"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Server().ScriptReply(
            42, ScriptedReply {0, QStringLiteral("Completed"), replyWith(c.name), std::nullopt});
        CHistoryEntryArray entries = Sentinel();
        const int result = Session().GetProjectHistoryByDate(
            QStringLiteral("$/"), 0, false, 0, entries, cancelled, message, 0, 0);
        if (c.accepted) {
            EXPECT_EQ(result, 0) << message.toStdString();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].itemName, c.name);
            continue;
        }
        EXPECT_EQ(result, SessionResult::MalformedReply);
        // Entries are counted from 1 in the text, so the first and only one is entry 1.
        EXPECT_TRUE(message.contains(QStringLiteral("history entry 1 (item 77, version 3)")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.name)) << message.toStdString();
        ASSERT_EQ(entries.size(), 1u) << "a refused reply leaves the array as it was";
        EXPECT_EQ(entries[0].comment, QStringLiteral("sentinel"));
    }
    // The reply was read whole: the session goes on.
    CHistoryEntryArray entries;
    // The last case was a refused one and no reply is scripted now, so this query depends on the
    // connection having survived the refusal.
    EXPECT_EQ(Session().GetProjectHistoryByDate(
                  QStringLiteral("$/"), 0, false, 0, entries, cancelled, message, 0, 0),
        0)
        << message.toStdString();
    EXPECT_FALSE(entries.empty());
}

} // namespace
