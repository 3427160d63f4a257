#pragma once

#include "tests/server/wire_codec.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace testserver {

class BlowfishCodec;

// The peer went away, the server is stopping, or a fault closed the connection on purpose.
class ConnectionClosed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A frame as the server received it: the header as it came off the wire and the plain body
// (deciphered and expanded).
struct ReceivedFrame
{
    FrameHeader header;
    QByteArray body;
};

// One accepted TCP connection: raw handshake values, then framed messages, optionally over TLS,
// Blowfish-enciphered and compressed. Every wait also watches the server's stop descriptor, so a
// stopping server never hangs on a silent peer.
class ServerConnection
{
public:
    ServerConnection(int fd, int stopFd);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Raw handshake values.
    void SendRaw(const QByteArray& bytes);
    QByteArray ReceiveExact(int count);
    void SendNetInt(uint32_t value);
    void SendRawInt(uint32_t value);
    void SendString(const QString& text);
    uint32_t ReceiveNetInt();
    uint32_t ReceiveRawInt();
    QString ReceiveString(); // refuses texts above 64 KiB with WireError

    void StartTls(SSL_CTX* context); // server side of the TLS handshake on this socket

    // Framed messages.
    void SetCipherKey(std::optional<QByteArray> key); // none: plain bodies
    void SetCompression(bool enabled, int threshold);
    ReceivedFrame ReceiveFrame();
    void SendFrame(const QByteArray& body, bool mayCompress = true);
    void SendFrameAs(const FrameHeader& header, const QByteArray& wireBody); // for malformed frames
    QByteArray Encipher(const QByteArray& body) const; // the wire form of a body under the current key
    bool Enciphered() const { return cipher_ != nullptr; }

    // Fault: after this many further bytes the connection is cut. Negative: no limit.
    void SetSendLimit(int64_t bytes) { sendLimit_ = bytes; }

    // From another thread: wake any wait and make further I/O fail.
    void Shutdown();
    // From the serving thread when it is done: say goodbye on TLS and hang up.
    void Close();

private:
    void WaitReadable();
    void WriteAll(const char* data, size_t length);

    int fd_;
    int stopFd_;
    SSL* ssl_ = nullptr;
    std::unique_ptr<BlowfishCodec> cipher_;
    bool compress_ = true;
    int compressThreshold_ = 1024;
    int64_t sendLimit_ = -1;
    std::atomic<bool> shutDown_ {false};
};

} // namespace testserver
