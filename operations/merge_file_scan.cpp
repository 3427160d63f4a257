#include "operations/merge_file_scan.h"

#include "foundation/md5_digest.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kReadSize = 0x10000;
// The longest mark: a line's first bytes up to this many decide what it is.
constexpr int kPrefixSize = 7;

struct MarkText
{
    CMergeFileScan::Mark mark;
    const char* text;
};

constexpr MarkText kMarks[] = {
    {CMergeFileScan::Placeholder,
        "(?"
        "?)"},
    {CMergeFileScan::ConflictStart, "<<<<<<<"},
    {CMergeFileScan::ConflictMiddle, "======="},
    {CMergeFileScan::ConflictEnd, ">>>>>>>"},
};

// How the file's bytes make characters: the size of a unit and its byte order.
struct Encoding
{
    int unitSize = 1;
    bool bigEndian = false;
};

struct Readings
{
    std::vector<Encoding> encodings;
    int markSize = 0; // the byte order mark's bytes, no part of the first line
};

bool StartsWith(const unsigned char* bytes, qint64 count, std::initializer_list<unsigned char> mark)
{
    return count >= static_cast<qint64>(mark.size()) && std::equal(mark.begin(), mark.end(), bytes);
}

// The forms the file is read in, from its first bytes: the one its byte order mark names (UTF-32's
// looked for first: its little-endian mark begins with UTF-16's), else every form at once. The marks
// are ASCII, and an ASCII line start reads as one only in the file's own form, so the counts of all
// the forms together are those of the file's.
Readings ReadingsOf(const unsigned char* bytes, qint64 count)
{
    if (StartsWith(bytes, count, {0xFF, 0xFE, 0x00, 0x00}))
        return {{{4, false}}, 4};
    if (StartsWith(bytes, count, {0x00, 0x00, 0xFE, 0xFF}))
        return {{{4, true}}, 4};
    if (StartsWith(bytes, count, {0xFF, 0xFE}))
        return {{{2, false}}, 2};
    if (StartsWith(bytes, count, {0xFE, 0xFF}))
        return {{{2, true}}, 2};
    if (StartsWith(bytes, count, {0xEF, 0xBB, 0xBF}))
        return {{{1, false}}, 3};
    // Text of UTF-16 or UTF-32 units holds zero bytes (in every ASCII character); text of bytes need
    // not be read in those forms.
    if (std::memchr(bytes, 0, static_cast<size_t>(count)) == nullptr)
        return {{{1, false}}, 0};
    return {{{1, false}, {2, false}, {2, true}, {4, false}, {4, true}}, 0};
}

// Follows the lines of the file, in one form, across reads, keeping only each line's first
// characters.
class CLineMarkCounter
{
public:
    CLineMarkCounter(CMergeFileScan& scan, Encoding encoding)
        : m_scan(scan)
        , m_encoding(encoding)
    { }

    void Feed(const unsigned char* bytes, qint64 count)
    {
        if (m_encoding.unitSize == 1) {
            FeedBytes(bytes, bytes + count);
            return;
        }
        for (qint64 i = 0; i < count; ++i) {
            m_unitBytes[m_unitFill++] = bytes[i];
            if (m_unitFill < m_encoding.unitSize)
                continue;
            m_unitFill = 0;
            uint32_t unit = 0;
            for (int b = 0; b < m_encoding.unitSize; ++b) {
                const int from = m_encoding.bigEndian ? b : m_encoding.unitSize - 1 - b;
                unit = (unit << 8) | m_unitBytes[from];
            }
            Unit(unit);
        }
    }

    // Past a line's first characters only its end matters: the rest is skipped, not looked at.
    void FeedBytes(const unsigned char* from, const unsigned char* end)
    {
        const auto isLineEnd = [](unsigned char byte) { return byte == '\n' || byte == '\r'; };
        while (from != end) {
            if (m_prefixLength == kPrefixSize) {
                from = std::find_if(from, end, isLineEnd);
                if (from == end)
                    return;
            }
            Unit(*from++);
        }
    }

    void Finish()
    {
        if (m_prefixLength > 0)
            EndLine();
    }

private:
    void Unit(uint32_t unit)
    {
        const bool afterCr = m_afterCr;
        m_afterCr = unit == '\r';
        if (unit == '\r' || (unit == '\n' && !afterCr)) {
            EndLine();
            return;
        }
        if (unit == '\n')
            return; // the LF of a CR LF: the CR ended the line
        // The marks are ASCII: any other unit keeps the line from matching one.
        if (m_prefixLength < kPrefixSize)
            m_prefix[m_prefixLength++] = unit < 0x80 ? static_cast<char>(unit) : '\0';
    }

    void EndLine()
    {
        bool placeholder = false;
        for (const MarkText& mark : kMarks) {
            const size_t length = std::strlen(mark.text);
            if (static_cast<size_t>(m_prefixLength) >= length
                && std::memcmp(m_prefix, mark.text, length) == 0) {
                ++m_scan.markLines[mark.mark];
                placeholder = mark.mark == CMergeFileScan::Placeholder;
            }
        }
        if (placeholder && !m_lastWasPlaceholder)
            ++m_scan.placeholderRuns;
        m_lastWasPlaceholder = placeholder;
        m_prefixLength = 0;
    }

    CMergeFileScan& m_scan;
    Encoding m_encoding;
    char m_prefix[kPrefixSize] = {};
    int m_prefixLength = 0;
    bool m_lastWasPlaceholder = false;
    bool m_afterCr = false;
    unsigned char m_unitBytes[4] = {};
    int m_unitFill = 0; // bytes of a unit a read split, waiting for the rest
};

} // namespace

bool CMergeFileScan::Scan(const QString& path)
{
    *this = CMergeFileScan();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
    CMD5Digest md5;
    std::vector<CLineMarkCounter> counters;
    for (;;) {
        const qint64 got = file.read(buffer.get(), kReadSize);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        md5.Update(buffer.get(), static_cast<size_t>(got));
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.get());
        qint64 count = got;
        if (size == 0) {
            const Readings readings = ReadingsOf(bytes, count);
            for (const Encoding& encoding : readings.encodings)
                counters.emplace_back(*this, encoding);
            bytes += readings.markSize;
            count -= readings.markSize;
        }
        for (CLineMarkCounter& counter : counters)
            counter.Feed(bytes, count);
        size += static_cast<uint64_t>(got);
    }
    for (CLineMarkCounter& counter : counters)
        counter.Finish();
    md5.Final(digest);
    return true;
}

int CMergeFileScan::UnresolvedConflicts(const CMergeFileScan& result, const CMergeFileScan& base,
    const CMergeFileScan& theirs, const CMergeFileScan& yours)
{
    const auto beyondInputs = [&](const auto& count) {
        return std::max(0, count(result) - std::max({count(base), count(theirs), count(yours)}));
    };
    const auto lines
        = [](Mark mark) { return [mark](const CMergeFileScan& scan) { return scan.markLines[mark]; }; };
    int placeholders = beyondInputs([](const CMergeFileScan& scan) { return scan.placeholderRuns; });
    // A placeholder line next to one an input holds joins that run; its line still counts.
    if (placeholders == 0 && beyondInputs(lines(Placeholder)) > 0)
        placeholders = 1;
    int diff3Conflicts = 0;
    for (const Mark mark : {ConflictStart, ConflictMiddle, ConflictEnd})
        diff3Conflicts = std::max(diff3Conflicts, beyondInputs(lines(mark)));
    return placeholders + diff3Conflicts;
}
