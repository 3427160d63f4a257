// The request families of the test server, driven through the probe client: each reply shows the
// repository's state as the earlier requests left it.
#include "probe_client.h"
#include "probe_reply.h"

#include "tests/server/handler_support.h"
#include "tests/server/server_results.h"
#include "tests/server/test_server_fixture.h"

#include <gmock/gmock.h>

using namespace testserver;
using probe::Body;
using probe::Head;
using probe::Narrow;
using probe::Probe;
using probe::Reader;
using probe::ReadHead;
using probe::Ref;
using probe::Strings;
using ::testing::ElementsAre;

namespace {

// Each test starts with a connected probe, admin logged in and the Sample repository selected.
// Replies are read strictly in wire order, so a field that a test does not care about is still
// read and dropped to reach the next one.
class RequestHandlersTest : public TestServerFixture
{
protected:
    void SetUp() override
    {
        StartServer();
        probe_ = std::make_unique<Probe>(Port());
        probe_->Handshake(Protocol::MainConnection, Protocol::HandshakeValue);
        LogIn(u"admin", u"admin");
        // Selecting comes after the login because a new login drops the selection.
        Reader select = Call(Body::Request(521).str(u"Sample").i32(1));
        ASSERT_EQ(ReadHead(select).result, 0);
    }
    // Gives only the result code and leaves the rest of the reply unread. It can be called again
    // on the same connection to switch accounts.
    int32_t LogIn(const std::u16string& user, const std::u16string& password)
    {
        Reader login = Call(Body::Request(2).str(user).str(password));
        return ReadHead(login).result;
    }
    Reader Call(const Body& body) { return probe_->Call(body); }
    // Asks the server's repository directly instead of going over the wire, so that ids in replies
    // are checked against a second source. It gives 0 when no live item has the path.
    uint64_t IdOf(const QString& path)
    {
        uint64_t id = 0;
        Server().EditRepository([&](Repository& repo) {
            const RepoItem* item = repo.FindPath(path);
            id = item ? item->id : 0;
        });
        return id;
    }

