/*
 * Loads a text file into a table of lines, each with its characters, its length without the line
 * end, the number of end characters, flags and a number. LoadFromFile either decodes the whole
 * rest of the file into m_text, where SplitText makes lines that point into it, or has ReadLines
 * build lines that own their text. In the first case m_text must not change while those lines
 * exist. The accessors check the index and return a neutral value when it is out of range, and
 * GetText joins part of the table with a chosen separator.
 */
#include "compare/dynamic_text_buffer.h"

#include "foundation/text_file_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kInitialLines = 500;
// Text decoded in one piece reserves a line for every this many units; more lines grow the table.
constexpr size_t kShortLineLength = 16;
constexpr int kFlagChangeNotice = 768;

// Picks the most frequent line end; ties go to CRLF first, then LF. Counts of 2 CRLF, 4 LF and 4
// lone CR give LF, and text without any line end gives CRLF.
int StyleFromCounts(const CLineEndingCounts& counts)
{
    if (counts.crLf >= counts.lf)
        return counts.crLf >= counts.loneCr ? CDynamicTextBuffer::StyleCrLf : CDynamicTextBuffer::StyleCr;
    return counts.lf >= counts.loneCr ? CDynamicTextBuffer::StyleLf : CDynamicTextBuffer::StyleCr;
}

// The first unit from p on that is below U+000E (a line end or NUL among them), or end. Four units
// are tested at a time: a lane below 14 borrows into its top bit, which ~four keeps only for lanes
// below 0x8000.
const char16_t* SkipToControlUnit(const char16_t* p, const char16_t* end)
{
    constexpr uint64_t kLanes = 0x0001000100010001u;
    for (; end - p >= 4; p += 4) {
        uint64_t four = 0;
        std::memcpy(&four, p, sizeof four);
        // For 0x000A the subtraction wraps to 0xFFFC, so the top bit is set; 0x0041 gives 0x0033
        // and passes. A borrow can also mark a neighbouring lane, but only when some lane really
        // is below 14, so the block is never stopped at wrongly.
        if (((four - kLanes * 14) & ~four & (kLanes * 0x8000)) != 0)
            break;
    }
    // Finds the exact unit within the block that stopped the loop above, and covers the last one
    // to three units of the text.
    while (p != end && *p > u'\r')
        ++p;
    return p;
}

} // namespace

CDynamicTextBuffer::CDynamicTextBuffer(const QString& path)
    : m_path(path)
{ }

void CDynamicTextBuffer::UpdateViews(void*, int, int, int)
{ }

int CDynamicTextBuffer::InitNew(int style)
{
    m_modified = false;
    m_binary = false;
    m_eolStyle = style;
    m_lineCounter = 0;
    return 1;
}

// Lines go before m_text, as they may point into it. The line end style is kept for the next load.
void CDynamicTextBuffer::FreeAll()
{
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_text.clear();
    m_text.shrink_to_fit();
    m_modified = false;
    m_binary = false;
    m_lineCounter = 0;
}

int CDynamicTextBuffer::LoadFromFile(QString& error)
{
    FreeAll();
    CCusMemFile reader;
    if (!reader.OpenForRead(m_path)) {
        // After a failed open the buffer is left empty with CRLF as its style.
        InitNew(StyleCrLf);
        reader.Close();
        error = QStringLiteral("Failed to load file. %1").arg(m_path);
        return 0;
    }
    if (!reader.DetectEncoding())
        reader.SetCodePage(GetAnsiCodePage());

    CLineEndingCounts counts;
    if (reader.CanDecodeRest()) {
        // Makes room for one unit per remaining byte, then cuts to the number decoded. Both must
        // happen before SplitText stores pointers into m_text.
        m_text.resize(size_t(reader.GetRemainingBytes()));
        m_text.resize(size_t(reader.DecodeRest(reinterpret_cast<QChar*>(m_text.data()))));
        counts = SplitText();
    } else {
        ReadLines(reader);
        counts = reader.GetLineEndingCounts();
        m_lines.shrink_to_fit();
    }

    // Only StyleDetect is replaced by what the file uses; a style set beforehand stays.
    if (m_eolStyle == StyleDetect)
        m_eolStyle = StyleFromCounts(counts);
    m_encoding = reader.GetEncoding();
    m_codePage = reader.GetCodePage();
    // NUL characters do not occur in text files: such a file is taken as binary.
    m_binary = counts.nulChars > 0;
    reader.Close();
    return 1;
}

