// Check in of a file whose server version moved on since the local copy's base, end to end: through
// the progress runner and a scripted prompter against the loopback server, with a stand-in merge
// program written by the test. Nothing may replace the other user's version unless the merge came
// about.
#include "merge_fetch_memory.h"
#include "operations/external_tools.h"
#include "operations/merge_backups.h"
#include "operations/operation_result_codes.h"
#include "operations/working_copy_merge.h"
#include "tests/server/request_context.h"
#include "tests/support/aged_entries.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/sync_recorder.h"
#include "working_copy_fixture.h"
#include "workspace/working_copy_bases.h"

#include <cstring>

namespace {

constexpr int32_t CmdCheckIn = 40;
constexpr int32_t CmdGetFiles = 35;
constexpr int32_t CmdItemsVersionInfo = 88;

const QByteArray kBase = "one\ntwo\nthree\nfour\nfive\n";
const QByteArray kTheirs = "one\ntwo\nthree\nfour\nFIVE\n"; // another user's check in
const QByteArray kYours = "ONE\ntwo\nthree\nfour\nfive\n"; // the local change
const QByteArray kBoth = "ONE\ntwo\nthree\nfour\nFIVE\n";

// "Was the merge completed?" as asked after a merge program: what was found, then what the result
// drops and adds of the server's version and of the user's copy, then the question.
void ExpectMergeQuestion(const QString& asked, const QString& finding)
{
    EXPECT_TRUE(asked.startsWith(finding + u'\n')) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("the server's version "))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("your copy"))) << asked.toStdString();
    EXPECT_TRUE(asked.endsWith(QStringLiteral("\nWas the merge completed?"))) << asked.toStdString();
}

class CheckInMergeTest : public WorkingCopyFixture
{
protected:
    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        // The users' copies the merges keep go into the test's own folder, never into the data folder of
        // whoever runs the tests (where the per-item cap could remove that user's copies).
        m_dataHome.emplace("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        ASSERT_TRUE(MergeBackups::Folder().startsWith(m_dir.path() + u'/'))
            << MergeBackups::Folder().toStdString();
        ASSERT_NO_FATAL_FAILURE(MapSampleToWork());
    }

    // The stand-in merge program: records its arguments (NUL-separated) and the bodies of its base
    // and theirs files, then runs body with $1 base, $2 theirs, $3 yours, $4 result.
    void UseMergeProgram(const QByteArray& body, int visualMergeMode = ClientOption::VisualMerge)
    {
        WorkingCopyFixture::UseMergeProgram("printf '%s\\0' \"$@\" > '" + Record("args") + "'\ncat \"$1\" > '"
                + Record("base") + "'\ncat \"$2\" > '" + Record("theirs") + "'\n" + body,
            visualMergeMode);
    }

    QByteArray Record(const char* what) const
    {
        return QFile::encodeName(m_dir.filePath(QStringLiteral("program.") + QLatin1String(what)));
    }
    QByteArray Recorded(const char* what) const { return ReadAll(QString::fromUtf8(Record(what))); }
    QStringList RecordedArguments() const
    {
        QStringList arguments;
        for (const QByteArray& part : Recorded("args").split('\0'))
            arguments.append(QString::fromUtf8(part));
        arguments.removeLast(); // after the last NUL
        return arguments;
    }
    bool ProgramRan() const { return QFile::exists(QString::fromUtf8(Record("args"))); }

    // serverPath at base, checked out here (by this client, which records the copy's base), then
    // checked in by alice as theirs; the local copy holds yours. The repository types the file Text, or
    // Binary when text is false.
    QString CheckedOutThenMovedOn(const QString& serverPath, const QString& localName,
        const QByteArray& base = kBase, const QByteArray& theirs = kTheirs, const QByteArray& yours = kYours,
        bool text = true)
    {
        const QString local = Work(localName);
        const uint64_t id = AddFile(serverPath, base);
        Server().EditRepository([&](testserver::Repository& repo) { repo.Find(id)->mergeable = text; });
        CGetOptions options;
        options.compareMode = 1;
        COperationResultArray rows;
        EXPECT_EQ(m_runner->CheckOutFiles(
                      {serverPath}, {0}, 0, {local}, 0, QString(), 0, options, cancelled, message, rows),
            0)
            << message.toStdString();
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.CheckIn(id, theirs, QStringLiteral("alice"), QStringLiteral("alice's change"));
        });
        WriteFile(local, yours);
        return local;
    }

    // Clears what the last run left: its results, lines and the server's records.
    void StartRun()
    {
        cancelled = 0;
        message.clear();
        results.clear();
        m_output.lines.clear();
        Server().ClearRecords();
    }

    int CheckIn(const QString& serverPath, const QString& local)
    {
        StartRun();
        return m_runner->CheckInFiles({serverPath}, {0}, 0, {local}, 0, 0, 1, 0, 1, 0, Answer::NotDecided,
            QStringLiteral("merged"), cancelled, message, results);
    }

    // Gets the server's newest version over local, merging it into a changed copy.
    int GetMerging(const QString& serverPath, const QString& local)
    {
        StartRun();
        CGetOptions options;
        options.compareMode = 1;
        options.modifiedFileAction = ModifiedFileAction::Merge;
        return m_runner->GetFiles({serverPath}, {0}, 0, {local}, options, cancelled, message, results);
    }

    QByteArray ServerBody(const QString& path)
    {
        QByteArray body;
        Server().EditRepository(
            [&](testserver::Repository& repo) { body = repo.FindPath(path)->Latest().body; });
        return body;
    }

    QStringList MergeTempFiles() const
    {
        return QDir(m_dir.filePath(QStringLiteral("temp")))
            .entryList({QStringLiteral("*MergeFile*")}, QDir::Files | QDir::Hidden | QDir::System);
    }

    // No program configured: the merge program is the first stand-in on PATH, which holds only a
    // folder with a "meld" (InstallKnownProgram) when standInMeld is set.
    void UseNoConfiguredProgram(int visualMergeMode, bool standInMeld,
        const QByteArray& merge = "diff3 -m \"$yours\" \"$base\" \"$theirs\"")
    {
        const QString folder = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(folder);
        if (standInMeld)
            InstallKnownProgram(folder + QStringLiteral("/meld"), merge);
        else
            QFile::remove(folder + QStringLiteral("/meld"));
        m_path.emplace("PATH", QFile::encodeName(folder));
        ChangeOptions([&](CClientOptions& options) {
            options.SetCompareTool(QString());
            options.SetVisualMergeMode(visualMergeMode);
        });
    }

    // A program named as one the client knows, at path: records its arguments (NUL-separated) and,
    // given meld's arguments, writes what merge prints ($yours, $base and $theirs name the versions)
    // into its output file.
    void InstallKnownProgram(
        const QString& path, const QByteArray& merge = "diff3 -m \"$yours\" \"$base\" \"$theirs\"")
    {
        QDir().mkpath(QFileInfo(path).path());
        WriteShellScript(path,
            "PATH=/usr/bin:/bin\nprintf '%s\\0' \"$@\" > '" + Record("args")
                + "'\nfor a; do\n"
                  "  case \"$a\" in --output=*) out=\"${a#--output=}\" ;; esac\n"
                  "  theirs=$base; base=$yours; yours=$a\n"
                  "done\n"
                  "[ -z \"$out\" ] || "
                + merge + " > \"$out\"; exit 0");
    }

    // The client loses its record of the copy's base: the merge of the check in is the user's.
    void ForgetBases()
    {
        ASSERT_TRUE(QFile::remove(
            CWorkingCopyBases::PathBesideCache(Session().GetDirectoryCache().GetCacheFilePath())));
    }

    // The user's copy the Output pane names in its line about the merge of local ("" when none).
    QString KeptCopyNamed(const QString& local) const
    {
        const QString marker = QStringLiteral("; your copy before the merge is kept in ");
        for (const auto& [text, kind] : m_output.lines)
            if (kind == 1 && text.startsWith(local) && text.contains(marker))
                return text.mid(text.indexOf(marker) + marker.size());
        return QString();
    }

    // The two roads that merge the server's newest version into a checked-out copy.
    enum class Road { CheckIn, GetWithMerge };
    static constexpr Road kRoads[] = {Road::CheckIn, Road::GetWithMerge};
    static const char* NameOf(Road road) { return road == Road::CheckIn ? "check in" : "get with merge"; }
    int Take(Road road, const QString& serverPath, const QString& local)
    {
        return road == Road::CheckIn ? CheckIn(serverPath, local) : GetMerging(serverPath, local);
    }

    // The merge was not taken: the file failed, nothing was sent, the copy is as it was and the server's
    // newest is still tip.
    void ExpectNotTaken(
        const QString& serverPath, const QString& local, const QByteArray& yours, const QByteArray& tip)
    {
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed) << results[0].message.toStdString();
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(serverPath), tip);
        EXPECT_EQ(ReadAll(local), yours);
        EXPECT_TRUE(ServerCheckOut(IdOf(serverPath), QStringLiteral("admin")).has_value());
        EXPECT_TRUE(MergeTempFiles().isEmpty());
    }

    // Checks out serverPath into local, keeping a modified copy there.
    void CheckOutKeepingCopy(const QString& serverPath, const QString& local)
    {
        CGetOptions options;
        options.compareMode = 1;
        options.modifiedFileAction = ModifiedFileAction::Skip;
        COperationResultArray rows;
        ASSERT_EQ(m_runner->CheckOutFiles(
                      {serverPath}, {0}, 0, {local}, 0, QString(), 0, options, cancelled, message, rows),
            0)
            << message.toStdString();
    }

    int cancelled = 0;
    QString message;
    COperationResultArray results;
    std::optional<ScopedEnvironmentVariable> m_dataHome; // XDG_DATA_HOME, put back when the test ends
};

