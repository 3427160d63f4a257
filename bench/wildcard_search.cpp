// The wildcard search over a directory cache of 100,000 files in 110 projects, against a plain scan
// of the same names held in memory, in the same run: both look for the same pattern without regard
// to case and give the same result rows. Ours walks the cache depth first; the scan runs fnmatch(3)
// with FNM_CASEFOLD over a vector of the same files (project path, name in UTF-8, cached record) and
// builds the row of every match from its record. For information, `find -iname` walks a tree of the same
// names on disk. Rounds alternate so that the machine's load falls on both alike.
#include "bench/bench_support.h"
#include "dialogs/search/search_walk.h"
#include "workspace/directory_cache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fnmatch.h>

#include <string>

namespace {

constexpr int kProjects = 10;
constexpr int kTopFiles = 10;
constexpr int kSubProjects = 10;
constexpr int kLeafFiles = 999;
constexpr int kRounds = 11;

// One file of the peer's in-memory list: its project's path, its name in UTF-8 and its record.
struct NamedFile
{
    QString project;
    std::string name;
    CCachedFileInfo record;
};

// Every file goes into the cache, into the peer's list and, as an empty file, into the tree on disk.
class Catalogue
{
public:
    Catalogue(CDirectoryCache& cache, const QString& root)
        : m_cache(cache)
        , m_root(root)
    { }

    void Fill()
    {
        for (int p = 0; p < kProjects; ++p) {
            const QString project = QStringLiteral("Project%1").arg(p);
            const QString projectPath = QStringLiteral("$/") + project;
            m_cache.AddProject(QStringLiteral("$/"), project);
            for (int t = 0; t < kTopFiles; ++t)
                Add(projectPath, project, QStringLiteral("ReadMe%1.TXT").arg(t));
            for (int s = 0; s < kSubProjects; ++s) {
                const QString sub = QStringLiteral("Module%1").arg(s);
                m_cache.AddProject(projectPath, sub);
                for (int n = 0; n < kLeafFiles; ++n)
                    Add(projectPath + QLatin1Char('/') + sub, project + QLatin1Char('/') + sub,
                        QStringLiteral("source_%1.cpp").arg(n));
            }
        }
    }

    const std::vector<NamedFile>& Names() const { return m_names; }

private:
    void Add(const QString& projectPath, const QString& relativeFolder, const QString& name)
    {
        m_cache.AddFile(projectPath, name);
        CCachedFileInfo record;
        record.name = name;
        record.size = 1024;
        m_cache.SetFileRecord(projectPath, name, record);
        m_names.push_back({projectPath, name.toStdString(), record});
        const QDir folder(QDir(m_root).filePath(relativeFolder));
        if (!folder.exists())
            QDir().mkpath(folder.path());
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            std::perror("create");
    }

    CDirectoryCache& m_cache;
    QString m_root;
    std::vector<NamedFile> m_names;
};

// The peer: every name against the pattern with fnmatch(3), ignoring case; a result row per match.
size_t ScanNames(const std::vector<NamedFile>& names, const std::string& pattern)
{
    CSearchResultItemArray rows;
    for (const NamedFile& file : names) {
        if (fnmatch(pattern.c_str(), file.name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        const CCachedFileInfo& r = file.record;
        rows.push_back({file.project + QLatin1Char('/') + r.name, r.CheckOutUsers(), r.checkInDate,
            r.CheckOutFolder(), r.type, r.size});
    }
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

} // namespace

int main()
{
    QTemporaryDir dir;
    CDirectoryCache cache(QStringLiteral("$/"));
    Catalogue catalogue(cache, dir.path());
    catalogue.Fill();
    const QString pattern = QStringLiteral("*7.CPP");
    const std::string patternUtf8 = pattern.toStdString();
    const CWildcardSearchSettings noFilter;
    const QDateTime now = QDateTime::currentDateTime();

    size_t found = 0;
    size_t scanned = 0;
    const auto search = [&] {
        CSearchResultItemArray rows;
        SearchWalk::CollectWildcardMatches(cache, QStringLiteral("$/"), pattern, true, noFilter, now, rows);
        found = rows.size();
        benchmark::DoNotOptimize(rows.data());
    };
    const bench::PairedTimes times
        = bench::Interleaved(kRounds, search, [&] { scanned = ScanNames(catalogue.Names(), patternUtf8); });
    const bench::PairedTimes onDisk = bench::Interleaved(kRounds, search, [&] {
        bench::RunQuietly(QStringLiteral("find"), {dir.path(), QStringLiteral("-iname"), pattern});
    });
    if (found != scanned) {
        std::fprintf(stderr, "the search found %zu files, the scan %zu\n", found, scanned);
        return 2;
    }
    std::printf("wildcard search: pattern %s, case ignored, %zu of %zu files found\n", qPrintable(pattern),
        found, catalogue.Names().size());
    std::printf(
        "  ours: the directory cache walked depth first from $/ (%d projects), a result row per match\n",
        kProjects * (1 + kSubProjects));
    std::printf("  peer: fnmatch(3) FNM_CASEFOLD over a vector of the same %zu files (names in UTF-8), a "
                "result row per match\n",
        catalogue.Names().size());
    std::printf("  information: find DIR -iname '%s' walking a tree of the same names on disk, output "
                "discarded\n",
        qPrintable(pattern));
    bench::ReportPaired("wildcard search over the cache", times, "fnmatch scan in memory");
    bench::ReportPaired("wildcard search over the cache", onDisk, "find -iname on disk");
    bench::SummaryPaired(
        "wildcard search, 100,000 cached files", times, "fnmatch CASEFOLD, in memory", "<= 1.0");
    bench::SummaryPaired("wildcard search, 100,000 cached files", onDisk, "find -iname, on disk (info)");
    return 0;
}
