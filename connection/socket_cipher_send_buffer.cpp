#include "connection/socket_cipher_send_buffer.h"

#include "connection/blocking_socket.h"
#include "connection/transport_result.h"
#include "foundation/blowfish.h"

#include <cstring>
#include <new>
#include <vector>

using namespace TransportResult;

void CSocketCipherSendBuffer::SetKey(const uint8_t* key16)
{
    std::memcpy(m_key.data(), key16, m_key.size());
}

int CSocketCipherSendBuffer::Send(CBlockingSocket& socket, uint64_t* outCount)
{
    if (outCount)
        *outCount = 0;
    const QByteArray& body = WireBody();
    std::vector<uint8_t> enciphered;
    try {
        enciphered.resize(BlowfishPaddedLength(size_t(body.size())));
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    CBlowfish cipher; // a fresh key schedule per message keeps connections independent
    cipher.SetKey(m_key.data(), m_key.size());
    const size_t padded = cipher.Encrypt(
        reinterpret_cast<const uint8_t*>(body.constData()), enciphered.data(), size_t(body.size()));
    m_bodyLength = static_cast<uint32_t>(padded);
    int rc = socket.SendFrameHeader(m_bodyLength, m_originalLength, m_compressedFlag);
    if (rc != Completed)
        return rc;
    if (outCount)
        *outCount = 12 + uint64_t(padded);
    return socket.Send(enciphered.data(), int64_t(padded));
}
