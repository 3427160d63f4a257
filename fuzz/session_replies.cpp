// Feeds arbitrary bytes, as one received frame, to the readers of the session's list replies (item lists
// with and without the check-out fields, text lists): every input must end in records or in
// CCancelableSocketBufferException, never a crash or an allocation sized by an unchecked count.
#include "connection/blocking_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/reply_readers.h"
#include "connection/socket_read_buffer.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class PairSocket : public CBlockingSocket
{
public:
    explicit PairSocket(int handle) { m_handle = handle; }
};

void ReadReply(CSocketReadBuffer& reader, uint8_t kind)
{
    switch (kind % 3) {
    case 0: {
        const int32_t count = ReadListCount(reader, MinServerItemBytes);
        for (int32_t i = 0; i < count; ++i)
            ReadServerItemInfo(reader, true);
        break;
    }
    case 1: {
        const int32_t count = ReadListCount(reader, MinServerItemAtVersionBytes);
        for (int32_t i = 0; i < count; ++i)
            ReadServerItemInfo(reader, false);
        break;
    }
    default:
        ReadStringList(reader);
        ReadStringList(reader);
        break;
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
    const ssize_t written = ::send(fds[1], data + 1, size - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fds[1]);
    if (written != ssize_t(size - 1)) {
        ::close(fds[0]);
        return 0;
    }
    PairSocket socket(fds[0]);
    CSocketReadBuffer reader;
    try {
        while (reader.ReceiveMessage(socket) == 0)
            ReadReply(reader, data[0]);
    } catch (const CCancelableSocketBufferException&) { }
    return 0;
}
