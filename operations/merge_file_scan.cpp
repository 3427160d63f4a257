#include "operations/merge_file_scan.h"

#include "foundation/md5_digest.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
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

// Puts the file's bytes together into units of its form, across reads: a read may end inside a
// unit, whose bytes wait for the rest.
class CUnitJoiner
{
public:
    explicit CUnitJoiner(Encoding encoding)
        : m_encoding(encoding)
    { }

    template<class OnUnit> void Feed(const unsigned char* bytes, qint64 count, OnUnit onUnit)
    {
        for (qint64 i = 0; i < count; ++i) {
            m_bytes[m_fill++] = bytes[i];
            if (m_fill < m_encoding.unitSize)
                continue;
            m_fill = 0;
            uint32_t unit = 0;
            for (int b = 0; b < m_encoding.unitSize; ++b) {
                const int from = m_encoding.bigEndian ? b : m_encoding.unitSize - 1 - b;
                unit = (unit << 8) | m_bytes[from];
            }
            onUnit(unit);
        }
    }

private:
    Encoding m_encoding;
    unsigned char m_bytes[4] = {};
    int m_fill = 0;
};

// Tells the units that end a line (LF, CR LF or a lone CR) from those of the line's text.
class CLineEnds
{
public:
    enum class EUnit { Text, LineEnd, SecondOfCrLf };

    EUnit Of(uint32_t unit)
    {
        const bool afterCr = m_afterCr;
        m_afterCr = unit == '\r';
        if (unit == '\r' || (unit == '\n' && !afterCr))
            return EUnit::LineEnd;
        // The LF of a CR LF: the CR ended the line.
        return unit == '\n' ? EUnit::SecondOfCrLf : EUnit::Text;
    }

private:
    bool m_afterCr = false;
};

// Follows the lines of the file, in one form, across reads, keeping only each line's first
// characters.
class CLineMarkCounter
{
public:
    CLineMarkCounter(CMergeFileScan& scan, Encoding encoding)
        : m_scan(scan)
        , m_encoding(encoding)
        , m_joiner(encoding)
    { }

    void Feed(const unsigned char* bytes, qint64 count)
    {
        if (m_encoding.unitSize == 1) {
            FeedBytes(bytes, bytes + count);
            return;
        }
        m_joiner.Feed(bytes, count, [this](uint32_t unit) { Unit(unit); });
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
        const CLineEnds::EUnit kind = m_lineEnds.Of(unit);
        if (kind == CLineEnds::EUnit::LineEnd) {
            EndLine();
            return;
        }
        // The marks are ASCII: any other unit keeps the line from matching one.
        if (kind == CLineEnds::EUnit::Text && m_prefixLength < kPrefixSize)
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
    CLineEnds m_lineEnds;
    CUnitJoiner m_joiner;
};

// The form the file's text is read in: the one its byte order mark names, else bytes.
Encoding TextForm(const Readings& readings)
{
    return readings.encodings.size() == 1 ? readings.encodings.front() : Encoding {};
}

// Follows the lines of the file in one form across reads and hands each line's text on, without its
// line end.
class CLineCollector
{
public:
    CLineCollector(Encoding encoding, std::function<void(const QString&)> onLine)
        : m_encoding(encoding)
        , m_onLine(std::move(onLine))
        , m_joiner(encoding)
    { }

    void Feed(const unsigned char* bytes, qint64 count)
    {
        m_joiner.Feed(bytes, count, [this](uint32_t unit) { Unit(unit); });
    }

    void Finish()
    {
        if (!m_units.empty())
            EndLine();
    }

private:
    void Unit(uint32_t unit)
    {
        const CLineEnds::EUnit kind = m_lineEnds.Of(unit);
        if (kind == CLineEnds::EUnit::LineEnd)
            EndLine();
        else if (kind == CLineEnds::EUnit::Text)
            m_units.push_back(unit);
    }

