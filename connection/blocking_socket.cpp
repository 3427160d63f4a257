/*
 * Wraps a TCP socket, plain or under TLS, in calls that block until a whole buffer has been sent
 * or received. Create opens the descriptor, a connect method reaches the server, AttachSsl can
 * then move the traffic to TLS, and Close ends both. TrySend and TryReceive make a single attempt
 * and report an IoState; Send and Receive loop over them, and the integer, string and frame header
 * calls build on those loops. Failures leave their text in m_errorText, from which GetResultText
 * answers for SocketError.
 */
#include "connection/blocking_socket.h"

#include "connection/frame_header.h"
#include "connection/host_resolver.h"
#include "connection/message_limits.h"
#include "connection/transport_result.h"
#include "connection/wire_text.h"
#include "foundation/completed_message.h"
#include "platform/ssl_facade.h"

#include <QtEndian>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <unistd.h>

using namespace TransportResult;

namespace {

QString SystemText(int errnum)
{
    std::array<char, 256> buffer {};
    // The GNU form of strerror_r returns the text and may leave the buffer unused, so its return
    // value is what counts.
    return QString::fromLocal8Bit(strerror_r(errnum, buffer.data(), buffer.size()));
}

// The TLS calls take an int length. A larger count is cut to INT_MAX, and the loops in Send and
// Receive transfer the rest.
int ClampToInt(int64_t count)
{
    return static_cast<int>(std::min<int64_t>(count, INT_MAX));
}

} // namespace

CBlockingSocket::CBlockingSocket() = default;

CBlockingSocket::~CBlockingSocket()
{
    Close();
}

// The step names in error texts ("WSASocket", "gethostbyname", "select", ...) are fixed texts that
// users and support know; they name the step, not the Linux call behind it.
int CBlockingSocket::SetSocketError(const char* call, int errnum)
{
    if (errnum == 0)
        m_errorText = QStringLiteral("Error at %1()").arg(QLatin1String(call));
    else
        m_errorText = QStringLiteral("Error at %1(): %2").arg(QLatin1String(call), SystemText(errnum));
    return SocketError;
}

int CBlockingSocket::SetSslError(const char* call)
{
    m_errorText = QStringLiteral("Error at %1(): %2").arg(QLatin1String(call), SslErrorText());
    return SocketError;
}

int CBlockingSocket::SetTimeoutError()
{
    m_errorText = QStringLiteral("Error at select(): time out");
    return SocketError;
}

// Closes an earlier connection first, so one object can be used again. If an option fails, the
// descriptor is closed and m_handle returns to -1, so no half-configured socket is left behind.
int CBlockingSocket::Create(int /*overlapped*/, int keepAlive, int noLinger)
{
    Close();
    m_handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_handle < 0) {
        m_handle = -1;
        return SetSocketError("WSASocket", errno);
    }
    // The send and receive buffers stay with the kernel's autotuning. Fixed 32 KiB buffers switch it
    // off, which caps the window on long links and, with 64 KiB sends over loopback, stalls on delayed
    // acknowledgements (about 2 MiB/s against 2 GiB/s; see bench/transport_loopback.cpp).
    const int one = 1;
    // Without TCP_NODELAY a small message could be held back until earlier data is acknowledged.
    int rc = SetOption(IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (rc == 0 && keepAlive == 1)
        rc = SetOption(SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    if (rc == 0 && noLinger == 1) {
        // A zero first field turns lingering off: close returns at once and the kernel goes on
        // sending queued data. Switched on with a zero time, it would reset the connection
        // instead.
        const linger off {0, 0};
        rc = SetOption(SOL_SOCKET, SO_LINGER, &off, sizeof off);
    }
    if (rc != 0) {
        ::close(m_handle);
        m_handle = -1;
    }
    return rc;
}

int CBlockingSocket::SetOption(int level, int option, const void* value, socklen_t length)
{
    if (::setsockopt(m_handle, level, option, value, length) != 0)
        return SetSocketError("setsockopt", errno);
    return Completed;
}

// Changes only O_NONBLOCK and keeps the other status flags; the second fcntl is skipped when the
// mode is already right.
int CBlockingSocket::SetNonBlocking(bool nonBlocking)
{
    const int flags = ::fcntl(m_handle, F_GETFL);
    if (flags < 0)
        return SetSocketError("ioctlsocket", errno);
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && ::fcntl(m_handle, F_SETFL, wanted) != 0)
        return SetSocketError("ioctlsocket", errno);
    return Completed;
}

int CBlockingSocket::Connect(const QString& host, int port)
{
    bool pending = false;
    const int rc = StartConnect(host, port, pending);
    return pending ? SocketError : rc;
}

