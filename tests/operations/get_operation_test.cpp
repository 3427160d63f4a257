// The get operations end to end: through the progress runner and a scripted prompter against the
// loopback server, with the files on disk, their modes and times, the control files, the directory
// cache and the server's records checked after each run.
#include "cancel_after_reply.h"
#include "fake_status_view.h"
#include "foundation/client_temp_entries.h"
#include "foundation/file_attributes.h"
#include "merge_fetch_memory.h"
#include "operations/external_tools.h"
#include "operations/get_item_parts.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "operations/session_events.h"
#include "recording_session.h"
#include "scripted_prompter.h"
#include "tests/operations/base_records.h"
#include "tests/server/request_context.h"
#include "tests/server/server_results.h"
#include "tests/support/aged_entries.h"
#include "tests/support/sync_recorder.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/scc_cache_file.h"
#include "workspace/scc_project_file.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace {

using testserver::Fault;
using testserver::FieldReader;
using testserver::Repository;
using Lines = std::vector<std::pair<QString, int>>;

constexpr int32_t CmdGetFiles = 35;
constexpr int32_t CmdGetItemIds = 116;
constexpr int32_t CmdGetItemDetails = 88;

// The interactive session with the test's own tool options, every progress value kept, and a hook
// that can press Cancel when the first transfer reports.
class GetSession : public CInteractiveSession
{
public:
    int LoadToolOptions(CClientOptions& options, QString& status) override
    {
        options = CClientOptions(*store, secrets);
        return options.Load(status);
    }
    void ReportProgress(int percent) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_progress.push_back(percent);
        }
        CInteractiveSession::ReportProgress(percent);
    }
    void TransferProgress(int percent) override
    {
        if (cancelOnTransfer)
            SetCancel();
        CInteractiveSession::TransferProgress(percent);
    }
    bool IsCanceled() const override
    {
        return CInteractiveSession::IsCanceled() || (cancelAfterReply && cancelAfterReply->Due());
    }
    std::vector<int> TakeProgress()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_progress, {});
    }

    CRegistryStore* store = nullptr;
    FakeSecretStore secrets;
    std::atomic<bool> cancelOnTransfer {false};
    const CancelAfterReply* cancelAfterReply = nullptr;

private:
    std::mutex m_mutex;
    std::vector<int> m_progress;
};

// The main window's view of the changes: one text per call.
class EventLog : public ISessionEvents
{
public:
    void ProjectListingsChanged(const QStringList& paths) override
    {
        calls.append(QStringLiteral("projects ") + paths.join(u','));
    }
    void FileRecordsChanged(const QStringList& paths) override
    {
        calls.append(QStringLiteral("files ") + paths.join(u','));
    }
    void PendingCheckinsChanged() override { calls.append(QStringLiteral("pending")); }
    void LoggedInStateChanged(bool) override { }
    QStringList calls;
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes, bool writable = true)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (!writable)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

mode_t WriteBits(const QString& path)
{
    struct stat st
    { };
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 07777;
    return st.st_mode & 0222;
}

uint64_t MTime(const QString& path)
{
    struct stat st
    { };
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return FileTimeFromTimespec(st.st_mtim);
}

QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

class GetOperationTest : public OperationSessionFixture<GetSession>
{
protected:
    void SetUp() override
    {
        OperationSessionFixture<GetSession>::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        Session().store = &SettingsStore();
        Session().SetPrompter(&m_prompter);
        Session().SetSessionEvents(&m_events);
        m_runner = std::make_unique<CProgressRunner>(
            Session(),
            [this](CProgressRunner&) { return std::make_unique<FakeStatusView>(m_shown, 0, nullptr); },
            &m_output);
        StartServer();
        OpenByOperations();
        CSessionStartSettings settings;
        settings.tempFolder = Path(QStringLiteral("temp"));
        settings.server = QStringLiteral("127.0.0.1");
        settings.port = QString::number(Port());
        settings.repository = QStringLiteral("Sample");
        settings.user = QStringLiteral("admin");
        settings.cacheFolder = Path(QStringLiteral("cache"));
        int created = 0;
        int cancelled = 0;
        QString message;
        ASSERT_EQ(m_runner->StartSession(settings, created, cancelled, message), 0) << message.toStdString();
        ASSERT_EQ(created, 1);
        EXPECT_TRUE(m_events.calls.contains(QStringLiteral("projects $/")));
        m_events.calls.clear();
        m_output.lines.clear();
        Session().TakeProgress();
        Server().ClearRecords();
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Work(const QString& name = QString()) const
    {
        return name.isEmpty() ? Path(QStringLiteral("w")) : Path(QStringLiteral("w/") + name);
    }

    uint64_t AddFile(const QString& path, const QByteArray& body)
    {
        uint64_t id = 0;
        Server().EditRepository([&](Repository& repo) { id = repo.AddFile(path, body); });
        return id;
    }

    int GetFiles(const QStringList& serverPaths, const QStringList& localPaths, const CGetOptions& options,
        COperationResultArray& results)
    {
        int cancelled = 0;
        QString message;
        return m_runner->GetFiles(serverPaths, std::vector<uint64_t>(static_cast<size_t>(serverPaths.size())),
            0, localPaths, options, cancelled, message, results);
    }

    int GetProject(const QString& project, const QString& folder, int buildTree, const CGetOptions& options,
        COperationResultArray& results)
    {
        int cancelled = 0;
        QString message;
        return m_runner->GetProject(
            project, 0, 0, folder, 1, buildTree, options, cancelled, message, results);
    }

    int GetRequests()
    {
        const auto frames = Server().ReceivedFrames();
        return static_cast<int>(std::count_if(
            frames.begin(), frames.end(), [](const auto& frame) { return frame.command == CmdGetFiles; }));
    }

    SccCacheEntry SccEntry(const QString& folder, uint64_t itemId)
    {
        CSccCacheFile cache;
        cache.SetFolder(folder, false);
        QString message;
        cache.Load(message);
        return cache.GetEntry(itemId);
    }

    uint64_t IdOf(const QString& path)
    {
        uint64_t id = 0;
        Server().EditRepository([&](Repository& repo) { id = repo.FindPath(path)->id; });
        return id;
    }

    bool HasLine(const QString& text, int kind) const
    {
        return std::find(m_output.lines.begin(), m_output.lines.end(), std::make_pair(text, kind))
            != m_output.lines.end();
    }

    // program merges; visualMergeMode says when ("Use Visual Merge": always by default here).
    void UseMergeTool(
        const QString& program, const QString& arguments, int visualMergeMode = ClientOption::VisualMerge)
    {
        CClientOptions options(SettingsStore(), Session().secrets);
        QString status;
        options.Load(status);
        options.SetCompareTool(program);
        options.SetMergeThreeFileArguments(arguments);
        options.SetVisualMergeMode(visualMergeMode);
        ASSERT_EQ(options.Save(status), 1) << status.toStdString();
    }

    void UseGitMergeTool()
    {
        UseMergeTool(QStringLiteral("/usr/bin/git"),
            QStringLiteral("merge-file -L %SECOND_LABEL% -L base -L %FIRST_LABEL% %RESULT_FILE% %BASE_FILE% "
                           "%THEIRS_FILE%"));
    }

    // A file the current user has checked out at version 1 while the server has moved on to 2; the
    // repository types it Text, or Binary when text is false.
    // The copy at local (m.txt by default) is based on version 1, as this client's check out records it.
    uint64_t CheckedOutFileWithNewerVersion(const QString& path, const QByteArray& first,
        const QByteArray& second, bool text = true, const QString& local = QString())
    {
        const QString copy = local.isEmpty() ? Work(QStringLiteral("m.txt")) : local;
        uint64_t id = 0;
        Server().EditRepository([&](Repository& repo) {
            id = repo.AddFile(path, first);
            repo.Find(id)->mergeable = text;
            repo.checkOuts.push_back(
                {id, QStringLiteral("admin"), repo.NowTime(), 1, QStringLiteral("HOST"), copy, {}});
            repo.CheckIn(id, second, QStringLiteral("alice"), QStringLiteral("Second"));
        });
        KeepBaseRecord(
            Session().GetDirectoryCache(), Path(QStringLiteral("cache/admin.KV")), id, copy, 1, first);
        return id;
    }

    // Two sub-projects of 1,000 files and one of a single file: a project get of more than one part.
    void AddProjectOfParts()
    {
        Server().EditRepository([](Repository& repo) {
            for (const QString folder : {QStringLiteral("a"), QStringLiteral("b")})
                for (int i = 0; i < 1000; ++i)
                    repo.AddFile(QStringLiteral("$/Parts/%1/f%2.txt").arg(folder).arg(i, 4, 10, QChar(u'0')),
                        QByteArray::number(i));
            repo.AddFile(QStringLiteral("$/Parts/c/one.txt"), "one");
        });
    }

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    EventLog m_events;
    FakeStatusView::Shown m_shown;
    RecordingOutput m_output;
    std::unique_ptr<CProgressRunner> m_runner;
};

// A get of 2,000 new files in 1,000 folders over five transfer connections, run in a process whose
// soft limit of open files is 256 (in a child of its own, which lowers the limit before anything is
// set up). Every file arrives: the descriptors the workers' batches, their folders and the sync queue
// hold stay within one share of the limit (before, they took more than the limit together, and
// hundreds of files failed "The system cannot open the file").
class GetAtALowOpenFileLimit : public GetOperationTest
{
public:
    static void RunWithLimit(rlim_t softLimit)
    {
        rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = softLimit;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(3);
        GetAtALowOpenFileLimit test;
        test.SetUp();
        if (!HasFatalFailure())
            test.TestBody();
        test.TearDown();
        std::fflush(stdout);
        ::_exit(HasFailure() ? 1 : 0);
    }

    void TestBody() override
    {
        constexpr int kFolders = 1000;
        Server().EditRepository([](Repository& repo) {
            for (int folder = 0; folder < kFolders; ++folder)
                for (int file = 0; file < 2; ++file)
                    repo.AddFile(
                        QStringLiteral("$/Wide/d%1/f%2.txt").arg(folder, 4, 10, QChar(u'0')).arg(file),
                        QByteArray(100 + folder, 'a' + char(file)));
        });
        Session().SetTransferMode(2); // five transfer connections
        COperationResultArray results;
        EXPECT_EQ(GetProject(QStringLiteral("$/Wide"), Work(), 1, CGetOptions {}, results), 0);
        const auto failed = std::count_if(
            results.begin(), results.end(), [](const COperationResult& row) { return row.result != 0; });
        EXPECT_EQ(failed, 0);
        for (const COperationResult& row : results)
            if (row.result != 0) {
                std::fprintf(stderr, "first failed row: %s\n", qPrintable(row.message));
                break;
            }
        EXPECT_EQ(results.size(), size_t(2 * kFolders));
        EXPECT_EQ(FilesUnder(Work()).filter(QRegularExpression(QStringLiteral("^d\\d+/f\\d\\.txt$"))).size(),
            2 * kFolders);
        EXPECT_EQ(ReadAll(Work(QStringLiteral("d0999/f1.txt"))), QByteArray(1099, 'b'));
    }
};

TEST(GetOperationLimitTest, TwoThousandNewFilesInAThousandFoldersArriveAtAnOpenFileLimitOf256)
{
    EXPECT_EXIT(GetAtALowOpenFileLimit::RunWithLimit(256), ::testing::ExitedWithCode(0), "");
}

// So near the limit that the descriptors the process opens besides the receive's (its sockets, the
// server's, a package's temp file) take about as many as the budget gives the receive.
TEST(GetOperationLimitTest, TwoThousandNewFilesInAThousandFoldersArriveAtAnOpenFileLimitOf64)
{
    EXPECT_EXIT(GetAtALowOpenFileLimit::RunWithLimit(64), ::testing::ExitedWithCode(0), "");
}

TEST_F(GetOperationTest, GetsFilesReadOnlyWithTheirTimesAndControlFilesAndSkipsUnchangedOnes)
{
    const uint64_t readme = IdOf(QStringLiteral("$/Sample/README.txt"));
    const uint64_t project = AddFile(QStringLiteral("$/Sample/app.dsp"), "project\r\n");
    CGetOptions options;
    options.fileTimeMode = 2; // the check-in time
    COperationResultArray results;
    const QStringList paths {QStringLiteral("$/Sample/app.dsp"), QStringLiteral("$/Sample/README.txt")};
    const QStringList local {Work(QStringLiteral("app.dsp")), Work(QStringLiteral("README.txt"))};
    ASSERT_EQ(GetFiles(paths, local, options, results), 0);

    EXPECT_EQ(ReadAll(local[1]), QByteArray("Sample project of the Keystead test server.\r\n"));
    EXPECT_EQ(WriteBits(local[1]), 0u);
    EXPECT_EQ(MTime(local[1]), testserver::FileTimeFromUtc(2024, 3, 1, 9, 30));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].result, 0);
    EXPECT_EQ(SccEntry(Work(), readme).localVersion, 1u);
    EXPECT_EQ(SccEntry(Work(), readme).localFileTime, MTime(local[1]));
    EXPECT_EQ(SccEntry(Work(), project).localVersion, 1u);
    CSccProjectFile binding;
    binding.SetFilePath(Work(QStringLiteral("MSSCCPRJ.SCC")));
    QString message;
    ASSERT_TRUE(binding.Load(message));
    EXPECT_GE(binding.FindEntry(QStringLiteral("app.dsp")), 0);
    EXPECT_LT(binding.FindEntry(QStringLiteral("README.txt")), 0);
    EXPECT_TRUE(HasLine(QStringLiteral("Get files completed"), 1));
    EXPECT_EQ(GetRequests(), 1);
    EXPECT_EQ(m_events.calls, QStringList({QStringLiteral("files $/Sample/app.dsp,$/Sample/README.txt")}));

    // Up to date: nothing is transferred. A changed read-only copy is replaced without a question.
    Server().ClearRecords();
    ASSERT_EQ(GetFiles(paths, local, options, results), 0);
    EXPECT_EQ(GetRequests(), 0);
    WriteFile(local[1], "changed\n", false);
    ASSERT_EQ(GetFiles(paths, local, options, results), 0);
    EXPECT_EQ(GetRequests(), 1);
    EXPECT_EQ(ReadAll(local[1]), QByteArray("Sample project of the Keystead test server.\r\n"));
    EXPECT_TRUE(m_prompter.asked.empty());
}

