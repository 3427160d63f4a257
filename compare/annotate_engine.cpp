#include "compare/annotate_engine.h"

#include "compare/dynamic_text_buffer.h"
#include "compare/version_pair.h"
#include "connection/cancel_source.h"

#include <algorithm>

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
        for (int i = n - 2; i >= 0; --i) {
            if (!AnnotatePair(
                    buffer, versions[size_t(i) + 1].version, i == 0, versions[size_t(i)], ranges, error)) {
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
    const CAnnotateVersion& older, CAnnotateRangeList& ranges, QString& error)
{
    int result = 0;
    try {
        CDynamicTextBuffer olderBuffer(older.path);
        CLineCompareOptions options;
        options.ignoreEndOfLine = true;
        bool identical = false;
        CAnnotateSpanList spans;
        if (m_cancel && m_cancel->IsCanceled()) {
            error = QStringLiteral("Canceled");
            return 0;
        }
        result = CompareVersionPair(
            spans, olderBuffer, newest, false, isOldestPair, options, identical, error, m_cancel);
        if (result && !identical) {
            for (const CAnnotateSpan& span : spans)
                ranges.push_back({span.fromOlderVersion ? older.version : newerVersion, span.firstLineNumber,
                    span.lastLineNumber});
        } else if (result && isOldestPair) {
            ranges.assign(1, {older.version, 0, int64_t(m_lineCount) - 1});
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
