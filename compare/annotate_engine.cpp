#include "compare/annotate_engine.h"

#include "compare/dynamic_text_buffer.h"
#include "compare/line_hashing.h"
#include "connection/cancel_source.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <system_error>

// An older version's file as read ahead of its comparison.
struct CAnnotateEngine::COlderRead
{
    explicit COlderRead(const QString& path)
        : buffer(path)
    { }

    CDynamicTextBuffer buffer; // loaded only for a file that cannot be hashed straight from its bytes
    CLineHashes hashes;
    bool binary = false;
    int result = 0; // 1 when read; 0 with the reason in error
    bool identical = false; // the same bytes as the newest version: nothing loaded
    QString error;
};

// A line of the newest version that no pair has credited yet.
struct CAnnotateEngine::CPendingLine
{
    int index; // in the newest version
    int at; // in the version compared last
};

// What the walk from the newest version back carries from one pair to the next.
struct CAnnotateEngine::CWalk
{
    const CDynamicTextBuffer& newest;
    CLineHashes newestHashes;
    CLineHashes compared; // the line hashes of the version compared last
    std::vector<CPendingLine> pending; // in the newest version's order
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
        older->result = FilesIdentical(path, newestPath, older->identical, older->error);
        if (!older->result || older->identical
            || HashAsciiFileLines(path, AnnotateOptions(), older->hashes, older->binary))
            return older;
        older->result = older->buffer.LoadFromFile(older->error);
        if (older->result) {
            HashLines(older->buffer, AnnotateOptions(), older->hashes);
            older->binary = older->buffer.IsBinary();
            older->buffer.FreeAll();
        }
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
        CWalk walk {buffer, {}, {}, {}};
        HashLines(buffer, AnnotateOptions(), walk.newestHashes);
        walk.compared = walk.newestHashes;
        walk.pending.reserve(size_t(m_lineCount));
        for (int line = 0; line < m_lineCount; ++line)
            walk.pending.push_back({line, line});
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
            if (!AnnotatePair(walk, versions[size_t(i) + 1].version, i == 0, versions[size_t(i)].version,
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

// The pair compares the older version with the one compared last, so that its differences are those
// of the versions' own change; a line of the newest version that the newer side of the pair holds
// and the older does not came with the newer version.
int CAnnotateEngine::AnnotatePair(CWalk& walk, int64_t newerVersion, bool isOldestPair, int64_t olderVersion,
    COlderRead& older, CAnnotateRangeList& ranges, QString& error)
{
    if (m_cancel && m_cancel->IsCanceled()) {
        error = QStringLiteral("Canceled");
        return 0;
    }
    if (!older.result) {
        error = older.error;
        return 0;
    }
    try {
        if (older.identical) {
            // The newest version's text again: the next older version is compared with that.
            walk.compared = walk.newestHashes;
            for (CPendingLine& line : walk.pending)
                line.at = line.index;
            if (isOldestPair)
                ranges.assign(1, {olderVersion, 0, int64_t(m_lineCount) - 1});
            return 1;
        }
        if (older.binary || walk.newest.IsBinary()) {
            error = QStringLiteral("Binary files differ.");
            return 0;
        }
        const std::optional<std::vector<int>> olderAt
            = MatchComparedLines(older.hashes, walk.compared, error);
        if (!olderAt)
            return 0;
        std::vector<CPendingLine> kept;
        kept.reserve(walk.pending.size());
        for (const CPendingLine& line : walk.pending) {
            const int at = (*olderAt)[size_t(line.at)];
            const int64_t number = walk.newest.GetLineNumber(line.index);
            if (at == -1) {
                ranges.push_back({newerVersion, number, number});
                continue;
            }
            if (isOldestPair)
                ranges.push_back({olderVersion, number, number});
            kept.push_back({line.index, at});
        }
        walk.pending = std::move(kept);
        walk.compared = std::move(older.hashes);
        return 1;
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Out of memory.");
        return 0;
    } catch (...) {
        return 0;
    }
}

std::optional<std::vector<int>> CAnnotateEngine::MatchComparedLines(
    const CLineHashes& older, const CLineHashes& compared, QString& error) const
{
    std::vector<uint8_t> changedOlder;
    std::vector<uint8_t> changedCompared;
    const int result
        = ComputeChangedLines(older, compared, changedOlder, changedCompared, error, 1, m_cancel);
    if (result != LineDiffResult::Done) {
        if (result != LineDiffResult::Canceled)
            error = QStringLiteral("Out of memory.");
        return std::nullopt;
    }
    // The unchanged lines of the two sides pair up in order.
    std::vector<int> olderAt(compared.size(), -1);
    size_t o = 0;
    for (size_t c = 0; c < compared.size(); ++c) {
        if (changedCompared[c])
            continue;
        while (changedOlder[o])
            ++o;
        olderAt[c] = int(o++);
    }
    return olderAt;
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
