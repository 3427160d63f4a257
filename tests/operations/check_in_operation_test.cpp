// The check-in operation end to end against the loopback server: changed files become new versions,
// unchanged ones follow the answers, and only files checked out here, inside their working folder,
// are sent.
#include "foundation/file_attributes.h"
#include "operations/operation_result_codes.h"
#include "tests/operations/file_request_fixture.h"
#include "tests/server/handler_support.h"
#include "tests/server/request_context.h"
#include "tests/server/server_results.h"
#include "tests/server/wire_codec.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <QFileInfo>

#include <ctime>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int32_t CmdDeltaBases = 39;
constexpr int32_t CmdCheckIn = 40;
constexpr int32_t CmdSendBody = 80;

mode_t ModeOf(const QString& path)
{
    struct stat st
    { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool HasWriteBits(const QString& path)
{
    struct stat st
    { };
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 && (st.st_mode & 0222) != 0;
}

class CheckInOperationTest : public FileRequestFixture, public ::testing::WithParamInterface<int>
{
protected:
    void OpenWorkspace(int mode = Protocol::Plain)
    {
        Open(mode);
        CDirectoryCache& cache = Session().GetDirectoryCache();
        for (const char* project : {"$/Sample", "$/Sample/src", "$/Docs"}) {
            COperationClient::EnsureProjectInCache(QString::fromLatin1(project), cache);
        }
        cache.SetWorkingFolder(QStringLiteral("$/Sample"), work.filePath(QStringLiteral("ws/Sample")));
        cache.SetWorkingFolder(QStringLiteral("$/Docs"), work.filePath(QStringLiteral("ws/Docs")));
    }

    // A checked-out working copy with the given contents.
    QString CheckedOut(const QString& serverPath, const QString& localName, const QByteArray& body,
        const QString& machine = {})
    {
        const QString path = WriteFile(localName, body);
        CheckOutOnServer(serverPath, path, machine);
        return path;
    }

    int CheckIn(
        const QStringList& serverPaths, const QStringList& localPaths, int unchangedOption = 1, int keep = 0)
    {
        Server().ClearRecords();
        return Session().CheckInFiles(serverPaths, {}, 0, localPaths, keep, 0, 1, 0, 1, 0, unchangedOption,
            QStringLiteral("checked in"), cancelled, message, results);
    }

    int Count(int32_t command)
    {
        const std::vector<int32_t> commands = Commands();
        return static_cast<int>(std::count(commands.begin(), commands.end(), command));
    }

    const COperationResult& Row(const QString& path)
    {
        for (const COperationResult& row : results)
            if (row.path.Text() == path)
                return row;
        static const COperationResult none {QStringLiteral("<none>"), 0, 0, -1, {}};
        return none;
    }

    COperationResultArray results;
};

TEST_P(CheckInOperationTest, ChangedFilesBecomeVersionsAndUnchangedOnesFollowTheAnswers)
{
    OpenWorkspace(GetParam());
    const QString guide = CheckedOut(
        QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "Third draft.\r\n");
    const QString readme = CheckedOut(QStringLiteral("$/Sample/README.txt"),
        QStringLiteral("ws/Sample/README.txt"), "Sample project of the Keystead test server.\r\n");
    const QString util = CheckedOut(
        QStringLiteral("$/Sample/src/util.h"), QStringLiteral("ws/Sample/src/util.h"), "#pragma once\r\n");
    const uint64_t readmeVersion = ServerVersion(QStringLiteral("$/Sample/README.txt"));
    ASSERT_EQ(Session().RefreshProject(QStringLiteral("$/"), 0, 0, 1, cancelled, message), 0)
        << message.toStdString();
    const auto icon = [&](const char* path) {
        return Session().GetDirectoryCache().GetFileByPath(QString::fromLatin1(path)).type;
    };
    ASSERT_EQ(icon("$/Sample/src/util.h"), testserver::lock::CheckedOutByMe);
    // README: check in although unchanged; util.h: undo its check out.
    Session().unchangedAnswers = {{Answer::Yes, 0}, {Answer::No, 0}};

    ASSERT_EQ(CheckIn({QStringLiteral("$/Sample/src/util.h"), QStringLiteral("$/Docs/guide.txt"),
                          QStringLiteral("$/Sample/README.txt")},
                  {util, guide, readme}),
        0)
        << message.toStdString();
    ASSERT_EQ(results.size(), 3u);
    // Rows come back sorted by server path.
    EXPECT_EQ(results[0].path.Text(), QStringLiteral("$/Docs/guide.txt"));
    for (const COperationResult& row : results)
        EXPECT_EQ(row.result, 0) << row.path.Text().toStdString() << ": " << row.message.toStdString();
    // Only the files that became versions read as checked in (what a deploy after the check in takes).
    EXPECT_EQ(Row(QStringLiteral("$/Docs/guide.txt")).done, 1);
    EXPECT_EQ(Row(QStringLiteral("$/Sample/README.txt")).done, 1);
    EXPECT_EQ(Row(QStringLiteral("$/Sample/src/util.h")).done, 0) << "undone, not checked in";
    ASSERT_EQ(Session().unchangedQuestions.size(), 2u);
    EXPECT_EQ(Session().unchangedQuestions.front(),
        QStringLiteral("File ") + readme
            + QStringLiteral(
                " has not been changed.\nDo you want to create a new version of the file in server?"));

    EXPECT_EQ(ServerBody(QStringLiteral("$/Docs/guide.txt")), QByteArray("Third draft.\r\n"));
    EXPECT_EQ(ServerVersion(QStringLiteral("$/Docs/guide.txt")), 3u);
    EXPECT_EQ(ServerVersion(QStringLiteral("$/Sample/README.txt")), readmeVersion);
    for (const char* path : {"$/Docs/guide.txt", "$/Sample/README.txt", "$/Sample/src/util.h"})
        EXPECT_FALSE(CheckedOutByAdmin(QString::fromLatin1(path))) << path;
    // Read-only again, as the option asks.
    EXPECT_FALSE(HasWriteBits(guide));
    EXPECT_FALSE(HasWriteBits(readme));
    EXPECT_FALSE(HasWriteBits(util));
    EXPECT_EQ(
        Session().GetDirectoryCache().GetFileByPath(QStringLiteral("$/Docs/guide.txt")).serverVersion, 3u);
    for (const char* path : {"$/Docs/guide.txt", "$/Sample/README.txt", "$/Sample/src/util.h"})
        EXPECT_EQ(icon(path), testserver::lock::None) << path;
    // Checked in unchanged, README keeps the version and so the dates the server had for it.
    uint64_t readmeDate = 0;
    Server().EditRepository([&](testserver::Repository& repo) {
        readmeDate = repo.FindPath(QStringLiteral("$/Sample/README.txt"))->Latest().date;
    });
    const CCachedFileInfo readmeRecord
        = Session().GetDirectoryCache().GetFileByPath(QStringLiteral("$/Sample/README.txt"));
    EXPECT_EQ(readmeRecord.remoteDate, readmeDate);
    EXPECT_EQ(readmeRecord.checkInDate, readmeDate);
    const std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_TRUE(HasLine(lines, QStringLiteral("Undoing check out $/Sample/src/util.h ...: Completed"), 1));
    EXPECT_EQ(lines.back(), StatusLine(QStringLiteral("Check in files completed"), 1));
}

INSTANTIATE_TEST_SUITE_P(Modes, CheckInOperationTest,
    ::testing::Values(Protocol::Plain, Protocol::Blowfish, Protocol::Ssl),
    [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

TEST_F(CheckInOperationTest, OnlyFilesInsideTheirWorkingFolderAreSentAndTheRunSaysWhichFailed)
{
    OpenWorkspace();
    const QString outside = CheckedOut(
        QStringLiteral("$/Sample/README.txt"), QStringLiteral("elsewhere/README.txt"), "Outside.\r\n");
    const QString util = CheckedOut(QStringLiteral("$/Sample/src/util.h"),
        QStringLiteral("ws/Sample/src/util.h"), "#pragma once // mine\r\n");
    EXPECT_EQ(CheckIn({QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h")},
                  {outside, util}),
        OperationResult::ItemsFailed);
    EXPECT_EQ(Row(QStringLiteral("$/Sample/README.txt")).result, 30019);
    EXPECT_EQ(Row(QStringLiteral("$/Sample/src/util.h")).result, 0);
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Sample/README.txt")));
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/src/util.h")), QByteArray("#pragma once // mine\r\n"));
    EXPECT_TRUE(HasWriteBits(outside));
    const std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_TRUE(HasLine(lines,
        QStringLiteral("Checking in $/Sample/README.txt ... : ") + outside
            + QStringLiteral(" is not in the working folder ") + work.filePath(QStringLiteral("ws/Sample")),
        0));
    const QString closing = QStringLiteral("Check in files failed: 1 of 2 files failed");
    EXPECT_EQ(lines.back(), StatusLine(closing, 0));
    EXPECT_EQ(message, closing);
    EXPECT_FALSE(HasLine(lines, QStringLiteral("Check in files completed"), 1));
}

// A file checked out on another computer is checked in from this one's working folder only when the
// user agrees, whatever folder the other computer used, the same path as here included; the question
// names the other computer and its folder.
TEST_F(CheckInOperationTest, AFileCheckedOutOnAnotherComputerAsksBeforeItIsCheckedIn)
{
    struct Case
    {
        const char* name;
        bool samePathAsHere;
        int answer;
        int expectedRow;
    };
    const Case cases[] = {{"yes checks it in", false, Answer::Yes, 0},
        {"no refuses it", false, Answer::No, 30019}, {"cancel refuses it", false, Answer::Cancelled, 30019},
        {"same path, yes checks it in", true, Answer::Yes, 0},
        {"same path, no refuses it", true, Answer::No, 30019}};
    OpenWorkspace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = QByteArray("From here, ") + c.name + "\r\n";
        const QString guide = WriteFile(QStringLiteral("ws/Docs/guide.txt"), body);
        QFile::setPermissions(guide, QFile::ReadOwner | QFile::WriteOwner);
        const QString otherFolder = c.samePathAsHere ? work.filePath(QStringLiteral("ws/Docs"))
                                                     : QStringLiteral("C:\\Users\\admin\\Docs");
        CheckOutOnServer(QStringLiteral("$/Docs/guide.txt"),
            c.samePathAsHere ? guide : otherFolder + QStringLiteral("\\guide.txt"),
            QStringLiteral("OTHERPC"));
        const uint64_t before = ServerVersion(QStringLiteral("$/Docs/guide.txt"));
        // The copy here holds changes to the version this client fetched into it.
        KeepBaseRecord(Session().GetDirectoryCache(), CacheFilePath(),
            IdOf(QStringLiteral("$/Docs/guide.txt")), guide, before,
            ServerBody(QStringLiteral("$/Docs/guide.txt")));
        Session().locationQuestions.clear();
        Session().locationAnswer = c.answer;
        CheckIn({QStringLiteral("$/Docs/guide.txt")}, {guide});

        ASSERT_EQ(Session().locationQuestions.size(), 1u);
        EXPECT_EQ(Session().locationQuestions[0].first.toStdString(),
            (QStringLiteral("File $/Docs/guide.txt was checked out to [OTHERPC]") + otherFolder
                + QStringLiteral(", Proceed in ") + guide + u'?')
                .toStdString());
        EXPECT_EQ(Session().locationQuestions[0].second, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, c.expectedRow) << results[0].message.toStdString();
        if (c.expectedRow == 0) {
            EXPECT_EQ(ServerBody(QStringLiteral("$/Docs/guide.txt")), body);
            EXPECT_FALSE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
        } else {
            EXPECT_EQ(results[0].message.toStdString(),
                (QStringLiteral("Checking in $/Docs/guide.txt ... : File $/Docs/guide.txt was checked out to "
                                "[OTHERPC]")
                    + otherFolder + QStringLiteral(", user cancelled"))
                    .toStdString());
            EXPECT_EQ(ServerVersion(QStringLiteral("$/Docs/guide.txt")), before);
            EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
            EXPECT_TRUE(HasWriteBits(guide));
            EXPECT_FALSE(HasLine(Session().TakeLines(), QStringLiteral("Check in files completed"), 1));
        }
        Session().TakeLines();
        Server().EditRepository([](testserver::Repository& repo) { repo.checkOuts.clear(); });
    }
}

// Several files checked in by one run, three in one folder (edited seconds apart, at different
// versions) and one elsewhere: each folder's control file holds each of its files' own version and
// time, and nothing of the other folder's files. A file's entry is written under the id of its shared
// copy too, and under no other file's.
TEST_F(CheckInOperationTest, EachFileOfARunKeepsItsOwnControlFileEntry)
{
    OpenWorkspace();
    uint64_t archiveCopy = 0;
    Server().EditRepository([&](testserver::Repository& repo) {
        repo.AddFile(QStringLiteral("$/Sample/a.txt"), "a1\n");
        const uint64_t b = repo.AddFile(QStringLiteral("$/Sample/b.txt"), "b1\n");
        repo.CheckIn(b, "b2\n", QStringLiteral("alice"), QString());
        const uint64_t c = repo.AddFile(QStringLiteral("$/Sample/c.txt"), "c1\n");
        repo.CheckIn(c, "c2\n", QStringLiteral("alice"), QString());
        repo.CheckIn(c, "c3\n", QStringLiteral("alice"), QString());
        const uint64_t archive = repo.AddProject(QStringLiteral("$/Archive"));
        testserver::Repository::CopyOptions share;
        share.share = true;
        archiveCopy = repo.CopyInto(repo.FindPath(QStringLiteral("$/Docs/guide.txt"))->id, archive,
            QStringLiteral("guide.txt"), share);
    });
    ASSERT_EQ(Session().RefreshProject(QStringLiteral("$/"), 0, 0, 1, cancelled, message), 0)
        << message.toStdString();
    struct File
    {
        QString serverPath;
        QString localName;
        int secondsAgo; // when it was last edited
        uint64_t newVersion;
    };
    const File files[] = {
        {QStringLiteral("$/Sample/a.txt"), QStringLiteral("ws/Sample/a.txt"), 30, 2},
        {QStringLiteral("$/Sample/b.txt"), QStringLiteral("ws/Sample/b.txt"), 20, 3},
        {QStringLiteral("$/Sample/c.txt"), QStringLiteral("ws/Sample/c.txt"), 10, 4},
        {QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), 40, 3},
    };
    QStringList serverPaths;
    QStringList localPaths;
    std::map<QString, uint64_t> editTimes;
    for (const File& f : files) {
        const QString local = CheckedOut(f.serverPath, f.localName, f.serverPath.toUtf8() + " edited\n");
        const timespec edited {::time(nullptr) - f.secondsAgo, 0};
        const timespec times[2] = {edited, edited};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(local).constData(), times, 0), 0);
        editTimes[f.serverPath] = FileTimeFromTimespec(edited);
        serverPaths << f.serverPath;
        localPaths << local;
    }

    // The server dates the versions it makes by its own clock, stopped here so that they can be told.
    const uint64_t serverClock = FileTimeFromTimespec({::time(nullptr) - 5, 0});
    Server().EditRepository([&](testserver::Repository& repo) { repo.SetClock(serverClock); });
    ASSERT_EQ(CheckIn(serverPaths, localPaths), 0) << message.toStdString();
    const auto controlFile = [&](const QString& folder) {
        auto cache = std::make_unique<CSccCacheFile>();
        cache->SetFolder(work.filePath(folder), false);
        QString text;
        EXPECT_TRUE(cache->Load(text)) << text.toStdString();
        return cache;
    };
    const auto sample = controlFile(QStringLiteral("ws/Sample"));
    const auto docs = controlFile(QStringLiteral("ws/Docs"));
    for (const File& f : files) {
        SCOPED_TRACE(f.serverPath.toStdString());
        EXPECT_EQ(ServerVersion(f.serverPath), f.newVersion);
        // The file list shows the dates the server gave the new version, not the file's edit time.
        uint64_t serverDate = 0;
        Server().EditRepository(
            [&](testserver::Repository& repo) { serverDate = repo.FindPath(f.serverPath)->Latest().date; });
        ASSERT_EQ(serverDate, serverClock);
        const CCachedFileInfo record = Session().GetDirectoryCache().GetFileByPath(f.serverPath);
        EXPECT_EQ(record.remoteDate, serverDate);
        EXPECT_EQ(record.checkInDate, serverDate);
        const auto& own = f.serverPath.startsWith(QStringLiteral("$/Docs")) ? docs : sample;
        const SccCacheEntry entry = own->GetEntry(IdOf(f.serverPath));
        EXPECT_EQ(entry.localVersion, f.newVersion);
        EXPECT_EQ(entry.localFileTime, editTimes[f.serverPath]);
    }
    const SccCacheEntry copyEntry = docs->GetEntry(archiveCopy);
    EXPECT_EQ(copyEntry.localVersion, 3u);
    EXPECT_EQ(copyEntry.localFileTime, editTimes[QStringLiteral("$/Docs/guide.txt")]);
    EXPECT_EQ(sample->GetEntryCount(), 3u);
    EXPECT_EQ(docs->GetEntryCount(), 2u);
}

// The server's per-file answers to the check in: a file it refused stays checked out, writable and
// in place, with its cache record as before, whatever the run was told to do with checked-in files.
TEST_F(CheckInOperationTest, AFileTheServerRefusedStaysCheckedOutAsItWas)
{
    struct Case
    {
        const char* name;
        int keepCheckedOut;
        int removeLocal;
        int32_t refusal;
    };
    const Case cases[] = {
        {"read-only after check in", 0, 0, testserver::results::ServerError},
        {"local copy removed after check in", 0, 1, testserver::results::ItemNotFound},
        {"kept checked out", 1, 0, testserver::results::ServerError},
    };
    OpenWorkspace();
    const QString accepted = QStringLiteral("$/Docs/guide.txt");
    const QString refused = QStringLiteral("$/Sample/README.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString guide = CheckedOut(accepted, QStringLiteral("ws/Docs/guide.txt"), "Accepted.\r\n");
        const QString readme = CheckedOut(refused, QStringLiteral("ws/Sample/README.txt"), "Refused.\r\n");
        CDirectoryCache& cache = Session().GetDirectoryCache();
        for (const QString& path : {accepted, refused}) {
            QString project;
            QString name;
            CDirectoryCache::SplitPath(path, project, name);
            cache.AddFile(project, name);
            CCachedFileInfo record = cache.GetFileByPath(path);
            record.serverVersion = 2;
            record.SetCheckOutUsers(QStringLiteral("admin"));
            ASSERT_TRUE(cache.SetFileRecordByPath(path, record));
        }
        const CCachedFileInfo cachedBefore = cache.GetFileByPath(refused);

        // Rows come sorted: 0 is guide.txt (accepted), 1 README.txt (refused, answered first). The
        // refused row carries values that a wrongly applied refusal would leave in the cache.
        testserver::FieldWriter reply;
        reply.Time(testserver::FileTimeFromUtc(2025, 1, 2, 3, 4));
        reply.Int32(1).Int64(77).Int32(0).String(QString()).Int32(c.refusal).String(
            QStringLiteral("Refused by the server"));
        reply.Int32(0).Int64(3).Int32(0).String(c.keepCheckedOut != 0 ? QStringLiteral("admin") : QString());
        reply.Int32(0).String(QStringLiteral("Completed"));
        reply.Int32(0).Int32(0);
        testserver::ScriptedReply scripted;
        scripted.data = reply.Data();
        Server().ScriptReply(CmdCheckIn, scripted);

        Server().ClearRecords();
        EXPECT_EQ(Session().CheckInFiles({accepted, refused}, {}, 0, {guide, readme}, c.keepCheckedOut,
                      c.removeLocal, 1, 0, 1, 0, 1, QStringLiteral("refusals"), cancelled, message, results),
            OperationResult::ItemsFailed);
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(Row(accepted).result, 0);
        EXPECT_EQ(Row(refused).result, c.refusal);
        EXPECT_EQ(Row(refused).message, QStringLiteral("Refused by the server"));

        // The refused file: in place, writable, unchanged, and the cache as before.
        EXPECT_EQ(ReadAll(readme), QByteArray("Refused.\r\n"));
        EXPECT_TRUE(HasWriteBits(readme));
        const CCachedFileInfo cachedAfter = cache.GetFileByPath(refused);
        EXPECT_EQ(cachedAfter.serverVersion, cachedBefore.serverVersion);
        EXPECT_EQ(cachedAfter.CheckOutUsers(), cachedBefore.CheckOutUsers());
        // The accepted one went the way the run was told.
        EXPECT_EQ(cache.GetFileByPath(accepted).serverVersion, 3u);
        if (c.removeLocal != 0)
            EXPECT_FALSE(QFile::exists(guide));
        else
            EXPECT_EQ(HasWriteBits(guide), c.keepCheckedOut != 0);
        const std::vector<StatusLine> lines = Session().TakeLines();
        EXPECT_EQ(lines.back(), StatusLine(QStringLiteral("Check in files failed: 1 of 2 files failed"), 0));

        // The next case starts from fresh check outs.
        Server().EditRepository([](testserver::Repository& repo) { repo.checkOuts.clear(); });
        QFile::setPermissions(guide, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(readme, QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(CheckInOperationTest, ABodyThatDidNotArriveLeavesTheFileCheckedOutAndWritable)
{
    OpenWorkspace();
    const QString guide = CheckedOut(
        QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "Lost body.\r\n");
    Server().InjectFault(testserver::Fault::CloseAfter(CmdSendBody, 0));
    // Compared by time, the copy is found changed without a byte of it read before its body is sent.
    Server().ClearRecords();
    EXPECT_NE(Session().CheckInFiles({QStringLiteral("$/Docs/guide.txt")}, {}, 0, {guide}, 0, 0, 0, 0, 1, 1,
                  1, QStringLiteral("checked in"), cancelled, message, results),
        0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, 19000);
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_EQ(ServerVersion(QStringLiteral("$/Docs/guide.txt")), 2u);
    EXPECT_TRUE(HasWriteBits(guide));
    EXPECT_EQ(ReadAll(guide), QByteArray("Lost body.\r\n"));
    EXPECT_EQ(Count(CmdCheckIn), 0);
}

TEST_F(CheckInOperationTest, CancelForAnUnchangedFileStopsBeforeAnythingIsSent)
{
    OpenWorkspace();
    const QString guide
        = CheckedOut(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "Changed.\r\n");
    const QString readme = CheckedOut(QStringLiteral("$/Sample/README.txt"),
        QStringLiteral("ws/Sample/README.txt"), "Sample project of the Keystead test server.\r\n");
    EXPECT_EQ(CheckIn({QStringLiteral("$/Docs/guide.txt"), QStringLiteral("$/Sample/README.txt")},
                  {guide, readme}, 0),
        30016);
    EXPECT_EQ(message, QStringLiteral("Canceled"));
    // The changed file queued before the stop was not checked in either: no row reads as done.
    ASSERT_EQ(results.size(), 2u);
    for (const COperationResult& row : results) {
        EXPECT_EQ(row.result, 30016) << row.path.Text().toStdString();
        EXPECT_EQ(row.done, 0) << row.path.Text().toStdString();
    }
    EXPECT_EQ(Count(CmdCheckIn), 0);
    EXPECT_EQ(Count(CmdSendBody), 0);
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_FALSE(HasLine(Session().TakeLines(), QStringLiteral("Check in files completed"), 1));

    // Cancel pressed while the bodies travel: the run stops unfinished and the file stays checked out.
    Session().cancelOn = QStringLiteral("Begin sending files to server...");
    const int cancelledRun = CheckIn({QStringLiteral("$/Docs/guide.txt")}, {guide});
    Session().cancelOn.clear();
    EXPECT_NE(cancelledRun, 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_TRUE(HasWriteBits(guide));
    EXPECT_FALSE(HasLine(Session().TakeLines(), QStringLiteral("Check in files completed"), 1));

    // Undo without asking, but keep checked out: the unchanged file stays checked out and writable.
    ASSERT_EQ(CheckIn({QStringLiteral("$/Sample/README.txt")}, {readme}, 3, 1), 0) << message.toStdString();
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Sample/README.txt")));
    EXPECT_TRUE(HasWriteBits(readme));
    EXPECT_EQ(results[0].result, 0);
}

// Nothing is read, sent or changed through a link or from something that is not a regular file:
// each such copy fails alone with its line (a pipe neither blocks the run nor reads as "Access is
// denied"), the rest is checked in, and what a link leads to keeps its bytes, mode and time.
TEST_F(CheckInOperationTest, ALinkOrPipeInPlaceOfACopyIsRefusedAndNothingGoesThroughIt)
{
    OpenWorkspace();
    Server().EditRepository(
        [](testserver::Repository& repo) { repo.AddFile(QStringLiteral("$/Docs/notes.txt"), "Notes.\r\n"); });
    const QString secret = WriteFile(QStringLiteral("outside/secret.txt"), "Not for the server.\r\n");
    const QString innerUtil = WriteFile(QStringLiteral("outside/inner/util.h"), "// outside\r\n");
    for (const QString& path : {secret, innerUtil})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    struct stat secretBefore
    { };
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &secretBefore), 0);

    const QString guide = work.filePath(QStringLiteral("ws/Docs/guide.txt"));
    const QString readme = work.filePath(QStringLiteral("ws/Sample/README.txt"));
    const QString srcFolder = work.filePath(QStringLiteral("ws/Sample/src"));
    const QString util = srcFolder + QStringLiteral("/util.h");
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("ws/Sample"))));
    const QString notes = CheckedOut(
        QStringLiteral("$/Docs/notes.txt"), QStringLiteral("ws/Docs/notes.txt"), "Notes, changed.\r\n");
    ASSERT_TRUE(QFile::link(secret, guide));
    ASSERT_EQ(::mkfifo(QFile::encodeName(readme).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(work.filePath(QStringLiteral("outside/inner")), srcFolder));

    struct Case
    {
        QString serverPath;
        QString localPath;
        QString refusal; // "" for the file that is checked in
    };
    const Case cases[] = {
        {QStringLiteral("$/Docs/guide.txt"), guide,
            QStringLiteral("The file ") + guide
                + QStringLiteral(" is a symbolic link: it was not checked in.")},
        {QStringLiteral("$/Sample/README.txt"), readme,
            readme + QStringLiteral(" is not a regular file: it was not checked in.")},
        {QStringLiteral("$/Sample/src/util.h"), util,
            QStringLiteral("The folder ") + srcFolder + QStringLiteral(" is a symbolic link: ") + util
                + QStringLiteral(" was not checked in.")},
        {QStringLiteral("$/Docs/notes.txt"), notes, QString()},
    };
    QStringList serverPaths;
    QStringList localPaths;
    std::map<QString, QByteArray> bodiesBefore;
    for (const Case& c : cases) {
        serverPaths << c.serverPath;
        localPaths << c.localPath;
        if (!c.refusal.isEmpty()) {
            CheckOutOnServer(c.serverPath, c.localPath);
            bodiesBefore[c.serverPath] = ServerBody(c.serverPath);
        }
    }

    ASSERT_EQ(CheckIn(serverPaths, localPaths), OperationResult::ItemsFailed) << message.toStdString();
    const std::vector<StatusLine> lines = Session().TakeLines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverPath.toStdString());
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(Row(c.serverPath).result, 0) << Row(c.serverPath).message.toStdString();
            EXPECT_EQ(ServerBody(c.serverPath), QByteArray("Notes, changed.\r\n"));
            continue;
        }
        EXPECT_EQ(Row(c.serverPath).result, OperationResult::LocalItemUnusable);
        EXPECT_TRUE(HasLine(
            lines, QStringLiteral("Checking in ") + c.serverPath + QStringLiteral(" ... : ") + c.refusal, 0));
        EXPECT_EQ(ServerBody(c.serverPath), bodiesBefore[c.serverPath]);
        EXPECT_TRUE(CheckedOutByAdmin(c.serverPath));
    }
    // What the links lead to is as it was: bytes, mode and time.
    EXPECT_EQ(ReadAll(secret), QByteArray("Not for the server.\r\n"));
    EXPECT_EQ(ModeOf(secret), mode_t(0644));
    EXPECT_EQ(ModeOf(innerUtil), mode_t(0644));
    struct stat secretAfter
    { };
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &secretAfter), 0);
    EXPECT_EQ(secretAfter.st_mtim.tv_sec, secretBefore.st_mtim.tv_sec);
    EXPECT_EQ(secretAfter.st_mtim.tv_nsec, secretBefore.st_mtim.tv_nsec);
}

