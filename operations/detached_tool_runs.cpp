#include "operations/detached_tool_runs.h"

#include "foundation/client_temp_entries.h"
#include "foundation/global_functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Owns the spawn attributes and file actions for one start.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
        posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Its output goes nowhere: a program left open must not hold the pipes or the terminal of
        // whoever started the client after the client has ended.
        posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The client's sockets and files stay the client's.
        posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);
        // A session of its own: a terminal hang-up or Ctrl+C meant for the client leaves it open.
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSID);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&m_attributes);
        posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int Spawn(pid_t& pid, const QString& program, const QStringList& arguments)
    {
        std::vector<QByteArray> encoded {QFile::encodeName(program)};
        for (const QString& argument : arguments)
            encoded.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& bytes : encoded)
            argv.push_back(bytes.data());
        argv.push_back(nullptr);
        return posix_spawnp(&pid, argv.front(), &m_actions, &m_attributes, argv.data(), environ);
    }

private:
    posix_spawn_file_actions_t m_actions {};
    posix_spawnattr_t m_attributes {};
};

} // namespace

CDetachedToolRuns::~CDetachedToolRuns()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
    // Ended or not, nothing the client fetched stays behind it.
    for (const Run& run : m_runs)
        RemoveTempPaths(run.tempPaths);
}

bool CDetachedToolRuns::Start(
    const QString& program, const QStringList& arguments, const QStringList& tempPaths, QString& errorText)
{
    if (program.isEmpty()) {
        errorText = QString::fromLocal8Bit(std::strerror(ENOENT));
        return false;
    }
    pid_t pid = 0;
    SpawnSetup setup;
    if (const int error = setup.Spawn(pid, program, arguments); error != 0) {
        errorText = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_runs.push_back({pid, tempPaths});
    if (!m_watcher.joinable())
        m_watcher = std::thread([this] { Watch(); });
    return true;
}

int CDetachedToolRuns::RunningCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_runs.size()) + m_removing;
}

void CDetachedToolRuns::Watch()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        std::vector<Run> ended = TakeEndedRuns();
        if (!ended.empty()) {
            m_removing = static_cast<int>(ended.size());
            lock.unlock();
            for (const Run& run : ended)
                RemoveTempPaths(run.tempPaths);
            lock.lock();
            m_removing = 0;
            continue;
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(WatchMilliseconds), [this] { return m_stopping; });
    }
}

std::vector<CDetachedToolRuns::Run> CDetachedToolRuns::TakeEndedRuns()
{
    std::vector<Run> ended;
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        int status = 0;
        const pid_t waited = ::waitpid(it->pid, &status, WNOHANG);
        // ECHILD: someone else reaped it; it has ended all the same.
        if (waited == it->pid || (waited < 0 && errno == ECHILD)) {
            ended.push_back(std::move(*it));
            it = m_runs.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

void CDetachedToolRuns::RemoveTempPaths(const QStringList& paths)
{
    for (const QString& path : paths)
        ClientTempEntries::RemoveEntry(path);
}
