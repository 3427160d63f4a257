/*
 * Checks the requests that read information about items, such as check-outs, links, versions,
 * rights and pending check-ins. The fixture supplies an open session, and tests that need another
 * user build a new one and log in again. Replies come from the test server's repository, which a
 * test may edit first, or are scripted field by field where exact contents matter. LastArgs()
 * reads back what the session sent, in wire order. The final test runs a table of requests through
 * a refusal and a truncated reply, and checks that the caller's marked outputs survive both.
 */
#include "connection/client_session.h"
#include "open_session_fixture.h"

#include <QCryptographicHash>

#include <functional>

namespace {

using testserver::Fault;
using testserver::FieldReader;
using testserver::FieldWriter;
using testserver::Repository;

class ItemInfoRequestsTest : public OpenSessionFixture
{
protected:
    int cancelled = -1;
    QString message;
};

TEST_F(ItemInfoRequestsTest, CheckOutStatusListsTheCheckOutsOrNone)
{
    // The array starts with two blank rows and must end with one, so the reply replaces the old
    // contents and is not appended to them.
    CCheckOutRecordArray records(2);
    ASSERT_EQ(Session().GetFileCheckoutStatus(
                  QStringLiteral("$/Sample/src/main.cpp"), 0, false, records, cancelled, message),
        0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].user, QStringLiteral("alice"));
    EXPECT_EQ(records[0].date, testserver::FileTimeFromUtc(2024, 3, 3, 8, 0));
    EXPECT_EQ(records[0].version, 1u);
    EXPECT_EQ(records[0].project, QStringLiteral("$/Sample/src"));
    EXPECT_EQ(records[0].machine, QStringLiteral("ALICE-PC"));
    EXPECT_EQ(records[0].folder, QStringLiteral("C:\\work\\Sample\\src"));

    const uint64_t readme = IdOf(QStringLiteral("$/Sample/README.txt"));
    // This time the item is named by id alone, with a null path and the flag set. The file has no
    // check-outs, so the row left from the first call must be cleared.
    ASSERT_EQ(Session().GetFileCheckoutStatus(QString(), readme, true, records, cancelled, message), 0);
    EXPECT_TRUE(records.empty());
    FieldReader args = LastArgs(17);
    EXPECT_EQ(args.String(), QString());
    EXPECT_EQ(args.Int64(), readme);
    EXPECT_TRUE(args.Bool());
}

// The reply's trailing list holds the project's deleted items: path, id and the project flag.
TEST_F(ItemInfoRequestsTest, ProjectGeneralInfoCountsAndDeletedItems)
{
    uint64_t gone = 0;
    // Adding a file and deleting it at once gives the project exactly one deleted item. The lambda
    // writes its id to gone, for comparison with the reply.
    Server().EditRepository([&](Repository& repo) {
        gone = repo.AddFile(QStringLiteral("$/Sample/old.txt"), "old\n");
        repo.Delete(gone, QStringLiteral("admin"));
    });
    int notFound = -1;
    int projects = -1;
    int deletedProjects = -1;
    int files = -1;
    int deletedFiles = -1;
    uint64_t version = 0;
    uint64_t date = 0;
    QString comment;
    // Five stale rows, so that a final size of 1 proves the list was replaced.
    CShareLinkArray links(5);
    ASSERT_EQ(Session().GetProjectGeneralInfo(QStringLiteral("$/Sample"), 0, false, notFound, projects,
                  deletedProjects, files, deletedFiles, version, date, comment, links, cancelled, message),
        0);
    EXPECT_EQ(notFound, 0);
    EXPECT_EQ(projects, 1);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(deletedProjects, 0);
    EXPECT_EQ(deletedFiles, 1);
    EXPECT_GE(version, 3u);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].projectPath, QStringLiteral("$/Sample/old.txt"));
    EXPECT_EQ(links[0].value, gone);
    // For these rows the field carries the project flag, so it is 0 for a file even though the
    // item is deleted.
    EXPECT_EQ(links[0].deleted, 0);

    // A missing project is reported in the reply, whose other fields are still read.
    ASSERT_EQ(Session().GetProjectGeneralInfo(QStringLiteral("$/Nowhere"), 0, false, notFound, projects,
                  deletedProjects, files, deletedFiles, version, date, comment, links, cancelled, message),
        0);
    // The call still returns 0 here, so a caller has to look at notFound to learn that the project
    // is missing. The list from the previous call is emptied.
    EXPECT_EQ(notFound, 1);
    EXPECT_TRUE(links.empty());
}

