// Opening the main connection: the socket (directly or through a proxy), the handshake in which the
// server picks the transport mode, and the message buffers of that mode.
#include "connection/client_session.h"

#include "connection/connection_handshake.h"
#include "connection/file_transfer_manager.h"
#include "connection/protocol_constants.h"
#include "connection/proxy_tunnel.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "foundation/completed_message.h"

using namespace TransportResult;

namespace {

// The result of a socket failure during the handshake; a cancel also sets the cancelled flag.
int HandshakeFailure(int rc, int& cancelled, QString& message)
{
    message = ConnectionHandshake::SocketFailureText(rc);
    switch (rc) {
    case SocketClosed:
    case SocketError:
        return rc;
    case Canceled:
        cancelled = 1;
        return rc;
    default:
        return ConnectFailed;
    }
}

} // namespace

// What the server said in the handshake after accepting the connection.
struct CClientSession::HandshakeOutcome : ConnectionHandshake::ServerChoice
{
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
        message = SessionText::Busy();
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
        ConnectionHandshake::ServerRoute route;
        route.host = host;
        route.port = port;
        QString reason;
        rc = ConnectionHandshake::ConnectDirect(m_socket, route, message, &reason);
        if (rc != Completed) {
            if (rc == Canceled)
                cancelled = 1;
            // The user sees this in the Connect dialog: say why, not only where.
            if (!reason.isEmpty())
                message += QStringLiteral(" (%1)").arg(reason);
            return rc;
        }
    }

    HandshakeOutcome outcome;
    rc = RunHandshake(outcome, connectValue, connectText, cancelled, message);
    if (rc != Completed)
        return rc;
    rc = CheckNoDowngrade(host, port, outcome.transportMode, message);
    if (rc != Completed) {
        m_socket.Close();
        return rc;
    }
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
    message = CompletedMessage();
    ApplyCompressionSettings();
    return Completed;
}

int CClientSession::ConnectThroughProxy(const QString& host, uint16_t port, int& cancelled, QString& message,
    int proxyType, const QString& proxyHost, uint16_t proxyPort, int useAuthentication,
    const QString& proxyUser, const QString& proxyPassword)
{
    ConnectionHandshake::ServerRoute route;
    route.host = host;
    route.port = port;
    route.proxyType = proxyType;
    route.proxyHost = proxyHost;
    route.proxyPort = proxyPort;
    route.proxyUseAuthentication = useAuthentication;
    route.proxyUser = proxyUser;
    route.proxyPassword = proxyPassword;
    const int rc = ConnectionHandshake::ConnectThroughProxy(m_socket, route, message);
    if (rc == Completed)
        return Completed;
    if (ConnectionHandshake::IsProxyCancel(rc))
        cancelled = 1;
    return ConnectionHandshake::IsKnownProxyFailure(rc) ? rc : ConnectFailed;
}

int CClientSession::RunHandshake(
    HandshakeOutcome& out, int connectValue, const QString& connectText, int& cancelled, QString& message)
{
    // A socket failure anywhere in the exchange drops the connection.
    const auto fail = [&](int rc) {
        m_socket.Close();
        return HandshakeFailure(rc, cancelled, message);
    };

    ConnectionHandshake::Refusal refusal = ConnectionHandshake::Refusal::None;
    int rc = ConnectionHandshake::Greet(m_socket, refusal);
    if (rc != Completed)
        return fail(rc);
    if (refusal != ConnectionHandshake::Refusal::None) {
        m_socket.Close();
        message = ConnectionHandshake::RefusalText(refusal);
        return refusal == ConnectionHandshake::Refusal::NotKeysteadServer
            ? SessionResult::NotKeysteadServer
            : SessionResult::IncompatibleVersion;
    }

    int32_t status = 0;
    QString statusMessage;
    rc = ConnectionHandshake::AnnounceConnection(
        m_socket, Protocol::MainConnection, connectValue, connectText);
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

    rc = ConnectionHandshake::ReceiveServerChoice(m_socket, out);
    if (rc != Completed)
        return fail(rc);
    return Completed;
}

int CClientSession::SetUpTransport(const HandshakeOutcome& out, const QString& host, uint16_t port,
    const int* haveCaFile, int& cancelled, QString& message)
{
    DeleteBuffers();
    if (!ConnectionHandshake::IsKnownTransportMode(out.transportMode)) {
        m_socket.Close();
        message = ConnectionHandshake::ErrorConnectingText();
        return SessionResult::UnknownTransportMode;
    }
    int rc = ConnectionHandshake::CreateTransportBuffers(
        out.transportMode, [this]() { return ReadTransportKey(); }, m_readBuffer, m_sendBuffer);
    if (rc != Completed) {
        m_socket.Close();
        message = ConnectionHandshake::OutOfMemoryText();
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
    rc = m_socket.SendRawInt32(sendAuthority ? 1 : 0);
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
    rc = NegotiateSsl(host, message);
    if (rc != Completed)
        return failStep(SessionResult::CertificateStepFailed);
    return Completed;
}