    // Created in SetUp, since the port is known only once the server runs.
    std::unique_ptr<Probe> probe_;
};

TEST_F(RequestHandlersTest, CreateRenameMoveDeleteRecoverPurge)
{
    // Ref takes a Body by non-const reference, so the request needs a named variable and cannot be
    // built in one temporary expression.
    Body create = Body::Request(5);
    Reader created = Call(Ref(create, u"$/Sample").str(u"lib").str(u"new project"));
    ASSERT_EQ(ReadHead(created).result, 0);
    EXPECT_EQ(created.i32(), 0) << "exists";
    created.i64();
    const uint64_t lib = created.i64();
    EXPECT_EQ(lib, IdOf(QStringLiteral("$/Sample/lib")));
    // The same name in another case counts as existing: the request still succeeds, but the flag
    // is 1 and the id is that of the first project.
    Reader again = Call(Body::Request(5).str(u"$/Sample").i64(0).i32(0).str(u"LIB").str(u""));
    ASSERT_EQ(ReadHead(again).result, 0);
    EXPECT_EQ(again.i32(), 1) << "exists";
    again.i64();
    EXPECT_EQ(again.i64(), lib);

    Body rename = Body::Request(6);
    Reader renamed = Call(Ref(rename, u"$/Sample/README.txt").str(u"READ.ME"));
    ASSERT_EQ(ReadHead(renamed).result, 0);
    renamed.i64();
    EXPECT_EQ(renamed.i64(), 2u) << "new version";
    EXPECT_TRUE(Strings(renamed).empty()) << "not shared";
    EXPECT_NE(IdOf(QStringLiteral("$/Sample/READ.ME")), 0u);

    Body move = Body::Request(7);
    // The target is named by both path and id. The 2 counts the references that follow.
    Ref(move, u"$/Sample/lib", lib).str(u"moving").i32(2);
    Ref(move, u"$/Sample/READ.ME");
    Ref(move, u"$/Sample/missing.txt");
    Reader moved = Call(move);
    ASSERT_EQ(ReadHead(moved).result, 0);
    moved.i64();
    ASSERT_EQ(moved.i32(), 2);
    // After the overall result comes one result per item, in request order; the missing file fails
    // alone and does not undo the move of the other.
    EXPECT_EQ(ReadHead(moved).result, 0);
    EXPECT_EQ(ReadHead(moved).result, results::ItemNotFound);
    EXPECT_NE(IdOf(QStringLiteral("$/Sample/lib/READ.ME")), 0u);

    // Fetched before the deletion, because IdOf gives 0 for a deleted item.
    const uint64_t util = IdOf(QStringLiteral("$/Sample/src/util.h"));
    Body del = Body::Request(86).i32(0).i32(3);
    Ref(del, u"$/Sample/lib/READ.ME");
    Ref(del, u"$/nowhere/x.txt");
    // With an empty path, the id alone names the item.
    Ref(del, u"", util);
    Reader deleted = Call(del);
    ASSERT_EQ(ReadHead(deleted).result, 0);
    EXPECT_EQ(ReadHead(deleted).result, 0);
    const Head second = ReadHead(deleted);
    EXPECT_EQ(second.result, results::ItemNotFound);
    EXPECT_EQ(second.message, "$/nowhere/x.txt does not exist.");
    EXPECT_EQ(ReadHead(deleted).result, 0);
    EXPECT_EQ(IdOf(QStringLiteral("$/Sample/src/util.h")), 0u);

    Body recover = Body::Request(87).i32(1);
    Reader recovered = Call(Ref(recover, u"$/Sample/src/util.h"));
    ASSERT_EQ(ReadHead(recovered).result, 0);
    // Here the item's fields come first and its own result last, unlike in the delete reply.
    EXPECT_EQ(recovered.i32(), 0) << "is project";
    recovered.time();
    recovered.time();
    EXPECT_EQ(recovered.i64(), 14u) << "size";
    recovered.i32();
    EXPECT_EQ(recovered.i64(), 1u) << "version";
    recovered.str();
    EXPECT_EQ(ReadHead(recovered).result, 0);
    EXPECT_NE(IdOf(QStringLiteral("$/Sample/src/util.h")), 0u);

    // READ.ME is still deleted at this point and can be purged, while util.h was recovered above
    // and is refused.
    Body purge = Body::Request(85).i32(2);
    Ref(purge, u"$/Sample/lib/READ.ME");
    Ref(purge, u"$/Sample/src/util.h");
    Reader purged = Call(purge);
    ASSERT_EQ(ReadHead(purged).result, 0);
    purged.i32();
    EXPECT_EQ(ReadHead(purged).result, 0);
    purged.i32();
    EXPECT_EQ(ReadHead(purged).result, results::ItemNotFound) << "a live item cannot be purged";
    // The whole reply has been used up, so the server sent no field that the test does not know
    // of.
    EXPECT_EQ(purged.at, purged.bytes.size());
}

TEST_F(RequestHandlersTest, ShareRenameBranchListsTheSharedCopies)
{
    Body share = Body::Request(89);
    // The target project comes first, and the last number counts the files to share.
    Ref(share, u"$/Docs").i32(0).str(u"share").i32(1);
    Ref(share, u"$/Sample/README.txt");
    Reader shared = Call(share);
    ASSERT_EQ(ReadHead(shared).result, 0);
    EXPECT_EQ(shared.i32(), 2) << "lock status of a shared copy";
    shared.time();
    const uint64_t copy = shared.i64();
    EXPECT_EQ(copy, IdOf(QStringLiteral("$/Docs/README.txt")));
    EXPECT_EQ(ReadHead(shared).result, 0);
    // The paths of one file are followed by an empty string that closes the group, with the new
    // copy's path first.
    EXPECT_THAT(Strings(shared), ElementsAre("$/Docs/README.txt", "$/Sample/README.txt", ""));

    Body rename = Body::Request(6);
    Reader renamed = Call(Ref(rename, u"$/Docs/README.txt", copy).str(u"Intro.txt"));
    ASSERT_EQ(ReadHead(renamed).result, 0);
    renamed.i64();
    renamed.i64();
    // The reply lists the paths as they were before the rename, although the repository already
    // has both copies under the new name.
    EXPECT_THAT(Strings(renamed), ElementsAre("$/Docs/README.txt", "$/Sample/README.txt", ""));
    EXPECT_NE(IdOf(QStringLiteral("$/Sample/Intro.txt")), 0u) << "every copy renamed";

    Body branch = Body::Request(90).str(u"branch").i32(2);
    Ref(branch, u"$/Sample/Intro.txt");
    // This file was never shared, so it gets an error of its own while the first one is still
    // branched.
    Ref(branch, u"$/Sample/src/main.cpp");
    Reader branched = Call(branch);
    ASSERT_EQ(ReadHead(branched).result, 0);
    branched.i32();
    branched.time();
    EXPECT_EQ(ReadHead(branched).result, 0);
    branched.i32();
    branched.time();
    EXPECT_EQ(ReadHead(branched).result, results::ServerError) << "not shared";
    // Only the file that was branched has a group, and the path used in the request leads it:
    // $/Sample here, $/Docs in the rename above.
    EXPECT_THAT(Strings(branched), ElementsAre("$/Sample/Intro.txt", "$/Docs/Intro.txt", ""));

    Body project = Body::Request(97);
    Ref(project, u"$/Sample/src").str(u"src");
    Ref(project, u"$/Docs").i32(1).i32(0).str(u"");
    Reader projectShared = Call(project);
    ASSERT_EQ(ReadHead(projectShared).result, 0);
    EXPECT_THAT(Strings(projectShared), ElementsAre("$/Docs/src", "$/Sample/src", ""));
    Body inPlace = Body::Request(98);
    Reader branchedProject = Call(Ref(inPlace, u"$/Docs/src").i32(1).str(u""));
    ASSERT_EQ(ReadHead(branchedProject).result, 0);
    // Each group is two paths and the closing empty string, so three items give 3 * 3 = 9 strings.
    EXPECT_EQ(Strings(branchedProject).size(), 9u) << "the project and its two files, three paths each";
}

// A shared file is one file under two paths: a roll back through either takes both back; once
// branched, each path rolls back alone.
TEST_F(RequestHandlersTest, SharedCopiesRollBackTogetherUntilBranched)
{
    // Keeps the reply in a variable because ReadHead advances the Reader it is given.
    const auto result = [&](const Body& body) {
        Reader reply = Call(body);
        return ReadHead(reply).result;
    };
    Body share = Body::Request(89);
    Ref(share, u"$/Docs").i32(0).str(u"share").i32(1);
    Ref(share, u"$/Sample/README.txt");
    ASSERT_EQ(result(share), 0);
    const uint64_t source = IdOf(QStringLiteral("$/Sample/README.txt"));
    const uint64_t copy = IdOf(QStringLiteral("$/Docs/README.txt"));
    // Reads the latest content straight from the repository, so the check does not depend on
    // another request.
    const auto newest = [&](uint64_t id) {
        QByteArray body;
        Server().EditRepository([&](Repository& repo) { body = repo.Find(id)->Latest().body; });
        return body;
    };
    uint64_t first = 0;
    Server().EditRepository([&](Repository& repo) {
        first = repo.Find(source)->Latest().version;
        // Each text is checked in under both ids, which keeps the two histories level: first + 1
        // holds "two" and first + 2 holds "three" in both.
        for (const QByteArray& body : {QByteArray("two\n"), QByteArray("three\n")})
            for (uint64_t id : {source, copy})
                repo.CheckIn(id, body, QStringLiteral("admin"));
    });

    Body rollback = Body::Request(93);
    // Going back to first + 1 takes off only "three", which leaves "two" as the newest content.
    Ref(rollback, u"$/Docs/README.txt").i64(first + 1).str(u"");
    ASSERT_EQ(result(rollback), 0);
    EXPECT_EQ(newest(source), "two\n") << "the roll back through the shared copy takes the source back too";
    EXPECT_EQ(newest(copy), "two\n");

    Body branch = Body::Request(90).str(u"branch").i32(1);
    Ref(branch, u"$/Docs/README.txt");
    ASSERT_EQ(result(branch), 0);
    Body again = Body::Request(93);
    // Goes one step further back, to the content from before "two". The branched copy still having
    // "two" shows that the link is cut.
    Ref(again, u"$/Sample/README.txt").i64(first).str(u"");
    ASSERT_EQ(result(again), 0);
    EXPECT_NE(newest(source), "two\n");
    EXPECT_EQ(newest(copy), "two\n") << "a branch rolls back alone";
}

TEST_F(RequestHandlersTest, LabelShowsInLabelsAndHistory)
{
    const uint64_t guide = IdOf(QStringLiteral("$/Docs/guide.txt"));
    Body label = Body::Request(105).str(u"Beta").str(u"beta build").i32(2);
    // The label goes on version 1 although the file has a later one; the order of the history
    // entries below depends on this.
    Ref(label, u"$/Docs/guide.txt", guide).i64(1).i32(0).i64(0);
    Ref(label, u"$/Docs/none.txt").i64(0).i32(0).i64(0);
    Reader labelled = Call(label);
    ASSERT_EQ(ReadHead(labelled).result, 0);
    EXPECT_EQ(ReadHead(labelled).result, 0);
    EXPECT_EQ(ReadHead(labelled).result, results::ItemNotFound);

    Body labels = Body::Request(100);
    Reader list = Call(Ref(labels, u"$/Docs/guide.txt"));
    ASSERT_EQ(ReadHead(list).result, 0);
    ASSERT_EQ(list.i32(), 1);
    // The history check, the rename and the removals below all use this id.
    const uint64_t labelId = list.i64();
    EXPECT_EQ(Narrow(list.str()), "Beta");

    Body history = Body::Request(32);
    // The date fields that follow and the last number belong to the same request, so the order of
    // these calls is the wire order.
    Ref(history, u"$/Docs/guide.txt").i32(0).i32(0xE49FF).i32(0).str(u"").i32(1).i32(3).i32(1);
    for (int t = 0; t < 2; ++t) // 1601-01-01: no date limit
        history.i16(1601).i16(1).i16(1).i16(1).i16(0).i16(0).i16(0).i16(0);
    history.i32(0);
    Reader entries = Call(history);
    ASSERT_EQ(ReadHead(entries).result, 0);
    entries.i32();
    ASSERT_EQ(entries.i32(), 3) << "created, checked in, labelled";
    std::vector<int32_t> codes;
    for (int i = 0; i < 3; ++i) {
        // Each entry is read to its end, even where nothing is checked, because the next one
        // starts right after it.
        entries.i64();
        entries.str();
        entries.time();
        entries.time();
        entries.i64();
        entries.raw(16);
        entries.i32();
        entries.i32();
        entries.i64();
        entries.i64();
        const uint64_t key = entries.i64();
        entries.time();
        codes.push_back(entries.i32());
        // For a label entry the key read above is the label's id, which ties the history to the
        // label list.
        if (codes.back() == 0x4000) {
            EXPECT_EQ(key, labelId);
        }
        entries.str();
        entries.str();
        entries.str();
        entries.str();
        entries.i32();
    }
    // The label sits on version 1 like the creation, so it comes right after it and before the
    // check-in of the later version.
    EXPECT_THAT(codes, ElementsAre(0x1, 0x4000, 0x8)) << "sorted by version ascending, stable";

    Reader renamed = Call(Body::Request(107).i64(labelId).str(u"Beta 2"));
    EXPECT_EQ(ReadHead(renamed).result, 0);
    // The same item is given twice: the first removal succeeds, and the second finds the label
    // already gone from it.
    Reader removed = Call(Body::Request(103).i64(labelId).i32(2).i64(guide).i64(guide));
    ASSERT_EQ(ReadHead(removed).result, 0);
    EXPECT_EQ(ReadHead(removed).result, 0);
    EXPECT_EQ(ReadHead(removed).result, results::ItemNotFound);
    Reader gone = Call(Body::Request(106).i64(labelId));
    EXPECT_EQ(ReadHead(gone).result, results::ItemNotFound) << "no item holds the label any more";
}

TEST_F(RequestHandlersTest, ShelvesetsListAndDelete)
{
    // The user name matches without regard to case, and the reply gives it as stored, in lower
    // case.
    Reader list = Call(Body::Request(517).str(u"ALICE"));
    ASSERT_EQ(ReadHead(list).result, 0);
    ASSERT_EQ(list.i32(), 1);
    EXPECT_EQ(list.i32(), 1);
    EXPECT_EQ(Narrow(list.str()), "alice");
    EXPECT_EQ(Narrow(list.str()), "wip");
    list.str();
    list.time();
    // A second count, nested inside the shelveset, for the files it holds.
    ASSERT_EQ(list.i32(), 1);
    EXPECT_EQ(list.i32(), 1) << "record key";
    list.i64();
    EXPECT_EQ(Narrow(list.str()), "$/Sample/src/main.cpp");

    Reader deleted = Call(Body::Request(519).i64(1));
    EXPECT_EQ(ReadHead(deleted).result, 0);
    // Repeating the deletion shows that the first one really removed the shelveset, and the empty
    // list below confirms it.
    Reader again = Call(Body::Request(519).i64(1));
    EXPECT_EQ(ReadHead(again).result, results::ItemNotFound);
    Reader empty = Call(Body::Request(517).str(u"alice"));
    ASSERT_EQ(ReadHead(empty).result, 0);
    EXPECT_EQ(empty.i32(), 0);
}

TEST_F(RequestHandlersTest, DeployStreamsProgressBeforeTheFinalReply)
{
    // The web project is put into the repository directly, before the request that lists it.
    Server().EditRepository([](Repository& repo) {
        repo.webProjects.push_back(
            {QStringLiteral("$/Sample"), false, QStringLiteral("ftp.example.test"), true});
    });
    Reader projects = Call(Body::Request(34));
    ASSERT_EQ(ReadHead(projects).result, 0);
    ASSERT_EQ(projects.i32(), 1);
    EXPECT_EQ(Narrow(projects.str()), "$/Sample");

    Body deploy = Body::Request(514).str(u"$/Sample").str(u"ftp.example.test").i32(2);
    // One existing and one missing file, so that the reply has both kinds of line.
    deploy.str(u"$/Sample/README.txt").str(u"$/Sample/gone.txt").i32(2).i64(0).i64(0);
    deploy.i32(0).str(u"web").str(u"secret").i32(1);
    // Sent without Call, which would read a single frame, while this request is answered by
    // several.
    probe_->Send(deploy);
    std::vector<std::pair<int32_t, std::string>> lines;
    for (;;) {
        Reader r {probe_->Receive().body};
        const int32_t code = r.i32();
        // Code 46 marks a progress frame and the loop goes on; another code makes it the final
        // reply, which has a message between the code and the lines that progress frames lack.
        if (code != 46) {
            EXPECT_EQ(code, 0);
            r.str();
            for (int n = r.i32(); n > 0; --n) {
                const int32_t flag = r.i32();
                lines.emplace_back(flag, Narrow(r.str()));
            }
            break;
        }
        for (int n = r.i32(); n > 0; --n) {
            const int32_t flag = r.i32();
            lines.emplace_back(flag, Narrow(r.str()));
        }
    }
    // Lines from all frames are joined, so the check does not depend on how the server splits
    // them. Flag 1 marks the failed file, which does not stop the deployment: one of the two files
    // is counted at the end.
    EXPECT_THAT(lines,
        ElementsAre(std::pair(0, std::string("Deploying $/Sample/README.txt")),
            std::pair(1, std::string("$/Sample/gone.txt does not exist.")),
            std::pair(0, std::string("1 file(s) deployed to ftp.example.test"))));
}

TEST_F(RequestHandlersTest, PasswordChangeAndLoginLog)
{
    // The change applies to the account logged in on this connection, here admin.
    Reader changed = Call(Body::Request(4).str(u"new secret"));
    ASSERT_EQ(ReadHead(changed).result, 0);
    EXPECT_EQ(LogIn(u"admin", u"admin"), results::BadLogin);
    EXPECT_EQ(LogIn(u"admin", u"new secret"), 0);
    Reader log = Call(Body::Request(121));
    ASSERT_EQ(ReadHead(log).result, 0);
    // The two are the login in SetUp and the one with the new password; the refused attempt with
    // the old password is not counted.
    EXPECT_EQ(log.i32(), 2) << "two successful logins of admin";
    // SetUp had selected a repository, but the login above replaced that session state, so a
    // request that needs one is refused.
    Reader users = Call(Body::Request(43));
    EXPECT_EQ(ReadHead(users).result, results::NoRepositorySelected) << "a new login selects nothing";
}

} // namespace