TEST_F(ItemInfoRequestsTest, ShareAndBranchLinks)
{
    CShareLinkArray shares;
    ASSERT_EQ(
        Session().GetShareLinks(QStringLiteral("$/Sample/src/util.h"), 0, false, shares, cancelled, message),
        0);
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].projectPath, QStringLiteral("$/Sample/src/util.h"));
    EXPECT_EQ(shares[0].deleted, 0);

    testserver::ScriptedReply reply;
    // A count of 2, then for each link a path, three 64-bit values, a flag and two 32-bit numbers.
    // The numbers run from 1 to 10 without repeats, so a field read from the wrong place shows up:
    // value3 of the first link must be 3, and number1 of the second must be 9.
    reply.data = FieldWriter()
                     .Int32(2)
                     .String(QStringLiteral("$/A"))
                     .Int64(1)
                     .Int64(2)
                     .Int64(3)
                     .Bool(true)
                     .Int32(4)
                     .Int32(5)
                     .String(QStringLiteral("$/B"))
                     .Int64(6)
                     .Int64(7)
                     .Int64(8)
                     .Bool(false)
                     .Int32(9)
                     .Int32(10)
                     .Data();
    Server().ScriptReply(23, reply);
    CBranchLinkArray branches;
    ASSERT_EQ(
        Session().GetBranchLinks(QStringLiteral("$/Docs/guide.txt"), 0, false, branches, cancelled, message),
        0);
    ASSERT_EQ(branches.size(), 2u);
    EXPECT_EQ(branches[0].projectPath, QStringLiteral("$/A"));
    EXPECT_EQ(branches[0].value3, 3u);
    EXPECT_EQ(branches[0].flag, 1);
    EXPECT_EQ(branches[1].number1, 9);
    EXPECT_EQ(branches[1].number2, 10);
}

TEST_F(ItemInfoRequestsTest, VersionInfoReplacesEachRowInOrder)
{
    const uint64_t guide = IdOf(QStringLiteral("$/Docs/guide.txt"));
    // The rows cover three ways of asking: a given version by path, no version with path and id,
    // and an item that does not exist.
    CItemVersionRecordArray rows(3);
    rows[0].path = QStringLiteral("$/Docs/guide.txt");
    rows[0].version = 1;
    rows[1].path = QStringLiteral("$/Docs/guide.txt");
    rows[1].itemId = guide;
    rows[2].path = QStringLiteral("$/Docs/gone.txt");
    rows[2].itemId = 4242;
    rows[2].version = 9;
    ASSERT_EQ(Session().GetItemsVersionInfo(rows, cancelled, message), 0);
    // Only the count and the first row are read back: its path, an id of 0 because none was set,
    // and the version asked for.
    FieldReader args = LastArgs(88);
    EXPECT_EQ(args.Int32(), 3);
    EXPECT_EQ(args.String(), QStringLiteral("$/Docs/guide.txt"));
    EXPECT_EQ(args.Int64(), 0u);
    EXPECT_EQ(args.Int64(), 1u);

    EXPECT_EQ(rows[0].itemId, guide);
    EXPECT_EQ(rows[0].version, 1u);
    // The digest belongs to version 1, whose content is 14 bytes including the CR LF, although the
    // file has a later version. The length of 16 is passed explicitly because a raw MD5 value has
    // no terminator and may contain zero bytes.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rows[0].digest.data()), 16),
        QCryptographicHash::hash("First draft.\r\n", QCryptographicHash::Md5));
    // The row left its version unset, so the server answers with the latest one, 2.
    EXPECT_EQ(rows[1].version, 2u);
    EXPECT_EQ(rows[1].result, 0);
    // The unknown item fails only in its own row, which also gets a message, and the call itself
    // returns 0.
    EXPECT_EQ(rows[2].result, 107);
    EXPECT_FALSE(rows[2].message.isEmpty());
}

