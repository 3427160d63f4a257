// Delete, recover and purge end to end against the loopback server, with the working folder, the
// directory cache and the server looked at after each run. A link planted in the working folder
// must survive a delete with local copies, and so must what it points to.
#include "operations/operation_result_codes.h"
#include "working_copy_fixture.h"

#include <unistd.h>

namespace {

// Deleted means that the item is still in the repository with a deleting change recorded, so it
// can be recovered. Gone means that no item with the id is left.
enum class ServerState { Live, Deleted, Gone };

// Gives each test a filled directory cache and a working folder set for $/Sample/src, then lets it
// run delete, recover or purge through m_runner. The outcome is read from independent places: the
// repository by item id, the cache by path, the local folder, and the output lines. Answers queued
// in m_prompter before a run stand in for the user.
class DeleteOperationsTest : public WorkingCopyFixture
{
protected:
    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        QString message;
        ASSERT_EQ(Refresh(QStringLiteral("$/"), 1, &message), 0) << message.toStdString();
        // This ties $/Sample/src/util.h to src/util.h in the working folder, which is where the
        // tests put the local copies.
        Session().GetDirectoryCache().SetWorkingFolder(kSrc, Work(QStringLiteral("src")));
        // The ids are taken while both files are live. Later a path may stand for a deleted item
        // and a new one at once, and only the id tells them apart.
        m_utilId = IdOf(kUtil);
        m_mainId = IdOf(kMain);
        m_output.lines.clear();
    }

    // Looks into the repository directly, not through the client, so a stale cache cannot hide
    // what the server did. An id that is not found leaves the initial Gone.
    ServerState StateOf(uint64_t id)
    {
        ServerState state = ServerState::Gone;
        Server().EditRepository([&](testserver::Repository& repo) {
            if (const testserver::RepoItem* item = repo.Find(id))
                state = item->deletedChange != 0 ? ServerState::Deleted : ServerState::Live;
        });
        return state;
    }

    bool CachedFile(const QString& path)
    {
        return Session().GetDirectoryCache().FindFileByPath(path) != nullptr;
    }

    static bool EntryExists(const QString& path)
    {
        struct stat st
        { };
        // lstat looks at the link itself, so a link counts as present even when its target is
        // missing.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    }

    // Empties what the last run left, so that message and results describe this run alone. Tests
    // that call the runner directly have to clear results themselves.
    int DeleteFiles(const QStringList& paths, int removeLocal)
    {
        cancelled = 0;
        message.clear();
        results.clear();
        return m_runner->DeleteFiles(
            paths, std::vector<uint64_t>(paths.size(), 0), 0, 0, removeLocal, cancelled, message, results);
    }

    const QString kSrc = QStringLiteral("$/Sample/src");
    const QString kUtil = QStringLiteral("$/Sample/src/util.h");
    const QString kMain = QStringLiteral("$/Sample/src/main.cpp");
    uint64_t m_utilId = 0;
    uint64_t m_mainId = 0;
    int cancelled = 0;
    QString message;
    COperationResultArray results;
};

TEST_F(DeleteOperationsTest, DeleteWithLocalCopiesRemovesPlainFilesButNeverALinkOrWhatItPointsTo)
{
    WriteFile(Work(QStringLiteral("src/util.h")), "local\n", false);
    const QString outside = m_dir.filePath(QStringLiteral("outside.txt"));
    WriteFile(outside, "keep me\n");
    // The link takes the place of main.cpp's local copy and points to a file outside the working
    // folder.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                  QFile::encodeName(Work(QStringLiteral("src/main.cpp"))).constData()),
        0);
    m_prompter.answers = {{Answer::Yes, 0}, {Answer::Yes, 0}};

    // The run returns 0 although the link stays, because both files were deleted on the server.
    // The kept link shows only in its own output line.
    ASSERT_EQ(DeleteFiles({kUtil, kMain}, 1), 0) << message.toStdString();

    // The user is asked about the link as well and says yes, so it is not a refusal that keeps it
    // in place.
    EXPECT_EQ(m_prompter.asked.size(), 2u);
    EXPECT_FALSE(EntryExists(Work(QStringLiteral("src/util.h"))));
    EXPECT_TRUE(EntryExists(Work(QStringLiteral("src/main.cpp"))));
    EXPECT_EQ(ReadAll(outside), QByteArray("keep me\n"));
    EXPECT_TRUE(HasLine(QStringLiteral("Deleting local file ") + Work(QStringLiteral("src/main.cpp"))
            + QStringLiteral(" ... : it is not a plain file (a link or a folder is left in place)"),
        0));
    EXPECT_TRUE(HasLine(QStringLiteral("Deleting ") + kUtil + QStringLiteral(" ... : Completed"), 1));
    EXPECT_EQ(m_output.lines.back(), std::make_pair(OperationText::Completed(), 1));
    EXPECT_FALSE(CachedFile(kUtil));
    EXPECT_FALSE(CachedFile(kMain));
    EXPECT_EQ(StateOf(m_utilId), ServerState::Deleted);
    EXPECT_EQ(StateOf(m_mainId), ServerState::Deleted);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].result, 0);
}

