// Check in of a file whose server version moved on since the local copy's base, end to end: through
// the progress runner and a scripted prompter against the loopback server, with a stand-in merge
// program written by the test. Nothing may replace the other user's version unless the merge came
// about.
#include "operations/operation_result_codes.h"
#include "working_copy_fixture.h"

namespace {

constexpr int32_t CmdCheckIn = 40;

const QByteArray kBase = "one\ntwo\nthree\nfour\nfive\n";
const QByteArray kTheirs = "one\ntwo\nthree\nfour\nFIVE\n"; // another user's check in
const QByteArray kYours = "ONE\ntwo\nthree\nfour\nfive\n"; // the local change
const QByteArray kBoth = "ONE\ntwo\nthree\nfour\nFIVE\n";

class CheckInMergeTest : public WorkingCopyFixture
{
protected:
    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        CDirectoryCache& cache = Session().GetDirectoryCache();
        COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample"), cache);
        ASSERT_TRUE(cache.SetWorkingFolder(QStringLiteral("$/Sample"), Work()));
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

    // serverPath at base, checked out here, then checked in by alice as theirs; the local copy
    // holds yours.
    QString CheckedOutThenMovedOn(const QString& serverPath, const QString& localName,
        const QByteArray& base = kBase, const QByteArray& theirs = kTheirs, const QByteArray& yours = kYours)
    {
        const QString local = Work(localName);
        const uint64_t id = AddFile(serverPath, base);
        CheckOutOnServer(id, QStringLiteral("admin"), false, Session().GetComputerName());
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.checkOuts.back().localPath = local;
            repo.CheckIn(id, theirs, QStringLiteral("alice"), QStringLiteral("alice's change"));
        });
        WriteFile(local, yours);
        return local;
    }

    int CheckIn(const QString& serverPath, const QString& local)
    {
        cancelled = 0;
        message.clear();
        results.clear();
        m_output.lines.clear();
        Server().ClearRecords();
        return m_runner->CheckInFiles({serverPath}, {0}, 0, {local}, 0, 0, 1, 0, 1, 0, Answer::NotDecided,
            QStringLiteral("merged"), cancelled, message, results);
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

    int cancelled = 0;
    QString message;
    COperationResultArray results;
};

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
            EXPECT_EQ(m_prompter.asked[0].text,
                QStringLiteral("The merge program left ") + local
                    + QStringLiteral(" as it was.\nWas the merge completed?"));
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
// theirs, merges into a copy of the local file, and the new version holds both changes.
TEST_F(CheckInMergeTest, TheMergedResultOfBothChangesIsCheckedIn)
{
    const QString path = QStringLiteral("$/Sample/m.txt");
    const QString local = CheckedOutThenMovedOn(path, QStringLiteral("m.txt"));
    UseMergeProgram("diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"");

    ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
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

// A check out that kept a modified local copy (Skip, or the option Merge) records the server's
// newest version as checked out, while the copy is based on the older version the client last wrote:
// the check in merges over that older version, so the change made in between stays.
TEST_F(CheckInMergeTest, ACopyKeptAtCheckOutIsMergedOverTheVersionItIsBasedOn)
{
    UseMergeProgram("diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"");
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

        ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(Recorded("base"), kBase);
        EXPECT_EQ(Recorded("theirs"), kTheirs);
        EXPECT_EQ(ServerBody(path), kBoth);
    }
}

// With "Use Visual Merge" at "Only if there are conflicts", changes apart from each other are
// merged without the program and the new version holds both.
TEST_F(CheckInMergeTest, ChangesApartAreMergedWithoutTheProgramWhenItOpensOnlyOnConflict)
{
    const QString path = QStringLiteral("$/Sample/m.txt");
    const QString local = CheckedOutThenMovedOn(path, QStringLiteral("m.txt"));
    UseMergeProgram("exit 1", ClientOption::VisualMergeOnConflict);

    ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
    EXPECT_FALSE(ProgramRan());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
    EXPECT_EQ(ServerBody(path), kBoth);
    EXPECT_EQ(ReadAll(local), kBoth);
    EXPECT_TRUE(m_prompter.asked.empty());
    EXPECT_TRUE(MergeTempFiles().isEmpty());
    EXPECT_TRUE(HasLine(QStringLiteral("Check in files completed"), 1));
}

// Conflicting changes, and files that are not text, still need the program: its result is what is
// checked in.
TEST_F(CheckInMergeTest, ConflictsOpenTheProgramWhenItOpensOnlyOnConflict)
{
    struct Case
    {
        const char* name;
        QByteArray theirs;
        QByteArray yours;
    };
    const Case cases[] = {
        {"the same line changed on both sides", kTheirs, "one\ntwo\nthree\nfour\nfifth\n"},
        {"not text", QByteArray("one\0\ntwo\n", 9), "ONE\ntwo\nthree\nfour\nfive\n"},
    };
    UseMergeProgram("printf 'resolved\\n' > \"$4\"", ClientOption::VisualMergeOnConflict);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/c%1.txt").arg(++n);
        const QString local
            = CheckedOutThenMovedOn(path, QStringLiteral("c%1.txt").arg(n), kBase, c.theirs, c.yours);

        ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
        EXPECT_TRUE(ProgramRan());
        QFile::remove(QString::fromUtf8(Record("args")));
        EXPECT_EQ(Recorded("theirs"), c.theirs);
        EXPECT_EQ(ServerBody(path), QByteArray("resolved\n"));
        EXPECT_EQ(ReadAll(local), QByteArray("resolved\n"));
    }
}

} // namespace
