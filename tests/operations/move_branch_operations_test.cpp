// Rename, move, share and branch of projects and files, and the refreshes and web projects, through
// the progress runner against the loopback server: the refusals before any request, the cache kept in
// step with the server, and the failures that change nothing.
#include "operations/operation_result_codes.h"
#include "working_copy_fixture.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

using testserver::Fault;

// Fixture with $/Sample and $/Docs already read into the cache, so a test can compare three views
// of one path: the client's cache, the server's repository and the status lines the runner writes.
class MoveBranchOperationsTest : public WorkingCopyFixture
{
protected:
    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        // The tests look up entries below $/Sample/src, so the subtree has to be cached as well. A
        // refresh that fails is fatal here, and the test body is then skipped.
        for (const QString& project : {QStringLiteral("$/Sample"), QStringLiteral("$/Docs")})
            ASSERT_EQ(Refresh(project, 1), 0);
        // This comes after the refreshes, which send requests of their own; the tests below count
        // requests and compare the first and last lines, so both records must hold nothing but
        // their own work.
        m_output.lines.clear();
        Server().ClearRecords();
    }

    // Hands out the session's live cache: a project or folder a test sets through it is what the
    // next operation sees.
    CDirectoryCache& Cache() { return Session().GetDirectoryCache(); }
    bool CachedFile(const QString& path) { return Cache().FindFileByPath(path) != nullptr; }
    bool CachedProject(const QString& path) { return Cache().ProjectExists(path); }
    // Looks into the server's repository directly and not through the client, so the answer does
    // not depend on what the cache believes.
    bool OnServer(const QString& path)
    {
        bool found = false;
        Server().EditRepository(
            [&](testserver::Repository& repo) { found = repo.FindPath(path) != nullptr; });
        return found;
    }

    // Makes the server turn down the given command number. The result 12345 and the text are
    // recognisable values: a test that gets them back knows that the server's answer, and not a
    // check in the client, ended the operation.
    static Fault Refusal(int32_t command)
    {
        Fault f = Fault::Make(Fault::Kind::Refuse, command);
        f.result = 12345;
        f.message = QStringLiteral("Refused by the test");
        return f;
    }

    const QString kSample = QStringLiteral("$/Sample");
    const QString kSrc = QStringLiteral("$/Sample/src");
    const QString kDocs = QStringLiteral("$/Docs");
    const QString kUtil = QStringLiteral("$/Sample/src/util.h");
    const QString kMain = QStringLiteral("$/Sample/src/main.cpp");
    const QString kReadme = QStringLiteral("$/Sample/README.txt");
};

