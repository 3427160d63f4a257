#include "compare/annotate_engine.h"

#include "compare/dynamic_text_buffer.h"
#include "compare/line_hashing.h"
#include "connection/cancel_source.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <system_error>
#include <thread>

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

// What is left of the newest version as the walk goes back: the lines no pair has credited yet, in
// the newest version's order.
struct CAnnotateEngine::CWalk
{
    CLineHashes hashes;
    std::vector<int> numbers; // the lines' load-order numbers in the newest version
};

// The marks of one pair's comparison.
struct CAnnotateEngine::CMarks
{
    int result = LineDiffResult::Done;
    QString error;
    std::vector<uint8_t> changedOlder;
    std::vector<uint8_t> brought; // per line compared: the older version lacks it
};

// A pair's comparison, started before the pairs after it were done on the lines they were expected to
// leave: that the older version of each lacks exactly the lines whose text it holds nowhere. It counts
// only when the walk did leave those lines; otherwise it is dropped and started again.
struct CAnnotateEngine::CComparison
{
    CWalk lines;
    std::future<CMarks> marks; // none for a version with the newest version's bytes
};

// Stops the comparisons started ahead, when the user cancels or when their lines turned out wrong.
class CAnnotateEngine::CAheadCancel : public ICancelSource
{
public:
    explicit CAheadCancel(const ICancelSource* user)
        : m_user(user)
    { }

    bool IsCanceled() const override { return m_dropped.load() || (m_user && m_user->IsCanceled()); }
    void Drop(std::deque<CComparison>& comparisons)
    {
        m_dropped.store(true);
        comparisons.clear(); // waits for their threads
        m_dropped.store(false);
    }

private:
    const ICancelSource* m_user;
    std::atomic<bool> m_dropped {false};
};

// The older versions' files, read ahead of the walk on threads of their own, newest first.
class CAnnotateEngine::COlderReads
{
public:
    explicit COlderReads(const std::vector<CAnnotateVersion>& versions)
        : m_versions(versions)
        , m_nextRead(int(versions.size()) - 2)
        , m_first(m_nextRead)
    { }

    // The read of version index, at most the first not yet popped; null when reading it threw.
    COlderRead* At(int index)
    {
        while (int(m_taken.size()) <= m_first - index)
            Take();
        return m_taken[size_t(m_first - index)].get();
    }
    // Done with the first version.
    void Pop()
    {
        m_taken.pop_front();
        --m_first;
    }

private:
    void Take();

    const std::vector<CAnnotateVersion>& m_versions;
    // Destroying a future of std::async waits for its thread: no read outlives the walk.
    std::deque<std::future<std::unique_ptr<COlderRead>>> m_reads;
    std::deque<std::unique_ptr<COlderRead>> m_taken; // versions m_first, m_first - 1, ...
    int m_nextRead;
    int m_first;
};

namespace {

// Near the newest version a pair compares faster than a file loads: several files are read at once.
constexpr int kReadsAhead = 4;

// Pairs far back differ from what is left of the newest version by many lines and take long: while
// one is compared, the next few older ones are compared on the lines it is expected to leave.
int ComparisonsAhead()
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, kReadsAhead);
}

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

void CAnnotateEngine::COlderReads::Take()
{
    const int taking = m_first - int(m_taken.size());
    for (; m_nextRead >= 0 && m_nextRead >= taking - kReadsAhead; --m_nextRead)
        m_reads.push_back(StartReading(m_versions[size_t(m_nextRead)].path, m_versions.back().path));
    auto current = std::move(m_reads.front());
    m_reads.pop_front();
    try {
        m_taken.push_back(current.get());
    } catch (...) {
        m_taken.push_back(nullptr);
    }
}

std::future<CAnnotateEngine::CMarks> CAnnotateEngine::StartComparing(
    const CLineHashes& older, const CLineHashes& left, const ICancelSource& cancel)
{
    auto compare = [&older, &left, &cancel] {
        CMarks marks;
        marks.result
            = ComputeChangedLines(older, left, marks.changedOlder, marks.brought, marks.error, 1, &cancel);
        return marks;
    };
    try {
        return std::async(std::launch::async, compare);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, compare);
    }
}

CAnnotateEngine::CWalk CAnnotateEngine::ExpectedLeft(const CWalk& lines, const COlderRead& older)
{
    if (older.identical)
        return lines;
    CLineHashes held = older.hashes;
    std::sort(held.begin(), held.end());
    CWalk left;
    for (size_t line = 0; line < lines.hashes.size(); ++line) {
        if (std::binary_search(held.begin(), held.end(), lines.hashes[line])) {
            left.hashes.push_back(lines.hashes[line]);
            left.numbers.push_back(lines.numbers[line]);
        }
    }
    return left;
}

