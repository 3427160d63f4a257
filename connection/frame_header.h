#pragma once

#include <QtEndian>

#include <cstddef>
#include <cstdint>

// The 12 bytes in front of every message body: the body's length on the wire, its length before
// compression and the compression flag, each a network-order 32-bit value.
inline constexpr size_t FrameHeaderBytes = 12;

inline void FormatFrameHeader(
    uint8_t* out, uint32_t bodyLength, uint32_t originalLength, uint32_t compressedFlag)
{
    qToBigEndian(bodyLength, out);
    qToBigEndian(originalLength, out + 4);
    qToBigEndian(compressedFlag, out + 8);
}
