#pragma once

#include <QString>

class CBlockingSocket;

// Result codes of a tunnel (0: the tunnel stands; socket codes pass through as they are).
namespace ProxyResult {
inline constexpr int ProxyUnreachable = 11303;
inline constexpr int AuthenticationFailed = 11304; // refused, not offered, or no NTLM challenge
inline constexpr int ServerUnresolved = 11305; // SOCKS: the server's name does not resolve here
inline constexpr int BadResponse = 11306; // the proxy's answer was not a success
inline constexpr int UnsupportedScheme = 11308; // HTTP: a scheme other than Basic and NTLM
inline constexpr int UnknownProxyType = 11309;
} // namespace ProxyResult

enum ProxyType : int { NoProxy = 0, Socks4Proxy = 1, Socks5Proxy = 2, HttpProxy = 3 };

// Connects a created socket to the proxy and asks the proxy to connect it on to the server; afterwards
// the socket carries the protocol as if it were connected directly. Credentials go to the proxy only
// when useAuthentication is set. Stateless: build one on the stack per connect.
class CProxyTunnel
{
public:
    int Connect(CBlockingSocket& socket, const QString& proxyHost, int proxyPort, const QString& serverHost,
        int serverPort, int proxyType, int useAuthentication, const QString& user, const QString& password);

private:
    int ConnectSocks4(CBlockingSocket& socket, const QString& serverHost, int serverPort);
    int ConnectSocks5(CBlockingSocket& socket, const QString& serverHost, int serverPort, bool authenticate,
        const QString& user, const QString& password);
};
