/*
 * Carries a socket from its connect to an agreed transport: through ConnectDirect or
 * ConnectThroughProxy, Greet, AnnounceConnection and ReceiveServerChoice, then the message buffers
 * and, where chosen, TLS. The functions share no state; the caller's socket links them, and the
 * exchanges on it must run in the order the server expects. Each step stops at its first failing
 * call and returns that call's code, while texts for the user come back separately. Greet is the
 * exception to watch, since a refusal by either side still returns Completed.
 */
#include "connection/connection_handshake.h"

#include "connection/cancelable_socket.h"
#include "connection/protocol_constants.h"
#include "connection/proxy_tunnel.h"
#include "connection/socket_cipher_read_buffer.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "platform/ssl_facade.h"

#include <QFile>

#include <new>

using namespace TransportResult;

namespace ConnectionHandshake {

namespace {

// The proxy tunnel's own codes for a failed connect to the proxy and for a cancel.
constexpr int ProxyConnectFailed = 11301;
constexpr int ProxyCanceled = 11302;

QString ProxyKindName(int proxyType)
{
    switch (proxyType) {
    case Socks4Proxy:
        return QStringLiteral("SOCKS4");
    case Socks5Proxy:
        return QStringLiteral("SOCKS5");
    // Any type other than the two SOCKS ones is named HTTP, so a proxy type added later needs its
    // own case here.
    default:
        return QStringLiteral("HTTP");
    }
}

QString ProxyFailureText(int rc, const ServerRoute& route)
{
    switch (rc) {
    case OutOfMemory:
        return OutOfMemoryText();
    case SocketClosed:
        return PeerClosedText();
    case SocketError:
    case ProxyConnectFailed:
    case ProxyResult::ProxyUnreachable:
        // The arguments are filled in one pass, so a host that itself contains "%2" is not
        // mistaken for a marker.
        return QStringLiteral("Error connecting to %1 proxy server %2:%3")
            .arg(ProxyKindName(route.proxyType), route.proxyHost, QString::number(route.proxyPort));
    case Canceled:
    case ProxyCanceled:
        return CanceledText();
    case ProxyResult::AuthenticationFailed:
        return QStringLiteral("Proxy server authentication failed");
    case ProxyResult::ServerUnresolved:
        return QStringLiteral(
            "Connected to proxy server successfully, but failure connecting to remote server %1:%2.")
            .arg(route.host, QString::number(route.port));
    case ProxyResult::BadResponse:
        return QStringLiteral("Error getting response from proxy server");
    default:
        return QStringLiteral("Error connecting to proxy server");
    }
}

// The socket's error text without the failing call's name: "Error at connect(): Connection refused"
// gives "Connection refused"; the connect's time-out gives "timed out".
QString ConnectFailureReason(const QString& socketErrorText)
{
    // In "Error at connect(): Connection refused" the marker is found at 16; skipping its four
    // characters starts the reason at 20. A text without the marker gives an empty reason.
    const qsizetype colon = socketErrorText.indexOf(QStringLiteral("(): "));
    if (colon < 0)
        return {};
    const QString reason = socketErrorText.mid(colon + 4).trimmed();
    return reason == QStringLiteral("time out") ? QStringLiteral("timed out") : reason;
}

} // namespace

QString CanceledText()
{
    return QStringLiteral("Canceled");
}

QString PeerClosedText()
{
    return QStringLiteral("Peer closed down the SOCKET connection");
}

QString ErrorConnectingText()
{
    return QStringLiteral("Error connecting to server");
}

QString OutOfMemoryText()
{
    return QStringLiteral("Out of memory");
}

QString IncompatibleText()
{
    return QStringLiteral(
        "This client is not compatible with the server. Please contact your system administrator.");
}

// Call this for failures only: every code but the two named, Completed included, yields the
// general connecting error.
QString SocketFailureText(int rc)
{
    switch (rc) {
    case Canceled:
        return CanceledText();
    case SocketClosed:
        return PeerClosedText();
    default:
        return ErrorConnectingText();
    }
}

int ConnectDirect(CCancelableSocket& socket, const ServerRoute& route, QString& message, QString* reason)
{
    const int rc = socket.ConnectWithTimeout(route.host, route.port);
    // The error text is taken before Close, so nothing done while closing can replace it. A cancel
    // gives an empty reason, and on success neither message nor reason is written.
    if (rc != Completed) {
        if (reason != nullptr)
            *reason = rc == Canceled ? QString() : ConnectFailureReason(socket.GetErrorText());
        socket.Close();
        message = QStringLiteral("Error connecting to: %1:%2").arg(route.host, QString::number(route.port));
    }
    return rc;
}

int ConnectThroughProxy(CCancelableSocket& socket, const ServerRoute& route, QString& message)
{
    CProxyTunnel tunnel;
    // The tunnel object lasts for this call only; after success the socket itself is what the
    // greeting continues on.
    const int rc = tunnel.Connect(socket, route.proxyHost, route.proxyPort, route.host, route.port,
        route.proxyType, route.proxyUseAuthentication, route.proxyUser, route.proxyPassword);
    if (rc == Completed)
        return Completed;
    // After any failure, a recognised one or not, the tunnel is of no use.
    socket.Close();
    message = ProxyFailureText(rc, route);
    return rc;
}

// A cancel can arrive as the socket's code or as the tunnel's 11302, so comparing with Canceled
// alone would miss the second.
bool IsProxyCancel(int rc)
{
    return rc == Canceled || rc == ProxyCanceled;
}

// These cases mirror the ones in ProxyFailureText. A code added to one switch belongs in the other
// too, or a failure with its own text would count as unknown.
bool IsKnownProxyFailure(int rc)
{
    switch (rc) {
    case OutOfMemory:
    case SocketClosed:
    case SocketError:
    case ProxyConnectFailed:
    case ProxyResult::ProxyUnreachable:
    case Canceled:
    case ProxyCanceled:
    case ProxyResult::AuthenticationFailed:
    case ProxyResult::ServerUnresolved:
    case ProxyResult::BadResponse:
        return true;
    default:
        return false;
    }
}

QString RefusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::NotKeysteadServer:
        return QStringLiteral("Connected to a non-%1 server")
            .arg(QStringLiteral("Vortelian Brimvault Keystead"));
    case Refusal::IncompatibleVersion:
        return IncompatibleText();
    // None yields a null string, as does any value outside the enum.
    case Refusal::None:
        break;
    }
    return QString();
}

