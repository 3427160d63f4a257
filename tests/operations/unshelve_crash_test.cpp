// Unshelves killed once the server made the check out: just before the shelved body replaces the
// working copy, after it and before the control file names what the copy holds, and before the
// record of the copy's base is written at the end. The copy then holds the shelved body (or what it
// held), while the control file may still name the version the client wrote there before. The check
// in after the client starts again never takes the copy for that version: a colleague's change
// checked in before the unshelve is not lost by sending the shelved body as it is.
#include "operations/operation_result_codes.h"
#include "tests/operations/launched_client_fixture.h"
#include "tests/support/sync_recorder.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"

#include <QFileInfo>

#include <csignal>
#include <functional>
#include <ostream>

namespace {

const QString kPath = QStringLiteral("$/Sample/notes.txt");
const QByteArray kBase = "one\ntwo\nthree\nfour\nfive\n";
const QByteArray kShelved = "ONE\ntwo\nthree\nfour\nfive\n"; // the user's change, shelved
const QByteArray kTheirs = "one\ntwo\nthree\nfour\nFIVE\n"; // alice's, checked in after the shelve

// A kill of the unshelve: the rename it comes at, counted from the copy's (0), and whether the copy
// holds the shelved body then.
struct Kill
{
    const char* name;
    int renamesAfterCopy;
    bool bodyWritten;
};

void PrintTo(const Kill& kill, std::ostream* out)
{
    *out << kill.name;
}

class UnshelveCrashTest : public LaunchedClientFixture, public testing::WithParamInterface<Kill>
{
protected:
    void SetUp() override
    {
        LaunchedClientFixture::SetUp();
        // A merge program that fails: a merge the check in starts leaves the file as it was.
        UseMergeProgram("exit 1");
        ASSERT_NO_FATAL_FAILURE(StartLauncherAndServer(
            [this](uint16_t port) { return OpenClientOnSample(port) ? LaunchedRun() : -1; }));
        Server().EditRepository([](testserver::Repository& repo) { repo.AddFile(kPath, kBase); });
    }

    QString Local() const { return work.filePath(QStringLiteral("ws/notes.txt")); }

    CGetOptions Options(int modifiedFileAction) const
    {
        CGetOptions options;
        options.compareMode = ClientOption::CompareByChecksum;
        options.modifiedFileAction = modifiedFileAction;
        return options;
    }

    int CheckOut()
    {
        return Session().CheckOutFiles({kPath}, {}, 0, {Local()}, 0, QString(), 0,
            Options(ModifiedFileAction::Skip), cancelled, message, m_results);
    }

    int GetLatest()
    {
        return Session().GetFiles(
            {kPath}, {}, 0, {Local()}, Options(ModifiedFileAction::Replace), cancelled, message, m_results);
    }

    int CheckIn()
    {
        return Session().CheckInFiles({kPath}, {}, 0, {Local()}, 0, 0, 1, 0, 1, 0, 2, QStringLiteral("notes"),
            cancelled, message, m_results);
    }

    int Shelve()
    {
        return Session().ShelveFiles(QStringLiteral("mine"), {kPath}, {Local()}, {}, QStringLiteral("parked"),
            0, 0, 1, 2, 1, 0, 1, 0, cancelled, message, m_results);
    }

    // The launched process's run, as a client started afresh: a check in (when the test planned one:
    // the row's result goes to the file "outcome"), else the killed unshelve.
    int LaunchedRun()
    {
        if (!QFile::exists(work.filePath(QStringLiteral("check in"))))
            return KilledUnshelve();
        const int rc = CheckIn();
        WriteFile(QStringLiteral("outcome"),
            m_results.size() == 1 ? QByteArray::number(m_results[0].result) : QByteArray("no row"));
        return rc == 0 ? 0 : 1;
    }

