// Which version the merges of check in and get start from, end to end through the progress runner
// against the loopback server: the version the working copy was based on when it was checked out,
// moved only by a get that writes the server's newest version into the copy, and known by content.
// Where it is not known, nothing is merged, skipped or sent without the user.
#include "base_records.h"
#include "operations/merge_bases.h"
#include "operations/operation_result_codes.h"
#include "working_copy_fixture.h"
#include "workspace/shelved_copy_bases.h"
#include "workspace/working_copy_bases.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <limits>

#include <unistd.h>

namespace {

using testserver::Fault;

constexpr int32_t CmdGetFiles = 35;
constexpr int32_t CmdCheckInStart = 39;
constexpr int32_t CmdCheckIn = 40;

// The texts of a copy checked out without a record of its base: versions 1 and 2, bob's check in
// over version 1 after a roll back, and the user's edit of the copy.
namespace unrecorded {
const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
const QByteArray bobs = "one\ntwo\nTHREE\nfour\nfive\n";
const QByteArray edited = "ONE\ntwo\nthree\nfour\nfive\n";
} // namespace unrecorded

class MergeBaseTest : public WorkingCopyFixture
{
protected:
    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(MapSampleToWork());
        UseStandInMergeProgram();
    }

    // The stand-in merge program keeps the base it was given and merges as diff3 does.
    void UseStandInMergeProgram()
    {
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

    static CGetOptions Options(int modifiedFileAction)
    {
        CGetOptions options;
        options.compareMode = 1; // files written now are newer than their versions: compare the bytes
        options.modifiedFileAction = modifiedFileAction;
        return options;
    }

    // "Compare Files by: Time", the copies stamped when written, a modified copy asked about.
    static CGetOptions ByTime()
    {
        CGetOptions options;
        options.compareMode = 0;
        options.fileTimeMode = 0;
        options.modifiedFileAction = ModifiedFileAction::Ask;
        return options;
    }

    int CheckOut(const QString& path, const QString& local, int modifiedFileAction)
    {
        return CheckOut(path, local, Options(modifiedFileAction));
    }

    int CheckOut(const QString& path, const QString& local, const CGetOptions& options)
    {
        return m_runner->CheckOutFiles(
            {path}, {0}, 0, {local}, 0, QString(), 0, options, cancelled, message, results);
    }

    int GetLatest(const QString& path, const QString& local, int modifiedFileAction)
    {
        return GetLatest(path, local, Options(modifiedFileAction));
    }

    int GetLatest(const QString& path, const QString& local, const CGetOptions& options)
    {
        return m_runner->GetFiles({path}, {0}, 0, {local}, options, cancelled, message, results);
    }

    int CheckIn(const QString& path, const QString& local, int keepCheckedOut = 0,
        int unchangedOption = Answer::NotDecided, int compareMode = 1)
    {
        Server().ClearRecords();
        return m_runner->CheckInFiles({path}, {0}, 0, {local}, keepCheckedOut, 0, compareMode, 0, 1, 0,
            unchangedOption, QStringLiteral("checked in"), cancelled, message, results);
    }

    // A check in that compares the copy with the server's version by its date.
    int CheckInByTime(const QString& path, const QString& local)
    {
        return CheckIn(path, local, 0, Answer::NotDecided, 0);
    }

    // A check out that stamps the fetched copy (and its control file entry) by fileTimeMode.
    int CheckOutStamped(const QString& path, const QString& local, int fileTimeMode)
    {
        CGetOptions options = Options(ModifiedFileAction::Ask);
        options.fileTimeMode = fileTimeMode;
        return CheckOut(path, local, options);
    }

    // Writes edited into the copy, dated after any check in whatever the clocks' resolution.
    static void EditLater(const QString& local, const QByteArray& edited)
    {
        WriteFile(local, edited);
        QFile copy(local);
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            copy.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    }

    // The client starts a session again on this connection, as after a restart.
    void StartSessionAgain()
    {
        ASSERT_NO_FATAL_FAILURE(StartSession());
        ASSERT_NO_FATAL_FAILURE(MapSampleToWork());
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

    QString ShelvedBasesFile()
    {
        return CShelvedCopyBases::PathBesideCache(Session().GetDirectoryCache().GetCacheFilePath());
    }

    // Drops the record of the copy's base, as a client that kept none would have it.
    void ForgetBase(uint64_t id)
    {
        QString error;
        ASSERT_TRUE(CWorkingCopyBases(BasesFile())
                        .Change([id](CWorkingCopyBases::Records& records) { records.erase(id); }, error))
            << error.toStdString();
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

    // A copy left under another name: the names its item gets on the server in turn, each with %1
    // for the case's number.
    struct LeftUnderAnotherNameCase
    {
        const char* name;
        QStringList renames;
    };

    // Renames the item at path on the server through the names in turn, with %1 filled in by n: the
    // item's path after the last, or an empty one where a rename failed.
    QString RenameInTurn(const QString& path, const QStringList& names, int n)
    {
        QString now = path;
        for (const QString& name : names) {
            const QString newName = name.arg(n);
            if (m_runner->RenameFile(now, 0, 0, newName, cancelled, message) != 0) {
                ADD_FAILURE() << message.toStdString();
                return {};
            }
            now = QStringLiteral("$/Sample/") + newName;
        }
        return now;
    }

    struct UnrecordedCase
    {
        const char* name;
        int fileTimeMode; // how the check out stamped the copy
        bool rolledBack; // rolled back to 1 and checked in as 2 again by bob
        QByteArray programBase; // "<missing>": the merge program did not run
        QByteArray tip; // the server's newest after the check in
    };

    // Versions 1 and 2 of the file name, checked out stamped by the case's fileTimeMode, its record of
    // the copy's base dropped, rolled back as the case says, the copy edited and checked in: the merge
    // program was given the case's base, and the server's newest is its tip; a check in that sends the
    // edit succeeds, else the edit stays in the copy.
    void CheckInWithoutARecord(const UnrecordedCase& c, const QString& name)
    {
        using namespace unrecorded;
        const QString path = QStringLiteral("$/Sample/") + name;
        const QString local = Work(name);
        const uint64_t id = AddVersions(path, {v1, v2});
        ASSERT_EQ(CheckOutStamped(path, local, c.fileTimeMode), 0) << message.toStdString();
        ASSERT_NO_FATAL_FAILURE(ForgetBase(id));
        if (c.rolledBack) {
            RollBack(id, 1);
            CheckInAs(id, QStringLiteral("bob"), bobs);
        }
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
        ASSERT_EQ(GetVersion(path, id, 1, local), 0) << message.toStdString();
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
// Get with Merge leaves the merge to the user: the program opens on no common version (the copy does
// not descend from the version the check out started from), and what the user merged there is taken
// once the user says the merge was completed. Afterwards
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
    EXPECT_EQ(TakeProgramBase(), QByteArray()) << "no common version";
    EXPECT_EQ(ReadAll(local), all);

    ASSERT_EQ(CheckIn(path, local), 0) << results[0].message.toStdString();
    EXPECT_EQ(TakeProgramBase(), QByteArray("<missing>"));
    EXPECT_EQ(Requests(CmdGetFiles), 0);
    EXPECT_EQ(ServerBody(path), all);
}

// The record of the copy's base does not know the server's newest version by content: after a roll
// back gave the numbers out again, or with a base damaged to a number the server never had. The
// merge is left to the user (the program opens on a version the record proves both sides descend
// from, the version rolled back to below the recorded base, else on none, and merges nothing by
// itself); here the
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
        uint64_t common; // the version the program starts from (0: none, an empty file)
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
            "ONE\nTWO\nthree\nFOUR\nfive\n", 4, 0},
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
        const QByteArray common = c.common != 0 ? ServerBodyAt(path, c.common) : QByteArray();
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
                const QString name = QStringLiteral("parked ") + path;
                ASSERT_NO_FATAL_FAILURE(Shelve(name, path, local));
                ASSERT_NO_FATAL_FAILURE(Unshelve(Listed(name), local));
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
// bob's line stays. That holds whenever the shelveset list was read. A shelveset this client has no
// record of (made on another computer), and a change kept at check out over an older copy (not
// known by content when it was shelved), have a base not known: the merge is left to the user, the
// program opening on no common version (not on the version the check out started from, which the
// copy does not descend from), and its result is asked about. With nobody else changing the file,
// nothing asks.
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
        {"shelved on another computer", Road::CheckedOut, Bob::BeforeTheList, true,
            OperationResult::MergeFailed, "", bobs},
        {"nobody else", Road::CheckedOut, Bob::None, false, 0, "<missing>", yours},
        {"kept at check out over version 1", Road::KeptAtCheckOut, Bob::BeforeTheCheckOut, false,
            OperationResult::MergeFailed, "", bobs},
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
            QFile::remove(ShelvedBasesFile());
        ASSERT_NO_FATAL_FAILURE(Unshelve(parked, local));
        ASSERT_EQ(ReadAll(local), yours);
        m_prompter.asked.clear();

        CheckIn(path, local);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, c.result) << results[0].message.toStdString();
        EXPECT_EQ(TakeProgramBase(), c.programBase);
        EXPECT_EQ(ServerBody(path), c.tip);
        // With no common version the stand-in program (diff3) finds both sides in conflict and ends
        // with exit code 1, as a program closed unfinished: the file fails with no question.
        EXPECT_EQ(m_prompter.asked.size(), c.result != 0 && !c.programBase.isEmpty() ? 1u : 0u);
    }
}

