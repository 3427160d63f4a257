/*
 * Runs the client's TLS layer against local peers: handshake, data transfer, checks of the
 * certificate's authority and names, cancelling, timeouts and error texts. A TCP connection comes
 * first, then a context is given its trusted authority and perhaps a server name, then SslConnect
 * runs the handshake, and a successful connection is attached to the socket, which from then on
 * carries its data over TLS. Failures show as a zero or null result, with the reason read
 * afterwards through SslGetError and SslErrorText. Blocking calls ask a cancel source as they
 * wait.
 */
#include "connection/cancelable_socket.h"
#include "connection/connection_handshake.h"
#include "connection/transport_result.h"
#include "platform/ssl_facade.h"
#include "tests/support/event_pump.h"
#include "tls_peer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace loopback;
using namespace std::chrono;
using namespace TransportResult;

namespace {

// A client end for one connection. Connect creates a context without freeing an earlier one, so
// call it once per object.
struct TlsClient
{
    CancelFlag cancel;
    CCancelableSocket socket;
    SslContext* context = nullptr;

    TlsClient() { socket.SetCancelSource(&cancel); }
    // The socket goes first, because the TLS connection attached to it was made from this context.
    ~TlsClient()
    {
        socket.Close();
        SslDestroyCtx(context);
    }

    // Connects over TCP and runs the handshake trusting caPem (and, when given, expecting the
    // certificate to name serverName); returns the facade's result.
    int Connect(int port, const QByteArray& caPem, const QByteArray& serverName = {})
    {
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns int.
        EXPECT_EQ(socket.Create(0, 1, 1), Completed);
        EXPECT_EQ(socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), port), Completed);
        context = SslCreateCtx(SslClientContextType);
        EXPECT_NE(context, nullptr);
        EXPECT_NE(SslSetCtx(context, SslSetting::CertificateAuthorityPem, caPem), 0);
        // Without a name only the authority is checked, so a test that is not about names can
        // leave it out.
        if (!serverName.isEmpty()) {
            EXPECT_NE(SslSetCtx(context, SslSetting::ServerName, serverName), 0);
        }
        SslConnection* connection = nullptr;
        // The socket's own cancel source is not asked during the handshake, so the flag is passed
        // again as a callback.
        const int rc
            = SslConnect(context, socket.GetHandle(), &connection, [this] { return cancel.IsCanceled(); });
        // From here on the socket sends and receives through the connection; after a failed
        // handshake there is nothing to attach.
        if (rc)
            socket.AttachSsl(connection);
        return rc;
    }
};

} // namespace

