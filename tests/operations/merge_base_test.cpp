// Which version the merges of check in and get start from, end to end through the progress runner
// against the loopback server: the version the working copy was based on when it was checked out,
// moved only by a get that writes the server's newest version into the copy, and known by content.
// Where it is not known, nothing is merged, skipped or sent without the user.
#include "operations/operation_result_codes.h"
#include "working_copy_fixture.h"
#include "workspace/shelved_copy_bases.h"
#include "workspace/working_copy_bases.h"

#include <QDateTime>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

constexpr int32_t CmdGetFiles = 35;
constexpr int32_t CmdCheckIn = 40;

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

    int CheckIn(const QString& path, const QString& local, int keepCheckedOut = 0,
        int unchangedOption = Answer::NotDecided)
    {
        Server().ClearRecords();
        return m_runner->CheckInFiles({path}, {0}, 0, {local}, keepCheckedOut, 0, 1, 0, 1, 0, unchangedOption,
            QStringLiteral("checked in"), cancelled, message, results);
    }

    // History > Get of one version into the working copy, replacing it.
    int GetVersion(const QString& path, uint64_t id, uint64_t version, const QString& local)
    {
        return m_runner->GetFile(
            path, id, 1, local, {}, 0, 0, version, Options(ModifiedFileAction::Replace), cancelled, message);
    }

    QString BasesFile()
    {
        return CWorkingCopyBases::PathBesideCache(Session().GetDirectoryCache().GetCacheFilePath());
    }

    // Shelves the file (its check out undone, the copy replaced by the server's version).
    void Shelve(const QString& name, const QString& path, const QString& local)
    {
        ASSERT_EQ(m_runner->ShelveFiles(name, {path}, {local}, {}, QString(), 0, 0, 1, 2, 1, 0, 1, 0,
                      cancelled, message, results),
            0)
            << message.toStdString();
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results[0].result, 0) << results[0].message.toStdString();
    }

    // The user's shelveset of that name as the server lists it now.
    CShelvesetRecord Listed(const QString& name)
    {
        CShelvesetRecordArray shelvesets;
        int c = 0;
        QString m;
        EXPECT_EQ(Session().CClientSession::GetShelvesets(QStringLiteral("admin"), shelvesets, c, m), 0)
            << m.toStdString();
        for (const CShelvesetRecord& s : shelvesets)
            if (s.name == name)
                return s;
        ADD_FAILURE() << "no shelveset " << name.toStdString();
        return {};
    }

    // Unshelves the listed files into local, replacing what is there.
    void Unshelve(const CShelvesetRecord& parked, const QString& local)
    {
        ASSERT_EQ(parked.items.size(), 1u);
        ASSERT_EQ(m_runner->UnshelveFiles(parked.shelvesetId, parked.items, {{parked.items[0].value1, local}},
                      0, ModifiedFileAction::Replace, 1, 0, 0, cancelled, message, results),
            0)
            << message.toStdString();
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results[0].result, 0) << results[0].message.toStdString();
    }

    QByteArray ServerBody(const QString& path)
    {
        QByteArray body;
        Server().EditRepository(
            [&](testserver::Repository& repo) { body = repo.FindPath(path)->Latest().body; });
        return body;
    }

    // Drops every version after the given one and their History rows, and lists the roll back in the
    // History, as the server's roll back does.
    void RollBack(uint64_t id, uint64_t version)
    {
        Server().EditRepository([&](testserver::Repository& repo) {
            std::erase_if(repo.Find(id)->versions,
                [version](const testserver::ItemVersion& v) { return v.version > version; });
            std::erase_if(repo.history, [&](const testserver::HistoryRecord& h) {
                return h.itemId == id && h.version > version && h.actionCode != testserver::actions::Label;
            });
            repo.AddHistory(id, version, testserver::actions::Rollback, QStringLiteral("Rolled back"),
                QStringLiteral("bob"), QString());
        });
    }

    QByteArray ServerBodyAt(const QString& path, uint64_t version)
    {
        QByteArray body = "<no such version>";
        Server().EditRepository([&](testserver::Repository& repo) {
            for (const testserver::ItemVersion& v : repo.FindPath(path)->versions)
                if (v.version == version)
                    body = v.body;
        });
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

// A modified copy kept at check out holds changes to a version the client knows by number alone.
// Get with Merge leaves the merge to the user: the program opens on the version the check out started
// from, and what the user merged there is taken once the user says the merge was completed. Afterwards
// the copy is based on the newest, and the check in sends it without another merge.
TEST_F(MergeBaseTest, GetWithMergeOverACopyKeptAtCheckOutLeavesTheMergeToTheUser)
{
    const QByteArray base = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray yours = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray all = "ONE\ntwo\nTHREE\nfour\nFIVE\n";
    const QString usersMerge = m_dir.filePath(QStringLiteral("users-merge"));
    WriteFile(usersMerge, all);
    UseMergeProgram("cat \"$1\" > '" + Record() + "'\ncat '" + QFile::encodeName(usersMerge) + "' > \"$4\"",
        ClientOption::VisualMerge);
    const QString path = QStringLiteral("$/Sample/kept.txt");
    const QString local = Work(QStringLiteral("kept.txt"));
    const uint64_t id = AddFile(path, base);
    ASSERT_EQ(GetLatest(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
    CheckInAs(id, QStringLiteral("alice"), "one\ntwo\nthree\nfour\nFIVE\n");
    WriteFile(local, yours);
    ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Skip), 0) << message.toStdString();
    ASSERT_EQ(ReadAll(local), yours);
    CheckInAs(id, QStringLiteral("alice"), "one\ntwo\nTHREE\nfour\nFIVE\n");
    m_prompter.answers = {{Answer::Yes, 0}};

    ASSERT_EQ(GetLatest(path, local, ModifiedFileAction::Merge), 0) << message.toStdString();
    EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
    EXPECT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(TakeProgramBase(), QByteArray("one\ntwo\nthree\nfour\nFIVE\n"));
    EXPECT_EQ(ReadAll(local), all);

    ASSERT_EQ(CheckIn(path, local), 0) << results[0].message.toStdString();
    EXPECT_EQ(TakeProgramBase(), QByteArray("<missing>"));
    EXPECT_EQ(Requests(CmdGetFiles), 0);
    EXPECT_EQ(ServerBody(path), all);
}

// The record of the copy's base does not know the server's newest version by content: after a roll
// back gave the numbers out again, or with a base damaged to a number the server never had. The
// merge is left to the user (the program opens on a version both sides descend from: the version
// rolled back to, else the one the check out started from, and merges nothing by itself); here the
// user closes it without a merge, so the item fails, nothing is sent, and the other user's version
// stays the newest.
TEST_F(MergeBaseTest, ABaseTheServerNoLongerHoldsAsRecordedIsNeverTakenForTheNewest)
{
    UseMergeProgram("cat \"$1\" > '" + Record() + "'", ClientOption::VisualMerge);
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray v3 = "ONE\nTWO\nthree\nfour\nfive\n";
    const QByteArray yours = "ONE\nTWO\nthree\nfour\nfive!\n";
    struct Case
    {
        const char* name;
        // What happens on the server once the user checked in v2 and v3 keeping the file checked out.
        std::function<void(uint64_t id)> meanwhile;
        QByteArray tip; // bob's, the server's newest afterwards
        uint64_t tipVersion;
        uint64_t common; // the version the program starts from
    };
    const Case cases[] = {
        {"rolled back to 1, one check in",
            [this](uint64_t id) {
                RollBack(id, 1);
                CheckInAs(id, QStringLiteral("bob"), "one\ntwo\nthree\nFOUR\nfive\n");
            },
            "one\ntwo\nthree\nFOUR\nfive\n", 2, 1},
        {"rolled back to 2, checked in past the base",
            [this](uint64_t id) {
                RollBack(id, 2);
                CheckInAs(id, QStringLiteral("bob"), "ONE\ntwo\nTHREE\nfour\nfive\n");
                CheckInAs(id, QStringLiteral("bob"), "ONE\ntwo\nTHREE\nFOUR\nfive\n");
            },
            "ONE\ntwo\nTHREE\nFOUR\nfive\n", 4, 2},
        {"rolled back to 2, one check in taking the base's number",
            [this](uint64_t id) {
                RollBack(id, 2);
                CheckInAs(id, QStringLiteral("bob"), "ONE\ntwo\nTHREE\nfour\nfive\n");
            },
            "ONE\ntwo\nTHREE\nfour\nfive\n", 3, 2},
        {"the record's base damaged to a huge number",
            [this](uint64_t id) {
                QString error;
                ASSERT_TRUE(CWorkingCopyBases(BasesFile())
                                .Change(
                                    [id](CWorkingCopyBases::Records& records) {
                                        records[id].baseVersion = std::numeric_limits<uint64_t>::max() / 2;
                                    },
                                    error))
                    << error.toStdString();
                CheckInAs(id, QStringLiteral("bob"), "ONE\nTWO\nthree\nFOUR\nfive\n");
            },
            "ONE\nTWO\nthree\nFOUR\nfive\n", 4, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/rolled%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("rolled%1.txt").arg(n));
        const uint64_t id = AddFile(path, v1);
        ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
        for (const QByteArray& body : {v2, v3}) {
            WriteFile(local, body);
            ASSERT_EQ(CheckIn(path, local, 1), 0) << message.toStdString();
            ASSERT_EQ(results[0].result, 0) << results[0].message.toStdString();
        }
        ASSERT_EQ(ServerVersion(path), 3u);
        const QByteArray common = ServerBodyAt(path, c.common);
        c.meanwhile(id);
        WriteFile(local, yours);

        CheckIn(path, local);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed) << results[0].message.toStdString();
        EXPECT_EQ(TakeProgramBase(), common);
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), c.tip);
        EXPECT_EQ(ServerVersion(path), c.tipVersion);
        EXPECT_EQ(ReadAll(local), yours);
    }
}

