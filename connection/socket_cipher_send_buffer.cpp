#include "connection/socket_cipher_send_buffer.h"

#include "connection/blocking_socket.h"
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
    try {
        if (m_enciphered.size() < padded)
            m_enciphered.resize(padded);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    m_cipher.Keyed().Encrypt(
        reinterpret_cast<const uint8_t*>(body.constData()), m_enciphered.data(), size_t(body.size()));
    m_bodyLength = static_cast<uint32_t>(padded);
    int rc = socket.SendFrameHeader(m_bodyLength, m_originalLength, m_compressedFlag);
    if (rc == Completed) {
        if (outCount)
            *outCount = 12 + uint64_t(padded);
        rc = socket.Send(m_enciphered.data(), int64_t(padded));
    }
    if (m_enciphered.size() > KeptScratchBytes)
        m_enciphered = {};
    return rc;
}