// The folders on the way to folder that do not exist yet.
QStringList MissingFolders(const QString& folder)
{
    QStringList missing;
    for (QString path = folder; !QFileInfo::exists(path); path = QFileInfo(path).path())
        missing.append(path);
    return missing;
}

// Empty when the kept copy, its folder and the parent of each folder made for it were synced before
// anything was renamed onto the working copy (the merge result taking its place); else what was not.
std::string KeptBeforeReplaced(const std::vector<SyncRecorder::Event>& events, const QString& kept,
    const QStringList& madeFolders, const QString& workingCopy)
{
    const auto resolved = [](const QString& path) {
        const QFileInfo info(path);
        return QFileInfo(info.path()).canonicalFilePath() + u'/' + info.fileName();
    };
    QStringList wanted {resolved(kept), QFileInfo(kept).canonicalPath()};
    for (const QString& folder : madeFolders)
        wanted.append(QFileInfo(QFileInfo(folder).path()).canonicalFilePath());
    const QString target = resolved(workingCopy);
    const auto replaced = std::find_if(events.begin(), events.end(), [&](const SyncRecorder::Event& e) {
        return e.kind == SyncRecorder::Event::Rename && e.to == target;
    });
    if (replaced == events.end())
        return "nothing was renamed onto " + target.toStdString();
    std::string missing;
    for (const QString& path : wanted)
        if (std::none_of(events.begin(), replaced, [&](const SyncRecorder::Event& e) {
                return e.kind == SyncRecorder::Event::Sync && e.path == path;
            }))
            missing += " " + path.toStdString();
    return missing.empty() ? std::string() : "not synced before the working copy was replaced:" + missing;
}

// A merge program that ended without merging: the item fails, nothing is sent and the local copy
// stays, unless the user says the unchanged copy is the completed merge.
TEST_F(CheckInMergeTest, AMergeClosedWithoutMergingIsNotCheckedInOverTheNewerVersion)
{
    struct Case
    {
        const char* name;
        const char* program;
        std::vector<CPromptAnswer> answers; // to "Was the merge completed?"
        bool checkedIn;
        const char* failure; // the item's text after "Checking in <path> ... : "
    };
    const Case cases[] = {
        {"exits 1 without writing", "exit 1", {}, false, "Failed to merge file"},
        {"crashes", "kill -KILL $$", {}, false, "Failed to merge file"},
        {"exits 0 without writing, not completed", "exit 0", {{Answer::No, 0}}, false, "merge"},
        {"exits 0 without writing, question cancelled", "exit 0", {{Answer::Cancelled, 0}}, false, "merge"},
        {"exits 0 without writing, completed", "exit 0", {{Answer::Yes, 0}}, true, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/m%1.txt").arg(++n);
        const QString local = CheckedOutThenMovedOn(path, QStringLiteral("m%1.txt").arg(n));
        UseMergeProgram(c.program);
        m_prompter.asked.clear();
        m_prompter.answers = c.answers;

        const int result = CheckIn(path, local);
        ASSERT_TRUE(ProgramRan());
        QFile::remove(QString::fromUtf8(Record("args")));
        ASSERT_EQ(m_prompter.asked.size(), c.answers.size());
        if (!c.answers.empty()) {
            EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::MergeCompleted);
            ExpectMergeQuestion(m_prompter.asked[0].text,
                QStringLiteral("The merge program left ") + local + QStringLiteral(" as it was."));
        }
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(MergeTempFiles().isEmpty()) << MergeTempFiles().join(u' ').toStdString();
        EXPECT_EQ(ReadAll(local), kYours);
        if (c.checkedIn) {
            EXPECT_EQ(result, 0) << message.toStdString();
            EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
            EXPECT_EQ(ServerBody(path), kYours);
            EXPECT_FALSE(ServerCheckOut(IdOf(path), QStringLiteral("admin")).has_value());
            EXPECT_TRUE(HasLine(QStringLiteral("Check in files completed"), 1));
            continue;
        }
        const QString failure = QString::fromUtf8(c.failure) == QLatin1String("merge")
            ? OperationText::MergeNotCompleted(local)
            : QString::fromUtf8(c.failure);
        const QString line = QStringLiteral("Checking in ") + path + QStringLiteral(" ... : ") + failure;
        EXPECT_EQ(result, OperationResult::ItemsFailed);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
        EXPECT_EQ(results[0].message, line);
        EXPECT_TRUE(HasLine(line, 0));
        EXPECT_FALSE(HasLine(QStringLiteral("Check in files completed"), 1));
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), kTheirs);
        EXPECT_TRUE(ServerCheckOut(IdOf(path), QStringLiteral("admin")).has_value());
        EXPECT_NE(WriteBits(local), 0u);
    }
}

// The program gets the version the check out started from as its base and the server's newest as
// theirs, received straight to disk where it reads them, merges into a copy of the local file, and the
// new version holds both changes.
TEST_F(CheckInMergeTest, TheMergedResultOfBothChangesIsCheckedIn)
{
    const QString path = QStringLiteral("$/Sample/m.txt");
    const QString local = CheckedOutThenMovedOn(path, QStringLiteral("m.txt"));
    UseMergeProgram("diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"");

    std::optional<MergeFetchMemoryWatch> fetch(std::in_place, Server(), QStringLiteral("MergeFile"));
    ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
    EXPECT_EQ(fetch->Received(), 2u);
    EXPECT_EQ(fetch->ThroughMemory(), "") << "the program reads the two versions from disk";
    fetch.reset();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
    EXPECT_EQ(Recorded("base"), kBase);
    EXPECT_EQ(Recorded("theirs"), kTheirs);
    const QStringList arguments = RecordedArguments();
    ASSERT_EQ(arguments.size(), 6);
    EXPECT_EQ(arguments[2], local);
    EXPECT_NE(arguments[3], local);
    EXPECT_EQ(arguments[4], path + QStringLiteral(" Version : 2"));
    EXPECT_EQ(arguments[5], local);
    EXPECT_EQ(ServerBody(path), kBoth);
    EXPECT_EQ(ReadAll(local), kBoth);
    EXPECT_TRUE(m_prompter.asked.empty());
    EXPECT_TRUE(MergeTempFiles().isEmpty());
    EXPECT_TRUE(HasLine(QStringLiteral("Check in files completed"), 1));
}

// A merge killed before its result took the place of the copy left its temp file beside it (made
// hours ago by a writer that is gone): the next merge into that folder takes it away, on the check
// in as on a get, as the user's own file beside it stays.
TEST_F(CheckInMergeTest, AKilledMergesTempFileGoesWithTheNextMergeIntoItsFolder)
{
    const bool checkIn[] = {true, false};
    UseNoConfiguredProgram(ClientOption::VisualMergeOnConflict, true);
    for (const bool road : checkIn) {
        SCOPED_TRACE(road ? "check in" : "get");
        const QString name = road ? QStringLiteral("k1.txt") : QStringLiteral("k2.txt");
        const QString path = QStringLiteral("$/Sample/") + name;
        const QString local = CheckedOutThenMovedOn(path, name);
        const QString leftover = Work(QStringLiteral(".") + name + QStringLiteral(".~0123456789ab.tmp"));
        const QString own = Work(QStringLiteral(".") + name + QStringLiteral(".~mine.tmp"));
        WriteFile(leftover, "half a merge result\n");
        WriteFile(own, "the user's\n");
        AgedEntries aged;
        ASSERT_TRUE(aged.AgeHours(leftover, 2));
        ASSERT_TRUE(aged.AgeHours(own, 2));

        ASSERT_EQ(road ? CheckIn(path, local) : GetMerging(path, local), 0) << message.toStdString();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(ReadAll(local), kBoth);
        EXPECT_FALSE(QFile::exists(leftover));
        EXPECT_TRUE(QFile::exists(own));
    }
}

// A check out that kept a modified local copy (Skip, or the option Merge) records the server's
// newest version as checked out, while the copy holds changes to a version the client knows by number
// alone: the check in merges nothing by itself. The program opens on no common version (the copy may
// not descend from the version the check out started from, here the newest), and what the user
// merged there is taken once the user says the merge was completed, so the change made in between
// stays.
TEST_F(CheckInMergeTest, ACopyKeptAtCheckOutIsMergedByTheUser)
{
    const QString usersMerge = m_dir.filePath(QStringLiteral("users-merge"));
    WriteFile(usersMerge, kBoth);
    UseMergeProgram("cat '" + QFile::encodeName(usersMerge) + "' > \"$4\"");
    for (const int action : {ModifiedFileAction::Skip, ModifiedFileAction::Merge}) {
        SCOPED_TRACE(action);
        const QString path = QStringLiteral("$/Sample/kept%1.txt").arg(action);
        const QString local = Work(QStringLiteral("kept%1.txt").arg(action));
        const uint64_t id = AddFile(path, kBase);
        CGetOptions options;
        options.compareMode = 1;
        options.modifiedFileAction = action;
        COperationResultArray rows;
        ASSERT_EQ(m_runner->GetFiles({path}, {0}, 0, {local}, options, cancelled, message, rows), 0)
            << message.toStdString();
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.CheckIn(id, kTheirs, QStringLiteral("alice"), QStringLiteral("alice's change"));
        });
        WriteFile(local, kYours);
        ASSERT_EQ(m_runner->CheckOutFiles(
                      {path}, {0}, 0, {local}, 0, QString(), 0, options, cancelled, message, rows),
            0)
            << message.toStdString();
        ASSERT_EQ(ReadAll(local), kYours);
        m_prompter.asked.clear();
        m_prompter.answers = {{Answer::Yes, 0}};

        ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(m_prompter.asked.size(), 1u);
        EXPECT_EQ(Recorded("base"), QByteArray()) << "no common version";
        EXPECT_EQ(Recorded("theirs"), kTheirs);
        EXPECT_EQ(ServerBody(path), kBoth);
    }
}

