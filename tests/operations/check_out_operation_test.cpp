// Check out end to end: through the progress runner and a scripted prompter against the loopback
// server, with the working folder, the control files, the directory cache and the server's check outs
// looked at after each run.
#include "connection/transport_result.h"
#include "operations/operation_result_codes.h"
#include "tests/server/request_context.h"
#include "unfetched_body_cancels.h"
#include "working_copy_fixture.h"
#include "workspace/chosen_folder_copies.h"
#include "workspace/working_copy_bases.h"

namespace {

constexpr int32_t CmdCheckOut = 37;

class CheckOutOperationTest : public WorkingCopyFixture
{
protected:
    int CheckOut(const QStringList& serverPaths, const QStringList& localPaths,
        COperationResultArray& results, const CGetOptions& options = CGetOptions {}, int exclusive = 0,
        int dontGetLocalCopy = 0)
    {
        cancelled = 0;
        message.clear();
        return m_runner->CheckOutFiles(serverPaths,
            std::vector<uint64_t>(static_cast<size_t>(serverPaths.size())), 0, localPaths, exclusive,
            QStringLiteral("working on it"), dontGetLocalCopy, options, cancelled, message, results);
    }

    int cancelled = 0;
    QString message;
};

TEST_F(CheckOutOperationTest, MissingAndUnchangedCopiesBecomeWritableAndTheServerRecordsTheCheckOuts)
{
    const uint64_t project = AddFile(QStringLiteral("$/Sample/app.dsp"), "project\r\n");
    const uint64_t readme = IdOf(QStringLiteral("$/Sample/README.txt"));
    const QString readmeText = QStringLiteral("Sample project of the Keystead test server.\r\n");
    WriteFile(Work(QStringLiteral("README.txt")), readmeText.toUtf8());
    {
        QFile file(Work(QStringLiteral("README.txt")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000), QFileDevice::FileModificationTime);
    }
    QFile::setPermissions(Work(QStringLiteral("README.txt")), QFile::ReadOwner);
    CGetOptions byChecksum;
    byChecksum.compareMode = 1;
    COperationResultArray results;
    ASSERT_EQ(
        CheckOut({QStringLiteral("$/Sample/app.dsp"), QStringLiteral("$/Sample/README.txt")},
            {Work(QStringLiteral("app.dsp")), Work(QStringLiteral("README.txt"))}, results, byChecksum, 1),
        0)
        << message.toStdString();
    ASSERT_EQ(results.size(), 2u);
    for (const COperationResult& row : results)
        EXPECT_EQ(row.result, 0) << row.message.toStdString();

    // The missing copy came; the unchanged one was only made writable, its time untouched.
    EXPECT_EQ(ReadAll(Work(QStringLiteral("app.dsp"))), QByteArray("project\r\n"));
    EXPECT_NE(WriteBits(Work(QStringLiteral("app.dsp"))), 0u);
    EXPECT_NE(WriteBits(Work(QStringLiteral("README.txt"))), 0u);
    EXPECT_EQ(QFileInfo(Work(QStringLiteral("README.txt"))).lastModified().toSecsSinceEpoch(), 1000000);

    // Control files, directory cache and the server.
    EXPECT_EQ(SccEntry(Work(), project).localVersion, 1u);
    EXPECT_EQ(SccEntry(Work(), readme).localVersion, 1u);
    EXPECT_TRUE(BindingNames(Work(), QStringLiteral("app.dsp")));
    EXPECT_FALSE(BindingNames(Work(), QStringLiteral("README.txt")));
    const CCachedFileInfo cached = Cached(QStringLiteral("$/Sample/app.dsp"));
    EXPECT_EQ(cached.CheckOutUsers(), QStringLiteral("admin"));
    EXPECT_EQ(cached.CheckOutFolder(), Work());
    EXPECT_EQ(cached.serverVersion, 1u);
    const auto record = ServerCheckOut(project, QStringLiteral("admin"));
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->exclusive);
    EXPECT_EQ(record->machine, Session().GetComputerName());
    EXPECT_EQ(record->localPath, Work(QStringLiteral("app.dsp")));
    EXPECT_EQ(record->comment, QStringLiteral("working on it"));
    EXPECT_TRUE(ServerCheckOut(readme, QStringLiteral("admin")).has_value());
    EXPECT_TRUE(HasLine(QStringLiteral("Check out files completed"), 1));
    EXPECT_EQ(Requests(CmdCheckOut), 1);
}