// A connect still under way also returns SocketError, with pending set, so callers must look at
// pending before they trust the result.
int CBlockingSocket::StartConnect(const QString& host, int port, bool& pending)
{
    pending = false;
    uint32_t networkAddress = 0;
    QString lookupError;
    if (ResolveHostIPv4(host, networkAddress, lookupError) != 0) {
        m_errorText = QStringLiteral("Error at gethostbyname(): %1").arg(lookupError);
        return SocketError;
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = networkAddress;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved at once because later calls may overwrite it.
        const int errnum = errno;
        pending = errnum == EINPROGRESS;
        return SetSocketError("connect", errnum);
    }
    return Completed;
}

// Non-blocking mode makes connect return at once, so that WaitForConnect can apply the time limit
// and notice a cancel. The socket is put back into blocking mode on success and on failure.
int CBlockingSocket::ConnectWithTimeout(const QString& host, int port)
{
    int rc = SetNonBlocking(true);
    if (rc != Completed)
        return rc;
    bool pending = false;
    rc = StartConnect(host, port, pending);
    if (pending)
        rc = WaitForConnect();
    if (rc != Completed) {
        // SetNonBlocking may store an error of its own, so the text of the failed connect is kept
        // and restored.
        const QString failure = m_errorText;
        SetNonBlocking(false);
        m_errorText = failure;
        return rc;
    }
    return SetNonBlocking(false);
}

// Polls in short rounds so that a cancel is noticed between them. Only rounds that end without an
// event count: with m_connectRounds at 3, the third such round gives the timeout, while
// interrupted polls are repeated uncounted.
int CBlockingSocket::WaitForConnect()
{
    int emptyRounds = 0;
    for (;;) {
        pollfd pfd {m_handle, POLLIN | POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, WaitRoundMilliseconds);
        const int errnum = errno;
        // Tested before the poll result, so a cancel wins over a connect that finished in the same
        // round.
        if (IsCanceled())
            return Canceled;
        if (ready < 0) {
            if (errnum == EINTR)
                continue;
            return SetSocketError("select", errnum);
        }
        if (ready > 0) {
            // Writable also means "failed": the outcome is in SO_ERROR (a refused connect ends here at once).
            int outcome = 0;
            socklen_t length = sizeof outcome;
            if (::getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &outcome, &length) != 0)
                return SetSocketError("connect", errno);
            return outcome == 0 ? Completed : SetSocketError("connect", outcome);
        }
        if (++emptyRounds >= m_connectRounds)
            return SetTimeoutError();
    }
}

// The caller owns the accepted descriptor and must close it; this object does not keep it. On
// failure acceptedHandle is -1.
int CBlockingSocket::Accept(int& acceptedHandle)
{
    acceptedHandle = -1;
    const int handle = ::accept4(m_handle, nullptr, nullptr, SOCK_CLOEXEC);
    if (handle < 0)
        return SetSocketError("accept", errno);
    acceptedHandle = handle;
    return Completed;
}

