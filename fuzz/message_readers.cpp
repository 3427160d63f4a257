// Feeds arbitrary bytes to the message readers as a received frame (plain or enciphered, compressed or
// not): every input must end in fields, a result code or CCancelableSocketBufferException, never a crash
// or an allocation beyond the caps. The first byte picks the transport and the order of the readers;
// the rest is the frame as it comes off the socket.
#include "connection/blocking_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/socket_cipher_read_buffer.h"
#include "connection/socket_read_buffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket over one end of a socket pair.
class PairSocket : public CBlockingSocket
{
public:
    explicit PairSocket(int handle) { m_handle = handle; }
};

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
    if (size < 1 || size > 128 * 1024)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const int bufferBytes = 512 * 1024;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    const uint8_t mode = data[0];
    const ssize_t written = ::send(fds[1], data + 1, size - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fds[1]);
    if (written != ssize_t(size - 1)) {
        ::close(fds[0]);
        return 0;
    }
    PairSocket socket(fds[0]); // closes fds[0]
    CSocketReadBuffer plain;
    CSocketCipherReadBuffer cipher;
    cipher.SetKey(reinterpret_cast<const uint8_t*>("Bv7Kst3adTr4nsK1"));
    CSocketReadBuffer& reader = (mode & 1) ? static_cast<CSocketReadBuffer&>(cipher) : plain;
    try {
        while (reader.ReceiveMessage(socket) == 0)
            ReadFields(reader, mode >> 1);
    } catch (const CCancelableSocketBufferException&) { }
    return 0;
}