int CAnnotateEngine::Walk(const std::vector<CAnnotateVersion>& versions, const CDynamicTextBuffer& newest,
    CAnnotateRangeList& ranges, QString& error)
{
    CWalk walk;
    HashLines(newest, AnnotateOptions(), walk.hashes);
    walk.numbers.reserve(size_t(m_lineCount));
    for (int line = 0; line < m_lineCount; ++line)
        walk.numbers.push_back(newest.GetLineNumber(line));
    const bool newestBinary = newest.IsBinary();
    const int ahead = ComparisonsAhead();
    // The comparisons read the older versions' hashes: they are destroyed first, which waits for them.
    COlderReads olders(versions);
    CAheadCancel cancel(m_cancel);
    std::deque<CComparison> comparisons; // versions i, i - 1, ...
    for (int i = int(versions.size()) - 2; i >= 0; --i) {
        if (!comparisons.empty() && comparisons.front().lines.numbers != walk.numbers)
            cancel.Drop(comparisons);
        while (int(comparisons.size()) < ahead && i - int(comparisons.size()) >= 0) {
            const int index = i - int(comparisons.size());
            const COlderRead* read = olders.At(index);
            if (!read || !read->result || read->binary || newestBinary)
                break; // the walk stops at this pair
            CComparison& comparison = comparisons.emplace_back();
            comparison.lines = comparisons.size() == 1
                ? walk
                : ExpectedLeft(comparisons.end()[-2].lines, *olders.At(index + 1));
            if (!read->identical)
                comparison.marks = StartComparing(read->hashes, comparison.lines.hashes, cancel);
        }
        COlderRead* read = olders.At(i);
        CComparison* comparison = comparisons.empty() ? nullptr : &comparisons.front();
        if (!read
            || !AnnotatePair(walk, newestBinary, versions[size_t(i) + 1].version, i == 0,
                versions[size_t(i)].version, *read, comparison, ranges, error)) {
            cancel.Drop(comparisons);
            return 0;
        }
        if (comparison)
            comparisons.pop_front();
        olders.Pop();
    }
    return 1;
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
        result = Walk(versions, buffer, ranges, error);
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

// The pair compares the older version with what is left of the newest one: the lines it lacks came
// with the newer version of the pair and leave the walk; at the oldest pair the rest are its own.
int CAnnotateEngine::AnnotatePair(CWalk& walk, bool newestBinary, int64_t newerVersion, bool isOldestPair,
    int64_t olderVersion, COlderRead& older, CComparison* comparison, CAnnotateRangeList& ranges,
    QString& error)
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
            if (isOldestPair)
                ranges.assign(1, {olderVersion, 0, int64_t(m_lineCount) - 1});
            return 1;
        }
        if (older.binary || newestBinary) {
            error = QStringLiteral("Binary files differ.");
            return 0;
        }
        const CMarks marks = comparison->marks.get();
        if (marks.result != LineDiffResult::Done) {
            error = marks.result == LineDiffResult::Canceled ? marks.error : QStringLiteral("Out of memory.");
            return 0;
        }
        CreditRuns(walk, marks.brought, isOldestPair, newerVersion, olderVersion, ranges);
        LeaveUncredited(walk, marks.brought);
        return 1;
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Out of memory.");
        return 0;
    } catch (...) {
        return 0;
    }
}

// One range per run of consecutive load-order numbers among the lines of one kind (brought by the
// newer version, or at the oldest pair kept from the older one); lines earlier pairs took out leave
// holes that end a run.
void CAnnotateEngine::CreditRuns(const CWalk& walk, const std::vector<uint8_t>& brought, bool isOldestPair,
    int64_t newerVersion, int64_t olderVersion, CAnnotateRangeList& ranges)
{
    const size_t count = walk.numbers.size();
    size_t start = 0;
    while (start < count) {
        const bool newer = brought[start] != 0;
        size_t end = start + 1;
        while (end < count && (brought[end] != 0) == newer && walk.numbers[end] == walk.numbers[end - 1] + 1)
            ++end;
        if (newer || isOldestPair)
            ranges.push_back(
                {newer ? newerVersion : olderVersion, walk.numbers[start], walk.numbers[end - 1]});
        start = end;
    }
}

void CAnnotateEngine::LeaveUncredited(CWalk& walk, const std::vector<uint8_t>& credited)
{
    size_t kept = 0;
    for (size_t line = 0; line < walk.numbers.size(); ++line) {
        if (credited[line])
            continue;
        walk.hashes[kept] = walk.hashes[line];
        walk.numbers[kept] = walk.numbers[line];
        ++kept;
    }
    walk.hashes.resize(kept);
    walk.numbers.resize(kept);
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
