/*
 * Compresses or expands one zip entry as a stream, with zlib doing the coding and the caller's
 * callback supplying and taking the bytes. Zipper sends out an entry header, then reads block
 * after block and writes what deflate produces. Unzipper takes the header from the start of its
 * first block, lets the method found there choose between copying and inflating, and compares the
 * CRC at the end. Request carries the exchanges with the callback, and the outcome functions
 * translate its status into the result codes of the side that asked. Both classes keep their own
 * stream offsets and stop at the first result that is not ok.
 */
#include "platform/zip_codec.h"

#include <QDateTime>
#include <QtEndian>

#include <zlib.h>

#include <array>
#include <new>
#include <vector>

namespace ZipCodec {
namespace {

constexpr uint32_t kHeaderSignature = 0x02014B50;
constexpr uint32_t kHeaderSize = 46;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 0x0001;
// Negative window bits select raw deflate, the form zip entries hold, with a 32 KiB window and no
// zlib header or checksum. That is why Unzipper computes the CRC itself.
constexpr int kRawDeflateBits = -15;

// deflateInit2 is a macro with extra arguments; this gives it the plain function form that ZStream
// takes as a template argument.
int StartDeflate(z_stream* stream)
{
    return deflateInit2(stream, DeflateLevel, Z_DEFLATED, kRawDeflateBits, 8, Z_DEFAULT_STRATEGY);
}

int StartInflate(z_stream* stream)
{
    return inflateInit2(stream, kRawDeflateBits);
}

// Deflate or inflate state, released on every path.
template<int (*Start)(z_stream*), int (*End)(z_stream*)> class ZStream
{
public:
    // m_stream is zeroed before this body runs, as zlib needs: null allocator fields select its
    // default allocator.
    ZStream() { m_result = Start(&m_stream); }
    ~ZStream()
    {
        // Only a stream that started has state to release.
        if (m_result == Z_OK)
            End(&m_stream);
    }
    // A copy would make two owners end the same zlib state.
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;
    bool Ok() const { return m_result == Z_OK; }
    z_stream* operator->() { return &m_stream; }
    z_stream* get() { return &m_stream; }

private:
    z_stream m_stream {};
    int m_result;
};

using DeflateStream = ZStream<StartDeflate, deflateEnd>;
using InflateStream = ZStream<StartInflate, inflateEnd>;

// DOS date and time of the current local time (1980-01-01 for earlier clocks).
void DosNow(uint16_t& time, uint16_t& date)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.date();
    const QTime clock = now.time();
    // The year field counts from 1980 and cannot hold anything earlier.
    if (day.year() < 1980) {
        time = 0;
        date = (1 << 5) | 1;
        return;
    }
    // Five bits of hour, six of minute, five of second. Seconds are halved to fit: 13:45:30 gives
    // 26624 + 1440 + 15 = 28079, and 13:45:31 gives the same.
    time = uint16_t((clock.hour() << 11) | (clock.minute() << 5) | (clock.second() / 2));
    date = uint16_t(((day.year() - 1980) << 9) | (day.month() << 5) | day.day());
}

// The header goes out before any source byte is read, so the CRC at offset 16 and the size fields
// after it stay zero. Unzipper compares against the CRC at that offset, so a stream meant for it
// needs the real value there.
std::array<uint8_t, kHeaderSize> MakeEntryHeader()
{
    std::array<uint8_t, kHeaderSize> header {};
    uint16_t time = 0;
    uint16_t date = 0;
    DosNow(time, date);
    uint8_t* p = header.data();
    qToLittleEndian<uint32_t>(kHeaderSignature, p);
    qToLittleEndian<uint16_t>(kVersion, p + 4);
    qToLittleEndian<uint16_t>(kVersion, p + 6);
    qToLittleEndian<uint16_t>(0, p + 8);
    qToLittleEndian<uint16_t>(kMethodDeflated, p + 10);
    qToLittleEndian<uint16_t>(time, p + 12);
    qToLittleEndian<uint16_t>(date, p + 14);
    return header;
}

// Runs one request; returns the status the callback set.
int Request(const DataCallback& callback, int request, uint8_t* buffer, uint32_t& count, uint64_t offset)
{
    // Preset to an error, so a callback that leaves the status untouched counts as failed.
    int status = StatusError;
    callback(request, buffer, count, offset, status);
    return status;
}

// The result codes that a request's answer maps to: the zipper's or the unzipper's.
struct Outcomes
{
    int ok;
    int cancelled;
    int failed;
};

// A read is answered by StatusEnd or by StatusMore with at least one byte, never with more than a block.
int ReadOutcome(int status, uint32_t count, const Outcomes& outcomes)
{
    if (status == StatusCancelled)
        return outcomes.cancelled;
    // A count above BlockSize would exceed the buffer, and StatusMore without bytes could keep the
    // caller's loop running without progress. StatusEnd with 0 bytes is valid: an empty source, or
    // an end noticed only on the next read.
    if ((status != StatusEnd && status != StatusMore) || count > BlockSize
        || (status == StatusMore && count == 0))
        return outcomes.failed;
    return outcomes.ok;
}

// Statuses other than cancelled and error pass as success, so a callback may answer a write with
// StatusEnd or StatusMore.
int WriteOutcome(int status, const Outcomes& outcomes)
{
    if (status == StatusCancelled)
        return outcomes.cancelled;
    if (status == StatusError)
        return outcomes.failed;
    return outcomes.ok;
}

constexpr Outcomes kZipRead {ZipOk, ZipCancelled, ZipReadFailure};
constexpr Outcomes kZipWrite {ZipOk, ZipCancelled, ZipWriteFailure};
constexpr Outcomes kUnzipRead {UnzipOk, UnzipCancelled, UnzipUnexpectedEnd};
constexpr Outcomes kUnzipWrite {UnzipOk, UnzipCancelled, UnzipDiskFull};

// Used for a single Run. It keeps only a reference to the callback, which must outlive it.
class Zipper
{
public:
    explicit Zipper(const DataCallback& callback)
        : m_callback(callback)
        , m_input(BlockSize)
        , m_output(BlockSize)
    { }

