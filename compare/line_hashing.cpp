/*
 * Computes one hash per line for the line diff, from a loaded buffer or straight from an ASCII
 * file, and compares whole files byte for byte. Both sources go through the same hash templates,
 * so under the same options a line gets the same value from either. File errors in the byte
 * comparison travel as exceptions up to FilesIdentical, which turns them into a result of 0.
 */
#include "compare/line_hashing.h"

#include "compare/dynamic_text_buffer.h"
#include "foundation/kv_exception.h"
#include "foundation/text_file_reader.h"
#include "platform/file_descriptor.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file opened for reading whose failures throw CKVException naming the path.
class ReadOnlyFd
{
public:
    explicit ReadOnlyFd(const QString& path)
        : m_path(path)
        , m_fd(OpenDescriptor(QFile::encodeName(path).constData(), O_RDONLY))
    {
        if (!m_fd.IsOpen())
            ThrowErrnoFileError(errno, path);
    }

    off_t Size() const
    {
        struct stat st
        { };
        if (::fstat(m_fd.Get(), &st) != 0)
            ThrowErrnoFileError(errno, m_path);
        // Opening a directory for reading can succeed, so it is refused here.
        if (S_ISDIR(st.st_mode))
            ThrowErrnoFileError(EISDIR, m_path);
        return st.st_size;
    }

    // Fills buf unless the file ends first; returns the bytes read.
    size_t ReadFull(char* buf, size_t size)
    {
        size_t done = 0;
        if (const int error = ReadAll(m_fd.Get(), buf, size, done); error != 0)
            ThrowErrnoFileError(error, m_path);
        return done;
    }

private:
    QString m_path;
    CFileDescriptor m_fd;
};

bool SameBytes(const QString& path1, const QString& path2)
{
    ReadOnlyFd file1(path1);
    ReadOnlyFd file2(path2);
    if (file1.Size() != file2.Size())
        return false;
    constexpr size_t kChunk = 64 * 1024;
    std::vector<char> buf1(kChunk);
    std::vector<char> buf2(kChunk);
    // A short read marks the end of the file. Two equal files of exactly 65536 bytes take a second
    // round, which reads 0 bytes from both and returns true.
    for (;;) {
        const size_t n1 = file1.ReadFull(buf1.data(), kChunk);
        const size_t n2 = file2.ReadFull(buf2.data(), kChunk);
        if (n1 != n2 || std::memcmp(buf1.data(), buf2.data(), n1) != 0)
            return false;
        if (n1 < kChunk)
            return true;
    }
}

} // namespace

bool IsEolChar(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// chars[1] is read only after a '\r', so a '\r' must have a readable character behind it.
bool IsCrLf(const QChar* chars)
{
    return chars[0] == u'\r' && chars[1] == u'\n';
}

namespace {

char16_t UnitOf(QChar c)
{
    return c.unicode();
}

char16_t UnitOf(uint8_t asciiByte)
{
    return asciiByte;
}

// Gives the same value as HashUnits with no option set: "ab" is 97 * 33 + 98 = 3299. The factors
// in the first loop are 33 to the powers 4, 3, 2 and 1, so they must change together with the 33
// of the other loops.
template<class Unit> uint32_t HashUnitsAsTheyAre(const Unit* units, int length)
{
    // Four steps of hash * 33 + unit at once: the same value modulo 2^32, with a shorter chain of
    // multiplications each waiting for the last.
    uint32_t hash = 0;
    int k = 0;
    for (; k + 4 <= length; k += 4) {
        hash = hash * 1185921u + UnitOf(units[k]) * 35937u + UnitOf(units[k + 1]) * 1089u
            + UnitOf(units[k + 2]) * 33u + UnitOf(units[k + 3]);
    }
    for (; k < length; ++k)
        hash = hash * 33u + UnitOf(units[k]);
    return hash;
}

template<class Unit> uint32_t HashUnits(const Unit* units, int length, const CLineCompareOptions& options)
{
    uint32_t hash = 0;
    for (int k = 0; k < length; ++k) {
        char16_t c = UnitOf(units[k]);
        // A skipped character does not touch the hash at all, so with ignoreSpaces "a b" and "ab"
        // both give 3299.
        if ((options.ignoreSpaces && c == u' ') || (options.ignoreTabs && c == u'\t'))
            continue;
        if (options.ignoreCase)
            c = QChar::toLower(c);
        hash = hash * 33u + c;
    }
    return hash;
}

bool HashesAsTheyAre(const CLineCompareOptions& options)
{
    return !options.ignoreSpaces && !options.ignoreTabs && !options.ignoreCase;
}

} // namespace

void HashLines(const CDynamicTextBuffer& buffer, const CLineCompareOptions& options, CLineHashes& hashes)
{
    const bool asTheyAre = HashesAsTheyAre(options);
    const int count = buffer.GetLineCount();
    hashes.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const QChar* chars = buffer.GetLineChars(i);
        if (!chars)
            continue;
        // The end-of-line characters directly follow the text, so a larger length takes them in:
        // "ab" with CR LF hashes 4 units, or 2 when line ends are ignored.
        const int length = options.ignoreEndOfLine ? buffer.GetLineLength(i)
                                                   : buffer.GetLineLength(i) + buffer.GetLineEolChars(i);
        hashes[size_t(i)] = asTheyAre ? HashUnitsAsTheyAre(chars, length) : HashUnits(chars, length, options);
    }
}

