// A client killed (SIGKILL) in the middle of a check in loses nothing: every local file keeps its
// bytes, and on the server each file is either still checked out at its old version or checked in
// with exactly those bytes; the next check in from a fresh client finishes the work.
#include "tests/operations/launched_client_fixture.h"
#include "transfer/leftover_sweep.h"

#include <QDirIterator>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int32_t CmdSendBody = 80;
constexpr int32_t CmdCheckIn = 40;
constexpr int32_t CmdPendingCheckIns = 516;

struct ChangedFile
{
    QString serverPath;
    QString localName;
    QByteArray body;
};

const ChangedFile kFiles[] = {
    {QStringLiteral("$/Docs/guide.txt"), QStringLiteral("ws/Docs/guide.txt"), QByteArray(200000, 'g')},
    {QStringLiteral("$/Sample/README.txt"), QStringLiteral("ws/Sample/README.txt"), "Changed read me.\r\n"},
    {QStringLiteral("$/Sample/src/util.h"), QStringLiteral("ws/Sample/src/util.h"), "#pragma once // v2\r\n"},
};

class CheckInCrashTest : public LaunchedClientFixture
{
protected:
    void SetUp() override
    {
        LaunchedClientFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            StartLauncherAndServer([this](uint16_t port) { return OpenClient(port) ? CheckInAll() : -1; }));
        for (const ChangedFile& file : kFiles) {
            const QString path = WriteFile(file.localName, file.body);
            CheckOutOnServer(file.serverPath, path);
            m_oldVersions.push_back(ServerVersion(file.serverPath));
        }
    }

    // Logs in and maps the working folders, as a client started afresh does.
    bool OpenClient(uint16_t port)
    {
        CDirectoryCache* const cache = LogInAfresh(port);
        if (cache == nullptr)
            return false;
        for (const char* project : {"$/Sample", "$/Sample/src", "$/Docs"})
            COperationClient::EnsureProjectInCache(QString::fromLatin1(project), *cache);
        cache->SetWorkingFolder(QStringLiteral("$/Sample"), work.filePath(QStringLiteral("ws/Sample")));
        cache->SetWorkingFolder(QStringLiteral("$/Docs"), work.filePath(QStringLiteral("ws/Docs")));
        return true;
    }

    int CheckInAll()
    {
        QStringList serverPaths;
        QStringList localPaths;
        for (const ChangedFile& file : kFiles) {
            serverPaths << file.serverPath;
            localPaths << work.filePath(file.localName);
        }
        return Session().CheckInFiles(serverPaths, {}, 0, localPaths, 0, 0, 1, 0, 1, 0, 2,
            QStringLiteral("after a crash"), cancelled, message, m_results);
    }

    // A child process runs the check in; it is killed once the server holds the given request.
    void CheckInKilledAt(int32_t command)
    {
        const pid_t child = m_launcher.Launch(Port());
        ASSERT_GT(child, 0);
        const bool reached = WaitForRequest(command);
        ::kill(child, SIGKILL);
        const int status = m_launcher.WaitStatus();
        ASSERT_TRUE(reached) << "the check in never sent command " << command;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    bool WaitForRequest(int32_t command)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& frame : Server().ReceivedFrames())
                if (frame.command == command)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Nothing lost: the local bytes are the user's, and the server has them or still the check out.
    void ExpectNothingLost()
    {
        for (size_t i = 0; i < std::size(kFiles); ++i) {
            const ChangedFile& file = kFiles[i];
            SCOPED_TRACE(file.serverPath.toStdString());
            EXPECT_EQ(ReadAll(work.filePath(file.localName)), file.body);
            if (CheckedOutByAdmin(file.serverPath))
                EXPECT_EQ(ServerVersion(file.serverPath), m_oldVersions[i]);
            else
                EXPECT_EQ(ServerBody(file.serverPath), file.body);
        }
        QDirIterator it(work.filePath(QStringLiteral("ws")), QDir::Files | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            EXPECT_FALSE(LeftoverSweep::IsLeftoverName(name)) << name.toStdString();
        }
    }

    std::vector<uint64_t> m_oldVersions;
    COperationResultArray m_results;
};

TEST_F(CheckInCrashTest, AKilledCheckInLosesNothingAndTheNextOneFinishes)
{
    struct Case
    {
        const char* name;
        int32_t command; // the server holds its answer until the client is dead
        bool committed;
    };
    const Case cases[] = {
        {"while a body is on its way", CmdSendBody, false},
        {"before the server commits", CmdCheckIn, false},
        {"after the commit, while the caches are kept", CmdPendingCheckIns, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server().ClearRecords();
        testserver::Fault hold = testserver::Fault::Make(testserver::Fault::Kind::Delay, c.command);
        hold.delayMs = 120000;
        Server().InjectFault(hold);
        CheckInKilledAt(c.command);
        ExpectNothingLost();
        for (const ChangedFile& file : kFiles)
            EXPECT_EQ(CheckedOutByAdmin(file.serverPath), !c.committed) << file.serverPath.toStdString();
        if (!c.committed)
            continue;
        // Check the files out again for the next round.
        for (const ChangedFile& file : kFiles)
            CheckOutOnServer(file.serverPath, work.filePath(file.localName));
        for (size_t i = 0; i < std::size(kFiles); ++i)
            m_oldVersions[i] = ServerVersion(kFiles[i].serverPath);
    }

    // A fresh client checks the same files in: the server ends with the user's bytes.
    Server().ClearRecords();
    ASSERT_TRUE(OpenClient(Port()));
    ASSERT_EQ(CheckInAll(), 0) << message.toStdString();
    for (const COperationResult& row : m_results)
        EXPECT_EQ(row.result, 0) << row.path.Text().toStdString() << ": " << row.message.toStdString();
    for (const ChangedFile& file : kFiles) {
        EXPECT_EQ(ServerBody(file.serverPath), file.body);
        EXPECT_FALSE(CheckedOutByAdmin(file.serverPath));
    }
}

} // namespace
