/*
 * Reads text files from a memory mapping and hands them out as QString, either line by line or as
 * one decoded rest. Opening maps the file and puts the cursor at its start; DetectEncoding then
 * looks for a byte order mark, sets the encoding and unit width from it and moves the cursor
 * behind it. ReadLine picks one of three line readers by encoding; they share the cursor and the
 * counts of line ends and zero characters. After a failed open everything is released, but the
 * error stays readable.
 */
#include "foundation/text_file_reader.h"

#include "platform/byte_order_mark.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr MarkedEncodings<int> kMarkedEncodings {
    TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE, TextEncoding::Ansi};

// 2^32 bytes; a file of exactly this size is already refused.
constexpr uint64_t kMaxFileSize = uint64_t(1) << 32;

// Windows-1252 bytes 0x80-0x9F; the five unassigned bytes map to the C1 control of the same value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

// Each byte gives exactly one unit, so out needs room for size units. Outside 0x80-0x9F a byte
// equals its code point: 0xE9 gives U+00E9, while 0x80 takes table entry 0, U+20AC.
void DecodeWindows1252(const char* data, qsizetype size, QChar* out)
{
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<uint8_t>(data[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b));
    }
}

QString DecodeWindows1252(const char* data, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    DecodeWindows1252(data, size, text.data());
    return text;
}

// Gives 0 for bytes that cannot start a sequence: the continuation bytes 0x80-0xBF, and 0xFE and
// 0xFF. The old lengths 5 and 6 are still reported; NextCodePoint turns them down.
int Utf8SequenceLength(uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    if (lead < 0xFE)
        return 6;
    return 0;
}

void AppendCodePoint(QString& line, uint32_t cp)
{
    if (cp > 0xFFFF) {
        // Four bytes can carry values up to 0x1FFFFF, so those past the last code point become
        // '?'. The others are stored as a surrogate pair.
        const char32_t c = cp <= 0x10FFFF ? char32_t(cp) : U'?';
        line.append(QString::fromUcs4(&c, 1));
    } else {
        line.append(QChar(char16_t(cp)));
    }
}

} // namespace

// With UTF-8 as the answer, DecodeAnsi decides by the file's content and falls back to
// Windows-1252 when the bytes are not valid UTF-8.
int GetAnsiCodePage()
{
    return CodePage::Utf8;
}

// A zero unit gives an empty string, not a string holding one zero character.
QString CharToString(char16_t unit)
{
    return unit == 0 ? QString() : QString(QChar(unit));
}

// Checks nothing: the caller must make sure that the whole sequence is readable and its
// continuation bytes are well formed. E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
uint32_t DecodeUtf8(const uint8_t* b)
{
    if (b[0] < 0xC0)
        return b[0];
    if (b[0] < 0xE0)
        return ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
    if (b[0] < 0xF0)
        return ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
    return ((b[0] & 0x07u) << 18) | ((b[1] & 0x3Fu) << 12) | ((b[2] & 0x3Fu) << 6) | (b[3] & 0x3Fu);
}