// A checked-out copy whose base the client may have no record of by content (checked out by another
// client program, an unshelve, a check out whose body a cancel stopped, the record file lost): going
// back to version 1 and checking it in either sends version 1, or the item fails and says why. It
// never ends "Completed" with version 1 merged away.
TEST_F(MergeBaseTest, GoingBackToAnOldVersionOfACopyWithoutARecordIsNeverMergedAway)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray v3 = "ONE\ntwo\nthree\nfour\nFIVE\n";
    using Road = std::function<void(const QString& path, uint64_t id, const QString& local)>;
    struct Case
    {
        const char* name;
        Road checkOut;
    };
    const Case cases[] = {
        {"another client's check out",
            [this](const QString&, uint64_t id, const QString& local) {
                CheckOutOnServer(id, QStringLiteral("admin"), false, Session().GetComputerName());
                Server().EditRepository(
                    [&](testserver::Repository& repo) { repo.checkOuts.back().localPath = local; });
                WriteFile(local, "ONE\ntwo\nthree\nfour\nFIVE\n");
            }},
        {"an unshelve",
            [this](const QString& path, uint64_t, const QString& local) {
                ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
                ASSERT_EQ(m_runner->ShelveFiles(QStringLiteral("parked ") + path, {path}, {local}, {},
                              QString(), 0, 0, 1, 2, 1, 0, 1, 0, cancelled, message, results),
                    0)
                    << message.toStdString();
                CShelvesetRecordArray shelvesets;
                int c = 0;
                QString m;
                ASSERT_EQ(
                    Session().CClientSession::GetShelvesets(QStringLiteral("admin"), shelvesets, c, m), 0);
                const auto parked = std::find_if(shelvesets.begin(), shelvesets.end(),
                    [&](const CShelvesetRecord& s) { return s.name == QStringLiteral("parked ") + path; });
                ASSERT_NE(parked, shelvesets.end());
                ASSERT_EQ(parked->items.size(), 1u);
                ASSERT_EQ(m_runner->UnshelveFiles(parked->shelvesetId, parked->items,
                              {{parked->items[0].value1, local}}, 0, ModifiedFileAction::Replace, 1, 0, 0,
                              cancelled, message, results),
                    0)
                    << message.toStdString();
            }},
        {"a check out whose body a cancel stopped",
            [this](const QString& path, uint64_t, const QString& local) {
                Session().cancelOn = QStringLiteral("Checking out files on server completed");
                CheckOut(path, local, ModifiedFileAction::Ask);
                Session().cancelOn.clear();
                ASSERT_EQ(results.size(), 1u);
                ASSERT_NE(results[0].result, 0);
            }},
        {"the record file lost",
            [this](const QString& path, uint64_t, const QString& local) {
                ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
                ASSERT_TRUE(QFile::remove(BasesFile()));
            }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/old%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("old%1.txt").arg(n));
        const uint64_t id = AddVersions(path, {v1, v2, v3});
        c.checkOut(path, id, local);
        ASSERT_TRUE(ServerCheckOut(id, QStringLiteral("admin")).has_value());
        ASSERT_EQ(GetVersion(path, id, 1, local), 0) << message.toStdString();
        ASSERT_EQ(ReadAll(local), v1);
        TakeProgramBase();

        m_output.lines.clear();
        CheckIn(path, local, 0, Answer::No);
        ASSERT_EQ(results.size(), 1u);
        if (results[0].result == 0) {
            EXPECT_EQ(ServerBody(path), v1);
            EXPECT_EQ(ServerVersion(path), 4u);
        } else {
            EXPECT_TRUE(HasLine(results[0].message, 0)) << results[0].message.toStdString();
            EXPECT_EQ(ServerBody(path), v3);
            EXPECT_TRUE(ServerCheckOut(id, QStringLiteral("admin")).has_value());
            EXPECT_EQ(ReadAll(local), v1);
        }
    }
}

