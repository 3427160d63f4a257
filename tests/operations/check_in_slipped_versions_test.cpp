// Check ins of one file at the same moment: a colleague's check in lands after this client decided
// what to send (merged with the newest version, or found its copy based on it) and before its
// check-in request. The request names no base, so the server makes its version of the body over the
// colleague's; the client must see the version that slipped in, merge it into what it sent and check
// that in again, or say that it could not, leaving nothing lost and its record of the copy's base
// true. A check in that nothing slipped under asks and sends what it always did.
#include "base_records.h"
#include "operations/merge_backups.h"
#include "operations/operation_result_codes.h"
#include "tests/server/request_context.h"
#include "tests/support/scoped_environment_variable.h"
#include "working_copy_fixture.h"
#include "workspace/working_copy_bases.h"

namespace {

constexpr int32_t CmdGetFiles = 35;
constexpr int32_t CmdCheckOut = 37;
constexpr int32_t CmdDeltaBases = 39;
constexpr int32_t CmdCheckIn = 40;
constexpr int32_t CmdItemsVersionInfo = 88;

const QByteArray kBase = "one\ntwo\nthree\nfour\nfive\n";
const QByteArray kYours = "ONE\ntwo\nthree\nfour\nfive\n"; // the user's change

class CheckInSlippedVersionsTest : public WorkingCopyFixture
{
protected:
    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        m_dataHome.emplace("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        ASSERT_NO_FATAL_FAILURE(MapSampleToWork());
        ASSERT_NO_FATAL_FAILURE(UseNoMergeProgram());
    }

    // path at kBase, checked out here (this client records the copy's base); the copy holds kYours.
    QString CheckedOut(const QString& path)
    {
        const QString local = Work(path.mid(path.lastIndexOf(u'/') + 1));
        m_id = AddFile(path, kBase);
        CGetOptions options;
        options.compareMode = 1;
        COperationResultArray rows;
        EXPECT_EQ(m_runner->CheckOutFiles(
                      {path}, {0}, 0, {local}, 0, QString(), 0, options, cancelled, message, rows),
            0)
            << message.toStdString();
        WriteFile(local, kYours);
        return local;
    }

    // Colleagues check in the bodies given, one at each of the client's check-in requests as its
    // command 39 arrives: after the client decided what to send, before it sends it.
    void ColleaguesCheckInDuringRequests(std::vector<QByteArray> bodies)
    {
        testserver::DispatchTable table;
        testserver::RegisterCheckInHandlers(table);
        Server().SetHandler(CmdDeltaBases,
            [handler = table[CmdDeltaBases], bodies = std::move(bodies), id = m_id, next = size_t(0)](
                testserver::RequestContext& ctx, testserver::Reply& reply) mutable {
                if (next < bodies.size())
                    ctx.repository.CheckIn(
                        id, bodies[next++], QStringLiteral("alice"), QStringLiteral("alice's"));
                handler(ctx, reply);
            });
    }

    int CheckIn(const QString& path, const QString& local, int keepCheckedOut)
    {
        cancelled = 0;
        message.clear();
        results.clear();
        m_output.lines.clear();
        Server().ClearRecords();
        return m_runner->CheckInFiles({path}, {0}, 0, {local}, keepCheckedOut, 0, 1, 0, 1, 0,
            Answer::NotDecided, QStringLiteral("mine"), cancelled, message, results);
    }

    // The server's versions of the file, oldest first.
    std::vector<QByteArray> ServerBodies()
    {
        std::vector<QByteArray> bodies;
        Server().EditRepository([&](testserver::Repository& repo) {
            for (const testserver::ItemVersion& v : repo.Find(m_id)->versions)
                bodies.push_back(v.body);
        });
        return bodies;
    }

    std::optional<CWorkingCopyBase> BaseRecord() { return BaseRecordOf(Session().GetDirectoryCache(), m_id); }

