/*
 * Runs a session's external compare and merge operations against small shell scripts that stand in
 * for the real tools, then checks what was returned, reported and passed on the command line. A
 * test writes a script into a temporary folder, stores its path and argument templates in settings
 * kept in the same folder, and calls the session. The script saves its arguments to a file beside
 * itself, which the test reads back. A merge is over when its call returns, but a comparison is
 * detached, so a test has to wait for a started one before reading its record.
 */
#include "operations/external_tools.h"
#include "operations/operation_result_codes.h"
#include "platform/registry_store.h"
#include "recording_session.h"
#include "tests/support/core_application.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// PATH holds only the given folder while the object lives.
class PathOverride
{
public:
    explicit PathOverride(const QString& folder)
        : m_saved(qgetenv("PATH"))
    {
        // Child processes inherit this value. Scripts started meanwhile still run, because they
        // name /bin/sh in full, but their bodies can count only on shell builtins such as echo and
        // printf.
        qputenv("PATH", QFile::encodeName(folder));
    }
    ~PathOverride() { qputenv("PATH", m_saved); }
    // A copy would restore PATH a second time, possibly after another override has begun.
    PathOverride(const PathOverride&) = delete;
    PathOverride& operator=(const PathOverride&) = delete;

private:
    QByteArray m_saved;
};

// The session reads its tool options from the test's own settings and records the missing-program
// reports.
class ToolSession : public RecordingSession
{
public:
    void ReportMissingTool(const QString& text) override { m_missingToolReports.append(text); }
    QStringList MissingToolReports() const { return m_missingToolReports; }

    ToolSession(CRegistryStore& root, CSecretStore& secrets)
        : m_root(root)
        , m_secrets(secrets)
    { }
    // Replaces the caller's object with one bound to the fixture's store, so the operation sees
    // what SetOptions saved and not the settings of the machine.
    int LoadToolOptions(CClientOptions& options, QString& status) override
    {
        options = CClientOptions(m_root, m_secrets);
        return options.Load(status);
    }

private:
    // Both objects belong to the fixture and must outlive the session.
    CRegistryStore& m_root;
    CSecretStore& m_secrets;
    QStringList m_missingToolReports;
};

class ToolOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = MakeCoreApplicationIfNone();
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // unusable folder.
        ASSERT_TRUE(m_dir.isValid());
        m_root = std::make_unique<CRegistryStore>(
            m_dir.filePath(QStringLiteral("config")), RegistryHive::CurrentUser);
        m_session = std::make_unique<ToolSession>(*m_root, m_secrets);
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Creates the file or truncates an existing one, so each call resets the content to the given
    // body. The data is flushed when the QFile goes out of scope on return.
    QString Touch(const QString& name, const QByteArray& body = "text\n")
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        return file.fileName();
    }

    // A stand-in tool: records its arguments NUL-separated into <name>.args, then runs `body`.
    QString WriteTool(const QString& name, const QString& body, bool executable = true)
    {
        const QString tool = Path(name);
        QFile file(tool);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The doubled backslash leaves \0 for the shell's printf, which repeats the format for
        // each argument and ends each with a NUL. Spaces, quotes and tabs inside an argument
        // therefore survive. The record path stands in single quotes, so a tool name must not
        // contain one.
        file.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + RecordPath(name).toUtf8() + "'\n" + body.toUtf8()
            + "\n");
        // The script has to be complete and no longer open for writing before it is run; Linux can
        // refuse to execute a file that is still open for writing.
        file.close();
        QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            mode |= QFile::ExeOwner;
        // Sets the whole mode each time, because rewriting an existing script keeps its old one. A
        // tool written earlier as executable loses that bit when `executable` is false.
        file.setPermissions(mode);
        return tool;
    }
    QString RecordPath(const QString& toolName) const { return Path(toolName + QStringLiteral(".args")); }
    // Returns a marker entry instead of failing when there is no record, so a comparison with the
    // expected list shows that the tool never ran.
    QStringList RecordedArguments(const QString& toolName) const
    {
        QFile file(RecordPath(toolName));
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<tool did not run>")};
        QStringList arguments;
        // A record of "a\0b\0" splits into "a", "b" and an empty tail, and the tail is dropped
        // below. Empty arguments in the middle are kept.
        for (const QByteArray& part : file.readAll().split('\0'))
            arguments.append(QString::fromUtf8(part));
        arguments.removeLast(); // after the last NUL
        return arguments;
    }

    // Loads the stored options first, so that saving changes just these three. The session loads
    // its options from the same store, which makes the values visible to it.
    void SetOptions(const QString& tool, const QString& diffTemplate, const QString& mergeTemplate)
    {
        CClientOptions options(*m_root, m_secrets);
        QString status;
        options.Load(status);
        options.SetCompareTool(tool);
        options.SetDiffFileArguments(diffTemplate);
        options.SetMergeThreeFileArguments(mergeTemplate);
        ASSERT_EQ(options.Save(status), 1) << status.toStdString();
    }

    // Until every detached compare program has ended and its copies are gone.
    bool WaitForDetachedTools()
    {
        // Gives up after ten seconds, so a hanging tool fails the test instead of blocking it. The
        // further pause of three watch intervals leaves time for the cleanup that follows a
        // program's end, and the count is read again after it.
        QElapsedTimer timer;
        timer.start();
        while (m_session->DetachedToolRuns().RunningCount() != 0 && timer.elapsed() < 10000)
            QThread::msleep(20);
        QThread::msleep(3 * CDetachedToolRuns::WatchMilliseconds);
        return m_session->DetachedToolRuns().RunningCount() == 0;
    }

    // Rewrites the three inputs on each call and passes them as base, theirs, yours with fixed
    // labels for the last two. Returns the session's result, 1 for a merge and 0 for none. If
    // `result` is the "yours" path, that file already exists before the tool starts.
    int Merge(const QString& tool, const QString& result, QString& message, bool requireCleanExit = false)
    {
        return m_session->MergeFileWithTool(tool, Touch(QStringLiteral("base")),
            Touch(QStringLiteral("theirs")), Touch(QStringLiteral("yours")), result,
            QStringLiteral("$/p/a.c Version : 3"), QStringLiteral("yours"), message, requireCleanExit);
    }

    // Members are destroyed in reverse order, so the session goes before the store and the secrets
    // it refers to, and the application object goes last. Keep m_session below them.
    std::unique_ptr<QCoreApplication> m_app;
    QTemporaryDir m_dir;
    FakeSecretStore m_secrets;
    std::unique_ptr<CRegistryStore> m_root;
    std::unique_ptr<ToolSession> m_session;
};

// Holds spaces, quotes, a command substitution, a pipe and wildcards, yet no slash, so it is still
// one valid Unix file name. If a shell ever expanded it, a file named "pwned" would appear.
const QString Hostile = QStringLiteral("my file's \"copy\" ;$(touch pwned)|&*?.txt");

TEST_F(ToolOperationsTest, MergeHandsEachFileToAConfiguredToolAsOneUntouchedArgument)
{
    // With the template below, $1 is -o, $2 the result and $3 the base file, so the tool produces
    // the result by copying the base.
    const QString tool = WriteTool(QStringLiteral("tool"), QStringLiteral("cp \"$3\" \"$2\""));
    SetOptions(tool, QString(), QStringLiteral("-o \"%RESULT_FILE%\" %BASE_FILE% --label=%FIRST_LABEL%"));
    const QString result = Path(Hostile);
    QString message;
    ASSERT_EQ(Merge(tool, result, message), 1) << message.toStdString();
    // The quotes around %RESULT_FILE% are gone, and the label stays one argument although it
    // contains spaces and its placeholder is unquoted.
    EXPECT_EQ(RecordedArguments(QStringLiteral("tool")),
        (QStringList {QStringLiteral("-o"), result, Path(QStringLiteral("base")),
            QStringLiteral("--label=$/p/a.c Version : 3")}));
    // The substitution would create its file in the tool's working directory, so both the test's
    // current directory and the temporary folder are checked.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("pwned"))));
}