// A copy a later get keeps, because its time says it is the server's version, stays recorded with its
// own time: the file list, which compares that time, goes on showing it Normal.
TEST_F(GetOperationTest, AKeptCopyComparedByTimeStaysRecordedWithItsOwnTime)
{
    const uint64_t readme = IdOf(QStringLiteral("$/Sample/README.txt"));
    const QString local = Work(QStringLiteral("README.txt"));
    CGetOptions byTime; // compared by time, stamped with the current time
    COperationResultArray results;
    ASSERT_EQ(GetFiles({QStringLiteral("$/Sample/README.txt")}, {local}, byTime, results), 0);
    ASSERT_EQ(SccEntry(Work(), readme).localFileTime, MTime(local));

    Server().ClearRecords();
    ASSERT_EQ(GetFiles({QStringLiteral("$/Sample/README.txt")}, {local}, byTime, results), 0);
    EXPECT_EQ(GetRequests(), 0) << "the copy counts as the server's version";
    EXPECT_EQ(SccEntry(Work(), readme).localFileTime, MTime(local));
}

// "Compare Files by: Time" judges a copy by its date, which tells something only of the server's
// newest version and of a copy nobody could edit since: every copy is newer than an older version's
// check in, and an edit made after the newest check in is newer too. A get of an older version
// compares the bytes, and a modified copy is asked about (answered Leave here). A writable copy is
// made read-only and recorded as the version only when its bytes are the version's; one newer than
// the newest version by its date that holds other bytes stays as the user has it, without a question.
TEST_F(GetOperationTest, ByTimeOnlyTheNewestVersionIsJudgedByDateAndAWritableCopyByItsBytes)
{
    const QByteArray v1 = "version one\n";
    const QByteArray v2 = "version two\n";
    struct Case
    {
        const char* name;
        QByteArray copy;
        bool writable;
        uint64_t version; // 0: the latest
        bool asked;
        bool fetched;
        QByteArray after;
        uint64_t recorded; // the control file's version of the copy afterwards (0: none)
    };
    const Case cases[] = {
        {"an edited writable copy, version 1", "my edit\n", true, 1, true, false, "my edit\n", 0},
        {"an edited writable copy, the newest", "my edit\n", true, 0, false, false, "my edit\n", 0},
        {"a writable copy that holds version 1", v1, true, 1, false, false, v1, 1},
        {"a writable copy that holds the newest", v2, true, 0, false, false, v2, 2},
        // Its date speaks for its bytes only where the client recorded it at that version.
        {"a read-only copy the client did not record, the newest", "other\n", false, 0, false, true, v2, 2},
        {"a read-only copy of the newest, version 1", v2, false, 1, false, true, v1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("dated%1.txt").arg(++n);
        const QString path = QStringLiteral("$/Sample/") + name;
        const QString local = Work(name);
        const uint64_t id = AddFile(path, v1);
        Server().EditRepository([&](Repository& repo) {
            repo.CheckIn(id, v2, QStringLiteral("alice"), QStringLiteral("Second"));
        });
        // Written after every check in, whatever the clocks' resolution.
        WriteFile(local, c.copy);
        {
            QFile copy(local);
            ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
            ASSERT_TRUE(copy.setFileTime(
                QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
        }
        if (!c.writable)
            QFile::setPermissions(local, QFile::ReadOwner);
        m_prompter.asked.clear();
        m_prompter.answers = {{ModifiedFileAction::Skip, 0}};
        m_output.lines.clear();
        Server().ClearRecords();

        CGetOptions byTime; // compared by time, stamped with the current time
        byTime.modifiedFileAction = ModifiedFileAction::Ask;
        int cancelled = 0;
        QString message;
        COperationResultArray results;
        const int result = c.version == 0
            ? m_runner->GetFiles({path}, {id}, 1, {local}, byTime, cancelled, message, results)
            : m_runner->GetFilesAtVersions(
                {path}, {id}, {c.version}, 1, {local}, byTime, cancelled, message, results);
        EXPECT_EQ(result, 0) << message.toStdString();
        EXPECT_EQ(m_prompter.asked.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(GetRequests(), c.fetched ? 1 : 0);
        EXPECT_EQ(ReadAll(local), c.after);
        // A copy kept as the user has it stays writable; one kept or fetched as the version is not.
        const bool left = c.after == "my edit\n";
        EXPECT_EQ(WriteBits(local) != 0, left);
        // A copy the run leaves is named, so that "Get files completed" never hides it.
        EXPECT_EQ(HasLine(QStringLiteral("Getting ") + path
                          + QStringLiteral(" ... : The writable and modified copy ") + local
                          + QStringLiteral(" was left as it is"),
                      1),
            left);
        EXPECT_EQ(SccEntry(Work(), id).localVersion, c.recorded);
    }
}

// By time, a read-only copy's date speaks for its bytes only where the client recorded the copy at
// the version got, with the copy's date. A copy of a version since rolled back, or of an older
// version a History > Get wrote after the newest was checked in, is newer than the newest's check in
// too: each get compares its bytes, writes the version it names over it and records that version,
// without a question. So is a copy written over after its entry (a History > Get killed before the
// control file followed the copy): its entry still names the newest, with the date the copy had
// then. A copy recorded at the newest that keeps the recorded date and has the newest's size is kept
// by its date alone, unread; a copy the user edited stays as they have it. A roll back hands its
// numbers out again: a copy recorded at a number rolled back and checked in anew, under a server
// clock an hour behind (the new check in older than the copy's date), is compared by its size.
TEST_F(GetOperationTest, ByTimeAReadOnlyCopyOfAnotherVersionThanTheOneGotIsComparedByContent)
{
    const QByteArray v1 = "version one\n";
    const QByteArray v2 = "version two\n";
    const QByteArray v3 = "version three\n";
    struct Case
    {
        const char* name;
        uint64_t first; // the version the copy was got at (0: the latest)
        uint64_t rolledBackTo; // 0: no roll back
        bool edited; // made writable and edited after
        uint64_t version; // the get's (0: the latest)
        QByteArray after;
        uint64_t recorded; // the control file's version of the copy afterwards
        // Written over the read-only copy after its entry, the entry left as it was ("": nothing).
        QByteArray writtenOver = {};
        // The copy's date is put back to the one its entry records (else it is newer than that).
        bool recordedDate = false;
        // Checked in at the rolled-back number after the roll back, the server's clock an hour behind.
        QByteArray checkedInAgain = {};
    };
    const Case cases[] = {
        {"get of the newest, a copy of a version rolled back", 0, 2, false, 0, v2, 2},
        {"History > Get of the newest, a copy of a version rolled back", 0, 2, false, 2, v2, 2},
        {"History > Get of an older version, a copy of a version rolled back", 0, 2, false, 1, v1, 1},
        {"get of the newest, a copy of an older version got after it", 1, 0, false, 0, v3, 3},
        {"get of the newest, an edited copy of a version rolled back", 0, 2, true, 0, "my edit\n", 3},
        {"get of the newest, a copy recorded at it with its date (changed behind the client's back)", 0, 0,
            false, 0, "not read, ok.\n", 3, {}, true},
        {"get of the newest, an older version written over the copy recorded at it", 0, 0, false, 0, v3, 3,
            v1},
        {"get of the newest, a copy recorded at a number rolled back and checked in anew", 0, 2, false, 0,
            "version three, anew\n", 3, {}, true, "version three, anew\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("rolled%1.txt").arg(++n);
        const QString path = QStringLiteral("$/Sample/") + name;
        const QString local = Work(name);
        const uint64_t id = AddFile(path, v1);
        Server().EditRepository([&](Repository& repo) {
            repo.CheckIn(id, v2, QStringLiteral("alice"), QStringLiteral("Second"));
            repo.CheckIn(id, v3, QStringLiteral("alice"), QStringLiteral("Third"));
        });
        CGetOptions byTime; // compared by time, stamped with the current time
        byTime.modifiedFileAction = ModifiedFileAction::Ask;
        int cancelled = 0;
        QString message;
        COperationResultArray results;
        const auto get = [&](uint64_t version) {
            return version == 0
                ? m_runner->GetFiles({path}, {id}, 1, {local}, byTime, cancelled, message, results)
                : m_runner->GetFilesAtVersions(
                    {path}, {id}, {version}, 1, {local}, byTime, cancelled, message, results);
        };
        ASSERT_EQ(get(c.first), 0) << message.toStdString();
        ASSERT_EQ(SccEntry(Work(), id).localVersion, c.first == 0 ? 3u : c.first);
        if (c.rolledBackTo != 0) {
            QStringList paths;
            ASSERT_EQ(Session().CClientSession::Rollback(
                          path, id, true, c.rolledBackTo, QStringLiteral("back"), paths, cancelled, message),
                0)
                << message.toStdString();
        }
        if (!c.checkedInAgain.isEmpty())
            Server().EditRepository([&](Repository& repo) {
                repo.SetClockOffset(-3600LL * 10'000'000);
                repo.CheckIn(id, c.checkedInAgain, QStringLiteral("alice"), QStringLiteral("Anew"));
                repo.SetClockOffset(0);
            });
        if (c.edited || c.after == "not read, ok.\n")
            WriteFile(local, c.edited ? QByteArray("my edit\n") : c.after, c.edited);
        if (!c.writtenOver.isEmpty())
            WriteFile(local, c.writtenOver, false);
        if (c.recordedDate) {
            const timespec times[2]
                = {{0, UTIME_OMIT}, TimespecFromFileTime(SccEntry(Work(), id).localFileTime)};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(local).constData(), times, 0), 0);
        } else {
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
        m_prompter.answers = {{ModifiedFileAction::Skip, 0}};

        EXPECT_EQ(get(c.version), 0) << message.toStdString();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_TRUE(m_prompter.asked.empty());
        EXPECT_EQ(ReadAll(local), c.after);
        EXPECT_EQ(WriteBits(local) != 0, c.edited);
        EXPECT_EQ(SccEntry(Work(), id).localVersion, c.recorded);
    }
}

// A copy an undo left (writable, not checked out) and the user then edited: History > Get of an
// older version by time, an unshelve that leaves modified copies, and a get of the latest keep the
// edit: each sees a modified copy, and none writes over it.
TEST_F(GetOperationTest, AnEditedCopyOutlivesAnOlderVersionGotByTimeAndTheRoadsAfterIt)
{
    const QString path = QStringLiteral("$/Sample/kept.txt");
    const QString local = Work(QStringLiteral("kept.txt"));
    const uint64_t id = AddFile(path, "one\n");
    Server().EditRepository([&](Repository& repo) {
        repo.CheckIn(id, "two\n", QStringLiteral("alice"), QStringLiteral("Second"));
    });
    CGetOptions byTime; // compared by time, stamped with the current time
    byTime.modifiedFileAction = ModifiedFileAction::Ask;
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const auto checkOut = [&] {
        ASSERT_EQ(m_runner->CheckOutFiles(
                      {path}, {id}, 1, {local}, 0, QString(), 0, byTime, cancelled, message, results),
            0)
            << message.toStdString();
    };
    // A shelved change, its check out undone and the copy replaced by the server's version.
    ASSERT_NO_FATAL_FAILURE(checkOut());
    WriteFile(local, "shelved\n");
    ASSERT_EQ(m_runner->ShelveFiles(QStringLiteral("parked"), {path}, {local}, {id}, QString(), 0, 1,
                  UndoLocalCopy::Replace, Answer::Yes, 0, 0, 1, 0, cancelled, message, results),
        0)
        << message.toStdString();
    // Checked out again and undone, the copy left; then edited, after every check in.
    ASSERT_NO_FATAL_FAILURE(checkOut());
    ASSERT_EQ(m_runner->UndoCheckOutFiles({path}, {id}, 1, {local}, UndoLocalCopy::Leave, Answer::Yes, 1,
                  byTime, cancelled, message, results),
        0)
        << message.toStdString();
    WriteFile(local, "my edit\n");
    {
        QFile copy(local);
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            copy.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    }

    // History > Get of version 1: the modified copy is asked about, and left.
    m_prompter.asked.clear();
    m_prompter.answers = {{ModifiedFileAction::Skip, 0}};
    EXPECT_EQ(
        m_runner->GetFilesAtVersions({path}, {id}, {1}, 1, {local}, byTime, cancelled, message, results), 0)
        << message.toStdString();
    EXPECT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(ReadAll(local), QByteArray("my edit\n"));
    EXPECT_NE(WriteBits(local), 0u);
    EXPECT_NE(SccEntry(Work(), id).localVersion, 1u);

    // The unshelve leaves the modified copy, and keeps the shelveset.
    CShelvesetRecordArray shelvesets;
    ASSERT_EQ(m_runner->GetShelvesets(QStringLiteral("admin"), shelvesets, cancelled, message), 0);
    ASSERT_EQ(shelvesets.size(), 1u);
    ASSERT_EQ(shelvesets[0].items.size(), 1u);
    m_runner->UnshelveFiles(shelvesets[0].shelvesetId, shelvesets[0].items,
        {{shelvesets[0].items[0].value1, local}}, 0, ModifiedFileAction::Skip, 0, 0, 0, cancelled, message,
        results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, OperationResult::LocalCopyKept) << results[0].message.toStdString();
    EXPECT_EQ(ReadAll(local), QByteArray("my edit\n"));
    shelvesets.clear();
    ASSERT_EQ(m_runner->GetShelvesets(QStringLiteral("admin"), shelvesets, cancelled, message), 0);
    EXPECT_EQ(shelvesets.size(), 1u);

    // The get of the latest leaves the copy its date calls newer, as it is.
    m_prompter.asked.clear();
    EXPECT_EQ(m_runner->GetFiles({path}, {id}, 1, {local}, byTime, cancelled, message, results), 0)
        << message.toStdString();
    EXPECT_TRUE(m_prompter.asked.empty());
    EXPECT_EQ(ReadAll(local), QByteArray("my edit\n"));
    EXPECT_NE(WriteBits(local), 0u);
}

TEST_F(GetOperationTest, ALocalPathThatCannotBeWrittenFailsItsItemOrStopsTheRun)
{
    const QStringList paths {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h")};
    COperationResultArray results;
    // Not absolute: that item alone fails, and the run says so instead of completing.
    ASSERT_EQ(GetFiles(paths, {QStringLiteral("relative/README.txt"), Work(QStringLiteral("util.h"))},
                  CGetOptions {}, results),
        OperationResult::ItemsFailed);
    EXPECT_EQ(results[0].result, OperationResult::BadLocalName);
    EXPECT_EQ(results[0].message, QStringLiteral("Invalid local path: relative/README.txt"));
    EXPECT_EQ(ReadAll(Work(QStringLiteral("util.h"))), QByteArray("#pragma once\r\n"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("relative/README.txt")));
    EXPECT_EQ(
        m_output.lines.back(), std::make_pair(QStringLiteral("Get files failed: 1 of 2 files failed"), 0));
    EXPECT_FALSE(HasLine(QStringLiteral("Get files completed"), 1));

    // A folder in its place: the item fails with its line, and its row says so.
    QDir().mkpath(Work(QStringLiteral("README.txt")));
    m_output.lines.clear();
    ASSERT_EQ(GetFiles(paths, {Work(QStringLiteral("README.txt")), Work(QStringLiteral("util.h"))},
                  CGetOptions {}, results),
        OperationResult::ItemsFailed);
    const QString folderText = QStringLiteral("A directory with the name ")
        + Work(QStringLiteral("README.txt")) + QStringLiteral(" exists");
    EXPECT_TRUE(HasLine(QStringLiteral("Getting $/Sample/README.txt ... : ") + folderText, 0));
    EXPECT_EQ(results[0].result, OperationResult::FolderInTheWay);
    EXPECT_EQ(results[0].message, folderText);
    EXPECT_EQ(results[1].result, 0);
    EXPECT_TRUE(QFileInfo(Work(QStringLiteral("README.txt"))).isDir());
    EXPECT_FALSE(HasLine(QStringLiteral("Get files completed"), 1));
    // One file alone: its own code, and no "Completed".
    m_output.lines.clear();
    int cancelled = 0;
    QString message;
    EXPECT_EQ(m_runner->GetFile(paths[0], 0, 0, Work(QStringLiteral("README.txt")), DigestBytes {}, 0, 0, 0,
                  CGetOptions {}, cancelled, message),
        OperationResult::FolderInTheWay);
    EXPECT_EQ(message, folderText);
    EXPECT_FALSE(HasLine(OperationText::Completed(), 1));

    // A folder that cannot be made stops the run; nothing after it counts as done.
    WriteFile(Path(QStringLiteral("plain")), "a file");
    const QString blocked = Path(QStringLiteral("plain/sub/README.txt"));
    EXPECT_EQ(GetFiles(paths, {blocked, Path(QStringLiteral("later/util.h"))}, CGetOptions {}, results),
        OperationResult::FolderNotCreated);
    EXPECT_TRUE(HasLine(QStringLiteral("Getting $/Sample/README.txt ... : Failed to create Folder ")
            + Path(QStringLiteral("plain/sub")) + QStringLiteral(": Not a directory"),
        0));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("later/util.h"))));
    EXPECT_EQ(results[1].result, OperationResult::FolderNotCreated);
}

TEST_F(GetOperationTest, AFileWhereAFolderShouldBeStopsTheRunOnceBeforeAnyTransfer)
{
    const QString plain = Work(QStringLiteral("plain"));
    WriteFile(plain, "a file, not a folder");
    const QStringList paths {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h")};
    COperationResultArray results;
    EXPECT_EQ(
        GetFiles(paths, {Work(QStringLiteral("plain/README.txt")), Work(QStringLiteral("plain/util.h"))},
            CGetOptions {}, results),
        OperationResult::FolderNotCreated);
    EXPECT_EQ(GetRequests(), 0);
    const QString text = QStringLiteral("A file with the name ") + plain
        + QStringLiteral(" stands where a folder is needed");
    const auto naming = std::count_if(m_output.lines.begin(), m_output.lines.end(),
        [&](const auto& line) { return line.first.contains(text); });
    EXPECT_EQ(naming, 1);
    EXPECT_TRUE(HasLine(QStringLiteral("Getting $/Sample/README.txt ... : ") + text, 0));
    ASSERT_EQ(results.size(), 2u);
    for (const COperationResult& row : results) {
        EXPECT_EQ(row.result, OperationResult::FolderNotCreated);
        EXPECT_EQ(row.message, text);
    }
    EXPECT_EQ(ReadAll(plain), QByteArray("a file, not a folder"));
}

TEST_F(GetOperationTest, WritableModifiedCopyFollowsTheActionOrTheAnswer)
{
    struct Case
    {
        const char* name;
        int action;
        std::vector<CPromptAnswer> answers;
        int expectedResult;
        bool replaced;
        size_t questions;
    };
    const Case cases[] = {
        {"option Replace", ModifiedFileAction::Replace, {}, 0, true, 0},
        {"option Skip", ModifiedFileAction::Skip, {}, 0, false, 0},
        {"option Cancel", ModifiedFileAction::Cancel, {}, OperationResult::Canceled, false, 0},
        {"answer Replace", ModifiedFileAction::Ask, {{2, 0}}, 0, true, 1},
        {"answer Leave", ModifiedFileAction::Ask, {{3, 0}}, 0, false, 1},
        {"answer Cancel", ModifiedFileAction::Ask, {{0, 0}}, OperationResult::Canceled, false, 1},
        // Merge where none is possible (not checked out here) leaves the copy.
        {"option Merge", ModifiedFileAction::Merge, {}, 0, false, 0},
    };
    const QStringList paths {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h")};
    const QStringList local {Work(QStringLiteral("README.txt")), Work(QStringLiteral("util.h"))};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(local[1]);
        WriteFile(local[0], "mine\n");
        m_prompter.asked.clear();
        m_prompter.answers = c.answers;
        m_output.lines.clear();
        CGetOptions options;
        options.compareMode = 1; // a copy written now is newer than the check-in: compare the bytes
        options.modifiedFileAction = c.action;
        COperationResultArray results;
        EXPECT_EQ(GetFiles(paths, local, options, results), c.expectedResult);
        EXPECT_EQ(ReadAll(local[0]),
            c.replaced ? QByteArray("Sample project of the Keystead test server.\r\n")
                       : QByteArray("mine\n"));
        // A copy the run leaves is named, so "Get files completed" never hides it.
        const bool left = !c.replaced && c.expectedResult == 0;
        EXPECT_EQ(HasLine(QStringLiteral("Getting $/Sample/README.txt ... : The writable and modified copy ")
                          + local[0] + QStringLiteral(" was left as it is"),
                      1),
            left);
        ASSERT_EQ(m_prompter.asked.size(), c.questions);
        if (c.questions != 0) {
            EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::ReplaceLocalFile);
            EXPECT_EQ(m_prompter.asked[0].text,
                QStringLiteral("Your working folder contains a writable and modified copy of ") + local[0]
                    + u'.');
            EXPECT_EQ(m_prompter.asked[0].mergePossible, 0);
        }
        ASSERT_EQ(results.size(), 2u);
        if (c.expectedResult == OperationResult::Canceled) {
            // Nothing of the run is fetched, and no row claims a success.
            EXPECT_FALSE(QFile::exists(local[1]));
            EXPECT_EQ(results[1].result, OperationResult::Canceled);
            EXPECT_EQ(results[1].message, QStringLiteral("Canceled"));
        } else {
            EXPECT_EQ(ReadAll(local[1]), QByteArray("#pragma once\r\n"));
            EXPECT_EQ(results[1].result, 0);
        }
    }
}

// A copy the user has checked out here stays writable when a get writes the server's version over it
// or finds it already up to date: it is still checked out, and the user goes on editing it. A copy in
// another folder than the check out's is made read-only.
TEST_F(GetOperationTest, ACopyCheckedOutHereStaysWritableWhenAGetWritesOrKeepsIt)
{
    struct Case
    {
        const char* name;
        QByteArray local; // the copy before the get
        int fileTimeMode;
        const char* checkedOutTo = ""; // the folder below the working folder, when not the copy's
    };
    const QByteArray theirs = "their newer version\n";
    const Case cases[] = {
        {"a changed copy replaced, stamped as it arrives", "mine\n", ClientOption::FileTimeCurrent},
        {"a changed copy replaced, stamped afterwards", "mine\n", 7},
        {"a copy already up to date", theirs, ClientOption::FileTimeCurrent},
        {"a copy where the file is not checked out", "mine\n", ClientOption::FileTimeCurrent, "elsewhere/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QStringLiteral("%1.txt").arg(&c - cases);
        const QString path = QStringLiteral("$/Sample/") + file;
        const QString local = Work(file);
        const QString checkedOut = Work(QLatin1String(c.checkedOutTo) + file);
        const uint64_t id = AddFile(path, "base\n");
        CGetOptions options;
        options.compareMode = 1;
        options.modifiedFileAction = ModifiedFileAction::Replace;
        options.fileTimeMode = c.fileTimeMode;
        int cancelled = 0;
        QString message;
        COperationResultArray results;
        ASSERT_EQ(m_runner->CheckOutFiles(
                      {path}, {0}, 0, {checkedOut}, 0, QString(), 0, options, cancelled, message, results),
            0)
            << message.toStdString();
        Server().EditRepository([&](Repository& repo) {
            repo.CheckIn(id, theirs, QStringLiteral("alice"), QStringLiteral("Newer"));
        });
        WriteFile(local, c.local);

        ASSERT_EQ(GetFiles({path}, {local}, options, results), 0);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(ReadAll(local), theirs);
        EXPECT_EQ(WriteBits(local) & S_IWUSR, checkedOut == local ? S_IWUSR : 0u)
            << "write bits " << std::oct << WriteBits(local);
    }
}

TEST_F(GetOperationTest, MergeRunsTheToolAndReplacesTheCopyOnlyOnACleanMerge)
{
    UseGitMergeTool();
    const QByteArray base = "one\ntwo\nthree\nfour\nfive\n";
    CheckedOutFileWithNewerVersion(QStringLiteral("$/Sample/m.txt"), base, "one\ntwo\nthree\nfour\nFIVE\n");
    const QString local = Work(QStringLiteral("m.txt"));

    // The answer Merge with apply-to-all: a clean merge of both changes.
    WriteFile(local, "ONE\ntwo\nthree\nfour\nfive\n");
    m_prompter.answers = {{4, 1}};
    CGetOptions ask;
    ask.compareMode = 1;
    COperationResultArray results;
    std::optional<MergeFetchMemoryWatch> fetch(std::in_place, Server(), QStringLiteral("ThreeWayMergeFile"));
    ASSERT_EQ(GetFiles({QStringLiteral("$/Sample/m.txt")}, {local}, ask, results), 0);
    EXPECT_EQ(fetch->Received(), 2u);
    EXPECT_EQ(fetch->ThroughMemory(), "") << "the tool reads the two versions from disk";
    fetch.reset();
    ASSERT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(m_prompter.asked[0].mergePossible, 1);
    EXPECT_EQ(ReadAll(local), QByteArray("ONE\ntwo\nthree\nfour\nFIVE\n"));
    EXPECT_NE(WriteBits(local), 0u);
    EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
    // The two server versions came in one request of two rows, and their temp files are gone.
    EXPECT_EQ(GetRequests(), 1);
    EXPECT_TRUE(FilesUnder(Path(QStringLiteral("temp"))).filter(QStringLiteral("ThreeWay")).isEmpty());

    // A conflict: the tool exits with 1, the item fails and the copy stays as it was.
    WriteFile(local, "one\ntwo\nthree\nfour\nfifth\n");
    CGetOptions merge;
    merge.compareMode = 1;
    merge.modifiedFileAction = ModifiedFileAction::Merge;
    ASSERT_EQ(
        GetFiles({QStringLiteral("$/Sample/m.txt")}, {local}, merge, results), OperationResult::ItemsFailed);
    EXPECT_EQ(ReadAll(local), QByteArray("one\ntwo\nthree\nfour\nfifth\n"));
    EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
    EXPECT_EQ(results[0].message, QStringLiteral("Failed to merge file"));
    EXPECT_TRUE(HasLine(QStringLiteral("Getting $/Sample/m.txt ... : Failed to merge file"), 0));
}

// A merged file is named once as its version arrives (the base fetched beside it is not named), and
// while the merge runs the latest line says so: the status window shows it, never the "completed" of
// the fetch before it while the run has still its merges and transfer ahead.
TEST_F(GetOperationTest, AMergedFileIsNamedOnceAndTheStatusSaysItIsBeingMerged)
{
    UseGitMergeTool();
    const QString path = QStringLiteral("$/Sample/m.txt");
    CheckedOutFileWithNewerVersion(path, "one\ntwo\nthree\nfour\nfive\n", "one\ntwo\nthree\nfour\nFIVE\n");
    const QString local = Work(QStringLiteral("m.txt"));
    WriteFile(local, "ONE\ntwo\nthree\nfour\nfive\n");
    CGetOptions merge;
    merge.compareMode = 1;
    merge.modifiedFileAction = ModifiedFileAction::Merge;
    COperationResultArray results;
    m_output.lines.clear();
    ASSERT_EQ(GetFiles({path}, {local}, merge, results), 0);
    EXPECT_EQ(ReadAll(local), QByteArray("ONE\ntwo\nthree\nfour\nFIVE\n"));
    const Lines& lines = m_output.lines;
    const QString arrived = QStringLiteral("Getting $/Sample/m.txt from server to client : Completed");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::make_pair(arrived, 1)), 1);
    const auto merged = std::find_if(lines.begin(), lines.end(),
        [&](const auto& line) { return line.first.startsWith(local + QStringLiteral(" ")); });
    ASSERT_NE(merged, lines.end());
    ASSERT_NE(merged, lines.begin());
    EXPECT_EQ(*(merged - 1), std::make_pair(QStringLiteral("Merging $/Sample/m.txt ..."), 1));
    for (auto line = lines.begin(); line != merged; ++line)
        EXPECT_FALSE(line->first.startsWith(QStringLiteral("Get files"))) << line->first.toStdString();
}

// With no merge program at all (none configured, none installed) and "Use Visual Merge" at "Only if
// there are conflicts", changes apart from each other are merged without one; only a merge that
// needs a program fails: conflicting changes, and a file the repository types Binary, which is
// never merged line by line.
TEST_F(GetOperationTest, MergeOpensTheProgramOnlyOnConflictWhenTheOptionSaysSo)
{
    UseMergeTool(QString(), QString(), ClientOption::VisualMergeOnConflict);
    struct RestorePath
    {
        QByteArray saved;
        ~RestorePath() { qputenv("PATH", saved); }
    } restore {qgetenv("PATH")};
    qputenv("PATH", QFile::encodeName(Path(QStringLiteral("no programs here"))));
    struct Case
    {
        const char* name;
        bool text;
        QByteArray yours;
        QString failure; // "" for a merge
    };
    const Case cases[] = {
        {"changes apart", true, "ONE\ntwo\nthree\nfour\nfive\n", QString()},
        {"conflicting changes", true, "one\ntwo\nthree\nfour\nfifth\n",
            QStringLiteral("The changes conflict and need a merge program. ")
                + ExternalTool::MissingToolText(true)},
        {"binary, changes apart", false, "ONE\ntwo\nthree\nfour\nfive\n",
            OperationText::BinaryFileNotMerged()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/m%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("m%1.txt").arg(n));
        CheckedOutFileWithNewerVersion(
            path, "one\ntwo\nthree\nfour\nfive\n", "one\ntwo\nthree\nfour\nFIVE\n", c.text, local);
        CGetOptions merge;
        merge.compareMode = 1;
        merge.modifiedFileAction = ModifiedFileAction::Merge;
        COperationResultArray results;

        WriteFile(local, c.yours);
        const int result = GetFiles({path}, {local}, merge, results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(FilesUnder(Path(QStringLiteral("temp"))).filter(QStringLiteral("ThreeWay")).isEmpty());
        if (c.failure.isEmpty()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
            EXPECT_EQ(ReadAll(local), QByteArray("ONE\ntwo\nthree\nfour\nFIVE\n"));
            continue;
        }
        EXPECT_EQ(result, OperationResult::ItemsFailed);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
        EXPECT_EQ(results[0].message, c.failure);
        EXPECT_EQ(ReadAll(local), c.yours);
    }
}

// Merge needs a program: without one the question does not offer it, and the option Merge fails the
// file before its two versions are fetched.
TEST_F(GetOperationTest, MergeIsOfferedAndTriedOnlyWithAMergeProgram)
{
    const QString missing = Path(QStringLiteral("no such merge program"));
    CClientOptions toolOptions(SettingsStore(), Session().secrets);
    QString status;
    toolOptions.Load(status);
    toolOptions.SetCompareTool(missing);
    ASSERT_EQ(toolOptions.Save(status), 1) << status.toStdString();
    CheckedOutFileWithNewerVersion(QStringLiteral("$/Sample/m.txt"), "one\n", "two\n");
    const QString local = Work(QStringLiteral("m.txt"));
    WriteFile(local, "mine\n");

    m_prompter.answers = {{3, 0}};
    CGetOptions ask;
    ask.compareMode = 1;
    COperationResultArray results;
    ASSERT_EQ(GetFiles({QStringLiteral("$/Sample/m.txt")}, {local}, ask, results), 0);
    ASSERT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(m_prompter.asked[0].mergePossible, 0);

    Server().ClearRecords();
    CGetOptions merge = ask;
    merge.modifiedFileAction = ModifiedFileAction::Merge;
    ASSERT_EQ(
        GetFiles({QStringLiteral("$/Sample/m.txt")}, {local}, merge, results), OperationResult::ItemsFailed);
    EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
    EXPECT_EQ(results[0].message, QStringLiteral("Local file \"") + missing + QStringLiteral("\" not found"));
    EXPECT_EQ(GetRequests(), 0);
    EXPECT_EQ(ReadAll(local), QByteArray("mine\n"));
}

// With no program configured, an installed one merges text files only: a file the repository types
// Binary needs a program the user chose, so the question does not offer Merge for it.
TEST_F(GetOperationTest, AnInstalledProgramAloneIsOfferedForTextFilesOnly)
{
    UseMergeTool(QString(), QString());
    const QString programs = Path(QStringLiteral("programs"));
    ASSERT_TRUE(QDir().mkpath(programs));
    QFile installed(programs + QStringLiteral("/meld"));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write("#!/bin/sh\nexit 0\n");
    installed.close();
    ASSERT_TRUE(installed.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct RestorePath
    {
        QByteArray saved;
        ~RestorePath() { qputenv("PATH", saved); }
    } restore {qgetenv("PATH")};
    qputenv("PATH", QFile::encodeName(programs));
    const struct
    {
        const char* name;
        bool text;
        int offered;
    } cases[] = {{"text", true, 1}, {"binary", false, 0}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/m%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("m%1.txt").arg(n));
        CheckedOutFileWithNewerVersion(path, "one\n", "two\n", c.text, local);
        WriteFile(local, "mine\n");
        m_prompter.asked.clear();
        m_prompter.answers = {{ModifiedFileAction::Skip, 0}};
        CGetOptions ask;
        ask.compareMode = 1;
        COperationResultArray results;
        ASSERT_EQ(GetFiles({path}, {local}, ask, results), 0);
        ASSERT_EQ(m_prompter.asked.size(), 1u);
        EXPECT_EQ(m_prompter.asked[0].mergePossible, c.offered);
        EXPECT_EQ(ReadAll(local), QByteArray("mine\n"));
    }
}

TEST_F(GetOperationTest, FilesAtVersionsAndOneFile)
{
    const QString guide = Work(QStringLiteral("guide.txt"));
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    ASSERT_EQ(m_runner->GetFilesAtVersions({QStringLiteral("$/Docs/guide.txt")}, {}, {1}, 0, {guide},
                  CGetOptions {}, cancelled, message, results),
        0);
    EXPECT_EQ(ReadAll(guide), QByteArray("First draft.\r\n"));

    EXPECT_EQ(SccEntry(Work(), IdOf(QStringLiteral("$/Docs/guide.txt"))).localVersion, 1u);

    const QString view = Path(QStringLiteral("view/guide.txt"));
    CGetOptions writable;
    writable.makeWritable = 1;
    ASSERT_EQ(m_runner->GetFile(QStringLiteral("$/Docs/guide.txt"), 0, 0, view, DigestBytes {}, 0, 0, 0,
                  writable, cancelled, message),
        0);
    EXPECT_EQ(ReadAll(view), QByteArray("Second draft.\r\nWith a second line.\r\n"));
    EXPECT_NE(WriteBits(view), 0u);
    EXPECT_EQ(m_output.lines.back(), std::make_pair(QStringLiteral("Completed"), 1));

    // A file the server does not have: the run completes, the call returns the file's own code.
    EXPECT_NE(
        m_runner->GetFile(QStringLiteral("$/Docs/none.txt"), 0, 0, Path(QStringLiteral("view/none.txt")),
            DigestBytes {}, 0, 0, 0, writable, cancelled, message),
        0);
}

TEST_F(GetOperationTest, ProjectRecursivelyIntoTheTreeAndIntoWorkingFolders)
{
    COperationResultArray results;
    ASSERT_EQ(GetProject(QStringLiteral("$/Sample"), Work(), 1, CGetOptions {}, results), 0);
    EXPECT_EQ(FilesUnder(Work()),
        QStringList({QStringLiteral("README.txt"), QStringLiteral("bvtk.scc"), QStringLiteral("src/bvtk.scc"),
            QStringLiteral("src/main.cpp"), QStringLiteral("src/util.h")}));
    EXPECT_EQ(ReadAll(Work(QStringLiteral("src/main.cpp"))),
        QByteArray("int main()\r\n{\r\n    return 0;\r\n}\r\n"));
    EXPECT_EQ(results.size(), 3u);
    EXPECT_TRUE(HasLine(QStringLiteral("Get project completed"), 1));
    ASSERT_FALSE(m_events.calls.isEmpty());
    EXPECT_EQ(m_events.calls.first(), QStringLiteral("projects $/Sample"));
    EXPECT_EQ(m_events.calls.last(),
        QStringLiteral("files $/Sample/README.txt,$/Sample/src/main.cpp,$/Sample/src/util.h"));
    // The session's cache follows the listing.
    CDirectoryCache& cache = Session().GetDirectoryCache();
    ASSERT_NE(cache.FindFileByPath(QStringLiteral("$/Sample/src/util.h")), nullptr);
    EXPECT_EQ(cache.GetFileByPath(QStringLiteral("$/Sample/src/main.cpp")).CheckOutUsers(),
        QStringLiteral("alice"));
    EXPECT_EQ(
        SccEntry(Work(QStringLiteral("src")), IdOf(QStringLiteral("$/Sample/src/util.h"))).localVersion, 1u);

    // Without the tree, a sub-project without a working folder is skipped with its line.
    const QString other = Path(QStringLiteral("other"));
    ASSERT_EQ(GetProject(QStringLiteral("$/Sample"), other, 0, CGetOptions {}, results), 0);
    EXPECT_EQ(FilesUnder(other), QStringList({QStringLiteral("README.txt"), QStringLiteral("bvtk.scc")}));
    EXPECT_TRUE(HasLine(QStringLiteral("Project $/Sample/src has no working folder and is skipped"), 0));
    // With one, its files go there.
    cache.SetWorkingFolder(QStringLiteral("$/Sample/src"), Path(QStringLiteral("srcfolder")));
    ASSERT_EQ(GetProject(QStringLiteral("$/Sample"), other, 0, CGetOptions {}, results), 0);
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("srcfolder/util.h"))));
}