TEST_F(MoveBranchOperationsTest, RenameProjectRefusesBeforeSendingAndMovesTheCachedSubtreeOnSuccess)
{
    // One refusal that the client has to decide from the path, the new name and its cache.
    struct Case
    {
        const char* name;
        QString path;
        QString newName;
        int expected;
        // Empty where just the result code is compared; even then the last line written must be an
        // error line.
        QString line;
    };
    // The "taken" case asks for DOCS while $/Docs is cached, so the name check has to ignore
    // letter case, and the line quotes the name as it was asked for.
    const std::vector<Case> cases {
        {"root", QStringLiteral("$/"), QStringLiteral("x"), OperationResult::RootNotRenamed,
            QStringLiteral("You can not rename the root project")},
        {"not cached", QStringLiteral("$/Nowhere"), QStringLiteral("x"), OperationResult::NotFound,
            QStringLiteral("Project $/Nowhere does not exist")},
        {"same name", kSrc, QStringLiteral("src"), OperationResult::NameExists,
            QStringLiteral("Project $/Sample/src exists already")},
        {"taken", kSample, QStringLiteral("DOCS"), OperationResult::NameExists,
            QStringLiteral("Project $/DOCS exists already")},
        {"a path, not a name", kSrc, QStringLiteral("a/b"), OperationResult::BadLocalName, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, otherwise back() could find the error line of the case before.
        m_output.lines.clear();
        int cancelled = 0;
        QString message;
        EXPECT_EQ(m_runner->RenameProject(c.path, 0, 0, c.newName, cancelled, message), c.expected);
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(HasLine(c.line, 0));
        }
        // The second half of a line is 0 for an error and 1 for an ordinary message.
        EXPECT_EQ(m_output.lines.back().second, 0);
        // 6 is the rename command, the one refused further down. No request of that number means
        // the case ended in the client.
        EXPECT_EQ(Requests(6), 0);
    }
    EXPECT_TRUE(CachedFile(kUtil));

    // A refusal of the server changes nothing.
    Server().InjectFault(Refusal(6));
    int cancelled = 0;
    QString message;
    // The fault is used up by this one request: the same rename is sent again below without
    // clearing faults and then succeeds.
    EXPECT_EQ(m_runner->RenameProject(kSrc, 0, 0, QStringLiteral("source"), cancelled, message), 12345);
    EXPECT_TRUE(CachedFile(kUtil));
    EXPECT_FALSE(CachedProject(QStringLiteral("$/Sample/source")));

    // The bytes of the cache file are taken before the rename, so a difference afterwards shows
    // that the rename itself saved the cache, without waiting for a later save.
    const QString cacheFile = Cache().GetCacheFilePath();
    const QByteArray before = ReadAll(cacheFile);
    ASSERT_EQ(m_runner->RenameProject(kSrc, 0, 0, QStringLiteral("source"), cancelled, message), 0)
        << message.toStdString();
    EXPECT_FALSE(CachedProject(kSrc));
    EXPECT_TRUE(CachedFile(QStringLiteral("$/Sample/source/util.h")));
    EXPECT_TRUE(OnServer(QStringLiteral("$/Sample/source/main.cpp")));
    EXPECT_NE(ReadAll(cacheFile), before); // written at once

    // A change of letter case alone is sent without the existence check.
    ASSERT_EQ(m_runner->RenameProject(
                  QStringLiteral("$/Sample/source"), 0, 0, QStringLiteral("Source"), cancelled, message),
        0)
        << message.toStdString();
    // The path lookup may ignore letter case and find the project under either spelling, so the
    // stored name is compared. Renaming src to src was refused above; source to Source differs in
    // case and goes through.
    EXPECT_EQ(Cache().GetProjectInfo(QStringLiteral("$/Sample/Source")).name, QStringLiteral("Source"));
}

TEST_F(MoveBranchOperationsTest, MoveFilesMovesOnlyTheCacheEntriesTheServerMoved)
{
    // Puts a util.h into the target on the server, and the refresh brings it into the cache.
    // Moving $/Sample/src/util.h there must then collide, while the other two files have free
    // names.
    AddFile(QStringLiteral("$/Docs/util.h"), "taken\r\n");
    ASSERT_EQ(Refresh(kDocs, 0), 0);
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    // The ids are 0, so the files are found by their paths. One failed file out of three makes the
    // whole call return ItemsFailed, though the other two have been moved.
    ASSERT_EQ(m_runner->MoveFiles({kUtil, kReadme, kMain}, {0, 0, 0}, 0, kDocs, IdOf(kDocs), 1, QString(),
                  cancelled, message, rows),
        OperationResult::ItemsFailed)
        << message.toStdString();
    ASSERT_EQ(rows.size(), 3u);
    // The rows do not follow the order of the request, which was util.h, README.txt, main.cpp. By
    // path it becomes README.txt, src/main.cpp, src/util.h, so the collision is row 2.
    EXPECT_EQ(rows[0].path.Text(), kReadme); // sorted
    EXPECT_EQ(rows[0].result, 0);
    EXPECT_EQ(rows[1].result, 0);
    EXPECT_NE(rows[2].result, 0) << "a file of that name is in the target";
    EXPECT_TRUE(CachedFile(QStringLiteral("$/Docs/README.txt")));
    EXPECT_TRUE(CachedFile(QStringLiteral("$/Docs/main.cpp")));
    EXPECT_FALSE(CachedFile(kReadme));
    EXPECT_TRUE(CachedFile(kUtil));
    // The line of a failed file joins its path with the message of its row and is marked as an
    // error.
    EXPECT_TRUE(HasLine(QStringLiteral("Moving ") + kUtil + QStringLiteral(" ... : ") + rows[2].message, 0));
    EXPECT_EQ(
        m_output.lines.back(), std::make_pair(QStringLiteral("Move files failed: 1 of 3 files failed"), 0));
    EXPECT_EQ(message, QStringLiteral("Move files failed: 1 of 3 files failed"));
    EXPECT_TRUE(OnServer(QStringLiteral("$/Docs/main.cpp")));

    // A refused request moves nothing and hands back no rows.
    rows.clear();
    // 7 is the move command, for files here and for projects in the next test.
    Server().InjectFault(Refusal(7));
    EXPECT_EQ(m_runner->MoveFiles({kUtil}, {0}, 0, kDocs, 0, 0, QString(), cancelled, message, rows), 12345);
    // Callers can tell a request that failed as a whole from one with failed items: the first
    // leaves no rows, the second one row per file.
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(CachedFile(kUtil));
    EXPECT_EQ(m_output.lines.back(), std::make_pair(QStringLiteral("Refused by the test"), 0));
}