TEST_F(ToolOperationsTest, BundledToolNameSelectsItsOwnMergeSwitches)
{
    const QString tool = WriteTool(QStringLiteral("seamwright"), QString());
    // This template would pass the base file alone. The expected list has nothing of that shape,
    // which shows that the program's name overrides the configured template.
    SetOptions(tool, QString(), QStringLiteral("%BASE_FILE%"));
    QString message;
    // The tool writes nothing here. The merge still succeeds because the result is the "yours"
    // file, which Merge has just created.
    ASSERT_EQ(Merge(tool, Path(QStringLiteral("yours")), message), 1) << message.toStdString();
    EXPECT_EQ(RecordedArguments(QStringLiteral("seamwright")),
        (QStringList {QStringLiteral("-RightLabel"), QStringLiteral("yours"), QStringLiteral("-LeftLabel"),
            QStringLiteral("$/p/a.c Version : 3"), QStringLiteral("-Merge"), Path(QStringLiteral("base")),
            Path(QStringLiteral("theirs")), Path(QStringLiteral("yours")), Path(QStringLiteral("yours"))}));
}

// The merge waits for the tool and then goes by the result file and, where the caller asks for a clean
// exit (the merges into working copies), by the exit code; a tool that cannot start or that crashes is
// no merge.
TEST_F(ToolOperationsTest, MergeWaitsForTheToolAndJudgesByTheResultFileAndTheExitCode)
{
    struct Case
    {
        const char* name;
        const char* body;
        bool executable;
        // The two "exits 3" cases share one script and differ only in this flag, which turns
        // success into failure. The crash case leaves it false and still expects 0, so a kill by
        // signal counts even when the exit code is not asked for.
        bool requireCleanExit;
        int expected;
        // Empty for a success, where it is not compared. A text starting with "Can not" is a
        // prefix, and the result path is appended before comparing.
        const char* message;
    } cases[] = {
        {"writes the result late", "sleep 0.5; echo merged > \"$1\"", true, true, 1, ""},
        {"writes and exits 3, exit code not asked", "echo merged > \"$1\"; exit 3", true, false, 1, ""},
        {"writes and exits 3", "echo merged > \"$1\"; exit 3", true, true, 0, "Failed to merge file"},
        {"exits 1 without writing", "exit 1", true, true, 0, "Failed to merge file"},
        {"leaves no result", "exit 0", true, true, 0, "Can not save merged file at "},
        {"crashes after writing", "echo half > \"$1\"; kill -KILL $$", true, false, 0,
            "Failed to merge file"},
        {"cannot be started", "exit 0", false, false, 0, "Failed to merge file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tool = WriteTool(QStringLiteral("tool"), QString::fromUtf8(c.body), c.executable);
        SetOptions(tool, QString(), QStringLiteral("%RESULT_FILE%"));
        const QString result = Path(QStringLiteral("merged result"));
        // A result left by the previous case would make a tool that writes nothing look
        // successful.
        QFile::remove(result);
        QString message;
        EXPECT_EQ(Merge(tool, result, message, c.requireCleanExit), c.expected);
        if (c.expected == 1) {
            QFile file(result);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("merged\n"));
        } else if (QString::fromUtf8(c.message).startsWith(QStringLiteral("Can not"))) {
            EXPECT_EQ(message, QString::fromUtf8(c.message) + result);
        } else {
            EXPECT_EQ(message, QString::fromUtf8(c.message));
        }
    }
}