// A change made on version 1 and shelved without this client's record of the shelved body: on another
// computer (the shelveset as that client's shelve leaves it on the server), or here with the write of
// the record failing (a link in its place). Bob checks in version 2, and the change is unshelved,
// which checks the file out at bob's version, and checked in. Nothing proves which version the copy
// descends from, so the merge program starts from no common version (an empty file; the Output pane
// says so), never from the unshelve's own check out, bob's version: over that, bob's line reads as
// the user's deletion and a merge takes the copy whole. The user merges both and says Yes.
TEST_F(MergeBaseTest, AnUnshelvedCopyWithoutThisClientsRecordIsMergedFromNoCommonVersion)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray yours = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray bobs = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray both = "ONE\ntwo\nthree\nfour\nFIVE\n";
    const QString usersMerge = m_dir.filePath(QStringLiteral("users-merge"));
    WriteFile(usersMerge, both);
    UseMergeProgram("cat \"$1\" > '" + Record() + "'\ncat '" + QFile::encodeName(usersMerge) + "' > \"$4\"",
        ClientOption::VisualMerge);
    enum class Shelved { OnAnotherComputer, RecordNotWritten };
    const std::pair<Shelved, const char*> cases[] = {
        {Shelved::OnAnotherComputer, "shelved on another computer"},
        {Shelved::RecordNotWritten, "the record of the shelved body not written"},
    };
    int n = 0;
    for (const auto& [shelved, caseName] : cases) {
        SCOPED_TRACE(caseName);
        const QString path = QStringLiteral("$/Sample/elsewhere%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("elsewhere%1.txt").arg(n));
        const QString name = QStringLiteral("elsewhere %1").arg(n);
        const uint64_t id = AddFile(path, v1);
        if (shelved == Shelved::OnAnotherComputer) {
            Server().EditRepository([&](testserver::Repository& repo) {
                testserver::ShelvesetRecord shelveset {
                    0, QStringLiteral("admin"), name, QString(), repo.NowTime(), {}};
                shelveset.items.push_back(
                    {id, path, QStringLiteral("/home/admin/other/elsewhere.txt"), yours, 1});
                for (const testserver::ShelvesetRecord& other : repo.shelvesets)
                    shelveset.id = std::max(shelveset.id, other.id);
                ++shelveset.id;
                repo.shelvesets.push_back(shelveset);
            });
        } else {
            ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
            WriteFile(local, yours);
            const QString record = ShelvedBasesFile();
            QFile::remove(record);
            ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("no-such-record")), record));
            ASSERT_NO_FATAL_FAILURE(Shelve(name, path, local));
            ASSERT_TRUE(QFile::remove(record));
        }
        CheckInAs(id, QStringLiteral("bob"), bobs);
        ASSERT_NO_FATAL_FAILURE(Unshelve(Listed(name), local));
        ASSERT_EQ(ReadAll(local), yours);
        TakeProgramBase();
        m_output.lines.clear();
        m_prompter.asked.clear();
        m_prompter.answers = {{Answer::Yes, 0}};

        CheckIn(path, local);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(TakeProgramBase(), QByteArray()) << "no common version";
        EXPECT_TRUE(HasLine(QStringLiteral("The version ") + local
                + QStringLiteral(" is based on is not known here, nor any version that both it and version 2 "
                                 "of the server come from: the merge program shows both sides whole. Take "
                                 "the changes you want from both sides."),
            1));
        EXPECT_EQ(m_prompter.asked.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(ServerBody(path), both);
    }
}