TEST_F(ItemInfoRequestsTest, AccessRightsByUser)
{
    int rights = 0;
    int second = -1;
    ASSERT_EQ(Session().GetItemAccessRights(
                  QStringLiteral("$/Sample"), 0, false, rights, second, cancelled, message),
        0);
    // Only the low four bits and bit 24 are tested, so other bits may be set without failing the
    // test.
    EXPECT_EQ(rights & 0xF, 0xF);
    EXPECT_NE(rights & 0x1000000, 0);
    EXPECT_EQ(second, 0);

    // Rights depend on who is logged in, so asking as alice takes another session, brought through
    // connect, login and select before the request.
    MakeSession();
    ASSERT_EQ(Connect().result, 0);
    ASSERT_EQ(Login(QStringLiteral("alice"), QStringLiteral("wonderland")), 0);
    ASSERT_EQ(Select(), 0);
    ASSERT_EQ(Session().GetItemAccessRights(
                  QStringLiteral("$/Sample"), 0, false, rights, second, cancelled, message),
        0);
    // An exact comparison this time: alice has the low three bits only, so neither 0x8 nor the
    // 0x1000000 bit seen above may appear.
    EXPECT_EQ(rights, 0x7);
}

TEST_F(ItemInfoRequestsTest, ChangeSetOfAVersion)
{
    const uint64_t guide = IdOf(QStringLiteral("$/Docs/guide.txt"));
    uint64_t change = 0;
    // The change number is taken from the repository and not written into the test, so it stays
    // right if the sample history gets more changes before this one.
    Server().EditRepository([&](Repository& repo) { change = repo.Find(guide)->Latest().change; });
    CChangeSetItemArray items;
    // The change set is found by an item id together with a change number. It must describe
    // version 2, the one that change produced.
    ASSERT_EQ(Session().GetChangeSetInfo(guide, change, items, cancelled, message), 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, QStringLiteral("guide.txt"));
    EXPECT_EQ(items[0].version, 2u);
    EXPECT_EQ(items[0].text2, QStringLiteral("alice"));
    EXPECT_EQ(items[0].comment, QStringLiteral("Expanded the guide"));
    EXPECT_EQ(items[0].date, testserver::FileTimeFromUtc(2024, 3, 2, 14, 0));
}

TEST_F(ItemInfoRequestsTest, LastVersionsIdsAndExistence)
{
    CLastVersionRowArray last(2);
    last[0].path = QStringLiteral("$/Docs/guide.txt");
    last[1].path = QStringLiteral("$/Docs/none.txt");
    // A missing path gives 106 in its own row and leaves the first row's answer intact.
    ASSERT_EQ(Session().GetItemsLastVersion(last, cancelled, message), 0);
    EXPECT_EQ(last[0].lastVersion, 2u);
    EXPECT_EQ(last[0].result, 0);
    EXPECT_EQ(last[1].result, 106);

    Server().ClearRecords();
    CItemRequestRowArray ids(2);
    ids[0].path = QStringLiteral("$/Sample/README.txt");
    // The made-up id must neither be sent nor survive: the request carries just the path and a
    // false flag, and the answer overwrites 555 with the real id.
    ids[0].itemId = 555;
    ids[1].path = QStringLiteral("$/Sample/missing");
    ASSERT_EQ(Session().GetItemIds(ids, cancelled, message), 0);
    // Rows ask by path: no id goes on the wire.
    FieldReader args = LastArgs(116);
    EXPECT_EQ(args.Int32(), 2);
    EXPECT_EQ(args.String(), QStringLiteral("$/Sample/README.txt"));
    EXPECT_FALSE(args.Bool());
    EXPECT_EQ(args.String(), QStringLiteral("$/Sample/missing"));
    EXPECT_FALSE(args.Bool());
    // Nothing may follow the second row's flag. A stray id in either row would either shift the
    // reads above or leave bytes here.
    EXPECT_EQ(args.Remaining(), 0);
    EXPECT_EQ(ids[0].itemId, IdOf(QStringLiteral("$/Sample/README.txt")));
    EXPECT_EQ(ids[1].result, 106);

    int exists = -1;
    ASSERT_EQ(Session().ItemExists(QStringLiteral("$/Sample/src"), 0, false, exists, cancelled, message), 0);
    EXPECT_EQ(exists, 1);
    // The existing path $/Sample/src is a prefix of this one, so a match on the beginning of the
    // path would wrongly report it as present. A missing item is not an error: the result is 0 and
    // only exists changes.
    ASSERT_EQ(Session().ItemExists(QStringLiteral("$/Sample/srcx"), 0, false, exists, cancelled, message), 0);
    EXPECT_EQ(exists, 0);
}

