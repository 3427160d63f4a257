#pragma once

// Clients run in processes of their own against the loopback server, each logged in as a client
// started afresh, so that a test can kill one (SIGKILL) at a chosen point and look at what it left.
#include "tests/operations/check_in_launcher.h"
#include "tests/operations/file_request_fixture.h"

class LaunchedClientFixture : public FileRequestFixture
{
protected:
    // Forks the launcher, which runs run(port) in each process it launches, before the server's
    // threads start; then starts the server, with a folder for the client's temporary files.
    void StartLauncherAndServer(const CheckInLauncher::CheckIn& run)
    {
        ASSERT_NO_FATAL_FAILURE(m_launcher.Start(run));
        StartServer();
        ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("temp"))));
    }

    // Logs in to the project Sample with the directory cache kept in a file (where the records of
    // the copies' bases are), as a client started afresh does: the cache, or nullptr.
    CDirectoryCache* LogInAfresh(uint16_t port)
    {
        Session().SetTempFolder(work.filePath(QStringLiteral("temp")));
        QString text;
        if (ConnectOperation(port, text) != 0
            || LoginOperation(QStringLiteral("admin"), QStringLiteral("admin"), text) != 0
            || SelectOperation(QStringLiteral("Sample"), text) != 0)
            return nullptr;
        CDirectoryCache& cache = Session().GetDirectoryCache();
        cache.SetCacheFilePath(CacheFilePath());
        return &cache;
    }

    // Logs in as LogInAfresh does, with $/Sample mapped to the folder ws.
    bool OpenClientOnSample(uint16_t port)
    {
        CDirectoryCache* const cache = LogInAfresh(port);
        if (cache == nullptr)
            return false;
        COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample"), *cache);
        cache->SetWorkingFolder(QStringLiteral("$/Sample"), work.filePath(QStringLiteral("ws")));
        return true;
    }

    CheckInLauncher m_launcher;
};
