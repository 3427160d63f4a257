// Opening the main connection: the socket (directly or through a proxy), the handshake in which the
// server picks the transport mode, and the message buffers of that mode.
#include "connection/client_session.h"

#include "connection/file_transfer_manager.h"
#include "connection/protocol_constants.h"
#include "connection/proxy_tunnel.h"
#include "connection/socket_cipher_read_buffer.h"
#include "connection/socket_cipher_send_buffer.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"

#include <new>

using namespace TransportResult;

namespace {

const QString BusyText = QStringLiteral("The system is busy. Please try it later.");
const QString PeerClosedText = QStringLiteral("Peer closed down the SOCKET connection");
const QString ErrorConnectingText = QStringLiteral("Error connecting to server");
const QString CanceledText = QStringLiteral("Canceled");
const QString OutOfMemoryText = QStringLiteral("Out of memory");

QString ProxyKindName(int proxyType)
{
    switch (proxyType) {
    case Socks4Proxy:
        return QStringLiteral("SOCKS4");
    case Socks5Proxy:
        return QStringLiteral("SOCKS5");
    default:
        return QStringLiteral("HTTP");
    }
}

// The message and result of a socket failure during the handshake; a cancel also sets the cancelled flag.
int HandshakeFailure(int rc, int& cancelled, QString& message)
{
    switch (rc) {
    case SocketClosed:
        message = PeerClosedText;
        return SocketClosed;
    case SocketError:
        message = ErrorConnectingText;
        return SocketError;
    case Canceled:
        message = CanceledText;
        cancelled = 1;
        return Canceled;
    default:
        message = ErrorConnectingText;
        return ConnectFailed;
    }
}

} // namespace

// What the server said in the handshake after accepting the connection.
struct CClientSession::HandshakeOutcome
{
    int32_t value11 = 0;
    int32_t transportMode = 0;
    int32_t value13 = 0;
    QString identity1;
    QString identity2;
    int32_t userKeyRequired = 0;
    int32_t statusValue = 0;
};

int CClientSession::Connect(const QString& host, uint16_t port, int& transportMode, int& value11,
    int& value13, int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled,
    QString& message, int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
    uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
    const int* haveCaFile)
{
    BusyGuard busy(m_busy);
    if (!busy) {
        message = BusyText;
        return SessionResult::Busy;
    }
    return ConnectLocked(host, port, transportMode, value11, value13, userKeyRequired, identity1, identity2,
        cancelled, message, connectValue, connectText, proxyType, proxyHost, proxyPort, useAuthentication,
        proxyUser, proxyPassword, haveCaFile);
}

int CClientSession::ConnectLocked(const QString& host, uint16_t port, int& transportMode, int& value11,
    int& value13, int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled,
    QString& message, int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
    uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
    const int* haveCaFile)
{
    DestroySslContext();
    cancelled = 0;
    ClearCancel();
    m_transferManager->CloseAllConnections();
    if (m_socket.IsOpen())
        m_socket.Close();
    // A new connection is not logged in, whatever the last one was.
    m_loggedIn = 0;

    int rc = m_socket.Create(0, 1, 1);
    if (rc != Completed) {
        message = QStringLiteral("Error creating a TCP/IP SOCKET");
        return rc;
    }
    if (proxyType >= Socks4Proxy && proxyType <= HttpProxy) {
        rc = ConnectThroughProxy(host, port, cancelled, message, proxyType, proxyHost, proxyPort,
            useAuthentication, proxyUser, proxyPassword);
        if (rc != Completed)
            return rc;
    } else {
        rc = m_socket.ConnectWithTimeout(host, port);
        if (rc != Completed) {
            m_socket.Close();
            if (rc == Canceled)
                cancelled = 1;
            message = QStringLiteral("Error connecting to: %1:%2").arg(host).arg(port);
            return rc;
        }
    }

    HandshakeOutcome outcome;
    rc = RunHandshake(outcome, connectValue, connectText, cancelled, message);
    if (rc != Completed)
        return rc;
    rc = SetUpTransport(outcome, host, port, haveCaFile, cancelled, message);
    if (rc != Completed)
        return rc;

    m_transportMode = outcome.transportMode;
    m_serverHost = host;
    m_serverPort = port;
    m_identity1 = outcome.identity1;
    m_identity2 = outcome.identity2;
    m_handshakeStatusValue = outcome.statusValue;
    m_proxyType = proxyType;
    m_proxyHost = proxyHost;
    m_proxyPort = proxyPort;
    m_proxyUseAuthentication = useAuthentication;
    m_proxyUser = proxyUser;
    m_proxyPassword = proxyPassword;
    m_connectValue = connectValue;
    m_connectText = connectText;

    transportMode = outcome.transportMode;
    value11 = outcome.value11;
    value13 = outcome.value13;
    userKeyRequired = outcome.userKeyRequired;
    identity1 = outcome.identity1;
    identity2 = outcome.identity2;
    message = QStringLiteral("Completed");
    ApplyCompressionSettings();
    return Completed;
}

