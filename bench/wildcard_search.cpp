// The wildcard search over a directory cache of 100,000 files in 110 projects, against a plain scan
// of the same names held in memory, in the same run: both look for the same pattern without regard
// to case and give the same result rows. Ours walks the cache depth first; the scan runs fnmatch(3)
// with FNM_CASEFOLD over a vector of the same files (project path, name in UTF-8, cached record) and
// builds the row of every match from its record. Two kinds of pattern are timed: one ending in fixed
// text, which most names fail at their end, and typed text without a '*', which the search looks for
// anywhere in the name. For information, `find -iname` walks a tree of the same names on disk with
// the first pattern. Rounds alternate so that the machine's load falls on both alike.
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
                    Add(projectPath + QLatin1Char('/') + sub, project + QLatin1Char('/') + sub, LeafName(n));
            }
        }
    }

    const std::vector<NamedFile>& Names() const { return m_names; }

private:
    static QString LeafName(int n)
    {
        return n % 2 == 0 ? QStringLiteral("source_%1.cpp").arg(n)
                          : QStringLiteral("handler_number_%1.cpp").arg(n);
    }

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

// One pattern's search against the scan, and for information against find(1) on disk.
class PatternRun
{
public:
    PatternRun(CDirectoryCache& cache, const Catalogue& catalogue, const QString& typed)
        : m_cache(cache)
        , m_catalogue(catalogue)
        , m_typed(typed)
        , m_searched(SearchPatternOf(typed))
    { }

    // False, with a line on stderr, when the search and the scan found different counts.
    bool Measure()
    {
        const std::string patternUtf8 = m_searched.toStdString();
        m_times = bench::Interleaved(
            kRounds, [&] { Search(); }, [&] { m_scanned = ScanNames(m_catalogue.Names(), patternUtf8); });
        if (m_found == m_scanned)
            return true;
        std::fprintf(stderr, "%s: the search found %zu files, the scan %zu\n", qPrintable(m_searched),
            m_found, m_scanned);
        return false;
    }

    void MeasureOnDisk(const QString& root)
    {
        m_onDisk = bench::Interleaved(
            kRounds, [&] { Search(); },
            [&] {
                bench::RunQuietly(QStringLiteral("find"), {root, QStringLiteral("-iname"), m_searched});
            });
    }

    void Report() const
    {
        const std::string what = Name();
        std::printf(
            "%s: case ignored, %zu of %zu files found\n", what.c_str(), m_found, m_catalogue.Names().size());
        bench::ReportPaired(m_searched.toUtf8().constData(), m_times, "fnmatch scan in memory");
        if (!m_onDisk.ours.empty())
            bench::ReportPaired(m_searched.toUtf8().constData(), m_onDisk, "find -iname on disk");
        bench::SummaryPaired(what.c_str(), m_times, "fnmatch CASEFOLD, in memory", "<= 1.0");
        if (!m_onDisk.ours.empty())
            bench::SummaryPaired(what.c_str(), m_onDisk, "find -iname, on disk (info)");
    }

private:
    // For example "wildcard search, *source_12* (typed source_12), 100,000 cached files".
    std::string Name() const
    {
        return QStringLiteral("wildcard search, %1 (typed %2), 100,000 cached files")
            .arg(m_searched, m_typed)
            .toStdString();
    }

    void Search()
    {
        CSearchResultItemArray rows;
        SearchWalk::CollectWildcardMatches(
            m_cache, QStringLiteral("$/"), m_searched, true, CWildcardSearchSettings {}, m_now, rows);
        m_found = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }

    CDirectoryCache& m_cache;
    const Catalogue& m_catalogue;
    QString m_typed;
    QString m_searched;
    QDateTime m_now = QDateTime::currentDateTime();
    bench::PairedTimes m_times;
    bench::PairedTimes m_onDisk;
    size_t m_found = 0;
    size_t m_scanned = 0;
};

} // namespace

int main()
{
    QTemporaryDir dir;
    CDirectoryCache cache(QStringLiteral("$/"));
    Catalogue catalogue(cache, dir.path());
    catalogue.Fill();
    std::printf("the names: %d ReadMe<n>.TXT in each of %d projects; source_<n>.cpp (n even) and "
                "handler_number_<n>.cpp (n odd), %d in all, in each of their %d sub-projects\n",
        kTopFiles, kProjects, kLeafFiles, kSubProjects);
    std::printf(
        "  ours: the directory cache walked depth first from $/ (%d projects), a result row per match\n",
        kProjects * (1 + kSubProjects));
    std::printf("  peer: fnmatch(3) FNM_CASEFOLD over a vector of the same %zu files (names in UTF-8), a "
                "result row per match\n",
        catalogue.Names().size());
    std::printf("  information: find DIR -iname PATTERN walking a tree of the same names on disk, output "
                "discarded\n");
    const QString typed[] = {QStringLiteral("*7.CPP"), QStringLiteral("source_12"),
        QStringLiteral("handler_number_1"), QStringLiteral("readme")};
    bool same = true;
    for (const QString& pattern : typed) {
        PatternRun run(cache, catalogue, pattern);
        same = run.Measure() && same;
        if (&pattern == &typed[0])
            run.MeasureOnDisk(dir.path());
        run.Report();
    }
    return same ? 0 : 2;
}