    // The unshelve of the shelveset "mine" over the copy, which dies just
    // before the rename the test's case names, counted from the one that puts the shelved body in
    // the copy's place (0).
    int KilledUnshelve()
    {
        const QString copy
            = QFileInfo(QFileInfo(Local()).absolutePath()).canonicalFilePath() + QStringLiteral("/notes.txt");
        BeforeRenameHook hook([renamesToLive = GetParam().renamesAfterCopy, copy, copyReached = false](
                                  const QString&, const QString& to) mutable {
            copyReached = copyReached || to == copy;
            if (copyReached && renamesToLive-- == 0)
                ::raise(SIGKILL);
        });
        CShelvesetRecordArray shelvesets;
        int c = 0;
        QString m;
        if (Session().CClientSession::GetShelvesets(QStringLiteral("admin"), shelvesets, c, m) != 0)
            return -1;
        for (const CShelvesetRecord& s : shelvesets)
            if (s.name == QStringLiteral("mine"))
                return Session().UnshelveFiles(s.shelvesetId, s.items, {}, 0, ModifiedFileAction::Replace,
                    ClientOption::CompareByChecksum, 0, 0, cancelled, message, m_results);
        return -1;
    }

    void UseMergeProgram(const QByteArray& script)
    {
        const QString program = work.filePath(QStringLiteral("merge-program"));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FakeSecretStore secrets;
        CClientOptions options(SettingsStore(), secrets);
        QString status;
        options.Load(status);
        options.SetCompareTool(program);
        options.SetMergeThreeFileArguments(
            QStringLiteral("%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%"));
        options.SetVisualMergeMode(ClientOption::VisualMerge);
        ASSERT_EQ(options.Save(status), 1) << status.toStdString();
    }

    COperationResultArray m_results;
};

// The user shelves a change of version 1, alice checks version 2 in, the user gets it into the copy
// (the control file then names version 2) and unshelves, killed at the write the case names. The
// check in that follows does not send the shelved body over alice's version as if it were based on
// it: here the merge fails, and alice's line stays on the server.
TEST_P(UnshelveCrashTest, ACheckInAfterAKilledUnshelveNeverTakesTheCopyForTheVersionItHeldBefore)
{
    ASSERT_TRUE(OpenClientOnSample(Port()));
    ASSERT_EQ(CheckOut(), 0) << message.toStdString();
    WriteFile(QStringLiteral("ws/notes.txt"), kShelved);
    ASSERT_EQ(Shelve(), 0) << message.toStdString();
    Server().EditRepository([](testserver::Repository& repo) {
        repo.CheckIn(repo.FindPath(kPath)->id, kTheirs, QStringLiteral("alice"), QStringLiteral("five"));
    });
    ASSERT_EQ(GetLatest(), 0) << message.toStdString();
    ASSERT_EQ(ReadAll(Local()), kTheirs);

    const pid_t child = m_launcher.Launch(Port());
    ASSERT_GT(child, 0);
    const int status = m_launcher.WaitStatus();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(CheckedOutByAdmin(kPath));
    ASSERT_EQ(ReadAll(Local()), GetParam().bodyWritten ? kShelved : kTheirs);

    // The user starts the client again and checks the copy in.
    WriteFile(QStringLiteral("check in"), {});
    ASSERT_GT(m_launcher.Launch(Port()), 0);
    const int checkedIn = m_launcher.WaitStatus();
    ASSERT_TRUE(WIFEXITED(checkedIn));
    if (GetParam().bodyWritten) {
        // Sent as it is, the shelved body would take alice's line off the server.
        EXPECT_NE(ReadAll(work.filePath(QStringLiteral("outcome"))), QByteArray("0"));
        EXPECT_EQ(ServerVersion(kPath), 2u);
        EXPECT_EQ(ReadAll(Local()), kShelved);
    }
    EXPECT_EQ(ServerBody(kPath), kTheirs);
}

INSTANTIATE_TEST_SUITE_P(EachWriteOfTheUnshelve, UnshelveCrashTest,
    testing::Values(Kill {"BeforeTheBody", 0, false}, // just before the shelved body replaces the copy
        Kill {"BeforeTheControlFile", 1, true}, // before the control file names what the copy holds
        Kill {"BeforeTheRecordOfTheBase", 2, true}), // before the record of the copy's base is written
    [](const testing::TestParamInfo<Kill>& info) { return std::string(info.param.name); });

} // namespace
