#pragma once

#include "connection/socket_send_buffer.h"

#include <array>
#include <cstdint>

using StreamKey = std::array<uint8_t, 16>;

// Sends frames whose (possibly compressed) body is enciphered with Blowfish in ECB mode, the last block
// zero-padded; the header's body length is the padded length, the original length the plain one.
class CSocketCipherSendBuffer : public CSocketSendBuffer
{
public:
    void SetKey(const StreamKey& key) { m_key = key; }
    void SetKey(const uint8_t* key16);

protected:
    int Send(CBlockingSocket& socket, uint64_t* outCount) override;

private:
    StreamKey m_key {};
};
