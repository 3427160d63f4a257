#pragma once

#include "connection/socket_cipher_send_buffer.h"
#include "connection/socket_read_buffer.h"

// Receives frames whose body is enciphered with Blowfish (see CSocketCipherSendBuffer). The padding
// stays at the end of the deciphered body; a compressed body is expanded with it.
class CSocketCipherReadBuffer : public CSocketReadBuffer
{
public:
    void SetKey(const StreamKey& key) { m_cipher.SetKey(key); }
    void SetKey(const uint8_t* key16) { m_cipher.SetKey(key16); }

protected:
    int ReceiveBody(CBlockingSocket& socket) override;
    void CheckHeader(uint32_t bodyLength, uint32_t originalLength, uint32_t compressedFlag) const override;

private:
    CStreamCipher m_cipher;
};