TEST(SslTransport, TheRightAuthorityConnectsAndCarriesData)
{
    TestAuthorities authorities;
    TlsEchoServer server(authorities);
    TlsClient client;
    ASSERT_NE(client.Connect(server.Port(), authorities.CaPem()), 0) << qPrintable(SslErrorText());
    EXPECT_TRUE(client.socket.IsSslActive());

    // The pattern repeats every 251 bytes, a prime, so that pieces lost or swapped at power-of-two
    // sizes would not match by chance.
    QByteArray data(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    // One thread per connection, as in the client: a TLS connection is never used by two at once.
    QByteArray back(data.size(), '\0');
    // Larger than the 16 KiB a TLS record can hold, so each piece spans several records. The
    // 307,200 bytes make seven full pieces and a last one of 27,200.
    constexpr qsizetype Piece = 40000;
    for (qsizetype at = 0; at < data.size(); at += Piece) {
        const qsizetype n = std::min(Piece, data.size() - at);
        ASSERT_EQ(client.socket.Send(data.constData() + at, n), Completed);
        // Each piece is read back before the next is sent, so echoed data cannot pile up and block
        // both ends.
        ASSERT_EQ(client.socket.Receive(back.data() + at, n), Completed);
    }
    EXPECT_TRUE(back == data);

    EXPECT_EQ(client.socket.SendString(QStringLiteral("ping")), Completed);
    EXPECT_TRUE(client.socket.IsConnectionAlive());
    QString text;
    EXPECT_EQ(client.socket.ReceiveString(text), Completed);
    EXPECT_EQ(text, QStringLiteral("ping"));
}

TEST(SslTransport, AnAuthorityThatDidNotSignTheServerIsRefused)
{
    TestAuthorities authorities;
    TlsEchoServer server(authorities);
    TlsClient client;
    EXPECT_EQ(client.Connect(server.Port(), authorities.OtherCaPem(), "localhost"), 0);
    EXPECT_EQ(SslGetError(), 20009u);
    // An unknown authority and a wrong name share the code 20009; this call is what tells them
    // apart.
    EXPECT_FALSE(SslLastHandshakeNamedAnotherServer());
    EXPECT_EQ(SslErrorText(), QStringLiteral("Failed to connect to server through SSL secure port."));
}

// The trusted authority signing a certificate is not enough: it must name the server as the user named
// it, by host name or by address.
TEST(SslTransport, CertificateMustNameTheServer)
{
    struct Row
    {
        const char* certificateNames;
        const char* serverName;
        bool accepted;
    };
    for (const Row& row : {Row {"DNS:localhost,IP:127.0.0.1", "localhost", true},
             Row {"DNS:localhost,IP:127.0.0.1", "127.0.0.1", true},
             Row {"DNS:*.example.test", "vault.example.test", true},
             Row {"DNS:other.example.test", "localhost", false},
             Row {"DNS:other.example.test", "127.0.0.1", false}, Row {"DNS:localhost", "127.0.0.1", false},
             Row {"IP:127.0.0.2", "127.0.0.1", false},
             Row {"DNS:*.example.test", "a.vault.example.test", false}}) {
        SCOPED_TRACE(std::string(row.certificateNames) + " for " + row.serverName);
        TestAuthorities authorities(row.certificateNames);
        TlsEchoServer server(authorities);
        TlsClient client;
        const int rc = client.Connect(server.Port(), authorities.CaPem(), row.serverName);
        EXPECT_EQ(rc != 0, row.accepted) << qPrintable(SslErrorText());
        if (!row.accepted) {
            EXPECT_EQ(SslGetError(), 20009u);
            EXPECT_TRUE(SslLastHandshakeNamedAnotherServer());
        }
    }
}

// The connection layer says which name the certificate failed to carry.
TEST(SslTransport, StartingTlsForAServerTheCertificateDoesNotNameSaysSo)
{
    TestAuthorities authorities("DNS:other.example.test");
    TlsEchoServer server(authorities);
    QTemporaryDir folder;
    const QString caFile = folder.filePath(QStringLiteral("ca.pem"));
    QFile file(caFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(authorities.CaPem());
    // Closed before the handshake, so that the certificate is fully written when the file is
    // opened by its path.
    file.close();
    CancelFlag cancel;
    CCancelableSocket socket;
    socket.SetCancelSource(&cancel);
    ASSERT_EQ(socket.Create(0, 1, 1), Completed);
    ASSERT_EQ(socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), server.Port()), Completed);
    SslContextPtr context;
    QString message;
    EXPECT_EQ(ConnectionHandshake::StartClientSsl(
                  socket, caFile, QStringLiteral("127.0.0.1"), [] { return false; }, context, message),
        20009);
    // A failed start hands no context to the caller.
    EXPECT_EQ(context, nullptr);
    // The specific reason comes first and the general text for 20009 follows it.
    EXPECT_EQ(message,
        QStringLiteral("The server's certificate is not for 127.0.0.1. ")
            + QStringLiteral("Failed to connect to server through SSL secure port."));
    socket.Close();
}

TEST(SslTransport, NoAuthorityMeansNoTrust)
{
    TestAuthorities authorities;
    TlsEchoServer server(authorities);
    CCancelableSocket socket;
    ASSERT_EQ(socket.Create(0, 1, 1), Completed);
    ASSERT_EQ(socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), server.Port()), Completed);
    SslContext* context = SslCreateCtx(SslClientContextType);
    // Text that is no certificate is refused and leaves the context without an authority. The
    // handshake below must then fail instead of accepting the server unchecked.
    EXPECT_EQ(SslSetCtx(context, SslSetting::CertificateAuthorityPem, QByteArray("not a certificate")), 0);
    SslConnection* connection = nullptr;
    EXPECT_EQ(SslConnect(context, socket.GetHandle(), &connection), 0);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(SslGetError(), 20009u);
    SslDestroyCtx(context);
}

