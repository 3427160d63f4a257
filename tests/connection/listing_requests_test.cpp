/*
 * Checks the listing and item number requests of an open session in both directions. What the
 * client sent is decoded from the last frame the server recorded, and what it read back is
 * compared with the sample repository. Tests that need other server data edit the repository or
 * script a reply before they send the request. Results land in arrays the caller passes in, so
 * several tests reuse a filled array to show whether a call replaces it or leaves it alone.
 */
#include "connection/client_session.h"
#include "open_session_fixture.h"

#include <QCryptographicHash>

namespace {

using testserver::FieldReader;
using testserver::FieldWriter;
using testserver::Repository;

class ListingRequestsTest : public OpenSessionFixture
{
protected:
    // Calls GetSubItems with option1 for two of its flags at once and returns its result code. The
    // message is copied out only when the caller passes a pointer.
    int List(const QString& path, bool option1, CServerItemInfoArray& items, int& exists, int& deleted,
        QString* message = nullptr)
    {
        int cancelled = -1;
        QString text;
        const int rc = Session().GetSubItems(
            path, 0, false, option1, option1, items, exists, deleted, cancelled, text);
        if (message)
            *message = text;
        return rc;
    }
};

TEST_F(ListingRequestsTest, RootRefreshSendsThePathAloneAndReadsTheTree)
{
    CServerItemInfoArray items;
    int exists = -1;
    int deleted = -1;
    ASSERT_EQ(List(QStringLiteral("$/"), false, items, exists, deleted), 0);
    // LastArgs has already checked the command 20 and skipped the two zero bytes, so reading
    // starts at the path. With nothing remaining after the three flags, the request is known to
    // carry no further field.
    FieldReader args = LastArgs(20);
    EXPECT_EQ(args.String(), QStringLiteral("$/"));
    EXPECT_EQ(args.Int64(), 0u);
    EXPECT_FALSE(args.Bool());
    EXPECT_FALSE(args.Bool());
    EXPECT_FALSE(args.Bool());
    EXPECT_EQ(args.Remaining(), 0);

    EXPECT_EQ(exists, 1);
    EXPECT_EQ(deleted, 0);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, QStringLiteral("$/"));
    EXPECT_EQ(items[0].itemId, Repository::RootId);
    // Entry 0's first project and its sibling chain name the two projects.
    const CServerItemInfo& first = items.at(size_t(items[0].firstProjectIndex));
    const CServerItemInfo& second = items.at(size_t(first.nextSiblingIndex));
    EXPECT_EQ(first.name, QStringLiteral("Docs"));
    EXPECT_EQ(second.name, QStringLiteral("Sample"));
    // Index 0 is the listed project itself and can never be a sibling, so a value below 1 ends the
    // chain.
    EXPECT_LT(second.nextSiblingIndex, 1);
}

TEST_F(ListingRequestsTest, RecursiveListingCarriesEveryField)
{
    // Has to be set before the listing, after which the session must report the same 77.
    Server().EditRepository([](Repository& repo) { repo.pendingCheckinsStamp = 77; });
    CServerItemInfoArray items;
    int exists = -1;
    int deleted = -1;
    // The lower-case spelling is deliberate input: the project is $/Sample, so the lookup must
    // ignore case.
    ASSERT_EQ(List(QStringLiteral("$/sample"), true, items, exists, deleted), 0);
    EXPECT_EQ(Session().GetPendingCheckinsStamp(), 77u);
    const auto main = std::find_if(items.begin(), items.end(),
        [](const CServerItemInfo& i) { return i.name == QLatin1String("main.cpp"); });
    // Must be an ASSERT, as the lines below dereference the iterator.
    ASSERT_NE(main, items.end());
    // The exact content of the sample file, 33 bytes with its CR LF line ends. Both the expected
    // size and the expected MD5 are computed from it, so a change to the sample must be repeated
    // here.
    const QByteArray body("int main()\r\n{\r\n    return 0;\r\n}\r\n");
    EXPECT_EQ(main->itemId, IdOf(QStringLiteral("$/Sample/src/main.cpp")));
    EXPECT_EQ(main->size, uint64_t(body.size()));
    EXPECT_EQ(main->version, 1u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(main->digest.data()), 16),
        QCryptographicHash::hash(body, QCryptographicHash::Md5));
    EXPECT_EQ(main->CheckOutUsers(), QStringLiteral("alice"));
    EXPECT_EQ(main->CheckOutMachine(), QStringLiteral("ALICE-PC"));
    EXPECT_EQ(main->CheckOutPath(), QStringLiteral("C:\\work\\Sample\\src\\main.cpp"));
    EXPECT_EQ(main->remoteDate, testserver::FileTimeFromUtc(2024, 3, 1, 9, 30));
}