// A copy kept because it counts as the server's version is recorded with its own time, whatever the
// options compare by: the file list, which compares that time, then shows it as it is, not Modified.
TEST_F(CheckOutOperationTest, AKeptUnchangedCopyIsRecordedWithItsOwnTime)
{
    const uint64_t readme = IdOf(QStringLiteral("$/Sample/README.txt"));
    const QString local = Work(QStringLiteral("README.txt"));
    const struct
    {
        const char* name;
        int compareMode;
    } cases[] = {{"by time", 0}, {"by checksum", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written now, after the version was checked in, with the server's bytes.
        WriteFile(local, "Sample project of the Keystead test server.\r\n");
        QFile::setPermissions(local, QFile::ReadOwner);
        uint64_t before = 0;
        ASSERT_TRUE(COperationClient::GetLocalFileTime(local, before));
        CGetOptions options;
        options.compareMode = c.compareMode;
        COperationResultArray results;
        ASSERT_EQ(CheckOut({QStringLiteral("$/Sample/README.txt")}, {local}, results, options), 0)
            << message.toStdString();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        uint64_t after = 0;
        ASSERT_TRUE(COperationClient::GetLocalFileTime(local, after));
        EXPECT_EQ(after, before) << "the copy was written again";
        EXPECT_EQ(SccEntry(Work(), readme).localFileTime, after);
        Server().EditRepository([](testserver::Repository& repo) { repo.checkOuts.clear(); });
    }
}

// By time, a check out keeps a copy for its date, but records it as the version (and takes it as
// that version's bytes) only where the date can speak for them: a read-only copy the client recorded
// at that version, or a copy whose bytes were compared. A read-only copy of a version since rolled
// back is newer than the newest's check in too: the version is fetched over it. So is a read-only
// copy an older version was written over after its entry (a History > Get killed before the control
// file followed): the entry names the newest with the date the copy had then. A copy the user
// edited after the newest's check in stays as they have it, without a question, and is not recorded
// as the newest.
TEST_F(CheckOutOperationTest, ByTimeAKeptCopyIsRecordedAsTheVersionOnlyWhereItHoldsIt)
{
    const QByteArray v1 = "version one\n";
    const QByteArray v2 = "version two\n";
    const QByteArray v3 = "version three\n";
    struct Case
    {
        const char* name;
        uint64_t rolledBackTo; // after the copy was got at version 3; 0: none
        bool colleagueChecksIn; // version 4 after the copy was got
        bool edited; // made writable and edited after every check in
        QByteArray after;
        uint64_t recorded; // the control file's version of the copy afterwards
        // Written over the read-only copy after its entry, the entry left as it was ("": nothing).
        QByteArray writtenOver = {};
    };
    const Case cases[] = {
        {"a read-only copy of a version rolled back", 2, false, false, v2, 2},
        {"a copy edited after a colleague's check in", 0, true, true, "my edit\n", 3},
        {"a copy edited after a roll back", 2, false, true, "my edit\n", 3},
        {"a read-only copy recorded at the newest", 0, false, false, v3, 3},
        {"an older version written over a read-only copy recorded at the newest", 0, false, false, v3, 3, v1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("dated%1.txt").arg(++n);
        const QString path = QStringLiteral("$/Sample/") + name;
        const QString local = Work(name);
        const uint64_t id = AddFile(path, v1);
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.CheckIn(id, v2, QStringLiteral("alice"), QStringLiteral("Second"));
            repo.CheckIn(id, v3, QStringLiteral("alice"), QStringLiteral("Third"));
        });
        CGetOptions byTime; // compared by time, stamped with the current time
        byTime.modifiedFileAction = ModifiedFileAction::Ask;
        COperationResultArray results;
        ASSERT_EQ(m_runner->GetFiles({path}, {id}, 1, {local}, byTime, cancelled, message, results), 0)
            << message.toStdString();
        ASSERT_EQ(SccEntry(Work(), id).localVersion, 3u);
        if (c.rolledBackTo != 0) {
            QStringList paths;
            ASSERT_EQ(Session().CClientSession::Rollback(
                          path, id, true, c.rolledBackTo, QStringLiteral("back"), paths, cancelled, message),
                0)
                << message.toStdString();
        }
        if (c.colleagueChecksIn)
            Server().EditRepository([&](testserver::Repository& repo) {
                repo.CheckIn(id, "version four\n", QStringLiteral("bob"), QStringLiteral("Fourth"));
            });
        if (c.edited)
            WriteFile(local, "my edit\n");
        if (!c.writtenOver.isEmpty())
            WriteFile(local, c.writtenOver, false);
        {
            // Newer than every check in, whatever the clocks' resolution.
            const bool readOnly = WriteBits(local) == 0;
            QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner);
            QFile copy(local);
            ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
            ASSERT_TRUE(copy.setFileTime(
                QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
            copy.close();
            if (readOnly)
                QFile::setPermissions(local, QFile::ReadOwner);
        }
        m_prompter.asked.clear();

        ASSERT_EQ(CheckOut({path}, {local}, results, byTime), 0) << message.toStdString();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_TRUE(m_prompter.asked.empty());
        EXPECT_EQ(ReadAll(local), c.after);
        EXPECT_NE(WriteBits(local), 0u);
        EXPECT_EQ(SccEntry(Work(), id).localVersion, c.recorded);
        EXPECT_TRUE(ServerCheckOut(id, QStringLiteral("admin")).has_value());
    }
}

// Pinned, already mine, held exclusively by another, and checked out by others with the user's answers.
TEST_F(CheckOutOperationTest, RefusedFilesFailAloneAndOthersCheckOutsAreAskedAbout)
{
    const QStringList names {
        "a-mine.txt", "b-pinned.txt", "c-exclusive.txt", "d-shared-yes.txt", "e-shared-no.txt"};
    std::vector<uint64_t> ids;
    QStringList paths;
    QStringList local;
    for (const QString& name : names) {
        paths << QStringLiteral("$/Sample/") + name;
        local << Work(name);
        ids.push_back(AddFile(paths.back(), "body\r\n"));
    }
    CheckOutOnServer(ids[0], QStringLiteral("admin"), false, Session().GetComputerName());
    Server().EditRepository([&](testserver::Repository& repo) { repo.Find(ids[1])->pinnedVersion = 1; });
    CheckOutOnServer(ids[2], QStringLiteral("alice"), true, QStringLiteral("BOX"));
    CheckOutOnServer(ids[3], QStringLiteral("alice"), false, QStringLiteral("BOX"));
    CheckOutOnServer(ids[4], QStringLiteral("bob"), false, QStringLiteral("BOX"));
    m_prompter.answers = {{Answer::Yes, 0}, {Answer::No, 0}};
    COperationResultArray results;
    // The list comes in any order; the items are worked on in path order.
    QStringList shuffledPaths = paths;
    QStringList shuffledLocal = local;
    std::reverse(shuffledPaths.begin(), shuffledPaths.end());
    std::reverse(shuffledLocal.begin(), shuffledLocal.end());
    ASSERT_EQ(CheckOut(shuffledPaths, shuffledLocal, results), OperationResult::ItemsFailed)
        << message.toStdString();

    struct Expected
    {
        int result;
        QString message;
    };
    const std::vector<Expected> expected {
        {30020, QStringLiteral("You already have checked out file $/Sample/a-mine.txt")},
        {30023, QStringLiteral("$/Sample/b-pinned.txt is pinned to a specific version")},
        {30020, QStringLiteral("$/Sample/c-exclusive.txt has been exclusively checked out by others")},
        {0, QString()},
        {30020, QStringLiteral("$/Sample/e-shared-no.txt has been checked out by others, user cancelled")},
    };
    ASSERT_EQ(results.size(), 5u);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(names[static_cast<qsizetype>(i)].toStdString());
        EXPECT_EQ(results[i].path.Text(), paths[static_cast<qsizetype>(i)]);
        EXPECT_EQ(results[i].result, expected[i].result);
        if (expected[i].result != 0) {
            EXPECT_EQ(results[i].message, expected[i].message);
            EXPECT_TRUE(HasLine(QStringLiteral("Checking out ") + paths[static_cast<qsizetype>(i)]
                    + QStringLiteral("... : ") + expected[i].message,
                0));
            EXPECT_FALSE(QFile::exists(local[static_cast<qsizetype>(i)]));
        }
    }
    ASSERT_EQ(m_prompter.asked.size(), 2u);
    EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::CheckOutLocation);
    EXPECT_EQ(m_prompter.asked[0].mode, 3);
    EXPECT_EQ(m_prompter.asked[0].text,
        QStringLiteral("File $/Sample/d-shared-yes.txt is already checked out by alice, continue?"));
    EXPECT_EQ(ReadAll(local[3]), QByteArray("body\r\n"));
    EXPECT_TRUE(ServerCheckOut(ids[3], QStringLiteral("admin")).has_value());
    EXPECT_FALSE(ServerCheckOut(ids[4], QStringLiteral("admin")).has_value());

    // Cancel at the first question declines every file checked out by others without asking again.
    Server().EditRepository([&](testserver::Repository& repo) { repo.checkOuts.clear(); });
    CheckOutOnServer(ids[3], QStringLiteral("alice"), false, QStringLiteral("BOX"));
    CheckOutOnServer(ids[4], QStringLiteral("bob"), false, QStringLiteral("BOX"));
    m_prompter.asked.clear();
    m_prompter.answers = {{Answer::Cancelled, 0}, {Answer::Yes, 0}};
    ASSERT_EQ(CheckOut({paths[0], paths[3], paths[4]}, {local[0], local[3], local[4]}, results),
        OperationResult::ItemsFailed);
    EXPECT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(results[0].result, 0); // a-mine.txt, no longer checked out, goes through
    EXPECT_EQ(results[1].result, 30020);
    EXPECT_EQ(results[2].result, 30020);
}

