// Feeds arbitrary bytes to the message readers as a received frame (plain or enciphered, compressed or
// not): every input must end in fields, a result code or CCancelableSocketBufferException, never a crash
// or an allocation beyond what the input can back. The first byte picks the transport and the order of the
// readers; the rest is the frame as it comes off the socket.
#include "allocation_cap.h"
#include "connection/socket_cipher_read_buffer.h"
#include "frame_feed.h"

#include <array>

namespace {

void ReadFields(CSocketReadBuffer& reader, uint8_t order)
{
    std::array<char, 64> scratch;
    for (int i = 0; i < 256; ++i) {
        switch ((order + i * 7) % 9) {
        case 0:
            reader.ReadInt32();
            break;
        case 1:
            reader.ReadInt16();
            break;
        case 2:
            reader.ReadBool();
            break;
        case 3:
            reader.ReadInt64();
            break;
        case 4:
            reader.ReadUInt64();
            break;
        case 5:
            reader.ReadSystemTime();
            break;
        case 6:
            reader.ReadFileTime();
            break;
        case 7:
            reader.ReadString();
            break;
        default:
            reader.ReadBytes(scratch.data(), order % scratch.size());
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > fuzz::MaxFrameInput)
        return 0;
    const fuzz::AllocationCap cap(size);
    const uint8_t mode = data[0];
    CSocketReadBuffer plain;
    CSocketCipherReadBuffer cipher;
    cipher.SetKey(reinterpret_cast<const uint8_t*>("Bv7Kst3adTr4nsK1"));
    CSocketReadBuffer& reader = (mode & 1) ? static_cast<CSocketReadBuffer&>(cipher) : plain;
    fuzz::FeedFrames(
        data + 1, size - 1, reader, [&](CSocketReadBuffer& frame) { ReadFields(frame, mode >> 1); });
    return 0;
}
