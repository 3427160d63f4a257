// Line diff of two files against GNU diff --minimal and git diff --no-index on the same files.
// Ours is measured as a user sees it: both files loaded, hashed and diffed (CFileComparer); the
// ratio against diff --minimal is taken round by round, the two run in turns.

#include "bench_support.h"

#include "compare/dynamic_text_buffer.h"
#include "compare/file_comparer.h"

#include <QTemporaryDir>

namespace {

int CountEdits(const CDiffHunkList& hunks)
{
    int edits = 0;
    for (const CDiffHunk& h : hunks)
        edits += std::max(0, h.gapEnd1 - h.gapStart1 + 1) + std::max(0, h.gapEnd2 - h.gapStart2 + 1);
    return edits;
}

void Measure(const char* what, const QString& a, const QString& b, int rounds, const char* goal)
{
    int edits = 0;
    const auto ours = [&] {
        CDynamicTextBuffer first(a), second(b);
        QString error;
        first.LoadFromFile(error);
        second.LoadFromFile(error);
        CFileComparer comparer;
        bool identical = false;
        CLineCompareOptions options;
        options.ignoreEndOfLine = true;
        if (!comparer.Compare(first, second, options, identical, error, 1)) {
            std::fprintf(stderr, "compare failed: %s\n", qPrintable(error));
            std::exit(2);
        }
        edits = CountEdits(comparer.GetHunks());
    };
    // Rounds in turns, so that a change in the machine's load falls on ours and the peer alike.
    const bench::PairedTimes gnu = bench::Interleaved(rounds, ours, [&] {
        bench::RunQuietly("diff", {"--minimal", a, b});
    });
    const double git = bench::BestOf(rounds, [&] { bench::RunQuietly("git", {"diff", "--no-index", a, b}); });
    std::printf("%s: %d lines deleted or inserted\n", what, edits);
    bench::ReportPaired(what, gnu, "diff --minimal");
    bench::Report(what, *std::min_element(gnu.ours.begin(), gnu.ours.end()), "git diff --no-index", git);
    bench::SummaryPaired(what, gnu, "diff --minimal", goal);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    std::mt19937 rng(1);

    const QList<QByteArray> base = bench::SourceLines(rng, 100000);
    bench::WriteLines(dir.filePath("a1"), base);
    bench::WriteLines(dir.filePath("b1"), bench::Edited(rng, base, 0.01, "e"));
    Measure("line diff, 100,000 lines, 1% changed", dir.filePath("a1"), dir.filePath("b1"), 9, "<= 1.0");

    // Few common lines: the same skeleton of repeated lines, distinct content everywhere else.
    const int fewCommon = 20000;
    bench::WriteLines(dir.filePath("a2"), bench::SourceLines(rng, fewCommon, "p"));
    bench::WriteLines(dir.filePath("b2"), bench::SourceLines(rng, fewCommon, "q"));
    Measure("line diff, 20,000 lines, few common", dir.filePath("a2"), dir.filePath("b2"), 3, "-");
    return 0;
}