TEST_F(DeleteOperationsTest, LocalCopiesStayWithoutTheOptionOrWhenTheUserSaysNo)
{
    for (const int removeLocal : {0, 1}) {
        SCOPED_TRACE(removeLocal);
        // Each pass needs a file of its own, as the first one has already deleted util.h. Without
        // the option no question is asked; with it there is one, answered with No.
        const QString path = removeLocal == 0 ? kUtil : kMain;
        const QString local
            = Work(removeLocal == 0 ? QStringLiteral("src/util.h") : QStringLiteral("src/main.cpp"));
        WriteFile(local, "local\n");
        // The list of questions grows from run to run, so it is emptied to count those of this
        // pass.
        m_prompter.asked.clear();
        m_prompter.answers = {{Answer::No, 0}};
        ASSERT_EQ(DeleteFiles({path}, removeLocal), 0) << message.toStdString();
        EXPECT_EQ(m_prompter.asked.size(), removeLocal == 0 ? 0u : 1u);
        EXPECT_TRUE(EntryExists(local));
        // The file leaves the cache in both passes; keeping the local copy does not undo the
        // delete.
        EXPECT_FALSE(CachedFile(path));
    }
}

TEST_F(DeleteOperationsTest, RecoverBringsTheFileBackAndPurgeDestroysIt)
{
    ASSERT_EQ(DeleteFiles({kUtil}, 0), 0) << message.toStdString();
    m_output.lines.clear();

    // The assignment in the last argument empties results and passes that same array on.
    ASSERT_EQ(m_runner->RecoverItems({kUtil}, {m_utilId}, 1, cancelled, message, results = {}), 0)
        << message.toStdString();
    EXPECT_EQ(StateOf(m_utilId), ServerState::Live);
    ASSERT_TRUE(CachedFile(kUtil));
    // The same id and version 1 show that the old item came back, not a new file under its name.
    EXPECT_EQ(Cached(kUtil).itemId, m_utilId);
    EXPECT_EQ(Cached(kUtil).serverVersion, 1u);
    EXPECT_TRUE(HasLine(QStringLiteral("Recovering ") + kUtil + QStringLiteral(" ... : Completed"), 1));

    // The file is live again after the recovery and must be deleted once more before it can be
    // purged.
    ASSERT_EQ(DeleteFiles({kUtil}, 0), 0) << message.toStdString();
    results.clear();
    // The live file cannot be purged; the deleted one goes for good, and the run is partial.
    ASSERT_EQ(m_runner->PurgeItems({kUtil, kMain}, {m_utilId, m_mainId}, 1, cancelled, message, results),
        OperationResult::ItemsFailed)
        << message.toStdString();
    const QString purgeClosing = QStringLiteral("Purge items failed: 1 of 2 items failed");
    EXPECT_EQ(m_output.lines.back(), std::make_pair(purgeClosing, 0));
    EXPECT_EQ(message, purgeClosing);
    EXPECT_EQ(StateOf(m_utilId), ServerState::Gone);
    EXPECT_EQ(StateOf(m_mainId), ServerState::Live);
    ASSERT_EQ(results.size(), 2u);
    // Results do not follow the order of the request: main.cpp was passed second and comes first.
    // It also comes first in the refused row test, where it succeeds, so failing is not what puts
    // it there.
    EXPECT_EQ(results[0].path.Text(), kMain);
    EXPECT_EQ(results[0].done, 0);
    EXPECT_NE(results[0].result, 0);
    EXPECT_EQ(results[1].done, 1);
    EXPECT_TRUE(HasLine(QStringLiteral("Purging ") + kUtil + QStringLiteral("... : Completed"), 1));
}

TEST_F(DeleteOperationsTest, ASameNamedDeletedItemIsPurgedFirstOrTheFileIsLeftAsAnswered)
{
    ASSERT_EQ(DeleteFiles({kUtil}, 0), 0) << message.toStdString();
    // The new file has the same path but an id of its own. The refresh that follows lets the
    // client see it before it is deleted.
    const uint64_t second = AddFile(kUtil, "second\n");
    ASSERT_EQ(Refresh(kSrc, 0), 0);
    m_output.lines.clear();
    m_prompter.answers = {{Answer::No, 0}};
    ASSERT_EQ(DeleteFiles({kUtil}, 0), OperationResult::ItemsFailed) << message.toStdString();
    ASSERT_EQ(m_prompter.asked.size(), 1u);
    // Local copies are not to be removed in this run, so the single question concerns the older
    // deleted item.
    EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::PurgeDeletedItem);
    EXPECT_TRUE(HasLine(QStringLiteral("Deleting item ") + kUtil
            + QStringLiteral(": A deleted item with the same name util.h exists already."),
        0));
    // Answering No changes nothing on the server: the new file stays live and the old one stays
    // deleted.
    EXPECT_EQ(StateOf(second), ServerState::Live);
    EXPECT_EQ(StateOf(m_utilId), ServerState::Deleted);

    m_prompter.answers = {{Answer::Yes, 0}};
    ASSERT_EQ(DeleteFiles({kUtil}, 0), 0) << message.toStdString();
    // After Yes the older item is destroyed and the newer one takes its place as the deleted item.
    EXPECT_EQ(StateOf(m_utilId), ServerState::Gone);
    EXPECT_EQ(StateOf(second), ServerState::Deleted);
    EXPECT_FALSE(CachedFile(kUtil));
}

