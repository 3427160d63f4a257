/*
 * Connects a socket to a proxy and talks SOCKS4, SOCKS5 or HTTP with it until the proxy has linked
 * it to the server. The two SOCKS dialogues run here, while the HTTP one is handed to
 * CHttpProxyConnect. Each step sends a request and reads a reply of known length, and the first
 * step that fails ends the dialogue with its code. Reply bytes must be consumed exactly, because
 * the same socket carries the server's own data next.
 */
#include "connection/proxy_tunnel.h"

#include "connection/blocking_socket.h"
#include "connection/host_resolver.h"
#include "connection/http_proxy_connect.h"
#include "connection/transport_result.h"

#include <QtEndian>

#include <array>

using namespace ProxyResult;
using namespace TransportResult;

namespace {

constexpr uchar Socks4Version = 0x04;
constexpr uchar Socks5Version = 0x05;
constexpr uchar CommandConnect = 0x01;
constexpr uchar Socks4Granted = 0x5A;
constexpr uchar MethodNone = 0x00;
constexpr uchar MethodUserPassword = 0x02;
constexpr uchar AddressIPv4 = 0x01;
constexpr uchar AddressName = 0x03;
constexpr uchar AddressIPv6 = 0x04;
// SOCKS5 gives the length of a name or password in one byte.
constexpr qsizetype MaxSocksField = 255;

// Ports go in network byte order: 1080 is 0x0438 and becomes the bytes 04 38.
QByteArray PortBytes(int port)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(static_cast<uint16_t>(port), bytes.data());
    return bytes;
}

int SendBytes(CBlockingSocket& socket, const QByteArray& bytes)
{
    return socket.Send(bytes.constData(), bytes.size());
}

} // namespace

int CProxyTunnel::Connect(CBlockingSocket& socket, const QString& proxyHost, int proxyPort,
    const QString& serverHost, int serverPort, int proxyType, int useAuthentication, const QString& user,
    const QString& password)
{
    // Any connect failure is reported as ProxyUnreachable, so the socket's own code is not passed
    // on at this step, unlike in the later ones.
    if (socket.ConnectWithTimeout(proxyHost, proxyPort) != Completed)
        return ProxyUnreachable;
    const bool authenticate = useAuthentication != 0;
    switch (proxyType) {
    // SOCKS4 gets no credentials, even when authentication is requested.
    case Socks4Proxy:
        return ConnectSocks4(socket, serverHost, serverPort);
    case Socks5Proxy:
        return ConnectSocks5(socket, serverHost, serverPort, authenticate, user, password);
    case HttpProxy: {
        CHttpProxyConnect http(socket, proxyHost, proxyPort, serverHost, serverPort);
        return http.Run(authenticate, user, password);
    }
    // NoProxy lands here as well, so callers must choose a direct connection before calling.
    default:
        return UnknownProxyType;
    }
}

// A SOCKS4 request holds a numeric IPv4 address, so the server's name is resolved on this machine
// and not by the proxy.
int CProxyTunnel::ConnectSocks4(CBlockingSocket& socket, const QString& serverHost, int serverPort)
{
    uint32_t address = 0;
    QString lookupError;
    if (ResolveHostIPv4(serverHost, address, lookupError) != 0)
        return ServerUnresolved;
    QByteArray request;
    request.append(char(Socks4Version)).append(char(CommandConnect)).append(PortBytes(serverPort));
    // The address is copied as it lies in memory, so it must already be in network byte order.
    request.append(reinterpret_cast<const char*>(&address), 4).append('\0'); // empty user id
    int rc = SendBytes(socket, request);
    if (rc != Completed)
        return rc;
    // The whole 8-byte reply is read although just its second byte, the status, is checked;
    // leftover bytes would be mistaken for server data.
    std::array<uchar, 8> reply;
    rc = socket.Receive(reply.data(), reply.size());
    if (rc != Completed)
        return rc;
    return reply[1] == Socks4Granted ? Completed : BadResponse;
}

int CProxyTunnel::ConnectSocks5(CBlockingSocket& socket, const QString& serverHost, int serverPort,
    bool authenticate, const QString& user, const QString& password)
{
    // The bytes are the version, the number of methods and the methods: no authentication, plus
    // user and password when requested. The lengths are explicit because the data contains zero
    // bytes.
    const QByteArray greeting
        = authenticate ? QByteArray("\x05\x02\x00\x02", 4) : QByteArray("\x05\x01\x00", 3);
    int rc = SendBytes(socket, greeting);
    if (rc != Completed)
        return rc;
    std::array<uchar, 2> choice;
    rc = socket.Receive(choice.data(), choice.size());
    if (rc != Completed)
        return rc;
    if (authenticate) {
        if (choice[0] != Socks5Version)
            return BadResponse;
        // The proxy picks one of the offered methods. If it picks no authentication, the
        // credentials are not sent and the dialogue goes on to the connect request.
        if (choice[1] == MethodUserPassword) {
            const QByteArray name = user.toUtf8().left(MaxSocksField);
            const QByteArray secret = password.toUtf8().left(MaxSocksField);
            QByteArray request;
            // The leading 1 is the version of the user and password exchange, not of SOCKS. Both
            // fields were cut to 255 bytes so that their lengths fit the single byte before them.
            request.append('\x01').append(char(name.size())).append(name);
            request.append(char(secret.size())).append(secret);
            rc = SendBytes(socket, request);
            if (rc == Completed)
                rc = socket.Receive(choice.data(), choice.size());
            if (rc != Completed)
                return rc;
            // The buffer now holds the answer to the credentials, whose second byte is a status
            // where 0 means accepted.
            if (choice[1] != 0)
                return AuthenticationFailed;
        } else if (choice[1] != MethodNone) {
            return AuthenticationFailed;
        }
    } else if (choice[0] != Socks5Version || choice[1] != MethodNone) {
        return AuthenticationFailed;
    }

    uint32_t address = 0;
    QString lookupError;
    if (ResolveHostIPv4(serverHost, address, lookupError) != 0)
        return ServerUnresolved;
    // Version, connect command, a reserved zero and the IPv4 address type; address and port
    // follow.
    QByteArray request("\x05\x01\x00\x01", 4);
    request.append(reinterpret_cast<const char*>(&address), 4).append(PortBytes(serverPort));
    rc = SendBytes(socket, request);
    if (rc != Completed)
        return rc;

    // The reply names the proxy's bound address in the form its type says; all of it must be read, or
    // its last bytes would be taken for the server's first.
    std::array<uchar, 4> head;
    rc = socket.Receive(head.data(), head.size());
    if (rc != Completed)
        return rc;
    if (head[0] != Socks5Version || head[1] != 0)
        return BadResponse;
    int addressBytes = 0;
    if (head[3] == AddressIPv4) {
        addressBytes = 4;
    } else if (head[3] == AddressIPv6) {
        addressBytes = 16;
    } else if (head[3] == AddressName) {
        // A name has no fixed size, so its length byte is read before the rest.
        uchar length = 0;
        rc = socket.Receive(&length, 1);
        if (rc != Completed)
            return rc;
        addressBytes = length;
    } else {
        return BadResponse;
    }
    // Room for the longest case, a 255-byte name and the 2-byte port. An IPv4 reply takes 4 + 2 =
    // 6 bytes. The contents are dropped.
    std::array<uchar, 255 + 2> rest;
    return socket.Receive(rest.data(), addressBytes + 2);
}