// Returns false when the file cannot be taken as plain ASCII; hashes and binary are written only
// after the whole file has passed.
bool HashAsciiFileLines(
    const QString& path, const CLineCompareOptions& options, CLineHashes& hashes, bool& binary)
{
    CCusMemFile reader;
    if (!reader.OpenForRead(path) || reader.DetectEncoding())
        return false;
    reader.SetCodePage(GetAnsiCodePage());
    if (!reader.CanDecodeRest())
        return false;
    // An ASCII byte is the UTF-16 unit either code page decodes it to, so the lines are cut and
    // hashed as a loaded buffer cuts and hashes them.
    const QByteArrayView rest = reader.GetRemainingData();
    const auto* const begin = reinterpret_cast<const uint8_t*>(rest.data());
    const uint8_t* const end = begin + rest.size();
    const bool asTheyAre = HashesAsTheyAre(options);
    CLineHashes found;
    found.reserve(size_t(rest.size()) / 16 + 1);
    auto addLine = [&](const uint8_t* from, const uint8_t* to, int eolChars) {
        const int length = int(to - from) - (options.ignoreEndOfLine ? eolChars : 0);
        found.push_back(asTheyAre ? HashUnitsAsTheyAre(from, length) : HashUnits(from, length, options));
    };
    // A NUL ends neither the scan nor the line: it is hashed with the text and only makes the file
    // count as binary.
    bool nul = false;
    const uint8_t* start = begin;
    for (const uint8_t* p = begin; p != end;) {
        const uint8_t c = *p++;
        // One comparison passes ordinary text by, since NUL, LF and CR all lie at or below '\r'
        // (13).
        if (c > '\r') {
            if (c >= 0x80)
                return false;
            continue;
        }
        int eolChars = 1;
        if (c == 0) {
            nul = true;
            continue;
        }
        if (c != '\n' && c != '\r')
            continue;
        // CR LF is a single line end, and a lone CR is one too. In "a\r\nb" the first line spans 3
        // bytes with eolChars 2, so 1 is hashed when line ends are ignored.
        if (c == '\r' && p != end && *p == '\n') {
            eolChars = 2;
            ++p;
        }
        addLine(start, p, eolChars);
        start = p;
    }
    // What follows the last line end is the last line; after a final line end, one without text.
    if (start != end)
        addLine(start, end, 0);
    else
        found.push_back(0);
    hashes = std::move(found);
    binary = nul;
    return true;
}

int FilesIdentical(const QString& path1, const QString& path2, bool& identical, QString& error)
{
    // Set first, so that a failed read leaves it false.
    identical = false;
    try {
        identical = SameBytes(path1, path2);
        return 1;
    } catch (const CKVException& e) {
        error = e.GetErrorMessage();
    } catch (const std::exception&) { }
    return 0;
}