// A change made on version 1 is shelved (the check out undone), bob checks in version 2, the change is
// unshelved with Replace and checked in: it is merged over version 1, the version it was made on, so
// bob's line stays. That holds whenever the shelveset list was read, and for a shelveset this client
// has no record of (made on another computer), whose listed version is known by the digest the
// server gives for it. A change kept at check out over an older copy was not known by content when
// it was shelved: the merge is left to the user, the program opening on the version the check out
// started from, and a result that drops bob's change is asked about. With nobody else changing the
// file, nothing asks.
TEST_F(MergeBaseTest, AnUnshelvedChangeIsMergedOverTheVersionItWasMadeOn)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray yours = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray bobs = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray merged = "ONE\ntwo\nthree\nfour\nFIVE\n";
    enum class Road { CheckedOut, KeptAtCheckOut };
    enum class Bob { None, BeforeTheList, AfterTheList, BeforeTheCheckOut };
    struct Case
    {
        const char* name;
        Road road;
        Bob bob;
        bool recordsLost; // the client's records of its shelved copies
        int result;
        QByteArray programBase;
        QByteArray tip;
    };
    const Case cases[] = {
        {"list read after bob's check in", Road::CheckedOut, Bob::BeforeTheList, false, 0, v1, merged},
        {"list read before bob's check in", Road::CheckedOut, Bob::AfterTheList, false, 0, v1, merged},
        {"shelved on another computer", Road::CheckedOut, Bob::BeforeTheList, true, 0, v1, merged},
        {"nobody else", Road::CheckedOut, Bob::None, false, 0, "<missing>", yours},
        {"kept at check out over version 1", Road::KeptAtCheckOut, Bob::BeforeTheCheckOut, false,
            OperationResult::MergeFailed, bobs, bobs},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/parked%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("parked%1.txt").arg(n));
        const QString name = QStringLiteral("parked %1").arg(n);
        const uint64_t id = AddFile(path, v1);
        if (c.road == Road::KeptAtCheckOut) {
            ASSERT_EQ(GetLatest(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
            CheckInAs(id, QStringLiteral("bob"), bobs);
            WriteFile(local, yours);
            ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Skip), 0) << message.toStdString();
        } else {
            ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
            WriteFile(local, yours);
        }
        ASSERT_NO_FATAL_FAILURE(Shelve(name, path, local));
        ASSERT_FALSE(ServerCheckOut(id, QStringLiteral("admin")).has_value());
        if (c.bob == Bob::BeforeTheList)
            CheckInAs(id, QStringLiteral("bob"), bobs);
        const CShelvesetRecord parked = Listed(name);
        if (c.bob == Bob::AfterTheList)
            CheckInAs(id, QStringLiteral("bob"), bobs);
        if (c.recordsLost)
            QFile::remove(
                CShelvedCopyBases::PathBesideCache(Session().GetDirectoryCache().GetCacheFilePath()));
        ASSERT_NO_FATAL_FAILURE(Unshelve(parked, local));
        ASSERT_EQ(ReadAll(local), yours);
        m_prompter.asked.clear();

        CheckIn(path, local);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, c.result) << results[0].message.toStdString();
        EXPECT_EQ(TakeProgramBase(), c.programBase);
        EXPECT_EQ(ServerBody(path), c.tip);
        EXPECT_EQ(m_prompter.asked.size(), c.road == Road::KeptAtCheckOut ? 1u : 0u);
    }
}