TEST_F(ItemInfoRequestsTest, PendingCheckinsFollowTheStamp)
{
    // The pending check-in expected below is alice's, so the test logs in as her first.
    MakeSession();
    ASSERT_EQ(Connect().result, 0);
    ASSERT_EQ(Login(QStringLiteral("alice"), QStringLiteral("wonderland")), 0);
    ASSERT_EQ(Select(), 0);
    // The stamp has to differ from the one the new session holds, or the first request would
    // report no change.
    Server().EditRepository([](Repository& repo) { repo.pendingCheckinsStamp = 31; });

    int changed = -1;
    CPendingCheckinArray items;
    ASSERT_EQ(Session().GetPendingCheckins(changed, items, cancelled, message), 0);
    EXPECT_EQ(changed, 1);
    // The session keeps the stamp from the reply itself; the caller gets only the changed flag and
    // the list.
    EXPECT_EQ(Session().GetPendingCheckinsStamp(), 31u);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].serverPath, QStringLiteral("$/Sample/src/main.cpp"));
    EXPECT_EQ(items[0].localPath, QStringLiteral("C:\\work\\Sample\\src\\main.cpp"));
    EXPECT_EQ(items[0].checkOutMachine, QStringLiteral("ALICE-PC"));
    EXPECT_EQ(items[0].number1, 1);

    // Unchanged: the stamp is still taken over and the list still read.
    Server().ClearRecords();
    ASSERT_EQ(Session().GetPendingCheckins(changed, items, cancelled, message), 0);
    FieldReader args = LastArgs(516);
    // The stamp kept from the first reply goes out with the second request. Both sides now hold
    // 31, so changed drops to 0.
    EXPECT_EQ(args.Int64(), 31u);
    EXPECT_EQ(changed, 0);
    // The list still has one entry and not two, so it was read afresh over the old one.
    EXPECT_EQ(items.size(), 1u);
}

// The 64-bit value that ends a pending check-in is kept as its low 32 bits.
TEST_F(ItemInfoRequestsTest, PendingCheckinNumberKeepsTheLowHalf)
{
    testserver::ScriptedReply reply;
    // The reply starts with the changed flag, the stamp 9 and a count of 1, and the single entry
    // follows. Its last value, 0x1234567800000005, has 5 in its low half, which is what number1
    // must hold.
    reply.data = FieldWriter()
                     .Bool(true)
                     .Int64(9)
                     .Int32(1)
                     .Int64(12)
                     .Bool(true)
                     .Time(testserver::FileTimeFromUtc(2025, 1, 2))
                     .String(QStringLiteral("/home/u/a.txt"))
                     .String(QStringLiteral("last"))
                     .String(QStringLiteral("first"))
                     .String(QStringLiteral("HOST"))
                     .String(QStringLiteral("$/a.txt"))
                     .Int64(0x1234567800000005ull)
                     .Data();
    Server().ScriptReply(516, reply);
    int changed = -1;
    CPendingCheckinArray items;
    ASSERT_EQ(Session().GetPendingCheckins(changed, items, cancelled, message), 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].number1, 5);
    EXPECT_EQ(items[0].flag, 1);
    // On the wire the string "last" comes before "first", so these two checks catch the fields
    // being filled the wrong way round.
    EXPECT_EQ(items[0].text1, QStringLiteral("first"));
    EXPECT_EQ(items[0].lastText, QStringLiteral("last"));
    EXPECT_EQ(items[0].date, testserver::FileTimeFromUtc(2025, 1, 2));
    EXPECT_EQ(Session().GetPendingCheckinsStamp(), 9u);
}

