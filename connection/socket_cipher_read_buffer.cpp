#include "connection/socket_cipher_read_buffer.h"

#include "connection/blocking_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/transport_result.h"
#include "foundation/blowfish.h"

#include <cstring>

using namespace TransportResult;

void CSocketCipherReadBuffer::SetKey(const uint8_t* key16)
{
    std::memcpy(m_key.data(), key16, m_key.size());
}

void CSocketCipherReadBuffer::CheckHeader(
    uint32_t bodyLength, uint32_t originalLength, uint32_t compressedFlag) const
{
    CSocketReadBuffer::CheckHeader(bodyLength, originalLength, compressedFlag);
    // Only whole blocks can be deciphered; no sender of this protocol makes anything else.
    if (bodyLength % 8 != 0)
        throw CCancelableSocketBufferException(
            QStringLiteral("The server's reply is malformed: an enciphered body of %1 bytes")
                .arg(bodyLength));
}

int CSocketCipherReadBuffer::ReceiveBody(CBlockingSocket& socket)
{
    const int rc = ReceiveBodyBytes(socket);
    if (rc != Completed)
        return rc;
    CBlowfish cipher;
    cipher.SetKey(m_key.data(), m_key.size());
    auto* bytes = reinterpret_cast<uint8_t*>(m_body.data());
    cipher.Decrypt(bytes, bytes, size_t(m_body.size()));
    return Completed;
}