// A change shelved here and unshelved with this client's record of the shelved body gone (shelved
// on another computer or account, a kill before the record was written), unreadable, or followed by
// eight shelves of the same file that still exist. The version the shelveset listing names is not
// the body's base: (a) a copy kept modified at check out over version 1 is listed on bob's version
// 2; (b) a copy into which a get wrote bob's version 2, and where the user took bob's line back, is
// listed on version 1; (c) a change to version 2, whose number a roll back gave out again to bob, is
// listed on bob's version 2. The check in after the colleague's change merges over the version the
// record names, or leaves the merge to the user (the program opens on the version the record proves
// the copy descends from, the one rolled back to, or on none, and its result is asked about and
// refused); it never ends
// "Completed" over the colleague's change or with the user's change merged away.
TEST_F(MergeBaseTest, AnUnshelvedCopyIsBasedOnlyOnThisClientsRecordOfTheShelvedBody)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray fives = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray threes = "one\ntwo\nTHREE\nfour\nfive\n";
    const QByteArray threesAndFives = "one\ntwo\nTHREE\nfour\nFIVE\n";
    const QByteArray yoursOnV1 = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray yoursOnFives = "ONE\ntwo\nthree\nfour\nFIVE\n";
    enum class Road { KeptAtCheckOut, GotNewer, RolledBack };
    enum class Record { Kept, Missing, PushedOut, Broken };
    struct Case
    {
        const char* name;
        Road road;
        Record record;
        bool userMerges; // else merged over the recorded base (bob's version 2) into merged
    };
    const Case cases[] = {
        {"(a) kept at check out, record kept", Road::KeptAtCheckOut, Record::Kept, true},
        {"(a) kept at check out, no record", Road::KeptAtCheckOut, Record::Missing, true},
        {"(a) kept at check out, after eight shelves", Road::KeptAtCheckOut, Record::PushedOut, true},
        {"(a) kept at check out, record broken", Road::KeptAtCheckOut, Record::Broken, true},
        {"(b) a get wrote a newer version, record kept", Road::GotNewer, Record::Kept, false},
        {"(b) a get wrote a newer version, no record", Road::GotNewer, Record::Missing, true},
        {"(b) a get wrote a newer version, after eight shelves", Road::GotNewer, Record::PushedOut, false},
        {"(b) a get wrote a newer version, record broken", Road::GotNewer, Record::Broken, true},
        {"(c) a number given out again, record kept", Road::RolledBack, Record::Kept, true},
        {"(c) a number given out again, no record", Road::RolledBack, Record::Missing, true},
        {"(c) a number given out again, after eight shelves", Road::RolledBack, Record::PushedOut, true},
        {"(c) a number given out again, record broken", Road::RolledBack, Record::Broken, true},
    };
    const QByteArray merged = "ONE\ntwo\nTHREE\nfour\nfive\n"; // (b): carol's line and the user's
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/unlisted%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("unlisted%1.txt").arg(n));
        const QString name = QStringLiteral("unlisted %1").arg(n);
        QByteArray yours;
        uint64_t id = 0;
        switch (c.road) {
        case Road::KeptAtCheckOut:
            id = AddFile(path, v1);
            ASSERT_EQ(GetLatest(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
            CheckInAs(id, QStringLiteral("bob"), fives);
            yours = yoursOnV1;
            WriteFile(local, yours);
            ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Skip), 0) << message.toStdString();
            break;
        case Road::GotNewer:
            id = AddFile(path, v1);
            ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
            CheckInAs(id, QStringLiteral("bob"), fives);
            ASSERT_EQ(GetLatest(path, local, ModifiedFileAction::Replace), 0) << message.toStdString();
            ASSERT_EQ(ReadAll(local), fives);
            yours = yoursOnV1; // bob's line taken back
            WriteFile(local, yours);
            break;
        case Road::RolledBack:
            id = AddVersions(path, {v1, fives});
            ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
            yours = yoursOnFives;
            WriteFile(local, yours);
            break;
        }
        ASSERT_NO_FATAL_FAILURE(Shelve(name, path, local));
        if (c.record == Record::PushedOut)
            for (int later = 1; later <= 8; ++later) {
                ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
                WriteFile(local, QByteArray("later ") + QByteArray::number(later) + '\n');
                ASSERT_NO_FATAL_FAILURE(
                    Shelve(QStringLiteral("%1 later %2").arg(name).arg(later), path, local));
            }
        QByteArray theirs;
        if (c.road == Road::GotNewer) {
            theirs = threesAndFives;
            CheckInAs(id, QStringLiteral("carol"), theirs);
        } else if (c.road == Road::RolledBack) {
            RollBack(id, 1);
            theirs = threes;
            CheckInAs(id, QStringLiteral("bob"), theirs);
            ASSERT_EQ(ServerVersion(path), 2u);
        } else {
            theirs = fives;
        }
        const QString shelved = ShelvedBasesFile();
        if (c.record == Record::Missing)
            ASSERT_TRUE(QFile::remove(shelved));
        else if (c.record == Record::Broken)
            WriteFile(shelved, "{\"format\": 1, \"items\": [");
        ASSERT_NO_FATAL_FAILURE(Unshelve(Listed(name), local));
        ASSERT_EQ(ReadAll(local), yours);
        TakeProgramBase();
        m_prompter.asked.clear();

        CheckIn(path, local);
        ASSERT_EQ(results.size(), 1u);
        if (c.userMerges) {
            EXPECT_EQ(results[0].result, OperationResult::MergeFailed) << results[0].message.toStdString();
            // After the roll back, from the version rolled back to, which the recorded base and the
            // server's newest descend from; without a record of the base, from none, where the
            // stand-in program (diff3) finds both sides in conflict and ends with exit code 1, as a
            // program closed unfinished: the file fails with no question.
            const bool proven
                = c.road == Road::RolledBack && c.record != Record::Missing && c.record != Record::Broken;
            EXPECT_EQ(TakeProgramBase(), proven ? v1 : QByteArray());
            EXPECT_EQ(ServerBody(path), theirs);
            EXPECT_EQ(m_prompter.asked.size(), proven ? 1u : 0u);
            EXPECT_EQ(ReadAll(local), yours);
        } else {
            EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
            EXPECT_EQ(TakeProgramBase(), fives); // bob's version 2, which the get wrote
            EXPECT_EQ(ServerBody(path), merged);
        }
        // A record that does not parse is kept as it is: the next row starts without it.
        if (c.record == Record::Broken)
            ASSERT_TRUE(QFile::remove(shelved));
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
// wrote that version there, stamped with its check-in time, and nobody checked in since. A number a
// roll back gave out again does not prove it: the check out wrote the version before the one that
// now has its number, and without a record of the copy's base the merge starts from no common
// version.
TEST_F(MergeBaseTest, ACopyWithoutARecordIsBasedOnTheNewestOnlyWhereTheControlFileProvesIt)
{
    using namespace unrecorded;
    const UnrecordedCase cases[] = {
        {"nobody checked in", ClientOption::FileTimeCheckIn, false, "<missing>", edited},
        {"rolled back to 1 and checked in as 2 again", ClientOption::FileTimeCheckIn, true, "", bobs},
    };
    int n = 0;
    for (const UnrecordedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(CheckInWithoutARecord(c, QStringLiteral("unrecorded%1.txt").arg(++n)));
    }
}

