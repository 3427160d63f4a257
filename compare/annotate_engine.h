#pragma once

#include "compare/line_diff.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <future>
#include <memory>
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
// history: each older version is compared with what the newer ones left of the newest version.
//
// Threading: the next few older files are read on threads of their own, and the next few pairs are
// compared on threads too (each comparison may use more, see CMiddleSnakeMatcher), on the lines the
// pairs before them are expected to leave; a comparison whose lines turn out otherwise is stopped and
// done again, so the result is that of one pair after the other. Annotate returns once all are done.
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

    struct CWalk;
    class COlderReads;
    struct CMarks;
    struct CComparison;
    class CAheadCancel;

    // Compares the older version's lines with those left of the newest version on a thread of its
    // own (or when the pair needs it if no thread can be had); every argument must outlive the result.
    static std::future<CMarks> StartComparing(
        const CLineHashes& older, const CLineHashes& left, const ICancelSource& cancel);
    // The lines expected to be left after comparing with older: those whose text older holds.
    static CWalk ExpectedLeft(const CWalk& lines, const COlderRead& older);

    // Compares the older version with what is left of the newest one: the lines left that it lacks
    // are credited to the newer version and leave the walk; at the oldest pair every other line is
    // credited to the older version.
    // The pairs from the newest version back; 1 when every pair was attributed.
    int Walk(const std::vector<CAnnotateVersion>& versions, const CDynamicTextBuffer& newest,
        CAnnotateRangeList& ranges, QString& error);
    // comparison: started on walk's lines; none when older cannot be compared.
    int AnnotatePair(CWalk& walk, bool newestBinary, int64_t newerVersion, bool isOldestPair,
        int64_t olderVersion, COlderRead& older, CComparison* comparison, CAnnotateRangeList& ranges,
        QString& error);
    static void CreditRuns(const CWalk& walk, const std::vector<uint8_t>& brought, bool isOldestPair,
        int64_t newerVersion, int64_t olderVersion, CAnnotateRangeList& ranges);
    static void LeaveUncredited(CWalk& walk, const std::vector<uint8_t>& credited);

    int m_lineCount = 0;
    const ICancelSource* m_cancel = nullptr;
};