int CClientSession::ConnectThroughProxy(const QString& host, uint16_t port, int& cancelled, QString& message,
    int proxyType, const QString& proxyHost, uint16_t proxyPort, int useAuthentication,
    const QString& proxyUser, const QString& proxyPassword)
{
    CProxyTunnel tunnel;
    const int rc = tunnel.Connect(
        m_socket, proxyHost, proxyPort, host, port, proxyType, useAuthentication, proxyUser, proxyPassword);
    if (rc == Completed)
        return Completed;
    m_socket.Close();
    switch (rc) {
    case OutOfMemory:
        message = OutOfMemoryText;
        return OutOfMemory;
    case SocketClosed:
        message = PeerClosedText;
        return SocketClosed;
    case SocketError:
    case 11301:
    case ProxyResult::ProxyUnreachable:
        message = QStringLiteral("Error connecting to %1 proxy server %2:%3")
                      .arg(ProxyKindName(proxyType), proxyHost)
                      .arg(proxyPort);
        return rc;
    case Canceled:
    case 11302:
        message = CanceledText;
        cancelled = 1;
        return rc;
    case ProxyResult::AuthenticationFailed:
        message = QStringLiteral("Proxy server authentication failed");
        return rc;
    case ProxyResult::ServerUnresolved:
        message = QStringLiteral(
            "Connected to proxy server successfully, but failure connecting to remote server %1:%2.")
                      .arg(host)
                      .arg(port);
        return rc;
    case ProxyResult::BadResponse:
        message = QStringLiteral("Error getting response from proxy server");
        return rc;
    default:
        message = QStringLiteral("Error connecting to proxy server");
        return ConnectFailed;
    }
}