// "a\r\nb\rc" becomes "a\r\n", "b\r" and "c", with one CRLF and one lone CR counted. The start of
// a line moves only at a line end, so the pieces cover the text without gaps.
CLineEndingCounts CDynamicTextBuffer::SplitText()
{
    const char16_t* const begin = m_text.data();
    const char16_t* const end = begin + m_text.size();
    m_lines.reserve(m_text.size() / kShortLineLength + 1);
    auto addLine = [&](const char16_t* from, const char16_t* to, int eolChars) {
        // The text includes the line end but the length does not: "ab\r\n" has four units, length
        // 2 and eolChars 2.
        m_lines.push_back({QString::fromRawData(reinterpret_cast<const QChar*>(from), to - from),
            int(to - from) - eolChars, eolChars, 0, m_lineCounter++});
    };
    CLineEndingCounts counts;
    const char16_t* start = begin;
    for (const char16_t* p = SkipToControlUnit(begin, end); p != end; p = SkipToControlUnit(p, end)) {
        const char16_t c = *p++;
        int eolChars = 1;
        if (c == u'\n') {
            ++counts.lf;
        } else if (c == 0) {
            ++counts.nulChars;
            // NUL, like a tab or another control unit below, stays part of the current line.
            continue;
        } else if (c != u'\r') {
            continue;
        } else if (p != end && *p == u'\n') {
            ++counts.crLf;
            eolChars = 2;
            ++p;
        } else {
            ++counts.loneCr;
        }
        addLine(start, p, eolChars);
        start = p;
    }
    // What follows the last line end is the last line; after a final line end, one without text.
    if (start != end)
        addLine(start, end, 0);
    else
        m_lines.emplace_back();
    return counts;
}

void CDynamicTextBuffer::ReadLines(CCusMemFile& reader)
{
    m_lines.resize(kInitialLines);
    // Starts as a line end so that an empty file still gets one line. The same test gives "a\n" a
    // second, last line, while "a" ends after its first.
    QString lastTerminator = QStringLiteral("\n");
    QString line;
    QString terminator;
    int i = 0;
    for (;;) {
        const bool done = !reader.ReadLine(line, terminator);
        if (done && lastTerminator.isEmpty())
            break;
        if (i == GetLineCount())
            m_lines.resize(m_lines.size() * 2);
        line += terminator;
        AppendLine(i, line.constData(), int(line.size()));
        lastTerminator = terminator;
        ++i;
        if (done)
            break;
    }
    // Drops the entries that the doubling made but no line filled.
    m_lines.resize(size_t(i));
}

// A count of -1 means that chars ends with a NUL. An index past the end grows the table, and a
// line gets its number when it first receives text.
void CDynamicTextBuffer::AppendLine(int index, const QChar* chars, int count)
{
    if (index < 0 || !chars)
        return;
    if (count == -1) {
        count = 0;
        while (chars[count] != QChar(0))
            ++count;
    }
    if (count <= 0)
        return;
    if (index >= GetLineCount())
        m_lines.resize(size_t(index) + 1);
    Line& l = m_lines[size_t(index)];
    if (l.number == -1)
        l.number = m_lineCounter++;
    // Text appended to a line replaces its end-of-line characters.
    l.text.truncate(l.length);
    // Qt copies a text that points into m_text before changing it, so neighbouring lines are not
    // touched. Appending "cd" to "ab\n" gives "abcd" with no line end.
    l.text.append(chars, count);
    const qsizetype size = l.text.size();
    if (size > 1 && l.text[size - 2] == u'\r' && l.text[size - 1] == u'\n')
        l.eolChars = 2;
    else if (l.text[size - 1] == u'\r' || l.text[size - 1] == u'\n')
        l.eolChars = 1;
    else
        l.eolChars = 0;
    l.length = int(size) - l.eolChars;
}

// The characters include the line end, and a line that points into m_text has no NUL after it, so
// callers must go by GetLineLength and GetLineEolChars.
const QChar* CDynamicTextBuffer::GetLineChars(int index) const
{
    if (!InRange(index) || m_lines[size_t(index)].text.isNull())
        return nullptr;
    return m_lines[size_t(index)].text.constData();
}

