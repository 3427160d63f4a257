/*
 * Drives CProxyTunnel through SOCKS4, SOCKS5 and HTTP CONNECT proxies and checks the result code,
 * the bytes the proxy was sent and the first bytes that come through the finished tunnel. In the
 * scripted tests a peer reads one client message at a time, stores it in a Capture and sends a
 * prepared answer, while the test thread runs TunnelClient::Open. A script stores a message before
 * it answers it, so the record is there once Open has returned on that answer. The last tests put
 * installed proxy programs in front of an EchoServer and are skipped where the program is missing.
 */
#include "connection/cancelable_socket.h"
#include "connection/proxy_tunnel.h"
#include "connection/transport_result.h"
#include "foundation/base64_coder.h"
#include "foundation/des_ntlm.h"
#include "proxy_processes.h"
#include "scripted_peer.h"
#include "tests/support/event_pump.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <mutex>

using namespace loopback;
using namespace ProxyResult;
using namespace TransportResult;

namespace {

// Takes wire bytes as hex text, which may hold zero bytes that a plain C string would end at.
QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// A client socket and the tunnel through the proxy at port to 127.0.0.1:serverPort.
struct TunnelClient
{
    // Declared before the socket, which is given its address: members are destroyed in reverse
    // order, so the flag outlives the socket.
    CancelFlag cancel;
    CCancelableSocket socket;

    TunnelClient() { socket.SetCancelSource(&cancel); }

    // The defaults describe a client without authentication. Credentials may be passed with
    // authenticate off, to test that the switch decides and not their presence.
    int Open(int proxyPort, int type, int serverPort, bool authenticate = false, const QString& user = {},
        const QString& password = {}, const QString& server = QStringLiteral("127.0.0.1"))
    {
        EXPECT_EQ(socket.Create(0, 1, 1), Completed);
        // The tunnel object is gone when Open returns; from then on the test talks to the server
        // through the socket alone.
        CProxyTunnel tunnel;
        return tunnel.Connect(socket, QStringLiteral("127.0.0.1"), proxyPort, server, serverPort, type,
            authenticate ? 1 : 0, user, password);
    }

    // After the tunnel stands, the next bytes are the server's.
    QByteArray ReceiveBytes(int count)
    {
        // A failed receive gives an empty array instead of the zero-filled buffer, so a comparison
        // with the expected bytes fails.
        QByteArray bytes(count, '\0');
        return socket.Receive(bytes.data(), count) == Completed ? bytes : QByteArray();
    }

    // Sends all of data before reading any of it back, so the echoed bytes have to fit in the
    // socket buffers on the way. With far larger data both ends could block in send.
    bool Echoes(const QByteArray& data)
    {
        if (socket.Send(data.constData(), data.size()) != Completed)
            return false;
        return ReceiveBytes(int(data.size())) == data;
    }
};

// Thread-safe capture of what a scripted proxy received.
class Capture
{
public:
    void Add(const QByteArray& bytes)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(bytes);
    }
    // Returns a copy made under the lock, and an empty array for an item not recorded. It does not
    // wait, so call it only after something that shows the script has got past its Add.
    QByteArray At(size_t i)
    {
        std::lock_guard lock(m_mutex);
        return i < m_items.size() ? m_items[i] : QByteArray();
    }

private:
    std::mutex m_mutex;
    std::vector<QByteArray> m_items;
};

} // namespace

// --- SOCKS against scripted proxies -----------------------------------------------------------------