TEST_F(MoveBranchOperationsTest, MoveProjectTakesItsCachedRecordUnderTheTargetAndReadsItThere)
{
    int cancelled = 0;
    QString message;
    Server().InjectFault(Refusal(7));
    EXPECT_EQ(
        m_runner->MoveProject(kSrc, IdOf(kSrc), 1, kDocs, IdOf(kDocs), 1, QString(), cancelled, message),
        12345);
    EXPECT_TRUE(CachedFile(kUtil));

    // The project's files stay where they are on the disk: its working folder goes with it. A sibling
    // whose name starts with the moved name keeps its own, and a project of that name in the target
    // is not given it.
    const QString sibling = QStringLiteral("$/Sample/src2");
    // Both src2 projects are added to the cache alone; the server does not know them. They serve
    // to show which cached records the move touches.
    ASSERT_TRUE(Cache().AddProject(kSample, QStringLiteral("src2")));
    ASSERT_TRUE(Cache().AddProject(kDocs, QStringLiteral("src2")));
    ASSERT_TRUE(Cache().SetWorkingFolder(kSrc, Work(QStringLiteral("sources"))));
    ASSERT_TRUE(Cache().SetWorkingFolder(sibling, Work(QStringLiteral("sources2"))));
    ASSERT_EQ(
        m_runner->MoveProject(kSrc, IdOf(kSrc), 1, kDocs, IdOf(kDocs), 1, QString(), cancelled, message), 0)
        << message.toStdString();
    // The folder was set on the project itself, so it keeps the name "sources" under the new path
    // and is not derived again from the folder of $/Docs.
    EXPECT_EQ(Cache().GetWorkingFolder(QStringLiteral("$/Docs/src")), Work(QStringLiteral("sources")));
    EXPECT_EQ(Cache().GetMappedWorkingFolder(sibling), Work(QStringLiteral("sources2")));
    // Replacing the text $/Sample/src by $/Docs/src as a bare prefix would also turn $/Sample/src2
    // into $/Docs/src2. The match has to end at a path separator, which this check and the one
    // before it prove.
    EXPECT_TRUE(Cache().GetMappedWorkingFolder(QStringLiteral("$/Docs/src2")).isEmpty());
    EXPECT_FALSE(CachedProject(kSrc));
    EXPECT_TRUE(CachedFile(QStringLiteral("$/Docs/src/util.h")));
    EXPECT_TRUE(OnServer(QStringLiteral("$/Docs/src/util.h")));
    EXPECT_FALSE(OnServer(kUtil));
}

TEST_F(MoveBranchOperationsTest, MoveProjectIntoItselfOrBelowIsRefusedBeforeAnythingIsSent)
{
    // The target must exist in the cache, so that its refusal below is due to its place under src
    // and not to a missing project.
    ASSERT_TRUE(Cache().AddProject(kSrc, QStringLiteral("inner")));
    // The same project, a project below it in other letter case, and the same project with a
    // trailing slash: the comparison has to see through both the case and the slash.
    for (const QString& target :
        {kSrc, QStringLiteral("$/sample/SRC/inner"), QStringLiteral("$/Sample/src/")}) {
        int cancelled = 0;
        QString message;
        EXPECT_EQ(m_runner->MoveProject(kSrc, IdOf(kSrc), 1, target, 0, 0, QString(), cancelled, message),
            OperationResult::MoveUnderItself)
            << target.toStdString();
        // The message handed back to the caller is also written as an error line.
        EXPECT_TRUE(HasLine(message, 0));
    }
    int cancelled = 0;
    QString message;
    // Every project lies below the root, so no target can be valid for it and the result is the
    // same as for a project moved into its own subtree.
    EXPECT_EQ(m_runner->MoveProject(
                  QStringLiteral("$/"), 0, 0, kDocs, IdOf(kDocs), 1, QString(), cancelled, message),
        OperationResult::MoveUnderItself);
    EXPECT_TRUE(CachedProject(kSrc));
    EXPECT_TRUE(CachedFile(kUtil));
    EXPECT_TRUE(OnServer(kUtil));
}