int Greet(CCancelableSocket& socket, Refusal& refusal)
{
    // Reset first, so a socket failure cannot leave the refusal of an earlier attempt behind.
    refusal = Refusal::None;
    int rc = socket.SendInt32(static_cast<int32_t>(Protocol::HandshakeValue));
    int32_t echoed = 0;
    if (rc == Completed)
        rc = socket.ReceiveInt32(echoed);
    if (rc != Completed)
        return rc;
    // The value travels as a signed integer and is compared unsigned; the casts keep all 32 bits.
    // On a mismatch the return code is still Completed, so callers must look at refusal as well.
    if (static_cast<uint32_t>(echoed) != Protocol::HandshakeValue) {
        refusal = Refusal::NotKeysteadServer;
        return Completed;
    }
    int32_t compatible = 0;
    rc = socket.SendString(QString::fromLatin1(Protocol::VersionText));
    if (rc == Completed)
        rc = socket.ReceiveRawInt32(compatible);
    // The zero that compatible starts with counts as a refusal only if the answer really arrived;
    // after a failed send or receive, rc alone tells the story.
    if (rc == Completed && compatible == 0)
        refusal = Refusal::IncompatibleVersion;
    return rc;
}

int AnnounceConnection(CCancelableSocket& socket, int32_t kind, int32_t connectValue, const QString& text)
{
    int rc = socket.SendRawInt32(kind);
    if (rc == Completed)
        rc = socket.SendRawInt32(connectValue);
    if (rc == Completed)
        rc = socket.SendString(text);
    return rc;
}