TEST_F(CheckOutOperationTest, WritableChangedCopyIsKeptReplacedOrStopsTheRunAsAnswered)
{
    const uint64_t id = IdOf(QStringLiteral("$/Sample/src/util.h"));
    const QString path = Work(QStringLiteral("util.h"));
    const QStringList serverPaths {QStringLiteral("$/Sample/src/util.h")};
    CGetOptions byChecksum;
    byChecksum.compareMode = 1;
    COperationResultArray results;

    // Cancel: nothing is sent.
    WriteFile(path, "mine\n");
    m_prompter.answers = {{Answer::Cancelled, 0}};
    EXPECT_EQ(CheckOut(serverPaths, {path}, results, byChecksum), OperationResult::Canceled);
    EXPECT_EQ(Requests(CmdCheckOut), 0);
    EXPECT_FALSE(HasLine(QStringLiteral("Check out files completed"), 1));
    EXPECT_EQ(ReadAll(path), QByteArray("mine\n"));

    // Leave: checked out without a transfer, the local text kept.
    m_prompter.answers = {{Answer::No, 0}};
    ASSERT_EQ(CheckOut(serverPaths, {path}, results, byChecksum), 0) << message.toStdString();
    ASSERT_EQ(m_prompter.asked.size(), 2u);
    EXPECT_EQ(m_prompter.asked[1].kind, CPromptKind::ReplaceLocalFile);
    EXPECT_EQ(m_prompter.asked[1].mergePossible, 0);
    EXPECT_EQ(m_prompter.asked[1].text,
        QStringLiteral("Your working folder contains a writable and modified copy of $/Sample/src/util.h."));
    EXPECT_EQ(ReadAll(path), QByteArray("mine\n"));
    EXPECT_TRUE(ServerCheckOut(id, QStringLiteral("admin")).has_value());

    // Replace (the option, no question): the server's version overwrites the copy.
    Server().EditRepository([&](testserver::Repository& repo) { repo.checkOuts.clear(); });
    CGetOptions replace = byChecksum;
    replace.modifiedFileAction = ModifiedFileAction::Replace;
    ASSERT_EQ(CheckOut(serverPaths, {path}, results, replace), 0) << message.toStdString();
    EXPECT_EQ(m_prompter.asked.size(), 2u);
    EXPECT_EQ(ReadAll(path), QByteArray("#pragma once\r\n"));
    EXPECT_NE(WriteBits(path), 0u);
}

