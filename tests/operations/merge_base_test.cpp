// Which version the merges of check in and get start from, end to end through the progress runner
// against the loopback server: the version the working copy was based on when it was checked out,
// moved only by a get that writes the server's newest version into the copy.
#include "operations/operation_result_codes.h"
#include "working_copy_fixture.h"

namespace {

constexpr int32_t CmdGetFiles = 35;

class MergeBaseTest : public WorkingCopyFixture
{
protected:
    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        CDirectoryCache& cache = Session().GetDirectoryCache();
        COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample"), cache);
        ASSERT_TRUE(cache.SetWorkingFolder(QStringLiteral("$/Sample"), Work()));
        // The stand-in merge program keeps the base it was given and merges as diff3 does.
        UseMergeProgram("cat \"$1\" > '" + Record() + "'\ndiff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"",
            ClientOption::VisualMerge);
    }

    QByteArray Record() const { return QFile::encodeName(m_dir.filePath(QStringLiteral("program.base"))); }
    // The base the program was given, or "<missing>" when it did not run; the next run starts afresh.
    QByteArray TakeProgramBase()
    {
        const QByteArray base = ReadAll(QString::fromUtf8(Record()));
        QFile::remove(QString::fromUtf8(Record()));
        return base;
    }

    uint64_t AddVersions(const QString& path, const std::vector<QByteArray>& bodies)
    {
        const uint64_t id = AddFile(path, bodies.front());
        for (size_t i = 1; i < bodies.size(); ++i)
            CheckInAs(id, QStringLiteral("alice"), bodies[i]);
        return id;
    }

    void CheckInAs(uint64_t id, const QString& user, const QByteArray& body)
    {
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.CheckIn(id, body, user, QStringLiteral("a change of ") + user);
        });
    }

    static CGetOptions Options(int modifiedFileAction)
    {
        CGetOptions options;
        options.compareMode = 1; // files written now are newer than their versions: compare the bytes
        options.modifiedFileAction = modifiedFileAction;
        return options;
    }

    int CheckOut(const QString& path, const QString& local, int modifiedFileAction)
    {
        return m_runner->CheckOutFiles({path}, {0}, 0, {local}, 0, QString(), 0, Options(modifiedFileAction),
            cancelled, message, results);
    }

    int GetLatest(const QString& path, const QString& local, int modifiedFileAction)
    {
        return m_runner->GetFiles(
            {path}, {0}, 0, {local}, Options(modifiedFileAction), cancelled, message, results);
    }

    int CheckIn(const QString& path, const QString& local)
    {
        Server().ClearRecords();
        return m_runner->CheckInFiles({path}, {0}, 0, {local}, 0, 0, 1, 0, 1, 0, Answer::NotDecided,
            QStringLiteral("checked in"), cancelled, message, results);
    }

    QByteArray ServerBody(const QString& path)
    {
        QByteArray body;
        Server().EditRepository(
            [&](testserver::Repository& repo) { body = repo.FindPath(path)->Latest().body; });
        return body;
    }

    uint64_t ServerVersion(const QString& path)
    {
        uint64_t version = 0;
        Server().EditRepository(
            [&](testserver::Repository& repo) { version = repo.FindPath(path)->Latest().version; });
        return version;
    }

    int cancelled = 0;
    QString message;
    COperationResultArray results;
};

// Check out (the newest is version 3), History > Get version 1 over the checked-out copy, check in:
// the copy is based on version 3 still. With the server still at 3 version 1's text is checked in
// as it is; when another user checked in since, the merge starts from version 3.
TEST_F(MergeBaseTest, AnOlderVersionGotAfterTheCheckOutIsCheckedInAsTheUsersChoice)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray v3 = "ONE\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray bobs = "ONE\ntwo\nTHREE\nfour\nFIVE\n";
    struct Case
    {
        const char* name;
        bool movedOn; // bob checked in after the check out
        QByteArray tip; // the server's newest after the check in
        QByteArray programBase;
    };
    const Case cases[] = {
        {"the server did not move on", false, v1, "<missing>"},
        {"the server moved on", true, "one\ntwo\nTHREE\nfour\nfive\n", v3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/back%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("back%1.txt").arg(n));
        const uint64_t id = AddVersions(path, {v1, v2, v3});
        ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
        ASSERT_EQ(ReadAll(local), v3);
        ASSERT_EQ(m_runner->GetFile(path, id, 1, local, {}, 0, 0, 1, Options(ModifiedFileAction::Replace),
                      cancelled, message),
            0)
            << message.toStdString();
        ASSERT_EQ(ReadAll(local), v1);
        if (c.movedOn)
            CheckInAs(id, QStringLiteral("bob"), bobs);

        ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(TakeProgramBase(), c.programBase);
        EXPECT_EQ(ServerBody(path), c.tip);
        EXPECT_EQ(ServerVersion(path), c.movedOn ? 5u : 4u);
        EXPECT_EQ(ReadAll(local), c.tip);
        EXPECT_EQ(Requests(CmdGetFiles), c.movedOn ? 1 : 0);
    }
}

// A modified copy kept at check out is based on the version the client last wrote into it. Get with
// Merge merges the newest over that version, so the change checked in between stays; afterwards
// the copy is based on the newest, and the check in sends it without another merge.
TEST_F(MergeBaseTest, GetWithMergeOverACopyKeptAtCheckOutStartsFromTheKeptCopysVersion)
{
    const QByteArray base = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray yours = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray all = "ONE\ntwo\nTHREE\nfour\nFIVE\n";
    const QString path = QStringLiteral("$/Sample/kept.txt");
    const QString local = Work(QStringLiteral("kept.txt"));
    const uint64_t id = AddFile(path, base);
    ASSERT_EQ(GetLatest(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
    CheckInAs(id, QStringLiteral("alice"), "one\ntwo\nthree\nfour\nFIVE\n");
    WriteFile(local, yours);
    ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Skip), 0) << message.toStdString();
    ASSERT_EQ(ReadAll(local), yours);
    CheckInAs(id, QStringLiteral("alice"), "one\ntwo\nTHREE\nfour\nFIVE\n");

    ASSERT_EQ(GetLatest(path, local, ModifiedFileAction::Merge), 0) << message.toStdString();
    EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
    EXPECT_EQ(TakeProgramBase(), base);
    EXPECT_EQ(ReadAll(local), all);

    ASSERT_EQ(CheckIn(path, local), 0) << results[0].message.toStdString();
    EXPECT_EQ(TakeProgramBase(), QByteArray("<missing>"));
    EXPECT_EQ(Requests(CmdGetFiles), 0);
    EXPECT_EQ(ServerBody(path), all);
}

} // namespace
