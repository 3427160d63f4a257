#pragma once

#include "platform/file_descriptor.h"

#include <QString>

#include <chrono>
#include <functional>

// How often and how long a lock holder waits for another process's hold.
struct CLockRetryPolicy
{
    int attempts = 20;
    std::chrono::milliseconds delay {500};
};

// How long a writer waits on the lock: for as long as the other holders go on changing the file it
// guards, and for stuckAfter while that file stays as it is (its holder is stuck). It looks at the
// file every look.
struct CLockWaitPolicy
{
    std::chrono::milliseconds stuckAfter {10000};
    std::chrono::milliseconds look {100};
};

// Holds "<cache file>.lck" exclusively while it lives, so that instances of the client in other
// processes read and write the cache file one at a time. The lock file is opened without following
// a link and without emptying it, and is used only when it is a regular file of this user; any
// other file in its place is refused, and so is a lock file that cannot be opened, made or locked
// (Refusal() names it and says why); nothing is waited for then.
//
// Two ways to take it. By the retry policy: a busy lock is tried again after a wait, the last
// attempt too; after that the lock is not held and WasBusy() says so. By the wait policy: the lock
// is waited on, so that a waiter gets it when a holder lets go rather than losing it to holders that
// come and go between its attempts; it gives up (WasBusy()) only when the file the lock guards has
// not changed for the policy's time, and leaves no thread or descriptor behind when it does. The
// waiting thread is woken at each look by a timer signal of its own (a real-time signal no other
// code of the process handles, taken on first use). A lock file that cannot be opened for any other
// reason is not waited for. An empty path takes no lock. Readers may go on without the lock (the file is only
// ever replaced whole); writers must not. One object per holder, used by one thread.
class CDirectoryCacheLock
{
public:
    explicit CDirectoryCacheLock(const QString& cacheFilePath, const CLockRetryPolicy& policy = {});
    CDirectoryCacheLock(const QString& cacheFilePath, const CLockWaitPolicy& policy);
    ~CDirectoryCacheLock() = default;
    CDirectoryCacheLock(const CDirectoryCacheLock&) = delete;
    CDirectoryCacheLock& operator=(const CDirectoryCacheLock&) = delete;

    void Open(const QString& cacheFilePath, const CLockRetryPolicy& policy);
    void Wait(const QString& cacheFilePath, const CLockWaitPolicy& policy);
    bool IsHeld() const { return m_file.IsOpen(); }
    // Not held because another holder kept it for the whole retry rule.
    bool WasBusy() const { return m_busy; }
    // Not held for a reason other than another holder (the file in the lock file's place is not one
    // the client may use, or the lock file cannot be opened, made or locked): why, naming the lock
    // file; "" otherwise.
    const QString& Refusal() const { return m_refusal; }

    static QString LockFilePath(const QString& cacheFilePath)
    {
        return cacheFilePath + QStringLiteral(".lck");
    }

private:
    enum class EAttempt {
        Held,
        Busy, // another holder has it
        Replaced, // had, but on a lock file since removed or replaced
        Failed, // the lock file cannot be used, or taking its lock failed
    };

    // Lets go of the lock and forgets why it was not had; the lock file's path ("" for no cache
    // file: no lock is taken).
    QString StartOver(const QString& cacheFilePath);
    // Opens the lock file at lockPath and takes its lock, waited on by awaitHolder (when given) while
    // another holds it: it gets the open file and returns 0 once the lock is had in it, else the
    // error. The lock is kept only on the file that is still at lockPath. Sets WasBusy once the
    // lock was tried, and Refusal when the lock file is refused.
    EAttempt TryLock(const QString& lockPath, const std::function<int(CFileDescriptor&)>& awaitHolder);
    // The lock file, open and checked; not open when it cannot be used (m_refusal says why when a
    // file in its place is refused).
    CFileDescriptor OpenLockFile(const QString& lockPath);
    void TakeWhenHeld(CFileDescriptor file);

    CFileDescriptor m_file;
    bool m_busy = false;
    QString m_refusal;
};