// Server only: no local file is looked at or made; the server's refusal fails its row alone and the
// closing message tells the server, row by row, which check outs came through.
TEST_F(CheckOutOperationTest, ServerOnlyCheckOutLeavesTheFolderAloneAndTheClosingMessageNamesEachRow)
{
    m_prompter.answers = {{Answer::Yes, 0}}; // main.cpp: alice has it checked out
    COperationResultArray results;
    ASSERT_EQ(CheckOut({QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/main.cpp")},
                  {Work(QStringLiteral("README.txt")), Work(QStringLiteral("main.cpp"))}, results,
                  CGetOptions {}, 1, 1),
        OperationResult::ItemsFailed)
        << message.toStdString();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].result, 0);
    EXPECT_NE(results[1].result, 0); // an exclusive check out of a file alice has checked out
    EXPECT_FALSE(QDir(Work()).exists());
    EXPECT_EQ(Cached(QStringLiteral("$/Sample/README.txt")).CheckOutUsers(), QStringLiteral("admin"));
    EXPECT_TRUE(HasLine(QStringLiteral("Checking out $/Sample/src/main.cpp : ") + results[1].message, 0));

    const auto frames = Server().ReceivedFrames();
    const auto closing
        = std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.command == 0; });
    ASSERT_NE(closing, frames.end());
    EXPECT_EQ(closing->body.right(8), QByteArray::fromHex("0000000100000000"));
}

