#pragma once

#include "connection/socket_send_buffer.h"
#include "connection/stream_cipher.h"

#include <cstdint>
#include <vector>

// Sends frames whose (possibly compressed) body is enciphered with Blowfish in ECB mode, the last block
// zero-padded; the header's body length is the padded length, the original length the plain one.
class CSocketCipherSendBuffer : public CSocketSendBuffer
{
public:
    void SetKey(const StreamKey& key) { m_cipher.SetKey(key); }
    void SetKey(const uint8_t* key16) { m_cipher.SetKey(key16); }

protected:
    int Send(CBlockingSocket& socket, uint64_t* outCount) override;

private:
    CStreamCipher m_cipher;
    // The enciphered body; kept between messages so that a stream of large messages allocates once.
    std::vector<uint8_t> m_enciphered;
};
