/*
 * Rewrites the line ends of a file block by block and copies the bytes between them unchanged.
 * Convert either copies the file or has ConvertToTemp write a new one, which then takes the
 * target's place. ConvertToTemp must detect the encoding first, since the mark it writes and the
 * loop it picks both depend on m_encoding. The loop reads into one buffer, carries a cut-off line
 * end over to the next round, and hands its output to a writer that gathers it into blocks.
 */
#include "workspace/eol_converter.h"

#include "foundation/client_temp_entries.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "platform/byte_order_mark.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kOpenSource = CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary;
constexpr uint32_t kOpenTemp = CLocalFile::modeCreate | CLocalFile::modeCreateNew | CLocalFile::modeReadWrite
    | CLocalFile::shareDenyWrite | CLocalFile::typeBinary;

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;

// A CR code unit and the incomplete code unit after it are carried into the next block.
constexpr size_t kMaxCarry = 3;

// How a CR or LF is stored: as one byte, or as two with a zero byte after it (LE) or before it
// (BE). UTF-8 can share the byte layout with unmarked text, because 0x0D and 0x0A do not occur
// inside its multi-byte sequences.
enum class Layout {
    Bytes,
    Utf16LE,
    Utf16BE,
};

// Gives one line end as it goes into the file. ModeCrLf becomes 0D 0A in bytes, 0D 00 0A 00 in
// UTF-16LE and 00 0D 00 0A in UTF-16BE. A mode other than ModeCrLf and ModeLf gives CR, so
// ModeCopy must be dealt with before this is reached.
QByteArray TargetBytes(int mode, Layout layout)
{
    QByteArray units;
    if (mode == CEolConverter::ModeCrLf)
        units = QByteArray("\r\n");
    else if (mode == CEolConverter::ModeLf)
        units = QByteArray("\n");
    else
        units = QByteArray("\r");
    if (layout == Layout::Bytes)
        return units;
    QByteArray out;
    for (char unit : units) {
        if (layout == Layout::Utf16LE)
            out.append(unit).append('\0');
        else
            out.append('\0').append(unit);
    }
    return out;
}

// Collects the converted bytes and writes them to the target in full blocks.
class BlockWriter
{
public:
    explicit BlockWriter(CLocalFile& target)
        : m_target(target)
        , m_buffer(size_t(CEolConverter::BlockSize))
    { }

    // On entry the buffer has room for at least one byte, because it is flushed the moment it
    // fills; so n is not 0 and the loop moves on.
    void Append(const char* data, size_t count)
    {
        while (count > 0) {
            const size_t n = std::min(count, m_buffer.size() - m_used);
            std::memcpy(m_buffer.data() + m_used, data, n);
            m_used += n;
            data += n;
            count -= n;
            if (m_used == m_buffer.size())
                Flush();
        }
    }
    void Append(const QByteArray& bytes) { Append(bytes.constData(), size_t(bytes.size())); }

    // Must be called once after the last Append: no destructor writes the rest, and a partly
    // filled buffer would be lost.
    void Flush()
    {
        if (m_used != 0)
            m_target.Write(m_buffer.data(), int64_t(m_used));
        m_used = 0;
    }

private:
    CLocalFile& m_target;
    std::vector<char> m_buffer;
    size_t m_used = 0;
};

// Finds the next 0x0D or 0x0A of a block, each byte searched for once per occurrence.
class CandidateFinder
{
public:
    // m_data and m_size are declared before the two positions and so are set first; Find, called
    // from this initialiser list, reads them.
    CandidateFinder(const char* data, size_t size)
        : m_data(data)
        , m_size(size)
        , m_nextCr(Find(kCr, 0))
        , m_nextLf(Find(kLf, 0))
    { }

    // The argument must not go back between calls, nor pass the block's size. In "ab\ncd\r" the LF
    // is at 2 and the CR at 5: Next(0) gives 2; Next(3) looks for another LF, finds none (6, the
    // size) and gives the remembered 5 without a new search for CR.
    size_t Next(size_t from)
    {
        if (m_nextCr < from)
            m_nextCr = Find(kCr, from);
        if (m_nextLf < from)
            m_nextLf = Find(kLf, from);
        return std::min(m_nextCr, m_nextLf);
    }

private:
    size_t Find(char byte, size_t from) const
    {
        const void* hit = std::memchr(m_data + from, byte, m_size - from);
        return hit ? size_t(static_cast<const char*>(hit) - m_data) : m_size;
    }