// Where the client lost its record of the copy's base, the program opens on no common version (an
// empty file: both sides whole), never on the version the check out started from as the server says
// it, which the copy is not proved to descend from; the Output pane says so. Whatever the program
// leaves, the user is asked, told what the result leaves out of the server's version and of the copy:
// No sends nothing, Yes checks the user's merge in.
TEST_F(CheckInMergeTest, AMergeWhoseBaseIsNotKnownStartsFromNoCommonVersion)
{
    struct Case
    {
        const char* name;
        QByteArray program; // $1 base, $2 theirs, $3 yours, $4 result
        const char* question; // after "The merge result of <local> " where it starts so
        int answer;
    };
    const Case cases[] = {
        {"the server's version taken whole", "cat \"$2\" > \"$4\"",
            "The merge result of %1 is the server's version: none of your changes are in it.\n"
            "The merge result holds every line of the server's version 2, in order, and adds none.\n"
            "The merge result leaves out 2 lines of your copy (from line 1: \"ONE\", \"five\") and adds 2 "
            "lines it does not hold (from line 1 of the result: \"one\", \"FIVE\").\n"
            "Was the merge completed?",
            Answer::No},
        {"both sides merged", "printf 'ONE\\ntwo\\nthree\\nfour\\nFIVE\\n' > \"$4\"",
            "The merge result leaves out 1 line of the server's version 2 (line 1: \"one\") and adds 1 line "
            "it does not hold (line 1 of the result: \"ONE\").\n"
            "The merge result leaves out 1 line of your copy (line 5: \"five\") and adds 1 line it does "
            "not hold (line 5 of the result: \"FIVE\").\n"
            "Was the merge completed?",
            Answer::Yes},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/lost%1.txt").arg(++n);
        const QString local = CheckedOutThenMovedOn(path, QStringLiteral("lost%1.txt").arg(n));
        ForgetBases();
        UseMergeProgram(c.program);
        m_prompter.asked.clear();
        m_prompter.answers = {{c.answer, 0}};

        const int result = CheckIn(path, local);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(Recorded("base"), QByteArray()) << "no common version";
        EXPECT_TRUE(HasLine(QStringLiteral("The version ") + local
                + QStringLiteral(" is based on is not known here, nor any version that both it and version 2 "
                                 "of the server come from: the merge program shows both sides whole. Take "
                                 "the changes you want from both sides."),
            1));
        EXPECT_TRUE(MergeTempFiles().isEmpty());
        ASSERT_EQ(m_prompter.asked.size(), 1u);
        EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::MergeCompleted);
        EXPECT_EQ(m_prompter.asked[0].text, QString::fromUtf8(c.question).arg(local));
        EXPECT_FALSE(m_prompter.asked[0].yesByDefault);
        if (c.answer == Answer::Yes) {
            EXPECT_EQ(result, 0) << message.toStdString();
            EXPECT_EQ(ServerBody(path), kBoth);
            continue;
        }
        EXPECT_EQ(result, OperationResult::ItemsFailed);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), kTheirs);
        EXPECT_EQ(ReadAll(local), kYours);
        EXPECT_TRUE(ServerCheckOut(IdOf(path), QStringLiteral("admin")).has_value());
    }
}

// The installed program opens a merge whose base is not known without its own automatic merging,
// whatever "Use Visual Merge" says, and labels the common version as not known to be the copy's base.
TEST_F(CheckInMergeTest, AMergeWhoseBaseIsNotKnownNeverStartsTheInstalledProgramsAutoMerge)
{
    struct Case
    {
        const char* program;
        int visualMergeMode;
        QString autoMerge; // the switch the program gets for a known base in this mode
        QStringList label; // over the common version
    };
    const QString notKnown = QStringLiteral("no common version (each side shown whole)");
    const Case cases[] = {
        {"meld", ClientOption::VisualMerge, QStringLiteral("--auto-merge"),
            {QStringLiteral("--label=Merged result, starting as ") + notKnown}},
        {"meld", ClientOption::VisualMergeOnConflict, QStringLiteral("--auto-merge"),
            {QStringLiteral("--label=Merged result, starting as ") + notKnown}},
        {"kdiff3", ClientOption::VisualMergeOnConflict, QStringLiteral("--auto"),
            {QStringLiteral("--L1"), notKnown}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " in mode " + std::to_string(c.visualMergeMode));
        const QString path = QStringLiteral("$/Sample/auto%1.txt").arg(++n);
        const QString local = CheckedOutThenMovedOn(path, QStringLiteral("auto%1.txt").arg(n));
        ForgetBases();
        UseNoConfiguredProgram(c.visualMergeMode, false);
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QFile::remove(bin + QStringLiteral("/kdiff3"));
        InstallKnownProgram(bin + u'/' + QLatin1String(c.program), "exit 0;");

        CheckIn(path, local);
        m_path.reset();
        ASSERT_TRUE(ProgramRan());
        const QStringList arguments = RecordedArguments();
        QFile::remove(QString::fromUtf8(Record("args")));
        EXPECT_FALSE(arguments.contains(c.autoMerge)) << arguments.join(u' ').toStdString();
        EXPECT_NE(
            std::search(arguments.begin(), arguments.end(), c.label.begin(), c.label.end()), arguments.end())
            << arguments.join(u' ').toStdString();
        EXPECT_EQ(Requests(CmdCheckIn), 0) << "closed without a result";
        EXPECT_EQ(ServerBody(path), kTheirs);
    }
}

// A copy checked out at version 3, then the server's versions rolled back to 1 and a colleague's change
// checked in as version 2: the program never opens on the colleague's version that took the number,
// which would show the colleague's change as the user's. With the roll back in the History it opens on
// the version rolled back to, which both sides descend from; where the History lists none, on no
// common version (both sides whole). The user closes it without merging and says No: nothing is sent.
TEST_F(CheckInMergeTest, AfterARollBackTheMergeStartsFromAVersionBothSidesDescendFrom)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray v3 = "one\ntwo\nTHREE\nfour\nFIVE\n";
    const QByteArray colleagues = "one\nTWO\nthree\nfour\nfive\n";
    const QByteArray yours = "one\ntwo\nTHREE\nfour\nFIVE!\n";
    struct Case
    {
        const char* name;
        bool inHistory; // rolled back by the server's own request, which the History lists
        QByteArray common; // what the program gets as the common version
    };
    const Case cases[] = {
        {"a roll back the History lists", true, v1},
        {"a roll back the History does not list", false, ""},
    };
    UseMergeProgram("exit 0");
    int n = 0;
    for (const Road road : kRoads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(NameOf(road)) + ", " + c.name);
            const QString path = QStringLiteral("$/Sample/rolled%1.txt").arg(++n);
            const QString local = Work(QStringLiteral("rolled%1.txt").arg(n));
            const uint64_t id = AddFile(path, v1);
            CheckInAs(id, QStringLiteral("alice"), v2);
            CheckInAs(id, QStringLiteral("alice"), v3);
            CheckOutKeepingCopy(path, local);
            ASSERT_EQ(ReadAll(local), v3);
            if (c.inHistory) {
                QStringList paths;
                int rollCancelled = 0;
                QString m;
                ASSERT_EQ(Session().CClientSession::Rollback(
                              path, id, true, 1, QStringLiteral("back"), paths, rollCancelled, m),
                    0)
                    << m.toStdString();
            } else {
                Server().EditRepository([&](testserver::Repository& repo) {
                    std::erase_if(repo.Find(id)->versions,
                        [](const testserver::ItemVersion& v) { return v.version > 1; });
                });
            }
            CheckInAs(id, QStringLiteral("bob"), colleagues);
            WriteFile(local, yours);
            QFile::remove(QString::fromUtf8(Record("base")));
            m_prompter.asked.clear();
            m_prompter.answers = {{Answer::No, 0}};

            Take(road, path, local);
            ASSERT_TRUE(ProgramRan());
            QFile::remove(QString::fromUtf8(Record("args")));
            EXPECT_EQ(Recorded("base"), c.common);
            EXPECT_NE(Recorded("base"), colleagues);
            ASSERT_EQ(m_prompter.asked.size(), 1u);
            EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::MergeCompleted);
            ExpectNotTaken(path, local, yours, colleagues);
        }
    }
}