TEST_F(ToolOperationsTest, MissingMergeToolIsReportedAndSaysWhenNoneIsConfigured)
{
    const QString missing = Path(QStringLiteral("no such tool"));
    SetOptions(missing, QString(), QString());
    QString message;
    EXPECT_EQ(Merge(missing, Path(QStringLiteral("yours")), message), 0);
    EXPECT_EQ(message, QStringLiteral("Local file \"") + missing + QStringLiteral("\" not found"));

    // A folder passed as the tool gets its own message, although something does exist at that
    // path.
    EXPECT_EQ(Merge(m_dir.path(), Path(QStringLiteral("yours")), message), 0);
    EXPECT_EQ(message, QStringLiteral("A directory with the same name exists already"));

    // A configured tool that is missing is explained in the message alone. The separate report to
    // the user belongs to the case where no program is found at all.
    EXPECT_EQ(m_session->MissingToolReports(), QStringList {});
}

// With the option empty, no bundled program and no known program on PATH, the message says what to
// install or set, and a merge tells the user so.
TEST_F(ToolOperationsTest, NoProgramAtAllSaysWhatToInstall)
{
    // This folder is never created, so the search of PATH finds nothing, even on a machine with a
    // merge tool installed.
    const PathOverride path(Path(QStringLiteral("empty bin")));
    SetOptions(QString(), QString(), QString());
    CClientOptions options(*m_root, m_secrets);
    QString status;
    options.Load(status);
    const QString program = GetMergeToolPath(options);
    // The texts below apply only when no program is found, so the test stops here if the lookup
    // returns an existing one.
    ASSERT_FALSE(QFileInfo::exists(program));
    QString message;
    EXPECT_EQ(Merge(program, Path(QStringLiteral("yours")), message), 0);
    EXPECT_EQ(message, ExternalTool::MissingToolText(true));
    EXPECT_TRUE(message.contains(QStringLiteral("meld"))) << message.toStdString();
    EXPECT_EQ(m_session->MissingToolReports(), QStringList {message});

    EXPECT_EQ(m_session->CompareLocalItems(Touch(QStringLiteral("a")), Touch(QStringLiteral("b")),
                  GetCompareToolPath(options), 1, message),
        OperationResult::LocalItemUnusable);
    EXPECT_EQ(message, ExternalTool::MissingToolText(false));
}

// A comparison starts the program and goes on: the program is still running when the call returns.
TEST_F(ToolOperationsTest, CompareLocalFilesGoesOnWhileTheToolRuns)
{
    // The record is written only after a pause, so it is missing right after the call.
    const QString tool = Path(QStringLiteral("difftool"));
    QFile file(tool);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // WriteTool is no use here, since it records the arguments before running the body. The exit
    // code of 1 must not affect the comparison, which has already returned 0 by then.
    file.write("#!/bin/sh\nsleep 0.5\nprintf '%s\\0' \"$@\" > '"
        + RecordPath(QStringLiteral("difftool")).toUtf8() + "'\nexit 1\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetOptions(
        tool, QStringLiteral("%FIRST_FILE% %SECOND_FILE% \"%FIRST_LABEL%\" %SECOND_LABEL%"), QString());

    const QString first = Touch(Hostile);
    const QString second = Touch(QStringLiteral("other `name` with\ttab"));
    QString message;
    EXPECT_EQ(m_session->CompareLocalItems(first, second, tool, 1, message), 0);
    EXPECT_EQ(message, QStringLiteral("Completed"));
    // This check and the next must run within the script's half-second pause; a longer delay
    // between the call and these lines would make them fail.
    EXPECT_EQ(m_session->DetachedToolRuns().RunningCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(RecordPath(QStringLiteral("difftool"))));
    EXPECT_EQ(m_session->TakeLines(),
        (std::vector<StatusLine> {
            {QStringLiteral("Show difference..."), 1}, {QStringLiteral("Completed"), 1}}));
    EXPECT_EQ(m_session->DoneResults(), std::vector<int> {0});

    ASSERT_TRUE(WaitForDetachedTools());
    // Both labels are the plain file paths, so each path appears twice. The tab, backquotes and
    // spaces arrive unchanged, even through the unquoted placeholders.
    EXPECT_EQ(RecordedArguments(QStringLiteral("difftool")), (QStringList {first, second, first, second}));
}