// A per-row reply that ends before the last row is malformed; no row changes.
TEST_F(ItemInfoRequestsTest, ShortPerRowReplyTouchesNoRow)
{
    testserver::ScriptedReply reply;
    // One complete row, with version 4, result 0 and a text, for a request of two rows. The first
    // row can be read without error, yet its 4 must not replace the 77, so rows may be stored only
    // once the whole reply has been read.
    reply.data = FieldWriter().Int64(4).Int32(0).String(QStringLiteral("Completed")).Data();
    Server().ScriptReply(114, reply);
    CLastVersionRowArray rows(2);
    rows[0].lastVersion = 77;
    EXPECT_EQ(Session().GetItemsLastVersion(rows, cancelled, message), 11002);
    EXPECT_EQ(rows[0].lastVersion, 77u);
}

// Every request of the family: a failing result leaves the caller's values and lists as they were.
struct FailingCase
{
    const char* name;
    // Faults are injected by this number, so it must be the command that run really sends.
    // Otherwise the request would go through unharmed and return 0.
    int32_t command;
    // Runs the request with outputs set to marks; returns its result and whether the marks survived.
    std::function<std::pair<int, bool>(CClientSession&)> run;
};

// At namespace scope the lambdas below can use it without capturing anything.
const QString Path = QStringLiteral("$/Sample/src/main.cpp");