// With "Compare Files by: Time" a copy the user edited after a colleague's check in looks unchanged
// by its date. Its base is taken from its bytes, never from the date: a check out that keeps it
// does not know its base, and a get that leaves it does not move the base. The check in then
// merges the colleague's change, or the program opens on no common version (the copy does not
// descend from the version the check out started from); it never sends the copy over the
// colleague's version as it stands.
TEST_F(MergeBaseTest, ACopyThatLooksUnchangedByItsDateIsNotTakenForTheNewest)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray edited = "ONE\ntwo\nthree\nfour\nfive\n";
    const CGetOptions byTime = ByTime();
    struct Case
    {
        const char* name;
        bool checkOutFirst; // checked out before the colleague's check in, else after it
        QByteArray programBase; // what the merge program was given as the common version
        QByteArray tip; // the server's newest afterwards
    };
    const Case cases[] = {
        {"a writable copy checked out after the colleague's check in", false, "", v2},
        {"Get Latest of a checked-out copy", true, v1, "ONE\ntwo\nthree\nfour\nFIVE\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/dated%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("dated%1.txt").arg(n));
        const uint64_t id = AddFile(path, v1);
        const auto checkOut = [&] {
            ASSERT_EQ(CheckOut(path, local, byTime), 0) << message.toStdString();
            ASSERT_EQ(results[0].result, 0) << results[0].message.toStdString();
        };
        if (c.checkOutFirst)
            ASSERT_NO_FATAL_FAILURE(checkOut());
        else
            ASSERT_EQ(GetLatest(path, local, byTime), 0);
        CheckInAs(id, QStringLiteral("alice"), v2);
        ASSERT_NO_FATAL_FAILURE(EditLater(local, edited));
        if (c.checkOutFirst)
            ASSERT_EQ(GetLatest(path, local, byTime), 0);
        else
            ASSERT_NO_FATAL_FAILURE(checkOut());
        ASSERT_EQ(ReadAll(local), edited) << "kept: its date says it is the newest";
        TakeProgramBase();

        CheckInByTime(path, local);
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

// The user takes back a colleague's change (the copy holds version 1's bytes again) and checks in;
// that check in fails before the server makes a version: the server refuses the check-in request,
// the connection drops at the request before the bodies, or Cancel comes as the bodies start. The
// older version with the same bytes is not the version the lost check in made: a retried check in,
// or a Get Latest with Merge and then a check in, sends the revert as it is, merging nothing.
TEST_F(MergeBaseTest, ARevertWhoseCheckInFailedIsSentByTheNextCheckIn)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n"; // the colleague's
    struct Failure
    {
        const char* name;
        std::function<void()> arm;
    };
    const Failure failures[] = {
        {"the check-in request refused",
            [this] { Server().InjectFault(Fault::RefuseWith(CmdCheckIn, 106, QStringLiteral("Not now."))); }},
        {"the connection dropped at the first request",
            [this] { Server().InjectFault(Fault::CloseAfter(CmdCheckInStart, 0)); }},
        {"Cancel as the bodies start",
            [this] { Session().cancelOn = QStringLiteral("Begin sending files to server..."); }},
    };
    int n = 0;
    for (const Failure& f : failures) {
        for (const bool getFirst : {false, true}) {
            SCOPED_TRACE(
                std::string(f.name) + (getFirst ? ", then Get Latest with Merge" : ", then check in"));
            const QString path = QStringLiteral("$/Sample/revert%1.txt").arg(++n);
            const QString local = Work(QStringLiteral("revert%1.txt").arg(n));
            AddVersions(path, {v1, v2});
            ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
            WriteFile(local, v1);
            f.arm();
            EXPECT_NE(CheckIn(path, local), 0);
            Session().cancelOn.clear();
            ASSERT_EQ(ServerVersion(path), 2u);
            ASSERT_EQ(ReadAll(local), v1);
            TakeProgramBase();
            m_prompter.asked.clear();

            if (getFirst) {
                GetLatest(path, local, ModifiedFileAction::Merge);
                ASSERT_EQ(results.size(), 1u);
                EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
                EXPECT_EQ(ReadAll(local), v1);
            }
            EXPECT_EQ(CheckIn(path, local), 0) << message.toStdString();
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
            EXPECT_EQ(TakeProgramBase(), QByteArray("<missing>"));
            EXPECT_TRUE(m_prompter.asked.empty());
            EXPECT_EQ(ServerVersion(path), 3u);
            EXPECT_EQ(ServerBody(path), v1);
            EXPECT_EQ(ReadAll(local), v1);
        }
    }
}

// A change whose check in never heard its answer is shelved, another user checks in, and the change
// is unshelved and checked in. The shelve recorded the base the check in would have taken: the
// version it was checked out at where the server refused the check in, the version the check in
// made where only its answer was cut off. The other user's change is merged over that base without
// a question.
TEST_F(MergeBaseTest, AShelveAfterACheckInWithoutAnAnswerKeepsTheBaseTheCheckInWouldTake)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray sent = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray shelved = "ONE\ntwo\nthree!\nfour\nfive\n";
    struct Case
    {
        const char* name;
        Fault fault;
        uint64_t versionsAfter; // on the server after the check in
    };
    const Case cases[] = {
        {"refused", Fault::RefuseWith(CmdCheckIn, 106, QStringLiteral("Not now.")), 1},
        {"answer cut off", Fault::CloseAfter(CmdCheckIn, 0), 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/unanswered%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("unanswered%1.txt").arg(n));
        const QString name = QStringLiteral("unanswered %1").arg(n);
        const uint64_t id = AddFile(path, v1);
        ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
        WriteFile(local, sent);
        Server().InjectFault(c.fault);
        EXPECT_NE(CheckIn(path, local, 1), 0);
        ASSERT_EQ(ServerVersion(path), c.versionsAfter);
        const QByteArray base = ServerBody(path);
        WriteFile(local, shelved);
        ASSERT_NO_FATAL_FAILURE(Shelve(name, path, local));
        QByteArray bobs = base;
        CheckInAs(id, QStringLiteral("bob"), bobs.replace("five", "FIVE"));
        ASSERT_NO_FATAL_FAILURE(Unshelve(Listed(name), local));
        ASSERT_EQ(ReadAll(local), shelved);
        TakeProgramBase();
        m_prompter.asked.clear();

        CheckIn(path, local);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(TakeProgramBase(), base);
        EXPECT_TRUE(m_prompter.asked.empty());
        EXPECT_EQ(ServerBody(path), QByteArray("ONE\ntwo\nthree!\nfour\nFIVE\n"));
    }
}

