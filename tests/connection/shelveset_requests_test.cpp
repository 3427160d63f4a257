/*
 * Lists and deletes shelvesets through an open session, and checks how the client encodes the id
 * and parses the list. The first two tests use the server's own data and the frames it received;
 * the last one scripts raw replies to request 517 to reach list shapes that must be handled or
 * refused.
 */
#include "request_test_support.h"
#include "tests/server/server_results.h"

namespace {

using testserver::FieldWriter;
using testserver::ScriptedReply;

class ShelvesetRequestsTest : public RequestsFixture
{
protected:
    int cancelled = -1;
    QString message;
};

TEST_F(ShelvesetRequestsTest, ListsAndDeletesAShelveset)
{
    StartAndOpen();
    // Three records are there beforehand, so a size of 1 afterwards shows that the reply replaces
    // the array instead of adding to it.
    CShelvesetRecordArray sets(3);
    ASSERT_EQ(Session().GetShelvesets(QStringLiteral("alice"), sets, cancelled, message), 0);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].shelvesetId, 1);
    EXPECT_EQ(sets[0].name, QStringLiteral("wip"));
    EXPECT_EQ(sets[0].comment, QStringLiteral("Work in progress"));
    EXPECT_EQ(sets[0].date, testserver::FileTimeFromUtc(2024, 3, 3, 9, 0));
    ASSERT_EQ(sets[0].items.size(), 1u);
    EXPECT_EQ(sets[0].items[0].value1, 1);
    EXPECT_EQ(sets[0].items[0].serverPath, QStringLiteral("$/Sample/src/main.cpp"));
    EXPECT_EQ(sets[0].items[0].version, 1u);

    // The step through uint32_t keeps a negative 32-bit id from filling the upper half with ones
    // when it is widened.
    ASSERT_EQ(Session().DeleteShelveset(uint64_t(uint32_t(sets[0].shelvesetId)), cancelled, message), 0);
    EXPECT_EQ(Session().DeleteShelveset(1, cancelled, message), testserver::results::ItemNotFound);
    EXPECT_EQ(message, QStringLiteral("Shelveset 1 does not exist."));
    ASSERT_EQ(Session().GetShelvesets(QStringLiteral("alice"), sets, cancelled, message), 0);
    EXPECT_TRUE(sets.empty());
}

TEST_F(ShelvesetRequestsTest, IdSevenGoesOutAsASixtyFourBitValue)
{
    StartAndOpen();
    Session().DeleteShelveset(7, cancelled, message);
    const auto frames = Server().ReceivedFrames();
    ASSERT_EQ(frames.size(), 1u);
    // The first 6 bytes come before the arguments. In plain big-endian order the 07 would be the
    // last byte; here it ends the first half.
    EXPECT_EQ(frames[0].body.mid(6), QByteArray("\x00\x00\x00\x07\x00\x00\x00\x00", 8)) << "low half first";
}

TEST_F(ShelvesetRequestsTest, ShelvesetWithoutItemsAndAnItemCountBeyondTheBody)
{
    StartAndOpen();
    FieldWriter empty;
    // One shelveset with id 9; the closing 0 is its item count.
    empty.Int32(1)
        .Int32(9)
        .String(QStringLiteral("bob"))
        .String(QStringLiteral("none"))
        .String({})
        .Time(0)
        .Int32(0);
    Server().ScriptReply(517, ScriptedReply {0, QStringLiteral("Completed"), empty.Data(), std::nullopt});
    CShelvesetRecordArray sets;
    ASSERT_EQ(Session().GetShelvesets(QStringLiteral("bob"), sets, cancelled, message), 0);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(sets[0].items.empty());

    FieldWriter huge;
    // The reply ends right after a count of 50,000,000 items, so the reader must refuse it for
    // lack of bytes.
    huge.Int32(1).Int32(9).String(QStringLiteral("bob")).String({}).String({}).Time(0).Int32(50000000);
    Server().ScriptReply(517, ScriptedReply {0, QStringLiteral("Completed"), huge.Data(), std::nullopt});
    EXPECT_EQ(Session().GetShelvesets(QStringLiteral("bob"), sets, cancelled, message),
        SessionResult::MalformedReply);
    // A reply that fails halfway leaves the caller's array alone, so the record from the first
    // reply is still there.
    ASSERT_EQ(sets.size(), 1u) << "kept as it was";
    EXPECT_EQ(sets[0].name, QStringLiteral("none"));
}

} // namespace