    // The merge program at the next check in: script (given base, theirs, yours and result as $1 to
    // $4, its base and theirs kept for ProgramRecord), or none ("").
    void UseProgram(const QByteArray& script)
    {
        if (script.isEmpty()) {
            UseNoMergeProgram();
            return;
        }
        UseMergeProgram("/bin/cat \"$1\" > '" + QFile::encodeName(ProgramRecord("base"))
                + "'\n/bin/cat \"$2\" > '" + QFile::encodeName(ProgramRecord("theirs")) + "'\n" + script,
            ClientOption::VisualMerge);
    }

    QString ProgramRecord(const char* what) const
    {
        return m_dir.filePath(QStringLiteral("program.") + QLatin1String(what));
    }

    bool CheckedOutHere() { return ServerCheckOut(m_id, QStringLiteral("admin")).has_value(); }

    uint64_t m_id = 0;
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    std::optional<ScopedEnvironmentVariable> m_dataHome; // XDG_DATA_HOME
};

// A colleague's check in slipped in under the user's: its changes and the user's both end on the
// server's newest version, which the copy then holds; the run says Completed only then, asked
// nothing, and the check out ends or stays as the user chose. Alike whether the user's body was the
// copy as it stood or a merge with a newer version, and where a second colleague slips in under the
// check in that brings the first one's changes in.
TEST_F(CheckInSlippedVersionsTest, ChangesThatSlippedInAreMergedAndCheckedInAgain)
{
    struct Case
    {
        const char* name;
        int keepCheckedOut;
        std::vector<QByteArray> before; // colleagues' versions before the check in starts
        std::vector<QByteArray> during; // colleagues' versions at each check-in request
        QByteArray newest;
        int checkIns;
    };
    const Case cases[] = {
        {"released", 0, {}, {"one\ntwo\nthree\nfour\nFIVE\n"}, "ONE\ntwo\nthree\nfour\nFIVE\n", 2},
        {"kept checked out", 1, {}, {"one\ntwo\nthree\nfour\nFIVE\n"}, "ONE\ntwo\nthree\nfour\nFIVE\n", 2},
        {"after a merge", 0, {"one\ntwo\nTHREE\nfour\nfive\n"}, {"one\ntwo\nTHREE\nfour\nFIVE\n"},
            "ONE\ntwo\nTHREE\nfour\nFIVE\n", 2},
        // The second colleague changes the newest version then, the user's first check in.
        {"twice", 1, {}, {"one\ntwo\nthree\nfour\nFIVE\n", "ONE\ntwo\nTHREE\nfour\nfive\n"},
            "ONE\ntwo\nTHREE\nfour\nFIVE\n", 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/slipped%1.txt").arg(++n);
        const QString local = CheckedOut(path);
        for (const QByteArray& body : c.before)
            CheckInAs(m_id, QStringLiteral("bob"), body);
        ColleaguesCheckInDuringRequests(c.during);

        const int rc = CheckIn(path, local, c.keepCheckedOut);
        for (const auto& [text, kind] : m_output.lines)
            if (kind == 0)
                ADD_FAILURE() << text.toStdString();
        ASSERT_EQ(rc, 0) << message.toStdString();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        const std::vector<QByteArray> bodies = ServerBodies();
        EXPECT_EQ(bodies.back(), c.newest);
        EXPECT_EQ(ReadAll(local), c.newest);
        EXPECT_EQ(Requests(CmdCheckIn), c.checkIns);
        EXPECT_EQ(Requests(CmdCheckOut), c.keepCheckedOut != 0 ? 0 : c.checkIns - 1);
        EXPECT_TRUE(m_prompter.asked.empty());
        EXPECT_EQ(CheckedOutHere(), c.keepCheckedOut != 0);
        EXPECT_EQ(results[0].done, 1);
        const std::optional<CWorkingCopyBase> record = BaseRecord();
        if (c.keepCheckedOut != 0) {
            ASSERT_TRUE(record.has_value());
            EXPECT_TRUE(record->baseKnown);
            EXPECT_EQ(record->baseVersion, bodies.size());
            EXPECT_EQ(record->baseDigest, BodyDigest(c.newest));
            EXPECT_FALSE(record->sent);
        } else {
            EXPECT_FALSE(record.has_value()) << "the check out ended";
        }
        EXPECT_TRUE(HasLine(QStringLiteral("Check in files completed"), 1));
        EXPECT_TRUE(std::any_of(m_output.lines.begin(), m_output.lines.end(), [&](const auto& line) {
            return line.second == 1
                && line.first.endsWith(QStringLiteral("checked in again as version %1").arg(bodies.size()));
        })) << "the Output pane says what happened";
        Server().RemoveHandler(CmdDeltaBases);
        testserver::DispatchTable table;
        testserver::RegisterCheckInHandlers(table);
        Server().SetHandler(CmdDeltaBases, table[CmdDeltaBases]);
    }
}

// Where the slipped changes conflict with the user's and no program can merge them, the file does
// not end Completed: its line names the version whose changes the newest lacks, the copy keeps what
// was sent, checked out again though the check in released it, and its record says it is based on
// the version that holds it, so that nothing the user sent or the colleague made is lost.
TEST_F(CheckInSlippedVersionsTest, AConflictThatStopsTheMergeEndsTheFileNotCompleted)
{
    const QString path = QStringLiteral("$/Sample/conflict.txt");
    const QString local = CheckedOut(path);
    const QByteArray theirs = "One!\ntwo\nthree\nfour\nfive\n";
    ColleaguesCheckInDuringRequests({theirs});

    EXPECT_NE(CheckIn(path, local, 0), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
    EXPECT_EQ(results[0].done, 0) << "the newest version is not what a deploy should take";
    const QString text = results[0].message;
    EXPECT_TRUE(text.contains(QStringLiteral("version 2 was checked in by someone else")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("version 3, made of what you sent"))) << text.toStdString();
    EXPECT_FALSE(HasLine(QStringLiteral("Check in files completed"), 1));
    const std::vector<QByteArray> bodies = ServerBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[1], theirs);
    EXPECT_EQ(bodies[2], kYours);
    EXPECT_EQ(ReadAll(local), kYours);
    EXPECT_NE(WriteBits(local), 0u);
    EXPECT_TRUE(CheckedOutHere());
    EXPECT_EQ(Requests(CmdCheckIn), 1);
    const std::optional<CWorkingCopyBase> record = BaseRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->baseKnown);
    EXPECT_EQ(record->baseVersion, 3u);
    EXPECT_EQ(record->baseDigest, BodyDigest(kYours));
    EXPECT_EQ(record->checkedOutVersion, 3u);
}

// Where the repair was declined or could not finish, the copy keeps a note of the changes it lacks,
// and the next check in merges them in before it sends the copy (with the user's merge settings,
// asking where they ask): the colleague's lines reach the newest version, or the file fails again
// with a line naming the version, and nothing is sent without them. Alike for a copy edited since,
// and whether the first check in released the file or kept it checked out.
TEST_F(CheckInSlippedVersionsTest, TheNextCheckInMergesWhatADeclinedRepairLeftOut)
{
    const QByteArray clash = "One!\ntwo\nthree\nfour\nfive\n"; // the colleague's, against kYours
    const QByteArray apart = "one\ntwo\nthree\nfour\nFIVE\n"; // the colleague's, merging cleanly
    struct Case
    {
        const char* name;
        int keepCheckedOut;
        QByteArray theirs; // the colleague's version that slips in
        QByteArray firstProgram; // the merge program at the first check in ("": none)
        QByteArray edit; // the copy after the first check in ("": as it was)
        QByteArray secondProgram; // at the next check in
        QByteArray newest; // the newest version after it ("": the next check in fails too)
    };
    const QByteArray resolves = "printf 'ONE\\nOne!\\ntwo\\nthree\\nfour\\nfive\\n' > \"$4\"";
    const Case cases[] = {
        {"a conflict, then a program that resolves it", 0, clash, "", "", resolves,
            "ONE\nOne!\ntwo\nthree\nfour\nfive\n"},
        {"a program that failed, then the client's merge of an edited copy", 1, apart, "exit 1",
            "ONE\ntwo\nTHREE\nfour\nfive\n", "", "ONE\ntwo\nTHREE\nfour\nFIVE\n"},
        {"a conflict, and still no program", 1, clash, "", "", "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/declined%1.txt").arg(++n);
        const QString local = CheckedOut(path);
        ColleaguesCheckInDuringRequests({c.theirs});
        UseProgram(c.firstProgram);
        EXPECT_NE(CheckIn(path, local, c.keepCheckedOut), 0);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results[0].result, OperationResult::MergeFailed) << results[0].message.toStdString();
        ASSERT_EQ(ServerBodies().size(), 3u);
        std::optional<CWorkingCopyBase> record = BaseRecord();
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(record->lacking);
        EXPECT_EQ(record->lackingFrom, 1u);
        EXPECT_EQ(record->lackingFromDigest, BodyDigest(kBase));
        EXPECT_EQ(record->lackingVersion, 2u);
        EXPECT_EQ(record->lackingDigest, BodyDigest(c.theirs));

        if (!c.edit.isEmpty())
            WriteFile(local, c.edit);
        const QByteArray before = ReadAll(local);
        UseProgram(c.secondProgram);
        QFile::remove(ProgramRecord("base"));
        const int rc = CheckIn(path, local, 1);
        const std::vector<QByteArray> bodies = ServerBodies();
        ASSERT_EQ(results.size(), 1u);
        record = BaseRecord();
        ASSERT_TRUE(record.has_value());
        if (!c.secondProgram.isEmpty()) {
            EXPECT_EQ(ReadAll(ProgramRecord("base")), kBase)
                << "merged from what the first body was based on";
            EXPECT_EQ(ReadAll(ProgramRecord("theirs")), c.theirs);
        }
        if (c.newest.isEmpty()) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(results[0].result, OperationResult::MergeFailed);
            EXPECT_TRUE(
                results[0].message.contains(QStringLiteral("version 2 was checked in by someone else")))
                << results[0].message.toStdString();
            EXPECT_EQ(Requests(CmdCheckIn), 0) << "nothing is sent without the colleague's changes";
            EXPECT_EQ(bodies.size(), 3u);
            EXPECT_EQ(ReadAll(local), before);
            EXPECT_TRUE(record->lacking) << "the next check in tries again";
            EXPECT_TRUE(CheckedOutHere());
            continue;
        }
        EXPECT_EQ(rc, 0) << message.toStdString();
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        ASSERT_EQ(bodies.size(), 4u);
        EXPECT_EQ(bodies.back(), c.newest);
        EXPECT_EQ(ReadAll(local), c.newest);
        EXPECT_EQ(Requests(CmdCheckIn), 1);
        EXPECT_FALSE(record->lacking);
        EXPECT_EQ(record->baseVersion, 4u);
        EXPECT_EQ(record->baseDigest, BodyDigest(c.newest));
        EXPECT_TRUE(std::any_of(m_output.lines.begin(), m_output.lines.end(), [](const auto& line) {
            return line.second == 1 && line.first.endsWith(QStringLiteral("were merged into your copy"));
        })) << "the Output pane says what happened";
    }
}

// Nothing slipped in: the check in sends its body once and asks the server nothing more than it did
// (no version details, no fetch, no check out), nor the user anything.
TEST_F(CheckInSlippedVersionsTest, APlainCheckInAsksNothingMore)
{
    for (const int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        const QString path = QStringLiteral("$/Sample/plain%1.txt").arg(keep);
        const QString local = CheckedOut(path);
        ASSERT_EQ(CheckIn(path, local, keep), 0) << message.toStdString();
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(ServerBodies().back(), kYours);
        EXPECT_EQ(Requests(CmdDeltaBases), 1);
        EXPECT_EQ(Requests(CmdCheckIn), 1);
        EXPECT_EQ(Requests(CmdItemsVersionInfo), 1) << "the details the check in always asks for";
        EXPECT_EQ(Requests(CmdGetFiles), 0);
        EXPECT_EQ(Requests(CmdCheckOut), 0);
        EXPECT_TRUE(m_prompter.asked.empty());
    }
}

} // namespace
