// The steps the main connection and the transfer connections share: the proxy failures and how each
// caller can tell them apart, and the message buffers of each transport mode.
#include "connection/cancelable_socket.h"
#include "connection/connection_handshake.h"
#include "connection/proxy_tunnel.h"
#include "connection/socket_cipher_read_buffer.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "loopback.h"

#include <gtest/gtest.h>

using namespace ConnectionHandshake;
using namespace TransportResult;

namespace {

// ConnectThroughProxy has to close the socket itself on failure and leave a text for the caller,
// while its result stays among the known failures that are not cancels. The target port 7777 plays
// no part, because the attempt ends at the proxy.
TEST(ConnectionHandshake, AnUnreachableProxyIsNamedByKindAndClosesTheSocket)
{
    const struct
    {
        int type;
        const char* name;
    } cases[] = {{Socks4Proxy, "SOCKS4"}, {Socks5Proxy, "SOCKS5"}, {HttpProxy, "HTTP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCancelableSocket socket;
        ASSERT_EQ(socket.Create(0, 1, 1), Completed);
        ServerRoute route;
        route.host = QStringLiteral("127.0.0.1");
        route.port = 7777;
        route.proxyType = c.type;
        route.proxyHost = QStringLiteral("127.0.0.1");
        // Declared in the loop body, so it outlives the connect and the message check, and each
        // proxy type gets a port object of its own.
        const loopback::RefusingPort refusing;
        route.proxyPort = refusing.Port();
        QString message;
        const int rc = ConnectThroughProxy(socket, route, message);
        EXPECT_NE(rc, Completed);
        EXPECT_TRUE(IsKnownProxyFailure(rc)) << rc;
        EXPECT_FALSE(IsProxyCancel(rc));
        EXPECT_FALSE(socket.IsOpen());
        EXPECT_EQ(message,
            QStringLiteral("Error connecting to %1 proxy server 127.0.0.1:%2")
                .arg(QLatin1String(c.name))
                .arg(route.proxyPort));
    }
}

// The session passes the known codes through and calls every other one a plain connect failure.
TEST(ConnectionHandshake, KnownProxyFailuresAndCancels)
{
    // A cancel is a special case of a known failure: the rows with cancel set, Canceled and 11302,
    // have known set too. Neighbouring codes can differ, as 11301 is known but no cancel, and two
    // of the ProxyResult codes are not known at all.
    const struct
    {
        int rc;
        bool known;
        bool cancel;
    } cases[] = {
        {OutOfMemory, true, false},
        {SocketClosed, true, false},
        {SocketError, true, false},
        {Canceled, true, true},
        {11301, true, false},
        {11302, true, true},
        {ProxyResult::ProxyUnreachable, true, false},
        {ProxyResult::AuthenticationFailed, true, false},
        {ProxyResult::ServerUnresolved, true, false},
        {ProxyResult::BadResponse, true, false},
        {ProxyResult::UnsupportedScheme, false, false},
        {ProxyResult::UnknownProxyType, false, false},
        {ConnectFailed, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rc);
        EXPECT_EQ(IsKnownProxyFailure(c.rc), c.known);
        EXPECT_EQ(IsProxyCancel(c.rc), c.cancel);
    }
}

// The key comes through a callback, so modes 0 and 2 never have to fetch one. Mode 1 asks once,
// although both the reader and the sender are cipher buffers.
TEST(ConnectionHandshake, BuffersOfEachTransportModeAskTheKeyInModeOneOnly)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        int asked = 0;
        StreamKey key {};
        key.fill(0x5a);
        std::unique_ptr<CSocketReadBuffer> reader;
        std::unique_ptr<CSocketSendBuffer> sender;
        const int rc = CreateTransportBuffers(
            mode,
            [&]() {
                ++asked;
                return key;
            },
            reader, sender);
        ASSERT_EQ(rc, Completed);
        // A null pointer also casts to null, so without these two checks a missing buffer would
        // pass the cast tests in modes 0 and 2.
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(sender, nullptr);
        const bool cipher = mode == 1;
        EXPECT_EQ(asked, cipher ? 1 : 0);
        EXPECT_EQ(dynamic_cast<CSocketCipherReadBuffer*>(reader.get()) != nullptr, cipher);
        EXPECT_EQ(dynamic_cast<CSocketCipherSendBuffer*>(sender.get()) != nullptr, cipher);
    }
    // The values just outside the range 0 to 2.
    EXPECT_FALSE(IsKnownTransportMode(-1));
    EXPECT_FALSE(IsKnownTransportMode(3));
}

} // namespace
