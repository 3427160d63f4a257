// Feeds arbitrary bytes, as one received frame, to the readers of the history, label, shelveset and
// deploy lists and of the server path groups: every input must end in records or
// CCancelableSocketBufferException, never a crash or an allocation sized by a count the message cannot
// hold. The first byte picks the reader; the rest is the frame as it comes off the socket.
#include "connection/request_record_readers.h"
#include "connection/blocking_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"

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

void ReadOne(CSocketReadBuffer& in, uint8_t which)
{
    switch (which % 6) {
    case 0:
        ReadHistoryEntries(in);
        break;
    case 1:
        ReadLabelRecords(in);
        break;
    case 2:
        ReadShelvesets(in);
        break;
    case 3:
        ReadOutputLines(in, QStringLiteral("pw"));
        break;
    case 4:
        ReadServerPathGroups(in);
        break;
    default:
        ReadRowCount(in, which);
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
    PairSocket socket(fds[0]); // closes fds[0]
    CSocketReadBuffer reader;
    try {
        while (reader.ReceiveMessage(socket) == 0)
            ReadOne(reader, data[0]);
    } catch (const CCancelableSocketBufferException&) { }
    return 0;
}
