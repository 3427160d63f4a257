// Show differences and merge branches through the progress runner against the loopback server, with a
// stand-in compare program that records what it was shown: which version goes left, the labels, the
// temporary copies removed once the program has ended (the operation does not wait for it), and what
// a merge leaves in the working folder.
#include "operations/external_tools.h"
#include "operations/operation_result_codes.h"
#include "working_copy_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace {

class ShowDifferenceMergeTest : public WorkingCopyFixture
{
protected:
    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        m_versioned = AddFile(kVersioned, "v1\n");
        Server().EditRepository([&](testserver::Repository& repo) {
            for (int v = 2; v <= 7; ++v)
                repo.AddVersion(m_versioned, QStringLiteral("admin"), {}, "v" + QByteArray::number(v) + "\n");
        });
        int cancelled = 0;
        QString message;
        ASSERT_EQ(m_runner->RefreshProject(QStringLiteral("$/Sample"), 0, 0, cancelled, message), 0);
        m_output.lines.clear();
    }

    // The compare program records its two labels and what it was shown (a file's text, a folder's
    // relative file list) into record/.
    void InstallTool(bool folders, const QString& extra = QString())
    {
        QDir().mkpath(Record());
        const QString show
            = folders ? QStringLiteral("(cd \"$3\" && find . -type f | sort)") : QStringLiteral("cat \"$3\"");
        const QString showRight
            = folders ? QStringLiteral("(cd \"$4\" && find . -type f | sort)") : QStringLiteral("cat \"$4\"");
        const QString tool = m_dir.filePath(QStringLiteral("tool.sh"));
        WriteShellScript(tool,
            QStringLiteral("printf '%s|%s' \"$1\" \"$2\" > '%1/labels'\n%2 > '%1/left'\n%3 > '%1/right'\n%4")
                .arg(Record(), show, showRight, extra)
                .toUtf8());
        ChangeOptions([&](CClientOptions& options) {
            options.SetCompareTool(tool);
            options.SetDiffFileArguments(folders
                    ? QStringLiteral("%FIRST_LABEL% %SECOND_LABEL% %FIRST_DIR% %SECOND_DIR%")
                    : QStringLiteral("%FIRST_LABEL% %SECOND_LABEL% %FIRST_FILE% %SECOND_FILE%"));
            options.SetMergeThreeFileArguments(
                QStringLiteral("%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%"));
        });
        m_tool = tool;
    }

    // Until the compare programs started so far have ended and their copies are removed.
    void WaitForShownTools()
    {
        for (int i = 0; i < 500 && Session().DetachedToolRuns().RunningCount() != 0; ++i)
            QThread::msleep(20);
        ASSERT_EQ(Session().DetachedToolRuns().RunningCount(), 0);
    }

    QString Record(const QString& name = QString()) const
    {
        return m_dir.filePath(QStringLiteral("record/") + name);
    }
    QString Recorded(const QString& name) const { return QString::fromUtf8(ReadAll(Record(name))); }
    QStringList TempLeftovers() const
    {
        return QDir(m_dir.filePath(QStringLiteral("temp")))
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
            .filter(QStringLiteral("^_^~_~0918_"));
    }

    const QString kVersioned = QStringLiteral("$/Sample/v.txt");
    const QString kGuide = QStringLiteral("$/Docs/guide.txt");
    uint64_t m_versioned = 0;
    QString m_tool;
};