// The fields are read in the order they arrive. After a failure the remaining ones keep their
// former values, so out is complete only on Completed. The mode is stored unchecked;
// IsKnownTransportMode judges it.
int ReceiveServerChoice(CCancelableSocket& socket, ServerChoice& out)
{
    int rc = socket.ReceiveRawInt32(out.value11);
    if (rc == Completed)
        rc = socket.ReceiveInt32(out.transportMode);
    if (rc == Completed)
        rc = socket.ReceiveInt32(out.value13);
    if (rc == Completed)
        rc = socket.ReceiveString(out.identity1);
    if (rc == Completed)
        rc = socket.ReceiveString(out.identity2);
    if (rc == Completed)
        rc = socket.ReceiveRawInt32(out.userKeyRequired);
    return rc;
}

bool IsKnownTransportMode(int32_t mode)
{
    // A mode numbered above Ssl would need this upper bound moved.
    return mode >= Protocol::Plain && mode <= Protocol::Ssl;
}

int CreateTransportBuffers(int32_t mode, const std::function<StreamKey()>& transportKey,
    std::unique_ptr<CSocketReadBuffer>& reader, std::unique_ptr<CSocketSendBuffer>& sender)
{
    // The old buffers go first, so a failure while building the new ones cannot leave a buffer of
    // the previous mode in use.
    reader.reset();
    sender.reset();
    try {
        // Every mode but Blowfish takes the plain branch, even an unknown one, so check the mode
        // beforehand. Mode 2 belongs there because its encryption is done by the TLS attached to
        // the socket.
        if (mode == Protocol::Blowfish) {
            // One call supplies the key for both directions, so reader and sender cannot end up
            // with different keys.
            const StreamKey key = transportKey();
            auto cipherReader = std::make_unique<CSocketCipherReadBuffer>();
            auto cipherSender = std::make_unique<CSocketCipherSendBuffer>();
            cipherReader->SetKey(key);
            cipherSender->SetKey(key);
            reader = std::move(cipherReader);
            sender = std::move(cipherSender);
        } else {
            reader = std::make_unique<CSocketReadBuffer>();
            sender = std::make_unique<CSocketSendBuffer>();
        }
    } catch (const std::bad_alloc&) {
        // In the plain branch the reader may already be set when the sender's allocation fails;
        // dropping both keeps callers from seeing half a pair.
        reader.reset();
        sender.reset();
        return OutOfMemory;
    }
    return Completed;
}

// Run this after CreateTransportBuffers: new buffers start with compression off and take over
// nothing from those they replace.
void ConfigureCompression(CSocketReadBuffer& reader, CSocketSendBuffer& sender, int enabled, int minimumSize)
{
    reader.GetCompressionSettings().Configure(enabled, minimumSize);
    sender.GetCompressionSettings().Configure(enabled, minimumSize);
}

int StartClientSsl(CCancelableSocket& socket, const QString& caFilePath, const QString& serverName,
    const std::function<bool()>& isCanceled, SslContextPtr& context, QString& message)
{
    // Call this directly after the failing library call, before another one can change the error.
    // In "return fail()" it also runs before the local context is destroyed.
    const auto fail = [&]() {
        const unsigned code = SslGetError();
        message = SslErrorText(code);
        if (SslLastHandshakeNamedAnotherServer())
            message = QStringLiteral("The server's certificate is not for %1. ").arg(serverName) + message;
        return static_cast<int>(code);
    };
    QByteArray authority;
    QFile file(caFilePath);
    if (file.open(QIODevice::ReadOnly))
        authority = file.readAll();
    SslContextPtr created(SslCreateCtx(SslClientContextType));
    if (created == nullptr)
        return fail();
    // Both settings must be in place before SslConnect, whose handshake relies on them. The second
    // is skipped if the first fails, so the error read belongs to the call that failed.
    if (SslSetCtx(created.get(), SslSetting::CertificateAuthorityPem, authority) == 0
        || SslSetCtx(created.get(), SslSetting::ServerName, serverName.toUtf8()) == 0)
        return fail();
    SslConnection* connection = nullptr;
    if (SslConnect(created.get(), socket.GetHandle(), &connection, isCanceled) == 0)
        return fail();
    socket.AttachSsl(connection);
    // The caller's context is replaced only once the handshake has succeeded and the socket has
    // its connection; each earlier return leaves it alone.
    context = std::move(created);
    return Completed;
}

} // namespace ConnectionHandshake