// The file passed every check, then a link takes its place before its body is read (while the server
// answers the request that comes between): what the link leads to never reaches the server. Both
// files have the same length, so the size the check in names cannot give the swap away.
TEST_F(CheckInOperationTest, ALinkSwappedInAfterTheChecksIsNotFollowed)
{
    OpenWorkspace();
    const QString secret = WriteFile(QStringLiteral("outside/secret.txt"), "Not for the server.\r\n");
    const QString guide = CheckedOut(
        QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), "Third draft, edited\r\n");
    const QByteArray before = ServerBody(QStringLiteral("$/Docs/guide.txt"));
    testserver::DispatchTable table;
    testserver::RegisterCheckInHandlers(table);
    Server().SetHandler(CmdDeltaBases,
        [bases = table[CmdDeltaBases], guide, secret](
            testserver::RequestContext& ctx, testserver::Reply& reply) {
            QFile::remove(guide);
            QFile::link(secret, guide);
            bases(ctx, reply);
        });

    // Compared by time, the copy is found changed without a byte of it read before its body is sent.
    Server().ClearRecords();
    EXPECT_NE(Session().CheckInFiles({QStringLiteral("$/Docs/guide.txt")}, {}, 0, {guide}, 0, 0, 0, 0, 1, 1,
                  1, QStringLiteral("checked in"), cancelled, message, results),
        0);
    EXPECT_NE(Row(QStringLiteral("$/Docs/guide.txt")).result, 0);
    EXPECT_EQ(ServerBody(QStringLiteral("$/Docs/guide.txt")), before);
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_TRUE(QFileInfo(guide).isSymLink()) << "the link was in place when the body was read";
}

