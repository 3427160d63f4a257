// Undo check out end to end: through the progress runner and a scripted prompter against the loopback
// server, with the local copies, their modes, "bvtk.scc", the directory cache and the server's check
// outs looked at after each run.
#include "operations/operation_result_codes.h"
#include "working_copy_fixture.h"

namespace {

constexpr int32_t CmdUndoCheckOut = 38;

class UndoCheckOutOperationTest : public WorkingCopyFixture
{
protected:
    // util.h's copy lies in the working folder of its project: only there is it replaced or deleted.
    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        CDirectoryCache& cache = Session().GetDirectoryCache();
        COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample/src"), cache);
        ASSERT_TRUE(cache.SetWorkingFolder(QStringLiteral("$/Sample/src"), Work()));
    }

    // Checks util.h out into the working folder and changes the local copy.
    void CheckOutAndChangeUtil()
    {
        COperationResultArray results;
        int cancelled = 0;
        QString message;
        ASSERT_EQ(m_runner->CheckOutFiles({kUtil}, {0}, 0, {Local()}, 0, QString(), 0, CGetOptions {},
                      cancelled, message, results),
            0)
            << message.toStdString();
        WriteFile(Local(), "changed\n");
        m_output.lines.clear();
        Server().ClearRecords();
    }

    int Undo(int localCopy, int changedFileStart = Answer::NotDecided, int readOnlyOption = 1)
    {
        cancelled = 0;
        message.clear();
        results.clear();
        return m_runner->UndoCheckOutFiles({kUtil}, {0}, 0, {Local()}, localCopy, changedFileStart,
            readOnlyOption, CGetOptions {}, cancelled, message, results);
    }

    QString Local() const { return Work(QStringLiteral("util.h")); }
    bool CheckedOut() { return ServerCheckOut(IdOf(kUtil), QStringLiteral("admin")).has_value(); }

    const QString kUtil = QStringLiteral("$/Sample/src/util.h");
    int cancelled = 0;
    QString message;
    COperationResultArray results;
};

// The changed copy with Delete: undone and deleted, kept with its check out, or nothing sent.
TEST_F(UndoCheckOutOperationTest, ChangedCopyIsThrownAwayKeptOrTheRunStopsAsAnswered)
{
    struct Case
    {
        const char* name;
        int answer;
        int expectedResult;
        bool undone;
    };
    const std::vector<Case> cases {
        {"undo", Answer::Yes, 0, true},
        {"do not undo", Answer::No, 0, false},
        {"cancel", Answer::Cancelled, OperationResult::Canceled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckOutAndChangeUtil();
        m_prompter.asked.clear();
        m_prompter.answers = {{c.answer, 0}};
        EXPECT_EQ(Undo(UndoLocalCopy::Delete), c.expectedResult) << message.toStdString();
        ASSERT_EQ(m_prompter.asked.size(), 1u);
        EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::UndoCheckOutChangedFile);
        EXPECT_EQ(m_prompter.asked[0].text,
            kUtil + QStringLiteral(" has changed.\r\nUndo check out and lose changes?"));
        EXPECT_EQ(CheckedOut(), !c.undone);
        EXPECT_EQ(QFile::exists(Local()), !c.undone);
        EXPECT_EQ(Requests(CmdUndoCheckOut), c.answer == Answer::Cancelled ? 0 : (c.undone ? 1 : 0));
        if (c.undone) {
            EXPECT_TRUE(Cached(kUtil).CheckOutUsers().isEmpty());
            EXPECT_TRUE(HasLine(QStringLiteral("Undo check out files completed"), 1));
        } else {
            EXPECT_EQ(ReadAll(Local()), QByteArray("changed\n"));
        }
        if (c.answer == Answer::No) {
            // Nothing was undone: the run says so, in its file's line and its last line, and never
            // "completed".
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].result, 0);
            EXPECT_EQ(results[0].message,
                QStringLiteral("Not undone: the changed copy %1 stays checked out").arg(Local()));
            EXPECT_TRUE(HasLine(
                QStringLiteral("Undoing check out ") + kUtil + QStringLiteral(" ...: ") + results[0].message,
                1));
            const QString closing
                = QStringLiteral("Undo check out files: 0 of 1 files undone, 1 kept checked out");
            ASSERT_FALSE(m_output.lines.empty());
            EXPECT_EQ(m_output.lines.back(), std::make_pair(closing, 1));
            EXPECT_EQ(message, closing);
            EXPECT_FALSE(HasLine(QStringLiteral("Undo check out files completed"), 1));
        }
        if (c.answer == Answer::Cancelled) {
            EXPECT_EQ(message, QStringLiteral("Canceled"));
            EXPECT_TRUE(HasLine(QStringLiteral("Canceled"), 0));
            EXPECT_FALSE(HasLine(QStringLiteral("Undo check out files completed"), 1));
        }
        // Leave the server as the next case expects it.
        Server().EditRepository([&](testserver::Repository& repo) { repo.checkOuts.clear(); });
    }
}