// Branches remember what they were branched off: the branch-links reply gives the whole tree from its
// root, whichever of its items is asked for.
TEST_F(RequestHandlersTest, BranchLinksFormTheTreeOfBranchesFromTheRoot)
{
    // Sharing and then branching makes $/Docs/README.txt a file of its own that still remembers
    // $/Sample/README.txt as its origin.
    Body share = Body::Request(89);
    Ref(share, u"$/Docs").i32(0).str(u"").i32(1);
    Ref(share, u"$/Sample/README.txt");
    Reader shared = Call(share);
    ASSERT_EQ(ReadHead(shared).result, 0);
    Body branch = Body::Request(90).str(u"").i32(1);
    Ref(branch, u"$/Docs/README.txt");
    Reader branched = Call(branch);
    ASSERT_EQ(ReadHead(branched).result, 0);
    // Branches one file into $/Sample/src under the given name and returns the overall result.
    const auto branchItem = [&](const std::u16string& source, const std::u16string& name) {
        Body b = Body::Request(91);
        Ref(b, source).str(name).i64(0);
        Ref(b, u"$/Sample/src").str(u"");
        Reader reply = Call(b);
        return ReadHead(reply).result;
    };
    ASSERT_EQ(branchItem(u"$/Sample/README.txt", u"README.txt"), 0);
    ASSERT_EQ(branchItem(u"$/Docs/README.txt", u"docs-readme.txt"), 0);
    uint64_t docsVersion = 0;
    Server().EditRepository([&](Repository& repo) {
        const uint64_t id = repo.FindPath(QStringLiteral("$/Docs/README.txt"))->id;
        // A check-in after the branching moves the latest version of this file past the version at
        // which it was branched, so the two columns differ in its row.
        docsVersion = repo.CheckIn(id, "changed\n", QStringLiteral("admin"));
    });

    struct Expected
    {
        std::string path;
        uint64_t from, to;
        int32_t firstChild, nextSibling;
    };
    // Rows depth first by id: the root (from its first version), the $/Docs branch with its own branch,
    // then the later sibling.
    const uint64_t branchedAt = docsVersion - 1;
    // The last two numbers are row positions counted from 0, with 0 meaning none; row 0 is the
    // root and can be neither child nor sibling. The $/Docs row has 2 as its first child,
    // docs-readme.txt, and 3 as its next sibling, the README.txt in src.
    const std::vector<Expected> expected {{"$/Sample/README.txt", 1, branchedAt, 1, 0},
        {"$/Docs/README.txt", branchedAt, docsVersion, 2, 3},
        {"$/Sample/src/docs-readme.txt", branchedAt, branchedAt, 0, 0},
        {"$/Sample/src/README.txt", branchedAt, branchedAt, 0, 0}};
    Body links = Body::Request(23);
    // Asked through a leaf two levels down, the reply must still begin at the root.
    Reader reply = Call(Ref(links, u"$/Sample/src/docs-readme.txt"));
    ASSERT_EQ(ReadHead(reply).result, 0);
    ASSERT_EQ(reply.i32(), 4);
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(Narrow(reply.str()), row.path);
        EXPECT_EQ(reply.i64(), IdOf(QString::fromStdString(row.path)));
        EXPECT_EQ(reply.i64(), row.from) << "version when branched";
        EXPECT_EQ(reply.i64(), row.to) << "latest version";
        EXPECT_EQ(reply.i32(), 0) << "deleted";
        EXPECT_EQ(reply.i32(), row.firstChild);
        EXPECT_EQ(reply.i32(), row.nextSibling);
    }
    // Nothing follows the four rows.
    EXPECT_EQ(reply.at, reply.bytes.size());
}