TEST_F(MoveBranchOperationsTest, ShareProjectRefusesATakenNameAndCopiesTheCachedTree)
{
    int cancelled = 0;
    QString message;
    // The target is looked up in the cache before a request is made; a project the cache does not
    // hold ends the call with NotFound.
    EXPECT_EQ(m_runner->ShareProject(QStringLiteral("src"), QStringLiteral("$/None"), 0, 0, kSrc, 0, 0, 0, 1,
                  QString(), cancelled, message),
        OperationResult::NotFound);
    EXPECT_TRUE(HasLine(QStringLiteral("Project $/None not found"), 0));
    // The name is taken in the cache alone, so the refusal below can come from nowhere else. SRC
    // is asked for against the cached src, so letter case does not matter here either.
    Cache().AddProject(kDocs, QStringLiteral("src"));
    EXPECT_EQ(m_runner->ShareProject(
                  QStringLiteral("SRC"), kDocs, 0, 0, kSrc, 0, 0, 0, 1, QString(), cancelled, message),
        OperationResult::NameExists);
    EXPECT_TRUE(HasLine(QStringLiteral("An item with the name SRC under $/Docs already"), 0));
    // 97 is the command that shares a project; the count covers both refusals above.
    EXPECT_EQ(Requests(97), 0);
    // Without this the shares below would stop at the taken name, and the check that a refused
    // share adds nothing would find the project put there by hand.
    Cache().RemoveProject(QStringLiteral("$/Docs/src"));

    Server().InjectFault(Refusal(97));
    EXPECT_EQ(m_runner->ShareProject(QStringLiteral("src"), kDocs, IdOf(kDocs), 1, kSrc, IdOf(kSrc), 1, 0, 1,
                  QString(), cancelled, message),
        12345);
    EXPECT_FALSE(CachedProject(QStringLiteral("$/Docs/src")));

    ASSERT_EQ(m_runner->ShareProject(QStringLiteral("src"), kDocs, IdOf(kDocs), 1, kSrc, IdOf(kSrc), 1, 0, 1,
                  QString(), cancelled, message),
        0)
        << message.toStdString();
    EXPECT_TRUE(CachedProject(QStringLiteral("$/Docs/src")));
    // The copy carries the name given in the call.
    EXPECT_EQ(Cache().GetProjectInfo(QStringLiteral("$/Docs/src")).name, QStringLiteral("src"));
    EXPECT_TRUE(CachedFile(kUtil)); // the source stays
    EXPECT_TRUE(OnServer(QStringLiteral("$/Docs/src/util.h")));
}