// A copy of version 1, edited and kept at a check out of version 2 (a colleague's change on lines 2
// and 5); a third user checks in version 3. The program starts from no common version (the copy does
// not descend from version 2), and a program that merges by itself may still take the colleague's
// lines back. The result is never taken without the user: the question says what it leaves out of
// each side and what it adds, in order, and No sends nothing. A result that holds every line of both
// is asked about too, with No as the answer Enter gives all the same: without the base, holding every
// line says nothing of where they stand.
TEST_F(CheckInMergeTest, AResultOfAProgramThatMergesByItselfIsNeverTakenWithoutTheUser)
{
    struct Case
    {
        const char* name;
        QByteArray v1, v2, yours, v3; // yours: the kept copy; v2: the colleague's; v3: the third user's
        const char* question;
        bool yesByDefault;
        int answer;
        QByteArray merged; // what the program writes
    };
    const Case cases[] = {
        {"the colleague's lines taken back", "one\ntwo\nthree\nfour\nfive\nsix\nseven\n",
            "one\nTWO\nthree\nfour\nFIVE\nsix\nseven\n", "ONE\ntwo\nthree\nfour\nfive\nsix\nseven\n",
            "one\nTWO\nthree\nfour\nFIVE\nsix\nSEVEN\n",
            "The merge result leaves out 3 lines of the server's version 3 (from line 1: \"one\", \"TWO\", "
            "\"FIVE\") and adds 3 lines it does not hold (from line 1 of the result: \"ONE\", \"two\", "
            "\"five\").\n"
            "The merge result leaves out 1 line of your copy (line 7: \"seven\") and adds 1 line it does "
            "not hold (line 7 of the result: \"SEVEN\").\nWas the merge completed?",
            false, Answer::No, "ONE\ntwo\nthree\nfour\nfive\nsix\nSEVEN\n"},
        {"every line of both kept", "one\ntwo\nthree\n", "one\ntwo\nthree\nfour\n",
            "zero\none\ntwo\nthree\nfour\n", "one\ntwo\nthree\nfour\nfive\n",
            "The merge result holds every line of the server's version 3, in order, and adds 1 line it does "
            "not hold (line 1 of the result: \"zero\").\n"
            "The merge result holds every line of your copy, in order, and adds 1 line it does not hold "
            "(line 6 of the result: \"five\").\nWas the merge completed?",
            false, Answer::Yes, "zero\none\ntwo\nthree\nfour\nfive\n"},
    };
    const QString programsMerge = m_dir.filePath(QStringLiteral("programs-merge"));
    UseMergeProgram("cat '" + QFile::encodeName(programsMerge) + "' > \"$4\"");
    int n = 0;
    for (const Road road : kRoads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(NameOf(road)) + ", " + c.name);
            WriteFile(programsMerge, c.merged);
            const QString path = QStringLiteral("$/Sample/self%1.txt").arg(++n);
            const QString local = Work(QStringLiteral("self%1.txt").arg(n));
            const uint64_t id = AddFile(path, c.v1);
            ASSERT_EQ(GetMerging(path, local), 0) << message.toStdString();
            CheckInAs(id, QStringLiteral("alice"), c.v2);
            WriteFile(local, c.yours);
            CheckOutKeepingCopy(path, local);
            ASSERT_EQ(ReadAll(local), c.yours);
            CheckInAs(id, QStringLiteral("bob"), c.v3);
            m_prompter.asked.clear();
            m_prompter.answers = {{c.answer, 0}};

            const int result = Take(road, path, local);
            EXPECT_EQ(Recorded("base"), QByteArray()) << "not the version the check out started from";
            EXPECT_EQ(m_prompter.asked.size(), 1u);
            if (!m_prompter.asked.empty()) {
                EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::MergeCompleted);
                EXPECT_EQ(m_prompter.asked[0].text.toStdString(), c.question);
                EXPECT_EQ(m_prompter.asked[0].yesByDefault, c.yesByDefault);
            }
            if (c.answer == Answer::No) {
                ExpectNotTaken(path, local, c.yours, c.v3);
                continue;
            }
            EXPECT_EQ(result, 0) << message.toStdString();
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
            EXPECT_EQ(ReadAll(local), c.merged);
            EXPECT_FALSE(KeptCopyNamed(local).isEmpty()) << "the user's copy before the merge is kept";
            if (road == Road::CheckIn)
                EXPECT_EQ(ServerBody(path), c.merged);
        }
    }
}

// A program that saves an input again with other line ends, a byte order mark or a blank line at the
// end has not merged anything: the result is the server's version (a copy whose base is not known)
// or the copy as it was (a known base) all the same, and the user is asked; No sends nothing.
TEST_F(CheckInMergeTest, AResultThatDiffersFromAnInputOnlyInItsLineEndsIsThatInput)
{
    struct Case
    {
        const char* name;
        bool baseKnown;
        QByteArray program; // $1 base, $2 theirs, $3 yours, $4 result
        const char* question; // %1 the local path
    };
    const char* theirsWhole
        = "The merge result of %1 is the server's version: none of your changes are in it.\n"
          "The merge result holds every line of the server's version 2, in order, and adds none.\n"
          "The merge result leaves out 2 lines of your copy (from line 1: \"ONE\", \"five\") and adds 2 "
          "lines it does not hold (from line 1 of the result: \"one\", \"FIVE\").\n"
          "Was the merge completed?";
    const Case cases[] = {
        {"the server's version with CR LF line ends", false, "sed 's/$/\\r/' \"$2\" > \"$4\"", theirsWhole},
        {"the server's version with a byte order mark and a blank line at the end", false,
            "{ printf '\\357\\273\\277'; cat \"$2\"; echo; } > \"$4\"", theirsWhole},
        {"the copy with CR LF line ends", true, "sed 's/$/\\r/' \"$3\" > \"$4\"",
            "The merge program left %1 as it was.\n"
            "The merge result leaves out 1 line of the server's version 2 that its changes brought in "
            "(line 5: \"FIVE\") and still holds 1 line the server's version 2 took out (line 5 of the "
            "result: \"five\").\n"
            "The merge result keeps every change of your copy.\n"
            "Was the merge completed?"},
    };
    int n = 0;
    for (const Road road : kRoads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(NameOf(road)) + ", " + c.name);
            const QString path = QStringLiteral("$/Sample/ends%1.txt").arg(++n);
            const QString local = CheckedOutThenMovedOn(path, QStringLiteral("ends%1.txt").arg(n));
            if (!c.baseKnown)
                ForgetBases();
            UseMergeProgram(c.program);
            m_prompter.asked.clear();
            m_prompter.answers = {{Answer::No, 0}};

            Take(road, path, local);
            EXPECT_EQ(m_prompter.asked.size(), 1u);
            if (!m_prompter.asked.empty()) {
                EXPECT_EQ(m_prompter.asked[0].text, QString::fromUtf8(c.question).arg(local));
                EXPECT_FALSE(m_prompter.asked[0].yesByDefault);
            }
            ExpectNotTaken(path, local, kYours, kTheirs);
        }
    }
}

// A program set in the options by path with its merge arguments empty: one the client knows by name
// gets its own arguments and its files; any other is not started, and the line names the field to
// fill.
TEST_F(CheckInMergeTest, AProgramSetWithoutItsArgumentsGetsItsOwnOrIsRefused)
{
    struct Case
    {
        const char* name; // the program's file name
        const char* arguments; // the "Merge Three File Arguments" option
        const char* first; // how its own arguments begin; "" for a program it does not know
    };
    const Case cases[] = {
        {"meld", "", "--label="},
        {"kdiff3", "", "--L1"},
        {"mergetool", "", ""},
        {"mergetool", "   ", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with \"" + c.arguments + '"');
        const QString path = QStringLiteral("$/Sample/set%1.txt").arg(++n);
        const QString local = CheckedOutThenMovedOn(path, QStringLiteral("set%1.txt").arg(n));
        const QString program = m_dir.filePath(QStringLiteral("tools%1/").arg(n) + QLatin1String(c.name));
        InstallKnownProgram(program);
        ChangeOptions([&](CClientOptions& options) {
            options.SetCompareTool(program);
            options.SetMergeThreeFileArguments(QString::fromLatin1(c.arguments));
            options.SetVisualMergeMode(ClientOption::VisualMerge);
        });

        const int result = CheckIn(path, local);
        ASSERT_EQ(results.size(), 1u);
        if (*c.first != '\0') {
            ASSERT_TRUE(ProgramRan());
            const QStringList arguments = RecordedArguments();
            QFile::remove(QString::fromUtf8(Record("args")));
            ASSERT_FALSE(arguments.isEmpty());
            EXPECT_TRUE(arguments.first().startsWith(QLatin1String(c.first)))
                << arguments.join(u' ').toStdString();
            EXPECT_EQ(arguments.last(), local);
            if (QLatin1String(c.name) == QLatin1String("meld")) {
                EXPECT_EQ(result, 0) << results[0].message.toStdString();
                EXPECT_EQ(ServerBody(path), kBoth);
            }
            continue;
        }
        EXPECT_FALSE(ProgramRan());
        EXPECT_EQ(result, OperationResult::ItemsFailed);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
        const QString line = QStringLiteral("Checking in ") + path + QStringLiteral(" ... : ")
            + ExternalTool::MissingArgumentsText(program, true);
        EXPECT_EQ(results[0].message, line);
        EXPECT_TRUE(line.contains(QStringLiteral("\"Arguments for Three-way merge\"")));
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), kTheirs);
        EXPECT_EQ(ReadAll(local), kYours);
    }
}