// A check in with the file kept checked out whose answer was cut off made version 2 of what it sent.
// The user edits on and checks in again; that check in finds version 2 as the lost one's and then
// fails too: the server refuses it, or Cancel comes as its bodies start. The copy stays based on
// version 2, the user's own, so the next check in goes in quietly, opening no merge program.
TEST_F(MergeBaseTest, ARetryThatFoundTheLostCheckInsVersionAndFailedLeavesTheCopyBasedOnIt)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray sent = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray more = "ONE\ntwo\nthree\nfour\nfive!\n";
    struct Failure
    {
        const char* name;
        std::function<void()> arm;
    };
    const Failure failures[] = {
        {"the retry refused",
            [this] { Server().InjectFault(Fault::RefuseWith(CmdCheckIn, 106, QStringLiteral("Not now."))); }},
        {"the retry cancelled as its bodies start",
            [this] { Session().cancelOn = QStringLiteral("Begin sending files to server..."); }},
    };
    int n = 0;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        const QString path = QStringLiteral("$/Sample/retried%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("retried%1.txt").arg(n));
        AddFile(path, v1);
        ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
        WriteFile(local, sent);
        Server().InjectFault(Fault::CloseAfter(CmdCheckIn, 0));
        EXPECT_NE(CheckIn(path, local, 1), 0);
        ASSERT_EQ(ServerVersion(path), 2u);
        ASSERT_EQ(ServerBody(path), sent);
        WriteFile(local, more);
        f.arm();
        EXPECT_NE(CheckIn(path, local), 0);
        Session().cancelOn.clear();
        ASSERT_EQ(ServerVersion(path), 2u);
        ASSERT_EQ(ReadAll(local), more);
        TakeProgramBase();
        m_prompter.asked.clear();

        EXPECT_EQ(CheckIn(path, local), 0) << message.toStdString();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(TakeProgramBase(), QByteArray("<missing>"));
        EXPECT_TRUE(m_prompter.asked.empty());
        EXPECT_EQ(ServerVersion(path), 3u);
        EXPECT_EQ(ServerBody(path), more);
    }
}

// The server's clock runs an hour behind the client's. A checked-out copy with no record of its base
// is proved the server's newest by a time the server gave that version (the check-in time the check
// out stamped it with) or by the History's roll backs, never by the client's time of writing: a
// number a roll back gave out again, checked in after the check out, is not taken for the version
// the check out wrote, and the merge starts from no common version, as nothing the client recorded
// proves what the copy descends from. A copy stamped when written, where nobody checked in and the
// History lists no roll back, goes in as it is.
TEST_F(MergeBaseTest, TheNoRecordRuleComparesNoClientTimeWithTheServersClock)
{
    using namespace unrecorded;
    Server().EditRepository([](testserver::Repository& repo) {
        repo.SetClockOffset(-int64_t(3600) * 10'000'000); // FILETIME ticks of 100 ns
    });
    const UnrecordedCase cases[] = {
        // Without a record of the copy's base, the merge starts from no common version.
        {"stamped when written, the number given out again", ClientOption::FileTimeCurrent, true, "", bobs},
        {"stamped with the check-in time, the number given out again", ClientOption::FileTimeCheckIn, true,
            "", bobs},
        {"stamped with the check-in time, nobody checked in", ClientOption::FileTimeCheckIn, false,
            "<missing>", edited},
        // No roll back gave the number out again: the copy is based on the newest.
        {"stamped when written, nobody checked in", ClientOption::FileTimeCurrent, false, "<missing>",
            edited},
    };
    int n = 0;
    for (const UnrecordedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(CheckInWithoutARecord(c, QStringLiteral("behind%1.txt").arg(++n)));
    }
}

// At the default "Set file time: current" a checked-out copy with no record of its base (the record
// lost, or the copy checked out before records were kept) carries the client's time of writing,
// which proves nothing. The server's History does: it lists no roll back of the file, so version 2,
// which the control file names and nobody checked in over, is the one the check out wrote. The edit
// goes in quietly, with a merge program (which does not open) or without one. Where a roll back to
// version 1 gave number 2 out again to bob's check in, the copy's base is not known: the merge
// starts from no common version, as the client recorded none, and without a program the item fails
// with the edit kept.
TEST_F(MergeBaseTest, ACopyStampedWhenWrittenWithoutARecordIsProvedTheNewestByTheHistory)
{
    using namespace unrecorded;
    struct Case
    {
        bool program; // a merge program configured
        UnrecordedCase c;
    };
    const Case cases[] = {
        {true,
            {"nobody checked in, a merge program", ClientOption::FileTimeCurrent, false, "<missing>",
                edited}},
        {false,
            {"nobody checked in, no merge program", ClientOption::FileTimeCurrent, false, "<missing>",
                edited}},
        {true,
            {"the number given out again, a merge program", ClientOption::FileTimeCurrent, true, "", bobs}},
        {false,
            {"the number given out again, no merge program", ClientOption::FileTimeCurrent, true, "<missing>",
                bobs}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c.name);
        if (!c.program)
            ASSERT_NO_FATAL_FAILURE(UseNoMergeProgram());
        m_prompter.asked.clear();
        ASSERT_NO_FATAL_FAILURE(CheckInWithoutARecord(c.c, QStringLiteral("written%1.txt").arg(++n)));
        if (c.c.tip == edited)
            EXPECT_TRUE(m_prompter.asked.empty());
        else if (!c.program)
            EXPECT_EQ(results[0].result, OperationResult::MergeFailed) << results[0].message.toStdString();
        m_path.reset();
        UseStandInMergeProgram();
    }
}