// A project get keeps each row's path as its folder and name: read back, every row and the notice of
// the files made current name each file by its whole path, at the root as in folders.
TEST_F(GetOperationTest, EveryRowAndTheNoticeOfTheFilesNameTheWholePath)
{
    AddFile(QStringLiteral("$/top.txt"), "top\r\n");
    const struct
    {
        const char* name;
        QString project; // "" for a get of the one file $/top.txt
        QStringList paths;
    } cases[] = {
        {"root", QStringLiteral("$/"),
            {QStringLiteral("$/Docs/guide.txt"), QStringLiteral("$/Sample/README.txt"),
                QStringLiteral("$/Sample/src/main.cpp"), QStringLiteral("$/Sample/src/util.h"),
                QStringLiteral("$/top.txt")}},
        {"project", QStringLiteral("$/Sample"),
            {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/main.cpp"),
                QStringLiteral("$/Sample/src/util.h")}},
        {"folder below", QStringLiteral("$/Sample/src"),
            {QStringLiteral("$/Sample/src/main.cpp"), QStringLiteral("$/Sample/src/util.h")}},
        {"one file", QString(), {QStringLiteral("$/top.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Work()).removeRecursively();
        m_events.calls.clear();
        COperationResultArray results;
        if (c.project.isEmpty())
            ASSERT_EQ(GetFiles(c.paths, {Work(QStringLiteral("top.txt"))}, CGetOptions {}, results), 0);
        else
            ASSERT_EQ(GetProject(c.project, Work(), 1, CGetOptions {}, results), 0);
        QStringList rows;
        for (const COperationResult& row : results) {
            EXPECT_EQ(row.result, 0) << row.path.Text().toStdString();
            rows << row.path.Text();
        }
        EXPECT_EQ(rows.join(u',').toStdString(), c.paths.join(u',').toStdString());
        const QStringList notices = m_events.calls.filter(QRegularExpression(QStringLiteral("^files ")));
        EXPECT_EQ(
            notices.join(u'|').toStdString(), (QStringLiteral("files ") + c.paths.join(u',')).toStdString());
    }
}

TEST_F(GetOperationTest, ACloakedSubProjectIsSkippedByTheLatestGetOnly)
{
    COperationResultArray results;
    ASSERT_EQ(GetProject(QStringLiteral("$/Sample"), Work(), 1, CGetOptions {}, results), 0);
    QDir(Work()).removeRecursively();
    CSessionCacheHelpers::CloakProject(QStringLiteral("$/Sample/src"), Session().GetDirectoryCache());
    ASSERT_EQ(GetProject(QStringLiteral("$/Sample"), Work(), 1, CGetOptions {}, results), 0);
    EXPECT_TRUE(HasLine(QStringLiteral("Project $/Sample/src is cloaked"), 0));
    EXPECT_EQ(FilesUnder(Work()), QStringList({QStringLiteral("README.txt"), QStringLiteral("bvtk.scc")}));

    int cancelled = 0;
    QString message;
    uint64_t latest = 0;
    Server().EditRepository(
        [&](Repository& repo) { latest = repo.FindPath(QStringLiteral("$/Sample"))->Latest().version; });
    ASSERT_EQ(m_runner->GetProjectAtVersion(QStringLiteral("$/Sample"), 0, 0, Path(QStringLiteral("v")),
                  latest, 1, CGetOptions {}, cancelled, message, results),
        0);
    // The version form takes cloaked projects too (the test server lists the project's own change,
    // at which src held no files yet: its folder is made all the same).
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("v/src"))).isDir());
    EXPECT_FALSE(
        HasLine(QStringLiteral("Project $/Sample/src is cloaked"), 0) && m_output.lines.back().second == 0);
}

