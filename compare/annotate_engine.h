#pragma once

#include "compare/line_diff.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class CDynamicTextBuffer;
class ICancelSource;

// One version of the file: the local file holding its content and the number to report.
struct CAnnotateVersion
{
    QString path;
    int64_t version = 0;
};

// Lines firstLine..lastLine (0-based, inclusive) of the newest version came with version. The empty
// last line of a file that ends with a line end is reported as line -1.
struct CAnnotateRange
{
    int64_t version = 0;
    int64_t firstLine = 0;
    int64_t lastLine = 0;

    friend bool operator==(const CAnnotateRange&, const CAnnotateRange&) = default;
};

using CAnnotateRangeList = std::vector<CAnnotateRange>;

// Tells for every line of the newest version which version brought it in, walking back through the
// history one adjacent pair at a time.
//
// Threading: while one pair is compared, the next few older files are read on threads of their own
// (and the comparison may use more, see CMiddleSnakeMatcher); Annotate returns once all are done.
class CAnnotateEngine
{
public:
    // versions are ordered oldest first. 1 when every pair was attributed and the lines were read;
    // 0 otherwise with the reason in error. lines gets each line of the newest version with its
    // end-of-line characters.
    int Annotate(const std::vector<CAnnotateVersion>& versions, CAnnotateRangeList& ranges,
        QStringList& lines, QString& error);

    // Merges ranges (sorted by first line) of one version that touch or continue each other.
    static void MergeRanges(CAnnotateRangeList& ranges);

    // Asked between the pairs and during each comparison (files with few lines in common take long);
    // a cancelled annotate returns 0 with "Canceled".
    void SetCancelSource(const ICancelSource* cancel) { m_cancel = cancel; }

private:
    struct COlderRead;

    // Reads an older version's file on a thread of its own, or when the pair needs it if no thread
    // can be had.
    static std::future<std::unique_ptr<COlderRead>> StartReading(
        const QString& path, const QString& newestPath);

    struct CPendingLine;
    struct CWalk;

    // Credits the lines still pending that the newer version of the pair brought (or, for the oldest
    // pair, every one); the rest stay pending with their place in the older version.
    int AnnotatePair(CWalk& walk, int64_t newerVersion, bool isOldestPair, int64_t olderVersion,
        COlderRead& older, CAnnotateRangeList& ranges, QString& error);
    // For each line of compared, the line of older the line diff pairs it with, or -1; none with the
    // reason in error when the diff failed or was cancelled.
    std::optional<std::vector<int>> MatchComparedLines(
        const CLineHashes& older, const CLineHashes& compared, QString& error) const;

    int m_lineCount = 0;
    const ICancelSource* m_cancel = nullptr;
};