// A copy got at version 1, checked out once others checked in versions 2 and 3, with a Cancel that
// stopped the body, then edited: it holds the user's changes to version 1, not to the version
// checked out. The check in merges the newer versions into it, or leaves the merge to the user (the
// program opens on the version the check out started from; here the result drops their changes, the
// question about it is not answered Yes, and the item fails).
TEST_F(MergeBaseTest, AnOldCopyEditedAfterACheckOutWhoseBodyACancelStoppedIsNotSentOverNewerVersions)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v3 = "ONE\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray yours = "one\ntwo\nthree!\nfour\nfive\n";
    const QString path = QStringLiteral("$/Sample/stale.txt");
    const QString local = Work(QStringLiteral("stale.txt"));
    const uint64_t id = AddFile(path, v1);
    ASSERT_EQ(GetLatest(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
    CheckInAs(id, QStringLiteral("alice"), "one\ntwo\nthree\nfour\nFIVE\n");
    CheckInAs(id, QStringLiteral("alice"), v3);
    Session().cancelOn = QStringLiteral("Checking out files on server completed");
    CheckOut(path, local, ModifiedFileAction::Ask);
    Session().cancelOn.clear();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_NE(results[0].result, 0);
    ASSERT_TRUE(ServerCheckOut(id, QStringLiteral("admin")).has_value());
    ASSERT_EQ(ReadAll(local), v1);
    ASSERT_TRUE(QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner));
    WriteFile(local, yours);

    CheckIn(path, local);
    ASSERT_EQ(results.size(), 1u);
    if (results[0].result == 0) {
        EXPECT_EQ(ServerBody(path), QByteArray("ONE\ntwo\nthree!\nfour\nFIVE\n"));
    } else {
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed) << results[0].message.toStdString();
        EXPECT_EQ(Requests(CmdCheckIn), 0);
        EXPECT_EQ(ServerBody(path), v3);
        EXPECT_EQ(ReadAll(local), yours);
    }
}