int CClientSession::RunHandshake(
    HandshakeOutcome& out, int connectValue, const QString& connectText, int& cancelled, QString& message)
{
    // A socket failure anywhere in the exchange drops the connection.
    const auto fail = [&](int rc) {
        m_socket.Close();
        return HandshakeFailure(rc, cancelled, message);
    };

    int rc = m_socket.SendInt32(static_cast<int32_t>(Protocol::HandshakeValue));
    int32_t echoed = 0;
    if (rc == Completed)
        rc = m_socket.ReceiveInt32(echoed);
    if (rc != Completed)
        return fail(rc);
    if (static_cast<uint32_t>(echoed) != Protocol::HandshakeValue) {
        m_socket.Close();
        message = QStringLiteral("Connected to a non-%1 server")
                      .arg(QStringLiteral("Vortelian Brimvault Keystead"));
        return SessionResult::NotKeysteadServer;
    }

    int32_t compatible = 0;
    rc = m_socket.SendString(QString::fromLatin1(Protocol::VersionText));
    if (rc == Completed)
        rc = m_socket.ReceiveRawInt32(compatible);
    if (rc != Completed)
        return fail(rc);
    if (compatible == 0) {
        m_socket.Close();
        message = QStringLiteral(
            "This client is not compatible with the server. Please contact your system administrator.");
        return SessionResult::IncompatibleVersion;
    }

    int32_t status = 0;
    QString statusMessage;
    rc = m_socket.SendRawInt32(Protocol::MainConnection);
    if (rc == Completed)
        rc = m_socket.SendRawInt32(connectValue);
    if (rc == Completed)
        rc = m_socket.SendString(connectText);
    if (rc == Completed)
        rc = m_socket.ReceiveInt32(status);
    if (rc == Completed)
        rc = m_socket.ReceiveString(statusMessage);
    if (rc == Completed)
        rc = m_socket.ReceiveInt32(out.statusValue);
    if (rc != Completed)
        return fail(rc);
    if (status != 0) {
        // The server refused this client: the connection is of no further use.
        m_socket.Close();
        message = statusMessage;
        return status;
    }

    rc = m_socket.ReceiveRawInt32(out.value11);
    if (rc == Completed)
        rc = m_socket.ReceiveInt32(out.transportMode);
    if (rc == Completed)
        rc = m_socket.ReceiveInt32(out.value13);
    if (rc == Completed)
        rc = m_socket.ReceiveString(out.identity1);
    if (rc == Completed)
        rc = m_socket.ReceiveString(out.identity2);
    if (rc == Completed)
        rc = m_socket.ReceiveRawInt32(out.userKeyRequired);
    if (rc != Completed)
        return fail(rc);
    return Completed;
}

int CClientSession::SetUpTransport(const HandshakeOutcome& out, const QString& host, uint16_t port,
    const int* haveCaFile, int& cancelled, QString& message)
{
    DeleteBuffers();
    if (out.transportMode < Protocol::Plain || out.transportMode > Protocol::Ssl) {
        m_socket.Close();
        message = ErrorConnectingText;
        return SessionResult::UnknownTransportMode;
    }
    try {
        if (out.transportMode == Protocol::Blowfish) {
            const StreamKey key = ReadTransportKey();
            auto reader = std::make_unique<CSocketCipherReadBuffer>();
            auto sender = std::make_unique<CSocketCipherSendBuffer>();
            reader->SetKey(key);
            sender->SetKey(key);
            m_readBuffer = std::move(reader);
            m_sendBuffer = std::move(sender);
        } else {
            m_readBuffer = std::make_unique<CSocketReadBuffer>();
            m_sendBuffer = std::make_unique<CSocketSendBuffer>();
        }
    } catch (const std::bad_alloc&) {
        DeleteBuffers();
        m_socket.Close();
        message = OutOfMemoryText;
        return OutOfMemory;
    }
    if (out.transportMode != Protocol::Ssl)
        return Completed;

    const auto failStep = [&](int rc) {
        DeleteBuffers();
        m_socket.Close();
        return rc;
    };
    const bool sendAuthority = haveCaFile == nullptr || *haveCaFile == 0 || m_caFilePath.isEmpty();
    int rc = m_socket.SendRawInt32(sendAuthority ? 1 : 0);
    if (rc == Completed && sendAuthority) {
        QString authority;
        rc = m_socket.ReceiveString(authority);
        if (rc != Completed)
            return failStep(HandshakeFailure(rc, cancelled, message));
        rc = CheckAuthorityPin(host, port, authority, message);
        if (rc == Completed)
            rc = SaveServerCertificate(authority, message);
        if (rc != Completed)
            return failStep(SessionResult::CertificateStepFailed);
    } else if (rc != Completed) {
        return failStep(HandshakeFailure(rc, cancelled, message));
    }
    rc = NegotiateSsl(message);
    if (rc != Completed)
        return failStep(SessionResult::CertificateStepFailed);
    return Completed;
}
