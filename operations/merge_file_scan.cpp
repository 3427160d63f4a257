#include "operations/merge_file_scan.h"

#include "foundation/md5_digest.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>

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
    int markSize = 0; // the byte order mark's bytes, no part of the first line
};

bool StartsWith(const unsigned char* bytes, qint64 count, std::initializer_list<unsigned char> mark)
{
    return count >= static_cast<qint64>(mark.size()) && std::equal(mark.begin(), mark.end(), bytes);
}

// Text of UTF-32 units without a mark: every unit's two high bytes (in its byte order) are those of
// a code point (at most 0x10FFFF), and the units are not all zero.
bool LooksLikeUtf32(const unsigned char* bytes, qint64 count, bool bigEndian)
{
    if (count < 4 || count % 4 != 0)
        return false;
    bool anyCharacter = false;
    for (qint64 i = 0; i < count; i += 4) {
        const unsigned char top = bigEndian ? bytes[i] : bytes[i + 3];
        const unsigned char plane = bigEndian ? bytes[i + 1] : bytes[i + 2];
        if (top != 0 || plane > 0x10)
            return false;
        anyCharacter
            = anyCharacter || bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 0 || bytes[i + 3] != 0;
    }
    return anyCharacter;
}

// The encoding the first block of a file shows (see the struct's comment).
Encoding EncodingOf(const unsigned char* bytes, qint64 count)
{
    if (StartsWith(bytes, count, {0xFF, 0xFE, 0x00, 0x00}))
        return {4, false, 4};
    if (StartsWith(bytes, count, {0x00, 0x00, 0xFE, 0xFF}))
        return {4, true, 4};
    if (StartsWith(bytes, count, {0xFF, 0xFE}))
        return {2, false, 2};
    if (StartsWith(bytes, count, {0xFE, 0xFF}))
        return {2, true, 2};
    if (StartsWith(bytes, count, {0xEF, 0xBB, 0xBF}))
        return {1, false, 3};
    if (LooksLikeUtf32(bytes, count, false))
        return {4, false, 0};
    if (LooksLikeUtf32(bytes, count, true))
        return {4, true, 0};
    if (count % 2 != 0)
        return {};
    // Text of UTF-16 units holds its zero bytes in the high byte of Latin characters, nearly all on
    // one side; text of bytes holds none, and other data holds them anywhere.
    qint64 evenZeros = 0;
    qint64 oddZeros = 0;
    for (qint64 i = 0; i < count; ++i)
        if (bytes[i] == 0)
            ++(i % 2 == 0 ? evenZeros : oddZeros);
    if (oddZeros > 0 && evenZeros * 4 < oddZeros)
        return {2, false, 0};
    if (evenZeros > 0 && oddZeros * 4 < evenZeros)
        return {2, true, 0};
    return {};
}

// Follows the lines of the file across reads, keeping only each line's first characters.
class CLineMarkCounter
{
public:
    explicit CLineMarkCounter(CMergeFileScan& scan)
        : m_scan(scan)
    { }

    // The file's first block, fed first, tells its encoding.
    void Feed(const char* data, qint64 count)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        if (!m_started) {
            m_started = true;
            m_encoding = EncodingOf(bytes, count);
            bytes += m_encoding.markSize;
            count -= m_encoding.markSize;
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
    char m_prefix[kPrefixSize] = {};
    int m_prefixLength = 0;
    bool m_lastWasPlaceholder = false;
    bool m_afterCr = false;
    bool m_started = false;
    Encoding m_encoding;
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
    CLineMarkCounter counter(*this);
    for (;;) {
        const qint64 got = file.read(buffer.get(), kReadSize);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        md5.Update(buffer.get(), static_cast<size_t>(got));
        counter.Feed(buffer.get(), got);
        size += static_cast<uint64_t>(got);
    }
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