    const char* m_data;
    size_t m_size;
    size_t m_nextCr;
    size_t m_nextLf;
};

// One pass over the source from its position, block by block. A line end that a block cuts off (a CR
// whose following unit is not yet read) is carried to the start of the next block.
class LineEndLoop
{
public:
    LineEndLoop(CLocalFile& source, CLocalFile& target, int mode, Layout layout)
        : m_source(source)
        , m_writer(target)
        , m_target(TargetBytes(mode, layout))
        , m_layout(layout)
        , m_block(size_t(CEolConverter::BlockSize) + kMaxCarry)
    { }

    void Run()
    {
        const uint64_t length = m_source.GetLength();
        size_t carried = 0;
        for (;;) {
            const int64_t n = m_source.Read(m_block.data() + carried, CEolConverter::BlockSize);
            const size_t size = carried + size_t(n);
            // A read of 0 bytes ends the loop even if the file turns out shorter than GetLength
            // said; the position test spares one more empty read. On the last round the scans
            // consume everything, so nothing stays carried.
            const bool last = n == 0 || m_source.GetPosition() >= length;
            const size_t consumed = m_layout == Layout::Bytes ? ScanBytes(size, last) : ScanUtf16(size, last);
            carried = size - consumed;
            // The two ranges overlap when fewer bytes were consumed than are carried, as can
            // happen after a very short read; hence memmove.
            std::memmove(m_block.data(), m_block.data() + consumed, carried);
            if (last)
                break;
        }
        m_writer.Flush();
    }

private:
    // Returns the bytes consumed; the rest is carried (only when the block is not the last).
    size_t ScanBytes(size_t size, bool last)
    {
        const char* data = m_block.data();
        CandidateFinder finder(data, size);
        size_t pos = 0;
        while (pos < size) {
            const size_t c = finder.Next(pos);
            m_writer.Append(data + pos, c - pos);
            if (c == size)
                return size;
            if (data[c] == kLf) {
                m_writer.Append(m_target);
                pos = c + 1;
                continue;
            }
            // A CR in the block's last byte may be the first half of a CR LF. With "ab\r" read now
            // and "\ncd" next, returning 2 carries the CR over, and the next round sees one line
            // end in "\r\ncd"; written at once, the pair would give two.
            if (c + 1 == size && !last)
                return c;
            m_writer.Append(m_target);
            pos = c + 1;
            // Takes the LF of a pair along with its CR. With ModeLf, "a\r\r\nb" becomes "a\n\nb":
            // the lone CR is one line end, the CR LF another.
            if (pos < size && data[pos] == kLf)
                ++pos;
        }
        return size;
    }

    bool IsUnit(size_t unitStart, char value) const
    {
        const char* unit = m_block.data() + unitStart;
        return m_layout == Layout::Utf16LE ? unit[0] == value && unit[1] == 0
                                           : unit[0] == 0 && unit[1] == value;
    }

    // Unless the round is the last, the count returned is even, so the next block again starts at
    // a code unit and offsets can be rounded down to find one.
    size_t ScanUtf16(size_t size, bool last)
    {
        const char* data = m_block.data();
        const size_t whole = size & ~size_t(1);
        CandidateFinder finder(data, size);
        size_t pos = 0;
        while (pos < whole) {
            const size_t c = finder.Next(pos);
            // Stops when no candidate is left, and also when the candidate is an odd last byte,
            // which is not a whole unit.
            if (c >= whole)
                break;
            // The hit may be either byte of its unit: offset 7 belongs to the unit at 6.
            const size_t unit = c & ~size_t(1);
            m_writer.Append(data + pos, unit - pos);
            pos = unit + 2;
            if (IsUnit(unit, kLf)) {
                m_writer.Append(m_target);
                continue;
            }
            // The byte belongs to another character, such as U+0A41, stored as 41 0A in LE. The
            // unit is copied whole, and pos is already past both its bytes.
            if (!IsUnit(unit, kCr)) {
                m_writer.Append(data + unit, 2);
                continue;
            }
            // The unit after the CR is not complete, so the CR is handed back. With size 11 and
            // the CR at 8, pos is 10 and 12 > 11: 8 is returned and 3 bytes are carried, as many
            // as kMaxCarry allows for.
            if (pos + 2 > size && !last)
                return unit;
            m_writer.Append(m_target);
            if (pos + 2 <= size && IsUnit(pos, kLf))
                pos += 2;
        }
        if (pos < whole) {
            m_writer.Append(data + pos, whole - pos);
            pos = whole;
        }
        // An odd byte left over: kept for the next block, or copied once at the end of the file.
        if (pos < size && last) {
            m_writer.Append(data + pos, size - pos);
            pos = size;
        }
        return pos;
    }