// With no program configured and "Use Visual Merge" at "Only if there are conflicts", changes apart
// from each other are merged without the program and the new version holds both; a program the
// user configured opens for every merge, whatever the option says.
TEST_F(CheckInMergeTest, ChangesApartAreMergedWithoutTheProgramWhenItOpensOnlyOnConflict)
{
    struct Case
    {
        const char* name;
        bool configured; // else the installed stand-in
        int visualMergeMode;
        bool programRuns;
        QByteArray tail = {}; // after the five lines of each version
    };
    // Larger than the line merge takes: the program merges it.
    const QByteArray large
        = QByteArray("a line of a large file\n").repeated(CWorkingCopyMerge::kLineMergeLimit / 23 + 1);
    const Case cases[] = {
        {"installed program, only on conflict", false, ClientOption::VisualMergeOnConflict, false},
        {"installed program, always", false, ClientOption::VisualMerge, true},
        {"configured program, only on conflict", true, ClientOption::VisualMergeOnConflict, true},
        {"a large file, only on conflict", false, ClientOption::VisualMergeOnConflict, true, large},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/m%1.txt").arg(++n);
        const QString local = CheckedOutThenMovedOn(
            path, QStringLiteral("m%1.txt").arg(n), kBase + c.tail, kTheirs + c.tail, kYours + c.tail);
        if (c.configured)
            UseMergeProgram("diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"", c.visualMergeMode);
        else
            UseNoConfiguredProgram(c.visualMergeMode, true);

        ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
        EXPECT_EQ(ProgramRan(), c.programRuns);
        QFile::remove(QString::fromUtf8(Record("args")));
        m_path.reset();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_TRUE(ServerBody(path) == kBoth + c.tail);
        EXPECT_TRUE(ReadAll(local) == kBoth + c.tail);
        EXPECT_TRUE(m_prompter.asked.empty());
        EXPECT_TRUE(MergeTempFiles().isEmpty());
        EXPECT_TRUE(HasLine(QStringLiteral("Check in files completed"), 1));
    }
}

// Conflicting changes, and files that are not text, still need the program: its result, which keeps
// every change of each side (both texts of a line both changed) and every line neither side changed,
// is what is checked in.
TEST_F(CheckInMergeTest, ConflictsOpenTheProgramWhenItOpensOnlyOnConflict)
{
    struct Case
    {
        const char* name;
        QByteArray theirs;
        QByteArray yours;
        QByteArray resolved; // what the program writes
    };
    const Case cases[] = {
        {"the same line changed on both sides", kTheirs, "one\ntwo\nthree\nfour\nfifth\n",
            "one\ntwo\nthree\nfour\nFIVE\nfifth\n"},
        {"not text", QByteArray("one\0\ntwo\n", 9), "ONE\ntwo\nthree\nfour\nfive\n",
            QByteArray("one\0\nONE\ntwo\n", 13)},
    };
    const QString resolved = m_dir.filePath(QStringLiteral("resolved"));
    UseMergeProgram(
        "cat '" + QFile::encodeName(resolved) + "' > \"$4\"", ClientOption::VisualMergeOnConflict);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/c%1.txt").arg(++n);
        const QString local
            = CheckedOutThenMovedOn(path, QStringLiteral("c%1.txt").arg(n), kBase, c.theirs, c.yours);
        WriteFile(resolved, c.resolved);

        ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
        EXPECT_TRUE(ProgramRan());
        QFile::remove(QString::fromUtf8(Record("args")));
        EXPECT_EQ(Recorded("theirs"), c.theirs);
        EXPECT_TRUE(m_prompter.asked.empty());
        EXPECT_EQ(ServerBody(path), c.resolved);
        EXPECT_EQ(ReadAll(local), c.resolved);
    }
}

// A program that ended well but left a result that is no finished merge: the user is asked, told
// what was found; No fails the item, sends nothing and leaves the local copy as it was, Yes checks
// the result in. Marks the versions hold themselves are their text, not conflicts.
TEST_F(CheckInMergeTest, AResultThatIsNoFinishedMergeIsAskedAbout)
{
    struct Case
    {
        const char* name;
        QByteArray program; // $1 base, $2 theirs, $3 yours, $4 result
        const char* found; // the question's first line after "The merge result of <local> "; "" for none
        int answer;
        QByteArray yours = kYours;
        QByteArray heading = {}; // before the five lines of each version
    };
    const QByteArray diff3 = "diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"; exit 0";
    const Case cases[] = {
        {"placeholder lines",
            "printf '(?"
            "?)ONE\\ntwo\\nthree\\nfour\\n(?"
            "?)five\\n' > \"$4\"",
            "still holds 2 unresolved conflicts.", Answer::No},
        {"diff3 markers", diff3, "still holds 1 unresolved conflict.", Answer::No,
            "one\ntwo\nthree\nfour\nfifth\n"},
        {"the base saved unchanged", "cat \"$1\" > \"$4\"", "is the version both changes started from.",
            Answer::No},
        {"the base saved unchanged, confirmed", "cat \"$1\" > \"$4\"",
            "is the version both changes started from.", Answer::Yes},
        {"marks the versions hold", diff3, "", Answer::NotDecided, kYours,
            "Title\n=======\n(?"
            "?)\n"},
        {"a conflict beside marks of every kind the versions hold", diff3,
            "still holds 1 unresolved conflict.", Answer::No, "one\ntwo\nthree\nfour\nfifth\n",
            "<<<<<<< a\n=======\n>>>>>>> b\n"},
        {"a placeholder right after one the versions hold",
            "printf 'Title\\n(?"
            "?)\\n(?"
            "?)ONE\\ntwo\\nthree\\nfour\\nFIVE\\n' > \"$4\"",
            "still holds 1 unresolved conflict.", Answer::No, kYours,
            "Title\n(?"
            "?)\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/q%1.txt").arg(++n);
        const QString local = CheckedOutThenMovedOn(path, QStringLiteral("q%1.txt").arg(n), c.heading + kBase,
            c.heading + kTheirs, c.heading + c.yours);
        UseMergeProgram(c.program);
        const QByteArray before = ReadAll(local);
        m_prompter.asked.clear();
        m_prompter.answers = {{c.answer, 0}};

        const int result = CheckIn(path, local);
        ASSERT_EQ(results.size(), 1u);
        if (QByteArray(c.found).isEmpty()) {
            EXPECT_TRUE(m_prompter.asked.empty());
            EXPECT_EQ(result, 0) << message.toStdString();
            EXPECT_EQ(ServerBody(path), c.heading + kBoth);
            continue;
        }
        ASSERT_EQ(m_prompter.asked.size(), 1u);
        EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::MergeCompleted);
        ExpectMergeQuestion(m_prompter.asked[0].text,
            QStringLiteral("The merge result of ") + local + u' ' + QString::fromUtf8(c.found));
        EXPECT_TRUE(MergeTempFiles().isEmpty());
        if (c.answer == Answer::Yes) {
            EXPECT_EQ(result, 0) << message.toStdString();
            EXPECT_EQ(ServerBody(path), kBase);
            EXPECT_EQ(ReadAll(local), kBase);
            continue;
        }
        const QString line = QStringLiteral("Checking in ") + path + QStringLiteral(" ... : ")
            + OperationText::MergeNotCompleted(local);
        EXPECT_EQ(result, OperationResult::ItemsFailed);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
        EXPECT_EQ(results[0].message, line);
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), c.heading + kTheirs);
        EXPECT_EQ(ReadAll(local), before);
        EXPECT_TRUE(ServerCheckOut(IdOf(path), QStringLiteral("admin")).has_value());
    }
}