// The branch forms alike: title, the server's message as the last line, the result, and the target
// read anew on success.
TEST_F(MoveBranchOperationsTest, EachBranchFormTellsFailureFromSuccess)
{
    const QString src = kSrc;
    const QString docs = kDocs;
    // Only a shared copy can be branched.
    const QString shared = QStringLiteral("$/Docs/util.h");
    int shareCancelled = 0;
    QString shareMessage;
    // Puts a shared copy of util.h into $/Docs for the "files" case to branch.
    ASSERT_EQ(m_runner->ShareFiles(
                  docs, IdOf(docs), 1, 0, {kUtil}, {0}, 0, QString(), shareCancelled, shareMessage),
        0);
    // Declared outside the cases because the lambda of the "files" case fills it by reference and
    // it is checked after the loop.
    COperationResultArray rows;
    // The four operations take different arguments, so each is wrapped in a function of one shape;
    // the loop can then hold them all to the same rules.
    struct Case
    {
        const char* name;
        int32_t command;
        QString title;
        std::function<int(CProgressRunner&, int&, QString&)> run;
        QString created; // a server path the success makes
    };
    // The cases run in order against one repository, so every name they create in $/Docs must be
    // free: "old src" and "released" are used once each.
    const std::vector<Case> cases {
        {"files", 90, QStringLiteral("Branching files..."),
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.BranchFiles({shared}, {IdOf(shared)}, 1, QString(), c, m, rows);
            },
            QString()},
        {"project", 98, QStringLiteral("Branching ") + src + QStringLiteral("..."),
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.BranchProject(src, 0, 0, 1, QString(), c, m);
            },
            QString()},
        {"project version", 91, QStringLiteral("Branching ") + src + QStringLiteral("..."),
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.BranchSharedProject(
                    src, IdOf(src), 1, QStringLiteral("old src"), 1, docs, IdOf(docs), 1, QString(), c, m);
            },
            QStringLiteral("$/Docs/old src")},
        {"label", 108, QStringLiteral("Branching to ") + docs + QStringLiteral("..."),
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.BranchTo(
                    1, IdOf(kSample), docs, QStringLiteral("released"), IdOf(docs), 1, QString(), c, m);
            },
            QStringLiteral("$/Docs/released")},
    };
    for (const Case& c : cases) {
        // The refusal comes first: the call that follows with the same arguments can succeed only
        // if the refused one left nothing in its way.
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (refused ? ", refused" : ", success"));
            // Drops a fault that the pass before may have left unused, since it would hit a
            // request of this one.
            Server().ClearFaults();
            if (refused)
                Server().InjectFault(Refusal(c.command));
            m_output.lines.clear();
            int cancelled = 0;
            QString message;
            const int result = c.run(*m_runner, cancelled, message);
            ASSERT_FALSE(m_output.lines.empty());
            // The title is the first line in both passes, as an ordinary line, even when the
            // server then refuses.
            EXPECT_EQ(m_output.lines.front(), std::make_pair(c.title, 1));
            if (refused) {
                EXPECT_EQ(result, 12345);
                EXPECT_EQ(m_output.lines.back(), std::make_pair(QStringLiteral("Refused by the test"), 0));
                continue;
            }
            EXPECT_EQ(result, 0) << message.toStdString();
            // Branching files or a project in place makes no new path, so those two cases leave
            // the field empty.
            if (!c.created.isEmpty()) {
                EXPECT_TRUE(OnServer(c.created));
                EXPECT_TRUE(CachedProject(c.created)) << "the target is read anew";
            }
        }
    }
    // The "files" case is the one that writes rows, and its last run was the successful one, so
    // this is the row of the shared util.h.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, 0) << rows[0].message.toStdString();
    EXPECT_NE(Cached(shared).itemId, 0u);
}

TEST_F(MoveBranchOperationsTest, WebProjectsDecorateCachedProjectsAndAFailureKeepsThem)
{
    // The first two entries differ in the letter case of path and text and count as one. The first
    // wins, so the flag is 1 and the text "site". The third names a project that is not cached,
    // and that must not make the call fail.
    Server().EditRepository([&](testserver::Repository& repo) {
        repo.webProjects = {{QStringLiteral("$/Docs"), true, QStringLiteral("site"), false},
            {QStringLiteral("$/DOCS"), false, QStringLiteral("SITE"), true},
            {QStringLiteral("$/Gone"), false, QStringLiteral("x"), false}};
    });
    int cancelled = 0;
    QString message;
    ASSERT_EQ(m_runner->GetWebProjects(cancelled, message), 0) << message.toStdString();
    EXPECT_TRUE(m_output.lines.empty()) << "no line on success";
    CCachedProjectInfo docs = Cache().GetProjectInfo(kDocs);
    ASSERT_EQ(docs.webProjects.size(), 1u);
    EXPECT_EQ(docs.webProjectFlag, 1);
    EXPECT_EQ(docs.webProjects[0].deployText, QStringLiteral("site"));

    // 34 is the request for the web projects; a refresh sends it too, as the next test relies on.
    Server().InjectFault(Refusal(34));
    EXPECT_EQ(m_runner->GetWebProjects(cancelled, message), 12345);
    // The title shows up together with a failure: the successful call above wrote nothing, so
    // these two lines are the output of both calls.
    EXPECT_EQ(m_output.lines,
        (std::vector<StatusLine> {
            {QStringLiteral("Getting web projects..."), 1}, {QStringLiteral("Refused by the test"), 0}}));
    // The entries live in two places, the cached project's record and the session's own list, and
    // the failure must leave both as they were.
    EXPECT_EQ(Cache().GetProjectInfo(kDocs).webProjects.size(), 1u);
    CWebProjectEntryArray kept;
    Session().GetWebProjects().LookupArray(kDocs, kept);
    EXPECT_EQ(kept.size(), 1u);
}