    CLocalFile& m_source;
    BlockWriter m_writer;
    QByteArray m_target;
    Layout m_layout;
    std::vector<char> m_block;
};

constexpr MarkedEncodings<int> kMarkedEncodings {CEolConverter::EncodingUtf8, CEolConverter::EncodingUtf16LE,
    CEolConverter::EncodingUtf16BE, CEolConverter::EncodingNone};

// The converted text goes to a file of its own beside the target under a name no one can guess. It is
// not made here: a memory-resident body is converted in memory and never reaches the disk.
QString TempPathBeside(const QString& targetPath)
{
    const QString folder = QFileInfo(targetPath).absolutePath();
    return QDir(folder).filePath(ClientTempEntries::MakeWorkFileName(QStringLiteral("eolconvert")));
}

bool SamePath(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

CEolConverter::CEolConverter(const QString& tempFolder)
    : m_tempFolder(tempFolder)
{ }

CEolConverter::~CEolConverter() = default;

void CEolConverter::Convert(const QString& sourcePath, const QString& targetPath, int mode)
{
    if (mode < ModeCopy || mode > ModeCr)
        return;
    if (mode == ModeCopy) {
        // Leaving here also keeps the source from the clean-up below, which would delete it if a
        // copy onto itself failed.
        if (SamePath(sourcePath, targetPath))
            return;
        try {
            CopyLocalFile(sourcePath, targetPath, false);
        } catch (const CKVException&) {
            // A copy that fails part way must not leave half a file behind.
            DeleteLocalFileNoThrow(targetPath);
            throw;
        }
        return;
    }

    const QString tempPath = TempPathBeside(targetPath);
    try {
        ConvertToTemp(sourcePath, tempPath, mode);
        // Has to come before the move, while the old target is still in place and tempPath still
        // exists.
        TakeDiskFileMode(targetPath, tempPath);
        MoveLocalFileReplace(tempPath, targetPath);
    } catch (...) {
        DeleteLocalFileNoThrow(tempPath);
        throw;
    }
}

void CEolConverter::ConvertToTemp(const QString& sourcePath, const QString& tempPath, int mode)
{
    CLocalFile temp;
    CLocalFile source;
    OpenLocalFile(tempPath, kOpenTemp | (m_filesOnDisk ? CLocalFile::modeOnDisk : 0), temp);
    OpenLocalFile(sourcePath, kOpenSource | (m_filesOnDisk ? CLocalFile::modeReadThrough : 0), source);
    // Leaves the source's position behind the mark, so the loop does not copy the mark as text; it
    // is written separately.
    DetectEncoding(source);
    WriteByteOrderMark(temp);
    if (m_encoding == EncodingUtf16LE)
        ConvertUtf16LE(source, temp, mode);
    else if (m_encoding == EncodingUtf16BE)
        ConvertUtf16BE(source, temp, mode);
    else
        ConvertBytes(source, temp, mode);
    source.Close();
    temp.Close();
}

void CEolConverter::DetectEncoding(CLocalFile& source)
{
    const ByteOrderMark mark = source.ReadByteOrderMark();
    m_markLength = ByteOrderMarkLength(mark);
    if (mark != ByteOrderMark::None)
        m_encoding = kMarkedEncodings.Of(mark);
}

void CEolConverter::WriteByteOrderMark(CLocalFile& target)
{
    const QByteArray bytes = ByteOrderMarkBytes(kMarkedEncodings.MarkOf(m_encoding));
    target.Write(bytes.constData(), bytes.size());
}

void CEolConverter::ConvertBytes(CLocalFile& source, CLocalFile& target, int mode)
{
    LineEndLoop(source, target, mode, Layout::Bytes).Run();
}

void CEolConverter::ConvertUtf16LE(CLocalFile& source, CLocalFile& target, int mode)
{
    LineEndLoop(source, target, mode, Layout::Utf16LE).Run();
}

void CEolConverter::ConvertUtf16BE(CLocalFile& source, CLocalFile& target, int mode)
{
    LineEndLoop(source, target, mode, Layout::Utf16BE).Run();
}
