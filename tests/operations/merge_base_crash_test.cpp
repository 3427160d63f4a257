// A check in whose answer never came (the client killed after the server stored the version): the
// server's newest version is then the user's own content, and the next check in is no merge
// against it.
#include "tests/operations/check_in_launcher.h"
#include "tests/operations/file_request_fixture.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

constexpr int32_t CmdGetFiles = 35;
constexpr int32_t CmdCheckIn = 40;

const QString kPath = QStringLiteral("$/Sample/notes.txt");
const QByteArray kBase = "one\ntwo\nthree\n";
const QByteArray kSent = "ONE\ntwo\nthree\n"; // the check in whose answer was lost
const QByteArray kEdited = "ONE!\ntwo\nthree\n"; // changed again afterwards

class MergeBaseCrashTest : public FileRequestFixture
{
protected:
    void SetUp() override
    {
        FileRequestFixture::SetUp();
        m_launcher.Start([this](uint16_t port) { return OpenClient(port) ? CheckIn() : -1; });
        StartServer();
        ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("temp"))));
        Server().EditRepository([](testserver::Repository& repo) { repo.AddFile(kPath, kBase); });
    }

    QString Local() const { return work.filePath(QStringLiteral("ws/notes.txt")); }

    // Logs in with the directory cache kept in a file, as a client started afresh does.
    bool OpenClient(uint16_t port)
    {
        Session().SetTempFolder(work.filePath(QStringLiteral("temp")));
        QString text;
        if (ConnectOperation(port, text) != 0
            || LoginOperation(QStringLiteral("admin"), QStringLiteral("admin"), text) != 0
            || SelectOperation(QStringLiteral("Sample"), text) != 0)
            return false;
        CDirectoryCache& cache = Session().GetDirectoryCache();
        cache.SetCacheFilePath(work.filePath(QStringLiteral("cache/admin.KV")));
        COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample"), cache);
        cache.SetWorkingFolder(QStringLiteral("$/Sample"), work.filePath(QStringLiteral("ws")));
        return true;
    }

    int CheckOut()
    {
        CGetOptions options;
        options.compareMode = 1;
        options.modifiedFileAction = ModifiedFileAction::Skip;
        return Session().CheckOutFiles(
            {kPath}, {0}, 0, {Local()}, 0, QString(), 0, options, cancelled, message, m_results);
    }

    int CheckIn()
    {
        return Session().CheckInFiles({kPath}, {0}, 0, {Local()}, 0, 0, 1, 0, 1, 0, 2,
            QStringLiteral("notes"), cancelled, message, m_results);
    }

    // A merge program that fails whenever it is asked to merge.
    void UseFailingMergeProgram()
    {
        const QString program = work.filePath(QStringLiteral("merge-program"));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 1\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FakeSecretStore secrets;
        CClientOptions options(SettingsStore(), secrets);
        QString status;
        options.Load(status);
        options.SetCompareTool(program);
        ASSERT_EQ(options.Save(status), 1) << status.toStdString();
    }

    bool WaitForVersion(uint64_t version)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ServerVersion(kPath) == version)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    int Requests(int32_t command)
    {
        const auto frames = Server().ReceivedFrames();
        return static_cast<int>(std::count_if(
            frames.begin(), frames.end(), [command](const auto& frame) { return frame.command == command; }));
    }

    CheckInLauncher m_launcher;
    COperationResultArray m_results;
};

TEST_F(MergeBaseCrashTest, AfterACheckInWhoseAnswerWasLostTheNextOneIsNoMergeAgainstItself)
{
    ASSERT_TRUE(OpenClient(Port()));
    UseFailingMergeProgram();
    ASSERT_EQ(CheckOut(), 0) << message.toStdString();
    ASSERT_EQ(ReadAll(Local()), kBase);

    // Another process checks the change in; the server stores it and the process dies before the
    // answer reaches it.
    WriteFile(QStringLiteral("ws/notes.txt"), kSent);
    Server().InjectFault(testserver::Fault::HoldReplyOf(CmdCheckIn, 120000));
    const pid_t child = m_launcher.Launch(Port());
    ASSERT_GT(child, 0);
    const bool stored = WaitForVersion(2);
    ::kill(child, SIGKILL);
    const int status = m_launcher.WaitStatus();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(ServerBody(kPath), kSent);

    // The user changes the file again, checks it out again keeping the copy, and checks it in.
    WriteFile(QStringLiteral("ws/notes.txt"), kEdited);
    ASSERT_EQ(CheckOut(), 0) << message.toStdString();
    ASSERT_EQ(ReadAll(Local()), kEdited);
    Server().ClearRecords();
    ASSERT_EQ(CheckIn(), 0) << message.toStdString();
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].result, 0) << m_results[0].message.toStdString();
    EXPECT_EQ(Requests(CmdGetFiles), 0);
    EXPECT_EQ(ServerVersion(kPath), 3u);
    EXPECT_EQ(ServerBody(kPath), kEdited);
    EXPECT_EQ(ReadAll(Local()), kEdited);
}

} // namespace