// Makes one attempt, which may send fewer bytes than asked. A return of -1 means nothing was sent,
// and state then says whether to wait for reading, wait for writing or give up; only Failed stores
// an error text.
int64_t CBlockingSocket::TrySend(const char* data, int64_t count, IoState& state, int flags)
{
    if (m_sslActive) {
        const int sent = SslSend(m_ssl, data, ClampToInt(count));
        if (sent > 0) {
            state = IoState::Done;
            return sent;
        }
        const unsigned error = SslGetError();
        // TLS may have to read from the peer before it can write, so a send can end in WantRead.
        state = error == SslError::WouldBlockWrite ? IoState::WantWrite
            : error == SslError::WouldBlockRead    ? IoState::WantRead
                                                   : IoState::Failed;
        if (state == IoState::Failed)
            SetSslError("Send");
        return -1;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE,
    // which by default ends the process.
    const ssize_t sent = ::send(m_handle, data, static_cast<size_t>(count), MSG_NOSIGNAL | flags);
    if (sent >= 0) {
        state = IoState::Done;
        return sent;
    }
    const int errnum = errno;
    // An interrupted call is treated like a full buffer: the caller polls, which returns at once
    // if the socket is writable, and tries again.
    if (errnum == EINTR || errnum == EAGAIN || errnum == EWOULDBLOCK) {
        state = IoState::WantWrite;
    } else {
        state = IoState::Failed;
        SetSocketError("send", errnum);
    }
    return -1;
}

int64_t CBlockingSocket::TryReceive(char* data, int64_t count, IoState& state, int flags)
{
    if (m_sslActive) {
        const int received = SslRecv(m_ssl, data, ClampToInt(count), 0);
        // Zero counts as done here, unlike in TrySend: it marks the end of the stream, and Receive
        // turns it into SocketClosed.
        if (received >= 0) {
            state = IoState::Done;
            return received;
        }
        const unsigned error = SslGetError();
        state = error == SslError::WouldBlockRead ? IoState::WantRead
            : error == SslError::WouldBlockWrite  ? IoState::WantWrite
                                                  : IoState::Failed;
        if (state == IoState::Failed)
            SetSslError("Recv");
        return -1;
    }
    const ssize_t received = ::recv(m_handle, data, static_cast<size_t>(count), flags);
    if (received >= 0) {
        state = IoState::Done;
        return received;
    }
    const int errnum = errno;
    if (errnum == EINTR || errnum == EAGAIN || errnum == EWOULDBLOCK) {
        state = IoState::WantRead;
    } else {
        state = IoState::Failed;
        SetSocketError("recv", errnum);
    }
    return -1;
}

namespace {

// The base socket waits without limit when a non-blocking (TLS) socket cannot go on yet.
void WaitWithoutLimit(int handle, short events)
{
    pollfd pfd {handle, events, 0};
    // Errors other than EINTR end the wait as well; the next send or receive attempt then reports
    // what is wrong.
    while (::poll(&pfd, 1, -1) < 0 && errno == EINTR) { }
}

} // namespace

int CBlockingSocket::Send(const void* buffer, int64_t count)
{
    const char* data = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        IoState state;
        const int64_t sent = TrySend(data + done, count - done, state);
        // The wait follows the direction named by state, not the direction of the call, because a
        // TLS send may be waiting for input.
        if (sent > 0)
            done += sent;
        else if (state == IoState::WantRead || state == IoState::WantWrite)
            WaitWithoutLimit(m_handle, state == IoState::WantRead ? POLLIN : POLLOUT);
        else if (state == IoState::Failed)
            return SocketError;
    }
    return Completed;
}

// Completed means that all count bytes arrived. If the peer closes midway, the result is
// SocketClosed and the buffer may be partly filled. A count of 0 succeeds without touching the
// socket.
int CBlockingSocket::Receive(void* buffer, int64_t count)
{
    char* data = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        IoState state;
        const int64_t received = TryReceive(data + done, count - done, state);
        if (received > 0)
            done += received;
        else if (received == 0)
            return SocketClosed;
        else if (state == IoState::Failed)
            return SocketError;
        else
            WaitWithoutLimit(m_handle, state == IoState::WantRead ? POLLIN : POLLOUT);
    }
    return Completed;
}

// Raw integers go low byte first, while SendInt32 sends the high byte first: 1 travels as 01 00 00
// 00 here and as 00 00 00 01 there. The receiver must use the matching call.
int CBlockingSocket::SendRawInt32(int32_t value)
{
    std::array<uchar, 4> bytes;
    qToLittleEndian(value, bytes.data());
    return Send(bytes.data(), bytes.size());
}

int CBlockingSocket::ReceiveRawInt32(int32_t& value)
{
    std::array<uchar, 4> bytes;
    const int rc = Receive(bytes.data(), bytes.size());
    if (rc == Completed)
        value = qFromLittleEndian<int32_t>(bytes.data());
    return rc;
}

int CBlockingSocket::SendInt32(int32_t value)
{
    std::array<uchar, 4> bytes;
    qToBigEndian(value, bytes.data());
    return Send(bytes.data(), bytes.size());
}

int CBlockingSocket::ReceiveInt32(int32_t& value)
{
    std::array<uchar, 4> bytes;
    const int rc = Receive(bytes.data(), bytes.size());
    if (rc == Completed)
        value = qFromBigEndian<int32_t>(bytes.data());
    return rc;
}

int CBlockingSocket::SendString(const QString& text)
{
    const QByteArray units = TextToUtf16Le(text);
    QByteArray wire(4, Qt::Uninitialized);
    // The prefix counts encoded bytes, not characters. It shares one buffer with the text, so a
    // single Send carries both.
    qToBigEndian(static_cast<int32_t>(units.size()), wire.data());
    wire.append(units);
    return Send(wire.constData(), wire.size());
}

