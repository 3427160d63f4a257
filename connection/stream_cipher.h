#pragma once

#include "foundation/blowfish.h"

#include <array>
#include <cstdint>

using StreamKey = std::array<uint8_t, 16>;

// The Blowfish cipher of one direction of a message stream. The key schedule is made when the
// stream's key changes (the built-in key at connect, the user's key after login), not per message:
// it costs about as much as enciphering 4 KiB. One object per buffer, used by that buffer's thread.
class CStreamCipher
{
public:
    void SetKey(const StreamKey& key) { m_key = key; }
    void SetKey(const uint8_t* key16);

    // The cipher keyed with the current stream key.
    CBlowfish& Keyed();

private:
    StreamKey m_key {};
    StreamKey m_scheduledKey {};
    bool m_scheduled = false;
    CBlowfish m_blowfish;
};