TEST(ProxyTunnel, Socks4RequestAndItsAnswers)
{
    struct Case
    {
        const char* reply;
        int result;
    };
    for (const Case& c : {Case {"005a000000000000", Completed}, Case {"005b000000000000", BadResponse}}) {
        // Declared before the proxy and so destroyed after it, because the script running in the
        // proxy holds a reference to it.
        Capture seen;
        ScriptedPeer proxy({[&](int fd) {
            // Nine bytes are a whole SOCKS4 request with an empty user id: version 1, command 1,
            // port 2, address 4 and the closing zero 1.
            seen.Add(ReadExactly(fd, 9));
            WriteAll(fd, Hex(c.reply) + "hello");
        }});
        TunnelClient client;
        // 0x1E61 is 7777, so the request must carry the port as 1e 61, high byte first.
        EXPECT_EQ(client.Open(proxy.Port(), Socks4Proxy, 0x1E61, true, "u", "p"), c.result) << c.reply;
        EXPECT_EQ(seen.At(0).toHex(), QByteArray("04011e617f00000100")); // no user id even with credentials
        if (c.result == Completed) {
            EXPECT_EQ(client.ReceiveBytes(5), QByteArray("hello"));
        }
    }
}

// The reply's length depends on its address type: 4 + 4 + 2 = 10 bytes for IPv4, 4 + 1 + 9 + 2 =
// 16 for the name "localhost", 4 + 16 + 2 = 22 for IPv6. "hello" follows in the same write, so a
// tunnel that took one byte too many or too few would spoil the five bytes read next.
TEST(ProxyTunnel, Socks5ReadsTheBoundAddressByItsType)
{
    struct Case
    {
        const char* name;
        QByteArray reply;
    };
    const Case cases[] = {
        {"IPv4",
            Hex("05000001"
                "7f000001"
                "1f90")},
        {"name",
            Hex("05000003"
                "09")
                + "localhost" + Hex("1f90")},
        {"IPv6",
            Hex("05000004"
                "00000000000000000000000000000001"
                "1f90")},
    };
    for (const Case& c : cases) {
        Capture seen;
        ScriptedPeer proxy({[&](int fd) {
            seen.Add(ReadExactly(fd, 3));
            WriteAll(fd, Hex("0500"));
            seen.Add(ReadExactly(fd, 10));
            WriteAll(fd, c.reply + "hello");
        }});
        TunnelClient client;
        ASSERT_EQ(client.Open(proxy.Port(), Socks5Proxy, 7777), Completed) << c.name;
        EXPECT_EQ(client.ReceiveBytes(5), QByteArray("hello")) << c.name;
        EXPECT_EQ(seen.At(0).toHex(), QByteArray("050100")) << c.name;
        EXPECT_EQ(seen.At(1).toHex(), QByteArray("050100017f0000011e61")) << c.name;
    }
}

TEST(ProxyTunnel, Socks5OddAnswers)
{
    struct Case
    {
        const char* name;
        bool authenticate;
        QByteArray methodReply;
        QByteArray authReply; // sent after reading the user/password request, when not empty
        QByteArray connectReply; // sent after reading the CONNECT request, when not empty
        int result;
    };
    // The last three bad replies differ in where they go wrong: a nonzero second byte is a
    // refusal, address type 9 comes with a success code but gives no known address length, and an
    // empty methodReply ends the script before it has answered at all.
    const Case cases[] = {
        {"proxy demands authentication we did not switch on", false, Hex("05ff"), {}, {},
            AuthenticationFailed},
        {"no acceptable method", true, Hex("05ff"), {}, {}, AuthenticationFailed},
        {"wrong version in the method reply", true, Hex("0402"), {}, {}, BadResponse},
        {"credentials refused", true, Hex("0502"), Hex("0101"), {}, AuthenticationFailed},
        {"connect refused by the proxy", false, Hex("0500"), {}, Hex("05050001000000000000"), BadResponse},
        {"unknown address type", false, Hex("0500"), {}, Hex("05000009000000000000"), BadResponse},
        {"proxy closes after the greeting", false, {}, {}, {}, SocketClosed},
    };
    for (const Case& c : cases) {
        ScriptedPeer proxy({[&](int fd) {
            // The greeting lists one method without authentication (05 01 00) and two with it (05
            // 02 00 02), hence 3 or 4 bytes.
            ReadExactly(fd, c.authenticate ? 4 : 3);
            if (c.methodReply.isEmpty())
                return;
            WriteAll(fd, c.methodReply);
            if (!c.authReply.isEmpty()) {
                // The user/password request for "u" and "pw": version, name length, one byte of
                // name, password length, two bytes of password. Other credentials in this test
                // need another count here.
                ReadExactly(fd, 1 + 1 + 1 + 1 + 2);
                WriteAll(fd, c.authReply);
            }
            if (!c.connectReply.isEmpty()) {
                ReadExactly(fd, 10);
                WriteAll(fd, c.connectReply);
            }
            // Keeps the script running until the client sends or hangs up, or half a second
            // passes, so that the result comes from the reply and not from an early end of the
            // connection.
            ReadExactly(fd, 1, 500);
        }});
        TunnelClient client;
        EXPECT_EQ(client.Open(proxy.Port(), Socks5Proxy, 7777, c.authenticate, "u", "pw"), c.result)
            << c.name;
    }
}