TEST_F(UndoCheckOutOperationTest, ReplacedCopyIsTheServerVersionAgainReadOnlyAndRecorded)
{
    CheckOutAndChangeUtil();
    // With the option off, the changed copy goes without a question.
    ASSERT_EQ(Undo(UndoLocalCopy::Replace, Answer::Yes), 0) << message.toStdString();
    EXPECT_TRUE(m_prompter.asked.empty());
    EXPECT_EQ(ReadAll(Local()), QByteArray("#pragma once\r\n"));
    EXPECT_EQ(WriteBits(Local()), 0u);
    EXPECT_EQ(SccEntry(Work(), IdOf(kUtil)).localVersion, 1u);
    EXPECT_FALSE(CheckedOut());
    EXPECT_TRUE(Cached(kUtil).CheckOutUsers().isEmpty());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, 0);

    // Not checked out any more: the item fails alone and nothing is sent.
    Server().ClearRecords();
    ASSERT_EQ(Undo(UndoLocalCopy::Leave), OperationResult::ItemsFailed);
    EXPECT_EQ(results[0].result, OperationResult::UndoNotCheckedOut);
    EXPECT_EQ(results[0].message, kUtil + QStringLiteral(" is not checked out"));
    EXPECT_TRUE(HasLine(
        QStringLiteral("Undoing check out ") + kUtil + QStringLiteral("... : ") + results[0].message, 0));
    EXPECT_EQ(Requests(CmdUndoCheckOut), 0);
}

TEST_F(UndoCheckOutOperationTest, LeaveKeepsTheLocalCopyAsItIs)
{
    CheckOutAndChangeUtil();
    ASSERT_EQ(Undo(UndoLocalCopy::Leave), 0) << message.toStdString();
    EXPECT_TRUE(m_prompter.asked.empty());
    EXPECT_EQ(ReadAll(Local()), QByteArray("changed\n"));
    EXPECT_NE(WriteBits(Local()), 0u);
    EXPECT_FALSE(CheckedOut());
}

TEST_F(UndoCheckOutOperationTest, AnotherUsersCheckOutIsUndoneOnlyAfterAYes)
{
    const uint64_t id = IdOf(kUtil);
    CheckOutOnServer(id, QStringLiteral("alice"), false, QStringLiteral("BOX"));
    m_prompter.answers = {{Answer::No, 0}};
    ASSERT_EQ(Undo(UndoLocalCopy::Leave), OperationResult::ItemsFailed) << "the declined item failed";
    ASSERT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(m_prompter.asked[0].mode, 3);
    EXPECT_EQ(m_prompter.asked[0].text,
        QStringLiteral("File %1 is already checked out by alice, continue?").arg(kUtil));
    EXPECT_EQ(results[0].result, OperationResult::AlreadyCheckedOut);
    EXPECT_EQ(results[0].message, kUtil + QStringLiteral(" has been checked out by others, user cancelled"));
    EXPECT_EQ(Requests(CmdUndoCheckOut), 0);
}

} // namespace