// A file of $/Sample shared into $/Other is one file under two paths, and the user keeps a copy under
// each, in a working folder of its own. The copy under $/Other is checked out at version 2, stamped
// when written, and its record of the base is lost. A roll back to version 1 takes the versions of
// both paths, whichever it was made through, but only that path's History lists it; the user's own
// check in through $/Sample then makes number 2 again. The copy under $/Other is not proved to be
// that version: its check in merges from no common version and the first check in's lines stay,
// whichever path the roll back went through. Where nobody rolled back or checked in, the edit goes
// in quietly.
TEST_F(MergeBaseTest, ACheckInOfASharedFilesSecondCopyKeepsTheCheckInMadeThroughTheFirstPath)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray first = "one\ntwo\nTHREE\nfour\nfive\n"; // the check in through $/Sample
    const QByteArray second = "ONE\ntwo\nthree\nfour\nFIVE\n"; // the edit of the copy under $/Other
    enum class RolledBack { Not, ThroughFirstPath, ThroughSecondPath };
    struct Case
    {
        const char* name;
        RolledBack rolledBack; // to version 1, then the user checks in through $/Sample
        QByteArray programBase; // "<missing>": the merge program did not run
        QByteArray tip; // the server's newest under both paths after the check in
    };
    const Case cases[] = {
        {"rolled back through the first path", RolledBack::ThroughFirstPath, "", first},
        {"rolled back through the second path", RolledBack::ThroughSecondPath, "", first},
        {"nobody rolled back or checked in", RolledBack::Not, "<missing>", second},
    };
    CDirectoryCache& cache = Session().GetDirectoryCache();
    COperationClient::EnsureProjectInCache(QStringLiteral("$/Other"), cache);
    const QString otherWork = m_dir.filePath(QStringLiteral("w2"));
    ASSERT_TRUE(cache.SetWorkingFolder(QStringLiteral("$/Other"), otherWork));
    Server().EditRepository([](testserver::Repository& repo) { repo.AddProject(QStringLiteral("$/Other")); });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("shared%1.txt").arg(++n);
        const QString path = QStringLiteral("$/Sample/") + name;
        const QString other = QStringLiteral("$/Other/") + name;
        const QString local = Work(name);
        const QString otherLocal = otherWork + u'/' + name;
        const uint64_t id = AddVersions(path, {v1, v2});
        uint64_t otherId = 0;
        Server().EditRepository([&](testserver::Repository& repo) {
            testserver::Repository::CopyOptions share;
            share.share = true;
            otherId = repo.CopyInto(id, repo.FindPath(QStringLiteral("$/Other"))->id, name, share);
        });
        ASSERT_EQ(CheckOutStamped(other, otherLocal, ClientOption::FileTimeCurrent), 0)
            << message.toStdString();
        ASSERT_EQ(ReadAll(otherLocal), v2);
        ASSERT_NO_FATAL_FAILURE(ForgetBase(otherId));
        if (c.rolledBack != RolledBack::Not) {
            const QString through = c.rolledBack == RolledBack::ThroughFirstPath ? path : other;
            ASSERT_EQ(m_runner->Rollback(through, 0, 0, 1, QString(), cancelled, message), 0)
                << message.toStdString();
            ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
            WriteFile(local, first);
            ASSERT_EQ(CheckIn(path, local), 0) << message.toStdString();
            ASSERT_EQ(ServerVersion(other), 2u);
            ASSERT_EQ(ServerBody(other), first);
        }
        WriteFile(otherLocal, second);
        TakeProgramBase();
        m_prompter.asked.clear();

        CheckIn(other, otherLocal);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(TakeProgramBase(), c.programBase);
        EXPECT_EQ(ServerBody(other), c.tip);
        EXPECT_EQ(ServerBody(path), c.tip);
        if (c.tip == second) {
            EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
            EXPECT_TRUE(m_prompter.asked.empty());
        } else {
            EXPECT_EQ(ReadAll(otherLocal), second);
        }
    }
}

// "Compare Files by: Time": a copy of version 1 the user edited after alice checked in version 2 looks
// unchanged by its date and is kept at check out. Where the record of the copies' bases cannot be
// read (a link in its place, another user's file) or has no entry for the copy, the control file's
// entry is no proof that the copy is version 2, and alice's version stays. Without an entry the check
// in leaves the merge to the user, the program opening on no common version; a record that cannot be
// read cannot take the merge's result either, so no program starts at all.
TEST_F(MergeBaseTest, ACopyKeptByItsDateIsNotProvedTheNewestWithoutARecord)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray edited = "ONE\ntwo\nthree\nfour\nfive\n";
    const CGetOptions byTime = ByTime();
    enum class Record { Link, OtherUsers, NoEntry };
    struct Case
    {
        const char* name;
        Record record;
    };
    const Case cases[] = {
        {"the record file a link", Record::Link},
        {"the record file another user's", Record::OtherUsers},
        {"no entry for the copy", Record::NoEntry},
    };
    const QString kept = m_dir.filePath(QStringLiteral("bases.kept"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/bydate%1.txt").arg(++n);
        const QString local = Work(QStringLiteral("bydate%1.txt").arg(n));
        const uint64_t id = AddFile(path, v1);
        ASSERT_EQ(GetLatest(path, local, byTime), 0);
        CheckInAs(id, QStringLiteral("alice"), v2);
        ASSERT_NO_FATAL_FAILURE(EditLater(local, edited));
        ASSERT_EQ(CheckOut(path, local, byTime), 0) << message.toStdString();
        ASSERT_EQ(ReadAll(local), edited) << "kept: its date says it is the newest";
        switch (c.record) {
        case Record::Link:
            QFile::remove(kept);
            ASSERT_TRUE(QFile::rename(BasesFile(), kept));
            ASSERT_TRUE(QFile::link(kept, BasesFile()));
            break;
        case Record::OtherUsers:
            if (::geteuid() != 0)
                GTEST_SKIP() << "making another user's file needs root";
            ASSERT_EQ(::chown(QFile::encodeName(BasesFile()).constData(), 65534, 65534), 0);
            break;
        case Record::NoEntry:
            ASSERT_NO_FATAL_FAILURE(ForgetBase(id));
            break;
        }
        TakeProgramBase();

        CheckInByTime(path, local);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(TakeProgramBase(), c.record == Record::NoEntry ? QByteArray() : QByteArray("<missing>"));
        EXPECT_EQ(ServerBody(path), v2);
        EXPECT_NE(results[0].result, 0);
        EXPECT_EQ(ReadAll(local), edited);
        // The record file as it was, for the next case.
        if (c.record == Record::Link) {
            ASSERT_TRUE(QFile::remove(BasesFile()));
            ASSERT_TRUE(QFile::rename(kept, BasesFile()));
        } else if (c.record == Record::OtherUsers) {
            ASSERT_EQ(::chown(QFile::encodeName(BasesFile()).constData(), ::geteuid(), ::getegid()), 0);
        }
    }
}

