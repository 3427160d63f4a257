/*
 * Collects a message in m_body and sends it as one frame. The Write methods encode numbers in
 * network order and pass each whole field to Append in a single call, so a failed write leaves no
 * partial field. FinishAndSendMessage settles the lengths and the compressed flag, then calls the
 * virtual Send, which a subclass can replace to transform the body. Sending does not empty m_body,
 * so Reset must run before the fields of the next message are written.
 */
#include "connection/socket_send_buffer.h"

#include "connection/blocking_socket.h"
#include "connection/message_compression.h"
#include "connection/message_limits.h"
#include "connection/transport_result.h"
#include "connection/wire_text.h"
#include "connection/wire_time.h"
#include "foundation/kv_exception.h"

#include <QtEndian>

#include <array>
#include <new>

using namespace TransportResult;

namespace {

constexpr qsizetype KeptBodyCapacity = 1 << 20;

} // namespace

void CSocketSendBuffer::Reset()
{
    // A stream of messages (file bodies go in 64 KiB chunks) reuses one block; a rare larger one is
    // given back.
    if (m_body.capacity() <= KeptBodyCapacity)
        m_body.resize(0);
    else
        m_body = QByteArray();
    // The compression settings are left alone, as they apply to later messages too.
    m_compressed = QByteArray();
    m_bodyLength = m_originalLength = m_compressedFlag = 0;
}

int CSocketSendBuffer::Append(const void* data, qsizetype count, qsizetype minimumGrowth)
{
    if (count <= 0)
        return Completed;
    // An oversized message gets the same code as a failed allocation. Subtracting from the limit
    // avoids an overflow in the sum.
    if (count > qsizetype(MaxMessageBodyLength) - m_body.size())
        return OutOfMemory;
    try {
        const qsizetype needed = m_body.size() + count;
        // Growing by at least minimumGrowth spares a reallocation per small field: with capacity
        // 5120 and 5118 bytes used, a 4-byte field needs 5122 and the capacity asked for is 10240.
        if (needed > m_body.capacity())
            m_body.reserve(m_body.capacity() + std::max(minimumGrowth, needed - m_body.capacity()));
        m_body.append(static_cast<const char*>(data), count);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    return Completed;
}

int CSocketSendBuffer::WriteByte(uint8_t value)
{
    return Append(&value, 1, GrowStep);
}

int CSocketSendBuffer::WriteInt16(int16_t value)
{
    std::array<uchar, 2> bytes;
    qToBigEndian(value, bytes.data());
    return Append(bytes.data(), bytes.size(), GrowStep);
}

int CSocketSendBuffer::WriteInt32(int32_t value)
{
    std::array<uchar, 4> bytes;
    qToBigEndian(value, bytes.data());
    return Append(bytes.data(), bytes.size(), GrowStep);
}

int CSocketSendBuffer::WriteBool(bool value)
{
    return WriteInt32(value ? 1 : 0);
}

// Two network-order halves, the low half first.
int CSocketSendBuffer::WriteUInt64(uint64_t value)
{
    // For 0x0000000100000002 the bytes are 00 00 00 02 00 00 00 01, the layout
    // CSocketReadBuffer::ReadUInt64 expects.
    std::array<uchar, 8> bytes;
    qToBigEndian(static_cast<uint32_t>(value), bytes.data());
    qToBigEndian(static_cast<uint32_t>(value >> 32), bytes.data() + 4);
    return Append(bytes.data(), bytes.size(), GrowStep);
}

int CSocketSendBuffer::WriteInt64(int64_t value)
{
    return WriteUInt64(static_cast<uint64_t>(value));
}

int CSocketSendBuffer::WriteString(const QString& text)
{
    const QByteArray units = TextToUtf16Le(text);
    std::array<uchar, 4> count;
    // The count is in bytes, twice the number of UTF-16 units; an empty text is sent as a zero
    // count alone.
    qToBigEndian(static_cast<int32_t>(units.size()), count.data());
    QByteArray field(reinterpret_cast<const char*>(count.data()), count.size());
    field.append(units);
    return Append(field.constData(), field.size(), GrowStep);
}

int CSocketSendBuffer::WriteFileTime(uint64_t fileTime)
{
    SystemTime time;
    // A time that cannot be converted is sent as the current time, so the field keeps its 16
    // bytes.
    if (!FileTimeToSystemTime(fileTime, time))
        FileTimeToSystemTime(GetCurrentFileTime(), time);
    // The day of the week travels before the day of the month; the reader relies on this order.
    const std::array<uint16_t, 8> fields = {time.year, time.month, time.dayOfWeek, time.day, time.hour,
        time.minute, time.second, time.milliseconds};
    std::array<uchar, 16> bytes;
    for (size_t i = 0; i < fields.size(); ++i)
        qToBigEndian(fields[i], bytes.data() + 2 * i);
    return Append(bytes.data(), bytes.size(), GrowStep);
}

int CSocketSendBuffer::WriteBytes(const void* data, qsizetype count)
{
    return Append(data, count, std::max(GrowStep, count));
}

int CSocketSendBuffer::FinishAndSendMessage(CBlockingSocket& socket, uint64_t* outCount, bool noCompression)
{
    if (outCount)
        *outCount = 0;
    m_bodyLength = m_originalLength = static_cast<uint32_t>(m_body.size());
    m_compressedFlag = noCompression ? 0 : static_cast<uint32_t>(m_compression.GetEnabled());
    m_compressed = QByteArray();
    if (m_compressedFlag != 0) {
        std::optional<QByteArray> packed = CompressMessageBody(m_body, m_compression.GetMinimumSize());
        // The packed form is used only if strictly shorter. Otherwise the flag is cleared, so that
        // WireBody picks m_body and both header lengths stay equal.
        if (packed && packed->size() < m_body.size()) {
            m_compressed = std::move(*packed);
            m_bodyLength = static_cast<uint32_t>(m_compressed.size());
        } else {
            m_compressedFlag = 0;
        }
    }
    return Send(socket, outCount);
}

int CSocketSendBuffer::Send(CBlockingSocket& socket, uint64_t* outCount)
{
    int rc = socket.SendFrameHeader(m_bodyLength, m_originalLength, m_compressedFlag);
    if (rc != Completed)
        return rc;
    // Set once the header is out, so the count includes the whole body even if sending it then
    // fails.
    if (outCount)
        *outCount = 12 + uint64_t(m_bodyLength);
    const QByteArray& body = WireBody();
    return socket.Send(body.constData(), body.size());
}
