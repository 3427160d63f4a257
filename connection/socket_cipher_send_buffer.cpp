#include "connection/socket_cipher_send_buffer.h"

#include "connection/blocking_socket.h"
#include "connection/frame_header.h"
#include "connection/transport_result.h"

#include <new>

using namespace TransportResult;

namespace {

// Scratch space kept between messages: enough for the transfer's body chunks. A rare larger message
// gets its own and gives it back.
constexpr size_t KeptScratchBytes = 1 << 20;

} // namespace

int CSocketCipherSendBuffer::Send(CBlockingSocket& socket, uint64_t* outCount)
{
    if (outCount)
        *outCount = 0;
    const QByteArray& body = WireBody();
    const size_t padded = BlowfishPaddedLength(size_t(body.size()));
    // The header goes in front of the enciphered body, so a message is one send: a header sent alone
    // would be a segment of its own on a connection without delay.
    constexpr size_t header = FrameHeaderBytes;
    try {
        if (m_enciphered.size() < header + padded)
            m_enciphered.resize(header + padded);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    m_cipher.Keyed().Encrypt(reinterpret_cast<const uint8_t*>(body.constData()), m_enciphered.data() + header,
        size_t(body.size()));
    m_bodyLength = static_cast<uint32_t>(padded);
    FormatFrameHeader(m_enciphered.data(), m_bodyLength, m_originalLength, m_compressedFlag);
    const int rc = socket.Send(m_enciphered.data(), int64_t(header + padded));
    if (rc == Completed && outCount)
        *outCount = header + uint64_t(padded);
    if (m_enciphered.size() > KeptScratchBytes)
        m_enciphered = {};
    return rc;
}