int CBlockingSocket::ReceiveString(QString& text)
{
    int32_t count = 0;
    int rc = ReceiveInt32(count);
    if (rc != Completed)
        return rc;
    if (count == 0) {
        text.clear();
        return Completed;
    }
    // The count comes from the peer, so it is checked before any memory is reserved. After this
    // return the text is still unread in the stream, and the next read would take it for something
    // else.
    if (count < 0 || static_cast<uint32_t>(count) > MaxWireStringBytes)
        return OutOfMemory;
    QByteArray bytes;
    try {
        // The two extra bytes stay zero and end the UTF-16 data; only count bytes are received.
        bytes = QByteArray(count + 2, '\0');
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    rc = Receive(bytes.data(), count);
    if (rc == Completed)
        text = Utf16LeToText(bytes.constData(), count);
    return rc;
}

int CBlockingSocket::SendFrameHeader(uint32_t bodyLength, uint32_t originalLength, uint32_t compressedFlag)
{
    std::array<uint8_t, FrameHeaderBytes> bytes;
    FormatFrameHeader(bytes.data(), bodyLength, originalLength, compressedFlag);
    return Send(bytes.data(), bytes.size());
}

int CBlockingSocket::ReceiveFrameHeader(
    uint32_t& bodyLength, uint32_t& originalLength, uint32_t& compressedFlag)
{
    std::array<uchar, 12> bytes;
    const int rc = Receive(bytes.data(), bytes.size());
    // The three outputs change only when all 12 bytes have arrived.
    if (rc == Completed) {
        bodyLength = qFromBigEndian<uint32_t>(bytes.data());
        originalLength = qFromBigEndian<uint32_t>(bytes.data() + 4);
        compressedFlag = qFromBigEndian<uint32_t>(bytes.data() + 8);
    }
    return rc;
}

// Checks without waiting and without consuming data, so it can be called between messages.
bool CBlockingSocket::IsConnectionAlive()
{
    if (m_handle == -1)
        return false;
    // Bytes already decrypted sit inside the TLS layer, where poll on the descriptor cannot see
    // them.
    if (m_sslActive && SslPending(m_ssl) > 0)
        return true;
    pollfd pfd {m_handle, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 0);
    if (ready < 0)
        return false;
    // Nothing to read and no error or hang-up reported: an idle connection counts as alive.
    if (ready == 0)
        return true;
    char byte = 0;
    if (m_sslActive) {
        const int peeked = SslRecv(m_ssl, &byte, 1, 1);
        // The socket can be readable with only part of a TLS record there, so a would-block answer
        // still means alive.
        return peeked > 0 || (peeked < 0 && SslGetError() == SslError::WouldBlockRead);
    }
    // A readable socket that yields 0 bytes has been closed by the peer.
    return ::recv(m_handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Differs from IsConnectionAlive on a quiet connection, which is alive but gives false here.
// Errors and a closed peer give false too.
bool CBlockingSocket::HasUnreadBytes()
{
    if (m_handle == -1)
        return false;
    if (m_sslActive && SslPending(m_ssl) > 0)
        return true;
    pollfd pfd {m_handle, POLLIN, 0};
    if (::poll(&pfd, 1, 0) <= 0)
        return false;
    char byte = 0;
    if (m_sslActive)
        return SslRecv(m_ssl, &byte, 1, 1) > 0;
    return ::recv(m_handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Call this after connecting, because ConnectWithTimeout ends by restoring blocking mode. TLS
// traffic needs non-blocking mode so that TrySend and TryReceive come back with a wait state
// instead of hanging inside the TLS layer. Close later disconnects the connection passed in.
void CBlockingSocket::AttachSsl(SslConnection* connection)
{
    m_ssl = connection;
    m_sslActive = true;
    SetNonBlocking(true);
}

// Ends TLS first, while the descriptor is still open. The normal result is SocketClosed, not
// Completed, also when there was nothing to close, so repeated calls do no harm.
int CBlockingSocket::Close()
{
    if (m_ssl) {
        SslDisconnect(m_ssl);
        m_ssl = nullptr;
    }
    m_sslActive = false;
    if (m_handle == -1)
        return SocketClosed;
    const int rc = ::close(m_handle);
    const int errnum = errno;
    // Cleared whatever close returned: the system may give the number to another file, which a
    // second close would then hit.
    m_handle = -1;
    // Linux releases the descriptor even when close reports EINTR.
    if (rc != 0 && errnum != EINTR)
        return SetSocketError("closesocket", errnum);
    return SocketClosed;
}

// For SocketError this returns the most recently stored text, so ask before another call on the
// socket replaces it.
QString CBlockingSocket::GetResultText(int code) const
{
    switch (code) {
    case Completed:
        return CompletedMessage();
    case OutOfMemory:
    case OutOfMemoryAlt:
        return QStringLiteral("Out of memory: the possible cause could be that the versions of Client and "
                              "Server are not compatible");
    case SocketClosed:
        return QStringLiteral("Socket is closed by server");
    case SocketError:
        return m_errorText.isEmpty() ? QStringLiteral("Socket error occured")
                                     : m_errorText + QStringLiteral("\r\n");
    case Canceled:
        return QStringLiteral("Canceled");
    default:
        return QStringLiteral("Unspecified error");
    }
}
