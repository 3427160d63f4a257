#include "operations/merge_file_scan.h"

#include "foundation/md5_digest.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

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

// Follows the lines of the file across reads, keeping only each line's first bytes.
class CLineMarkCounter
{
public:
    explicit CLineMarkCounter(CMergeFileScan& scan)
        : m_scan(scan)
    { }

    // The file's first bytes, fed first, tell its encoding: a UTF-16 byte order mark makes the
    // lines and marks those of UTF-16 text, as a merge program saves them in such a file.
    void Feed(const char* bytes, qint64 count)
    {
        if (!m_started) {
            m_started = true;
            if (count >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
                m_encoding = Encoding::Utf16LittleEndian;
            else if (count >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
                m_encoding = Encoding::Utf16BigEndian;
            if (m_encoding != Encoding::Bytes) {
                bytes += 2; // the mark is no part of the first line
                count -= 2;
            }
        }
        for (qint64 i = 0; i < count; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (m_encoding == Encoding::Bytes) {
                Unit(byte);
                continue;
            }
            if (!m_pendingByte) {
                m_pendingByte = byte;
                continue;
            }
            const unsigned first = *m_pendingByte;
            m_pendingByte.reset();
            Unit(m_encoding == Encoding::Utf16LittleEndian ? first | (byte << 8) : (first << 8) | byte);
        }
    }

    void Finish()
    {
        if (m_prefixLength > 0)
            EndLine();
    }

private:
    enum class Encoding { Bytes, Utf16LittleEndian, Utf16BigEndian };

    void Unit(unsigned unit)
    {
        if (unit == '\n') {
            EndLine();
            return;
        }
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
    bool m_started = false;
    Encoding m_encoding = Encoding::Bytes;
    std::optional<unsigned char> m_pendingByte; // the first byte of a UTF-16 unit split by a read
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
    const auto inInputs = [&](Mark mark) {
        return base.markLines[mark] + theirs.markLines[mark] + yours.markLines[mark] > 0;
    };
    int conflicts = inInputs(Placeholder) ? 0 : result.placeholderRuns;
    int diff3Conflicts = 0;
    for (const Mark mark : {ConflictStart, ConflictMiddle, ConflictEnd})
        if (!inInputs(mark))
            diff3Conflicts = std::max(diff3Conflicts, result.markLines[mark]);
    return conflicts + diff3Conflicts;
}