// History > Get of the version that is the server's newest, asked for by its number, moves the base
// like a get of the latest: an edit inside the lines that version changed is the user's and is
// checked in as it is, never merged away.
TEST_F(MergeBaseTest, AGetOfTheNewestVersionByNumberMovesTheBase)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray edited = "one\ntwo\nthree\nfour\nfive\n"; // the user puts line five back
    const QString path = QStringLiteral("$/Sample/newest.txt");
    const QString local = Work(QStringLiteral("newest.txt"));
    const uint64_t id = AddFile(path, v1);
    ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
    CheckInAs(id, QStringLiteral("alice"), v2);
    ASSERT_EQ(GetVersion(path, id, 2, local), 0) << message.toStdString();
    ASSERT_EQ(ReadAll(local), v2);
    WriteFile(local, edited);

    ASSERT_EQ(CheckIn(path, local, 0, Answer::No), 0) << message.toStdString();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
    EXPECT_EQ(TakeProgramBase(), QByteArray("<missing>"));
    EXPECT_EQ(ServerVersion(path), 3u);
    EXPECT_EQ(ServerBody(path), edited);
    EXPECT_EQ(ReadAll(local), edited);
}

// A checked-out copy with no record of its base (checked out before the client kept them) is taken
// as based on the server's newest version only where the control file proves it: the check out
// wrote that version there and nobody checked in since. A number a roll back gave out again does
// not prove it: the check out wrote the version before the one that now has its number, and the
// merge starts from the version rolled back to.
TEST_F(MergeBaseTest, ACopyWithoutARecordIsBasedOnTheNewestOnlyWhereTheControlFileProvesIt)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray bobs = "one\ntwo\nTHREE\nfour\nfive\n";
    const QByteArray edited = "ONE\ntwo\nthree\nfour\nfive\n";
    struct Case
    {
        const char* name;
        std::function<void(uint64_t id)> meanwhile;
        QByteArray programBase;
        QByteArray tip;
    };
    const Case cases[] = {
        {"nobody checked in", [](uint64_t) {}, "<missing>", edited},
        {"rolled back to 1 and checked in as 2 again",
            [this, &bobs](uint64_t id) {
                RollBack(id, 1);
                CheckInAs(id, QStringLiteral("bob"), bobs);
            },
            v1, bobs},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/unrecorded%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("unrecorded%1.txt").arg(n));
        const uint64_t id = AddVersions(path, {v1, v2});
        ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
        QString error;
        ASSERT_TRUE(CWorkingCopyBases(BasesFile())
                        .Change([id](CWorkingCopyBases::Records& records) { records.erase(id); }, error))
            << error.toStdString();
        c.meanwhile(id);
        WriteFile(local, edited);
        TakeProgramBase();

        CheckIn(path, local);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(TakeProgramBase(), c.programBase);
        EXPECT_EQ(ServerBody(path), c.tip);
        if (c.tip == edited)
            EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        else
            EXPECT_EQ(ReadAll(local), edited);
    }
}