    int Run()
    {
        if (!m_deflate.Ok())
            return ZipOutOfMemory;
        auto header = MakeEntryHeader();
        // The header moves m_written to 46, so the first compressed byte is offered at offset 46.
        if (int result = Write(header.data(), kHeaderSize); result != ZipOk)
            return result;
        uint64_t readOffset = 0;
        // A source of 100000 bytes can arrive as 65536 bytes with StatusMore and 34464 with
        // StatusEnd; the second block is deflated with Z_FINISH. An empty source still makes one
        // pass, which writes a valid empty deflate stream.
        for (bool last = false; !last;) {
            uint32_t count = BlockSize;
            const int status = Request(m_callback, RequestRead, m_input.data(), count, readOffset);
            if (int result = ReadOutcome(status, count, kZipRead); result != ZipOk)
                return result;
            last = status == StatusEnd;
            readOffset += count;
            if (int result = Deflate(count, last ? Z_FINISH : Z_NO_FLUSH); result != ZipOk)
                return result;
        }
        return ZipOk;
    }

private:
    // Consumes the whole block before returning, because the next read overwrites m_input.
    int Deflate(uint32_t count, int flush)
    {
        m_deflate->next_in = m_input.data();
        m_deflate->avail_in = count;
        do {
            m_deflate->next_out = m_output.data();
            m_deflate->avail_out = BlockSize;
            // Z_BUF_ERROR is not a failure here: it means there was nothing left to do, as when
            // the previous pass filled the output exactly.
            if (deflate(m_deflate.get(), flush) == Z_STREAM_ERROR)
                return ZipInternalError;
            const uint32_t produced = BlockSize - m_deflate->avail_out;
            if (produced != 0) {
                if (int result = Write(m_output.data(), produced); result != ZipOk)
                    return result;
            }
        } while (m_deflate->avail_out == 0);
        return ZipOk;
    }

    int Write(uint8_t* data, uint32_t count)
    {
        const int status = Request(m_callback, RequestWrite, data, count, m_written);
        if (int result = WriteOutcome(status, kZipWrite); result != ZipOk)
            return result;
        // The callback got count by reference and must leave it alone on a write, since the next
        // offset is built from it.
        m_written += count;
        return ZipOk;
    }

    const DataCallback& m_callback;
    DeflateStream m_deflate;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
    uint64_t m_written = 0;
};

class Unzipper
{
public:
    explicit Unzipper(const DataCallback& callback)
        : m_callback(callback)
        , m_input(BlockSize)
        , m_output(BlockSize)
    { }