TEST(ProxyTunnel, Socks5WithAuthenticationAcceptsAProxyThatWantsNone)
{
    Capture seen;
    ScriptedPeer proxy({[&](int fd) {
        seen.Add(ReadExactly(fd, 4));
        // The client has offered both methods and the proxy picks 00, so the very next bytes must
        // be the ten of the CONNECT. A user/password request would begin with 01 instead of 05.
        WriteAll(fd, Hex("0500"));
        seen.Add(ReadExactly(fd, 10));
        WriteAll(fd, Hex("05000001000000000000"));
    }});
    TunnelClient client;
    EXPECT_EQ(client.Open(proxy.Port(), Socks5Proxy, 7777, true, "user", "secret"), Completed);
    EXPECT_EQ(seen.At(0).toHex(), QByteArray("05020002"));
    EXPECT_TRUE(seen.At(1).startsWith(Hex("05010001"))); // the CONNECT, no user name exchange
}

TEST(ProxyTunnel, GeneralFailures)
{
    TunnelClient unreachable;
    // Holds its port bound for the whole test, so the connect is refused and no other socket can
    // start listening there.
    const RefusingPort refusing;
    EXPECT_EQ(unreachable.Open(refusing.Port(), Socks5Proxy, 7777), ProxyUnreachable);

    for (int type : {Socks4Proxy, Socks5Proxy}) {
        // One script serves both types: it sends the SOCKS5 method reply only after three bytes
        // have come in, and otherwise ends when the client hangs up or a second has passed.
        ScriptedPeer proxy({[](int fd) {
            if (ReadExactly(fd, 3, 1000).size() == 3)
                WriteAll(fd, Hex("0500"));
            ReadExactly(fd, 1, 1000);
        }});
        TunnelClient client;
        // Names under .invalid are reserved never to resolve, so the outcome does not depend on
        // the network the test runs in.
        EXPECT_EQ(
            client.Open(proxy.Port(), type, 7777, false, {}, {}, QStringLiteral("no-such-host.invalid")),
            ServerUnresolved);
    }

    // The script sends nothing, so UnknownProxyType has to follow from the type passed to Open and
    // not from an answer.
    ScriptedPeer proxy({[](int) {}});
    TunnelClient client;
    EXPECT_EQ(client.Open(proxy.Port(), 7, 7777), UnknownProxyType);
}

// --- HTTP CONNECT against scripted proxies ---------------------------------------------------------