TEST_F(GetOperationTest, ProjectAtAVersionAndByLabelLeaveTheSessionCacheAlone)
{
    uint64_t docsVersion = 0;
    Server().EditRepository([&](Repository& repo) {
        const auto* docs = repo.FindPath(QStringLiteral("$/Docs"));
        const auto* guide = repo.FindPath(QStringLiteral("$/Docs/guide.txt"));
        for (const auto& v : docs->versions)
            if (v.change >= guide->versions[0].change && v.change < guide->versions[1].change)
                docsVersion = v.version;
    });
    ASSERT_NE(docsVersion, 0u);
    const bool docsCached
        = Session().GetDirectoryCache().FindFileByPath(QStringLiteral("$/Docs/guide.txt")) != nullptr;
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    ASSERT_EQ(m_runner->GetProjectAtVersion(QStringLiteral("$/Docs"), 0, 0, Path(QStringLiteral("v")),
                  docsVersion, 1, CGetOptions {}, cancelled, message, results),
        0);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("v/guide.txt"))), QByteArray("First draft.\r\n"));
    EXPECT_EQ(m_output.lines.back(), std::make_pair(QStringLiteral("Completed"), 1));
    EXPECT_EQ(Session().GetDirectoryCache().FindFileByPath(QStringLiteral("$/Docs/guide.txt")) != nullptr,
        docsCached);

    ASSERT_EQ(m_runner->GetProjectByLabel(IdOf(QStringLiteral("$/Sample")), 1, QStringLiteral("$/Sample"),
                  Path(QStringLiteral("l")), 1, CGetOptions {}, cancelled, message, results),
        0);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("l/README.txt"))),
        QByteArray("Sample project of the Keystead test server.\r\n"));
}

