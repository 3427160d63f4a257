/*
 * Carries one client's byte stream over a socket, plain or TLS, and builds handshake values and
 * framed messages on top of it. Incoming data passes through ReceiveExact, which waits in
 * WaitReadable for either the peer or the stop descriptor; outgoing data passes through SendRaw,
 * which applies the fault-injection limit before WriteAll. ReceiveFrame deciphers and then
 * expands, undoing SendFrame's order of packing and then enciphering. Key and compression settings
 * hold from the next frame on, so they must change between messages, in step with the peer. A lost
 * connection or a stop surfaces as ConnectionClosed, a malformed length as WireError.
 */
#include "tests/server/server_connection.h"

#include "tests/server/blowfish_codec.h"
#include "tests/server/zip_codec.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testserver {

ServerConnection::ServerConnection(int fd, int stopFd)
    : fd_(fd)
    , stopFd_(stopFd)
{ }

// Owns fd_ but not stopFd_, which stays open. SSL_free leaves the socket open because SSL_set_fd
// does not hand it over, hence the separate close.
ServerConnection::~ServerConnection()
{
    if (ssl_ != nullptr)
        SSL_free(ssl_);
    ::close(fd_);
}

void ServerConnection::Close()
{
    // The TLS closing alert has to go out while the socket can still send, so it precedes
    // Shutdown.
    if (ssl_ != nullptr && !shutDown_)
        SSL_shutdown(ssl_);
    Shutdown();
}

void ServerConnection::Shutdown()
{
    // Set before the socket call, so that a wait woken by the shutdown finds the flag and reports
    // the stop.
    shutDown_ = true;
    ::shutdown(fd_, SHUT_RDWR);
}

void ServerConnection::WaitReadable()
{
    // Bytes OpenSSL has already deciphered no longer show on the socket; polling for them could
    // block forever.
    if (ssl_ != nullptr && SSL_pending(ssl_) > 0)
        return;
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ConnectionClosed("poll failed");
        // Checked ahead of the data, so a stop wins even while the peer keeps sending.
        if (fds[1].revents != 0 || shutDown_)
            throw ConnectionClosed("server stopping");
        if (fds[0].revents != 0)
            return;
    }
}

// Returns exactly count bytes or throws; a count of 0 returns at once without waiting.
QByteArray ServerConnection::ReceiveExact(int count)
{
    QByteArray out(count, '\0');
    int have = 0;
    while (have < count) {
        WaitReadable();
        int got;
        if (ssl_ != nullptr) {
            got = SSL_read(ssl_, out.data() + have, count - have);
            // The socket had data but not yet a whole TLS record of application data, so wait for
            // more.
            if (got <= 0 && SSL_get_error(ssl_, got) == SSL_ERROR_WANT_READ)
                continue;
        } else {
            got = static_cast<int>(::recv(fd_, out.data() + have, static_cast<size_t>(count - have), 0));
            if (got < 0 && errno == EINTR)
                continue;
        }
        if (got <= 0)
            throw ConnectionClosed("peer closed the connection");
        have += got;
    }
    return out;
}

