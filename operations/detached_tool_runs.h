#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Programs the client starts and does not wait for (a compare program showing fetched copies), each
// with the temporary files or folders it shows. A copy is removed once its program has ended, or, at
// the latest, when this object goes (the client exits); the programs themselves go on.
//
// Threads: Start may be called on any thread. One watcher thread, started with the first program,
// looks for ended programs every WatchMilliseconds and removes their copies. The programs are started
// with an argument vector (never a shell), in a session of their own, with an empty input and none
// of the client's descriptors beyond the standard output and error.
class CDetachedToolRuns
{
public:
    CDetachedToolRuns() = default;
    ~CDetachedToolRuns();
    CDetachedToolRuns(const CDetachedToolRuns&) = delete;
    CDetachedToolRuns& operator=(const CDetachedToolRuns&) = delete;

    // Starts program (looked up on PATH when it holds no '/'). On success the temporary paths are
    // this object's to remove; on failure they stay the caller's and errorText says why.
    bool Start(const QString& program, const QStringList& arguments, const QStringList& tempPaths,
        QString& errorText);
    // How many started programs have not been seen to end yet, or whose copies are still being
    // removed.
    int RunningCount();

    static constexpr int WatchMilliseconds = 200;

private:
    struct Run
    {
        pid_t pid = 0;
        QStringList tempPaths;
    };

    void Watch();
    // The runs whose programs have ended, taken out of the list; with the lock held.
    std::vector<Run> TakeEndedRuns();
    static void RemoveTempPaths(const QStringList& paths);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Run> m_runs;
    int m_removing = 0; // ended runs whose copies the watcher is removing
    bool m_stopping = false;
    std::thread m_watcher;
};