// The name of file i of $/Big: f000.txt, f001.txt and so on.
QString BigFileName(int i)
{
    return QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0'));
}

// $/Big with one file more than a get's batch holds, each holding its number.
void AddFiveHundredAndOneFiles(Repository& repo)
{
    for (int i = 0; i < 501; ++i)
        repo.AddFile(QStringLiteral("$/Big/") + BigFileName(i), QByteArray::number(i));
}

TEST_F(GetOperationTest, FiveHundredAndOneFilesGoInTwoBatchesWithTheirProgressRanges)
{
    Server().EditRepository(AddFiveHundredAndOneFiles);
    COperationResultArray results;
    ASSERT_EQ(GetProject(QStringLiteral("$/Big"), Work(), 1, CGetOptions {}, results), 0);
    EXPECT_EQ(GetRequests(), 2);
    EXPECT_EQ(ReadAll(Work(QStringLiteral("f500.txt"))), QByteArray("500"));
    EXPECT_EQ(results.size(), 501u);
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](const auto& r) { return r.result == 0; }));
    const std::vector<int> progress = Session().TakeProgress();
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (const int mark : {5, 15, 89, 90, 100})
        EXPECT_NE(std::find(progress.begin(), progress.end(), mark), progress.end()) << mark;
    // The first batch ends at 89: nothing between 15 and 89 before the first batch's last report.
    const auto firstBatchEnd = std::find(progress.begin(), progress.end(), 89);
    EXPECT_TRUE(std::all_of(progress.begin(), firstBatchEnd, [](int p) { return p <= 89; }));
}

// A get in batches syncs a batch's files while the later batches arrive, but every file, and then
// its folder, is on disk before the get records any of them as got (the cache file is written last).
TEST_F(GetOperationTest, EveryFileOfEveryBatchIsOnDiskBeforeTheCacheRecordsIt)
{
    Server().EditRepository(AddFiveHundredAndOneFiles);
    std::optional<SyncRecorder> recorder(std::in_place);
    COperationResultArray results;
    ASSERT_EQ(GetProject(QStringLiteral("$/Big"), Work(), 1, CGetOptions {}, results), 0);
    const std::vector<SyncRecorder::Event> events = recorder->Events();
    recorder.reset();
    ASSERT_EQ(GetRequests(), 2);

    const QString folder = QFileInfo(Work()).canonicalFilePath();
    std::set<QString> fetched;
    for (int i = 0; i < 501; ++i)
        fetched.insert(folder + u'/' + BigFileName(i));
    std::set<QString> synced;
    size_t lastFileSync = 0;
    size_t folderSyncAfterFiles = events.size();
    size_t lastOtherRename = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
        const SyncRecorder::Event& e = events[i];
        if (e.kind == SyncRecorder::Event::Sync && fetched.count(e.path) != 0) {
            synced.insert(e.path);
            lastFileSync = i;
        } else if (e.kind == SyncRecorder::Event::Sync && e.path == folder
            && synced.size() == fetched.size()) {
            folderSyncAfterFiles = std::min(folderSyncAfterFiles, i);
        } else if (e.kind == SyncRecorder::Event::Rename && fetched.count(e.to) == 0) {
            lastOtherRename = i;
        }
    }
    EXPECT_EQ(synced.size(), fetched.size());
    ASSERT_LT(folderSyncAfterFiles, events.size());
    ASSERT_LT(lastOtherRename, events.size());
    EXPECT_LT(lastFileSync, folderSyncAfterFiles);
    EXPECT_LT(folderSyncAfterFiles, lastOtherRename) << events[lastOtherRename].to.toStdString();
}

// The folders a get makes are on disk in their parents before the get records its files: each parent
// is synced once, after the folder was made and before the first control file is written.
TEST_F(GetOperationTest, FoldersTheGetMakesAreSyncedInTheirParentsBeforeItsFilesAreRecorded)
{
    ASSERT_TRUE(QDir().mkpath(Work()));
    std::optional<SyncRecorder> recorder(std::in_place);
    COperationResultArray results;
    ASSERT_EQ(GetFiles({QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h")},
                  {Work(QStringLiteral("new/deeper/README.txt")), Work(QStringLiteral("new/util.h"))},
                  CGetOptions {}, results),
        0);
    const std::vector<SyncRecorder::Event> events = recorder->Events();
    recorder.reset();
    const QString work = QFileInfo(Work()).canonicalFilePath();
    const QString fetched[]
        = {work + QStringLiteral("/new/deeper/README.txt"), work + QStringLiteral("/new/util.h")};
    size_t firstRecord = events.size(); // the first rename of anything but a fetched file
    for (size_t i = 0; i < events.size() && firstRecord == events.size(); ++i)
        if (events[i].kind == SyncRecorder::Event::Rename && events[i].to != fetched[0]
            && events[i].to != fetched[1])
            firstRecord = i;
    ASSERT_LT(firstRecord, events.size());
    for (const QString& parent : {work, work + QStringLiteral("/new")}) {
        SCOPED_TRACE(parent.toStdString());
        const auto synced = [&](const SyncRecorder::Event& e) {
            return e.kind == SyncRecorder::Event::Sync && e.path == parent;
        };
        EXPECT_EQ(std::count_if(events.begin(), events.begin() + long(firstRecord), synced), 1);
    }
}

// On a disk that fails its writes, a fetched file that did not reach the disk (its own sync failed, or
// that of the parent of the folder made for it) is not got: its row fails with a line, the cache does
// not record it, and the run does not end "completed"; the other files are got.
TEST_F(GetOperationTest, AFileThatDidNotReachTheDiskIsNotRecordedAndFailsTheRun)
{
    struct Case
    {
        const char* name;
        QString failing; // the file or folder whose syncs fail
        QString text;
    };
    const QString readme = Work(QStringLiteral("a/README.txt"));
    const QString guide = Work(QStringLiteral("b/c/guide.txt"));
    const QString lost = QStringLiteral(" did not reach the disk: No space left on device");
    const Case cases[] = {
        {"the file's sync", readme, readme + lost},
        {"the sync of a made folder's parent", Work(QStringLiteral("b")),
            QStringLiteral("The folder ") + Work(QStringLiteral("b")) + lost},
    };
    const QStringList paths {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h"),
        QStringLiteral("$/Docs/guide.txt")};
    const QStringList local {readme, Work(QStringLiteral("a/util.h")), guide};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Work()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Work()));
        m_output.lines.clear();
        COperationResultArray results;
        int result = 0;
        {
            const FailingDiskWrites disk({c.failing}, {}, ENOSPC);
            result = GetFiles(paths, local, CGetOptions {}, results);
            EXPECT_GE(disk.Failed(), 1);
        }
        EXPECT_EQ(result, OperationResult::ItemsFailed);
        ASSERT_EQ(results.size(), 3u);
        const QString failedLocal = c.failing == readme ? readme : guide;
        for (const COperationResult& row : results) {
            const qsizetype i = paths.indexOf(row.path.Text());
            ASSERT_GE(i, 0) << row.path.Text().toStdString();
            const bool failed = local[i] == failedLocal;
            SCOPED_TRACE(local[i].toStdString());
            EXPECT_EQ(row.result != 0, failed);
            EXPECT_EQ(SccEntry(QFileInfo(local[i]).path(), IdOf(paths[i])).localVersion == 0, failed);
            if (failed) {
                EXPECT_EQ(row.message, c.text);
                EXPECT_TRUE(
                    HasLine(QStringLiteral("Getting ") + paths[i] + QStringLiteral(" ... : ") + c.text, 0));
            }
        }
        EXPECT_FALSE(HasLine(QStringLiteral("Get files completed"), 1));
        EXPECT_EQ(m_output.lines.back(),
            std::make_pair(QStringLiteral("Get files failed: 1 of 3 files failed"), 0));
    }
}

TEST_F(GetOperationTest, ACancelWhenALaterBatchsReplyArrivesEndsTheRunAndKeepsTheEarlierBatch)
{
    Server().EditRepository(AddFiveHundredAndOneFiles);
    // Cancel is pressed once the second batch's reply has been read, before its bodies come.
    CancelAfterReply cancel(Port());
    Session().cancelAfterReply = &cancel;
    testserver::DispatchTable table;
    testserver::RegisterGetHandlers(table);
    int answered = 0;
    Server().SetHandler(CmdGetFiles,
        [&, handler = table[CmdGetFiles]](testserver::RequestContext& ctx, testserver::Reply& reply) {
            handler(ctx, reply);
            if (++answered == 2)
                cancel.ServerAnswered();
        });
    COperationResultArray results;
    const int result = GetProject(QStringLiteral("$/Big"), Work(), 1, CGetOptions {}, results);
    Session().cancelAfterReply = nullptr;
    ASSERT_TRUE(cancel.Fired());
    EXPECT_NE(result, 0);
    EXPECT_EQ(GetRequests(), 2);
    ASSERT_EQ(results.size(), 501u);
    const QString last = QStringLiteral("$/Big/f500.txt");
    for (const COperationResult& row : results) {
        if (row.path.Text() == last)
            continue;
        ASSERT_EQ(row.result, 0) << row.path.Text().toStdString();
    }
    const auto unfetched
        = std::find_if(results.begin(), results.end(), [&](const auto& r) { return r.path.Text() == last; });
    ASSERT_NE(unfetched, results.end());
    EXPECT_NE(unfetched->result, 0);
    EXPECT_EQ(unfetched->message, QStringLiteral("Canceled"));
    EXPECT_FALSE(QFile::exists(Work(QStringLiteral("f500.txt"))));
    // The first batch's files are on disk and recorded as got.
    EXPECT_EQ(ReadAll(Work(QStringLiteral("f499.txt"))), QByteArray("499"));
    EXPECT_EQ(WriteBits(Work(QStringLiteral("f499.txt"))), 0u);
    EXPECT_EQ(SccEntry(Work(), IdOf(QStringLiteral("$/Big/f499.txt"))).localVersion, 1u);
    EXPECT_FALSE(HasLine(QStringLiteral("Get project completed"), 1));
    EXPECT_EQ(m_output.lines.back(),
        std::make_pair(QStringLiteral("Get project failed: 1 of 501 files failed"), 0));
}