TEST_F(DeleteOperationsTest, DeleteProjectDropsTheCachedProjectAndNamesTheUnknownOne)
{
    results.clear();
    // The unknown project comes first, which shows that one failure does not keep the run from
    // reaching $/Docs.
    ASSERT_EQ(m_runner->DeleteProject({QStringLiteral("$/Nope"), QStringLiteral("$/Docs")}, {0, 0}, 0, 0,
                  cancelled, message, results),
        OperationResult::ItemsFailed)
        << message.toStdString();
    EXPECT_TRUE(HasLine(QStringLiteral("Deleting $/Nope ... : $/Nope project does not exist"), 0));
    EXPECT_TRUE(HasLine(QStringLiteral("Deleting $/Docs ... : Completed"), 1));
    EXPECT_FALSE(Session().GetDirectoryCache().ProjectExists(QStringLiteral("$/Docs")));
}

// The server refuses one row (its file is gone there): that file keeps its cache entry and its local
// copy, no question is asked for it, its line is red, and the run does not end as completed.
TEST_F(DeleteOperationsTest, ARefusedRowKeepsItsCacheEntryAndLocalCopy)
{
    WriteFile(Work(QStringLiteral("src/util.h")), "local util\n");
    WriteFile(Work(QStringLiteral("src/main.cpp")), "local main\n");
    // The purge bypasses the client, so the cache still lists util.h when the delete is sent.
    Server().EditRepository([&](testserver::Repository& repo) { repo.Purge(m_utilId); });
    // Two answers are queued though one question is expected. A wrong question about util.h would
    // get a Yes and its copy would go, which the checks below would notice.
    m_prompter.answers = {{Answer::Yes, 0}, {Answer::Yes, 0}};

    EXPECT_EQ(DeleteFiles({kUtil, kMain}, 1), OperationResult::ItemsFailed);

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].path.Text(), kMain);
    EXPECT_EQ(results[0].result, 0);
    EXPECT_NE(results[1].result, 0);
    EXPECT_TRUE(
        HasLine(QStringLiteral("Deleting ") + kUtil + QStringLiteral(" ... : ") + results[1].message, 0));
    EXPECT_TRUE(CachedFile(kUtil));
    EXPECT_TRUE(EntryExists(Work(QStringLiteral("src/util.h"))));
    EXPECT_FALSE(CachedFile(kMain));
    EXPECT_FALSE(EntryExists(Work(QStringLiteral("src/main.cpp"))));
    EXPECT_EQ(m_prompter.asked.size(), 1u) << "only the deleted file's copy is offered for removal";
    EXPECT_EQ(
        m_output.lines.back(), std::make_pair(QStringLiteral("Delete files failed: 1 of 2 files failed"), 0));
    EXPECT_FALSE(HasLine(OperationText::Completed(), 1));
}

TEST_F(DeleteOperationsTest, AFailedOrCutDeleteIsNeverReportedAsSuccess)
{
    testserver::Fault refusal = testserver::Fault::Make(testserver::Fault::Kind::Refuse, 86);
    // An unusual code, so that a result passed through from the server cannot be mistaken for
    // ItemsFailed.
    refusal.result = 12345;
    refusal.message = QStringLiteral("No deleting today");
    Server().InjectFault(refusal);
    WriteFile(Work(QStringLiteral("src/util.h")), "local\n");
    EXPECT_EQ(DeleteFiles({kUtil}, 1), 12345);
    EXPECT_EQ(m_output.lines.back(), std::make_pair(QStringLiteral("No deleting today"), 0));
    EXPECT_TRUE(CachedFile(kUtil));
    EXPECT_TRUE(EntryExists(Work(QStringLiteral("src/util.h"))));
    EXPECT_EQ(StateOf(m_utilId), ServerState::Live);

    testserver::Fault cut = testserver::Fault::Make(testserver::Fault::Kind::TruncatedField, 86);
    cut.bytes = 3;
    Server().InjectFault(cut);
    // Any failure will do here, as the code for a reply cut short is not fixed. What counts is
    // that the client, unable to read the answer, keeps both the cache entry and the local copy.
    EXPECT_NE(DeleteFiles({kUtil}, 1), 0);
    EXPECT_EQ(m_output.lines.back().second, 0);
    EXPECT_TRUE(CachedFile(kUtil));
    EXPECT_TRUE(EntryExists(Work(QStringLiteral("src/util.h"))));
}

} // namespace
