#pragma once

// Helpers shared by the benchmark programs: the client's folders of a run, sample text files,
// wall-clock timing and running a peer program on the same files.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// Points the client's settings and data folders into dir, so that a run neither reads nor writes the
// user's.
inline void KeepClientFoldersIn(const QTemporaryDir& dir)
{
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data-home")).toUtf8());
}

// Starts this benchmark program again as child with arguments, its client folders below work as
// KeepClientFoldersIn places them and its errors passed through: a measure of peak memory needs a
// process of its own.
inline void StartSelfWithClientFoldersIn(QProcess& child, const QString& work, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work + QStringLiteral("/data-home"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
}

// Source-like lines: mostly distinct, with the repeated lines real code has ("}", blank lines...).
inline QList<QByteArray> SourceLines(std::mt19937& rng, int count, const QByteArray& tag = "x")
{
    static const char* const common[] = {"}", "", "{", "    return 0;", "    break;", "        }", "#endif"};
    QList<QByteArray> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (rng() % 5 == 0)
            lines.append(common[rng() % 7]);
        else
            lines.append("    value_" + tag + QByteArray::number(rng() % 1000000) + " = compute("
                + QByteArray::number(i) + ");");
    }
    return lines;
}

// That many source-like lines as one block of text, each line closed by eol.
inline QByteArray SourceText(std::mt19937& rng, int count, const char* eol)
{
    QByteArray text;
    for (const QByteArray& line : SourceLines(rng, count)) {
        text += line;
        text += eol;
    }
    return text;
}

// Writes the blocks nextChunk() makes to file until at least size bytes of them are written.
inline void WriteChunks(QFile& file, qint64 size, const std::function<QByteArray()>& nextChunk)
{
    for (qint64 written = 0; written < size;) {
        const QByteArray chunk = nextChunk();
        file.write(chunk);
        written += chunk.size();
    }
}

// Replaces, deletes or inserts about fraction of the lines.
inline QList<QByteArray> Edited(
    std::mt19937& rng, QList<QByteArray> lines, double fraction, const QByteArray& tag)
{
    const int edits = std::max(1, int(lines.size() * fraction));
    for (int e = 0; e < edits; ++e) {
        const int at = int(rng() % unsigned(lines.size()));
        const QByteArray fresh = "    changed_" + tag + QByteArray::number(e) + "();";
        switch (rng() % 3) {
        case 0:
            lines[at] = fresh;
            break;
        case 1:
            lines.removeAt(at);
            break;
        default:
            lines.insert(at, fresh);
        }
    }
    return lines;
}

inline void WriteLines(const QString& path, const QList<QByteArray>& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
    for (const QByteArray& line : lines) {
        file.write(line);
        file.write("\n");
    }
}

// Copies everything left in one open file to another in 64 KiB blocks, as a plain program would;
// exits when a write falls short.
inline void CopyBlocks(int in, int out)
{
    std::vector<char> buffer(0x10000);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;) {
        if (::write(out, buffer.data(), static_cast<size_t>(n)) != n)
            std::exit(2);
    }
}

// Text-like file contents of size bytes, different for every index.
inline QByteArray TextBody(int index, int size)
{
    QByteArray body;
    body.reserve(size + 80);
    uint32_t state = static_cast<uint32_t>(index) * 2654435761u + 1;
    while (body.size() < size) {
        state = state * 1103515245u + 12345u;
        body += "    value_" + QByteArray::number(state % 1000003) + " = compute(" + QByteArray::number(index)
            + ");\n";
    }
    body.truncate(size);
    return body;
}

// A TCP port on 127.0.0.1 that nothing listens on just now, for a peer server.
inline uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Starts the loopback test server (program) with args on a free port and returns the port it names in
// its first line of output; ends the server and exits when it does not start.
inline uint16_t StartTestServer(QProcess& server, const QString& program, QStringList args)
{
    args << QStringLiteral("--port") << QStringLiteral("0");
    server.start(program, args);
    QByteArray banner;
    while (!banner.contains('\n') && server.waitForReadyRead(300000))
        banner += server.readAllStandardOutput();
    const QRegularExpressionMatch listening
        = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(QString::fromLocal8Bit(banner));
    if (!listening.hasMatch()) {
        std::fprintf(stderr, "the test server did not start\n");
        // std::exit runs no destructor: a server still importing would outlive the benchmark.
        server.kill();
        server.waitForFinished();
        std::exit(2);
    }
    return static_cast<uint16_t>(listening.captured(1).toUInt());
}