void ServerConnection::WriteAll(const char* data, size_t length)
{
    size_t sent = 0;
    while (sent < length) {
        const size_t chunk = std::min<size_t>(length - sent, 1 << 16);
        long n;
        if (ssl_ != nullptr) {
            n = SSL_write(ssl_, data + sent, static_cast<int>(chunk));
        } else {
            // With MSG_NOSIGNAL a vanished peer gives an error here instead of a SIGPIPE that
            // would end the process.
            n = ::send(fd_, data + sent, chunk, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
        }
        if (n <= 0)
            throw ConnectionClosed("send failed");
        sent += static_cast<size_t>(n);
    }
}

void ServerConnection::SendRaw(const QByteArray& bytes)
{
    if (shutDown_)
        throw ConnectionClosed("server stopping");
    // A negative limit means none. With 10 bytes left, a send of 6 leaves 4, and a following send
    // of 8 puts out 4 bytes, then shuts down and throws.
    if (sendLimit_ >= 0 && bytes.size() > sendLimit_) {
        WriteAll(bytes.constData(), static_cast<size_t>(sendLimit_));
        sendLimit_ = 0;
        Shutdown();
        throw ConnectionClosed("closed by fault injection");
    }
    WriteAll(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (sendLimit_ >= 0)
        sendLimit_ -= bytes.size();
}

void ServerConnection::SendNetInt(uint32_t value)
{
    QByteArray bytes;
    AppendNetU32(bytes, value);
    SendRaw(bytes);
}

void ServerConnection::SendRawInt(uint32_t value)
{
    QByteArray bytes;
    AppendRawU32(bytes, value);
    SendRaw(bytes);
}

void ServerConnection::SendString(const QString& text)
{
    const QByteArray units = EncodeUtf16(text);
    QByteArray bytes;
    // The prefix counts encoded bytes, not characters.
    AppendNetU32(bytes, static_cast<uint32_t>(units.size()));
    SendRaw(bytes + units);
}

uint32_t ServerConnection::ReceiveNetInt()
{
    return ReadNetU32(ReceiveExact(4).constData());
}

uint32_t ServerConnection::ReceiveRawInt()
{
    return ReadRawU32(ReceiveExact(4).constData());
}

QString ServerConnection::ReceiveString()
{
    // Handshake texts are short; a peer that has not logged in gets no large allocation.
    constexpr uint32_t MaxHandshakeText = 64 * 1024;
    const uint32_t count = ReceiveNetInt();
    if (count > MaxHandshakeText)
        throw WireError("handshake text length out of range");
    QByteArray bytes;
    // Puts the length prefix back, since FieldReader expects it in front of the text.
    AppendNetU32(bytes, count);
    bytes.append(ReceiveExact(static_cast<int>(count)));
    return FieldReader(bytes).String();
}

void ServerConnection::StartTls(SSL_CTX* context)
{
    ssl_ = SSL_new(context);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1)
        throw ConnectionClosed("SSL_new failed");
    for (;;) {
        const int rc = SSL_accept(ssl_);
        if (rc == 1)
            return;
        const int err = SSL_get_error(ssl_, rc);
        if (err == SSL_ERROR_WANT_READ) {
            WaitReadable();
            continue;
        }
        // OpenSSL's error queue belongs to the thread; entries left in it could mislead a later
        // SSL_get_error.
        ERR_clear_error();
        throw ConnectionClosed("TLS handshake failed");
    }
}

// One cipher serves both directions; an empty optional returns to unenciphered frames.
void ServerConnection::SetCipherKey(std::optional<QByteArray> key)
{
    cipher_ = key ? std::make_unique<BlowfishCodec>(*key) : nullptr;
}

// Governs sending only; received frames are expanded according to their own header flag.
void ServerConnection::SetCompression(bool enabled, int threshold)
{
    compress_ = enabled;
    compressThreshold_ = threshold;
}

ReceivedFrame ServerConnection::ReceiveFrame()
{
    ReceivedFrame frame;
    frame.header = DecodeFrameHeader(ReceiveExact(FrameHeaderSize));
    const FrameHeader& h = frame.header;
    // Both lengths come from the peer, so they are bounded before a buffer is allocated.
    if (h.bodyLength > MaxBodyLength || h.originalLength > MaxBodyLength)
        throw WireError("frame length out of range");
    if (cipher_ && h.bodyLength % 8 != 0)
        throw WireError("enciphered frame body is not a whole number of blocks");
    QByteArray body = ReceiveExact(static_cast<int>(h.bodyLength));
    if (cipher_)
        body = cipher_->Decrypt(body);
    if (h.compressedFlag != 0) {
        body = ZipUnpack(body);
        if (static_cast<uint32_t>(body.size()) != h.originalLength)
            throw WireError("compressed body expands to another length than announced");
    } else if (h.originalLength > static_cast<uint32_t>(body.size())) {
        throw WireError("original length exceeds the body");
    } else {
        // For example, a 13-byte body enciphered as 16 bytes is cut back to its original 13.
        body.truncate(h.originalLength); // drop cipher padding
    }
    frame.body = body;
    return frame;
}

QByteArray ServerConnection::Encipher(const QByteArray& body) const
{
    return cipher_ ? cipher_->Encrypt(body) : body;
}

void ServerConnection::SendFrame(const QByteArray& body, bool mayCompress)
{
    FrameHeader header;
    header.originalLength = static_cast<uint32_t>(body.size());
    QByteArray payload = body;
    if (mayCompress && compress_ && body.size() >= compressThreshold_) {
        QByteArray packed = ZipPack(body);
        // A body that packing does not shrink goes out as it is, with the flag unset.
        if (packed.size() < body.size()) {
            payload = packed;
            header.compressedFlag = 1;
        }
    }
    payload = Encipher(payload);
    // Taken after packing and enciphering, while originalLength keeps the size before both: 1000
    // bytes packed to 300 and enciphered to 304 give 1000 and 304.
    header.bodyLength = static_cast<uint32_t>(payload.size());
    SendRaw(EncodeFrameHeader(header) + payload);
}

// Sends header and body exactly as given, without packing, enciphering or matching lengths; a
// caller wanting an enciphered body passes it through Encipher first.
void ServerConnection::SendFrameAs(const FrameHeader& header, const QByteArray& wireBody)
{
    SendRaw(EncodeFrameHeader(header) + wireBody);
}

} // namespace testserver