// Each lambda creates its outputs itself, so a case can be run twice and starts from fresh marks
// both times. A new request in this family needs an entry with its command number and marks that a
// real reply would change.
std::vector<FailingCase> FailingCases()
{
    return {
        {"CheckOutStatus", 17,
            [](CClientSession& s) {
                // For pure output lists the size is the mark: three blank rows that a failed call
                // must neither clear nor refill.
                CCheckOutRecordArray list(3);
                int c;
                QString m;
                const int rc = s.GetFileCheckoutStatus(Path, 0, false, list, c, m);
                return std::make_pair(rc, list.size() == 3u);
            }},
        {"FileGeneralInfo", 18,
            [](CClientSession& s) {
                int merge = 9;
                uint64_t version = 9, date = 9, size = 9;
                QString comment = QStringLiteral("mark");
                int c;
                QString m;
                const int rc
                    = s.GetFileGeneralInfo(Path, 0, false, merge, version, date, size, comment, c, m);
                // Every output is compared, so storing even one field before the result is known
                // to be good would be noticed.
                return std::make_pair(rc,
                    merge == 9 && version == 9 && date == 9 && size == 9 && comment == QLatin1String("mark"));
            }},
        {"ProjectGeneralInfo", 19,
            [](CClientSession& s) {
                int nf = 9, sp = 9, dsp = 9, f = 9, df = 9;
                uint64_t v = 9, d = 9;
                QString comment = QStringLiteral("mark");
                CShareLinkArray links(2);
                int c;
                QString m;
                const int rc = s.GetProjectGeneralInfo(
                    QStringLiteral("$/Sample"), 0, false, nf, sp, dsp, f, df, v, d, comment, links, c, m);
                return std::make_pair(rc, nf == 9 && sp == 9 && f == 9 && v == 9 && links.size() == 2u);
            }},
        {"ShareLinks", 22,
            [](CClientSession& s) {
                CShareLinkArray list(3);
                int c;
                QString m;
                const int rc = s.GetShareLinks(Path, 0, false, list, c, m);
                return std::make_pair(rc, list.size() == 3u);
            }},
        {"BranchLinks", 23,
            [](CClientSession& s) {
                CBranchLinkArray list(3);
                int c;
                QString m;
                const int rc = s.GetBranchLinks(Path, 0, false, list, c, m);
                return std::make_pair(rc, list.size() == 3u);
            }},
        {"VersionInfo", 88,
            [](CClientSession& s) {
                CItemVersionRecordArray rows(1);
                rows[0].path = Path;
                // This array is both input and output, so its size says nothing. The mark sits in
                // a field that the reply would fill, and itemId must stay 0 because the row asks
                // by path.
                rows[0].text1 = QStringLiteral("mark");
                int c;
                QString m;
                const int rc = s.GetItemsVersionInfo(rows, c, m);
                return std::make_pair(rc, rows[0].text1 == QLatin1String("mark") && rows[0].itemId == 0);
            }},
        {"AccessRights", 96,
            [](CClientSession& s) {
                int rights = 9, second = 9;
                int c;
                QString m;
                const int rc = s.GetItemAccessRights(Path, 0, false, rights, second, c, m);
                return std::make_pair(rc, rights == 9 && second == 9);
            }},
        {"ChangeSet", 99,
            [](CClientSession& s) {
                CChangeSetItemArray list(3);
                int c;
                QString m;
                const int rc = s.GetChangeSetInfo(1, 1, list, c, m);
                return std::make_pair(rc, list.size() == 3u);
            }},
        {"LastVersion", 114,
            [](CClientSession& s) {
                CLastVersionRowArray rows(1);
                rows[0].path = Path;
                rows[0].lastVersion = 9;
                int c;
                QString m;
                const int rc = s.GetItemsLastVersion(rows, c, m);
                // The row's own result must stay 0 as well: the failure is reported through the
                // return value and is not copied into the rows.
                return std::make_pair(rc, rows[0].lastVersion == 9 && rows[0].result == 0);
            }},
        {"ItemExists", 115,
            [](CClientSession& s) {
                int exists = 9;
                int c;
                QString m;
                const int rc = s.ItemExists(Path, 0, false, exists, c, m);
                return std::make_pair(rc, exists == 9);
            }},
        {"ItemIds", 116,
            [](CClientSession& s) {
                CItemRequestRowArray rows(1);
                rows[0].path = Path;
                // The id can serve as a mark because this request asks by path and does not send
                // it.
                rows[0].itemId = 9;
                int c;
                QString m;
                const int rc = s.GetItemIds(rows, c, m);
                return std::make_pair(rc, rows[0].itemId == 9);
            }},
        {"PendingCheckins", 516,
            [](CClientSession& s) {
                // The stamp lives in the session and not in an output, so it is read before the
                // call and compared after it. A stamp taken from a failed reply would make the
                // next request claim a list that the caller never received.
                const uint64_t stamp = s.GetPendingCheckinsStamp();
                int changed = 9;
                CPendingCheckinArray list(3);
                int c;
                QString m;
                const int rc = s.GetPendingCheckins(changed, list, c, m);
                return std::make_pair(
                    rc, changed == 9 && list.size() == 3u && s.GetPendingCheckinsStamp() == stamp);
            }},
    };
}

TEST_F(ItemInfoRequestsTest, FailingResultLeavesEveryOutputAsItWas)
{
    for (const FailingCase& c : FailingCases()) {
        // All cases fail on the same few lines, so the name is added to each failure message to
        // tell them apart.
        SCOPED_TRACE(c.name);
        // The fault has to be in place before the request runs. It must not outlast that request,
        // since the second run expects 11002 and not 42.
        Server().InjectFault(Fault::RefuseWith(c.command, 42, QStringLiteral("Refused by the test.")));
        const auto [result, untouched] = c.run(Session());
        EXPECT_EQ(result, 42);
        EXPECT_TRUE(untouched);
        // A refusal is a well-formed answer, so unlike a malformed reply it must leave the
        // connection up.
        EXPECT_TRUE(Session().IsConnected());

        // A reply that stops short of its data is refused without touching the outputs either.
        Server().InjectFault(Fault::Truncate(c.command, 1));
        // The next case in the loop follows this broken reply without any reopening here, so the
        // session has to be able to send requests again by itself.
        const auto [cut, stillUntouched] = c.run(Session());
        EXPECT_EQ(cut, 11002);
        EXPECT_TRUE(stillUntouched);
    }
}

} // namespace