TEST_F(ShowDifferenceMergeTest, TwoServerFilesShowTheOlderVersionLeft)
{
    InstallTool(false);
    struct Case
    {
        const char* name;
        QString firstPath;
        uint64_t first;
        QString secondPath;
        uint64_t second;
        QString labels;
        QString left;
    };
    const QString v = kVersioned;
    // A second file with versions of its own: two files at explicit versions show whether each is
    // fetched at its own version (with one path a swap of the versions is invisible).
    const QString w = QStringLiteral("$/Sample/w.txt");
    const uint64_t wId = AddFile(w, "w1\n");
    Server().EditRepository([&](testserver::Repository& repo) {
        for (int n = 2; n <= 7; ++n)
            repo.AddVersion(wId, QStringLiteral("admin"), {}, "w" + QByteArray::number(n) + "\n");
    });
    for (const Case& c : {Case {"7 and 3", v, 7, v, 3, v + " Version: 3|" + v + " Version: 7", "v3\n"},
             Case {"v at 6 and w at 2", v, 6, w, 2, w + " Version: 2|" + v + " Version: 6", "w2\n"},
             Case {"w at 2 and v at 6", w, 2, v, 6, w + " Version: 2|" + v + " Version: 6", "w2\n"},
             Case {"3 and 7", v, 3, v, 7, v + " Version: 3|" + v + " Version: 7", "v3\n"},
             Case {"5 and latest", v, 5, v, 0, v + " Version: 5|" + v, "v5\n"},
             Case {"latest and 5", v, 0, v, 5, v + " Version: 5|" + v, "v5\n"},
             Case {"both latest: the second goes left", v, 0, kGuide, 0, kGuide + "|" + v,
                 "Second draft.\r\nWith a second line.\r\n"}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(Record(QStringLiteral("labels")));
        int wanted = 1;
        int identical = 7;
        int cancelled = 0;
        QString message;
        ASSERT_EQ(m_runner->CompareServerVersions(c.firstPath, 0, c.first, c.secondPath, 0, c.second, 0,
                      m_tool, 1, 0, 0, 0, wanted, identical, cancelled, message),
            0)
            << message.toStdString();
        WaitForShownTools();
        EXPECT_EQ(Recorded(QStringLiteral("labels")), c.labels);
        EXPECT_EQ(Recorded(QStringLiteral("left")), c.left);
        if (c.firstPath != c.secondPath && c.first != 0 && c.second != 0)
            EXPECT_EQ(Recorded(QStringLiteral("right")), QStringLiteral("v6\n"));
        EXPECT_EQ(wanted, 0);
        EXPECT_EQ(identical, 7) << "left to the caller";
        EXPECT_EQ(m_output.lines.back(), std::make_pair(OperationText::Completed(), 1));
        EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(',').toStdString();
    }

    // A version the server does not have: the item's code, message wanted as the caller set it, and
    // nothing left behind.
    int wanted = 1;
    int identical = 0;
    int cancelled = 0;
    QString message;
    EXPECT_NE(m_runner->CompareServerVersions(
                  v, 0, 99, v, 0, 1, 0, m_tool, 1, 0, 0, 0, wanted, identical, cancelled, message),
        0);
    EXPECT_EQ(wanted, 1);
    EXPECT_TRUE(TempLeftovers().isEmpty());

    // A compare program that cannot be started: the comparison was never shown.
    m_output.lines.clear();
    EXPECT_EQ(m_runner->CompareServerVersions(v, 0, 1, v, 0, 2, 0, m_dir.filePath(QStringLiteral("no-tool")),
                  1, 0, 0, 0, wanted, identical, cancelled, message),
        OperationResult::LocalItemUnusable);
    EXPECT_EQ(m_output.lines.back().second, 0);
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

TEST_F(ShowDifferenceMergeTest, ALocalFileAgainstAServerVersion)
{
    InstallTool(false);
    const QString local = Work(QStringLiteral("v.txt"));
    int wanted = 1;
    int identical = 0;
    int cancelled = 0;
    QString message;
    // No local file: refused before any name is made or request sent.
    Server().ClearRecords();
    EXPECT_EQ(m_runner->CompareWithServerVersion(
                  local, kVersioned, 0, 2, 0, m_tool, 1, 0, 0, 0, 0, wanted, identical, cancelled, message),
        OperationResult::LocalFileMissing);
    EXPECT_EQ(m_output.lines.back().second, 0);
    EXPECT_TRUE(Server().ReceivedFrames().empty());

    WriteFile(local, "mine\n");
    ASSERT_EQ(m_runner->CompareWithServerVersion(
                  local, kVersioned, 0, 2, 0, m_tool, 1, 0, 0, 0, 0, wanted, identical, cancelled, message),
        0)
        << message.toStdString();
    WaitForShownTools();
    EXPECT_EQ(Recorded(QStringLiteral("labels")), kVersioned + QStringLiteral(" Version 2|") + local);
    EXPECT_EQ(Recorded(QStringLiteral("left")), QStringLiteral("v2\n"));
    EXPECT_EQ(Recorded(QStringLiteral("right")), QStringLiteral("mine\n"));
    EXPECT_EQ(ReadAll(local), QByteArray("mine\n"));
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

// A server name holding "%2" is shown as it is in the label, not with the version put in its place.
TEST_F(ShowDifferenceMergeTest, ALabelKeepsPercentSignsOfTheServerName)
{
    InstallTool(false);
    const QString odd = QStringLiteral("$/Sample/r%2.txt");
    AddFile(odd, "odd\n");
    const QString local = Work(QStringLiteral("r%2.txt"));
    WriteFile(local, "mine\n");
    int wanted = 1;
    int identical = 0;
    int cancelled = 0;
    QString message;
    ASSERT_EQ(m_runner->CompareWithServerVersion(
                  local, odd, 0, 1, 0, m_tool, 1, 0, 0, 0, 0, wanted, identical, cancelled, message),
        0)
        << message.toStdString();
    WaitForShownTools();
    EXPECT_EQ(Recorded(QStringLiteral("labels")), odd + QStringLiteral(" Version 1|") + local);
}

TEST_F(ShowDifferenceMergeTest, AProjectAgainstItsLocalFolderAndTwoProjectVersions)
{
    InstallTool(true);
    WriteFile(Work(QStringLiteral("mine.txt")), "x\n");
    int wanted = 1;
    int identical = 0;
    int cancelled = 0;
    QString message;
    ASSERT_EQ(m_runner->CompareWithServerVersion(Work(), QStringLiteral("$/Sample"), 0, 0, 0, m_tool, 0, 1, 0,
                  0, 0, wanted, identical, cancelled, message),
        0)
        << message.toStdString();
    WaitForShownTools();
    EXPECT_EQ(Recorded(QStringLiteral("labels")), QStringLiteral("$/Sample|") + Work());
    EXPECT_TRUE(Recorded(QStringLiteral("left")).contains(QStringLiteral("./src/util.h")));
    EXPECT_EQ(Recorded(QStringLiteral("right")), QStringLiteral("./mine.txt\n"));
    EXPECT_EQ(wanted, 1) << "the project forms leave it";
    EXPECT_TRUE(TempLeftovers().isEmpty());

    // A file where the folder is expected.
    EXPECT_EQ(m_runner->CompareWithServerVersion(Work(QStringLiteral("mine.txt")), QStringLiteral("$/Sample"),
                  0, 0, 0, m_tool, 0, 1, 0, 0, 0, wanted, identical, cancelled, message),
        OperationResult::LocalItemUnusable);

    ASSERT_EQ(m_runner->CompareServerVersions(QStringLiteral("$/Sample"), 0, 0, QStringLiteral("$/Docs"), 0,
                  0, 0, m_tool, 0, 1, 0, 0, wanted, identical, cancelled, message),
        0)
        << message.toStdString();
    WaitForShownTools();
    EXPECT_EQ(Recorded(QStringLiteral("labels")), QStringLiteral("$/Docs|$/Sample"));
    EXPECT_TRUE(Recorded(QStringLiteral("left")).contains(QStringLiteral("./guide.txt\n")));
    EXPECT_FALSE(Recorded(QStringLiteral("left")).contains(QStringLiteral("util.h")));
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

// The copies hold the server's files alone, never the client's control files; a server file that could
// not be fetched fails the comparison (shown without it, it would look deleted on the server), and no
// form writes "Completed" before its error.
TEST_F(ShowDifferenceMergeTest, AComparisonShowsOnlyServerFilesAndNeverOneWithAFileMissing)
{
    InstallTool(true);
    WriteFile(Work(QStringLiteral("mine.txt")), "x\n");
    int wanted = 1;
    int identical = 0;
    int cancelled = 0;
    QString message;
    const auto compareWithFolder = [&] {
        return m_runner->CompareWithServerVersion(Work(), QStringLiteral("$/Sample"), 0, 0, 0, m_tool, 0, 1,
            0, 0, 0, wanted, identical, cancelled, message);
    };
    const auto compareProjects = [&] {
        return m_runner->CompareServerVersions(QStringLiteral("$/Sample"), 0, 0, QStringLiteral("$/Docs"), 0,
            0, 0, m_tool, 0, 1, 0, 0, wanted, identical, cancelled, message);
    };
    for (const auto& compare :
        {std::function<int()>(compareWithFolder), std::function<int()>(compareProjects)}) {
        ASSERT_EQ(compare(), 0) << message.toStdString();
        WaitForShownTools();
        for (const QString& side : {Recorded(QStringLiteral("left")), Recorded(QStringLiteral("right"))}) {
            EXPECT_FALSE(side.contains(QStringLiteral("bvtk.scc"), Qt::CaseInsensitive))
                << side.toStdString();
            EXPECT_FALSE(side.contains(QStringLiteral("MSSCCPRJ.SCC"), Qt::CaseInsensitive))
                << side.toStdString();
        }
    }

    // A server file the get refuses to write.
    AddFile(QStringLiteral("$/Sample/bvtk.scc"), "not a file of this client\n");
    for (const auto& compare :
        {std::function<int()>(compareWithFolder), std::function<int()>(compareProjects)}) {
        QFile::remove(Record(QStringLiteral("labels")));
        m_output.lines.clear();
        EXPECT_EQ(compare(), OperationResult::ItemsFailed);
        EXPECT_FALSE(QFile::exists(Record(QStringLiteral("labels")))) << "the program was not started";
        ASSERT_FALSE(m_output.lines.empty());
        EXPECT_TRUE(m_output.lines.back().first.startsWith(QStringLiteral("Show difference failed: 1 of ")))
            << m_output.lines.back().first.toStdString();
        EXPECT_EQ(m_output.lines.back().second, 0);
        EXPECT_EQ(message, m_output.lines.back().first);
        EXPECT_FALSE(HasLine(OperationText::Completed(), 1));
        EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(',').toStdString();
    }

    // The file forms: a version the server does not have ends with the error, not "Completed".
    WriteFile(Work(QStringLiteral("v.txt")), "mine\n");
    InstallTool(false);
    const QString v = kVersioned;
    const auto compareFiles = [&] {
        return m_runner->CompareServerVersions(
            v, 0, 99, v, 0, 1, 0, m_tool, 1, 0, 0, 0, wanted, identical, cancelled, message);
    };
    const auto compareWithFile = [&] {
        return m_runner->CompareWithServerVersion(Work(QStringLiteral("v.txt")), v, 0, 99, 0, m_tool, 1, 0, 0,
            0, 0, wanted, identical, cancelled, message);
    };
    for (const auto& compare : {std::function<int()>(compareFiles), std::function<int()>(compareWithFile)}) {
        m_output.lines.clear();
        EXPECT_NE(compare(), 0);
        EXPECT_FALSE(HasLine(OperationText::Completed(), 1));
        ASSERT_FALSE(m_output.lines.empty());
        EXPECT_EQ(m_output.lines.back().second, 0);
        EXPECT_TRUE(TempLeftovers().isEmpty());
    }
}

// The operation ends while the program still shows the fetched copy; the copy goes once it ends.
TEST_F(ShowDifferenceMergeTest, TheComparisonGoesOnWhileTheProgramShowsTheCopies)
{
    const QString release = m_dir.filePath(QStringLiteral("release"));
    // The program also ends once the test's folder is gone, should the test stop early.
    InstallTool(false,
        QStringLiteral("while [ -d '%1' ] && [ ! -e '%2' ]; do sleep 0.05; done").arg(m_dir.path(), release));
    const QString local = Work(QStringLiteral("v.txt"));
    WriteFile(local, "mine\n");
    int wanted = 1;
    int identical = 0;
    int cancelled = 0;
    QString message;
    ASSERT_EQ(m_runner->CompareWithServerVersion(
                  local, kVersioned, 0, 2, 0, m_tool, 1, 0, 0, 0, 0, wanted, identical, cancelled, message),
        0)
        << message.toStdString();
    EXPECT_EQ(m_output.lines.back(), std::make_pair(OperationText::Completed(), 1));
    EXPECT_EQ(Session().DetachedToolRuns().RunningCount(), 1);
    EXPECT_EQ(TempLeftovers().size(), 1);

    WriteFile(release, "");
    WaitForShownTools();
    EXPECT_EQ(Recorded(QStringLiteral("left")), QStringLiteral("v2\n"));
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

// A compare program set by path with its diff arguments empty: one the client knows by name gets its
// own arguments and both copies; any other is not started, the line names the field to fill, and
// nothing is left behind.
TEST_F(ShowDifferenceMergeTest, AProgramSetWithoutItsArgumentsGetsItsOwnOrIsRefused)
{
    struct Case
    {
        const char* name; // the program's file name
        QStringList ownArguments; // before the two copies; empty for a program the client does not know
    };
    const QString older = kVersioned + QStringLiteral(" Version: 3");
    const QString newer = kVersioned + QStringLiteral(" Version: 7");
    const Case cases[] = {
        {"meld", {QStringLiteral("--label=") + older, QStringLiteral("--label=") + newer}},
        {"kompare", {QStringLiteral("-c")}},
        {"difftool", {}},
    };
    QDir().mkpath(Record());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tool = m_dir.filePath(QStringLiteral("tools%1/").arg(++n) + QLatin1String(c.name));
        QDir().mkpath(QFileInfo(tool).path());
        WriteShellScript(tool,
            QStringLiteral("printf '%s\\0' \"$@\" > '%1/args'\nfor a; do left=$right; right=$a; done\n"
                           "cat \"$left\" > '%1/left'\ncat \"$right\" > '%1/right'")
                .arg(Record())
                .toUtf8());
        ChangeOptions([&](CClientOptions& options) {
            options.SetCompareTool(tool);
            options.SetDiffFileArguments(QString());
        });
        QFile::remove(Record(QStringLiteral("args")));
        m_output.lines.clear();
        int wanted = 1;
        int identical = 0;
        int cancelled = 0;
        QString message;

        const int result = m_runner->CompareServerVersions(
            kVersioned, 0, 7, kVersioned, 0, 3, 0, tool, 1, 0, 0, 0, wanted, identical, cancelled, message);
        WaitForShownTools();
        EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(',').toStdString();
        if (!c.ownArguments.isEmpty()) {
            EXPECT_EQ(result, 0) << message.toStdString();
            const QStringList arguments = Recorded(QStringLiteral("args")).split(QChar(0));
            EXPECT_EQ(arguments.mid(0, c.ownArguments.size()), c.ownArguments);
            EXPECT_EQ(arguments.size(), c.ownArguments.size() + 3) << "the two copies, then the last NUL";
            EXPECT_EQ(Recorded(QStringLiteral("left")), QStringLiteral("v3\n"));
            EXPECT_EQ(Recorded(QStringLiteral("right")), QStringLiteral("v7\n"));
            EXPECT_EQ(m_output.lines.back(), std::make_pair(OperationText::Completed(), 1));
            continue;
        }
        EXPECT_EQ(result, OperationResult::LocalItemUnusable);
        EXPECT_FALSE(QFileInfo::exists(Record(QStringLiteral("args"))));
        EXPECT_EQ(message, ExternalTool::MissingArgumentsText(tool, false));
        EXPECT_TRUE(message.contains(QStringLiteral("\"Arguments for diff files\"")));
        EXPECT_EQ(m_output.lines.back(), std::make_pair(message, 0));
        EXPECT_FALSE(HasLine(OperationText::Completed(), 1));
    }
}

// The client does not outlive its copies: what a still-open program shows goes with the session.
TEST(DetachedToolRunsTest, CopiesGoWhenTheProgramEndsOrAtTheLatestWithTheOwner)
{
    QTemporaryDir dir;
    const QString release = dir.filePath(QStringLiteral("release"));
    const QString quick = dir.filePath(QStringLiteral("quick copy"));
    const QString slow = dir.filePath(QStringLiteral("slow folder"));
    ASSERT_TRUE(QDir().mkpath(slow + QStringLiteral("/sub")));
    for (const QString& path : {quick, slow + QStringLiteral("/sub/f")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFile::ReadOwner); // read-only copies go too
    }
    {
        CDetachedToolRuns runs;
        QString error;
        ASSERT_TRUE(runs.Start(QStringLiteral("true"), {}, {quick}, error)) << error.toStdString();
        ASSERT_TRUE(runs.Start(QStringLiteral("sh"),
            {QStringLiteral("-c"),
                QStringLiteral("while [ -d \"${0%/*}\" ] && [ ! -e \"$0\" ]; do sleep 0.05; done"), release},
            {slow}, error));
        EXPECT_FALSE(runs.Start(QStringLiteral("/no/such/program"), {}, {}, error));
        EXPECT_FALSE(error.isEmpty());
        for (int i = 0; i < 500 && runs.RunningCount() != 1; ++i)
            QThread::msleep(20);
        EXPECT_EQ(runs.RunningCount(), 1);
        EXPECT_FALSE(QFileInfo::exists(quick));
        EXPECT_TRUE(QFileInfo::exists(slow));
    }
    EXPECT_FALSE(QFileInfo::exists(slow));
    QFile(release).open(QIODevice::WriteOnly); // lets the program end, as does the folder's removal
}

class MergeBranchesTest : public ShowDifferenceMergeTest
{
protected:
    void SetUp() override
    {
        ShowDifferenceMergeTest::SetUp();
        m_other = AddFile(kOther, "other\n");
        // The current branch's copy in the working folder, as the get left it.
        WriteFile(m_local, "v7\n", false);
    }

    int Merge(QString& message)
    {
        int cancelled = 0;
        return m_runner->MergeBranches(kVersioned, m_versioned, m_local, kOther, m_other, kVersioned,
            m_versioned, 1, 1, 0, 0, 0, cancelled, message);
    }

    // A merge program that records its arguments (NUL-separated) into record/args, then runs body
    // with $1 base, $2 theirs, $3 yours, $4 result, $5 and $6 the pane labels.
    void UseMergeProgram(const QByteArray& body, int visualMergeMode)
    {
        QDir().mkpath(Record());
        WorkingCopyFixture::UseMergeProgram(
            "printf '%s\\0' \"$@\" > '" + Record(QStringLiteral("args")).toUtf8() + "'\n" + body,
            visualMergeMode);
    }
    QStringList RecordedArguments() const
    {
        QStringList arguments;
        for (const QByteArray& part : ReadAll(Record(QStringLiteral("args"))).split('\0'))
            arguments.append(QString::fromUtf8(part));
        arguments.removeLast(); // after the last NUL
        return arguments;
    }

    const QString kOther = QStringLiteral("$/Docs/v.txt");
    const QString m_local = Work(QStringLiteral("v.txt"));
    uint64_t m_other = 0;
};

TEST_F(MergeBranchesTest, AChangedMergeIsCheckedOutAndKeepsTheMergedText)
{
    // yours is $3, the result $4: theirs appended to yours.
    InstallTool(false, QStringLiteral("cat \"$2\" >> \"$4\""));
    QString message;
    ASSERT_EQ(Merge(message), 0) << message.toStdString();
    EXPECT_EQ(ReadAll(m_local), QByteArray("v7\nother\n"));
    EXPECT_NE(WriteBits(m_local), 0u);
    EXPECT_TRUE(ServerCheckOut(m_versioned, QStringLiteral("admin")).has_value());
    EXPECT_EQ(m_output.lines.back(), std::make_pair(OperationText::Completed(), 1));
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

// Only the user can tell that a merge which changed nothing is complete.
TEST_F(MergeBranchesTest, AnUnchangedMergeChecksNothingOutAndLeavesTheFileReadOnly)
{
    InstallTool(false);
    m_prompter.answers = {CPromptAnswer {Answer::Yes, 0}};
    QString message;
    ASSERT_EQ(Merge(message), 0) << message.toStdString();
    EXPECT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(ReadAll(m_local), QByteArray("v7\n"));
    EXPECT_EQ(WriteBits(m_local), 0u);
    EXPECT_FALSE(ServerCheckOut(m_versioned, QStringLiteral("admin")).has_value());
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

TEST_F(MergeBranchesTest, ABinaryFileIsRefusedAfterTheFetchAndLeavesNoTemporaryFiles)
{
    InstallTool(false, QStringLiteral("echo merged > \"$4\""));
    Server().EditRepository([&](testserver::Repository& repo) { repo.Find(m_other)->mergeable = false; });
    QString message;
    EXPECT_EQ(Merge(message), OperationResult::MergeFailed);
    EXPECT_EQ(m_output.lines.back(),
        std::make_pair(QStringLiteral("You cannot perform the merge operation on a binary file"), 0));
    EXPECT_EQ(ReadAll(m_local), QByteArray("v7\n"));
    EXPECT_FALSE(ServerCheckOut(m_versioned, QStringLiteral("admin")).has_value());
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

// A working copy with changes of its own is asked about instead of being replaced unasked; leaving
// it merges into the changed text.
TEST_F(MergeBranchesTest, AChangedWritableWorkingCopyIsAskedAbout)
{
    InstallTool(false, QStringLiteral("cat \"$2\" >> \"$4\""));
    WriteFile(m_local, "my own change\n", true);
    m_prompter.answers = {CPromptAnswer {Answer::No, 0}};
    QString message;
    ASSERT_EQ(Merge(message), 0) << message.toStdString();
    EXPECT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(ReadAll(m_local), QByteArray("my own change\nother\n"));

    // Cancelled at the question: nothing merged, the changes kept.
    WriteFile(m_local, "my own change\n", true);
    m_prompter.answers = {CPromptAnswer {Answer::Cancelled, 0}};
    EXPECT_NE(Merge(message), 0);
    EXPECT_EQ(ReadAll(m_local), QByteArray("my own change\n"));
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

// The merge program's outcome decides: only a merge that came about reaches the working copy and
// is checked out; anything else fails with its own line and leaves the copy and the server alone.
TEST_F(MergeBranchesTest, OnlyACompletedMergeChangesTheWorkingCopyAndChecksItOut)
{
    const QByteArray base = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray current = "ONE\ntwo\nthree\nfour\nfive\n"; // the current branch's change
    const QByteArray other = "one\ntwo\nthree\nfour\nFIVE\n"; // the other branch's change
    const QByteArray both = "ONE\ntwo\nthree\nfour\nFIVE\n";
    struct Case
    {
        const char* name;
        QByteArray program; // $1 base, $2 theirs, $3 yours, $4 result
        int visualMergeMode;
        std::vector<CPromptAnswer> answers; // to "Was the merge completed?"
        bool merged;
        bool programRuns;
        QString failure;
    };
    const Case cases[] = {
        {"exits 1 after writing junk into the result", "printf 'junk\\n' > \"$4\"; exit 1",
            ClientOption::VisualMerge, {}, false, true, OperationText::FailedToMerge()},
        {"exits 0 leaving the result unchanged, not completed", "exit 0", ClientOption::VisualMerge,
            {{Answer::No, 0}}, false, true, QString()},
        {"exits 0 with the merge", "printf 'ONE\\ntwo\\nthree\\nfour\\nFIVE\\n' > \"$4\"",
            ClientOption::VisualMerge, {}, true, true, QString()},
        {"changes apart, program only on conflict: a configured program opens all the same", "exit 1",
            ClientOption::VisualMergeOnConflict, {}, false, true, OperationText::FailedToMerge()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString currentPath = QStringLiteral("$/Sample/c%1.txt").arg(++n);
        const QString otherPath = QStringLiteral("$/Docs/c%1.txt").arg(n);
        const QString local = Work(QStringLiteral("c%1.txt").arg(n));
        const uint64_t currentId = AddFile(currentPath, base);
        const uint64_t otherId = AddFile(otherPath, other);
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.AddVersion(currentId, QStringLiteral("admin"), {}, current);
        });
        WriteFile(local, current, false);
        UseMergeProgram(c.program, c.visualMergeMode);
        m_prompter.answers = c.answers;
        m_output.lines.clear();

        int cancelled = 0;
        QString message;
        const int result = m_runner->MergeBranches(currentPath, currentId, local, otherPath, otherId,
            currentPath, currentId, 1, 1, 0, 0, 0, cancelled, message);

        EXPECT_EQ(QFile::exists(Record(QStringLiteral("args"))), c.programRuns);
        EXPECT_TRUE(TempLeftovers().isEmpty());
        const bool completed = std::find(m_output.lines.begin(), m_output.lines.end(),
                                   std::make_pair(OperationText::Completed(), 1))
            != m_output.lines.end();
        if (c.merged) {
            EXPECT_EQ(result, 0) << message.toStdString();
            EXPECT_EQ(ReadAll(local), both);
            EXPECT_NE(WriteBits(local), 0u);
            EXPECT_TRUE(ServerCheckOut(currentId, QStringLiteral("admin")).has_value());
            EXPECT_TRUE(completed);
        } else {
            EXPECT_EQ(result, OperationResult::MergeFailed);
            EXPECT_EQ(ReadAll(local), current);
            EXPECT_EQ(WriteBits(local), 0u);
            EXPECT_FALSE(ServerCheckOut(currentId, QStringLiteral("admin")).has_value());
            EXPECT_FALSE(completed);
            ASSERT_FALSE(m_output.lines.empty());
            EXPECT_EQ(m_output.lines.back().second, 0);
            if (!c.failure.isEmpty())
                EXPECT_EQ(m_output.lines.back().first, c.failure);
        }
        if (c.programRuns) {
            // The panes are labelled by the branches they show.
            const QStringList arguments = RecordedArguments();
            ASSERT_EQ(arguments.size(), 6);
            EXPECT_EQ(arguments[2], local);
            EXPECT_EQ(arguments.mid(4), (QStringList {otherPath, currentPath}));
        }
        QFile::remove(Record(QStringLiteral("args")));
    }
}

// A file the server refuses in the fetch ends the run on that file's error line, never on
// "Completed".
TEST_F(MergeBranchesTest, AFileTheServerRefusesEndsTheRunOnItsErrorLine)
{
    InstallTool(false, QStringLiteral("cat \"$2\" >> \"$4\""));
    // Gone for good: a file only deleted is still there at its versions.
    Server().EditRepository([&](testserver::Repository& repo) {
        repo.Delete(m_other, QStringLiteral("admin"));
        repo.Purge(m_other);
    });
    QString message;
    EXPECT_NE(Merge(message), 0);
    ASSERT_FALSE(m_output.lines.empty());
    EXPECT_EQ(m_output.lines.back().second, 0);
    EXPECT_TRUE(m_output.lines.back().first.contains(kOther)) << m_output.lines.back().first.toStdString();
    for (const auto& line : m_output.lines)
        EXPECT_NE(line.first, OperationText::Completed());
    EXPECT_EQ(ReadAll(m_local), QByteArray("v7\n"));
    EXPECT_FALSE(ServerCheckOut(m_versioned, QStringLiteral("admin")).has_value());
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

// A working-folder copy that is a link: whatever the get does with it, nothing is written through it.
TEST_F(MergeBranchesTest, NothingIsWrittenThroughALinkInTheWorkingFolder)
{
    InstallTool(false, QStringLiteral("cat \"$2\" >> \"$4\""));
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.filePath(QStringLiteral("target.txt"));
    WriteFile(target, "outside\n");
    QFile::remove(m_local);
    ASSERT_TRUE(QFile::link(target, m_local));
    QString message;
    Merge(message);
    EXPECT_EQ(ReadAll(target), QByteArray("outside\n"));
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

} // namespace