QString CDynamicTextBuffer::GetLineText(int index) const
{
    if (!InRange(index) || m_lines[size_t(index)].text.isNull())
        return QString();
    // A copy, as a loaded line's text lives only as long as the buffer's.
    const QString& text = m_lines[size_t(index)].text;
    return QString(text.constData(), text.size());
}

int CDynamicTextBuffer::GetLineLength(int index) const
{
    return InRange(index) ? m_lines[size_t(index)].length : 0;
}

int CDynamicTextBuffer::GetLineEolChars(int index) const
{
    return InRange(index) ? m_lines[size_t(index)].eolChars : 0;
}

int CDynamicTextBuffer::GetLineNumber(int index) const
{
    return InRange(index) ? m_lines[size_t(index)].number : -1;
}

uint32_t CDynamicTextBuffer::GetLineFlags(int index) const
{
    return InRange(index) ? m_lines[size_t(index)].flags : 0;
}

// Any one bit of mask is enough for a match; a mask of 0 matches no line.
int CDynamicTextBuffer::FindLineWithFlag(uint32_t mask) const
{
    for (int i = 0; i < GetLineCount(); ++i) {
        if (m_lines[size_t(i)].flags & mask)
            return i;
    }
    return -1;
}

void CDynamicTextBuffer::SetLineFlag(int index, uint32_t mask, bool set, bool removeFromOthers, bool notify)
{
    if (index == -1) {
        index = FindLineWithFlag(mask);
        if (index == -1)
            return;
        // The line was found by this very flag, so searching for another holder would find it
        // again.
        removeFromOthers = false;
    }
    if (!InRange(index))
        return;
    const uint32_t old = m_lines[size_t(index)].flags;
    // Setting with a mask of 0 clears all flags. Otherwise flags 5 with mask 2 become 7 when set,
    // and 5 with mask 4 become 1 when cleared.
    const uint32_t flags = set ? (mask != 0 ? old | mask : 0) : old & ~mask;
    if (flags == old)
        return;
    if (removeFromOthers) {
        // Done before the new flags are stored, or the search could return the line being set.
        // Only the first holder is cleared, which is enough as long as one line at a time has the
        // flag.
        const int other = FindLineWithFlag(mask);
        if (other != -1) {
            m_lines[size_t(other)].flags &= ~mask;
            if (notify)
                UpdateViews(nullptr, 0, kFlagChangeNotice, other);
        }
    }
    m_lines[size_t(index)].flags = flags;
    if (notify)
        UpdateViews(nullptr, 0, kFlagChangeNotice, index);
}

// The remaining lines keep their numbers, so index and number differ from here on.
void CDynamicTextBuffer::DeleteLine(int index)
{
    if (InRange(index))
        m_lines.erase(m_lines.begin() + index);
}

void CDynamicTextBuffer::DeleteLinesWithFlag(uint32_t mask)
{
    std::erase_if(m_lines, [mask](const Line& l) { return (l.flags & mask) != 0; });
}

// Takes the text from firstChar up to but not including lastChar, with separator in place of the
// lines' own ends. For "abc", "def", "ghi", the range (0,1) to (2,2) with StyleLf gives
// "bc\ndef\ngh". A range that is reversed or out of bounds gives empty text.
void CDynamicTextBuffer::GetText(
    int firstLine, int firstChar, int lastLine, int lastChar, QString& text, int style) const
{
    const QString separator = style == StyleLf ? QStringLiteral("\n")
        : style == StyleCr                     ? QStringLiteral("\r")
                                               : QStringLiteral("\r\n");
    text.clear();
    auto chars
        = [this](int line) { return QStringView(m_lines[size_t(line)].text).left(GetLineLength(line)); };
    // Must come before any use of chars, which indexes the table unchecked.
    if (!InRange(firstLine) || !InRange(lastLine) || firstChar < 0 || lastChar < 0)
        return;
    if (firstLine < lastLine) {
        const QStringView first = chars(firstLine);
        if (first.size() > firstChar)
            text += first.mid(firstChar);
        text += separator;
        for (int i = firstLine + 1; i < lastLine; ++i) {
            text += chars(i);
            text += separator;
        }
        // A lastChar beyond the line's end is cut to its length by left.
        if (lastChar >= 1)
            text += chars(lastLine).left(lastChar);
    } else if (firstLine == lastLine) {
        const QStringView line = chars(firstLine);
        if (firstChar < lastChar && firstChar < line.size())
            text += line.mid(firstChar, lastChar - firstChar);
    }
    text.squeeze();
}