// A renamed checked-out file: the rename made a version of the same content, the record of the copy
// followed the name (the user moved the copy after the rename, or before it, Rename leaving local
// files alone), and the user edited the copy under its new name. Nobody changed the file, so
// neither the check in nor a Get Latest with Merge opens the merge program: the copy is checked in
// as the user has it.
TEST_F(MergeBaseTest, ARenamedCheckedOutFileHasNothingOfTheirsToMerge)
{
    const QByteArray v1 = "one\ntwo\nthree\n";
    const QByteArray edited = "ONE\ntwo\nthree\n";
    struct Case
    {
        const char* name;
        bool getFirst; // a Get Latest with Merge before the check in
        bool movedFirst; // the copy moved to the new name before the rename
    };
    const Case cases[] = {
        {"check in", false, false},
        {"Get Latest with Merge, then check in", true, false},
        {"the copy moved first, then check in", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/named%1.txt").arg(++n);
        const QString renamedPath = QStringLiteral("$/Sample/renamed%1.txt").arg(n);
        const QString local = Work(QStringLiteral("named%1.txt").arg(n));
        const QString renamed = Work(QStringLiteral("renamed%1.txt").arg(n));
        AddFile(path, v1);
        ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
        if (c.movedFirst)
            ASSERT_TRUE(QFile::rename(local, renamed));
        ASSERT_EQ(
            m_runner->RenameFile(path, 0, 0, QStringLiteral("renamed%1.txt").arg(n), cancelled, message), 0)
            << message.toStdString();
        ASSERT_EQ(ServerVersion(renamedPath), 2u);
        if (!c.movedFirst)
            ASSERT_TRUE(QFile::rename(local, renamed));
        WriteFile(renamed, edited);
        TakeProgramBase();

        if (c.getFirst) {
            GetLatest(renamedPath, renamed, ModifiedFileAction::Merge);
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
            EXPECT_EQ(ReadAll(renamed), edited);
        }
        CheckIn(renamedPath, renamed);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(TakeProgramBase(), "<missing>");
        EXPECT_EQ(ServerBody(renamedPath), edited);
    }
}

// A file already at the new name when the server renames (a copy an earlier rename left there) is not
// the checked-out copy, which the user has not moved yet: the record of the copy's base stays with
// the copy, and the file there is checked in as one whose base is not known, never sent as the newest.
TEST_F(MergeBaseTest, AFileAlreadyAtTheNewNameIsNotTakenForTheRenamedCopy)
{
    const QByteArray v1 = "one\ntwo\nthree\n";
    const QByteArray left = "an older copy\n";
    const QString path = QStringLiteral("$/Sample/moved.txt");
    const QString renamedPath = QStringLiteral("$/Sample/stale.txt");
    const QString local = Work(QStringLiteral("moved.txt"));
    const QString stale = Work(QStringLiteral("stale.txt"));
    AddFile(path, v1);
    ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
    WriteFile(stale, left);
    ASSERT_EQ(m_runner->RenameFile(path, 0, 0, QStringLiteral("stale.txt"), cancelled, message), 0)
        << message.toStdString();
    TakeProgramBase();

    CheckIn(renamedPath, stale);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].result, 0);
    EXPECT_EQ(ServerBody(renamedPath), v1);
    EXPECT_EQ(ReadAll(stale), left);
}

// A file of the user's at the new name that holds the base's bytes (a version put back by hand) is
// not the checked-out copy where the copy is still where the record knew it: under the old name, or
// under the name it kept when an earlier rename went ahead of it. The record stays with the copy, so
// a colleague's newer version is never merged into that file silently from the copy's base as though
// it were the copy left unchanged (which would write over the user's file); the copy keeps its edit.
TEST_F(MergeBaseTest, AFileWithTheBaseBytesIsNotTakenForACopyLeftUnderAnotherName)
{
    const QByteArray v1 = "one\ntwo\nthree\n";
    const QByteArray edited = "ONE\ntwo\nthree\n";
    const QByteArray bobs = "one\ntwo\nTHREE\n";
    const LeftUnderAnotherNameCase cases[] = {
        {"the copy under the old name", {QStringLiteral("put%1.txt")}},
        {"the copy where an earlier rename left it",
            {QStringLiteral("ahead%1.txt"), QStringLiteral("put%1.txt")}},
    };
    int n = 0;
    for (const LeftUnderAnotherNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString path = QStringLiteral("$/Sample/kept%1.txt").arg(n);
        const QString local = Work(QStringLiteral("kept%1.txt").arg(n));
        const QString put = Work(QStringLiteral("put%1.txt").arg(n));
        const uint64_t id = AddFile(path, v1);
        ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
        WriteFile(local, edited);
        WriteFile(put, v1);
        const QString now = RenameInTurn(path, c.renames, n);
        ASSERT_FALSE(now.isEmpty());
        CheckInAs(id, QStringLiteral("bob"), bobs);
        TakeProgramBase();

        CheckIn(now, put);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_NE(TakeProgramBase(), v1);
        EXPECT_EQ(ReadAll(put), v1);
        EXPECT_EQ(ServerBody(now), bobs);
        EXPECT_EQ(ReadAll(local), edited);
    }
}