// A program that ends well with a result that loses a side is asked about, No by default, where the
// base is known too: the base again where the server's version changed only its line ends or byte order
// mark (so by its lines not at all, and the user's edit would live on only in the merge backups), an
// empty result, and results cut short that drop the server's change or lines neither side changed.
// No sends nothing and leaves the copy as it was.
TEST_F(CheckInMergeTest, AResultThatLosesASideIsAskedAboutWhereTheBaseIsKnown)
{
    struct Case
    {
        const char* name;
        QByteArray theirs;
        QByteArray program; // $1 base, $2 theirs, $3 yours, $4 result
        const char* question; // %1 the local path
    };
    const QByteArray crlf = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n";
    const char* baseAgain
        = "The merge result of %1 leaves out every change of your copy.\n"
          "The server's version 2 changes no line of the version both changes started from.\n"
          "The merge result leaves out 1 line of your copy that its changes brought in (line 1: \"ONE\") and "
          "still holds 1 line your copy took out (line 1 of the result: \"one\").\n"
          "Was the merge completed?";
    const Case cases[] = {
        {"the base, the server's version with CR LF line ends", crlf, "cat \"$1\" > \"$4\"", baseAgain},
        {"the base, the server's version with a byte order mark", "\xEF\xBB\xBF" + kBase,
            "cat \"$1\" > \"$4\"", baseAgain},
        {"empty", kTheirs, ": > \"$4\"",
            "The merge result of %1 is empty.\n"
            "The merge result leaves out 1 line of the server's version 2 that its changes brought in "
            "(line 5: \"FIVE\").\n"
            "The merge result leaves out 1 line of your copy that its changes brought in (line 1: \"ONE\").\n"
            "The merge result leaves out 3 lines neither side changed (from line 2 of the version both "
            "changes started from: \"two\", \"three\", \"four\").\n"
            "Was the merge completed?"},
        {"cut short before the server's change", kTheirs, "printf 'ONE\\ntwo\\nthree\\nfour\\n' > \"$4\"",
            "The merge result of %1 leaves out every change of the server's version.\n"
            "The merge result leaves out 1 line of the server's version 2 that its changes brought in "
            "(line 5: \"FIVE\").\n"
            "The merge result keeps every change of your copy.\n"
            "Was the merge completed?"},
        {"cut short after both changes", "one\nTWO\nthree\nfour\nfive\n",
            "printf 'ONE\\nTWO\\nthree\\n' > \"$4\"",
            "The merge result of %1 leaves out lines neither side changed.\n"
            "The merge result keeps every change of the server's version 2.\n"
            "The merge result keeps every change of your copy.\n"
            "The merge result leaves out 2 lines neither side changed (from line 4 of the version both "
            "changes started from: \"four\", \"five\").\n"
            "Was the merge completed?"},
    };
    int n = 0;
    for (const Road road : kRoads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(NameOf(road)) + ", " + c.name);
            const QString path = QStringLiteral("$/Sample/lose%1.txt").arg(++n);
            const QString local
                = CheckedOutThenMovedOn(path, QStringLiteral("lose%1.txt").arg(n), kBase, c.theirs);
            UseMergeProgram(c.program);
            m_prompter.asked.clear();
            m_prompter.answers = {{Answer::No, 0}};

            Take(road, path, local);
            EXPECT_EQ(m_prompter.asked.size(), 1u) << "taken without a question";
            if (!m_prompter.asked.empty()) {
                EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::MergeCompleted);
                EXPECT_EQ(m_prompter.asked[0].text.toStdString(),
                    QString::fromUtf8(c.question).arg(local).toStdString());
                EXPECT_FALSE(m_prompter.asked[0].yesByDefault);
            }
            ExpectNotTaken(path, local, kYours, c.theirs);
            EXPECT_FALSE(HasLine(QStringLiteral("Check in files completed"), 1));
        }
    }
}

// A visual merge saves its result in the file's own form: in a UTF-16 or UTF-32 file, with either
// byte order, with or without a byte order mark, and with lines ended by a lone CR, the placeholder
// of an unpicked conflict and the diff3 marks are found all the same.
TEST_F(CheckInMergeTest, UnresolvedConflictsInEveryTextFormAreAskedAbout)
{
    struct Form
    {
        int unitSize; // bytes of a character
        bool bigEndian;
        bool byteOrderMark;
        bool crOnly; // lines end in a lone CR
    };
    const auto encode = [](const QByteArray& text, const Form& form) {
        QByteArray bytes;
        const QString characters = QString::fromUtf8(text).replace(u'\n', form.crOnly ? u'\r' : u'\n');
        const auto unit = [&](char32_t code) {
            for (int b = 0; b < form.unitSize; ++b) {
                const int shift = 8 * (form.bigEndian ? form.unitSize - 1 - b : b);
                bytes.append(static_cast<char>((code >> shift) & 0xFF));
            }
        };
        if (form.unitSize == 1)
            return characters.toUtf8();
        if (form.byteOrderMark)
            unit(0xFEFF);
        for (const QChar ch : characters)
            unit(ch.unicode());
        return bytes;
    };
    const QByteArray theirs = "one\ntwo\nTHREE\nfour\nfive\n";
    const QByteArray yours = "one\ntwo\n3\nfour\nfive\n";
    const QByteArray placeholder = "one\ntwo\n(?"
                                   "?)three\nfour\nfive\n";
    const QByteArray diff3 = "one\ntwo\n<<<<<<< yours\n3\n=======\nTHREE\n>>>>>>> theirs\nfour\nfive\n";
    struct Case
    {
        const char* name;
        Form form;
        QByteArray result;
    };
    const Case cases[] = {
        {"placeholder, UTF-16 little-endian", {2, false, true, false}, placeholder},
        {"placeholder on the first line, UTF-16 big-endian", {2, true, true, false},
            "(?"
            "?)one\ntwo\n3\nfour\nfive\n"},
        {"diff3 marks, UTF-16 little-endian", {2, false, true, false}, diff3},
        {"diff3 marks, UTF-16 little-endian without a mark", {2, false, false, false}, diff3},
        {"placeholder, UTF-16 big-endian without a mark", {2, true, false, false}, placeholder},
        {"diff3 marks, UTF-32 little-endian", {4, false, true, false}, diff3},
        {"placeholder, UTF-32 big-endian", {4, true, true, false}, placeholder},
        {"diff3 marks, UTF-32 little-endian without a mark", {4, false, false, false}, diff3},
        {"diff3 marks, lines ended by CR", {1, false, false, true}, diff3},
        {"placeholder, UTF-16 lines ended by CR", {2, false, true, true}, placeholder},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/u%1.txt").arg(++n);
        const QString local = CheckedOutThenMovedOn(path, QStringLiteral("u%1.txt").arg(n),
            encode(kBase, c.form), encode(theirs, c.form), encode(yours, c.form));
        const QString saved = m_dir.filePath(QStringLiteral("saved%1").arg(n));
        WriteFile(saved, encode(c.result, c.form));
        UseMergeProgram("cat '" + QFile::encodeName(saved) + "' > \"$4\"");
        m_prompter.asked.clear();
        m_prompter.answers = {{Answer::No, 0}};

        const int result = CheckIn(path, local);
        ASSERT_EQ(m_prompter.asked.size(), 1u);
        ExpectMergeQuestion(m_prompter.asked[0].text,
            QStringLiteral("The merge result of ") + local
                + QStringLiteral(" still holds 1 unresolved conflict."));
        EXPECT_EQ(result, OperationResult::ItemsFailed);
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), encode(theirs, c.form));
        EXPECT_EQ(ReadAll(local), encode(yours, c.form));
    }
}

// Before a merge result replaces the local copy, the user's copy is kept in the client's merge
// backups folder, and the Output pane's line about the merge names it: for the program's result and
// for a merge taken without the program alike. The kept copy is on disk by then, with its folder's
// entry (and the folder's own, the first time the folder is made): a crash right after the merge
// leaves it.
TEST_F(CheckInMergeTest, TheUsersCopyIsKeptWhereTheOutputPaneSays)
{
    struct Case
    {
        const char* name;
        bool program;
        const char* merged; // the line's words after the local path
    };
    const Case cases[] = {
        {"by the program", true, " was merged"},
        {"without the program", false, " merged without conflicts"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/k%1.txt").arg(++n);
        const QString local = CheckedOutThenMovedOn(path, QStringLiteral("k%1.txt").arg(n));
        if (c.program)
            UseMergeProgram("diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"");
        else
            UseNoConfiguredProgram(ClientOption::VisualMergeOnConflict, false);

        const QStringList made = MissingFolders(MergeBackups::Folder());
        std::optional<SyncRecorder> recorder(std::in_place);
        ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
        const std::vector<SyncRecorder::Event> events = recorder->Events();
        recorder.reset();
        m_path.reset();
        EXPECT_EQ(ServerBody(path), kBoth);
        const QString kept = KeptCopyNamed(local);
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(KeptBeforeReplaced(events, kept, made, local), "");
        EXPECT_EQ(made.isEmpty(), n > 1) << "the first merge makes the folder";
        EXPECT_TRUE(HasLine(local + QLatin1String(c.merged)
                + QStringLiteral("; your copy before the merge is kept in ") + kept,
            1));
        EXPECT_TRUE(kept.startsWith(MergeBackups::Folder() + u'/')) << kept.toStdString();
        EXPECT_TRUE(
            QFileInfo(kept).fileName().startsWith(QStringLiteral("Sample%2Fk") + QString::number(n) + u'.'))
            << kept.toStdString();
        EXPECT_EQ(ReadAll(kept), kYours);
    }
}

// Same-named files of more projects than an item keeps copies of, merged in one recursive check in:
// every user's copy the Output pane names is there when the run ends, under a name that says which
// project it came from.
TEST_F(CheckInMergeTest, SameNamedFilesOfManyProjectsKeepEveryCopyTheRunNamed)
{
    constexpr int kProjects = MergeBackups::kCopiesPerItem + 1;
    CDirectoryCache& cache = Session().GetDirectoryCache();
    COperationClient::EnsureProjectInCache(QStringLiteral("$/Apps"), cache);
    ASSERT_TRUE(cache.SetWorkingFolder(QStringLiteral("$/Apps"), Work(QStringLiteral("apps"))));
    QStringList locals;
    for (int i = 0; i < kProjects; ++i)
        locals << CheckedOutThenMovedOn(QStringLiteral("$/Apps/p%1/CMakeLists.txt").arg(i),
            QStringLiteral("apps/p%1/CMakeLists.txt").arg(i));
    UseMergeProgram("diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"");
    StartRun();

    ASSERT_EQ(m_runner->CheckInProject(QStringLiteral("$/Apps"), 0, 0, Work(QStringLiteral("apps")), 1, 0, 0,
                  0, 1, 0, 1, 0, Answer::NotDecided, QStringLiteral("merged"), cancelled, message, results),
        0)
        << message.toStdString();
    QSet<QString> names;
    for (int i = 0; i < kProjects; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ReadAll(locals[i]), kBoth);
        const QString kept = KeptCopyNamed(locals[i]);
        EXPECT_EQ(ReadAll(kept), kYours) << kept.toStdString();
        EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(
            QStringLiteral("Apps%2Fp") + QString::number(i) + QStringLiteral("%2FCMakeLists.")))
            << kept.toStdString();
        names.insert(QFileInfo(kept).fileName());
    }
    EXPECT_EQ(names.size(), kProjects);
}

// A kept copy whose folder did not reach the disk is no copy: the merge result does not replace the
// local copy, the item fails saying why, and nothing is checked in.
TEST_F(CheckInMergeTest, AUsersCopyThatDidNotReachTheDiskStopsTheMerge)
{
    const QString path = QStringLiteral("$/Sample/lost.txt");
    const QString local = CheckedOutThenMovedOn(path, QStringLiteral("lost.txt"));
    UseNoConfiguredProgram(ClientOption::VisualMergeOnConflict, false);
    int result = 0;
    {
        const FailingDiskWrites disk({MergeBackups::Folder()}, {}, ENOSPC);
        result = CheckIn(path, local);
        EXPECT_EQ(disk.Failed(), 1);
    }
    m_path.reset();
    EXPECT_EQ(result, OperationResult::ItemsFailed);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].message,
        QStringLiteral("Checking in ") + path + QStringLiteral(" ... : Your copy of ") + local
            + QStringLiteral(" could not be kept in ") + MergeBackups::Folder()
            + QStringLiteral(": No space left on device"));
    EXPECT_EQ(Requests(CmdCheckIn), 0);
    EXPECT_EQ(ServerBody(path), kTheirs);
    EXPECT_EQ(ReadAll(local), kYours);
    EXPECT_TRUE(QDir(MergeBackups::Folder()).isEmpty());
}

