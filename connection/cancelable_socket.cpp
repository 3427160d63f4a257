#include "connection/cancelable_socket.h"

#include "connection/cancel_source.h"
#include "connection/transport_result.h"
#include "platform/ssl_facade.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

using namespace TransportResult;

bool CCancelableSocket::IsCanceled() const
{
    return m_cancelSource && m_cancelSource->IsCanceled();
}

// Waits in rounds until the socket is ready for events, asking the cancel source before every round.
// Bytes the TLS layer has already taken off the socket count as readable: the socket itself would not
// show them.
int CCancelableSocket::WaitReady(short events)
{
    for (;;) {
        if (IsCanceled())
            return Canceled;
        if ((events & POLLIN) && m_sslActive && SslPending(m_ssl) > 0)
            return Completed;
        pollfd pfd {m_handle, events, 0};
        const int ready = ::poll(&pfd, 1, WaitRoundMilliseconds);
        if (ready > 0)
            return Completed;
        if (ready < 0 && errno != EINTR)
            return SetSocketError("select", errno);
    }
}

int CCancelableSocket::Accept(int& acceptedHandle)
{
    acceptedHandle = -1;
    const int rc = WaitReady(POLLIN);
    return rc == Completed ? CBlockingSocket::Accept(acceptedHandle) : rc;
}

// Each chunk is offered without waiting first; only a socket that cannot take it is waited for. A
// chunk with more behind it is marked so, and the stack joins it with the next into full segments.
int CCancelableSocket::Send(const void* buffer, int64_t count)
{
    const char* data = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        if (IsCanceled())
            return Canceled;
        const int64_t chunk = std::min(count - done, MaxSendChunk);
        const int flags = MSG_DONTWAIT | (done + chunk < count ? MSG_MORE : 0);
        IoState state;
        const int64_t sent = TrySend(data + done, chunk, state, flags);
        if (sent > 0) {
            done += sent;
        } else if (state == IoState::Failed) {
            return SocketError;
        } else if (const int rc = WaitReady(state == IoState::WantRead ? POLLIN : POLLOUT); rc != Completed) {
            return rc;
        }
    }
    return Completed;
}

int CCancelableSocket::Receive(void* buffer, int64_t count)
{
    char* data = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        if (IsCanceled())
            return Canceled;
        IoState state;
        const int64_t received = TryReceive(data + done, count - done, state, MSG_DONTWAIT);
        if (received > 0) {
            done += received;
        } else if (received == 0) {
            return SocketClosed;
        } else if (state == IoState::Failed) {
            return SocketError;
        } else if (const int rc = WaitReady(state == IoState::WantRead ? POLLIN : POLLOUT); rc != Completed) {
            return rc;
        }
    }
    return Completed;
}
