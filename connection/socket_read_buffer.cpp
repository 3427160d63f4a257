/*
 * Receives one frame into memory and then parses fields out of it. ReceiveMessage reads the
 * header, empties the old body, checks the announced lengths, fetches the body through the virtual
 * ReceiveBody and expands it when the flag is set. The Read methods then move m_position forward
 * through Take, which holds the bounds check for them, so fields must be read in the order they
 * were written. Socket and memory failures while receiving come back as codes, whereas malformed
 * content throws.
 */
#include "connection/socket_read_buffer.h"

#include "connection/blocking_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/message_compression.h"
#include "connection/message_limits.h"
#include "connection/transport_result.h"
#include "connection/wire_text.h"
#include "foundation/kv_exception.h"

#include <QtEndian>

#include <new>

using namespace TransportResult;

namespace {

constexpr qsizetype KeptBodyCapacity = 1 << 20;

[[noreturn]] void ThrowMalformed(const QString& detail)
{
    throw CCancelableSocketBufferException(QStringLiteral("The server's reply is malformed: %1").arg(detail));
}

} // namespace

void CSocketReadBuffer::CheckHeader(
    uint32_t bodyLength, uint32_t originalLength, uint32_t compressedFlag) const
{
    if (bodyLength > MaxMessageBodyLength)
        ThrowMalformed(QStringLiteral("a message of %1 bytes is announced").arg(bodyLength));
    // The original length matters only for a compressed body; otherwise it is ignored.
    if (compressedFlag != 0 && originalLength > MaxExpandedBodyLength)
        ThrowMalformed(QStringLiteral("a message expanding to %1 bytes is announced").arg(originalLength));
}

int CSocketReadBuffer::ReceiveMessage(CBlockingSocket& socket, uint64_t* outCount)
{
    if (outCount)
        *outCount = 0;
    uint32_t bodyLength = 0;
    uint32_t originalLength = 0;
    uint32_t compressedFlag = 0;
    int rc = socket.ReceiveFrameHeader(bodyLength, originalLength, compressedFlag);
    if (rc != Completed)
        return rc;
    // The block of the last body is reused for the next (file bodies come in 64 KiB chunks) unless it
    // was a rare large one.
    if (m_body.capacity() <= KeptBodyCapacity)
        m_body.resize(0);
    else
        m_body = QByteArray();
    // Body and position are cleared before the header check can throw, so no field of the previous
    // message stays readable after a rejected header.
    m_position = 0;
    CheckHeader(bodyLength, originalLength, compressedFlag);
    m_announcedLength = bodyLength;
    // Set before the body arrives, so a receive that fails later still reports the full announced
    // size, including the 12 header bytes.
    if (outCount)
        *outCount = uint64_t(bodyLength) + 12;
    rc = ReceiveBody(socket);
    if (rc != Completed)
        return rc;
    // Expansion has to follow ReceiveBody, because an override may first have to decipher the
    // bytes.
    if (compressedFlag != 0)
        Expand(originalLength);
    return Completed;
}

void CSocketReadBuffer::ReleaseLargeBody()
{
    if (m_body.capacity() > KeptBodyCapacity) {
        m_body = QByteArray();
        m_position = 0;
    }
}

int CSocketReadBuffer::ReceiveBody(CBlockingSocket& socket)
{
    return ReceiveBodyBytes(socket);
}

// The body grows as its bytes arrive: a length the peer announces is backed by memory only for what
// the peer actually sends.
int CSocketReadBuffer::ReceiveBodyBytes(CBlockingSocket& socket)
{
    constexpr qsizetype FirstStep = 1024 * 1024;
    const qsizetype length = m_announcedLength;
    qsizetype done = 0;
    // The target doubles from 1 MiB and is capped at the announced length: a 3 MiB body is
    // received up to 1, 2 and then 3 MiB. An empty body skips the loop. After a failed receive the
    // tail of m_body is unfilled, so the fields must not be read.
    while (done < length) {
        const qsizetype next = std::min(length, std::max(2 * done, FirstStep));
        try {
            m_body.resize(next);
        } catch (const std::bad_alloc&) {
            return OutOfMemory;
        }
        const int rc = socket.Receive(m_body.data() + done, next - done);
        if (rc != Completed)
            return rc;
        done = next;
    }
    return Completed;
}

void CSocketReadBuffer::Expand(uint32_t originalLength)
{
    QString errorText;
    std::optional<QByteArray> expanded = DecompressMessageBody(m_body, originalLength, errorText);
    if (!expanded || expanded->size() != qsizetype(originalLength))
        throw CCancelableSocketBufferException(errorText);
    m_body = std::move(*expanded);
}

const char* CSocketReadBuffer::Take(qsizetype count)
{
    // Comparing with the remaining bytes, rather than adding count to the position, cannot
    // overflow. The position moves only when the field fits.
    if (count < 0 || count > m_body.size() - m_position)
        ThrowMalformed(QStringLiteral("a field runs past the end of the message"));
    // The pointer is valid only until m_body is next changed.
    const char* field = m_body.constData() + m_position;
    m_position += count;
    return field;
}

void CSocketReadBuffer::ReadBytes(void* destination, qsizetype count)
{
    const char* field = Take(count);
    if (count > 0)
        std::memcpy(destination, field, size_t(count));
}

int32_t CSocketReadBuffer::ReadInt32()
{
    return qFromBigEndian<int32_t>(Take(4));
}

int16_t CSocketReadBuffer::ReadInt16()
{
    return qFromBigEndian<int16_t>(Take(2));
}

bool CSocketReadBuffer::ReadBool()
{
    return ReadInt32() != 0;
}

uint64_t CSocketReadBuffer::ReadUInt64()
{
    // The low half comes first, each half in network order: 00 00 00 02 00 00 00 01 reads as
    // 0x0000000100000002.
    const char* field = Take(8);
    const uint64_t low = qFromBigEndian<uint32_t>(field);
    const uint64_t high = qFromBigEndian<uint32_t>(field + 4);
    return (high << 32) | low;
}

int64_t CSocketReadBuffer::ReadInt64()
{
    return static_cast<int64_t>(ReadUInt64());
}

SystemTime CSocketReadBuffer::ReadSystemTime()
{
    const char* field = Take(16);
    // Eight 16-bit values in network order, assigned by position, so they depend on the order in
    // which SystemTime declares its members.
    auto at = [field](int i) { return qFromBigEndian<uint16_t>(field + 2 * i); };
    return SystemTime {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)};
}

uint64_t CSocketReadBuffer::ReadFileTime()
{
    uint64_t fileTime = 0;
    if (!SystemTimeToFileTime(ReadSystemTime(), fileTime))
        fileTime = GetCurrentFileTime();
    return fileTime;
}

QString CSocketReadBuffer::ReadString()
{
    // The prefix counts bytes, not characters: a two-letter text has count 4.
    const int32_t count = ReadInt32();
    if (count == 0)
        return QString();
    const char* field = Take(count); // a negative count or one beyond the body throws here
    return Utf16LeToText(field, count);
}