// With no merge program at all, a merge that needs one fails the item and nothing is sent: a file
// the repository types Binary (never merged line by line), and conflicting changes. Changes apart
// in a text file are merged all the same.
TEST_F(CheckInMergeTest, WithoutAnyProgramOnlyMergesThatNeedOneFail)
{
    struct Case
    {
        const char* name;
        bool text;
        QByteArray yours;
        QString failure; // "" when checked in
    };
    const Case cases[] = {
        {"binary, changes apart", false, kYours, OperationText::BinaryFileNotMerged()},
        {"text, conflicting", true, "one\ntwo\nthree\nfour\nfifth\n",
            QStringLiteral("The changes conflict and need a merge program. ")
                + ExternalTool::MissingToolText(true)},
        {"text, changes apart", true, kYours, QString()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/b%1.txt").arg(++n);
        const QString local
            = CheckedOutThenMovedOn(path, QStringLiteral("b%1.txt").arg(n), kBase, kTheirs, c.yours, c.text);
        UseNoConfiguredProgram(ClientOption::VisualMergeOnConflict, false);

        const int result = CheckIn(path, local);
        m_path.reset();
        ASSERT_EQ(results.size(), 1u);
        if (c.failure.isEmpty()) {
            EXPECT_EQ(result, 0) << message.toStdString();
            EXPECT_EQ(ServerBody(path), kBoth);
            continue;
        }
        EXPECT_EQ(result, OperationResult::ItemsFailed);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
        EXPECT_EQ(results[0].message,
            QStringLiteral("Checking in ") + path + QStringLiteral(" ... : ") + c.failure);
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), kTheirs);
        EXPECT_EQ(ReadAll(local), c.yours);
    }
}

// A file the repository types Binary goes to a merge program only when the user configured one: the
// installed stand-in, which reads and writes text, is never started for it. Without a configured
// program the file fails with a line that says how to go on, nothing is sent, and the copy stays as
// it was, checked out. The same on the check in and on a get that merges.
TEST_F(CheckInMergeTest, ABinaryFileNeverGoesToTheInstalledProgram)
{
    const QByteArray base("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xD5\x01\x02\x03", 19);
    QByteArray theirs = base;
    theirs[14] = '\x7F'; // alice's change
    QByteArray yours = base;
    yours[17] = '\xFE';
    struct Case
    {
        const char* name;
        bool get; // a get with Merge, else a check in
        bool configured;
    };
    const Case cases[] = {
        {"check in, the installed program only", false, false},
        {"check in, a configured program", false, true},
        {"get with Merge, the installed program only", true, false},
        {"get with Merge, a configured program", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/b%1.png").arg(++n);
        const QString local
            = CheckedOutThenMovedOn(path, QStringLiteral("b%1.png").arg(n), base, theirs, yours, false);
        QFile::remove(QString::fromUtf8(Record("args")));
        UseNoConfiguredProgram(ClientOption::VisualMerge, true, "od -c \"$yours\"");
        if (c.configured) {
            // The stand-in stays first on PATH; the configured program needs the system's tools.
            m_path.emplace(
                "PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("bin"))) + ":/usr/bin:/bin");
            UseMergeProgram("cat \"$2\" \"$3\" > \"$4\"");
        }

        const int result = c.get ? GetMerging(path, local) : CheckIn(path, local);
        m_path.reset();
        ASSERT_EQ(results.size(), 1u);
        if (c.configured) {
            EXPECT_TRUE(ProgramRan());
            EXPECT_EQ(result, 0) << results[0].message.toStdString();
            EXPECT_EQ(ReadAll(local), theirs + yours);
            EXPECT_EQ(ServerBody(path), c.get ? theirs : theirs + yours);
            continue;
        }
        EXPECT_FALSE(ProgramRan());
        EXPECT_EQ(result, OperationResult::ItemsFailed);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
        EXPECT_EQ(results[0].message,
            (c.get ? QString() : QStringLiteral("Checking in ") + path + QStringLiteral(" ... : "))
                + OperationText::BinaryFileNotMerged());
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), theirs);
        EXPECT_EQ(ReadAll(local), yours);
        EXPECT_TRUE(ServerCheckOut(IdOf(path), QStringLiteral("admin")).has_value());
    }
}

// A Binary file's result is judged as a whole, but a program that ends well with the server's version
// as its result, where the copy changed the version both started from, drops the copy's change whole:
// asked about, No by default, as a text file's result that leaves out every change of the copy. No
// sends nothing and leaves the copy as it was. A result that keeps the copy's bytes is taken as before.
TEST_F(CheckInMergeTest, ABinaryResultThatIsTheServersVersionIsAskedAbout)
{
    const QByteArray base("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xD5\x01\x02\x03", 19);
    QByteArray theirs = base;
    theirs[14] = '\x7F';
    QByteArray yours = base;
    yours[17] = '\xFE';
    int n = 0;
    for (const Road road : kRoads) {
        SCOPED_TRACE(NameOf(road));
        const QString path = QStringLiteral("$/Sample/bt%1.png").arg(++n);
        const QString local
            = CheckedOutThenMovedOn(path, QStringLiteral("bt%1.png").arg(n), base, theirs, yours, false);
        UseMergeProgram("cat \"$2\" > \"$4\"");
        m_prompter.asked.clear();
        m_prompter.answers = {{Answer::No, 0}};

        Take(road, path, local);
        ASSERT_EQ(m_prompter.asked.size(), 1u) << "taken without a question";
        EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::MergeCompleted);
        EXPECT_TRUE(m_prompter.asked[0].text.startsWith(
            QStringLiteral("The merge result of %1 leaves out every change of your copy.").arg(local)))
            << m_prompter.asked[0].text.toStdString();
        EXPECT_FALSE(m_prompter.asked[0].yesByDefault);
        ExpectNotTaken(path, local, yours, theirs);
    }
}

