// The annotate engine alone over 50 versions of a 10,000-line file that lie ready on disk, for
// information: against git blame on a repository holding the same 50 versions (which also reads
// and inflates every version from its commits), and against the 49 adjacent-pair runs of GNU
// diff --minimal that the same walk needs at the least. Neither is the same work as ours, so no
// goal here; the end-to-end annotate benchmark holds the goal.

#include "bench_support.h"

#include "compare/annotate_engine.h"

#include <QTemporaryDir>

int main()
{
    constexpr int kVersions = 50;
    constexpr int kLines = 10000;
    QTemporaryDir dir;
    const QString repo = dir.filePath("repo");
    std::mt19937 rng(5);

    bench::RunQuietly("git", {"init", "-q", repo});
    const QStringList identity = {"-c", "user.name=bench", "-c", "user.email=bench@localhost"};
    std::vector<CAnnotateVersion> versions;
    QList<QByteArray> lines = bench::SourceLines(rng, kLines);
    for (int v = 1; v <= kVersions; ++v) {
        if (v > 1)
            lines = bench::Edited(rng, lines, 0.01, "v" + QByteArray::number(v) + "_");
        const QString path = dir.filePath(QStringLiteral("v%1.txt").arg(v));
        bench::WriteLines(path, lines);
        versions.push_back({path, v});
        bench::WriteLines(repo + "/file.txt", lines);
        bench::RunQuietly("git", {"add", "file.txt"}, repo);
        bench::RunQuietly("git", identity + QStringList {"commit", "-q", "-m", QString::number(v)}, repo);
    }

    CAnnotateRangeList ranges;
    const double ours = bench::BestOf(3, [&] {
        CAnnotateEngine engine;
        QStringList text;
        QString error;
        if (!engine.Annotate(versions, ranges, text, error)) {
            std::fprintf(stderr, "annotate failed: %s\n", qPrintable(error));
            std::exit(2);
        }
    });
    const double blame = bench::BestOf(3, [&] { bench::RunQuietly("git", {"blame", "file.txt"}, repo); });
    const double diffs = bench::BestOf(3, [&] {
        for (int v = 0; v + 1 < kVersions; ++v)
            bench::RunQuietly("diff", {"--minimal", versions[size_t(v)].path, versions[size_t(v) + 1].path});
    });
    std::printf("50 versions of 10,000 lines: %zu ranges\n", ranges.size());
    std::printf("  ours: the annotate engine reading the 50 versions ready as files (no fetching)\n");
    std::printf("  git blame file.txt: walks the 50 commits, reading and inflating each version; output "
                "discarded\n");
    std::printf("  diff --minimal: the 49 adjacent pairs of the same files, one process each\n");
    bench::Report("annotate, 50 versions", ours, "git blame", blame);
    bench::Summary("annotate engine, 50 ready files (info)", "git blame walking commits", ours / blame);
    bench::Report("annotate, 50 versions", ours, "49 x diff --minimal", diffs);
    return 0;
}
