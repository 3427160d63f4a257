#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The client's TLS layer: eight calls over OpenSSL that the socket layer and the session use. A context
// holds the peer-verification settings; a connection is one TLS session on a connected TCP socket.
// Every failing call leaves its code (20001-20100) for SslGetError on the calling thread.
struct SslContext;
struct SslConnection;

namespace SslError {
inline constexpr unsigned OutOfMemory = 20001;
inline constexpr unsigned TimeOut = 20002;
inline constexpr unsigned InitFailed = 20003;
inline constexpr unsigned ContextFailed = 20004;
inline constexpr unsigned ConnectionFailed = 20005;
inline constexpr unsigned InvalidContext = 20006;
inline constexpr unsigned InvalidConnection = 20007;
inline constexpr unsigned InvalidContextType = 20008;
inline constexpr unsigned HandshakeFailed = 20009;
inline constexpr unsigned SendFailed = 20010;
inline constexpr unsigned ReceiveFailed = 20011;
inline constexpr unsigned WouldBlockWrite = 20012; // repeat once the socket is writable
inline constexpr unsigned WouldBlockRead = 20013; // repeat once the socket is readable
inline constexpr unsigned AcceptFailed = 20014;
inline constexpr unsigned CallFailed = 20015;
inline constexpr unsigned KernelObject = 20016;
inline constexpr unsigned Unspecified = 20100;
} // namespace SslError

namespace SslSetting {
// The certificate authority (PEM text, one or more certificates) the server certificate must chain to.
inline constexpr int CertificateAuthorityPem = 2;
// The server's host name or IP address as the user gave it: the server certificate must name it.
inline constexpr int ServerName = 3;
} // namespace SslSetting

// The only context type: a TLS client that verifies its peer.
inline constexpr int SslClientContextType = 1;

// Handshake rounds of 300 ms before SslConnect gives up with TimeOut (54 seconds).
inline constexpr int SslHandshakeRounds = 180;

// Returns null on failure.
SslContext* SslCreateCtx(int type);

// Non-zero on success. Kind CertificateAuthorityPem: data is the PEM text of the trusted authority; kind
// ServerName: the name (or address) every later connection of the context checks the certificate for.
int SslSetCtx(SslContext* context, int kind, const QByteArray& data);

// Runs the client handshake on the connected socket, waiting in 300 ms rounds; isCanceled (optional) is
// asked every round and a cancel fails the handshake with HandshakeFailed, so the caller should ask its
// cancel source after any failure. The server certificate must chain to the context's authority and,
// when the context has a server name, name that server.
// Non-zero on success, with *connection set. The socket's blocking mode is restored on return.
int SslConnect(SslContext* context, int socketHandle, SslConnection** connection,
    const std::function<bool()>& isCanceled = {}, int rounds = SslHandshakeRounds);

// Bytes taken (possibly fewer than offered), or -1 (WouldBlockWrite/WouldBlockRead mean: repeat).
int SslSend(SslConnection* connection, const void* buffer, int length);

// Bytes received, 0 when the peer closed, -1 on failure (would-block codes as for SslSend).
// With peek non-zero the bytes stay in the stream.
int SslRecv(SslConnection* connection, void* buffer, int length, int peek);

// Bytes already deciphered and held by the TLS layer: a wait on the socket cannot see them.
int SslPending(SslConnection* connection);

// Shuts the connection down (best effort) and frees it.
int SslDisconnect(SslConnection* connection);

int SslDestroyCtx(SslContext* context);

// Owns a context: destroyed with SslDestroyCtx.
struct SslContextDeleter
{
    void operator()(SslContext* context) const { SslDestroyCtx(context); }
};
using SslContextPtr = std::unique_ptr<SslContext, SslContextDeleter>;

// The code of the last failure on this thread.
unsigned SslGetError();

// After a failed SslConnect on this thread: whether the certificate chained to the authority but
// names another server than the context's server name.
bool SslLastHandshakeNamedAnotherServer();

// The text for SslGetError().
QString SslErrorText();
QString SslErrorText(unsigned code);