TEST(SslTransport, CancelEndsABlockedReceiveWithinOneRound)
{
    TestAuthorities authorities;
    TlsEchoServer server(authorities, false);
    TlsClient client;
    ASSERT_NE(client.Connect(server.Port(), authorities.CaPem()), 0);
    // The handshake asks the flag too, so the count is taken after it and only the receive's
    // questions are added.
    const int askedBefore = client.cancel.Asked();
    int askedWhenSet = 0;
    PeerThread canceller([&] {
        // Asked twice more: the receive is waiting, one round behind it.
        EXPECT_TRUE(WaitUntil([&] { return client.cancel.Asked() >= askedBefore + 2; }));
        client.cancel.Set();
        // Read after Set, so a question asked between the two lines is already counted and does
        // not use up the one allowed below.
        askedWhenSet = client.cancel.Asked();
    });
    char buffer[8];
    EXPECT_EQ(client.socket.Receive(buffer, sizeof buffer), Canceled);
    // Joined before askedWhenSet is read, since the other thread writes it.
    canceller.Join();
    // The first question after Set has to end the receive; a second would mean that it went on
    // waiting.
    EXPECT_LE(client.cancel.Asked(), askedWhenSet + 1) << "a round went by after the cancel";
}

TEST(SslTransport, HandshakeWithASilentPeerTimesOutOrCancels)
{
    // Accepts TCP connections but does not answer the handshake, so SslConnect can end only by its
    // time limit or by a cancel.
    Listener silent;
    CancelFlag cancel;
    CCancelableSocket socket;
    ASSERT_EQ(socket.Create(0, 1, 1), Completed);
    ASSERT_EQ(socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), silent.Port()), Completed);
    SslContext* context = SslCreateCtx(SslClientContextType);
    SslConnection* connection = nullptr;
    // An empty callback leaves the limit, given as 2, as the only way out.
    EXPECT_EQ(SslConnect(context, socket.GetHandle(), &connection, {}, 2), 0);
    EXPECT_EQ(SslGetError(), 20002u);
    EXPECT_EQ(SslErrorText(), QStringLiteral("Time out."));

    // Set before the handshake begins. The result is then 20009, not the 20002 of a timeout.
    cancel.Set();
    // A new socket, because the first one already carries the start of an abandoned handshake. The
    // context can serve both.
    CCancelableSocket second;
    ASSERT_EQ(second.Create(0, 1, 1), Completed);
    ASSERT_EQ(second.ConnectWithTimeout(QStringLiteral("127.0.0.1"), silent.Port()), Completed);
    EXPECT_EQ(SslConnect(context, second.GetHandle(), &connection, [&] { return cancel.IsCanceled(); }), 0);
    EXPECT_EQ(SslGetError(), 20009u);
    SslDestroyCtx(context);
}

TEST(SslTransport, PeerThatClosesGivesSocketClosed)
{
    TestAuthorities authorities;
    // Held by pointer so that the server can be ended in the middle of the test.
    std::unique_ptr<TlsEchoServer> server = std::make_unique<TlsEchoServer>(authorities);
    TlsClient client;
    ASSERT_NE(client.Connect(server->Port(), authorities.CaPem()), 0);
    server.reset(); // the server thread frees its end
    char buffer[4];
    // The peer's end is reported as a closed socket, the same result a plain connection gives.
    EXPECT_EQ(client.socket.Receive(buffer, sizeof buffer), SocketClosed)
        << qPrintable(client.socket.GetErrorText());
}

TEST(SslTransport, ErrorTextsAndBadHandles)
{
    // 7 is no known context type. The result is null, and the code and text describe that failure
    // until another one replaces them.
    EXPECT_EQ(SslCreateCtx(7), nullptr);
    EXPECT_EQ(SslGetError(), 20008u);
    EXPECT_EQ(SslErrorText(), QStringLiteral("Invalid type of CTX "));
    char byte = 0;
    // Sending fails with -1, not with the 0 that SslConnect and SslSetCtx return on failure.
    EXPECT_EQ(SslSend(nullptr, &byte, 1), -1);
    EXPECT_EQ(SslGetError(), 20007u);
    // With a code given, the text is looked up directly and no failure has to come before it.
    EXPECT_EQ(SslErrorText(20013),
        QStringLiteral("When trying to read data from buffer which is empty, return immediately when SOCKET "
                       "processes in non-block way."));
    EXPECT_EQ(SslErrorText(20099), QStringLiteral("Failed to create kernel object."));
    EXPECT_EQ(SslErrorText(20100), QStringLiteral("An unspecified SSL error occurred."));
    // 20100 has a text of its own, close to but not the same as the one expected for 20050.
    EXPECT_EQ(SslErrorText(20050), QStringLiteral("Unspecified SSL error."));
}
