#pragma once

#include "foundation/disk_file.h"

#include <QString>

#include <chrono>

// How often and how long a lock holder waits for another process's hold.
struct CLockRetryPolicy
{
    int attempts = 20;
    std::chrono::milliseconds delay {500};
};

// Holds "<cache file>.lck" exclusively while it lives, so that instances of the client in other
// processes read and write the cache file one at a time. A busy lock is tried again by the policy
// (a wait after every failed attempt, the last one too); after that the lock is not held and
// WasBusy() says so. A lock file that cannot be opened for any other reason is not waited for. An
// empty path takes no lock. Readers may go on without the lock (the file is only ever replaced
// whole); writers must not.
class CDirectoryCacheLock
{
public:
    explicit CDirectoryCacheLock(const QString& cacheFilePath, const CLockRetryPolicy& policy = {});
    ~CDirectoryCacheLock() = default;
    CDirectoryCacheLock(const CDirectoryCacheLock&) = delete;
    CDirectoryCacheLock& operator=(const CDirectoryCacheLock&) = delete;

    void Open(const QString& cacheFilePath, const CLockRetryPolicy& policy);
    bool IsHeld() const { return m_file.IsOpen(); }
    // Not held because another holder kept it for the whole retry rule.
    bool WasBusy() const { return m_busy; }

    static QString LockFilePath(const QString& cacheFilePath)
    {
        return cacheFilePath + QStringLiteral(".lck");
    }

private:
    CDiskFile m_file;
    bool m_busy = false;
};
