// The wildcard search over a directory cache of 100,000 files in 110 projects, against `find -iname`
// over a tree of the same names on disk, in the same run. Both look for the same pattern without
// regard to case; ours walks the cache depth first and builds the result rows, find walks the folders
// and prints the paths. Rounds alternate so that the machine's load falls on both alike.
#include "bench/bench_support.h"
#include "dialogs/history/search_walk.h"
#include "workspace/directory_cache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kProjects = 10;
constexpr int kTopFiles = 10;
constexpr int kSubProjects = 10;
constexpr int kLeafFiles = 999;
constexpr int kRounds = 11;

void AddFile(CDirectoryCache& cache, const QString& project, const QString& name, const QString& folder)
{
    cache.AddFile(project, name);
    CCachedFileInfo record;
    record.name = name;
    record.size = 1024;
    cache.SetFileRecord(project, name, record);
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        std::perror("create");
}

// The same names in the cache and as empty files under root.
int Fill(CDirectoryCache& cache, const QString& root)
{
    int files = 0;
    for (int p = 0; p < kProjects; ++p) {
        const QString project = QStringLiteral("Project%1").arg(p);
        const QString projectPath = QStringLiteral("$/") + project;
        const QString projectFolder = QDir(root).filePath(project);
        cache.AddProject(QStringLiteral("$/"), project);
        QDir().mkpath(projectFolder);
        for (int t = 0; t < kTopFiles; ++t, ++files)
            AddFile(cache, projectPath, QStringLiteral("ReadMe%1.TXT").arg(t), projectFolder);
        for (int s = 0; s < kSubProjects; ++s) {
            const QString sub = QStringLiteral("Module%1").arg(s);
            const QString subFolder = QDir(projectFolder).filePath(sub);
            cache.AddProject(projectPath, sub);
            QDir().mkpath(subFolder);
            for (int n = 0; n < kLeafFiles; ++n, ++files)
                AddFile(cache, projectPath + QLatin1Char('/') + sub, QStringLiteral("source_%1.cpp").arg(n),
                    subFolder);
        }
    }
    return files;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    CDirectoryCache cache(QStringLiteral("$/"));
    const int files = Fill(cache, dir.path());
    const QString pattern = QStringLiteral("*7.CPP");
    const CWildcardSearchSettings noFilter;
    const QDateTime now = QDateTime::currentDateTime();

    size_t found = 0;
    const bench::PairedTimes times = bench::Interleaved(
        kRounds,
        [&] {
            CSearchResultItemArray rows;
            SearchWalk::CollectWildcardMatches(
                cache, QStringLiteral("$/"), pattern, true, noFilter, now, rows);
            found = rows.size();
            benchmark::DoNotOptimize(rows.data());
        },
        [&] {
            bench::RunQuietly(QStringLiteral("find"), {dir.path(), QStringLiteral("-iname"), pattern});
        });
    std::printf("wildcard search: %d files, pattern %s, %zu found\n", files, qPrintable(pattern), found);
    bench::ReportPaired("wildcard search over the cache", times, "find -iname");
    bench::SummaryPaired("wildcard search, 100,000 cached files", times, "find -iname", "<= 1.0");
    return 0;
}
