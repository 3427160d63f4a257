#pragma once

#include "connection/compression_settings.h"
#include "connection/wire_time.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class CBlockingSocket;

// Receives one whole frame, expands a compressed body, and hands out its fields in order. A field that
// does not fit in the rest of the body, and any malformed frame, throws
// CCancelableSocketBufferException (connection/cancelable_socket_buffer_exception.h).
class CSocketReadBuffer
{
public:
    CSocketReadBuffer() = default;
    virtual ~CSocketReadBuffer() = default;
    CSocketReadBuffer(const CSocketReadBuffer&) = delete;
    CSocketReadBuffer& operator=(const CSocketReadBuffer&) = delete;

    // Returns the socket's code, or 2 when the body cannot be allocated. outCount (optional) gets the
    // frame's size once the header is in.
    int ReceiveMessage(CBlockingSocket& socket, uint64_t* outCount = nullptr);

    void ReadBytes(void* destination, qsizetype count);
    int32_t ReadInt32();
    int16_t ReadInt16();
    bool ReadBool();
    int64_t ReadInt64();
    uint64_t ReadUInt64();
    SystemTime ReadSystemTime();
    uint64_t ReadFileTime(); // a time without a calendar form reads as now
    QString ReadString();
    // Drops a large body whose fields have all been read, so that a big reply (the listing of a
    // large project) is not held until the next message comes; a small block stays for reuse.
    void ReleaseLargeBody();

    CCompressionSettings& GetCompressionSettings() { return m_compression; }
    qsizetype GetRemaining() const { return m_body.size() - m_position; }

protected:
    // Fills the body with the header's body length of bytes from the socket.
    virtual int ReceiveBody(CBlockingSocket& socket);
    int ReceiveBodyBytes(CBlockingSocket& socket);

    // Checks the announced lengths before anything is allocated; throws for a malformed header.
    virtual void CheckHeader(uint32_t bodyLength, uint32_t originalLength, uint32_t compressedFlag) const;

    QByteArray m_body;
    uint32_t m_announcedLength = 0;

private:
    const char* Take(qsizetype count);
    void Expand(uint32_t originalLength);

    CCompressionSettings m_compression;
    qsizetype m_position = 0;
};
