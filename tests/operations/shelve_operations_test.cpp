// Shelve and unshelve through the operation client against the loopback server.
#include "tests/operations/file_request_fixture.h"

#include "connection/file_request_steps.h"
#include "operations/operation_result_codes.h"
#include "tests/operations/unfetched_body_cancels.h"
#include "tests/server/handler_support.h"
#include "workspace/client_options.h"
#include "workspace/scc_cache_file.h"
#include "workspace/shelved_copy_bases.h"
#include "workspace/working_copy_bases.h"

#include <QFileInfo>

namespace {

constexpr int32_t CmdListShelvesets = 517;
constexpr int32_t CmdDeleteShelveset = 519;
constexpr int32_t CmdUnshelve = 520;

class ShelveOperationsTest : public FileRequestFixture
{
protected:
    void OpenWorkspace()
    {
        Open();
        CDirectoryCache& cache = Session().GetDirectoryCache();
        COperationClient::EnsureProjectInCache(QStringLiteral("$/Docs"), cache);
        COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample"), cache);
        cache.SetWorkingFolder(QStringLiteral("$/Docs"), work.filePath(QStringLiteral("ws/Docs")));
        cache.SetWorkingFolder(QStringLiteral("$/Sample"), work.filePath(QStringLiteral("ws/Sample")));
    }

    QString CheckedOut(const QString& serverPath, const QString& localName, const QByteArray& body)
    {
        const QString path = WriteFile(localName, body);
        CheckOutOnServer(serverPath, path);
        return path;
    }

    int Shelve(
        const QString& name, const QStringList& serverPaths, const QStringList& localPaths, int preserve)
    {
        Server().ClearRecords();
        return Session().ShelveFiles(name, serverPaths, localPaths, {}, QStringLiteral("parked"), preserve, 0,
            1, 2, 1, 0, 1, 0, cancelled, message, results);
    }

    // The shelveset's id and its files as the listing gives them.
    CShelvesetRecord Listed(const QString& name)
    {
        CShelvesetRecordArray shelvesets;
        int c = 0;
        QString m;
        EXPECT_EQ(Session().CClientSession::GetShelvesets(QStringLiteral("admin"), shelvesets, c, m), 0);
        for (const CShelvesetRecord& s : shelvesets)
            if (s.name == name)
                return s;
        return {};
    }

    int Unshelve(const CShelvesetRecord& s, const CShelvedItemRecordArray& files, int preserve,
        int modifiedAction = ModifiedFileAction::Replace, int compareMode = ClientOption::CompareByChecksum)
    {
        Server().ClearRecords();
        return Session().UnshelveFiles(s.shelvesetId, files, {}, preserve, modifiedAction, compareMode, 0, 0,
            cancelled, message, results);
    }

    const COperationResult& Row(const QString& path) const
    {
        for (const COperationResult& row : results)
            if (row.path.Text() == path)
                return row;
        static const COperationResult none {QStringLiteral("<none>"), 0, 0, -1, {}};
        return none;
    }

    int Count(int32_t command)
    {
        const std::vector<int32_t> commands = Commands();
        return static_cast<int>(std::count(commands.begin(), commands.end(), command));
    }

