#pragma once

#include "connection/compression_settings.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class CBlockingSocket;

// Collects the fields of one outgoing message and sends it as a frame: a 12-byte header (body length,
// original length, compressed flag; network order) and the body, compressed when that makes it
// shorter. Writers return 0, or 2 when the body cannot grow (nothing is appended then).
class CSocketSendBuffer
{
public:
    static constexpr qsizetype GrowStep = 5120;

    CSocketSendBuffer() = default;
    virtual ~CSocketSendBuffer() = default;
    CSocketSendBuffer(const CSocketSendBuffer&) = delete;
    CSocketSendBuffer& operator=(const CSocketSendBuffer&) = delete;

    void Reset();

    int WriteByte(uint8_t value);
    int WriteInt16(int16_t value);
    int WriteInt32(int32_t value);
    int WriteBool(bool value);
    int WriteInt64(int64_t value);
    int WriteUInt64(uint64_t value);
    int WriteString(const QString& text);
    int WriteFileTime(uint64_t fileTime);
    int WriteTime(uint64_t fileTime) { return WriteFileTime(fileTime); }
    int WriteBytes(const void* data, qsizetype count);

    // Sends the frame through socket and returns the socket's code. outCount (optional) gets the bytes
    // put on the wire once the header is out. noCompression sends the body plain whatever the settings.
    int FinishAndSendMessage(
        CBlockingSocket& socket, uint64_t* outCount = nullptr, bool noCompression = false);

    CCompressionSettings& GetCompressionSettings() { return m_compression; }
    const QByteArray& GetBody() const { return m_body; }

protected:
    // Writes header and the body to be sent.
    virtual int Send(CBlockingSocket& socket, uint64_t* outCount);

    // The bytes that travel as the body: the compressed form when the flag is set, else the body.
    const QByteArray& WireBody() const { return m_compressedFlag != 0 ? m_compressed : m_body; }

    uint32_t m_bodyLength = 0;
    uint32_t m_originalLength = 0;
    uint32_t m_compressedFlag = 0;

private:
    int Append(const void* data, qsizetype count, qsizetype minimumGrowth);

    CCompressionSettings m_compression;
    QByteArray m_body;
    QByteArray m_compressed;
};
