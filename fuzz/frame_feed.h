#pragma once

// Support shared by the targets that feed bytes to a CSocketReadBuffer as frames off a socket.
#include "connection/blocking_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/socket_read_buffer.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzz {

// The largest input a target takes: enough for several frames, small enough to keep runs fast.
inline constexpr size_t MaxFrameInput = 128 * 1024;

// A socket over one end of a socket pair.
class PairSocket : public CBlockingSocket
{
public:
    explicit PairSocket(int handle) { m_handle = handle; }
};

// Sends the bytes through a socket pair and lets reader receive them frame by frame, calling
// readFrame(reader) after each frame received; stops at the first frame that does not arrive whole
// and at CCancelableSocketBufferException.
template<class ReadFrame>
void FeedFrames(const uint8_t* bytes, size_t count, CSocketReadBuffer& reader, ReadFrame readFrame)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    const int bufferBytes = 512 * 1024;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    const ssize_t written = ::send(fds[1], bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fds[1]);
    if (written != ssize_t(count)) {
        ::close(fds[0]);
        return;
    }
    PairSocket socket(fds[0]); // closes fds[0]
    try {
        while (reader.ReceiveMessage(socket) == 0)
            readFrame(reader);
    } catch (const CCancelableSocketBufferException&) { }
}

// The body of a target over one plain reader: the first input byte is the selector handed to
// readFrame(frame, selector) with each frame, the rest is what comes off the socket.
template<class ReadFrame> int FeedPlainFrames(const uint8_t* data, size_t size, ReadFrame readFrame)
{
    if (size < 1 || size > MaxFrameInput)
        return 0;
    CSocketReadBuffer reader;
    FeedFrames(data + 1, size - 1, reader, [&](CSocketReadBuffer& frame) { readFrame(frame, data[0]); });
    return 0;
}

} // namespace fuzz
