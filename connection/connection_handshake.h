#pragma once

#include "connection/socket_cipher_send_buffer.h"
#include "platform/ssl_facade.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CCancelableSocket;
class CSocketReadBuffer;
class CSocketSendBuffer;

// The steps both kinds of connection (the session's main one and the transfer connections) take to
// open a socket to the server and agree on a transport: the socket through a proxy or not, the
// greeting, the announced kind, the server's choices, the message buffers of the chosen mode and the
// TLS handshake of mode 2. What a failure returns differs between the two callers, so each step hands
// back the socket's or the library's own code and the caller maps it.
namespace ConnectionHandshake {

QString CanceledText();
QString PeerClosedText();
QString ErrorConnectingText();
QString OutOfMemoryText();
QString IncompatibleText();

// The text of a send or receive that failed during the handshake.
QString SocketFailureText(int rc);

// Where the socket goes: the server, and the proxy in between when proxyType names one.
struct ServerRoute
{
    QString host;
    int port = 0;
    int proxyType = 0;
    QString proxyHost;
    int proxyPort = 0;
    int proxyUseAuthentication = 0;
    QString proxyUser;
    QString proxyPassword;
};

// Connects the created socket straight to the server. On failure the socket is closed, message says
// where it could not connect and the socket's code is returned; reason, when given, gets the system's
// word for why ("Connection refused", "timed out"), empty when there is none.
int ConnectDirect(
    CCancelableSocket& socket, const ServerRoute& route, QString& message, QString* reason = nullptr);

// Connects the created socket through the route's proxy. On failure (recognised or not) the socket is
// closed, message says why and the tunnel's code is returned as it is.
int ConnectThroughProxy(CCancelableSocket& socket, const ServerRoute& route, QString& message);
// Whether a failed tunnel's code is a cancel, and whether it is one the proxy texts know.
bool IsProxyCancel(int rc);
bool IsKnownProxyFailure(int rc);

// How the server answered the greeting when the socket itself did not fail.
enum class Refusal { None, NotKeysteadServer, IncompatibleVersion };
QString RefusalText(Refusal refusal);

// The greeting: the handshake value the server must echo, then the version it must accept (not sent
// to a server that did not echo). Returns the socket's code; when that is 0, refusal tells whether the
// server was turned down or turned the client down. The socket is left open either way.
int Greet(CCancelableSocket& socket, Refusal& refusal);

// Announces the kind of connection with the caller's connect value and text.
int AnnounceConnection(CCancelableSocket& socket, int32_t kind, int32_t connectValue, const QString& text);

// What the server sends once it has accepted a connection: among others the transport mode.
struct ServerChoice
{
    int32_t value11 = 0;
    int32_t transportMode = 0;
    int32_t value13 = 0;
    QString identity1;
    QString identity2;
    int32_t userKeyRequired = 0;
};
int ReceiveServerChoice(CCancelableSocket& socket, ServerChoice& out);

// Whether the server chose a transport mode this client speaks.
bool IsKnownTransportMode(int32_t mode);

// Replaces both buffers with those of the transport mode: cipher buffers keyed with the transport key
// in mode 1 (asked for in that mode only), plain ones otherwise. Returns 0, or 2 when memory ran out
// (both buffers are empty then).
int CreateTransportBuffers(int32_t mode, const std::function<StreamKey()>& transportKey,
    std::unique_ptr<CSocketReadBuffer>& reader, std::unique_ptr<CSocketSendBuffer>& sender);

// Configures the message compression of both buffers of a connection alike.
void ConfigureCompression(CSocketReadBuffer& reader, CSocketSendBuffer& sender, int enabled, int minimumSize);

// The TLS handshake of mode 2 on the connected socket, trusting the authority in caFilePath (an
// unreadable file trusts none) and checking that the server certificate names serverName (the host
// name or address the user gave). On success the socket carries TLS, context receives the new context
// and 0 is returned; on failure the library's code, with its text in message, and context is left as
// it was. The socket is not closed here.
int StartClientSsl(CCancelableSocket& socket, const QString& caFilePath, const QString& serverName,
    const std::function<bool()>& isCanceled, SslContextPtr& context, QString& message);

} // namespace ConnectionHandshake