// With the option empty and no bundled program, the first known program on PATH runs with its own
// switches: meld before kdiff3 before kompare, which only compares.
TEST_F(ToolOperationsTest, KnownProgramsOnPathStandInWithTheirOwnSwitches)
{
    const QString bin = Path(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const PathOverride path(bin);
    // These templates are set to show that they play no part when the tool option is empty; the
    // word "ignored" must not turn up in any recorded list.
    SetOptions(QString(), QStringLiteral("%FIRST_FILE% ignored"), QStringLiteral("%RESULT_FILE% ignored"));
    CClientOptions options(*m_root, m_secrets);
    QString status;
    options.Load(status);
    const QString first = Touch(QStringLiteral("first"));
    const QString second = Touch(QStringLiteral("second"));
    struct Case
    {
        const char* name;
        QStringList compare;
        // Argument order differs by program: meld takes theirs, base, yours, with its middle label
        // naming the merged result, while kdiff3 takes base, theirs, yours.
        QStringList merge; // empty: the program does not merge
    } cases[] = {
        {"meld", {QStringLiteral("--label=") + first, QStringLiteral("--label=") + second, first, second},
            {QStringLiteral("--label=$/p/a.c Version : 3"), QStringLiteral("--label=Merged result"),
                QStringLiteral("--label=yours"), QStringLiteral("--output=") + Path(QStringLiteral("result")),
                QStringLiteral("--auto-merge"), Path(QStringLiteral("theirs")), Path(QStringLiteral("base")),
                Path(QStringLiteral("yours"))}},
        {"kdiff3", {QStringLiteral("--L1"), first, QStringLiteral("--L2"), second, first, second},
            {QStringLiteral("--L1"), QStringLiteral("Base"), QStringLiteral("--L2"),
                QStringLiteral("$/p/a.c Version : 3"), QStringLiteral("--L3"), QStringLiteral("yours"),
                QStringLiteral("--output"), Path(QStringLiteral("result")), QStringLiteral("--auto"),
                Path(QStringLiteral("base")), Path(QStringLiteral("theirs")), Path(QStringLiteral("yours"))}},
        {"kompare", {QStringLiteral("-c"), first, second}, {}},
    };
    // Installed in reverse order, each one in front of the ones already there.
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
        SCOPED_TRACE(c->name);
        const QString name = QString::fromUtf8(c->name);
        // The script and its record both land in the PATH folder. Its body uses echo, which is
        // built into the shell, because no other command can be found there.
        const QString tool = WriteTool(QStringLiteral("bin/") + name,
            QStringLiteral("echo merged > \"") + Path(QStringLiteral("result")) + "\"");
        // The options were loaded before the loop, so each call has to search PATH afresh. Kompare
        // is found while it is alone, kdiff3 then wins over it, and meld finally wins over both.
        ASSERT_EQ(GetCompareToolPath(options), tool);
        QString message;
        ASSERT_EQ(m_session->CompareLocalItems(first, second, GetCompareToolPath(options), 1, message), 0)
            << message.toStdString();
        ASSERT_TRUE(WaitForDetachedTools());
        EXPECT_EQ(RecordedArguments(QStringLiteral("bin/") + name), c->compare);
        if (c->merge.isEmpty()) {
            // Only kompare has an empty merge list. It is the sole program installed in that
            // round, and the merge lookup must still not offer it.
            EXPECT_NE(GetMergeToolPath(options), tool);
            continue;
        }
        ASSERT_EQ(GetMergeToolPath(options), tool);
        // The comparison has just written the same record file. Removing it ensures that the list
        // read below comes from the merge.
        QFile::remove(RecordPath(QStringLiteral("bin/") + name));
        ASSERT_EQ(Merge(GetMergeToolPath(options), Path(QStringLiteral("result")), message), 1)
            << message.toStdString();
        EXPECT_EQ(RecordedArguments(QStringLiteral("bin/") + name), c->merge);
    }
}

