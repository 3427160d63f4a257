#include "compare/annotate_engine.h"

#include "compare/dynamic_text_buffer.h"
#include "compare/version_pair.h"
#include "connection/cancel_source.h"

#include <algorithm>
#include <deque>
#include <system_error>

// An older version's file as read ahead of its comparison.
struct CAnnotateEngine::COlderRead
{
    explicit COlderRead(const QString& path)
        : buffer(path)
    { }

    CDynamicTextBuffer buffer;
    int result = 0; // 1 when read; 0 with the reason in error
    bool identical = false; // the same bytes as the newest version: nothing loaded
    QString error;
};

namespace {

// Near the newest version a pair compares faster than a file loads: several files are read at once.
constexpr int kReadsAhead = 3;

CLineCompareOptions AnnotateOptions()
{
    CLineCompareOptions options;
    options.ignoreEndOfLine = true;
    return options;
}

} // namespace

std::future<std::unique_ptr<CAnnotateEngine::COlderRead>> CAnnotateEngine::StartReading(
    const QString& path, const QString& newestPath)
{
    auto read = [path, newestPath] {
        auto older = std::make_unique<COlderRead>(path);
        older->result
            = ReadOlderVersion(older->buffer, newestPath, AnnotateOptions(), older->identical, older->error);
        return older;
    };
    try {
        return std::async(std::launch::async, read);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, read);
    }
}

int CAnnotateEngine::Annotate(const std::vector<CAnnotateVersion>& versions, CAnnotateRangeList& ranges,
    QStringList& lines, QString& error)
{
    ranges.clear();
    const int n = int(versions.size());
    if (n < 1) {
        error = QStringLiteral("No file to blame");
        return 0;
    }
    CDynamicTextBuffer buffer(versions.back().path);
    if (!buffer.LoadFromFile(error))
        return 0;
    m_lineCount = buffer.GetLineCount();

    int result = 1;
    if (n > 1) {
        const QString newestPath = versions.back().path;
        // Destroying a future of std::async waits for its thread: no read outlives the walk.
        std::deque<std::future<std::unique_ptr<COlderRead>>> reads;
        int nextRead = n - 2;
        for (int i = n - 2; i >= 0; --i) {
            for (; nextRead >= 0 && nextRead >= i - kReadsAhead; --nextRead)
                reads.push_back(StartReading(versions[size_t(nextRead)].path, newestPath));
            auto current = std::move(reads.front());
            reads.pop_front();
            std::unique_ptr<COlderRead> older;
            try {
                older = current.get();
            } catch (...) {
                result = 0;
                break;
            }
            if (!AnnotatePair(buffer, versions[size_t(i) + 1].version, i == 0, versions[size_t(i)].version,
                    *older, ranges, error)) {
                result = 0;
                break;
            }
        }
    } else if (m_lineCount > 0) {
        ranges.push_back({versions[0].version, 0, m_lineCount - 1});
    }

    if (!ranges.empty()) {
        std::stable_sort(ranges.begin(), ranges.end(), [](const CAnnotateRange& a, const CAnnotateRange& b) {
            return uint64_t(a.firstLine) < uint64_t(b.firstLine);
        });
        MergeRanges(ranges);
    }

    buffer.FreeAll();
    if (!buffer.LoadFromFile(error))
        return 0;
    if (buffer.IsBinary()) {
        error = QStringLiteral("Binary file cannot be annotated");
        buffer.FreeAll();
        return 0;
    }
    lines.clear();
    lines.reserve(m_lineCount);
    for (int j = 0; j < m_lineCount; ++j)
        lines.append(buffer.GetLineText(j));
    buffer.FreeAll();
    return result;
}

int CAnnotateEngine::AnnotatePair(CDynamicTextBuffer& newest, int64_t newerVersion, bool isOldestPair,
    int64_t olderVersion, COlderRead& older, CAnnotateRangeList& ranges, QString& error)
{
    if (m_cancel && m_cancel->IsCanceled()) {
        error = QStringLiteral("Canceled");
        return 0;
    }
    if (!older.result) {
        error = older.error;
        return 0;
    }
    int result = 0;
    try {
        bool identical = older.identical;
        CAnnotateSpanList spans;
        result = identical ? 1
                           : CompareLoadedVersionPair(spans, older.buffer, newest, isOldestPair,
                               AnnotateOptions(), identical, error, m_cancel);
        if (result && !identical) {
            for (const CAnnotateSpan& span : spans)
                ranges.push_back({span.fromOlderVersion ? olderVersion : newerVersion, span.firstLineNumber,
                    span.lastLineNumber});
        } else if (result && isOldestPair) {
            ranges.assign(1, {olderVersion, 0, int64_t(m_lineCount) - 1});
        }
    } catch (...) {
        result = 0;
    }
    return result;
}

void CAnnotateEngine::MergeRanges(CAnnotateRangeList& ranges)
{
    CAnnotateRangeList merged;
    size_t i = 0;
    while (i < ranges.size()) {
        const CAnnotateRange& r = ranges[i];
        int64_t end = r.lastLine;
        size_t next = i + 1;
        while (next < ranges.size() && ranges[next].version == r.version
            && (ranges[next].lastLine == end || ranges[next].firstLine == end + 1)) {
            end = ranges[next].lastLine;
            ++next;
        }
        merged.push_back({r.version, r.firstLine, end});
        i = next;
    }
    ranges = std::move(merged);
}