TEST_F(MoveBranchOperationsTest, ARefreshGoesOnWithoutWebProjectsAndAFailedOneLeavesTheProjectUnread)
{
    AddFile(QStringLiteral("$/Docs/new.txt"), "new\r\n");
    // Web projects are an addition to the listing: when their request is refused, the refresh
    // still returns 0 and the new file is cached.
    Server().InjectFault(Refusal(34));
    int cancelled = 0;
    QString message;
    ASSERT_EQ(m_runner->RefreshProject(kDocs, 0, 0, cancelled, message), 0) << message.toStdString();
    EXPECT_TRUE(CachedFile(QStringLiteral("$/Docs/new.txt")));

    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "refused");
        // Fills the project again, because the pass before ended with its contents dropped;
        // without cached files the checks below would prove nothing.
        ASSERT_EQ(Refresh(kSample, 1), 0);
        ASSERT_TRUE(CachedFile(kUtil));
        Server().ClearFaults();
        if (cancel) {
            // 20 is the request for the listing. Its answer is held back for 400 ms and the cancel
            // comes after 150 ms, which leaves about 250 ms in which it must be noticed.
            Fault slow = Fault::Make(Fault::Kind::Delay, 20);
            slow.delayMs = 400;
            Server().InjectFault(slow);
            // Cancel pressed while the listing is on its way.
            std::thread presser([&] {
                // The wait also lets the refresh begin first. A cancel set before an operation
                // starts is dropped by it, so pressing too early would cancel nothing.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                Session().SetCancel();
            });
            const int result = m_runner->RefreshProjectForSearch(kSample, 0, 0, 0, 1, cancelled, message);
            // The thread must be joined before its object goes out of scope, because destroying a
            // joinable std::thread ends the program.
            presser.join();
            // Both values are needed for the verdict, since a cancelled operation may still carry
            // the result 0.
            EXPECT_FALSE(OperationSucceeded(result, cancelled));
        } else {
            Server().InjectFault(Refusal(20));
            EXPECT_EQ(m_runner->RefreshProjectForSearch(kSample, 0, 0, 0, 1, cancelled, message), 12345);
        }
        // After a failed refresh the files and subprojects are gone and the project itself stays,
        // marked as unread, so a partial listing cannot be taken for the whole project.
        EXPECT_FALSE(CachedFile(QStringLiteral("$/Sample/README.txt")));
        EXPECT_FALSE(CachedProject(kSrc));
        EXPECT_TRUE(CachedProject(kSample));
        EXPECT_EQ(Cache().IsItemsRead(kSample), 0);
    }
}

TEST_F(MoveBranchOperationsTest, SubItemsQueryListsTheProjectAndReportsAFailure)
{
    CServerItemInfoArray items;
    int exists = 0;
    int deleted = 0;
    int cancelled = 0;
    QString message;
    // The id is 0 here and given in the second call; the path alone is enough to list the project.
    ASSERT_EQ(m_runner->GetSubItems(kDocs, 0, 0, 1, 0, 0, items, exists, deleted, cancelled, message), 0)
        << message.toStdString();
    EXPECT_EQ(exists, 1);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(m_output.lines.front(), std::make_pair(QStringLiteral("Getting sub items ...: "), 1));
    // The query uses the same listing request as a refresh, number 20.
    Server().InjectFault(Refusal(20));
    EXPECT_EQ(
        m_runner->GetSubItems(kDocs, IdOf(kDocs), 1, 1, 0, 0, items, exists, deleted, cancelled, message),
        12345);
    EXPECT_EQ(m_output.lines.back(), std::make_pair(QStringLiteral("Refused by the test"), 0));
}

TEST(CompareUInt64Test, HighHalvesDecideBeforeLowHalves)
{
    // Each number is passed as its low half followed by its high half. Here 0 with high half 1 is
    // 4294967296, compared with 4294967295, so the first is larger although its low half is
    // smaller.
    EXPECT_EQ(COperationClient::CompareUInt64(0, 1, 0xFFFFFFFFu, 0), 1);
    EXPECT_EQ(COperationClient::CompareUInt64(0xFFFFFFFFu, 0, 0, 1), -1);
    EXPECT_EQ(COperationClient::CompareUInt64(5, 7, 5, 7), 0);
    // With equal high halves the low ones decide: 4 is below 5.
    EXPECT_EQ(COperationClient::CompareUInt64(4, 7, 5, 7), -1);
}