// The user's copy cannot be kept: the merge result does not replace it, nothing is sent, and the line
// says why.
TEST_F(CheckInMergeTest, AUsersCopyThatCannotBeKeptFailsTheFileAndSaysWhy)
{
    const QString path = QStringLiteral("$/Sample/c.txt");
    const QString local = CheckedOutThenMovedOn(path, QStringLiteral("c.txt"));
    UseMergeProgram("diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"");
    WriteFile(MergeBackups::Folder(), "a file where the folder goes\n");

    EXPECT_EQ(CheckIn(path, local), OperationResult::ItemsFailed);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
    EXPECT_EQ(results[0].message,
        QStringLiteral("Checking in ") + path + QStringLiteral(" ... : Your copy of ") + local
            + QStringLiteral(" could not be kept in ") + MergeBackups::Folder() + QStringLiteral(": ")
            + QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    EXPECT_EQ(Requests(CmdCheckIn), 0);
    EXPECT_EQ(ServerBody(path), kTheirs);
    EXPECT_EQ(ReadAll(local), kYours);
}

// A program (or an editor beside it) that saves the local copy while the merge runs: the item fails,
// the copy keeps what was saved into it, the merge result is kept beside the user's copies, and
// nothing is sent.
TEST_F(CheckInMergeTest, ALocalCopySavedDuringTheMergeIsNotOverwritten)
{
    const QString path = QStringLiteral("$/Sample/s.txt");
    const QString local = CheckedOutThenMovedOn(path, QStringLiteral("s.txt"));
    UseMergeProgram("diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"\nprintf 'saved meanwhile\\n' > \"$3\"");

    EXPECT_EQ(CheckIn(path, local), OperationResult::ItemsFailed);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
    const QString prefix = QStringLiteral("Checking in ") + path + QStringLiteral(" ... : ") + local
        + QStringLiteral(" was changed during the merge; the merge result is kept in ");
    ASSERT_TRUE(results[0].message.startsWith(prefix)) << results[0].message.toStdString();
    const QString keptResult = results[0].message.mid(prefix.size());
    EXPECT_EQ(ReadAll(keptResult), kBoth);
    EXPECT_EQ(ReadAll(local), QByteArray("saved meanwhile\n"));
    EXPECT_EQ(Requests(CmdCheckIn), 0);
    EXPECT_EQ(ServerBody(path), kTheirs);
    EXPECT_TRUE(MergeTempFiles().isEmpty());
}

// The copy passed its checks, then a link takes its place while the server is asked whether the
// version it is based on is still as recorded; the newest version holds that version's bytes, so
// nothing is merged. Compared by checksum, the copy is read without following the link, so what the
// link leads to neither reaches the server nor stands in for the copy.
TEST_F(CheckInMergeTest, ALinkSwappedInBeforeTheChecksumCompareIsNotFollowed)
{
    const QString path = QStringLiteral("$/Sample/l.txt");
    const QString local = CheckedOutThenMovedOn(path, QStringLiteral("l.txt"), kBase, kBase, kYours);
    UseNoConfiguredProgram(ClientOption::VisualMergeOnConflict, true);
    const QString secret = m_dir.filePath(QStringLiteral("secret.txt"));
    WriteFile(secret, "Not for the server.\n");
    testserver::DispatchTable table;
    testserver::RegisterItemInfoHandlers(table);
    Server().SetHandler(CmdItemsVersionInfo,
        [ask = table[CmdItemsVersionInfo], local, secret](
            testserver::RequestContext& ctx, testserver::Reply& reply) {
            if (!QFileInfo(local).isSymLink()) {
                QFile::remove(local);
                QFile::link(secret, local);
            }
            ask(ctx, reply);
        });

    EXPECT_EQ(CheckIn(path, local), OperationResult::ItemsFailed) << message.toStdString();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, OperationResult::LocalItemUnusable) << results[0].message.toStdString();
    EXPECT_TRUE(HasLine(QStringLiteral("Checking in ") + path + QStringLiteral(" ... : The file ") + local
            + QStringLiteral(" is a symbolic link: it was not checked in."),
        0));
    EXPECT_EQ(Requests(CmdGetFiles), 0);
    EXPECT_EQ(Requests(CmdCheckIn), 0);
    EXPECT_EQ(ServerBody(path), kBase);
    EXPECT_TRUE(QFileInfo(local).isSymLink());
    EXPECT_EQ(ReadAll(secret), QByteArray("Not for the server.\n"));
}

// A copy that already holds the server's newest version, byte for byte, while its known base is
// older: the user made the very change alice checked in, or copied her file. There is nothing to
// merge: no program opens (one is configured), and the copy goes on as an unchanged one (the question
// whether to make a new version of it; No keeps it checked out), now based on alice's version: the
// next check in, after bob's change, merges over hers.
TEST_F(CheckInMergeTest, ACopyThatAlreadyIsTheNewestVersionIsNotMerged)
{
    const QByteArray bobs = "one\ntwo\nthree\nFOUR\nFIVE\n";
    const QByteArray yoursLater = "ONE\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray merged = "ONE\ntwo\nthree\nFOUR\nFIVE\n";
    UseMergeProgram("diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"");
    const QString path = QStringLiteral("$/Sample/same.txt");
    const QString local = CheckedOutThenMovedOn(path, QStringLiteral("same.txt"), kBase, kTheirs, kTheirs);
    StartRun();
    m_prompter.asked.clear();
    m_prompter.answers = {{Answer::No, 0}};

    ASSERT_EQ(m_runner->CheckInFiles({path}, {0}, 0, {local}, 1, 0, 1, 0, 1, 0, Answer::NotDecided,
                  QStringLiteral("same"), cancelled, message, results),
        0)
        << message.toStdString();
    EXPECT_FALSE(ProgramRan());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
    ASSERT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::CheckInUnchangedFile);
    EXPECT_EQ(Requests(CmdCheckIn), 0);
    EXPECT_EQ(ServerBody(path), kTheirs);
    EXPECT_EQ(ReadAll(local), kTheirs);
    EXPECT_TRUE(ServerCheckOut(IdOf(path), QStringLiteral("admin")).has_value());

    WriteFile(local, yoursLater);
    CheckInAs(IdOf(path), QStringLiteral("bob"), bobs);
    m_prompter.asked.clear();
    ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
    EXPECT_EQ(Recorded("base"), kTheirs) << "alice's version, which the copy held";
    EXPECT_TRUE(m_prompter.asked.empty());
    EXPECT_EQ(ServerBody(path), merged);

    // A get with Merge, the files compared by their dates, which the copies carry as the versions'
    // modification times (so that the copy written now looks modified): kept as it is, with no
    // program and no question.
    const QString gotPath = QStringLiteral("$/Sample/same-got.txt");
    const QString got
        = CheckedOutThenMovedOn(gotPath, QStringLiteral("same-got.txt"), kBase, kTheirs, kTheirs);
    QFile::remove(QString::fromUtf8(Record("args")));
    StartRun();
    m_prompter.asked.clear();
    CGetOptions byDate;
    byDate.compareMode = 0;
    byDate.fileTimeMode = ClientOption::FileTimeModification;
    byDate.modifiedFileAction = ModifiedFileAction::Merge;
    ASSERT_EQ(m_runner->GetFiles({gotPath}, {0}, 0, {got}, byDate, cancelled, message, results), 0)
        << message.toStdString();
    EXPECT_FALSE(ProgramRan());
    EXPECT_TRUE(m_prompter.asked.empty());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
    EXPECT_EQ(ReadAll(got), kTheirs);
}

// The record of the copies' bases is a link (or otherwise cannot be written): a merge whose result
// could not be noted there is never started. The check in fails the file with a line that names the
// record and why before any program runs, the copy stays and nothing is sent. Where the record
// becomes unwritable while the program runs, the result the user made is not thrown away: it is
// kept beside the users' copies, and the line the file fails with names it.
TEST_F(CheckInMergeTest, AMergeWhoseResultCannotBeRecordedNeverThrowsTheUsersMergeAway)
{
    const auto basesFile = [this] {
        return CWorkingCopyBases::PathBesideCache(Session().GetDirectoryCache().GetCacheFilePath());
    };
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere.bases"));
    const QString usersMerge = m_dir.filePath(QStringLiteral("users-merge"));
    WriteFile(usersMerge, kBoth);
    {
        SCOPED_TRACE("a link in place of the record");
        const QString path = QStringLiteral("$/Sample/linked.txt");
        const QString local = CheckedOutThenMovedOn(path, QStringLiteral("linked.txt"));
        const QString bases = basesFile();
        ASSERT_TRUE(QFile::rename(bases, elsewhere));
        ASSERT_TRUE(QFile::link(elsewhere, bases));
        UseMergeProgram("cat '" + QFile::encodeName(usersMerge) + "' > \"$4\"");
        m_prompter.asked.clear();
        m_prompter.answers = {{Answer::Yes, 0}};

        EXPECT_EQ(CheckIn(path, local), OperationResult::ItemsFailed);
        EXPECT_FALSE(ProgramRan());
        EXPECT_TRUE(m_prompter.asked.empty());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
        EXPECT_TRUE(results[0].message.contains(QStringLiteral("could not be written")))
            << results[0].message.toStdString();
        EXPECT_TRUE(results[0].message.contains(bases)) << results[0].message.toStdString();
        EXPECT_TRUE(
            results[0].message.contains(QStringLiteral("; no merge program was started for ") + local))
            << results[0].message.toStdString();
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), kTheirs);
        EXPECT_EQ(ReadAll(local), kYours);
        EXPECT_TRUE(QFileInfo(bases).isSymLink());
        ASSERT_TRUE(QFile::remove(bases));
        ASSERT_TRUE(QFile::rename(elsewhere, bases));
    }
    {
        SCOPED_TRACE("the record made a link while the program runs");
        const QString path = QStringLiteral("$/Sample/linked-later.txt");
        const QString local = CheckedOutThenMovedOn(path, QStringLiteral("linked-later.txt"));
        const QByteArray bases = QFile::encodeName(basesFile());
        UseMergeProgram("mv '" + bases + "' '" + QFile::encodeName(elsewhere) + "'\nln -s '"
            + QFile::encodeName(elsewhere) + "' '" + bases + "'\ncat '" + QFile::encodeName(usersMerge)
            + "' > \"$4\"");
        m_prompter.answers = {{Answer::Yes, 0}};

        EXPECT_EQ(CheckIn(path, local), OperationResult::ItemsFailed);
        EXPECT_TRUE(ProgramRan());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
        const QString marker = QStringLiteral("; the merge result is kept in ");
        const qsizetype at = results[0].message.indexOf(marker);
        ASSERT_GE(at, 0) << results[0].message.toStdString();
        const QString kept = results[0].message.mid(at + marker.size());
        EXPECT_TRUE(kept.startsWith(MergeBackups::Folder() + u'/')) << kept.toStdString();
        EXPECT_EQ(ReadAll(kept), kBoth);
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), kTheirs);
        EXPECT_EQ(ReadAll(local), kYours);
        EXPECT_TRUE(MergeTempFiles().isEmpty());
        QFile::remove(QString::fromUtf8(bases));
        QFile::rename(elsewhere, QString::fromUtf8(bases));
    }
}

} // namespace
