// Load and save of a directory cache of 100,000 files in 5,000 projects, against reading and
// writing the same number of bytes the same way (one write, fsync, rename; one read). A save also
// syncs the folder so that the rename itself is on disk; the second peer does that too. Each round
// times a save and the peers back to back, so that the machine's load weighs on them alike.
// The cache file keeps the project tree and working folders, not the file records. A save after
// changes to files or working folders writes again the tree section that the last save built; the
// first save after a change to the tree walks it, and is timed too (no goal).
#include "bench_support.h"

#include "workspace/directory_cache.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kProjects = 5000;
constexpr int kFilesPerProject = 20;
constexpr int kRounds = 21;

void AddFiles(CDirectoryCache& cache, const QString& path)
{
    for (int f = 0; f < kFilesPerProject; ++f)
        cache.AddFile(path, QStringLiteral("source_file_%1.cpp").arg(f));
}

void Fill(CDirectoryCache& cache)
{
    // 50 top projects of 99 sub-projects each, 5,000 projects in all.
    int made = 0;
    for (int top = 0; made < kProjects; ++top) {
        const QString topPath = QStringLiteral("$/Product %1").arg(top);
        cache.AddProject(QStringLiteral("$/"), QStringLiteral("Product %1").arg(top));
        AddFiles(cache, topPath);
        ++made;
        for (int sub = 0; sub < 99 && made < kProjects; ++sub, ++made) {
            const QString name = QStringLiteral("Component %1").arg(sub);
            cache.AddProject(topPath, name);
            const QString path = CDirectoryCache::JoinPath(topPath, name);
            AddFiles(cache, path);
            if (sub % 10 == 0)
                cache.SetWorkingFolder(
                    path, QStringLiteral("/home/user/work/product%1/component%2").arg(top).arg(sub));
        }
    }
}

double Seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MedianSeconds(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i)
        times.push_back(Seconds(run));
    return Median(times);
}

void SyncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    ::fsync(fd);
    ::close(fd);
}

void WritePeer(const QString& path, const QByteArray& bytes)
{
    const QByteArray temp = QFile::encodeName(path + ".tmp");
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size()
        || ::fsync(fd) != 0)
        std::perror("peer write");
    ::close(fd);
    ::rename(temp.constData(), QFile::encodeName(path).constData());
}

QByteArray ReadPeer(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString cachePath = dir.filePath("bench.KV");
    const QString peerPath = dir.filePath("peer.bin");

    CDirectoryCache cache;
    Fill(cache);
    cache.SetCacheFilePath(cachePath);
    QString message;
    if (!cache.SaveToFile(message, true)) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(message));
        return 1;
    }
    const QByteArray image = ReadPeer(cachePath);

    std::vector<double> saves, treeSaves, writes, durableWrites, ratios, durableRatios, treeRatios;
    for (int i = 0; i < kRounds; ++i) {
        saves.push_back(Seconds([&] { cache.SaveToFile(message, true); }));
        cache.SetCloaked(QStringLiteral("$/Product 0"));
        cache.ClearCloaked(QStringLiteral("$/Product 0"));
        treeSaves.push_back(Seconds([&] { cache.SaveToFile(message, true); }));
        writes.push_back(Seconds([&] { WritePeer(peerPath, image); }));
        durableWrites.push_back(Seconds([&] {
            WritePeer(peerPath, image);
            SyncFolder(dir.path());
        }));
        ratios.push_back(saves.back() / writes.back());
        treeRatios.push_back(treeSaves.back() / writes.back());
        durableRatios.push_back(saves.back() / durableWrites.back());
    }
    const double save = Median(saves);
    const double write = Median(writes);
    const double durableWrite = Median(durableWrites);
    const double load = MedianSeconds([&] {
        CDirectoryCache loaded;
        loaded.SetCacheFilePath(cachePath);
        if (!loaded.LoadFromFile(message))
            std::fprintf(stderr, "load failed: %s\n", qPrintable(message));
        loaded.SetCacheFilePath(QString());
    });
    const double read = MedianSeconds([&] { benchmark::DoNotOptimize(ReadPeer(peerPath)); });
    cache.SetCacheFilePath(QString());

    std::printf("directory cache: %d projects, %d files, file %lld bytes\n", kProjects,
        kProjects * kFilesPerProject, static_cast<long long>(image.size()));
    std::printf(
        "save  %.3f ms  vs write+fsync+rename %.3f ms  ratio %.2f (per round: min %.2f median %.2f)\n",
        save * 1e3, write * 1e3, save / write, *std::min_element(ratios.begin(), ratios.end()),
        Median(ratios));
    std::printf(
        "save  %.3f ms  vs write+fsync+rename+fsync of the folder %.3f ms  ratio %.2f (per round: min "
        "%.2f median %.2f)\n",
        save * 1e3, durableWrite * 1e3, save / durableWrite,
        *std::min_element(durableRatios.begin(), durableRatios.end()), Median(durableRatios));
    std::printf("load  %.3f ms  vs read %.3f ms  ratio %.2f\n", load * 1e3, read * 1e3, load / read);
    bench::Summary("directory cache save, 100,000 files", "write+fsync+rename",
        *std::min_element(ratios.begin(), ratios.end()), Median(ratios), ratios.size(), "<= 2.0");
    bench::Summary("directory cache save after a tree change", "write+fsync+rename",
        *std::min_element(treeRatios.begin(), treeRatios.end()), Median(treeRatios), treeRatios.size());
    bench::Summary("directory cache load, 100,000 files", "read", load / read);
    return 0;
}