// One small tree through rename, move, share, branch, delete, recover and purge: after each step the
// server, the cache and the working folder agree.
TEST_F(MoveBranchOperationsTest, AScenarioAcrossASmallTreeKeepsServerCacheAndWorkingFolderInStep)
{
    Cache().SetWorkingFolder(kSample, Work());
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    ASSERT_EQ(m_runner->GetProject(kSample, 0, 0, Work(), 1, 0, CGetOptions(), cancelled, message, rows), 0)
        << message.toStdString();
    // The content is checked now so that the comparison at the end of the test has a known
    // starting point.
    ASSERT_EQ(ReadAll(Work(QStringLiteral("src/util.h"))), QByteArray("#pragma once\r\n"));

    // Rename: the cached subtree follows; the working folder below the project goes by the new name.
    ASSERT_EQ(m_runner->RenameProject(kSrc, 0, 0, QStringLiteral("lib"), cancelled, message), 0);
    const QString lib = QStringLiteral("$/Sample/lib");
    const QString libUtil = QStringLiteral("$/Sample/lib/util.h");
    EXPECT_TRUE(CachedFile(libUtil));
    EXPECT_TRUE(OnServer(libUtil));
    // $/Sample is the project with a folder set, so this one is derived from it by adding the name
    // lib. The file fetched before the rename still lies in src on the disk.
    EXPECT_EQ(Cache().GetWorkingFolder(lib), Work(QStringLiteral("lib")));

    // Move a file out and share another in, then branch the shared copy.
    ASSERT_EQ(m_runner->MoveFiles(
                  {kReadme}, {IdOf(kReadme)}, 1, lib, IdOf(lib), 1, QString(), cancelled, message, rows = {}),
        0);
    EXPECT_TRUE(CachedFile(QStringLiteral("$/Sample/lib/README.txt")));
    EXPECT_FALSE(OnServer(kReadme));
    ASSERT_EQ(m_runner->ShareFiles(lib, IdOf(lib), 1, 0, {QStringLiteral("$/Docs/guide.txt")}, {0}, 0,
                  QString(), cancelled, message),
        0);
    const QString sharedGuide = QStringLiteral("$/Sample/lib/guide.txt");
    // Fatal on failure, because the branch below takes the id of this cached entry.
    ASSERT_TRUE(CachedFile(sharedGuide));
    ASSERT_EQ(m_runner->BranchFiles(
                  {sharedGuide}, {IdOf(sharedGuide)}, 1, QString(), cancelled, message, rows = {}),
        0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, 0) << rows[0].message.toStdString();

    // Delete, recover, delete again and purge the renamed project's file.
    const uint64_t utilId = IdOf(libUtil);
    ASSERT_EQ(m_runner->DeleteFiles({libUtil}, {utilId}, 1, 0, 0, cancelled, message, rows = {}), 0);
    EXPECT_FALSE(CachedFile(libUtil));
    EXPECT_FALSE(OnServer(libUtil));
    ASSERT_EQ(m_runner->RecoverItems({libUtil}, {utilId}, 1, cancelled, message, rows = {}), 0);
    EXPECT_TRUE(CachedFile(libUtil));
    EXPECT_TRUE(OnServer(libUtil));
    ASSERT_EQ(m_runner->DeleteFiles({libUtil}, {utilId}, 1, 0, 0, cancelled, message, rows = {}), 0);
    ASSERT_EQ(m_runner->PurgeItems({libUtil}, {utilId}, 1, cancelled, message, rows = {}), 0);
    bool purged = false;
    // The search goes by id, because a deleted file is no longer found by its path even before the
    // purge; OnServer could not tell the two states apart.
    Server().EditRepository([&](testserver::Repository& repo) { purged = repo.Find(utilId) == nullptr; });
    EXPECT_TRUE(purged);
    // The server's rename and delete touched no local file.
    EXPECT_EQ(ReadAll(Work(QStringLiteral("src/util.h"))), QByteArray("#pragma once\r\n"));
    EXPECT_EQ(ReadAll(Work(QStringLiteral("README.txt"))),
        QByteArray("Sample project of the Keystead test server.\r\n"));
}

} // namespace