TEST_F(GetOperationTest, CancelDuringTheTransferMarksTheUnfinishedItems)
{
    Server().EditRepository([](Repository& repo) {
        for (int i = 0; i < 20; ++i)
            repo.AddFile(QStringLiteral("$/Many/f%1.txt").arg(i), QByteArray(4096, 'x'));
    });
    Session().cancelOnTransfer = true;
    COperationResultArray results;
    const int result = GetProject(QStringLiteral("$/Many"), Work(), 1, CGetOptions {}, results);
    Session().cancelOnTransfer = false;
    EXPECT_NE(result, 0);
    ASSERT_EQ(results.size(), 20u);
    for (const COperationResult& row : results) {
        EXPECT_NE(row.result, 0);
        EXPECT_EQ(row.message, QStringLiteral("Canceled"));
    }
    EXPECT_FALSE(HasLine(QStringLiteral("Get project completed"), 1));
}

// A cancel that comes while the bodies arrive keeps what was written whole before it: those files are
// got (read-only, recorded in the cache), and only the files not written fail.
TEST_F(GetOperationTest, ACancelDuringTheTransferKeepsTheFilesWrittenWholeBeforeIt)
{
    const auto body = [](int i) { return QByteArray(4096 + i, char('a' + i)); };
    Server().EditRepository([&](Repository& repo) {
        for (int i = 0; i < 20; ++i)
            repo.AddFile(QStringLiteral("$/Many/f%1.txt").arg(i, 2, 10, QChar(u'0')), body(i));
    });
    ASSERT_TRUE(QDir().mkpath(Work()));
    const QString folder = QFileInfo(Work()).canonicalFilePath();
    std::atomic<int> placed {0};
    COperationResultArray results;
    int result = 0;
    {
        // Cancel is pressed as the third file takes its name.
        const BeforeRenameHook hook([&](const QString&, const QString& to) {
            if (QFileInfo(to).path() == folder && to.endsWith(QStringLiteral(".txt")) && ++placed == 3)
                Session().SetCancel();
        });
        result = GetProject(QStringLiteral("$/Many"), Work(), 1, CGetOptions {}, results);
    }
    EXPECT_NE(result, 0);
    ASSERT_EQ(results.size(), 20u);
    int got = 0;
    for (const COperationResult& row : results) {
        const QString name = row.path.Text().mid(row.path.Text().lastIndexOf(u'/') + 1);
        const QString local = Work(name);
        SCOPED_TRACE(name.toStdString());
        if (row.result == 0) {
            ++got;
            EXPECT_EQ(ReadAll(local), body(name.mid(1, 2).toInt()));
            EXPECT_EQ(WriteBits(local), 0u);
            EXPECT_EQ(SccEntry(Work(), IdOf(row.path.Text())).localVersion, 1u);
        } else {
            EXPECT_EQ(row.message, QStringLiteral("Canceled"));
            EXPECT_FALSE(QFile::exists(local)) << "a file on disk reads as failed";
            EXPECT_EQ(SccEntry(Work(), IdOf(row.path.Text())).localVersion, 0u);
        }
    }
    EXPECT_GE(got, 3);
    EXPECT_LT(got, 20);
    EXPECT_EQ(m_output.lines.back(),
        std::make_pair(QStringLiteral("Get project failed: %1 of 20 files failed").arg(20 - got), 0));
}

TEST_F(GetOperationTest, AProjectGotInPartsAsksOnceForAllAndGivesEveryFileItsRow)
{
    AddProjectOfParts();
    WriteFile(Work(QStringLiteral("a/f0000.txt")), "mine\n");
    WriteFile(Work(QStringLiteral("c/one.txt")), "mine\n");
    m_prompter.answers = {{ModifiedFileAction::Replace, 1}};
    CGetOptions options;
    options.compareMode = 1;
    options.modifiedFileAction = ModifiedFileAction::Ask;
    COperationResultArray results;
    ASSERT_EQ(GetProject(QStringLiteral("$/Parts"), Work(), 1, options, results), 0);
    // The answer for all holds in the part after the one it was given in.
    EXPECT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(ReadAll(Work(QStringLiteral("a/f0000.txt"))), QByteArray("0"));
    EXPECT_EQ(ReadAll(Work(QStringLiteral("c/one.txt"))), QByteArray("one"));
    EXPECT_EQ(ReadAll(Work(QStringLiteral("b/f0999.txt"))), QByteArray("999"));
    ASSERT_EQ(results.size(), 2001u);
    QSet<QString> paths;
    for (const COperationResult& row : results) {
        EXPECT_EQ(row.result, 0) << row.path.Text().toStdString();
        paths.insert(row.path.Text());
    }
    EXPECT_EQ(paths.size(), 2001);
    EXPECT_TRUE(HasLine(QStringLiteral("Get project completed"), 1));
    // The views hear of the written files once, after the last part.
    const QStringList noticesOfFiles = m_events.calls.filter(QRegularExpression(QStringLiteral("^files ")));
    ASSERT_EQ(noticesOfFiles.size(), 1);
    EXPECT_EQ(noticesOfFiles[0].count(u','), 2000);
    const std::vector<int> progress = Session().TakeProgress();
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    // A cancel in the first part reaches the rows of the part not yet taken.
    QDir(Work()).removeRecursively();
    Session().cancelOnTransfer = true;
    const int cancelledRun = GetProject(QStringLiteral("$/Parts"), Work(), 1, CGetOptions {}, results);
    Session().cancelOnTransfer = false;
    EXPECT_NE(cancelledRun, 0);
    ASSERT_EQ(results.size(), 2001u);
    for (const COperationResult& row : results) {
        EXPECT_NE(row.result, 0) << row.path.Text().toStdString();
        EXPECT_EQ(row.message, QStringLiteral("Canceled"));
    }
    EXPECT_FALSE(QFile::exists(Work(QStringLiteral("c/one.txt"))));
}

TEST_F(GetOperationTest, AServerGoneBetweenPartsFailsAndNamesEveryFileItNeverWrote)
{
    AddProjectOfParts();
    // The project's id and the first part's ids are answered; from then on the server drops every id
    // query, as a server gone between the parts.
    testserver::DispatchTable table;
    testserver::RegisterItemInfoHandlers(table);
    int answered = 0;
    Server().SetHandler(CmdGetItemIds,
        [&, handler = table[CmdGetItemIds]](testserver::RequestContext& ctx, testserver::Reply& reply) {
            handler(ctx, reply);
            if (++answered != 2)
                return;
            Fault gone = Fault::CloseAfter(CmdGetItemIds, 0);
            gone.times = -1;
            Server().InjectFault(gone);
        });
    COperationResultArray results;
    EXPECT_NE(GetProject(QStringLiteral("$/Parts"), Work(), 1, CGetOptions {}, results), 0);
    ASSERT_EQ(results.size(), 2001u);
    const QString lateFile = QStringLiteral("$/Parts/c/one.txt");
    for (const COperationResult& row : results) {
        SCOPED_TRACE(row.path.Text().toStdString());
        if (row.path.Text() != lateFile) {
            EXPECT_EQ(row.result, 0);
            continue;
        }
        EXPECT_NE(row.result, 0);
        EXPECT_FALSE(row.message.isEmpty());
        EXPECT_TRUE(
            HasLine(QStringLiteral("Getting ") + lateFile + QStringLiteral(" ... : ") + row.message, 0));
    }
    EXPECT_FALSE(QFile::exists(Work(QStringLiteral("c/one.txt"))));
    EXPECT_EQ(m_output.lines.back(),
        std::make_pair(QStringLiteral("Get project failed: 1 of 2001 files failed"), 0));
    EXPECT_FALSE(HasLine(QStringLiteral("Get project completed"), 1));
}