namespace {

TEST_F(UndoCheckOutOperationTest, ProjectFormUndoesTheCheckOutsOfTheListedFiles)
{
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    m_prompter.answers = {{Answer::Yes, 0}}; // main.cpp: alice has it checked out too
    ASSERT_EQ(m_runner->CheckOutProject(QStringLiteral("$/Sample"), 0, 0, Work(QStringLiteral("sample")),
                  QString(), 0, 0, 1, 1, CGetOptions {}, cancelled, message, results),
        0)
        << message.toStdString();
    // The cached record of main.cpp names alice's computer: the place of the check out is asked about.
    m_prompter.answers = {{Answer::Yes, 0}};
    ASSERT_EQ(
        m_runner->UndoCheckOutProject(QStringLiteral("$/Sample"), 0, 0, Work(QStringLiteral("sample")), 1, 1,
            UndoLocalCopy::Leave, Answer::NotDecided, 1, CGetOptions {}, cancelled, message, results),
        0)
        << message.toStdString();
    ASSERT_EQ(results.size(), 3u);
    for (const COperationResult& row : results)
        EXPECT_EQ(row.result, 0) << row.path.Text().toStdString() << ": " << row.message.toStdString();
    EXPECT_FALSE(
        ServerCheckOut(IdOf(QStringLiteral("$/Sample/README.txt")), QStringLiteral("admin")).has_value());
    EXPECT_TRUE(
        ServerCheckOut(IdOf(QStringLiteral("$/Sample/src/main.cpp")), QStringLiteral("alice")).has_value());
    EXPECT_EQ(Cached(QStringLiteral("$/Sample/src/main.cpp")).CheckOutUsers(), QStringLiteral("alice"));
    ASSERT_EQ(m_prompter.asked.size(), 2u);
    EXPECT_EQ(m_prompter.asked[1].mode, 1);
    EXPECT_TRUE(m_prompter.asked[1].text.startsWith(
        QStringLiteral("File $/Sample/src/main.cpp was checked out to [ALICE-PC]")));
    EXPECT_TRUE(HasLine(QStringLiteral("Undo check out project completed"), 1));
}

// The project form's folder is the user's choice: a copy there is replaced like one in the working
// folder, also where the folder's control file does not list the file (the user put it there).
TEST_F(UndoCheckOutOperationTest, ProjectFormReplacesTheCopyInTheFolderTheUserChose)
{
    CheckOutAndChangeUtil();
    const QString chosen = m_dir.filePath(QStringLiteral("chosen"));
    WriteFile(chosen + QStringLiteral("/util.h"), "changed in the chosen folder\n");
    ASSERT_EQ(SccEntry(chosen, IdOf(kUtil)).localVersion, 0u) << "the control file there lists nothing";
    m_prompter.answers = {{Answer::No, 0}}; // main.cpp: alice's check out stays
    m_runner->UndoCheckOutProject(QStringLiteral("$/Sample/src"), 0, 0, chosen, 0, 1, UndoLocalCopy::Replace,
        Answer::Yes, 1, CGetOptions {}, cancelled, message, results);
    const auto util = std::find_if(results.begin(), results.end(),
        [&](const COperationResult& row) { return row.path.Text() == kUtil; });
    ASSERT_NE(util, results.end()) << message.toStdString();
    EXPECT_EQ(util->result, 0) << util->message.toStdString();
    EXPECT_EQ(ReadAll(chosen + QStringLiteral("/util.h")), QByteArray("#pragma once\r\n"));
    EXPECT_FALSE(CheckedOut());
    EXPECT_EQ(ReadAll(Local()), QByteArray("changed\n")) << "the working folder's copy is not the one chosen";
}

} // namespace