TEST_F(ListingRequestsTest, EmptyAndMissingProjects)
{
    Server().EditRepository([](Repository& repo) { repo.AddProject(QStringLiteral("$/Empty")); });
    CServerItemInfoArray items;
    int exists = -1;
    int deleted = -1;
    ASSERT_EQ(List(QStringLiteral("$/Empty"), false, items, exists, deleted), 0);
    // An empty project still lists itself as entry 0, and none of its links leads anywhere.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_LT(items[0].firstFileIndex, 1);
    EXPECT_LT(items[0].firstProjectIndex, 1);
    EXPECT_LT(items[0].nextSiblingIndex, 1);

    // A missing path is an answer and not a failure: the call returns 0 and reports it through
    // exists. The array still holds the entry of $/Empty at this point, so finding it empty shows
    // that the call replaced the old content.
    ASSERT_EQ(List(QStringLiteral("$/Nowhere"), false, items, exists, deleted), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_TRUE(items.empty());
}

TEST_F(ListingRequestsTest, ListingAtAVersionLeavesTheCheckOutFieldsEmpty)
{
    CServerItemInfoArray items;
    QString text;
    int cancelled = -1;
    QString message;
    ASSERT_EQ(Session().GetSubItemsAtVersion(QStringLiteral("$/Sample/src"), 0, false, 3, false, true, true,
                  items, text, cancelled, message),
        0)
        << message.toStdString();
    FieldReader args = LastArgs(21);
    // The fields arrive in the order of the call's arguments: path, 0, false, version 3, false,
    // true, true.
    EXPECT_EQ(args.String(), QStringLiteral("$/Sample/src"));
    EXPECT_EQ(args.Int64(), 0u);
    EXPECT_FALSE(args.Bool());
    EXPECT_EQ(args.Int64(), 3u);
    EXPECT_FALSE(args.Bool());
    EXPECT_TRUE(args.Bool());
    EXPECT_TRUE(args.Bool());

    EXPECT_EQ(text, QStringLiteral("$/Sample/src"));
    ASSERT_EQ(items.size(), 3u);
    for (const CServerItemInfo& item : items) {
        EXPECT_TRUE(item.CheckOutMachine().isEmpty());
        EXPECT_TRUE(item.CheckOutPath().isEmpty());
        EXPECT_TRUE(item.Text().isEmpty());
    }
    // The user name is the exception: it is reported here although the machine, the path and the
    // text of the same item are empty.
    EXPECT_EQ(items[1].CheckOutUsers(), QStringLiteral("alice"));

    // A version the project never had: the server's failure, and the list stays.
    EXPECT_EQ(Session().GetSubItemsAtVersion(QStringLiteral("$/Sample/src"), 0, false, 99, false, true, true,
                  items, text, cancelled, message),
        107);
    // Both outputs still hold the values of the first call, so a failed request must not clear or
    // overwrite them.
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(text, QStringLiteral("$/Sample/src"));
}

TEST_F(ListingRequestsTest, ItemNumbersFillTheRowsInOrder)
{
    const uint64_t guide = IdOf(QStringLiteral("$/Docs/guide.txt"));
    const uint64_t main = IdOf(QStringLiteral("$/Sample/src/main.cpp"));
    CItemNumbersRowArray rows(3);
    rows[0].itemId = guide;
    // An id that belongs to no item. Its row must come back with 0 and keep its place, or the
    // numbers of main.cpp would land in the wrong row.
    rows[1].itemId = 987654321;
    rows[2].itemId = main;
    int cancelled = -1;
    QString message;
    ASSERT_EQ(Session().GetItemNumbers(rows, cancelled, message), 0);
    FieldReader args = LastArgs(16);
    EXPECT_EQ(args.Int32(), 3);
    EXPECT_EQ(args.Int64(), guide);
    EXPECT_EQ(args.Int64(), 987654321u);
    EXPECT_EQ(args.Int64(), main);
    // The reply carries pairs of numbers without ids, so a row is matched to its numbers by
    // position alone.
    EXPECT_EQ(rows[0].number1, 2u);
    EXPECT_EQ(rows[1].number1, 0u);
    EXPECT_EQ(rows[2].number1, 1u);
    EXPECT_GT(rows[0].number2, rows[2].number2);

    // Without this the first request, which has the same command 16, could satisfy the wait in
    // LastArgs.
    Server().ClearRecords();
    CItemNumbersRowArray none;
    ASSERT_EQ(Session().GetItemNumbers(none, cancelled, message), 0);
    FieldReader empty = LastArgs(16);
    EXPECT_EQ(empty.Int32(), 0);
    EXPECT_EQ(empty.Remaining(), 0);
}

TEST_F(ListingRequestsTest, MoreNumbersThanRowsIsMalformedAndTouchesNoRow)
{
    testserver::ScriptedReply reply;
    // A count of 2 with the pairs 5, 6 and 7, 8: consistent in itself, but one pair more than the
    // single row asked for.
    reply.data = FieldWriter().Int32(2).Int64(5).Int64(6).Int64(7).Int64(8).Data();
    Server().ScriptReply(16, reply);
    CItemNumbersRowArray rows(1);
    rows[0].itemId = 3;
    // A marker: it would turn into 5 if the row were filled before the count is compared with the
    // number of rows.
    rows[0].number1 = 42;
    int cancelled = -1;
    QString message;
    EXPECT_EQ(Session().GetItemNumbers(rows, cancelled, message), 11002);
    EXPECT_EQ(message, QStringLiteral("Malformed reply from server"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number1, 42u);
}

} // namespace