TEST(ProxyTunnel, HttpConnectAnswers)
{
    struct Case
    {
        const char* reply;
        int result;
    };
    // The second case shows that the protocol name is matched without regard to case. The last one
    // is a complete header block, ending in an empty line, that must still be rejected because it
    // is not HTTP.
    const Case cases[] = {
        {"HTTP/1.1 200 Connection established\r\nProxy-Agent: test\r\n\r\n", Completed},
        {"http/1.0 200 OK\r\n\r\n", Completed},
        {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", BadResponse},
        {"SSH-2.0-OpenSSH\r\n\r\n", BadResponse},
    };
    for (const Case& c : cases) {
        Capture seen;
        ScriptedPeer proxy({[&](int fd) {
            seen.Add(ReadHttpHeader(fd));
            // The server's first bytes come right behind the header, so the tunnel must stop
            // reading exactly at the empty line.
            WriteAll(fd, QByteArray(c.reply) + "hello");
        }});
        TunnelClient client;
        EXPECT_EQ(client.Open(proxy.Port(), HttpProxy, 7777), c.result) << c.reply;
        EXPECT_EQ(seen.At(0), QByteArray("CONNECT 127.0.0.1:7777 HTTP/1.0\r\n\r\n"));
        if (c.result == Completed) {
            EXPECT_EQ(client.ReceiveBytes(5), QByteArray("hello"));
        }
    }
}

TEST(ProxyTunnel, HttpAuthenticationSchemes)
{
    struct Case
    {
        const char* name;
        const char* challenge;
        bool authenticate;
        int result;
        // How many connections the proxy must see: 2 where the client comes back on a new
        // connection after the 407, 1 where it gives up at once.
        int connections;
    };
    const Case cases[] = {
        {"Basic named", "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"x\"\r\n\r\n", true, Completed,
            2},
        {"no scheme named: Basic", "HTTP/1.0 407 Auth\r\n\r\n", true, Completed, 2},
        {"another scheme", "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Digest realm=\"x\"\r\n\r\n", true,
            UnsupportedScheme, 2},
        {"authentication switched off", "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic\r\n\r\n", false,
            AuthenticationFailed, 1},
    };
    for (const Case& c : cases) {
        Capture seen;
        // The first script answers the first connection with the challenge, the second takes the
        // connection after it. Only the second request is recorded, so item 0 is the one that may
        // carry credentials.
        ScriptedPeer proxy({[&](int fd) {
                                ReadHttpHeader(fd);
                                WriteAll(fd, c.challenge);
                            },
            [&](int fd) {
                const QByteArray request = ReadHttpHeader(fd);
                seen.Add(request);
                // The request is empty when the client hangs up without sending one; there is
                // nothing to answer then.
                if (!request.isEmpty())
                    WriteAll(fd, "HTTP/1.0 200 OK\r\n\r\n");
            }});
        TunnelClient client;
        EXPECT_EQ(client.Open(proxy.Port(), HttpProxy, 7777, c.authenticate, "alice", "s3cret"), c.result)
            << c.name;
        if (c.result == Completed) {
            // The token is the Base64 form of user name, colon and password, sent without being
            // asked for again.
            EXPECT_EQ(seen.At(0),
                QByteArray("CONNECT 127.0.0.1:7777 HTTP/1.0\r\nProxy-Authorization: Basic "
                           "YWxpY2U6czNjcmV0\r\n\r\n"))
                << c.name;
        }
        // The client's connects have all completed; the peer takes them from its queue in turn.
        WaitUntil([&] { return proxy.Connections() >= c.connections; });
        // The wait ends at the expected count or above it, or gives up, so this comparison is what
        // reports too few connections and also a surplus.
        EXPECT_EQ(proxy.Connections(), c.connections) << c.name;
    }
}

namespace {

// A type 2 message with the challenge 0123456789abcdef.
QByteArray ChallengeMessage()
{
    QByteArray message(48, '\0');
    // The length is given because the signature ends in a zero byte. Without it the array would
    // have 7 bytes, and replacing 8 by 7 would shift every later field down by one.
    message.replace(0, 8, QByteArray("NTLMSSP\0", 8));
    qToLittleEndian<uint32_t>(2, message.data() + 8);
    // The client's answer is expected to carry this same value at offset 60.
    qToLittleEndian<uint32_t>(0x00008201, message.data() + 20);
    message.replace(24, 8, Hex("0123456789abcdef"));
    return message;
}

QByteArray Base64(const QByteArray& bytes)
{
    CBase64Coder coder;
    coder.Encode(bytes);
    return coder.EncodedMessage();
}

QByteArray Unbase64(const QByteArray& text)
{
    CBase64Coder coder;
    coder.Decode(text);
    return coder.DecodedMessage();
}

// Returns the decoded NTLM message of a request, or an empty array when it has no such header. The
// token is the line without the key: for a 32-byte message, 44 Base64 characters behind a
// 26-character key, the line end lies 70 after its start and 70 - 26 = 44.
QByteArray AuthorizationOf(const QByteArray& request)
{
    const QByteArray key("Proxy-Authorization: NTLM ");
    const qsizetype at = request.indexOf(key);
    if (at < 0)
        return QByteArray();
    const qsizetype end = request.indexOf("\r\n", at);
    return Unbase64(request.mid(at + key.size(), end - at - key.size()));
}

struct Field
{
    uint16_t length;
    uint32_t offset;
};

// Reads an eight-byte field descriptor: length in bytes 0 and 1, offset in bytes 4 to 7, counted
// from the start of the message. Bytes 2 and 3, the allocated length, are not looked at.
Field FieldAt(const QByteArray& message, int at)
{
    return {qFromLittleEndian<uint16_t>(message.constData() + at),
        qFromLittleEndian<uint32_t>(message.constData() + at + 4)};
}

} // namespace

TEST(ProxyTunnel, HttpNtlmSkipsTheChallengeBodyAndAnswers)
{
    const QByteArray challengeLine = "Proxy-Authenticate: NTLM " + Base64(ChallengeMessage()) + "\r\n";
    const QByteArray body = "<html><body>Proxy authentication required</body></html>";
    struct Case
    {
        const char* name;
        QByteArray reply;
    };
    // The 55-byte body is sent by length, in chunks, or not at all. The chunk sizes are
    // hexadecimal: 10 for the first 16 bytes, 27 for the other 39, the latter with an extension to
    // ignore. After the 0 chunk a trailer line and an empty line still belong to the body. Any
    // byte left unread would be taken for the start of the next reply.
    const Case cases[] = {
        {"content length",
            "HTTP/1.1 407 Auth\r\n" + challengeLine + "Content-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body},
        {"chunked",
            "HTTP/1.1 407 Auth\r\nTransfer-Encoding: chunked\r\n" + challengeLine + "\r\n10\r\n"
                + body.left(16) + "\r\n" + QByteArray::number(body.size() - 16, 16) + ";x=y\r\n"
                + body.mid(16) + "\r\n0\r\nX-Trailer: 1\r\n\r\n"},
        {"no body", "HTTP/1.1 407 Auth\r\n" + challengeLine + "Content-Length: 0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        Capture seen;
        ScriptedPeer proxy(
            {[&](int fd) {
                 ReadHttpHeader(fd);
                 WriteAll(
                     fd, "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\nContent-Length: 3\r\n\r\nabc");
             },
                [&](int fd) {
                    // Both requests are read from one descriptor because NTLM authenticates a
                    // connection: the answer is worth something only where the challenge was
                    // given. The request on the first connection is not recorded, so item 0 is the
                    // negotiate message and item 1 the answer.
                    seen.Add(ReadHttpHeader(fd));
                    WriteAll(fd, c.reply);
                    seen.Add(ReadHttpHeader(fd));
                    WriteAll(fd, "HTTP/1.0 200 Connection established\r\n\r\nhello");
                }});
        TunnelClient client;
        ASSERT_EQ(client.Open(proxy.Port(), HttpProxy, 7777, true, "user", "Password"), Completed) << c.name;
        EXPECT_EQ(client.ReceiveBytes(5), QByteArray("hello")) << c.name;

        const QByteArray negotiate = seen.At(0);
        EXPECT_TRUE(negotiate.startsWith("CONNECT 127.0.0.1:7777 HTTP/1.1\r\nHost: 127.0.0.1:7777\r\n"))
            << c.name;
        EXPECT_TRUE(negotiate.endsWith("\r\nConnection: Keep-Alive\r\n\r\n")) << c.name;
        // Thirty-two bytes: signature 8, message type 4, flags 4, and two empty descriptors of 8
        // each, so no domain or workstation name is given away.
        EXPECT_EQ(AuthorizationOf(negotiate).toHex(),
            QByteArray("4e544c4d5353500001000000"
                       "03b20000"
                       "00000000000000000000000000000000"));

        const QByteArray answer = seen.At(1);
        EXPECT_TRUE(answer.startsWith("CONNECT 127.0.0.1:7777 HTTP/1.0\r\nHost: 127.0.0.1:7777\r\n"))
            << c.name;
        const QByteArray type3 = AuthorizationOf(answer);
        const int u = 8; // "user" in UTF-16LE
        // A 64-byte header, the user name and two 24-byte responses: 64 + 8 + 24 + 24 = 120. The
        // LM response therefore starts at 72 and the NT response at 96, as checked below.
        ASSERT_EQ(type3.size(), 112 + u) << c.name;
        EXPECT_TRUE(type3.startsWith(QByteArray("NTLMSSP\0\x03\0\0\0", 12)));
        EXPECT_EQ(qFromLittleEndian<uint32_t>(type3.constData() + 60), 0x00008201u);
        const Field lm = FieldAt(type3, 12), nt = FieldAt(type3, 20), user = FieldAt(type3, 36);
        EXPECT_EQ(lm.length, 24);
        EXPECT_EQ(lm.offset, 64u + u);
        EXPECT_EQ(nt.length, 24);
        EXPECT_EQ(nt.offset, 88u + u);
        EXPECT_EQ(user.length, u);
        EXPECT_EQ(type3.mid(user.offset, u), QByteArray("u\0s\0e\0r\0", 8));
        const QByteArray ntResponse = type3.mid(nt.offset, 24);
        // Challenge and password are fixed and nothing random enters the response, so its bytes
        // can be compared with a constant.
        EXPECT_EQ(ntResponse.toHex(), QByteArray("67c43011f30298a2ad35ece64f16331c44bdbed927841f94"));
        EXPECT_EQ(type3.mid(lm.offset, 24), ntResponse); // no LM hash on the wire
    }
}

TEST(ProxyTunnel, HttpNtlmWithoutAChallengeFails)
{
    ScriptedPeer proxy({[](int fd) {
                            ReadHttpHeader(fd);
                            WriteAll(fd, "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\n\r\n");
                        },
        [](int fd) {
            ReadHttpHeader(fd);
            // The second answer offers another scheme and no challenge. The client must end with
            // an authentication failure and not fall back to Basic with the same credentials.
            WriteAll(fd, "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic\r\n\r\n");
            ReadExactly(fd, 1, 500);
        }});
    TunnelClient client;
    EXPECT_EQ(client.Open(proxy.Port(), HttpProxy, 7777, true, "user", "pw"), AuthenticationFailed);
}

// --- Real proxies ------------------------------------------------------------------------------------

TEST(ProxyTunnel, ThroughMicrosocksWithUserAndPassword)
{
    EchoServer echo;
    ProxyProcess proxy;
    if (!proxy.Available(QStringLiteral("microsocks")))
        GTEST_SKIP() << "microsocks is not installed";
    const int port = UnusedPort();
    ASSERT_TRUE(proxy.Start(QStringLiteral("microsocks"),
        {"-i", "127.0.0.1", "-p", QString::number(port), "-u", "bob", "-P", "hunter2"}, port));

    TunnelClient client;
    ASSERT_EQ(client.Open(port, Socks5Proxy, echo.Port(), true, "bob", "hunter2"), Completed);
    // More than the echo server's 65536-byte buffer, so the data cannot pass in a single read and
    // write.
    EXPECT_TRUE(client.Echoes(QByteArray(100000, 'm')));

    // The echo server handles one connection at a time and client still holds it. That is enough
    // here, as these two are turned away by the proxy; another client that is to echo would have
    // to wait for the first to close.
    TunnelClient wrong;
    EXPECT_EQ(wrong.Open(port, Socks5Proxy, echo.Port(), true, "bob", "wrong"), AuthenticationFailed);
    TunnelClient without;
    EXPECT_EQ(without.Open(port, Socks5Proxy, echo.Port()), AuthenticationFailed);
}

TEST(ProxyTunnel, ThroughDanteWithSocks4)
{
    EchoServer echo;
    ProxyProcess proxy;
    if (!proxy.Available(QStringLiteral("danted")))
        GTEST_SKIP() << "danted is not installed";
    const int port = UnusedPort();
    // danted listens on the internal address and connects out from the external one; both are
    // loopback because the echo server is there too. The methods are none since SOCKS4 has no
    // password exchange.
    const QString config = proxy.WriteConfig(QStringLiteral("danted.conf"),
        "logoutput: stderr\n"
        "internal: 127.0.0.1 port = "
            + QByteArray::number(port)
            + "\n"
              "external: 127.0.0.1\n"
              "socksmethod: none\n"
              "clientmethod: none\n"
              "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
              "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 protocol: tcp }\n");
    // The pid file goes to the proxy's own folder, so the run needs no write access to a system
    // directory.
    ASSERT_TRUE(proxy.Start(
        QStringLiteral("danted"), {"-f", config, "-N", "1", "-p", proxy.Folder() + "/danted.pid"}, port))
        << proxy.Output().constData();

    TunnelClient client;
    ASSERT_EQ(client.Open(port, Socks4Proxy, echo.Port()), Completed);
    EXPECT_TRUE(client.Echoes(QByteArray(100000, 'd')));
}

TEST(ProxyTunnel, ThroughTinyproxyWithBasicAuthentication)
{
    EchoServer echo;
    ProxyProcess proxy;
    if (!proxy.Available(QStringLiteral("tinyproxy")))
        GTEST_SKIP() << "tinyproxy is not installed";
    const int port = UnusedPort();
    // There is no ConnectPort line, which leaves CONNECT open to every port. The echo server needs
    // that, as the kernel picks its port.
    const QString config = proxy.WriteConfig(QStringLiteral("tinyproxy.conf"),
        "Port " + QByteArray::number(port)
            + "\n"
              "Listen 127.0.0.1\n"
              "Timeout 30\n"
              "MaxClients 8\n"
              "BasicAuth alice s3cret\n"
              "LogLevel Critical\n"
              "PidFile \""
            + proxy.Folder().toUtf8() + "/tinyproxy.pid\"\n");
    ASSERT_TRUE(proxy.Start(QStringLiteral("tinyproxy"), {"-d", "-c", config}, port))
        << proxy.Output().constData();

    TunnelClient client;
    ASSERT_EQ(client.Open(port, HttpProxy, echo.Port(), true, "alice", "s3cret"), Completed);
    EXPECT_TRUE(client.Echoes(QByteArray(100000, 't')));

    // Wrong credentials get as far as a second request, whose refusal counts as a bad response.
    // With authentication switched off the first 407 already ends the attempt, hence the different
    // result below.
    TunnelClient wrong;
    EXPECT_EQ(wrong.Open(port, HttpProxy, echo.Port(), true, "alice", "guess"), BadResponse);
    TunnelClient switchedOff;
    EXPECT_EQ(switchedOff.Open(port, HttpProxy, echo.Port(), false, "alice", "s3cret"), AuthenticationFailed);
}