    void EndLine()
    {
        m_onLine(Text());
        m_units.clear();
    }

    QString Text() const
    {
        if (m_encoding.unitSize == 4) {
            std::u32string units(m_units.begin(), m_units.end());
            return QString::fromUcs4(units.data(), static_cast<qsizetype>(units.size()));
        }
        if (m_encoding.unitSize == 2) {
            std::u16string units(m_units.begin(), m_units.end());
            return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
        }
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(m_units.size()));
        for (const uint32_t unit : m_units)
            bytes.append(static_cast<char>(unit));
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        return utf8.hasError() ? QString::fromLatin1(bytes) : text;
    }

    Encoding m_encoding;
    std::function<void(const QString&)> m_onLine;
    std::vector<uint32_t> m_units; // of the line so far
    CLineEnds m_lineEnds;
    CUnitJoiner m_joiner;
};

bool IsBlank(const QString& line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

// Reads the file at path in blocks, handing each block on after the first block's byte order mark
// was looked at (its readings, and the block without the mark). False when it cannot be read whole.
bool ReadBlocks(const QString& path, const std::function<void(const Readings&)>& first,
    const std::function<void(const char* whole, qint64 wholeCount, const unsigned char* text, qint64 count)>&
        block)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
    bool atStart = true;
    for (;;) {
        const qint64 got = file.read(buffer.get(), kReadSize);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.get());
        qint64 count = got;
        if (atStart) {
            atStart = false;
            const Readings readings = ReadingsOf(bytes, count);
            first(readings);
            bytes += readings.markSize;
            count -= readings.markSize;
        }
        block(buffer.get(), got, bytes, count);
    }
}

} // namespace

bool CMergeFileScan::Scan(const QString& path)
{
    *this = CMergeFileScan();
    CMD5Digest md5;
    std::vector<CLineMarkCounter> counters;
    std::optional<CLineCollector> lineCollector;
    size_t linesToKeep = 0; // up to the last one that is not blank
    const auto onLine = [this, &linesToKeep](const QString& line) {
        lines.push_back(qHash(line, size_t(0)));
        if (!IsBlank(line))
            linesToKeep = lines.size();
    };
    const bool read = ReadBlocks(
        path,
        [&](const Readings& readings) {
            for (const Encoding& encoding : readings.encodings)
                counters.emplace_back(*this, encoding);
            lineCollector.emplace(TextForm(readings), onLine);
        },
        [&](const char* whole, qint64 wholeCount, const unsigned char* text, qint64 count) {
            md5.Update(whole, static_cast<size_t>(wholeCount));
            for (CLineMarkCounter& counter : counters)
                counter.Feed(text, count);
            lineCollector->Feed(text, count);
            size += static_cast<uint64_t>(wholeCount);
        });
    if (!read)
        return false;
    for (CLineMarkCounter& counter : counters)
        counter.Finish();
    if (lineCollector)
        lineCollector->Finish();
    lines.resize(linesToKeep);
    md5.Final(digest);
    return true;
}

QStringList CMergeFileScan::LineTexts(const QString& path, const std::vector<size_t>& indices)
{
    QStringList texts(static_cast<qsizetype>(indices.size()));
    if (indices.empty())
        return texts;
    std::optional<CLineCollector> lineCollector;
    size_t seen = 0;
    size_t next = 0; // the entry of indices the next wanted line fills
    const auto onLine = [&](const QString& line) {
        while (next < indices.size() && indices[next] == seen)
            texts[static_cast<qsizetype>(next++)] = line;
        ++seen;
    };
    ReadBlocks(
        path, [&](const Readings& readings) { lineCollector.emplace(TextForm(readings), onLine); },
        [&](const char*, qint64, const unsigned char* text, qint64 count) {
            if (next < indices.size())
                lineCollector->Feed(text, count);
        });
    if (lineCollector && next < indices.size())
        lineCollector->Finish();
    return texts;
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