TEST_F(ToolOperationsTest, CompareLocalFoldersUsesTheFolderPlaceholders)
{
    const QString tool = WriteTool(QStringLiteral("difftool"), QString());
    SetOptions(tool, QStringLiteral("--dirs %FIRST_DIR% %SECOND_DIR%"), QString());
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("left dir;")));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("right")));
    QString message;
    // The 0 before `message` says that the items are folders; file comparisons pass 1. The space
    // and semicolon in the first name check that folder paths are also kept whole.
    EXPECT_EQ(m_session->CompareLocalItems(
                  Path(QStringLiteral("left dir;")), Path(QStringLiteral("right")), tool, 0, message),
        0);
    ASSERT_TRUE(WaitForDetachedTools());
    EXPECT_EQ(RecordedArguments(QStringLiteral("difftool")),
        (QStringList {
            QStringLiteral("--dirs"), Path(QStringLiteral("left dir;")), Path(QStringLiteral("right"))}));
}

TEST_F(ToolOperationsTest, UnusableItemsOrToolEndTheComparisonWithAnErrorLine)
{
    const QString file = Touch(QStringLiteral("file"));
    const QString missing = Path(QStringLiteral("missing"));
    const QString good = WriteTool(QStringLiteral("good"), QString());
    const QString notExecutable = WriteTool(QStringLiteral("plain"), QString(), false);
    SetOptions(good, QStringLiteral("%FIRST_FILE%"), QString());
    // In the first case both files are missing and the message names the first, which fixes the
    // order of the checks. Each case passes its tool directly, while the stored option stays on
    // the working script.
    struct Case
    {
        const char* name;
        QString first;
        QString second;
        int files;
        QString tool;
        QString message; // empty: only the kind of line is checked
    } cases[] = {
        {"first file missing", missing, missing + "2", 1, good,
            QStringLiteral("Local file \"") + missing + QStringLiteral("\" not found")},
        {"second file missing", file, missing, 1, good,
            QStringLiteral("Local file \"") + missing + QStringLiteral("\" not found")},
        {"folder given as a file", m_dir.path(), file, 1, good,
            QStringLiteral("A directory with the same name exists already")},
        {"file given as a folder", file, m_dir.path(), 0, good,
            QStringLiteral("A file with the same file name already exists")},
        {"missing folder", m_dir.path(), missing, 0, good,
            QStringLiteral("Local directory \"") + missing + QStringLiteral("\" not found")},
        {"missing tool", file, file, 1, missing,
            QStringLiteral("Local file \"") + missing + QStringLiteral("\" not found")},
        {"tool cannot start", file, file, 1, notExecutable, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        EXPECT_EQ(m_session->CompareLocalItems(c.first, c.second, c.tool, c.files, message),
            OperationResult::LocalItemUnusable);
        // The session is shared by all cases, so taking the lines also has to clear them;
        // otherwise the count of two would fail from the second case on.
        const std::vector<StatusLine> lines = m_session->TakeLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], StatusLine(QStringLiteral("Show difference..."), 1));
        // The closing line repeats the returned message with 0, where a successful comparison ends
        // with "Completed" and 1.
        EXPECT_EQ(lines[1], StatusLine(message, 0));
        if (!c.message.isEmpty())
            EXPECT_EQ(message, c.message);
        else
            EXPECT_TRUE(message.contains(c.tool)) << message.toStdString();
    }
    // The item cases name a working tool, so the absence of a record proves that the items are
    // checked before any program is started.
    EXPECT_EQ(RecordedArguments(QStringLiteral("good")), QStringList {QStringLiteral("<tool did not run>")});
}

} // namespace