// Strict check of the whole buffer: overlong forms, surrogates, values above 0x10FFFF and a
// sequence cut off by the end all make it invalid. An empty buffer is valid.
bool IsValidUtf8(const uint8_t* data, size_t size)
{
    size_t i = 0;
    while (i < size) {
        // Runs of ASCII, the bulk of most text, eight bytes at a time.
        uint64_t eight = 0;
        if (size - i >= sizeof eight) {
            // Copied because data + i need not be aligned for a 64-bit read. The mask then tests
            // the top bit of all eight bytes at once.
            std::memcpy(&eight, data + i, sizeof eight);
            if ((eight & 0x8080808080808080u) == 0) {
                i += sizeof eight;
                continue;
            }
        }
        const uint8_t b = data[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        uint32_t cp;
        // C0 and C1 are left out because they could only start overlong forms of ASCII, and leads
        // above F4 would exceed 0x10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (size - i < n)
            return false;
        for (size_t k = 1; k < n; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (data[i + k] & 0x3F);
        }
        // Finds what the lead byte alone does not show: E0 80 80 has the right shape but decodes
        // to 0, which is overlong for three bytes.
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

CTextFileBase::CTextFileBase()
{
    Reset();
}

// Leaves m_error alone on purpose of order: Open calls Close after a failure, and the caller can
// still read the reason.
void CTextFileBase::Reset()
{
    m_statusState = 0;
    m_size = 0;
    m_path.clear();
    m_givenPath.clear();
    m_lineCount = -1;
    m_encodingDetected = false;
    m_encoding = TextEncoding::Ansi;
    m_unitWidth = 1;
    m_codePage = GetAnsiCodePage();
    m_counts = {};
}

void CTextFileBase::SetEncoding(int encoding)
{
    m_encoding = encoding;
}

void CTextFileBase::SetError(const QString& operation, int code)
{
    m_error = {operation, code, QString()};
}

void CTextFileBase::SetErrorMessage(const QString& message)
{
    m_error = {QString(), 0, message};
}

// Checks the given descriptor, or with -1 opens m_path just for this call and closes it again. The
// state is -1 from the start and becomes 1 only when a regular file was found, so every early
// return leaves it marked as failed.
bool CTextFileBase::RefreshStatus(int fd)
{
    m_error = {};
    m_statusState = -1;
    const bool ownFd = fd == -1;
    if (ownFd) {
        // Non-blocking, so that a named pipe is refused below instead of waiting for a writer.
        fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd == -1) {
            SetError(QStringLiteral("open"), errno);
            return false;
        }
    }
    struct stat st
    { };
    const int rc = ::fstat(fd, &st);
    // Saved at once, because the close below may change errno.
    const int err = errno;
    if (ownFd)
        ::close(fd);
    if (rc != 0) {
        SetError(QStringLiteral("fstat"), err);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetError(QStringLiteral("open"), S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return false;
    }
    // From here on m_path is absolute, while m_givenPath keeps the caller's spelling.
    m_path = QFileInfo(m_path).absoluteFilePath();
    m_size = uint64_t(st.st_size);
    m_statusState = 1;
    return true;
}

CCusMemFile::CCusMemFile() = default;

CCusMemFile::~CCusMemFile()
{
    Close();
}

bool CCusMemFile::OpenForRead(const QString& path)
{
    return Open(path, false);
}

bool CCusMemFile::OpenForWrite(const QString& path)
{
    return Open(path, true);
}

// OpenMapped can fail with the descriptor already open, so Close releases whatever it had
// acquired.
bool CCusMemFile::Open(const QString& path, bool writable)
{
    if (OpenMapped(path, writable))
        return true;
    Close();
    return false;
}

void CCusMemFile::Close()
{
    Reset();
    // The UTF-8 verdict belongs to the content of this file and must not carry over to the next
    // one.
    m_ansiIsUtf8.reset();
    // munmap needs the length that was mapped. m_size cannot serve, as Reset has just zeroed it
    // and RefreshSize may change it.
    if (m_view) {
        ::munmap(const_cast<uint8_t*>(m_view), m_mappedSize);
        m_view = nullptr;
        m_mappedSize = 0;
    }
    if (m_fd != -1) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_dataStart = m_cursor = nullptr;
}

bool CCusMemFile::RefreshSize()
{
    return IsOpen() && RefreshStatus(m_fd);
}

bool CCusMemFile::OpenMapped(const QString& path, bool writable)
{
    Close();
    m_givenPath = path;
    m_path = path;
    m_fd = ::open(
        QFile::encodeName(path).constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (m_fd == -1) {
        SetError(QStringLiteral("open"), errno);
        return false;
    }
    m_lineCount = 0;
    if (!RefreshSize())
        return false;
    m_lineCount = -1;
    if (m_size >= kMaxFileSize) {
        SetErrorMessage(QStringLiteral("CCusMemFile cannot handle files over 4 gigabytes"));
        return false;
    }
    // mmap refuses a length of 0, so an empty file counts as open with null pointers; UnitRemains
    // then answers false and the line readers stop at once.
    if (m_size != 0) {
        const int prot = writable ? PROT_READ | PROT_WRITE : PROT_READ;
        void* view = ::mmap(nullptr, m_size, prot, MAP_SHARED, m_fd, 0);
        if (view == MAP_FAILED) {
            SetError(QStringLiteral("mmap"), errno);
            return false;
        }
        m_view = static_cast<const uint8_t*>(view);
        m_mappedSize = m_size;
        m_dataStart = m_cursor = m_view;
    }
    m_lineCount = 0;
    return true;
}

// Also rewinds: reading starts again behind the mark. Without a mark the result is false and
// m_encoding keeps its value.
bool CCusMemFile::DetectEncoding()
{
    if (!IsOpen())
        return false;
    m_dataStart = m_cursor = m_view;
    m_unitWidth = 1;
    const ByteOrderMark mark = DetectByteOrderMark(QByteArrayView(
        reinterpret_cast<const char*>(m_view), static_cast<qsizetype>(std::min<uint64_t>(m_size, 3))));
    const bool found = mark != ByteOrderMark::None;
    if (found)
        m_encoding = kMarkedEncodings.Of(mark);
    if (mark == ByteOrderMark::Utf16LE || mark == ByteOrderMark::Utf16BE)
        m_unitWidth = 2;
    m_dataStart += ByteOrderMarkLength(mark);
    m_encodingDetected = true;
    m_cursor = m_dataStart;
    return found;
}

// Counted in bytes from the start of the file, the byte order mark included.
int64_t CCusMemFile::GetPosition() const
{
    return m_cursor - m_view;
}

// A whole unit must be left: in a UTF-16 file of 5 bytes the last byte is never read, since 4 + 2
// exceeds 5.
bool CCusMemFile::UnitRemains() const
{
    return m_cursor && uint64_t(m_cursor - m_view) + uint64_t(m_unitWidth) <= m_size;
}

bool CCusMemFile::ReadLineText(QString& line)
{
    QString terminator;
    return ReadLine(line, terminator);
}

bool CCusMemFile::ReadLine(QString& line, QString& terminator)
{
    line.clear();
    terminator.clear();
    if (!IsOpen())
        return false;
    switch (m_encoding) {
    case TextEncoding::Utf16LE:
        return ReadUtf16LELine(line, terminator);
    case TextEncoding::Utf16BE:
    case TextEncoding::Utf8:
        return ReadDecodedLine(line, terminator);
    default:
        return ReadAnsiLine(line, terminator);
    }
}

// A CR LF pair is one line end and is counted once, under crLf only. Callers must have moved the
// cursor past both characters.
void CCusMemFile::CountTerminator(char16_t first, bool followedByLf, QString& terminator)
{
    if (first == u'\n') {
        terminator = QStringLiteral("\n");
        ++m_counts.lf;
    } else if (followedByLf) {
        terminator = QStringLiteral("\r\n");
        ++m_counts.crLf;
    } else {
        terminator = QStringLiteral("\r");
        ++m_counts.loneCr;
    }
    ++m_lineCount;
}

bool CCusMemFile::ReadUtf16LELine(QString& line, QString& terminator)
{
    if (!UnitRemains())
        return false;
    // Builds the unit from single bytes, so neither the alignment of the mapping nor the byte
    // order of the machine matters.
    auto unitAt = [](const uint8_t* p) { return char16_t(p[0] | (p[1] << 8)); };
    const uint8_t* start = m_cursor;
    char16_t stop = 0;
    bool stopped = false;
    while (UnitRemains()) {
        const char16_t u = unitAt(m_cursor);
        if (u == u'\n' || u == u'\r' || u == 0) {
            stop = u;
            stopped = true;
            break;
        }
        m_cursor += 2;
    }
    const qsizetype units = (m_cursor - start) / 2;
    line.resize(units);
    for (qsizetype i = 0; i < units; ++i)
        line[i] = QChar(unitAt(start + 2 * i));
    // The last line has no line end; it is still returned with true and an empty terminator.
    if (!stopped)
        return true;
    m_cursor += 2;
    // A zero character ends the line too, but leaves the terminator empty and the line count as it
    // was.
    if (stop == 0) {
        ++m_counts.nulChars;
        return true;
    }
    const bool crLf = stop == u'\r' && UnitRemains() && unitAt(m_cursor) == u'\n';
    if (crLf)
        m_cursor += 2;
    CountTerminator(stop, crLf, terminator);
    return true;
}

// Checks everything behind the byte order mark once and remembers the answer, so one invalid byte
// anywhere switches all lines to Windows-1252 and a file is not decoded in two ways.
bool CCusMemFile::AnsiIsUtf8()
{
    if (!m_ansiIsUtf8)
        m_ansiIsUtf8 = IsValidUtf8(m_dataStart, m_size - (m_dataStart - m_view));
    return *m_ansiIsUtf8;
}

QString CCusMemFile::DecodeAnsi(const char* data, qsizetype size)
{
    if (size == 0)
        return QString();
    if (m_codePage == CodePage::Utf8)
        return AnsiIsUtf8() ? QString::fromUtf8(data, size) : DecodeWindows1252(data, size);
    if (m_codePage == CodePage::Windows1252)
        return DecodeWindows1252(data, size);
    // A run in any other code page becomes a single "?", whatever its length; CanDecodeRest
    // refuses those code pages.
    return QStringLiteral("?");
}

bool CCusMemFile::ReadAnsiLine(QString& line, QString& terminator)
{
    if (!UnitRemains())
        return false;
    const uint8_t* end = m_view + m_size;
    const uint8_t* run = m_cursor;
    const uint8_t* p = run;
    // Here zero bytes are counted but stay in the line, while the other two readers end the line
    // at them.
    while (p < end && *p != '\r' && *p != '\n') {
        if (*p == 0)
            ++m_counts.nulChars;
        ++p;
    }
    line = DecodeAnsi(reinterpret_cast<const char*>(run), p - run);
    // The last line without a line end comes back with false although line holds its text, so
    // false alone does not mean that nothing was read.
    if (p == end) {
        m_cursor = end;
        return false;
    }
    const char16_t first = *p;
    ++p;
    const bool crLf = first == u'\r' && p < end && *p == '\n';
    if (crLf)
        ++p;
    m_cursor = p;
    CountTerminator(first, crLf, terminator);
    return true;
}

bool CCusMemFile::CanDecodeRest() const
{
    return IsOpen() && m_encoding == TextEncoding::Ansi
        && (m_codePage == CodePage::Utf8 || m_codePage == CodePage::Windows1252);
}

uint64_t CCusMemFile::GetRemainingBytes() const
{
    return UnitRemains() ? m_size - uint64_t(m_cursor - m_view) : 0;
}

// Points into the mapping and is valid only until Close.
QByteArrayView CCusMemFile::GetRemainingData() const
{
    return QByteArrayView(m_cursor, qsizetype(GetRemainingBytes()));
}

// Needs room in out for GetRemainingBytes() units, as no byte yields more than one: a four-byte
// sequence gives two. Returns the units written. The counts of lines and line ends are not
// updated.
qsizetype CCusMemFile::DecodeRest(QChar* out)
{
    const auto size = qsizetype(GetRemainingBytes());
    if (size == 0)
        return 0;
    const auto* data = reinterpret_cast<const char*>(m_cursor);
    m_cursor += size;
    // Line ends are ASCII in both code pages and never part of a longer sequence, so decoding the
    // rest at once equals decoding it line by line.
    if (m_codePage == CodePage::Windows1252 || !AnsiIsUtf8()) {
        DecodeWindows1252(data, size, out);
        return size;
    }
    // Without the flag the decoder would drop a U+FEFF at the start of its input; here it is kept
    // as a character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.appendToBuffer(out, QByteArrayView(data, size)) - out;
}

// The caller must have checked UnitRemains. An empty result means that the file ends inside a
// sequence; the cursor then stands at the end and those bytes are dropped.
std::optional<uint32_t> CCusMemFile::NextCodePoint()
{
    const uint8_t* end = m_view + m_size;
    // Returns single units, so a surrogate pair comes out in two calls and joins up again when
    // both halves are appended to the line.
    if (m_encoding == TextEncoding::Utf16BE) {
        const uint32_t unit = (uint32_t(m_cursor[0]) << 8) | m_cursor[1];
        m_cursor += 2;
        return unit;
    }
    const int length = Utf8SequenceLength(*m_cursor);
    if (length > end - m_cursor) {
        m_cursor = end;
        return std::nullopt;
    }
    // A lead byte whose continuation bytes are missing is one bad byte: the bytes after it (a line
    // end among them) are read on their own.
    const auto continues = [this, length] {
        for (int i = 1; i < length; ++i) {
            if ((m_cursor[i] & 0xC0) != 0x80)
                return false;
        }
        return true;
    };
    // The bytes C3 0A give '?' here, and the next call returns the line feed, so a damaged
    // character does not swallow the line end.
    if (length < 1 || length > 4 || !continues()) {
        ++m_cursor;
        return uint32_t('?');
    }
    const uint32_t cp = DecodeUtf8(m_cursor);
    m_cursor += length;
    return cp;
}

bool CCusMemFile::ReadDecodedLine(QString& line, QString& terminator)
{
    if (!UnitRemains())
        return false;
    while (UnitRemains()) {
        const std::optional<uint32_t> cp = NextCodePoint();
        if (!cp)
            break;
        if (*cp == 0) {
            ++m_counts.nulChars;
            return true;
        }
        if (*cp == '\r' || *cp == '\n') {
            bool crLf = false;
            if (*cp == '\r' && UnitRemains()) {
                // Looking for the LF consumes a character. If it is something else, the cursor
                // goes back so that the next line keeps its first character.
                const uint8_t* before = m_cursor;
                const std::optional<uint32_t> next = NextCodePoint();
                crLf = next && *next == '\n';
                if (!crLf)
                    m_cursor = before;
            }
            CountTerminator(char16_t(*cp), crLf, terminator);
            return true;
        }
        if (*cp > 0xFFFF)
            ++m_counts.beyondBmp;
        AppendCodePoint(line, *cp);
    }
    return true;
}
