/*
 * Adds Blowfish deciphering to the frame receiver. The announced length is checked before any body
 * byte is fetched, and the complete body is deciphered before ReceiveMessage expands it, since the
 * sender compresses first and enciphers last.
 */
#include "connection/socket_cipher_read_buffer.h"

#include "connection/blocking_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/transport_result.h"

using namespace TransportResult;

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
    auto* bytes = reinterpret_cast<uint8_t*>(m_body.data());
    // Deciphers in place; CheckHeader has already ensured that the size is a multiple of 8.
    m_cipher.Keyed().Decrypt(bytes, bytes, size_t(m_body.size()));
    return Completed;
}