// A project get the server drops half-way, at the second batch of the first part or at the ids of the
// second part: of the files it did not bring, those the working folder lacks fail, each named; those
// already there as the server has them (in the batch or the part the get never reached) are no
// failures. The run ends on its failure, never on a completion.
TEST_F(GetOperationTest, AServerGoneMidGetCountsOnlyTheFilesItDidNotBring)
{
    AddProjectOfParts();
    CGetOptions options;
    options.compareMode = 1;
    COperationResultArray results;
    ASSERT_EQ(GetProject(QStringLiteral("$/Parts"), Work(), 1, options, results), 0);
    const auto local = [this](int i) { return Work(QStringLiteral("a/f%1.txt").arg(i, 4, 10, QChar(u'0'))); };
    struct Case
    {
        const char* road;
        int32_t command;
        int answeredBefore; // replies to the command before the server is gone
        int failed; // the files of the second batch
    };
    const Case cases[] = {
        {"at the second batch", CmdGetFiles, 1, 100},
        // The project's id and the first part's ids are answered.
        {"at the second part's ids", CmdGetItemIds, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        // Of the first part, 600 files are gone: two batches to fetch.
        for (int i = 0; i < 600; ++i)
            QFile::remove(local(i));
        testserver::DispatchTable table;
        testserver::RegisterGetHandlers(table);
        testserver::RegisterItemInfoHandlers(table);
        int answered = 0;
        Server().SetHandler(c.command,
            [&, handler = table[c.command]](testserver::RequestContext& ctx, testserver::Reply& reply) {
                handler(ctx, reply);
                if (++answered != c.answeredBefore)
                    return;
                Fault gone = Fault::CloseAfter(c.command, 0);
                gone.times = -1;
                Server().InjectFault(gone);
            });
        m_output.lines.clear();
        EXPECT_NE(GetProject(QStringLiteral("$/Parts"), Work(), 1, options, results), 0);
        Server().ClearFaults();
        Server().SetHandler(c.command, table[c.command]);
        ASSERT_EQ(results.size(), 2001u);
        int failed = 0;
        for (const COperationResult& row : results) {
            SCOPED_TRACE(row.path.Text().toStdString());
            const QString path = row.path.Text();
            const int number = path.mid(path.lastIndexOf(u'/') + 2, 4).toInt();
            const bool unfetched = c.failed != 0 && path.startsWith(QStringLiteral("$/Parts/a/"))
                && number >= 500 && number < 600;
            EXPECT_EQ(row.result != 0, unfetched);
            if (row.result == 0)
                continue;
            ++failed;
            EXPECT_TRUE(
                HasLine(QStringLiteral("Getting ") + path + QStringLiteral(" ... : ") + row.message, 0));
        }
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(ReadAll(local(499)), QByteArray("499")) << "the first batch came";
        EXPECT_EQ(QFile::exists(local(500)), c.failed == 0);
        EXPECT_EQ(ReadAll(Work(QStringLiteral("c/one.txt"))), QByteArray("one"));
        ASSERT_FALSE(m_output.lines.empty());
        EXPECT_EQ(m_output.lines.back().second, 0) << m_output.lines.back().first.toStdString();
        if (c.failed != 0)
            EXPECT_EQ(
                m_output.lines.back().first, QStringLiteral("Get project failed: 100 of 2001 files failed"));
        EXPECT_FALSE(HasLine(QStringLiteral("Get project completed"), 1));
        ASSERT_NO_FATAL_FAILURE(OpenByOperations()) << "the next session";
    }
}

TEST_F(GetOperationTest, AGetAfterTheServerStoppedFailsEveryFile)
{
    StopServer();
    const QStringList paths {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h")};
    COperationResultArray results;
    EXPECT_NE(GetFiles(paths, {Work(QStringLiteral("README.txt")), Work(QStringLiteral("util.h"))},
                  CGetOptions {}, results),
        0);
    ASSERT_EQ(results.size(), 2u);
    for (const COperationResult& row : results) {
        SCOPED_TRACE(row.path.Text().toStdString());
        EXPECT_NE(row.result, 0);
        EXPECT_TRUE(HasLine(
            QStringLiteral("Getting ") + row.path.Text() + QStringLiteral(" ... : ") + row.message, 0));
    }
    EXPECT_EQ(
        m_output.lines.back(), std::make_pair(QStringLiteral("Get files failed: 2 of 2 files failed"), 0));
}

// A get the server ends before any file came (its connection closed at the ids, the details or the
// bodies' request) names its failure and closes with the failed line, as every failed get does.
TEST_F(GetOperationTest, AGetTheServerEndsBeforeAnyFileCameClosesWithItsFailedLine)
{
    const QStringList paths {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h")};
    const QStringList local {Work(QStringLiteral("README.txt")), Work(QStringLiteral("util.h"))};
    struct Case
    {
        const char* road;
        int32_t command;
        bool oneFile;
        QString closing;
    };
    const Case cases[] = {
        {"files, at the ids", CmdGetItemIds, false, QStringLiteral("Get files failed: 2 of 2 files failed")},
        {"files, at the details", CmdGetItemDetails, false,
            QStringLiteral("Get files failed: 2 of 2 files failed")},
        {"files, at the bodies", CmdGetFiles, false, QStringLiteral("Get files failed: 2 of 2 files failed")},
        {"one file, at the details", CmdGetItemDetails, true,
            QStringLiteral("Get file failed: 1 of 1 files failed")},
        {"one file, at the bodies", CmdGetFiles, true,
            QStringLiteral("Get file failed: 1 of 1 files failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        for (const QString& path : local)
            QFile::remove(path);
        Server().InjectFault(Fault::CloseAfter(c.command, 0));
        m_output.lines.clear();
        int result = 0;
        if (c.oneFile) {
            int cancelled = 0;
            QString message;
            result = m_runner->GetFile(
                paths[0], 0, 0, local[0], DigestBytes {}, 0, 0, 0, CGetOptions {}, cancelled, message);
        } else {
            COperationResultArray results;
            result = GetFiles(paths, local, CGetOptions {}, results);
        }
        EXPECT_NE(result, 0);
        ASSERT_FALSE(m_output.lines.empty());
        EXPECT_TRUE(std::any_of(m_output.lines.begin(), m_output.lines.end(), [](const auto& line) {
            return line.second == 0 && line.first.endsWith(QStringLiteral("Socket is closed by server"));
        }));
        EXPECT_EQ(m_output.lines.back(), std::make_pair(c.closing, 0));
        EXPECT_FALSE(QFile::exists(local[0]));
        ASSERT_NO_FATAL_FAILURE(OpenByOperations()) << "the next session";
    }
}

// Hands out the given items one per part and keeps each finished item.
class OneItemPerPart : public CGetItemParts
{
public:
    explicit OneItemPerPart(COperationItemArray items)
        : m_items(std::move(items))
    { }
    size_t ItemCount() const override { return m_items.size(); }
    bool NextPart(COperationItemArray& part) override
    {
        part.clear();
        if (m_next == m_items.size())
            return false;
        part.push_back(m_items[m_next++]);
        return true;
    }
    bool HasMoreParts() const override { return m_next < m_items.size(); }
    void PartDone(COperationItemArray& part) override
    {
        done.insert(done.end(), part.begin(), part.end());
        part.clear();
    }

    COperationItemArray done;

private:
    COperationItemArray m_items;
    size_t m_next = 0;
};

TEST_F(GetOperationTest, AStopInALaterPartFailsTheRestAndKeepsWhatEarlierPartsStamped)
{
    // The second file's folder cannot be made: a file stands in the place of its parent.
    WriteFile(Path(QStringLiteral("blocked")), "a file, not a folder");
    QDir().mkpath(Work());
    COperationItemArray items(3);
    items[0].serverPath = QStringLiteral("$/Sample/README.txt");
    items[0].localPath = Work(QStringLiteral("README.txt"));
    items[1].serverPath = QStringLiteral("$/Sample/src/main.cpp");
    items[1].localPath = Path(QStringLiteral("blocked/sub/main.cpp"));
    items[2].serverPath = QStringLiteral("$/Sample/src/util.h");
    items[2].localPath = Work(QStringLiteral("util.h"));
    OneItemPerPart parts(items);
    QStringList readFiles;
    int cancelled = 0;
    QString message;
    EXPECT_EQ(
        Session().GetFilesCore(parts, readFiles, 0, 0, 0, CGetOptions {}, cancelled, message, QString()),
        OperationResult::FolderNotCreated);
    ASSERT_EQ(parts.done.size(), 3u);
    EXPECT_EQ(parts.done[0].result, 0);
    EXPECT_EQ(parts.done[1].result, OperationResult::FolderNotCreated);
    EXPECT_EQ(parts.done[2].result, OperationResult::FolderNotCreated);
    EXPECT_EQ(parts.done[2].message, parts.done[1].message);
    EXPECT_FALSE(QFile::exists(Work(QStringLiteral("util.h"))));
    // The first part's file is stamped and recorded as after a whole run.
    EXPECT_EQ(WriteBits(Work(QStringLiteral("README.txt"))), 0u);
    EXPECT_EQ(SccEntry(Work(), IdOf(QStringLiteral("$/Sample/README.txt"))).localVersion, 1u);
}

TEST_F(GetOperationTest, HostileNamesInAListingFailAloneAndWriteNothingOutside)
{
    Server().EditRepository([](Repository& repo) {
        repo.AddFile(QStringLiteral("$/Evil/ok.txt"), "fine");
        const char* names[] = {"..", "a/b", "", "n\0ul"};
        int i = 0;
        for (const char* name : names) {
            const uint64_t id = repo.AddFile(QStringLiteral("$/Evil/bad%1").arg(i++), "evil");
            repo.Find(id)->name = i == 4 ? QString::fromUtf8("n\0ul", 4) : QString::fromUtf8(name);
        }
        const uint64_t sub = repo.AddProject(QStringLiteral("$/Evil/sub"));
        repo.AddFile(QStringLiteral("$/Evil/sub/deep.txt"), "deep");
        repo.Find(sub)->name = QStringLiteral("..");
    });
    const QStringList before = FilesUnder(m_dir.path());
    COperationResultArray results;
    EXPECT_EQ(GetProject(QStringLiteral("$/Evil"), Work(), 1, CGetOptions {}, results),
        OperationResult::ItemsFailed);
    EXPECT_EQ(ReadAll(Work(QStringLiteral("ok.txt"))), QByteArray("fine"));
    QStringList after = FilesUnder(m_dir.path());
    after.removeAll(QStringLiteral("w/ok.txt"));
    after.removeAll(QStringLiteral("w/bvtk.scc"));
    after = after.filter(QRegularExpression(QStringLiteral("^(?!cache/)")));
    QStringList expected = before.filter(QRegularExpression(QStringLiteral("^(?!cache/)")));
    EXPECT_EQ(after, expected);
    const auto failed = std::count_if(results.begin(), results.end(),
        [](const auto& r) { return r.result == OperationResult::BadLocalName; });
    EXPECT_EQ(failed, 4); // "", "..", "a/b" and the project ".." with its subtree
    // Texts on the wire end at a NUL: that name arrives cut short and the server refuses it.
    const auto cut = std::find_if(results.begin(), results.end(),
        [](const auto& r) { return r.path.Text() == QStringLiteral("$/Evil/n"); });
    ASSERT_NE(cut, results.end());
    EXPECT_NE(cut->result, 0);
    EXPECT_TRUE(
        HasLine(QStringLiteral("Getting $/Evil/.. ... : The server sent an item name that cannot be a "
                               "local file name"),
            0));
}

TEST_F(GetOperationTest, ASubProjectFolderThatIsALinkFailsItsFilesAndWritesNothingThrough)
{
    Server().EditRepository([](Repository& repo) {
        repo.AddProject(QStringLiteral("$/Sample/src/deeper"));
        repo.AddFile(QStringLiteral("$/Sample/src/deeper/f.txt"), "deep");
    });
    const QString outside = Path(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(Work()));
    ASSERT_TRUE(QFile::link(outside, Work(QStringLiteral("src"))));

    COperationResultArray results;
    EXPECT_EQ(GetProject(QStringLiteral("$/Sample"), Work(), 1, CGetOptions {}, results),
        OperationResult::ItemsFailed);
    EXPECT_TRUE(QFile::exists(Work(QStringLiteral("README.txt"))));
    EXPECT_TRUE(QFileInfo(Work(QStringLiteral("src"))).isSymLink());
    EXPECT_TRUE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    for (const QString& name : {QStringLiteral("src/main.cpp"), QStringLiteral("src/deeper/f.txt")}) {
        const QString server = QStringLiteral("$/Sample/") + name;
        const auto row = std::find_if(
            results.begin(), results.end(), [&](const auto& r) { return r.path.Text() == server; });
        ASSERT_NE(row, results.end()) << name.toStdString();
        EXPECT_EQ(row->result, OperationResult::BadLocalName);
    }
    const QString link = QDir::cleanPath(Work(QStringLiteral("src")));
    EXPECT_TRUE(HasLine(QStringLiteral("Getting $/Sample/src/deeper/f.txt ... : The folder ") + link
            + QStringLiteral(" is a symbolic link: ") + Work(QStringLiteral("src/deeper/f.txt"))
            + QStringLiteral(" was not written."),
        0));
}

// Local paths the caller gives are checked from the project's working folder down: a link anywhere
// on the way fails that file alone, with its line, and nothing is written or made where it leads.
TEST_F(GetOperationTest, ALinkOnTheWayFromTheWorkingFolderFailsOnlyItsFile)
{
    const QString outside = Path(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/inner")));
    ASSERT_TRUE(QDir().mkpath(Work()));
    ASSERT_TRUE(QFile::link(outside, Work(QStringLiteral("src"))));
    ASSERT_TRUE(QFile::link(outside, Work(QStringLiteral("own"))));
    CDirectoryCache& cache = Session().GetDirectoryCache();
    COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample"), cache);
    cache.SetWorkingFolder(QStringLiteral("$/Sample"), Work());

    struct Case
    {
        QString serverPath;
        QString localName;
        QString link; // "" for the file that must arrive
    };
    const Case cases[] = {
        {QStringLiteral("$/Sample/README.txt"), QStringLiteral("own/README.txt"), QStringLiteral("own")},
        {QStringLiteral("$/Sample/src/util.h"), QStringLiteral("src/inner/util.h"), QStringLiteral("src")},
        {QStringLiteral("$/Sample/src/main.cpp"), QStringLiteral("src/made/main.cpp"), QStringLiteral("src")},
        {QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"), QString()},
    };
    QStringList paths;
    QStringList local;
    for (const Case& c : cases) {
        paths << c.serverPath;
        local << Work(c.localName);
    }
    COperationResultArray results;
    ASSERT_EQ(GetFiles(paths, local, CGetOptions {}, results), OperationResult::ItemsFailed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localName.toStdString());
        const auto row = std::find_if(
            results.begin(), results.end(), [&](const auto& r) { return r.path.Text() == c.serverPath; });
        ASSERT_NE(row, results.end());
        if (c.link.isEmpty()) {
            EXPECT_EQ(row->result, 0) << row->message.toStdString();
            EXPECT_TRUE(QFile::exists(Work(c.localName)));
            continue;
        }
        EXPECT_EQ(row->result, OperationResult::BadLocalName);
        EXPECT_TRUE(HasLine(QStringLiteral("Getting ") + c.serverPath + QStringLiteral(" ... : The folder ")
                + Work(c.link) + QStringLiteral(" is a symbolic link: ") + Work(c.localName)
                + QStringLiteral(" was not written."),
            0));
    }
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {QStringLiteral("inner")});
    EXPECT_TRUE(QDir(outside + QStringLiteral("/inner")).isEmpty());
}

// The server may hold files named like the ones the client keeps in each working folder: such a
// file fails with its line (whatever the letter case) and the client's own file stays as it was.
TEST_F(GetOperationTest, AServerFileNamedLikeTheClientsOwnFilesIsRefused)
{
    AddFile(QStringLiteral("$/Sample/BVTK.scc"), "the server's cache?\r\n");
    AddFile(QStringLiteral("$/Sample/mssccprj.scc"), "the server's binding?\r\n");
    COperationResultArray results;
    EXPECT_EQ(GetProject(QStringLiteral("$/Sample"), Work(), 1, CGetOptions {}, results),
        OperationResult::ItemsFailed);

    struct Case
    {
        QString serverPath;
        QString text;
    };
    const Case cases[] = {
        {QStringLiteral("$/Sample/BVTK.scc"),
            QStringLiteral(
                "The file is a Vortelian Brimvault Keystead local cache file and can not be fetched")},
        {QStringLiteral("$/Sample/mssccprj.scc"),
            QStringLiteral(
                "The file is a Vortelian Brimvault Keystead configuration file and can not be fetched")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverPath.toStdString());
        const auto row = std::find_if(
            results.begin(), results.end(), [&](const auto& r) { return r.path.Text() == c.serverPath; });
        ASSERT_NE(row, results.end());
        EXPECT_EQ(row->result, OperationResult::ControlFile);
        EXPECT_EQ(row->message, c.text);
        EXPECT_TRUE(
            HasLine(QStringLiteral("Getting ") + c.serverPath + QStringLiteral(" ... : ") + c.text, 0));
    }
    EXPECT_FALSE(QFile::exists(Work(QStringLiteral("BVTK.scc"))));
    EXPECT_FALSE(QFile::exists(Work(QStringLiteral("mssccprj.scc"))));
    // The client's cache is its own: it still knows README.txt.
    EXPECT_NE(ReadAll(Work(QStringLiteral("bvtk.scc"))), QByteArray("the server's cache?\r\n"));
    EXPECT_EQ(SccEntry(Work(), IdOf(QStringLiteral("$/Sample/README.txt"))).localVersion, 1u);
}

// A working folder on another disk, reached through a link the user made, takes the whole get:
// files directly in it and in its sub-folders alike land on that disk, and the link stays.
TEST_F(GetOperationTest, AWorkingFolderThatIsALinkTakesEveryFile)
{
    const QString disk = Path(QStringLiteral("disk/w"));
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_TRUE(QFile::link(disk, Work()));
    CDirectoryCache& cache = Session().GetDirectoryCache();
    COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample"), cache);
    cache.SetWorkingFolder(QStringLiteral("$/Sample"), Work());

    COperationResultArray results;
    EXPECT_EQ(GetProject(QStringLiteral("$/Sample"), Work(), 1, CGetOptions {}, results), 0);
    for (const QString& path :
        {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/util.h")}) {
        const auto row = std::find_if(
            results.begin(), results.end(), [&](const auto& r) { return r.path.Text() == path; });
        ASSERT_NE(row, results.end()) << path.toStdString();
        EXPECT_EQ(row->result, 0) << path.toStdString() << ": " << row->message.toStdString();
    }
    EXPECT_EQ(ReadAll(disk + QStringLiteral("/README.txt")),
        QByteArray("Sample project of the Keystead test server.\r\n"));
    EXPECT_TRUE(QFile::exists(disk + QStringLiteral("/src/util.h")));
    EXPECT_TRUE(QFileInfo(Work()).isSymLink());
    EXPECT_EQ(SccEntry(Work(), IdOf(QStringLiteral("$/Sample/README.txt"))).localVersion, 1u);

    // Below the working folder the rule stands: a link there is still refused.
    const QString outside = Path(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir(disk + QStringLiteral("/src")).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, disk + QStringLiteral("/src")));
    results.clear();
    EXPECT_EQ(GetProject(QStringLiteral("$/Sample"), Work(), 1, CGetOptions {}, results),
        OperationResult::ItemsFailed);
    const auto util = std::find_if(results.begin(), results.end(),
        [](const auto& r) { return r.path.Text() == QStringLiteral("$/Sample/src/util.h"); });
    ASSERT_NE(util, results.end());
    EXPECT_EQ(util->result, OperationResult::BadLocalName);
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/util.h")));
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/main.cpp")));
}

// A folder the user chooses for a project get is taken as the mapped working folder is: resolved
// once, so that a link the user made there takes every file (those directly in it and those in its
// sub-folders alike), whether it lies outside the working folder or below it; links below it are
// still refused.
TEST_F(GetOperationTest, AChosenFolderThatIsALinkTakesEveryFile)
{
    CDirectoryCache& cache = Session().GetDirectoryCache();
    COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample"), cache);
    cache.SetWorkingFolder(QStringLiteral("$/Sample"), Work());
    ASSERT_TRUE(QDir().mkpath(Work()));
    struct Case
    {
        const char* name;
        QString chosen;
        QString disk;
    };
    const Case cases[] = {
        {"outside the working folder", Path(QStringLiteral("chosen")), Path(QStringLiteral("disk1"))},
        {"below the working folder", Work(QStringLiteral("pick")), Path(QStringLiteral("disk2"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(c.disk));
        ASSERT_TRUE(QFile::link(c.disk, c.chosen));
        COperationResultArray results;
        EXPECT_EQ(GetProject(QStringLiteral("$/Sample"), c.chosen, 1, CGetOptions {}, results), 0);
        for (const COperationResult& row : results)
            EXPECT_EQ(row.result, 0) << row.path.Text().toStdString() << ": " << row.message.toStdString();
        EXPECT_EQ(ReadAll(c.disk + QStringLiteral("/README.txt")),
            QByteArray("Sample project of the Keystead test server.\r\n"));
        EXPECT_EQ(ReadAll(c.disk + QStringLiteral("/src/util.h")), QByteArray("#pragma once\r\n"));
        EXPECT_TRUE(QFileInfo(c.chosen).isSymLink());
    }

    // A link below the chosen folder is refused, and nothing is written where it leads.
    const QString outside = Path(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir(cases[0].disk + QStringLiteral("/src")).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, cases[0].disk + QStringLiteral("/src")));
    COperationResultArray results;
    EXPECT_EQ(GetProject(QStringLiteral("$/Sample"), cases[0].chosen, 1, CGetOptions {}, results),
        OperationResult::ItemsFailed);
    const auto util = std::find_if(results.begin(), results.end(),
        [](const auto& r) { return r.path.Text() == QStringLiteral("$/Sample/src/util.h"); });
    ASSERT_NE(util, results.end());
    EXPECT_EQ(util->result, OperationResult::BadLocalName);
    EXPECT_TRUE(QDir(outside).isEmpty());
}

// A pipe or a socket in a file's place is refused with a plain line before any question: nothing
// reads it (a merge would wait for ever on a pipe), asks about it or replaces it.
TEST_F(GetOperationTest, APipeOrSocketInAFilesPlaceIsRefusedBeforeTheQuestion)
{
    UseGitMergeTool();
    const uint64_t id = CheckedOutFileWithNewerVersion(QStringLiteral("$/Sample/m.txt"), "one\n", "two\n");
    ASSERT_TRUE(QDir().mkpath(Work()));
    const QString local = Work(QStringLiteral("m.txt"));
    struct Case
    {
        const char* name;
        std::function<void()> make;
        int action;
    };
    const QByteArray native = QFile::encodeName(local);
    const auto pipe = [&] { ASSERT_EQ(::mkfifo(native.constData(), 0644), 0); };
    const auto socket = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(native.size(), qsizetype(sizeof address.sun_path));
        std::copy(native.begin(), native.end(), address.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    };
    const Case cases[] = {
        {"pipe, Merge", pipe, ModifiedFileAction::Merge},
        {"pipe, Ask", pipe, ModifiedFileAction::Ask},
        {"pipe, Replace", pipe, ModifiedFileAction::Replace},
        {"socket, Merge", socket, ModifiedFileAction::Merge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(native.constData());
        c.make();
        m_prompter.asked.clear();
        m_prompter.answers = {{1, 0}}; // Merge, were the question asked
        m_output.lines.clear();
        CGetOptions options;
        options.modifiedFileAction = c.action;
        int cancelled = 0;
        QString message;
        COperationResultArray results;
        EXPECT_EQ(m_runner->GetFiles({QStringLiteral("$/Sample/m.txt")}, {id}, 1, {local}, options, cancelled,
                      message, results),
            OperationResult::ItemsFailed);
        EXPECT_TRUE(m_prompter.asked.empty());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, OperationResult::LocalItemUnusable);
        const QString text = local + QStringLiteral(" is not a regular file: it was not written.");
        EXPECT_EQ(results[0].message, text);
        EXPECT_TRUE(HasLine(QStringLiteral("Getting $/Sample/m.txt ... : ") + text, 0));
        struct stat st
        { };
        ASSERT_EQ(::lstat(native.constData(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
    }
    ::unlink(native.constData());
}

// A session start removes what killed runs left in the temp folder (old compare and merge copies,
// viewed copies, work files), and only that: the user's own files there stay, and so do young
// copies another running client may be showing.
TEST_F(GetOperationTest, SessionStartSweepsOldEntriesOfTheClientsOwnFormsFromTheTempFolder)
{
    const QString temp = Path(QStringLiteral("temp"));
    AgedEntries aged;
    const auto age = [&aged](const QString& path, int hours) { ASSERT_TRUE(aged.AgeHours(path, hours)); };
    struct Planted
    {
        QString name;
        bool folder;
        int hoursOld;
        bool swept;
    };
    const QString view = ClientTempEntries::ViewFolderName();
    const Planted planted[] = {
        {QStringLiteral("^_^~_~0918_1200000123456789abcdef0012345main.cpp"), false, 30, true},
        {QStringLiteral("^_^~_~0918_1200000123456789abcdef0112345src"), true, 30, true},
        {QStringLiteral("^_^~_~0918_1300000123456789abcdef0012345young.cpp"), false, 1, false},
        {QStringLiteral("~_~_~_getfilekvFT1200000123456789abcdefB5V9T~_.tmp"), false, 2, true},
        {view + QStringLiteral("/11-0"), true, 30, true},
        {view + QStringLiteral("/12-0"), true, 1, false},
        {QStringLiteral("notes.txt"), false, 30, false},
        {QStringLiteral("view"), true, 30, false},
    };
    for (const Planted& p : planted) {
        const QString path = temp + u'/' + p.name;
        if (p.folder) {
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
            WriteFile(path + QStringLiteral("/inner/a.txt"), "copy");
        } else {
            WriteFile(path, "copy");
        }
        age(path, p.hoursOld);
    }
    CSessionStartSettings settings;
    settings.tempFolder = temp;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = QString::number(Port());
    settings.repository = QStringLiteral("Sample");
    settings.user = QStringLiteral("admin");
    settings.cacheFolder = Path(QStringLiteral("cache"));
    int created = -1;
    int cancelled = 0;
    QString message;
    ASSERT_EQ(m_runner->StartSession(settings, created, cancelled, message), 0) << message.toStdString();
    for (const Planted& p : planted)
        EXPECT_EQ(QFileInfo::exists(temp + u'/' + p.name), !p.swept) << p.name.toStdString();
}

TEST_F(GetOperationTest, DetailsAndListingReadTheSameItemAlike)
{
    const uint64_t id = AddFile(QStringLiteral("$/Sample/locked.txt"), "x");
    Server().EditRepository([&](Repository& repo) {
        repo.Find(id)->type = 7;
        repo.checkOuts.push_back({id, QStringLiteral("alice"), repo.NowTime(), 1, QStringLiteral("BOX"),
            QStringLiteral("/home/alice/w/locked.txt"), {}, true});
    });
    COperationItemArray items(1);
    items[0].serverPath = QStringLiteral("$/Sample/locked.txt");
    ASSERT_EQ(Session().QueryItemDetails(items), 0);
    int cancelled = 0;
    QString message;
    ASSERT_EQ(Session().RefreshProject(QStringLiteral("$/Sample"), 0, 0, 0, cancelled, message), 0);
    const CCachedFileInfo cached
        = Session().GetDirectoryCache().GetFileByPath(QStringLiteral("$/Sample/locked.txt"));
    EXPECT_EQ(items[0].lockStatus, 7);
    EXPECT_EQ(items[0].lockStatus, cached.type);
    EXPECT_EQ(items[0].fileType, 1);
    EXPECT_EQ(items[0].fileType, cached.flag);
    EXPECT_EQ(items[0].checkOutUsers, QStringLiteral("alice"));
    EXPECT_EQ(items[0].checkOutUsers, cached.CheckOutUsers());
    EXPECT_EQ(items[0].checkOutMachine, QStringLiteral("BOX"));
    EXPECT_TRUE(items[0].checkOutProject.isEmpty()); // made in the item's own project
    EXPECT_EQ(items[0].checkOutFolder, QStringLiteral("/home/alice/w"));
    EXPECT_EQ(items[0].checkOutFolder, cached.CheckOutFolder());
}

TEST_F(GetOperationTest, SessionStartOpensTheConnectionsCacheAndReadsTheRootOnce)
{
    CDirectoryCache& cache = Session().GetDirectoryCache();
    EXPECT_TRUE(cache.ProjectExists(QStringLiteral("$/Sample")));
    EXPECT_EQ(Session().GetTempFolder(), Path(QStringLiteral("temp")));
    // The session start made the temp folder, private to the user.
    struct stat st
    { };
    ASSERT_EQ(stat(QFile::encodeName(Path(QStringLiteral("temp"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QString message;
    ASSERT_TRUE(cache.SaveToFile(message, true));
    CSessionStartSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = QString::number(Port());
    settings.repository = QStringLiteral("Sample");
    settings.user = QStringLiteral("admin");
    settings.cacheFolder = Path(QStringLiteral("cache"));
    settings.connectionType = 2;
    int created = -1;
    int cancelled = 0;
    Server().ClearRecords();
    ASSERT_EQ(m_runner->StartSession(settings, created, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(created, 0);
    EXPECT_EQ(Session().GetTransferMode(), 2);
    EXPECT_EQ(Session().GetTempFolder(), Path(QStringLiteral("temp")));
    EXPECT_TRUE(cache.ProjectExists(QStringLiteral("$/Sample")));
}

TEST_F(GetOperationTest, SessionStartGivesTheCachedProjectsTheirWebLocations)
{
    Server().EditRepository([](testserver::Repository& repo) {
        repo.webProjects = {{QStringLiteral("$/Sample"), true, QStringLiteral("/srv/www"), false}};
    });
    CSessionStartSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = QString::number(Port());
    settings.repository = QStringLiteral("Sample");
    settings.user = QStringLiteral("admin");
    settings.cacheFolder = Path(QStringLiteral("cache"));
    int created = -1;
    int cancelled = 0;
    QString message;
    ASSERT_EQ(m_runner->StartSession(settings, created, cancelled, message), 0) << message.toStdString();
    const CCachedProjectInfo sample
        = Session().GetDirectoryCache().GetProjectInfo(QStringLiteral("$/Sample"));
    EXPECT_EQ(sample.webProjectFlag, 1);
    ASSERT_EQ(sample.webProjects.size(), 1u);
    EXPECT_EQ(sample.webProjects[0].deployText, QStringLiteral("/srv/www"));
}

} // namespace