// Cancel pressed before the request: the run stops with "Canceled" and no item or line says the check
// out completed. (Cancel pressed once the reply was read: see the test after this one.)
TEST_F(CheckOutOperationTest, CancelDuringTheRequestIsNeverReportedAsCompleted)
{
    const QStringList lines {QStringLiteral("Begin checking out files on server...")};
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        Server().EditRepository([&](testserver::Repository& repo) { repo.checkOuts.clear(); });
        QFile::remove(Work(QStringLiteral("README.txt")));
        m_output.lines.clear();
        Session().cancelOn = line;
        COperationResultArray results;
        const int result = CheckOut(
            {QStringLiteral("$/Sample/README.txt")}, {Work(QStringLiteral("README.txt"))}, results);
        Session().cancelOn.clear();
        EXPECT_NE(result, 0);
        EXPECT_FALSE(OperationSucceeded(result, cancelled));
        EXPECT_EQ(message, QStringLiteral("Canceled"));
        EXPECT_TRUE(HasLine(QStringLiteral("Canceled"), 0));
        EXPECT_FALSE(HasLine(QStringLiteral("Check out files completed"), 1));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_NE(results[0].result, 0);
    }
}

// Cancel pressed while the bodies travel, once the server had made the check outs: the server keeps
// them, and so does the cache. A body that did not arrive leaves its local file as it was, with a line
// that says the file stays checked out; bodies that arrived are recorded as got.
TEST_F(CheckOutOperationTest, ACancelDuringTheBodiesKeepsWhatTheServerHolds)
{
    struct Case
    {
        const char* cancelAt;
        bool arrived;
    };
    const Case cases[]
        = {{"Checking out files on server completed", false}, {"Getting files from server completed", true}};
    const QStringList paths {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h")};
    const QStringList local {Work(QStringLiteral("README.txt")), Work(QStringLiteral("util.h"))};
    ASSERT_EQ(Refresh(QStringLiteral("$/Sample"), 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAt);
        Server().EditRepository([&](testserver::Repository& repo) { repo.checkOuts.clear(); });
        for (const QString& path : local)
            QFile::remove(path);
        m_output.lines.clear();
        Session().cancelOn = QString::fromLatin1(c.cancelAt);
        COperationResultArray results;
        const int result = CheckOut(paths, local, results);
        Session().cancelOn.clear();

        EXPECT_EQ(cancelled, 0);
        EXPECT_EQ(result, c.arrived ? 0 : OperationResult::ItemsFailed) << message.toStdString();
        ASSERT_EQ(results.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(paths[i].toStdString());
            EXPECT_TRUE(ServerCheckOut(IdOf(paths[i]), QStringLiteral("admin")).has_value());
            EXPECT_EQ(Cached(paths[i]).CheckOutUsers(), QStringLiteral("admin"));
            if (c.arrived) {
                EXPECT_EQ(results[static_cast<size_t>(i)].result, 0);
                EXPECT_NE(ReadAll(local[i]), QByteArray("<missing>"));
                EXPECT_NE(WriteBits(local[i]), 0u);
                continue;
            }
            const QString text
                = QStringLiteral("Canceled before the file was received: it stays checked out");
            EXPECT_NE(results[static_cast<size_t>(i)].result, 0);
            EXPECT_EQ(results[static_cast<size_t>(i)].message, text);
            EXPECT_TRUE(
                HasLine(QStringLiteral("Checking out ") + paths[i] + QStringLiteral(" ... : ") + text, 0));
            EXPECT_FALSE(QFile::exists(local[i]));
        }
        if (!c.arrived)
            EXPECT_FALSE(HasLine(QStringLiteral("Check out files completed"), 1));
        ASSERT_FALSE(m_output.lines.empty());
        EXPECT_EQ(m_output.lines.back(), std::make_pair(OperationText::DoneAlthoughCanceled(), 1));
        // The cache says what the server holds.
        const QString readmeUsers = Cached(paths[0]).CheckOutUsers();
        ASSERT_EQ(Refresh(QStringLiteral("$/Sample"), 1), 0);
        EXPECT_EQ(Cached(paths[0]).CheckOutUsers(), readmeUsers);
    }
}

// Cancel pressed as the server's answer arrives, before any body was asked for: the bodies never come,
// the server is told so and gives the check outs back, the local files stay as they were, and each
// file says so on a line of its own. Cancel pressed again as that line shows changes none of it;
// pressed again before the server was told, it leaves the check outs with the server, and each file
// says that instead: no line says a file is not checked out while the server still holds its check out.
TEST_F(CheckOutOperationTest, ACancelWithTheAnswerLeavesEachBodyUnfetchedWithALine)
{
    const QStringList paths {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h")};
    const QStringList local {Work(QStringLiteral("README.txt")), Work(QStringLiteral("util.h"))};
    ASSERT_EQ(Refresh(QStringLiteral("$/Sample"), 1), 0);
    for (const QString& path : local)
        QFile::remove(path);
    using namespace unfetchedbody;
    for (const CancelAgain& c : CancelAgainCases(paths[0])) {
        SCOPED_TRACE(c.name);
        CancelAfterReply cancel(Port());
        cancel.WatchReplyOf(Server(), CmdCheckOut, testserver::RegisterCheckOutHandlers);
        Session().cancelAfterReply = &cancel;
        Session().cancelOn = c.cancelAgainOn;
        m_output.lines.clear();
        COperationResultArray results;
        const int result = CheckOut(paths, local, results);
        Session().cancelAfterReply = nullptr;
        Session().cancelOn.clear();
        Session().ClearCancel();

        ASSERT_TRUE(cancel.Fired());
        EXPECT_NE(result, 0);
        ASSERT_EQ(results.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(paths[i].toStdString());
            EXPECT_NE(results[static_cast<size_t>(i)].result, 0);
            EXPECT_EQ(
                results[static_cast<size_t>(i)].message, c.checkOutsKept ? KeptText() : GivenBackText());
            EXPECT_EQ(HasLine(GivenBackLine(paths[i]), 0), !c.checkOutsKept);
            EXPECT_EQ(HasLine(KeptLine(paths[i]), 0), c.checkOutsKept);
            EXPECT_EQ(ServerCheckOut(IdOf(paths[i]), QStringLiteral("admin")).has_value(), c.checkOutsKept);
            EXPECT_FALSE(QFile::exists(local[i]));
        }
        EXPECT_FALSE(HasLine(QStringLiteral("Check out files completed"), 1));
        Server().EditRepository([](testserver::Repository& repo) { repo.checkOuts.clear(); });
    }
}

TEST_F(CheckOutOperationTest, ALaterBatchThatFailsKeepsTheBatchesTheServerAccepted)
{
    Server().EditRepository([](testserver::Repository& repo) {
        for (int i = 0; i < 520; ++i)
            repo.AddFile(QStringLiteral("$/Big/f%1.txt").arg(i, 3, 10, QChar(u'0')), QByteArray::number(i));
    });
    // The first batch is checked out as usual; the server refuses the second.
    testserver::DispatchTable table;
    testserver::RegisterCheckOutHandlers(table);
    Server().SetHandler(CmdCheckOut,
        [this, handler = table[CmdCheckOut]](testserver::RequestContext& ctx, testserver::Reply& reply) {
            handler(ctx, reply);
            Server().InjectFault(testserver::Fault::RefuseWith(
                CmdCheckOut, testserver::results::ServerError, QStringLiteral("Busy")));
        });
    COperationResultArray results;
    int cancelled = 0;
    QString message;
    EXPECT_EQ(m_runner->CheckOutProject(QStringLiteral("$/Big"), 0, 0, Work(QStringLiteral("big")), QString(),
                  0, 0, 1, 1, CGetOptions {}, cancelled, message, results),
        testserver::results::ServerError);
    EXPECT_EQ(Requests(CmdCheckOut), 2);
    ASSERT_EQ(results.size(), 520u);
    size_t checkedOut = 0;
    for (const COperationResult& row : results) {
        const bool firstBatch = row.path.Text() < QStringLiteral("$/Big/f500.txt");
        SCOPED_TRACE(row.path.Text().toStdString());
        const QString name = row.path.Text().mid(QStringLiteral("$/Big/").size());
        if (firstBatch) {
            ++checkedOut;
            EXPECT_EQ(row.result, 0);
            EXPECT_EQ(Cached(row.path.Text()).CheckOutUsers(), QStringLiteral("admin"));
            EXPECT_NE(WriteBits(Work(QStringLiteral("big/") + name)), 0u);
            EXPECT_EQ(SccEntry(Work(QStringLiteral("big")), row.itemId).localVersion, 1u);
        } else {
            EXPECT_EQ(row.result, testserver::results::ServerError);
            EXPECT_EQ(row.message, QStringLiteral("Busy"));
            EXPECT_TRUE(Cached(row.path.Text()).CheckOutUsers().isEmpty());
            EXPECT_FALSE(ServerCheckOut(IdOf(row.path.Text()), QStringLiteral("admin")).has_value());
        }
    }
    EXPECT_EQ(checkedOut, 500u);
    EXPECT_FALSE(HasLine(QStringLiteral("Check out project completed"), 1));
    EXPECT_EQ(m_output.lines.back(),
        std::make_pair(QStringLiteral("Check out project failed: 20 of 520 files failed"), 0));
}

// Cancel pressed as the first batch's answer arrives: the server keeps that batch, and the later
// batches are never sent.
TEST_F(CheckOutOperationTest, ACancelWithTheFirstBatchsAnswerStopsTheLaterBatches)
{
    Server().EditRepository([](testserver::Repository& repo) {
        for (int i = 0; i < 520; ++i)
            repo.AddFile(QStringLiteral("$/Big/f%1.txt").arg(i, 3, 10, QChar(u'0')), QByteArray::number(i));
    });
    CancelAfterReply cancel(Port());
    Session().cancelAfterReply = &cancel;
    testserver::DispatchTable table;
    testserver::RegisterCheckOutHandlers(table);
    Server().SetHandler(CmdCheckOut,
        [&, handler = table[CmdCheckOut]](testserver::RequestContext& ctx, testserver::Reply& reply) {
            handler(ctx, reply);
            cancel.ServerAnswered();
        });
    COperationResultArray results;
    int cancelled = 0;
    QString message;
    // No local copies are fetched: the check outs the server made are kept whole.
    const int result = m_runner->CheckOutProject(QStringLiteral("$/Big"), 0, 0, Work(QStringLiteral("big")),
        QString(), 0, 1, 1, 1, CGetOptions {}, cancelled, message, results);
    Session().cancelAfterReply = nullptr;
    ASSERT_TRUE(cancel.Fired());
    EXPECT_NE(result, 0);
    EXPECT_EQ(Requests(CmdCheckOut), 1);
    ASSERT_EQ(results.size(), 520u);
    size_t checkedOut = 0;
    for (const COperationResult& row : results) {
        SCOPED_TRACE(row.path.Text().toStdString());
        if (row.path.Text() < QStringLiteral("$/Big/f500.txt")) {
            ++checkedOut;
            EXPECT_EQ(row.result, 0);
            EXPECT_TRUE(ServerCheckOut(IdOf(row.path.Text()), QStringLiteral("admin")).has_value());
        } else {
            EXPECT_EQ(row.result, TransportResult::Canceled);
            EXPECT_EQ(row.message, QStringLiteral("Canceled"));
            EXPECT_FALSE(ServerCheckOut(IdOf(row.path.Text()), QStringLiteral("admin")).has_value());
            EXPECT_TRUE(Cached(row.path.Text()).CheckOutUsers().isEmpty());
        }
    }
    EXPECT_EQ(checkedOut, 500u);
    EXPECT_FALSE(HasLine(QStringLiteral("Check out project completed"), 1));
}

TEST_F(CheckOutOperationTest, ProjectIsListedExpandedAndCheckedOutIntoItsFolder)
{
    m_prompter.answers = {{Answer::Yes, 0}}; // main.cpp: alice has it checked out too
    COperationResultArray results;
    int cancelled = 0;
    QString message;
    ASSERT_EQ(m_runner->CheckOutProject(QStringLiteral("$/Sample"), 0, 0, Work(QStringLiteral("sample")),
                  QString(), 0, 0, 1, 1, CGetOptions {}, cancelled, message, results),
        0)
        << message.toStdString();
    ASSERT_EQ(results.size(), 3u);
    for (const COperationResult& row : results)
        EXPECT_EQ(row.result, 0) << row.path.Text().toStdString() << ": " << row.message.toStdString();
    EXPECT_EQ(ReadAll(Work(QStringLiteral("sample/src/util.h"))), QByteArray("#pragma once\r\n"));
    EXPECT_NE(WriteBits(Work(QStringLiteral("sample/src/main.cpp"))), 0u);
    EXPECT_TRUE(
        ServerCheckOut(IdOf(QStringLiteral("$/Sample/README.txt")), QStringLiteral("admin")).has_value());
    EXPECT_EQ(Cached(QStringLiteral("$/Sample/src/util.h")).CheckOutUsers(), QStringLiteral("admin"));
    EXPECT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(Cached(QStringLiteral("$/Sample/src/main.cpp")).CheckOutUsers(), QStringLiteral("alice,admin"));
    EXPECT_TRUE(HasLine(QStringLiteral("Check out project completed"), 1));
}

// The client's records a check out into a folder the user chose writes are there but cannot be read
// (a folder stands in the place of each, or a file whose content is not a record of this client): the
// check out is made, each record is named on the Output pane with the reason, and neither is replaced.
TEST_F(CheckOutOperationTest, RecordsThatCannotBeReadAreNamedAndKept)
{
    struct Row
    {
        const char* file;
        QByteArray content; // none: a folder
        QString reason;
    };
    const Row rows[] = {
        {"README.txt", QByteArray(), QStringLiteral("it is not a regular file")},
        {"src/util.h", QByteArray(R"({"format":1,"items":[7]})"),
            QStringLiteral("its content is damaged (record 1 is not one of this program)")},
        {"guide.txt", QByteArray(R"({"format":2,"items":[]})"),
            QStringLiteral("it was written by a newer version of this program (format 2)")},
    };
    const QString cacheFile = Session().GetDirectoryCache().GetCacheFilePath();
    ASSERT_FALSE(cacheFile.isEmpty());
    const QString bases = CWorkingCopyBases::PathBesideCache(cacheFile);
    const QString chosen = CChosenFolderCopies::PathBesideCache(cacheFile);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const QString serverPath = QString::fromLatin1(row.file) == QStringLiteral("guide.txt")
            ? QStringLiteral("$/Docs/guide.txt")
            : QStringLiteral("$/Sample/") + QString::fromLatin1(row.file);
        for (const QString& record : {bases, chosen}) {
            if (QFileInfo(record).isDir())
                ASSERT_TRUE(QDir(record).removeRecursively());
            QFile::remove(record);
            if (row.content.isNull()) {
                ASSERT_TRUE(QDir().mkpath(record));
            } else {
                QFile file(record);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(row.content);
            }
        }
        m_output.lines.clear();
        COperationResultArray results;
        ASSERT_EQ(CheckOut({serverPath},
                      {m_dir.filePath(QStringLiteral("chosen/") + QFileInfo(row.file).fileName())}, results),
            0)
            << message.toStdString();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        const QString notRead = QStringLiteral("The file %1 could not be read: ") + row.reason;
        const QString basesRecord
            = QStringLiteral("The record of the versions your checked-out files are based on ");
        EXPECT_TRUE(HasLine(basesRecord
                + QStringLiteral("could not be read, so no merge into them is taken without you: ")
                + notRead.arg(bases),
            0));
        EXPECT_TRUE(HasLine(basesRecord + QStringLiteral("could not be written: ") + notRead.arg(bases), 0));
        EXPECT_TRUE(HasLine(
            QStringLiteral("The record of your check outs into folders you chose could not be changed: ")
                + notRead.arg(chosen),
            0));
        for (const QString& record : {bases, chosen}) {
            if (row.content.isNull()) {
                EXPECT_TRUE(QFileInfo(record).isDir());
            } else {
                QFile file(record);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(file.readAll().toStdString(), row.content.toStdString()) << record.toStdString();
            }
        }
    }
}

} // namespace