    int Run()
    {
        if (!m_inflate.Ok())
            return UnzipOutOfMemory;
        uint32_t count = 0;
        if (int result = Read(count); result != UnzipOk)
            return result;
        // The header is not collected over several reads, so the first one must supply at least 46
        // bytes.
        if (count < kHeaderSize)
            return UnzipUnexpectedEnd;
        if (int result = TakeHeader(); result != UnzipOk)
            return result;
        // Only the first block starts with the header: a full one carries 65536 - 46 = 65490 bytes
        // of entry data.
        uint32_t start = kHeaderSize;
        for (;;) {
            bool finished = false;
            const int result
                = m_method == kMethodStored ? Store(start, count, finished) : Inflate(start, count, finished);
            if (result != UnzipOk)
                return result;
            // Deflate data marks its own end, and input after it is ignored. Stored data has no
            // such mark and ends with the stream.
            if (finished || (m_method == kMethodStored && m_atEnd))
                break;
            // The input is over, but inflate has not seen the end of its data.
            if (m_atEnd)
                return UnzipUnexpectedEnd;
            if (int readResult = Read(count); readResult != UnzipOk)
                return readResult;
            start = 0;
        }
        // The check comes after the last write, so the callback has already received the bytes
        // when UnzipBadCrc is returned; output counts as good only with UnzipOk.
        return m_crc == m_expectedCrc ? UnzipOk : UnzipBadCrc;
    }

private:
    int Read(uint32_t& count)
    {
        count = BlockSize;
        const int status = Request(m_callback, RequestRead, m_input.data(), count, m_readOffset);
        if (int result = ReadOutcome(status, count, kUnzipRead); result != UnzipOk)
            return result;
        m_atEnd = status == StatusEnd;
        m_readOffset += count;
        return UnzipOk;
    }

    int TakeHeader()
    {
        const uint8_t* p = m_input.data();
        if (qFromLittleEndian<uint32_t>(p) != kHeaderSignature)
            return UnzipStructureInvalid;
        const uint16_t flags = qFromLittleEndian<uint16_t>(p + 8);
        m_method = qFromLittleEndian<uint16_t>(p + 10);
        m_expectedCrc = qFromLittleEndian<uint32_t>(p + 16);
        if (flags & kFlagEncrypted)
            return UnzipEncrypted;
        if (m_method != kMethodStored && m_method != kMethodDeflated)
            return UnzipUnknownMethod;
        return UnzipOk;
    }

    int Store(uint32_t start, uint32_t count, bool& finished)
    {
        finished = false;
        // A first block holding just the header leaves nothing to copy, and no empty write is
        // sent.
        return count > start ? Write(m_input.data() + start, count - start) : UnzipOk;
    }

    int Inflate(uint32_t start, uint32_t count, bool& finished)
    {
        m_inflate->next_in = m_input.data() + start;
        m_inflate->avail_in = count - start;
        do {
            m_inflate->next_out = m_output.data();
            m_inflate->avail_out = BlockSize;
            const int z = inflate(m_inflate.get(), Z_NO_FLUSH);
            if (z == Z_MEM_ERROR)
                return UnzipOutOfMemory;
            // Z_BUF_ERROR only says that no progress was possible, for instance with no input
            // after the header; Run then reads on or reports the early end. Corrupt data and a
            // request for a preset dictionary end here.
            if (z != Z_OK && z != Z_STREAM_END && z != Z_BUF_ERROR)
                return UnzipStructureInvalid;
            const uint32_t produced = BlockSize - m_inflate->avail_out;
            if (produced != 0) {
                if (int result = Write(m_output.data(), produced); result != UnzipOk)
                    return result;
            }
            // Tested after the write, so the last bytes are delivered before the end is reported.
            if (z == Z_STREAM_END) {
                finished = true;
                return UnzipOk;
            }
        } while (m_inflate->avail_out == 0);
        return UnzipOk;
    }

    int Write(const uint8_t* data, uint32_t count)
    {
        // Taken before the callback runs, which gets a writable pointer, so the CRC covers the
        // bytes as expanded.
        m_crc = uint32_t(crc32(m_crc, data, count));
        const int status = Request(m_callback, RequestWrite, const_cast<uint8_t*>(data), count, m_written);
        if (int result = WriteOutcome(status, kUnzipWrite); result != UnzipOk)
            return result;
        m_written += count;
        return UnzipOk;
    }

    const DataCallback& m_callback;
    InflateStream m_inflate;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
    uint64_t m_readOffset = 0;
    uint64_t m_written = 0;
    bool m_atEnd = false;
    uint16_t m_method = kMethodDeflated;
    uint32_t m_expectedCrc = 0;
    // 0 is the start value of zlib's crc32, so an entry without data matches an expected CRC of 0.
    uint32_t m_crc = 0;
};

} // namespace

int Zip(const DataCallback& callback)
{
    // Covers the block buffers as well as a bad_alloc thrown by the callback. Other exceptions
    // pass through to the caller, with the zlib state released on the way.
    try {
        return Zipper(callback).Run();
    } catch (const std::bad_alloc&) {
        return ZipOutOfMemory;
    }
}

int Unzip(const DataCallback& callback)
{
    try {
        return Unzipper(callback).Run();
    } catch (const std::bad_alloc&) {
        return UnzipOutOfMemory;
    }
}

} // namespace ZipCodec