TEST_F(RequestHandlersTest, SampleAccountsLogInWithoutAForcedChangeButTheExpiredOne)
{
    // Returns the days left on the password, or -1 for a refused login, so that a refusal is not
    // mistaken for an expired password with 0 days.
    auto passwordDays = [&](const std::u16string& user, const std::u16string& password) {
        Reader login = Call(Body::Request(2).str(user).str(password));
        if (ReadHead(login).result != 0)
            return -1;
        login.i32(); // must-change flag
        return int(login.i16());
    };
    EXPECT_EQ(passwordDays(u"admin", u"admin"), PasswordDaysAfterChange);
    EXPECT_EQ(passwordDays(u"alice", u"wonderland"), PasswordDaysAfterChange);
    // An expired password still logs in, and only the 0 days tell that it has run out.
    EXPECT_EQ(passwordDays(u"expired", u"expired"), 0);
    // Changes the password of the account that logged in last, so this must directly follow the
    // login of the expired user.
    Reader changed = Call(Body::Request(4).str(u"renewed"));
    ASSERT_EQ(ReadHead(changed).result, 0);
    EXPECT_EQ(passwordDays(u"expired", u"renewed"), PasswordDaysAfterChange)
        << "a change renews the password";
}

// The listing's kind of a file is its lock status as the asking user (admin) sees it.
TEST_F(RequestHandlersTest, ListingsReportWhoHoldsAFile)
{
    struct Holder
    {
        const char* user;
        bool exclusive;
    };
    // One state of the file and the kind that admin should see for it.
    struct Case
    {
        const char* name;
        std::vector<Holder> holders;
        bool pinned;
        int32_t kind;
    };
    // An exclusive hold changes the kind only when someone else has it: admin's own gives the same
    // kind as an ordinary check-out. In the shared case alice comes first, so admin must be found
    // beyond the first record.
    const Case cases[] = {
        {"nobody", {}, false, lock::None},
        {"pinned", {}, true, lock::Pinned},
        {"me", {{"admin", false}}, false, lock::CheckedOutByMe},
        {"me exclusively", {{"admin", true}}, false, lock::CheckedOutByMe},
        {"another", {{"alice", false}}, false, lock::CheckedOutByOther},
        {"me and another", {{"alice", false}, {"admin", false}}, false, lock::CheckedOutBySeveralWithMe},
        {"two others", {{"alice", false}, {"bob", false}}, false, lock::CheckedOutBySeveral},
        {"another exclusively", {{"alice", true}}, false, lock::HeldByOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The holders are written into the repository directly, so the single connection can stay
        // logged in as admin, whose view is being tested.
        Server().EditRepository([&](Repository& repo) {
            const uint64_t id = repo.FindPath(QStringLiteral("$/Docs/guide.txt"))->id;
            // Clearing the list, like resetting the pin below, keeps one case from leaking into
            // the next.
            repo.checkOuts.clear();
            for (const Holder& h : c.holders) {
                CheckOutRecord record;
                record.itemId = id;
                record.user = QString::fromLatin1(h.user);
                record.exclusive = h.exclusive;
                repo.checkOuts.push_back(record);
            }
            repo.Find(id)->pinnedVersion = c.pinned ? 1 : 0;
        });
        Reader listing = Call(Body::Request(20).str(u"$/Docs").i64(0).i32(0).i32(0).i32(0));
        ASSERT_EQ(ReadHead(listing).result, 0);
        listing.raw(4 + 4 + 8); // exists, deleted, pending check-ins stamp
        ASSERT_EQ(listing.i32(), 2) << "the project and its one file";
        // Stays -1 when the listing has no entry for guide.txt.
        int32_t kind = -1;
        // The project's own entry and the file's have the same layout. Both are read in full,
        // since entries carry no length by which they could be skipped.
        for (int entry = 0; entry < 2; ++entry) {
            listing.i64();
            listing.i32();
            const std::u16string name = listing.str();
            listing.raw(8 + 8);
            const int32_t entryKind = listing.i32();
            if (name == u"guide.txt")
                kind = entryKind;
            listing.str();
            // Skips 68 bytes of fixed-size fields; a wrong total here would make the next string
            // read its length from the middle of another field.
            listing.raw(4 + 16 + 16 + 8 + 16 + 8);
            listing.str();
            listing.str();
            listing.str();
            listing.raw(12);
        }
        EXPECT_EQ(kind, c.kind);
    }
}
