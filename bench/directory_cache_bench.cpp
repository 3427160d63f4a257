// Save and load of a directory cache of 100,000 files in 5,000 projects and of 1,000,000 files in
// 50,000 projects (the same shape: top projects of 99 sub-projects each, 20 files in every project,
// a working folder on every tenth sub-project).
// The cache file keeps the project tree and the working folders, not the file records.
// A save after a change to the tree builds the tree section again from the nodes, then writes the
// file through a temp file (write, fsync, rename, fsync of the folder) under the lock; it is timed
// against a plain write+fsync+rename of the same bytes, in the same round. A save with nothing
// changed in the tree writes again the tree section the last save built (information only).
// A load takes the lock, reads the file and builds the tree; it is timed against reading the same
// file, and the load of the larger cache against that of the smaller one, round by round.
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
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFilesPerProject = 20;
constexpr int kSubProjectsPerTop = 99;

void AddFiles(CDirectoryCache& cache, const QString& path)
{
    for (int f = 0; f < kFilesPerProject; ++f)
        cache.AddFile(path, QStringLiteral("source_file_%1.cpp").arg(f));
}

void Fill(CDirectoryCache& cache, int projects)
{
    int made = 0;
    for (int top = 0; made < projects; ++top) {
        const QString topPath = QStringLiteral("$/Product %1").arg(top);
        cache.AddProject(QStringLiteral("$/"), QStringLiteral("Product %1").arg(top));
        AddFiles(cache, topPath);
        ++made;
        for (int sub = 0; sub < kSubProjectsPerTop && made < projects; ++sub, ++made) {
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

// One cache bound to its file in the bench's folder, with a peer file of the same bytes.
struct Sample
{
    Sample(const QTemporaryDir& dir, int projectCount, const char* label)
        : projects(projectCount)
        , files(projectCount * kFilesPerProject)
        , what(label)
        , cachePath(dir.filePath(QStringLiteral("bench-%1.KV").arg(projectCount)))
        , peerPath(dir.filePath(QStringLiteral("peer-%1.bin").arg(projectCount)))
    {
        Fill(cache, projects);
        cache.SetCacheFilePath(cachePath);
        QString message;
        if (!cache.SaveToFile(message, true)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(message));
            std::exit(1);
        }
        image = ReadPeer(cachePath);
        WritePeer(peerPath, image);
    }
    ~Sample() { cache.SetCacheFilePath(QString()); }

    // A change to the tree that leaves the same tree: cloaking a project and uncloaking it again.
    void ChangeTree()
    {
        cache.SetCloaked(QStringLiteral("$/Product 0/Component 5"));
        cache.ClearCloaked(QStringLiteral("$/Product 0/Component 5"));
    }

    // The load into a new instance; freeing it afterwards is timed on its own (freed).
    double Load(double& freed)
    {
        auto loaded = std::make_unique<CDirectoryCache>();
        loaded->SetCacheFilePath(cachePath);
        const double load = Seconds([&] {
            QString message;
            if (!loaded->LoadFromFile(message))
                std::fprintf(stderr, "load failed: %s\n", qPrintable(message));
        });
        loaded->SetCacheFilePath(QString());
        freed = Seconds([&] { loaded.reset(); });
        return load;
    }

    double Read()
    {
        return Seconds([&] { benchmark::DoNotOptimize(ReadPeer(peerPath)); });
    }

    const int projects;
    const int files;
    const char* const what;
    const QString cachePath;
    const QString peerPath;
    CDirectoryCache cache;
    QByteArray image;
};

struct SaveTimes
{
    bench::PairedTimes treeSave; // against write+fsync+rename
    bench::PairedTimes treeSaveDurable; // against write+fsync+rename+fsync of the folder
    bench::PairedTimes plainSave; // nothing changed, against write+fsync+rename
};

SaveTimes TimeSaves(Sample& sample, const QTemporaryDir& dir, int rounds)
{
    SaveTimes times;
    QString message;
    for (int i = 0; i < rounds; ++i) {
        sample.ChangeTree();
        const double treeSave = Seconds([&] { sample.cache.SaveToFile(message, true); });
        const double write = Seconds([&] { WritePeer(sample.peerPath, sample.image); });
        const double durableWrite = Seconds([&] {
            WritePeer(sample.peerPath, sample.image);
            SyncFolder(dir.path());
        });
        const double plainSave = Seconds([&] { sample.cache.SaveToFile(message, true); });
        times.treeSave.ours.push_back(treeSave);
        times.treeSave.theirs.push_back(write);
        times.treeSaveDurable.ours.push_back(treeSave);
        times.treeSaveDurable.theirs.push_back(durableWrite);
        times.plainSave.ours.push_back(plainSave);
        times.plainSave.theirs.push_back(write);
    }
    if (ReadPeer(sample.cachePath) != sample.image)
        std::fprintf(stderr, "the saves wrote other bytes than the first save\n");
    return times;
}

void PrintSaves(const Sample& sample, const SaveTimes& times)
{
    std::printf("%s: %d projects, %d files, file %lld bytes\n", sample.what, sample.projects, sample.files,
        static_cast<long long>(sample.image.size()));
    bench::ReportPaired("  save after a tree change", times.treeSave, "write+fsync+rename");
    bench::ReportPaired("  save after a tree change", times.treeSaveDurable, "write+fsync+rename+fsync dir");
    bench::ReportPaired("  save, tree unchanged", times.plainSave, "write+fsync+rename");
}

} // namespace

int main()
{
    QTemporaryDir dir;
    Sample small(dir, 5000, "100,000 files");
    Sample large(dir, 50000, "1,000,000 files");

    std::printf("Each round: cloak and uncloak a project, save (lock, tree section built from the nodes, "
                "working folders, write+fsync+rename+fsync of the folder), then the peer writes the same "
                "bytes to a temp file, fsyncs it and renames it; then a save with the tree unchanged.\n");
    const SaveTimes smallSaves = TimeSaves(small, dir, 21);
    const SaveTimes largeSaves = TimeSaves(large, dir, 15);
    PrintSaves(small, smallSaves);
    PrintSaves(large, largeSaves);

    std::printf("Each round: load each cache into a new empty instance (lock, read, build the tree and "
                "the working folders) and read its file whole with QFile; the instance is freed after "
                "the load, timed apart.\n");
    bench::PairedTimes smallLoad, largeLoad, scaling, smallFree, largeFree;
    for (int i = 0; i < 15; ++i) {
        double freed = 0;
        smallLoad.ours.push_back(small.Load(freed));
        smallFree.ours.push_back(freed);
        smallFree.theirs.push_back(smallLoad.ours.back());
        smallLoad.theirs.push_back(small.Read());
        largeLoad.ours.push_back(large.Load(freed));
        largeFree.ours.push_back(freed);
        largeFree.theirs.push_back(largeLoad.ours.back());
        largeLoad.theirs.push_back(large.Read());
        scaling.ours.push_back(largeLoad.ours.back());
        scaling.theirs.push_back(smallLoad.ours.back());
    }
    bench::ReportPaired("  load, 100,000 files", smallLoad, "read of the file");
    bench::ReportPaired("  load, 1,000,000 files", largeLoad, "read of the file");
    bench::ReportPaired("  load, 1,000,000 files", scaling, "load, 100,000 files");
    bench::ReportPaired("  free after the load, 100,000 files", smallFree, "the load");
    bench::ReportPaired("  free after the load, 1,000,000 files", largeFree, "the load");
    std::printf("  projects and files x%.2f, file bytes x%.2f: the load ratio is not scaled\n",
        double(large.projects) / small.projects, double(large.image.size()) / small.image.size());

    bench::SummaryPaired("directory cache save after a tree change, 100,000 files", smallSaves.treeSave,
        "write+fsync+rename, same bytes", "<= 2.0");
    bench::SummaryPaired("directory cache save after a tree change, 1,000,000 files", largeSaves.treeSave,
        "write+fsync+rename, same bytes", "<= 2.0");
    bench::SummaryPaired("directory cache save, tree unchanged, 100,000 files", smallSaves.plainSave,
        "write+fsync+rename, same bytes");
    bench::SummaryPaired("directory cache load, 100,000 files", smallLoad, "read of the file");
    bench::SummaryPaired("directory cache load, 1,000,000 files", largeLoad, "read of the file");
    bench::SummaryPaired("directory cache load, 1,000,000 against 100,000 files", scaling,
        "load of 100,000 files (x10 files)", "<= 10");
    return 0;
}