// With "Compare Files by: Time" a copy the user edited after a colleague's check in looks unchanged
// by its date. Its base is taken from its bytes, never from the date: a check out that keeps it
// does not know its base, and a get that leaves it does not move the base. The check in then
// merges the colleague's change, or the program opens on the version the check out started from and
// a result without the colleague's change is asked about; it never sends the copy over the
// colleague's version as it stands.
TEST_F(MergeBaseTest, ACopyThatLooksUnchangedByItsDateIsNotTakenForTheNewest)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray edited = "ONE\ntwo\nthree\nfour\nfive\n";
    CGetOptions byTime;
    byTime.compareMode = 0;
    byTime.fileTimeMode = 0;
    byTime.modifiedFileAction = ModifiedFileAction::Ask;
    struct Case
    {
        const char* name;
        bool checkOutFirst; // checked out before the colleague's check in, else after it
        QByteArray programBase; // what the merge program was given as the common version
        QByteArray tip; // the server's newest afterwards
    };
    const Case cases[] = {
        {"a writable copy checked out after the colleague's check in", false, v2, v2},
        {"Get Latest of a checked-out copy", true, v1, "ONE\ntwo\nthree\nfour\nFIVE\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/dated%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("dated%1.txt").arg(n));
        const uint64_t id = AddFile(path, v1);
        const auto checkOut = [&] {
            ASSERT_EQ(m_runner->CheckOutFiles(
                          {path}, {0}, 0, {local}, 0, QString(), 0, byTime, cancelled, message, results),
                0)
                << message.toStdString();
            ASSERT_EQ(results[0].result, 0) << results[0].message.toStdString();
        };
        if (c.checkOutFirst)
            ASSERT_NO_FATAL_FAILURE(checkOut());
        else
            ASSERT_EQ(m_runner->GetFiles({path}, {0}, 0, {local}, byTime, cancelled, message, results), 0);
        CheckInAs(id, QStringLiteral("alice"), v2);
        WriteFile(local, edited);
        // Edited after the check in, whatever the clocks' resolution.
        QFile copy(local);
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            copy.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
        copy.close();
        if (c.checkOutFirst)
            ASSERT_EQ(m_runner->GetFiles({path}, {0}, 0, {local}, byTime, cancelled, message, results), 0);
        else
            ASSERT_NO_FATAL_FAILURE(checkOut());
        ASSERT_EQ(ReadAll(local), edited) << "kept: its date says it is the newest";
        TakeProgramBase();

        Server().ClearRecords();
        m_runner->CheckInFiles({path}, {0}, 0, {local}, 0, 0, 0, 0, 1, 0, Answer::NotDecided,
            QStringLiteral("checked in"), cancelled, message, results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(TakeProgramBase(), c.programBase);
        EXPECT_EQ(ServerBody(path), c.tip);
        if (c.tip == v2) {
            EXPECT_NE(results[0].result, 0);
            EXPECT_EQ(ReadAll(local), edited);
        } else {
            EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        }
    }
}

// Check out, another user checks in, the user edits the copy, and Get Latest with Replace where the
// record of the copies' bases cannot be written: the copy is not written over, since its record
// would name the version it was based on before; the item fails with the reason.
TEST_F(MergeBaseTest, AGetWithReplaceLeavesACheckedOutCopyWhoseNewBaseCannotBeRecorded)
{
    const QString path = QStringLiteral("$/Sample/unrecorded.txt");
    const QString local = Work(QStringLiteral("unrecorded.txt"));
    const QByteArray edited = "one!\n";
    const uint64_t id = AddFile(path, "one\n");
    ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
    CheckInAs(id, QStringLiteral("alice"), "one\nTWO\n");
    WriteFile(local, edited);
    // A folder where the record's lock file goes.
    const QString lock = BasesFile() + QStringLiteral(".lck");
    QFile::remove(lock);
    ASSERT_TRUE(QDir().mkpath(lock)) << lock.toStdString();

    EXPECT_NE(GetLatest(path, local, ModifiedFileAction::Replace), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].result, 0);
    EXPECT_TRUE(results[0].message.contains(QStringLiteral("could not be written")))
        << results[0].message.toStdString();
    EXPECT_EQ(ReadAll(local), edited);
}

} // namespace