    COperationResultArray results;
};

TEST_F(ShelveOperationsTest, ShelveUndoesOnlyTheShelvedFilesAndUnshelveBringsThemBackWhole)
{
    OpenWorkspace();
    const QString guide = CheckedOut(
        QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
    const QString util = CheckedOut(
        QStringLiteral("$/Sample/src/util.h"), QStringLiteral("ws/Sample/src/util.h"), "parked util\r\n");
    const QString binding
        = CheckedOut(QStringLiteral("$/Sample/README.txt"), QStringLiteral("ws/Sample/mssccprj.scc"), "x");
    ASSERT_EQ(Session().RefreshProject(QStringLiteral("$/"), 0, 0, 1, cancelled, message), 0)
        << message.toStdString();
    const auto icon = [&](const char* path) {
        return Session().GetDirectoryCache().GetFileByPath(QString::fromLatin1(path)).type;
    };
    ASSERT_EQ(icon("$/Docs/guide.txt"), testserver::lock::CheckedOutByMe);
    ASSERT_EQ(Shelve(QStringLiteral("mine"),
                  {QStringLiteral("$/Docs/guide.txt"), QStringLiteral("$/Sample/src/util.h"),
                      QStringLiteral("$/Sample/README.txt")},
                  {guide, util, binding}, 0),
        OperationResult::ItemsFailed)
        << message.toStdString();
    // The refused file keeps its check out; the shelved ones gave theirs up.
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Sample/README.txt")));
    EXPECT_FALSE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_FALSE(CheckedOutByAdmin(QStringLiteral("$/Sample/src/util.h")));
    // The file list's icons follow at once.
    EXPECT_EQ(icon("$/Docs/guide.txt"), testserver::lock::None);
    EXPECT_EQ(icon("$/Sample/src/util.h"), testserver::lock::None);
    EXPECT_EQ(icon("$/Sample/README.txt"), testserver::lock::CheckedOutByMe);
    const CShelvesetRecord s = Listed(QStringLiteral("mine"));
    ASSERT_EQ(s.items.size(), 2u);

    // Into an empty working folder: both come back and the whole shelveset is deleted.
    QDir(work.filePath(QStringLiteral("ws"))).removeRecursively();
    ASSERT_EQ(Unshelve(s, s.items, 0), 0) << message.toStdString();
    for (const COperationResult& row : results)
        EXPECT_EQ(row.result, 0) << row.path.Text().toStdString() << ": " << row.message.toStdString();
    EXPECT_EQ(ReadAll(guide), QByteArray("parked guide\r\n"));
    EXPECT_EQ(ReadAll(util), QByteArray("parked util\r\n"));
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_EQ(Count(CmdDeleteShelveset), 1);
    EXPECT_TRUE(Listed(QStringLiteral("mine")).name.isEmpty());
}

TEST_F(ShelveOperationsTest, PreservedShelveKeepsCheckOutsAndASubsetUnshelveKeepsTheShelveset)
{
    OpenWorkspace();
    const QString guide = CheckedOut(
        QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "kept guide\r\n");
    const QString readme = CheckedOut(
        QStringLiteral("$/Sample/README.txt"), QStringLiteral("ws/Sample/README.txt"), "kept readme\r\n");
    ASSERT_EQ(
        Shelve(QStringLiteral("both"),
            {QStringLiteral("$/Docs/guide.txt"), QStringLiteral("$/Sample/README.txt")}, {guide, readme}, 1),
        0)
        << message.toStdString();
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_EQ(ReadAll(guide), QByteArray("kept guide\r\n"));

    // Someone else's check outs are gone; unshelve only the guide, over a changed writable copy.
    Server().EditRepository([](testserver::Repository& repo) { repo.checkOuts.clear(); });
    WriteFile(QStringLiteral("ws/Docs/guide.txt"), "local edit\r\n");
    const CShelvesetRecord s = Listed(QStringLiteral("both"));
    CShelvedItemRecordArray guideOnly;
    for (const CShelvedItemRecord& f : s.items)
        if (f.serverPath == QStringLiteral("$/Docs/guide.txt"))
            guideOnly.push_back(f);
    ASSERT_EQ(guideOnly.size(), 1u);
    ASSERT_EQ(Unshelve(s, guideOnly, 0), 0) << message.toStdString();
    EXPECT_EQ(ReadAll(guide), QByteArray("kept guide\r\n")); // the modified-file action Replace
    EXPECT_EQ(Count(CmdDeleteShelveset), 0);
    EXPECT_FALSE(Listed(QStringLiteral("both")).name.isEmpty());
    EXPECT_TRUE(HasLine(Session().TakeLines(),
        QStringLiteral("The shelveset is kept on the server: only some of its files were unshelved"), 1));
}

// Whether the whole shelveset came back is read from the shelveset list: when that list cannot be
// read after a partial unshelve, the shelveset stays on the server.
TEST_F(ShelveOperationsTest, APartialUnshelveWhoseShelvesetListIsRefusedKeepsTheShelveset)
{
    OpenWorkspace();
    const QString guide = CheckedOut(
        QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
    const QString readme = CheckedOut(
        QStringLiteral("$/Sample/README.txt"), QStringLiteral("ws/Sample/README.txt"), "parked readme\r\n");
    ASSERT_EQ(
        Shelve(QStringLiteral("pair"),
            {QStringLiteral("$/Docs/guide.txt"), QStringLiteral("$/Sample/README.txt")}, {guide, readme}, 0),
        0)
        << message.toStdString();
    const CShelvesetRecord s = Listed(QStringLiteral("pair"));
    ASSERT_EQ(s.items.size(), 2u);
    CShelvedItemRecordArray guideOnly;
    for (const CShelvedItemRecord& f : s.items)
        if (f.serverPath == QStringLiteral("$/Docs/guide.txt"))
            guideOnly.push_back(f);
    ASSERT_EQ(guideOnly.size(), 1u);
    QDir(work.filePath(QStringLiteral("ws"))).removeRecursively();

    Server().InjectFault(testserver::Fault::RefuseWith(CmdListShelvesets, 12345, QStringLiteral("No list")));
    ASSERT_EQ(Unshelve(s, guideOnly, 0), 0) << message.toStdString();
    EXPECT_EQ(Count(CmdListShelvesets), 1);
    EXPECT_EQ(Count(CmdDeleteShelveset), 0);
    EXPECT_EQ(ReadAll(guide), QByteArray("parked guide\r\n"));
    Server().ClearFaults();
    EXPECT_EQ(Listed(QStringLiteral("pair")).items.size(), 2u);
}

// A cancel noticed after the server's reply to the shelve request comes too late: the shelveset is
// stored, so the run goes on as on success (Preserve off gives the check out up), every row says its
// file was stored, and the last line says Cancel came after the work was done.
TEST_F(ShelveOperationsTest, ACancelAfterTheShelveReplyKeepsTheStoredShelveset)
{
    OpenWorkspace();
    const QString guide = CheckedOut(
        QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
    Session().cancelAtFullProgressAfter = QStringLiteral("Begin shelving files on server...");
    const int result = Shelve(QStringLiteral("late"), {QStringLiteral("$/Docs/guide.txt")}, {guide}, 0);
    EXPECT_EQ(result, 0) << message.toStdString();
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_EQ(Listed(QStringLiteral("late")).items.size(), 1u);
    EXPECT_EQ(ReadAll(guide), ServerBody(QStringLiteral("$/Docs/guide.txt")));
    const auto lines = Session().TakeLines();
    EXPECT_TRUE(HasLine(lines, QStringLiteral("Shelve files completed"), 1));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), StatusLine(OperationText::DoneAlthoughCanceled(), 1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].done, 1);
}

// The user cancels the undo question after the shelveset was stored: the run fails, the files keep
// their check outs, and every row says its file is in the stored shelveset, so that no caller
// stores it a second time.
TEST_F(ShelveOperationsTest, ACancelledUndoAfterShelvingStillReportsTheShelvesetStored)
{
    OpenWorkspace();
    const QString guide = CheckedOut(
        QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
    Session().undoChangedAnswer = Answer::Cancelled;
    const int result
        = Session().ShelveFiles(QStringLiteral("stored"), {QStringLiteral("$/Docs/guide.txt")}, {guide}, {},
            QStringLiteral("parked"), 0, 0, 1, Answer::NotDecided, 1, 0, 1, 0, cancelled, message, results);
    EXPECT_EQ(result, OperationResult::Canceled);
    EXPECT_FALSE(Listed(QStringLiteral("stored")).name.isEmpty());
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].done, 1);
}

// A cancel noticed when the unshelve's closing reply came: the server has done the unshelve, so the
// files are checked out and in place, and the last line says Cancel came too late to stop it. No
// request is sent after the Cancel: the shelveset stays, with a line that says so.
TEST_F(ShelveOperationsTest, ACancelAtTheEndOfAnUnshelveComesTooLateToStopIt)
{
    OpenWorkspace();
    const QString guide = CheckedOut(
        QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
    ASSERT_EQ(Shelve(QStringLiteral("keep"), {QStringLiteral("$/Docs/guide.txt")}, {guide}, 0), 0)
        << message.toStdString();
    const CShelvesetRecord s = Listed(QStringLiteral("keep"));
    ASSERT_EQ(s.items.size(), 1u);
    QDir(work.filePath(QStringLiteral("ws"))).removeRecursively();
    Session().TakeLines();

    Session().cancelAtFullProgressAfter = QStringLiteral("Getting files from server completed");
    const int result = Unshelve(s, s.items, 0);

    EXPECT_EQ(result, 0) << message.toStdString();
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(ReadAll(guide), QByteArray("parked guide\r\n"));
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_EQ(Count(CmdDeleteShelveset), 0);
    EXPECT_EQ(Listed(QStringLiteral("keep")).items.size(), 1u);
    const auto lines = Session().TakeLines();
    EXPECT_TRUE(HasLine(lines,
        QStringLiteral("The shelveset is kept on the server: Cancel was pressed before it was deleted"), 0));
    EXPECT_TRUE(HasLine(lines, QStringLiteral("Unshelve files completed"), 1));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
        StatusLine(OperationText::DoneAlthoughCanceled(
                       QStringLiteral("the server had already unshelved 1 of 1 files")),
            1));
}

// Cancel pressed as the unshelve's answer arrives, before any shelved body was asked for: the bodies
// never come, the server is told so and gives the check outs back, the working folder stays as it
// was, the shelveset stays whole, and each file says so on a line of its own. Cancel pressed again as
// that line shows changes none of it; pressed again before the server was told, it leaves the check
// outs with the server, and each file says that instead: no line says a file is not checked out while
// the server still holds its check out.
TEST_F(ShelveOperationsTest, ACancelWithTheAnswerLeavesEachShelvedBodyUnfetchedWithALine)
{
    OpenWorkspace();
    const QStringList paths {QStringLiteral("$/Docs/guide.txt"), QStringLiteral("$/Sample/README.txt")};
    const QStringList local {CheckedOut(paths[0], QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n"),
        CheckedOut(paths[1], QStringLiteral("ws/Sample/README.txt"), "parked readme\r\n")};
    ASSERT_EQ(Shelve(QStringLiteral("pair"), paths, local, 0), 0) << message.toStdString();
    const CShelvesetRecord s = Listed(QStringLiteral("pair"));
    ASSERT_EQ(s.items.size(), 2u);
    QDir(work.filePath(QStringLiteral("ws"))).removeRecursively();
    using namespace unfetchedbody;
    for (const CancelAgain& c : CancelAgainCases(paths[0])) {
        SCOPED_TRACE(c.name);
        Session().TakeLines();
        CancelAfterReply cancel(Port());
        cancel.WatchReplyOf(Server(), CmdUnshelve, testserver::RegisterShelveTransferHandlers);
        Session().cancelAfterReply = &cancel;
        Session().cancelOn = c.cancelAgainOn;
        const int result = Unshelve(s, s.items, 0);
        Session().cancelAfterReply = nullptr;
        Session().cancelOn.clear();
        Session().ClearCancel();

        ASSERT_TRUE(cancel.Fired());
        EXPECT_NE(result, 0);
        const auto lines = Session().TakeLines();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(paths[i].toStdString());
            EXPECT_EQ(Row(paths[i]).result, c.checkOutsKept ? CheckedOutBodyNotReceived : BodyNotTransferred);
            EXPECT_EQ(Row(paths[i]).message, c.checkOutsKept ? KeptText() : GivenBackText());
            EXPECT_EQ(HasLine(lines, GivenBackLine(paths[i]), 0), !c.checkOutsKept);
            EXPECT_EQ(HasLine(lines, KeptLine(paths[i]), 0), c.checkOutsKept);
            EXPECT_EQ(CheckedOutByAdmin(paths[i]), c.checkOutsKept);
            EXPECT_FALSE(QFile::exists(local[i]));
        }
        EXPECT_EQ(Count(CmdDeleteShelveset), 0);
        EXPECT_EQ(Listed(QStringLiteral("pair")).items.size(), 2u);
        EXPECT_FALSE(HasLine(lines, QStringLiteral("Unshelve files completed"), 1));
    }
}

// An unshelved body that differs from the server's version is recorded without a file time: the file
// shows as changed, not as the server's version.
TEST_F(ShelveOperationsTest, AnUnshelvedFileThatDiffersFromTheServerIsNotRecordedAsItsVersion)
{
    OpenWorkspace();
    const QString guide = CheckedOut(
        QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
    ASSERT_EQ(Shelve(QStringLiteral("body"), {QStringLiteral("$/Docs/guide.txt")}, {guide}, 0), 0)
        << message.toStdString();
    const CShelvesetRecord s = Listed(QStringLiteral("body"));
    QDir(work.filePath(QStringLiteral("ws"))).removeRecursively();
    ASSERT_EQ(Unshelve(s, s.items, 0), 0) << message.toStdString();
    ASSERT_EQ(ReadAll(guide), QByteArray("parked guide\r\n"));

    CSccCacheFile folderCache;
    folderCache.SetFolder(QFileInfo(guide).path(), false);
    QString loadMessage;
    ASSERT_TRUE(folderCache.Load(loadMessage)) << loadMessage.toStdString();
    uint64_t id = 0;
    Server().EditRepository(
        [&](testserver::Repository& repo) { id = repo.FindPath(QStringLiteral("$/Docs/guide.txt"))->id; });
    const SccCacheEntry entry = folderCache.GetEntry(id);
    EXPECT_NE(entry.localVersion, 0u);
    uint64_t fileTime = 0;
    ASSERT_TRUE(COperationClient::GetLocalFileTime(guide, fileTime));
    EXPECT_NE(entry.localFileTime / 10000000, fileTime / 10000000) << "recorded as unchanged";
}

// The client's records of what its shelved copies were based on outlive any number of later shelves
// of the same file while their shelvesets exist: past a few copies of a file, only those of
// shelvesets the server no longer lists are dropped, and none while the list cannot be had.
TEST_F(ShelveOperationsTest, TheRecordOfAShelvedCopyStaysWhileItsShelvesetExists)
{
    OpenWorkspace();
    const QString kGuide = QStringLiteral("$/Docs/guide.txt");
    const QString guide = CheckedOut(kGuide, QStringLiteral("ws/Docs/guide.txt"), "guide\r\n");
    uint64_t id = 0;
    Server().EditRepository([&](testserver::Repository& repo) { id = repo.FindPath(kGuide)->id; });
    const CShelvedCopyBases file(CShelvedCopyBases::PathBesideCache(CacheFilePath()));
    const auto shelve = [&](int n) {
        WriteFile(
            QStringLiteral("ws/Docs/guide.txt"), QByteArray("change ") + QByteArray::number(n) + "\r\n");
        Server().ClearRecords();
        ASSERT_EQ(Session().ShelveFiles(QStringLiteral("s%1").arg(n), {kGuide}, {guide}, {id},
                      QStringLiteral("parked"), 1, 1, 1, 2, 1, 0, 1, 0, cancelled, message, results),
            0)
            << message.toStdString();
    };
    const auto recorded = [&] {
        CShelvedCopyBases::Records records;
        QString m;
        EXPECT_TRUE(file.Read(records, m)) << m.toStdString();
        QStringList names;
        for (const CShelvedCopyBase& copy : records[id])
            names << copy.shelveset;
        return names.join(u' ').toStdString();
    };
    for (int n = 1; n <= static_cast<int>(CShelvedCopyBases::KeptPerItem) + 1; ++n)
        ASSERT_NO_FATAL_FAILURE(shelve(n));
    EXPECT_EQ(recorded(), "s1 s2 s3 s4 s5 s6 s7 s8 s9");

    Server().EditRepository([](testserver::Repository& repo) {
        std::erase_if(repo.shelvesets, [](const testserver::ShelvesetRecord& s) {
            return s.name == QStringLiteral("s2") || s.name == QStringLiteral("s3");
        });
    });
    Server().InjectFault(testserver::Fault::RefuseWith(CmdListShelvesets, 12345, QStringLiteral("No list")));
    ASSERT_NO_FATAL_FAILURE(shelve(10));
    EXPECT_EQ(Count(CmdListShelvesets), 1);
    EXPECT_EQ(recorded(), "s1 s2 s3 s4 s5 s6 s7 s8 s9 s10");

    Server().ClearFaults();
    ASSERT_NO_FATAL_FAILURE(shelve(11));
    EXPECT_EQ(recorded(), "s1 s4 s5 s6 s7 s8 s9 s10 s11");
}

// A writable, modified local copy answered Skip is kept and not checked out: its shelved change did
// not come down, its row fails with its own line and the shelveset stays, although Preserve is off.
// A later unshelve of the file brings the change down. The option Merge, which unshelve cannot do,
// stops the run before anything is sent.
TEST_F(ShelveOperationsTest, AKeptModifiedCopyOrTheMergeOptionLeavesTheShelvesetOnTheServer)
{
    OpenWorkspace();
    const QString kGuide = QStringLiteral("$/Docs/guide.txt");
    const QString kReadme = QStringLiteral("$/Sample/README.txt");
    const QString guide = CheckedOut(kGuide, QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
    const QString readme = CheckedOut(kReadme, QStringLiteral("ws/Sample/README.txt"), "parked readme\r\n");
    ASSERT_EQ(Shelve(QStringLiteral("pair"), {kGuide, kReadme}, {guide, readme}, 0), 0)
        << message.toStdString();
    const CShelvesetRecord s = Listed(QStringLiteral("pair"));
    ASSERT_EQ(s.items.size(), 2u);
    QFile::setPermissions(guide, QFile::ReadOwner | QFile::WriteOwner);
    WriteFile(QStringLiteral("ws/Docs/guide.txt"), "local edit\r\n");
    Session().TakeLines();

    EXPECT_EQ(Unshelve(s, s.items, 0, ModifiedFileAction::Skip), OperationResult::ItemsFailed)
        << message.toStdString();
    EXPECT_EQ(Row(kGuide).result, OperationResult::LocalCopyKept);
    EXPECT_EQ(Row(kReadme).result, 0) << Row(kReadme).message.toStdString();
    EXPECT_EQ(ReadAll(guide), QByteArray("local edit\r\n"));
    EXPECT_EQ(ReadAll(readme), QByteArray("parked readme\r\n"));
    EXPECT_FALSE(CheckedOutByAdmin(kGuide));
    EXPECT_TRUE(CheckedOutByAdmin(kReadme));
    EXPECT_EQ(Count(CmdDeleteShelveset), 0);
    EXPECT_EQ(Listed(QStringLiteral("pair")).items.size(), 2u);
    std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_TRUE(HasLine(lines,
        QStringLiteral("Checking out $/Docs/guide.txt ... : The local copy was kept and the file was not "
                       "checked out: the shelveset keeps its change"),
        0));
    EXPECT_FALSE(HasLine(lines, QStringLiteral("Unshelve files completed"), 1));

    // The same shelveset again, its guide replaced this time: the change comes down.
    CShelvedItemRecordArray guideOnly;
    for (const CShelvedItemRecord& f : s.items)
        if (f.serverPath == kGuide)
            guideOnly.push_back(f);
    ASSERT_EQ(Unshelve(s, guideOnly, 1), 0) << message.toStdString();
    EXPECT_EQ(Row(kGuide).result, 0) << Row(kGuide).message.toStdString();
    EXPECT_EQ(ReadAll(guide), QByteArray("parked guide\r\n"));
    EXPECT_TRUE(CheckedOutByAdmin(kGuide));
    Session().TakeLines();

    // Merge: refused at the modified copy, before the request; nothing is checked out or deleted.
    Server().EditRepository([](testserver::Repository& repo) { repo.checkOuts.clear(); });
    WriteFile(QStringLiteral("ws/Docs/guide.txt"), "local edit\r\n");
    EXPECT_EQ(Unshelve(s, s.items, 0, ModifiedFileAction::Merge), OperationResult::MergeFailed);
    EXPECT_EQ(Count(CmdUnshelve), 0);
    EXPECT_EQ(Count(CmdDeleteShelveset), 0);
    EXPECT_FALSE(CheckedOutByAdmin(kGuide));
    EXPECT_FALSE(CheckedOutByAdmin(kReadme));
    EXPECT_EQ(ReadAll(guide), QByteArray("local edit\r\n"));
    EXPECT_EQ(Listed(QStringLiteral("pair")).items.size(), 2u);
    lines = Session().TakeLines();
    EXPECT_TRUE(HasLine(lines, QStringLiteral("Checking out $/Docs/guide.txt ... : ") + message, 0));
    EXPECT_TRUE(message.contains(QStringLiteral("cannot merge"))) << message.toStdString();
}

// A copy edited after the shelve is newer than any time the server gave, which is all a compare by
// time sees: the unshelve that would write over it must look at its content.
TEST_F(ShelveOperationsTest, ACopyEditedAfterTheShelveIsAModifiedCopyWhicheverWayFilesCompare)
{
    OpenWorkspace();
    for (const int compareMode : {ClientOption::CompareByTime, ClientOption::CompareByChecksum}) {
        SCOPED_TRACE(compareMode);
        const QString kGuide = QStringLiteral("$/Docs/guide.txt");
        const QString guide = CheckedOut(kGuide, QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
        const QString name = QStringLiteral("edited-after-%1").arg(compareMode);
        ASSERT_EQ(Shelve(name, {kGuide}, {guide}, 0), 0) << message.toStdString();
        const CShelvesetRecord s = Listed(name);
        ASSERT_EQ(s.items.size(), 1u);
        QFile::setPermissions(guide, QFile::ReadOwner | QFile::WriteOwner);
        WriteFile(QStringLiteral("ws/Docs/guide.txt"), "edited after the shelve\r\n");

        EXPECT_EQ(
            Unshelve(s, s.items, 0, ModifiedFileAction::Skip, compareMode), OperationResult::ItemsFailed)
            << message.toStdString();
        EXPECT_EQ(Row(kGuide).result, OperationResult::LocalCopyKept) << Row(kGuide).message.toStdString();
        EXPECT_EQ(ReadAll(guide), QByteArray("edited after the shelve\r\n"));
    }
}

// Cancel pressed while the shelved body travels, once the server had made the check out: the server
// keeps it, the cache records it, the file stays as it was with a line that says so, and the
// shelveset stays whole.
TEST_F(ShelveOperationsTest, ACancelDuringTheShelvedBodyKeepsTheCheckOutAndTheShelveset)
{
    OpenWorkspace();
    const QString kGuide = QStringLiteral("$/Docs/guide.txt");
    const QString guide = CheckedOut(kGuide, QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
    ASSERT_EQ(Shelve(QStringLiteral("travel"), {kGuide}, {guide}, 0), 0) << message.toStdString();
    const CShelvesetRecord s = Listed(QStringLiteral("travel"));
    ASSERT_EQ(s.items.size(), 1u);
    QDir(work.filePath(QStringLiteral("ws"))).removeRecursively();
    Session().TakeLines();

    Session().cancelOn = QStringLiteral("Checking out files on server completed");
    const int result = Unshelve(s, s.items, 0);
    Session().cancelOn.clear();

    EXPECT_EQ(result, OperationResult::ItemsFailed) << message.toStdString();
    EXPECT_EQ(cancelled, 0);
    ASSERT_EQ(results.size(), 1u);
    const QString text = QStringLiteral("Canceled before the file was received: it stays checked out");
    EXPECT_EQ(results[0].message, text);
    EXPECT_TRUE(CheckedOutByAdmin(kGuide));
    EXPECT_EQ(Session().GetDirectoryCache().GetFileByPath(kGuide).CheckOutUsers(), QStringLiteral("admin"));
    EXPECT_FALSE(QFile::exists(guide));
    EXPECT_EQ(Count(CmdDeleteShelveset), 0);
    EXPECT_EQ(Listed(QStringLiteral("travel")).items.size(), 1u);
    EXPECT_TRUE(
        HasLine(Session().TakeLines(), QStringLiteral("Checking out $/Docs/guide.txt ... : ") + text, 0));
}

// The connection fails once the server answered the unshelve: closed as the closing message arrives
// (after the shelved body came), closed as the body is asked for, or closed as the closing message
// of an unshelve whose body a Cancel with the answer kept from coming arrives. The server keeps
// every check out it made; the run fails, but each file says what became of it, and the directory
// cache and the record of the copy's base follow the server: a copy that holds the shelved body is
// based on the version its change was made on, one that did not come on a version not known.
TEST_F(ShelveOperationsTest, AConnectionLostAfterTheUnshelveAnswerLeavesEachFileWithItsOwnOutcome)
{
    using testserver::Fault;
    constexpr int32_t CmdClosingMessage = 0;
    constexpr int32_t CmdReceiveBodies = 81;
    struct Case
    {
        const char* name;
        int32_t closedAt; // the command whose frame the server closes the connection at
        bool cancelWithAnswer;
        int rowResult;
        QString rowText;
        QByteArray copy; // what the working copy holds afterwards
    };
    const Case cases[] = {
        {"closed after the body", CmdClosingMessage, false, 0, QString(), "parked guide\r\n"},
        {"closed before the body", CmdReceiveBodies, false, CheckedOutBodyNotReceived,
            LostConnectionCheckOutKeptText(), "<missing>"},
        {"closed at the closing message after a Cancel with the answer", CmdClosingMessage, true,
            CheckedOutBodyNotReceived, unfetchedbody::KeptText(), "<missing>"},
    };
    OpenWorkspace();
    const QString kGuide = QStringLiteral("$/Docs/guide.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString guide = CheckedOut(kGuide, QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
        const uint64_t shelvedOver = ServerVersion(kGuide);
        const uint64_t id = IdOf(kGuide);
        // Named by its id, as the Pending Checkins pane names it: this client keeps its record of
        // what the shelved body was based on.
        ASSERT_EQ(Session().ShelveFiles(name, {kGuide}, {guide}, {id}, QStringLiteral("parked"), 0, 1, 1, 2,
                      1, 0, 1, 0, cancelled, message, results),
            0)
            << message.toStdString();
        const CShelvesetRecord s = Listed(name);
        ASSERT_EQ(s.items.size(), 1u);
        // Another user moves the file on: the unshelve checks out a later version than the change's.
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.CheckIn(id, "bob's guide\r\n", QStringLiteral("bob"), QStringLiteral("moved on"));
        });
        QDir(work.filePath(QStringLiteral("ws"))).removeRecursively();
        Session().TakeLines();

        CancelAfterReply cancel(Port());
        if (c.cancelWithAnswer) {
            cancel.WatchReplyOf(Server(), CmdUnshelve, testserver::RegisterShelveTransferHandlers);
            Session().cancelAfterReply = &cancel;
        }
        Server().InjectFault(Fault::Make(Fault::Kind::CloseBeforeHandling, c.closedAt));
        const int result = Unshelve(s, s.items, 0);
        Session().cancelAfterReply = nullptr;
        Session().ClearCancel();
        Server().ClearFaults();
        testserver::DispatchTable table;
        testserver::RegisterShelveTransferHandlers(table);
        Server().SetHandler(CmdUnshelve, table[CmdUnshelve]);

        EXPECT_NE(result, 0);
        EXPECT_EQ(cancel.Fired(), c.cancelWithAnswer);
        ASSERT_EQ(results.size(), 1u) << message.toStdString();
        EXPECT_EQ(results[0].result, c.rowResult) << results[0].message.toStdString();
        if (c.rowResult != 0) {
            EXPECT_EQ(results[0].message, c.rowText);
            EXPECT_TRUE(HasLine(Session().TakeLines(),
                QStringLiteral("Checking out $/Docs/guide.txt ... : ") + c.rowText, 0));
        }
        EXPECT_EQ(ReadAll(guide), c.copy);
        EXPECT_TRUE(CheckedOutByAdmin(kGuide));
        EXPECT_EQ(
            Session().GetDirectoryCache().GetFileByPath(kGuide).CheckOutUsers(), QStringLiteral("admin"));
        EXPECT_EQ(Count(CmdDeleteShelveset), 0);
        Server().EditRepository([&](testserver::Repository& repo) {
            EXPECT_EQ(std::count_if(repo.shelvesets.begin(), repo.shelvesets.end(),
                          [&](const testserver::ShelvesetRecord& r) { return r.name == name; }),
                1);
        });

        CWorkingCopyBases::Records records;
        QString readMessage;
        ASSERT_TRUE(
            CWorkingCopyBases(CWorkingCopyBases::PathBesideCache(CacheFilePath())).Read(records, readMessage))
            << readMessage.toStdString();
        ASSERT_EQ(records.count(id), 1u);
        const CWorkingCopyBase& base = records.at(id);
        EXPECT_EQ(base.checkedOutVersion, ServerVersion(kGuide));
        EXPECT_EQ(base.baseKnown, c.rowResult == 0);
        if (c.rowResult == 0)
            EXPECT_EQ(base.baseVersion, shelvedOver);

        // The next case starts from a file nobody has checked out.
        Server().EditRepository([](testserver::Repository& repo) { repo.checkOuts.clear(); });
    }
}

// Before the shelved bodies come, the record of each copy's base says the copy is about to hold a
// body that is no version of the file (so that a client killed after it came never takes the copy
// for the version its control file names). An unshelve that writes no body leaves that record as
// it was: none where there was none, the base of a copy an undo left where there was one.
TEST_F(ShelveOperationsTest, AnUnshelveTheServerRefusesLeavesTheRecordOfTheCopyAsItWas)
{
    const QString kGuide = QStringLiteral("$/Docs/guide.txt");
    struct Case
    {
        const char* name;
        bool recordBefore;
    };
    const Case cases[] = {{"no record", false}, {"a copy an undo left", true}};
    OpenWorkspace();
    const CWorkingCopyBases file(CWorkingCopyBases::PathBesideCache(CacheFilePath()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString guide = CheckedOut(kGuide, QStringLiteral("ws/Docs/guide.txt"), "parked guide\r\n");
        const uint64_t id = IdOf(kGuide);
        ASSERT_EQ(Shelve(name, {kGuide}, {guide}, 0), 0) << message.toStdString();
        const CShelvesetRecord s = Listed(name);
        ASSERT_EQ(s.items.size(), 1u);
        WriteFile(QStringLiteral("ws/Docs/guide.txt"), "left guide\r\n");
        CWorkingCopyBase left;
        left.localPath = guide;
        left.baseKnown = true;
        left.baseVersion = ServerVersion(kGuide);
        left.baseDigest.fill(7);
        QString error;
        ASSERT_TRUE(file.Change(
            [&](CWorkingCopyBases::Records& records) {
                records.erase(id);
                if (c.recordBefore)
                    records[id] = left;
            },
            error))
            << error.toStdString();

        Server().InjectFault(testserver::Fault::RefuseWith(CmdUnshelve, 12345, QStringLiteral("No")));
        EXPECT_NE(Unshelve(s, s.items, 0), 0);
        Server().ClearFaults();

        EXPECT_EQ(ReadAll(guide), QByteArray("left guide\r\n"));
        CWorkingCopyBases::Records records;
        ASSERT_TRUE(file.Read(records, error)) << error.toStdString();
        ASSERT_EQ(records.count(id), c.recordBefore ? 1u : 0u);
        if (c.recordBefore) {
            const CWorkingCopyBase& after = records.at(id);
            EXPECT_EQ(after.localPath, left.localPath);
            EXPECT_EQ(after.checkedOutVersion, 0u);
            EXPECT_TRUE(after.baseKnown);
            EXPECT_EQ(after.baseVersion, left.baseVersion);
            EXPECT_EQ(after.baseDigest, left.baseDigest);
            EXPECT_FALSE(after.merging);
        }
    }
}

TEST_F(ShelveOperationsTest, AShelvedNameThatCannotBeALocalNameFailsAlone)
{
    OpenWorkspace();
    const QString guide
        = CheckedOut(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "g\r\n");
    ASSERT_EQ(Shelve(QStringLiteral("odd"), {QStringLiteral("$/Docs/guide.txt")}, {guide}, 1), 0);
    Server().EditRepository([](testserver::Repository& repo) { repo.checkOuts.clear(); });
    CShelvesetRecord s = Listed(QStringLiteral("odd"));
    ASSERT_EQ(s.items.size(), 1u);
    CShelvedItemRecordArray files = s.items;
    CShelvedItemRecord hostile = files[0];
    hostile.value1 = 99;
    hostile.serverPath = QStringLiteral("$/Docs/..");
    files.push_back(hostile);
    ASSERT_EQ(Unshelve(s, files, 1), OperationResult::ItemsFailed) << message.toStdString();
    ASSERT_EQ(results.size(), 2u);
    int refused = 0;
    for (const COperationResult& row : results)
        if (row.path.Text() == QStringLiteral("$/Docs/.."))
            refused = row.result;
        else
            EXPECT_EQ(row.result, 0) << row.message.toStdString();
    EXPECT_NE(refused, 0);
}

} // namespace