// A project check in sends from the folder the user chose: with the override, sub-projects lie below
// it; without, they lie in their own working folders. Files the user has not checked out fail alone.
TEST_F(CheckInOperationTest, AProjectIsCheckedInFromTheChosenFolderOrItsWorkingFolders)
{
    struct Case
    {
        const char* name;
        int overrideWorkingFolders;
        const char* utilFolder;
    };
    const Case cases[] = {
        {"sub-projects below the chosen folder", 1, "tree/Sample/src"},
        {"sub-projects in their working folders", 0, "ws/Sample/src"},
    };
    OpenWorkspace();
    Session().GetDirectoryCache().SetWorkingFolder(
        QStringLiteral("$/Sample/src"), work.filePath(QStringLiteral("ws/Sample/src")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray readmeBody = QByteArray("Read me, ") + c.name + "\r\n";
        const QByteArray utilBody = QByteArray("// ") + c.name + "\r\n";
        const QString readme = CheckedOut(
            QStringLiteral("$/Sample/README.txt"), QStringLiteral("tree/Sample/README.txt"), readmeBody);
        const QString util = CheckedOut(QStringLiteral("$/Sample/src/util.h"),
            QString::fromLatin1(c.utilFolder) + QStringLiteral("/util.h"), utilBody);
        Server().ClearRecords();
        results.clear();
        // main.cpp is checked out by alice on her computer: the run names that one failure.
        ASSERT_EQ(Session().CheckInProject(QStringLiteral("$/Sample"), 0, 0,
                      work.filePath(QStringLiteral("tree/Sample")), 1, c.overrideWorkingFolders, 0, 0, 1, 0,
                      1, 0, 1, QStringLiteral("project"), cancelled, message, results),
            OperationResult::ItemsFailed)
            << message.toStdString();
        EXPECT_EQ(Row(QStringLiteral("$/Sample/README.txt")).result, 0);
        EXPECT_EQ(Row(QStringLiteral("$/Sample/src/util.h")).result, 0);
        // Checked out by alice on her computer.
        EXPECT_EQ(Row(QStringLiteral("$/Sample/src/main.cpp")).result, 30019);
        EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/README.txt")), readmeBody);
        EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/src/util.h")), utilBody);
        EXPECT_FALSE(HasWriteBits(util));
        EXPECT_TRUE(Session().locationQuestions.empty());
        const std::vector<StatusLine> lines = Session().TakeLines();
        EXPECT_TRUE(HasLine(lines,
            QStringLiteral("Checking in $/Sample/src/main.cpp ... : $/Sample/src/main.cpp has not been "
                           "checked out by you"),
            0));
        EXPECT_EQ(
            lines.back(), StatusLine(QStringLiteral("Check in project failed: 1 of 3 files failed"), 0));
        EXPECT_FALSE(HasLine(lines, QStringLiteral("Check in project completed"), 1));
    }
}

} // namespace