// Starts svnserve in the foreground serving repository on a free port of 127.0.0.1 and returns the port
// once it had time to listen; the caller terminates the process.
inline uint16_t StartSvnserve(QProcess& svnserve, const QString& repository)
{
    const uint16_t port = FreePort();
    svnserve.start(QStringLiteral("svnserve"),
        {QStringLiteral("-d"), QStringLiteral("--foreground"), QStringLiteral("--listen-host"),
            QStringLiteral("127.0.0.1"), QStringLiteral("--listen-port"), QString::number(port),
            QStringLiteral("-r"), repository});
    svnserve.waitForStarted();
    ::usleep(300 * 1000);
    return port;
}

// Best wall-clock time of runs calls, in seconds.
inline double BestOf(int runs, const std::function<void()>& work)
{
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best
            = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Runs a program with its output discarded; exits when it cannot be started.
inline void RunQuietly(const QString& program, const QStringList& args, const QString& workDir = QString())
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "%s failed to run\n", qPrintable(program));
        std::exit(2);
    }
}

// Creates a Subversion repository and imports tree into it as /proj.
inline void ImportIntoNewSvnRepository(const QString& tree, const QString& repository)
{
    RunQuietly(QStringLiteral("svnadmin"), {QStringLiteral("create"), repository});
    RunQuietly(QStringLiteral("svn"),
        {QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("tree"), tree,
            QStringLiteral("file://") + repository + QStringLiteral("/proj")});
}

// Ours and the peer's wall-clock times of the same work, round by round.
struct PairedTimes
{
    std::vector<double> ours;
    std::vector<double> theirs;
};

// Runs ours and the peer's work in turns, rounds times each, so that a change in the machine's
// load falls on both alike.
inline PairedTimes Interleaved(
    int rounds, const std::function<void()>& ours, const std::function<void()>& theirs)
{
    PairedTimes times;
    for (int i = 0; i < rounds; ++i) {
        times.ours.push_back(BestOf(1, ours));
        times.theirs.push_back(BestOf(1, theirs));
    }
    return times;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The best times of both and the ratio of the pair of each round: its min and median.
inline void ReportPaired(const char* what, const PairedTimes& times, const char* peer)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < times.ours.size(); ++i)
        ratios.push_back(times.ours[i] / times.theirs[i]);
    std::printf("%-40s ours %9.2f ms  %-28s %9.2f ms  ratio ours/peer min %.2f median %.2f (%zu rounds)\n",
        what, *std::min_element(times.ours.begin(), times.ours.end()) * 1e3, peer,
        *std::min_element(times.theirs.begin(), times.theirs.end()) * 1e3,
        *std::min_element(ratios.begin(), ratios.end()), Median(ratios), ratios.size());
}

inline void Report(const char* what, double ours, const char* peer, double theirs)
{
    std::printf("%-40s ours %9.2f ms  %-28s %9.2f ms  ratio ours/peer %.2f\n", what, ours * 1e3, peer,
        theirs * 1e3, ours / theirs);
}

// The line scripts/bench gathers into its table: a ratio of ours to the peer (or the figure what
// names), its min and median over the rounds that measured it, and its goal ("<= 2.0", ">= 0.9", or
// "-" for none).
inline void Summary(
    const char* what, const char* peer, double min, double median, size_t rounds, const char* goal = "-")
{
    std::printf("ratio: %s | %s | %.3f | %.3f | %zu | %s\n", what, peer, min, median, rounds, goal);
}

// A ratio of two best times: one figure.
inline void Summary(const char* what, const char* peer, double ratio, const char* goal = "-")
{
    Summary(what, peer, ratio, ratio, 1, goal);
}

// The ratios ours/peer of the rounds' pairs.
inline void SummaryPaired(
    const char* what, const PairedTimes& times, const char* peer, const char* goal = "-")
{
    std::vector<double> ratios;
    for (size_t i = 0; i < times.ours.size(); ++i)
        ratios.push_back(times.ours[i] / times.theirs[i]);
    Summary(what, peer, *std::min_element(ratios.begin(), ratios.end()), Median(ratios), ratios.size(), goal);
}

// The peak resident size of a running process in KiB (0 when it cannot be read).
inline long HighWaterMarkKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Runs a program to its end; returns its wall time and raises peakKiB to its peak resident memory.
inline double RunMeasured(const QStringList& command, long& peakKiB)
{
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& part : command)
        storage.push_back(part.toLocal8Bit());
    for (QByteArray& part : storage)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    // A spawned child's own maximum resident size includes its parent's from before the exec, so the
    // peak is read from the child's VmHWM while it runs (every 5 ms; it only grows).
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        peakKiB = std::max(peakKiB, HighWaterMarkKiB(pid));
        ::usleep(5000);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(2);
    }
    return seconds;
}

} // namespace bench