// A roll back to the version the check out started from takes away the versions a rename made, so
// the check out is at the newest again, and the control file names that version for the item: but
// its entry is the item's in the folder, whatever the copy's name, and the record knows the copy
// under another name there (the old one, or where an earlier rename left it). A file of the user's
// at the new name is not proved to be that version edited: its check in merges from no known base
// (or stops), never sends the file over the version as it stands, losing its lines.
TEST_F(MergeBaseTest, AControlFileEntryOfACopyLeftUnderAnotherNameProvesNothingOfAFileAtTheNewName)
{
    const QByteArray v1 = "one\ntwo\nthree\n";
    const QByteArray edited = "ONE\ntwo\nthree\n";
    const QByteArray users = "an older copy\n";
    const LeftUnderAnotherNameCase cases[] = {
        {"the copy under the old name", {QStringLiteral("stays%1.txt")}},
        {"the copy where an earlier rename left it",
            {QStringLiteral("went%1.txt"), QStringLiteral("stays%1.txt")}},
    };
    int n = 0;
    for (const LeftUnderAnotherNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString path = QStringLiteral("$/Sample/left%1.txt").arg(n);
        const QString local = Work(QStringLiteral("left%1.txt").arg(n));
        const QString other = Work(QStringLiteral("stays%1.txt").arg(n));
        const uint64_t id = AddFile(path, v1);
        ASSERT_EQ(CheckOutStamped(path, local, ClientOption::FileTimeCheckIn), 0) << message.toStdString();
        WriteFile(local, edited);
        WriteFile(other, users);
        const QString now = RenameInTurn(path, c.renames, n);
        ASSERT_FALSE(now.isEmpty());
        RollBack(id, 1);
        ASSERT_EQ(ServerVersion(now), 1u);
        TakeProgramBase();

        CheckIn(now, other);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(TakeProgramBase(), "");
        EXPECT_EQ(ServerBody(now), v1);
        EXPECT_EQ(ReadAll(other), users);
        EXPECT_EQ(ReadAll(local), edited);
    }
}

// A client killed once it noted that a merge's result was about to replace the copy, and after the
// result did, left the record of that replacement unsettled. The next session's start settles it by
// what the copy holds, before the user edits the copy: the merge after another user's change starts
// from the version merged in, not from the one the check out started from.
TEST_F(MergeBaseTest, AReplacementAKilledClientLeftIsSettledWhenTheSessionStarts)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray v2 = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray yours = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray merged = "ONE\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray bobs = "one\ntwo\nTHREE\nfour\nFIVE\n";
    const QString path = QStringLiteral("$/Sample/pending.txt");
    const QString local = Work(QStringLiteral("pending.txt"));
    const uint64_t id = AddFile(path, v1);
    ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
    CheckInAs(id, QStringLiteral("alice"), v2);
    // What the killed client left: the record of the replacement, and the copy that holds the result.
    QString error;
    ASSERT_TRUE(CWorkingCopyBases(BasesFile())
                    .Change(
                        [&](CWorkingCopyBases::Records& records) {
                            CWorkingCopyBase& record = records[id];
                            record.merging = true;
                            record.mergedVersion = 2;
                            record.mergedDigest = BodyDigest(v2);
                            record.resultDigest = BodyDigest(merged);
                            record.beforeDigest = BodyDigest(yours);
                        },
                        error))
        << error.toStdString();
    WriteFile(local, merged);

    ASSERT_NO_FATAL_FAILURE(StartSessionAgain());
    WriteFile(local, "ONE\ntwo\nthree\nfour\nFIVE!\n");
    CheckInAs(id, QStringLiteral("bob"), bobs);
    TakeProgramBase();
    CheckIn(path, local);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
    EXPECT_EQ(TakeProgramBase(), v2);
    EXPECT_EQ(ServerBody(path), QByteArray("ONE\ntwo\nTHREE\nfour\nFIVE!\n"));
}

// A check in that kept the file checked out lost its answer after the server made version 2 of it,
// which moved the server's check out there; version 2 was rolled back, and bob's check in got its
// number again. The user's next check in merged bob's version in, the user took the result, and the
// client was killed once the result had replaced the copy. The session's start settles the copy on
// bob's version, by content: an edit of it is checked in as it is, with no merge and no question.
TEST_F(MergeBaseTest, AMergeTakenAfterALostCheckInThatKeptTheCheckOutIsTheCopysBase)
{
    const QByteArray v1 = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray sent = "ONE\ntwo\nthree\nfour\nfive\n";
    const QByteArray bobs = "one\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray both = "ONE\ntwo\nthree\nfour\nFIVE\n";
    const QByteArray edited = "ONE\ntwo\nthree\nfour\nFIVE\nsix\n";
    const QString path = QStringLiteral("$/Sample/lostkept.txt");
    const QString local = Work(QStringLiteral("lostkept.txt"));
    const uint64_t id = AddFile(path, v1);
    ASSERT_EQ(CheckOut(path, local, ModifiedFileAction::Ask), 0) << message.toStdString();
    WriteFile(local, sent);
    Server().InjectFault(Fault::CloseAfter(CmdCheckIn, 0));
    EXPECT_NE(CheckIn(path, local, 1), 0);
    ASSERT_EQ(ServerVersion(path), 2u);
    RollBack(id, 1);
    CheckInAs(id, QStringLiteral("bob"), bobs);
    ASSERT_EQ(ServerVersion(path), 2u);
    // What the killed client left: the record of the replacement, and the copy that holds the result.
    QString error;
    ASSERT_TRUE(CWorkingCopyBases(BasesFile())
                    .Change(
                        [&](CWorkingCopyBases::Records& records) {
                            CWorkingCopyBase& record = records[id];
                            ASSERT_TRUE(record.sent);
                            record.merging = true;
                            record.mergedVersion = 2;
                            record.mergedDigest = BodyDigest(bobs);
                            record.resultDigest = BodyDigest(both);
                            record.beforeDigest = BodyDigest(sent);
                        },
                        error))
        << error.toStdString();
    WriteFile(local, both);
    ASSERT_NO_FATAL_FAILURE(StartSessionAgain());
    WriteFile(local, edited);
    TakeProgramBase();
    m_prompter.asked.clear();

    EXPECT_EQ(CheckIn(path, local), 0) << message.toStdString();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
    EXPECT_EQ(TakeProgramBase(), QByteArray("<missing>"));
    EXPECT_TRUE(m_prompter.asked.empty());
    EXPECT_EQ(ServerBody(path), edited);
}

} // namespace
