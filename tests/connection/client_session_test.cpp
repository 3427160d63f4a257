/*
 * Runs a client session against a test server and checks both sides: the result, message and state
 * the client reports, and the handshakes and commands the server recorded. A test usually starts a
 * server in one transport mode, connects or opens a session, and then makes requests or breaks
 * something on purpose. The fixture's settings store carries state from one connect to the next,
 * such as the pinned certificate authority and the transport key. The SSL tests build on that pin,
 * answering the session's trust questions through its trustAnswer and downgradeAnswer fields. The
 * proxy tests need external proxy programs and are skipped where these are not installed.
 */
#include "connection/certificate_fingerprint.h"
#include "connection/client_session.h"
#include "connection/transport_result.h"
#include "foundation/registry_helpers.h"
#include "loopback.h"
#include "platform/ssl_facade.h"
#include "proxy_processes.h"
#include "scripted_peer.h"
#include "session_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <thread>

namespace {

using testserver::Fault;
using testserver::ServerOptions;

class ClientSessionTest : public SessionFixture
{ };

// The parameter is the transport mode, so the whole sequence below is held to the same results in
// each of them.
class ClientSessionModeTest : public SessionFixtureWithParam<int>
{ };

// The whole road in each transport mode: connect, log in, select, list a project, read an item's details.
TEST_P(ClientSessionModeTest, ConnectsLogsInSelectsAndReads)
{
    const int mode = GetParam();
    StartServer(mode);
    const ConnectOutcome c = Connect();
    ASSERT_EQ(c.result, 0) << c.message.toStdString();
    EXPECT_EQ(c.message, QStringLiteral("Completed"));
    EXPECT_EQ(c.transportMode, mode);
    EXPECT_EQ(c.cancelled, 0);
    EXPECT_EQ(c.identity1, QStringLiteral("KSTEST-SERVER"));
    EXPECT_EQ(c.identity2, QStringLiteral("{6E1F0C52-2B4D-4C11-9A3E-1D7F5A0B9C42}"));
    EXPECT_EQ(c.userKeyRequired, mode == Protocol::Blowfish ? 1 : 0);

    const auto handshakes = WaitForHandshakes(1);
    // An assertion that ends the test, since the lines below index the first handshake.
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0].handshakeValue, Protocol::HandshakeValue);
    EXPECT_EQ(handshakes[0].version, QStringLiteral("4"));
    EXPECT_EQ(handshakes[0].kind, 1);
    EXPECT_EQ(handshakes[0].connectValue, 0u);
    // Only in SSL mode does the client send this field: 1 asks for the authority text, and -1
    // stands for no request. HaveCaFileSkipsTheAuthorityText covers the value 0.
    EXPECT_EQ(handshakes[0].caRequest, mode == Protocol::Ssl ? 1 : -1);

    CRepositoryInfoArray repositories;
    QString message;
    ASSERT_EQ(
        Login(QStringLiteral("admin"), QStringLiteral("admin"), SampleKey(), &message, &repositories), 0)
        << message.toStdString();
    EXPECT_TRUE(Session().IsLoggedIn());
    ASSERT_EQ(repositories.size(), 1u);
    EXPECT_EQ(repositories[0].name, QStringLiteral("Sample"));
    // The first command after the handshake is the login, and its number depends on the mode: 48
    // under Blowfish, 2 otherwise.
    EXPECT_EQ(Server().ReceivedCommands().front(), mode == Protocol::Blowfish ? 48 : 2);

    QStringList extensions;
    QStringList excluded;
    ASSERT_EQ(Select(QStringLiteral("Sample"), 1, &extensions, &excluded), 0);
    EXPECT_EQ(extensions, (QStringList {"txt", "cpp", "h"}));
    EXPECT_EQ(excluded, (QStringList {"*.obj", "*.exe"}));
    EXPECT_EQ(Session().GetRepositoryName(), QStringLiteral("Sample"));

    CServerItemInfoArray items;
    // The outputs start at -1, a value the call does not give here, so one left unset fails the
    // checks below.
    int exists = -1;
    int deleted = -1;
    int cancelled = -1;
    ASSERT_EQ(Session().GetSubItems(QStringLiteral("$/Sample"), 0, false, false, false, items, exists,
                  deleted, cancelled, message),
        0)
        << message.toStdString();
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(deleted, 0);
    ASSERT_GE(items.size(), 3u);
    // The first entry is the folder that was asked for, and its contents come after it.
    EXPECT_EQ(items[0].name, QStringLiteral("Sample"));

    int mergeable = -1;
    uint64_t version = 0;
    uint64_t date = 0;
    uint64_t size = 0;
    QString comment;
    ASSERT_EQ(Session().GetFileGeneralInfo(QStringLiteral("$/Docs/guide.txt"), 0, false, mergeable, version,
                  date, size, comment, cancelled, message),
        0);
    EXPECT_EQ(version, 2u);
    // Worked out from the text, with each line end counted as two bytes: 13 + 2 + 19 + 2 makes 36.
    EXPECT_EQ(size, uint64_t(QByteArray("Second draft.\r\nWith a second line.\r\n").size()));
    EXPECT_EQ(comment, QStringLiteral("Expanded the guide"));
    EXPECT_EQ(date, testserver::FileTimeFromUtc(2024, 3, 2, 14, 0));
}

// The names rely on Plain being 0 and Blowfish 1; any other value is called Ssl. Test names may
// hold only letters, digits and underscores, so a new mode needs a name of that form here.
INSTANTIATE_TEST_SUITE_P(Modes, ClientSessionModeTest,
    ::testing::Values(int(Protocol::Plain), int(Protocol::Blowfish), int(Protocol::Ssl)),
    [](const auto& info) {
        return std::string(info.param == 0 ? "Plain" : info.param == 1 ? "Blowfish" : "Ssl");
    });

// What each handshake fault gives, and that none leaves the connection open.
struct HandshakeFault
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; each one
    // changes only the options it is handed.
    void (*configure)(ServerOptions&);
    int result;
    const char* message;
};

// The status refusal is the one case where the code and the text are the server's own, passed on
// unchanged. In the other cases the server merely misbehaves and the client picks both.
const HandshakeFault HandshakeFaults[] = {
    {"NonKeysteadPeer", [](ServerOptions& o) { o.handshakeAnswer = 0x48545450; }, 12001,
        "Connected to a non-Vortelian Brimvault Keystead server"},
    {"IncompatibleVersion", [](ServerOptions& o) { o.compatible = false; }, 12002,
        "This client is not compatible with the server. Please contact your system administrator."},
    {"StatusRefusal",
        [](ServerOptions& o) {
            o.handshakeStatus = 31;
            o.handshakeStatusMessage = QStringLiteral("The server allows no more connections.");
        },
        31, "The server allows no more connections."},
    {"UnknownTransportMode", [](ServerOptions& o) { o.transportMode = 3; }, 12004,
        "Error connecting to server"},
    {"ClosedDuringHandshake", [](ServerOptions& o) { o.handshakeCloseAfterBytes = 10; }, 11001,
        "Peer closed down the SOCKET connection"},
};

class HandshakeFaultTest : public SessionFixtureWithParam<HandshakeFault>
{ };

TEST_P(HandshakeFaultTest, FailsWithItsCodeAndClosesTheSocket)
{
    ServerOptions options;
    GetParam().configure(options);
    // The mode is taken from the options after the fault is applied, so the case with the unknown
    // mode 3 really starts the server with it.
    StartServer(options.transportMode, options);
    const ConnectOutcome c = Connect();
    EXPECT_EQ(c.result, GetParam().result);
    EXPECT_EQ(c.message, QString::fromLatin1(GetParam().message));
    EXPECT_FALSE(Session().IsConnected());
    // A failed handshake must not look like a cancel by the user.
    EXPECT_EQ(c.cancelled, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, HandshakeFaultTest, ::testing::ValuesIn(HandshakeFaults),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientSessionTest, NoServerListeningGivesTheConnectText)
{
    const loopback::RefusingPort refusing;
    const int port = refusing.Port();
    const ConnectOutcome c = Connect({}, nullptr, uint16_t(port));
    // The exact code is left open; what counts is that the connect fails and that the text names
    // the address, the port and the system's reason.
    EXPECT_NE(c.result, 0);
    EXPECT_EQ(c.message, QStringLiteral("Error connecting to: 127.0.0.1:%1 (Connection refused)").arg(port));
    EXPECT_FALSE(Session().IsConnected());
}

// A connect that replaces a logged-in connection starts logged out: the next request logs in again.
TEST_F(ClientSessionTest, NewConnectionIsNotLoggedIn)
{
    StartServer(Protocol::Plain);
    OpenSession();
    ASSERT_TRUE(Session().IsLoggedIn());
    ASSERT_EQ(Connect().result, 0);
    EXPECT_FALSE(Session().IsLoggedIn());
    // Clears the commands of the first login, so the list checked below holds only what the new
    // connection causes.
    Server().ClearRecords();
    int cancelled = 0;
    QString message;
    int rights = 0;
    int second = 0;
    ASSERT_EQ(Session().GetItemAccessRights(
                  QStringLiteral("$/Sample"), 0, false, rights, second, cancelled, message),
        0);
    // Command 2 comes first, the plain-mode login also seen in the mode test: the session logged
    // in again by itself before it asked for the rights.
    EXPECT_EQ(Commands(), (std::vector<int32_t> {2, 521, 96}));
}

TEST_F(ClientSessionTest, ConnectWhileARequestRunsIsBusy)
{
    StartServer(Protocol::Plain);
    OpenSession();
    // Holds back the reply to command 115, so that the request in the other thread is still
    // running when the second connect is tried.
    Server().InjectFault(Fault::DelayReply(115, 1500));
    std::thread slow([this]() {
        int exists = 0;
        int cancelled = 0;
        QString message;
        Session().ItemExists(QStringLiteral("$/Sample"), 0, false, exists, cancelled, message);
    });
    // Without this wait the connect could get in before the request has started and would then not
    // find the session busy.
    while (!Session().IsBusy())
        std::this_thread::yield();
    const ConnectOutcome c = Connect();
    // Joined before the checks, so the request and its use of the session are over whatever they
    // find.
    slow.join();
    EXPECT_EQ(c.result, 12006);
    EXPECT_EQ(c.message, QStringLiteral("The system is busy. Please try it later."));
    // Still the one handshake of OpenSession: the busy connect was turned away before it reached
    // the server.
    EXPECT_EQ(Server().Handshakes().size(), 1u);
}

// The built-in transport key is a setting: a server with another key is reached when the setting names it.
TEST_F(ClientSessionTest, TransportKeyComesFromTheSettings)
{
    ServerOptions options;
    options.transportKey = QByteArray("OtherTransport16");
    StartServer(Protocol::Blowfish, options);
    StreamKey builtIn {};
    std::copy(Protocol::DefaultTransportKey, Protocol::DefaultTransportKey + 16, builtIn.begin());
    // Nothing has been stored yet, so the session falls back to the built-in key.
    EXPECT_EQ(Session().ReadTransportKey(), builtIn);
    // The stored text has sixteen characters, one for each byte of the key, and equals the key the
    // server was started with.
    ASSERT_TRUE(RegWriteString(SettingsStore(), ExplorerSettingsKey, QStringLiteral("Transport Key"),
        QStringLiteral("OtherTransport16")));
    OpenSession();

    // A value that cannot be a key leaves the built-in one in force.
    ASSERT_TRUE(RegWriteString(
        SettingsStore(), ExplorerSettingsKey, QStringLiteral("Transport Key"), QStringLiteral("short")));
    // Five characters cannot fill a sixteen-byte key. The unusable value also replaced the good
    // one in the store, so the answer is the built-in key and not the last one that worked.
    EXPECT_EQ(Session().ReadTransportKey(), builtIn);
}

TEST_F(ClientSessionTest, TransferParametersFollowTheConnectionType)
{
    struct Row
    {
        int mode, workers;
        uint64_t package, big;
        int flag;
    };
    // Mode 0 has one worker and no sizes. Mode 1 uses packages of 1 MiB and mode 2 of 256 KiB, and
    // in both the second size is half the package: 524288 and 131072.
    for (const Row& row :
        {Row {0, 1, 0, 0, 0}, Row {1, 5, 1048576, 524288, 1}, Row {2, 5, 262144, 131072, 1}}) {
        Session().SetTransferMode(row.mode);
        int workers = -1;
        // Starts at 7 rather than 0, because mode 0 is expected to write zeros and an untouched
        // zero would pass unnoticed.
        uint64_t package = 7;
        uint64_t big = 7;
        int flag1 = -1;
        int flag2 = -1;
        Session().GetTransferParameters(workers, package, big, flag1, flag2);
        EXPECT_EQ(workers, row.workers);
        EXPECT_EQ(package, row.package);
        EXPECT_EQ(big, row.big);
        EXPECT_EQ(flag1, row.flag);
        EXPECT_EQ(flag2, row.flag);
    }
    // An unknown mode writes nothing: the caller's 42 is still there afterwards, so callers have
    // to set their own defaults first.
    Session().SetTransferMode(9);
    int workers = 42;
    uint64_t package = 42;
    uint64_t big = 42;
    int flag1 = 42;
    int flag2 = 42;
    Session().GetTransferParameters(workers, package, big, flag1, flag2);
    EXPECT_EQ(workers, 42);
    EXPECT_EQ(package, 42u);
}

TEST_F(ClientSessionTest, WrongProxyPasswordIsRefused)
{
    loopback::ProxyProcess proxy;
    const int port = loopback::UnusedPort();
    if (!proxy.Available(QStringLiteral("microsocks")))
        GTEST_SKIP() << "microsocks is not installed";
    ASSERT_TRUE(proxy.Start(QStringLiteral("microsocks"),
        {"-i", "127.0.0.1", "-p", QString::number(port), "-u", "bob", "-P", "hunter2"}, port));
    StartServer(Protocol::Plain);
    // The fields are type, port, use of authentication, user and password. Type 2 is SOCKS5, and
    // only the password differs from what the proxy was started with.
    const ConnectOutcome c = Connect({2, uint16_t(port), 1, QStringLiteral("bob"), QStringLiteral("wrong")});
    // The proxy's refusal has a code of its own, apart from that of a server that cannot be
    // reached.
    EXPECT_EQ(c.result, 11304);
    EXPECT_EQ(c.message, QStringLiteral("Proxy server authentication failed"));
    EXPECT_FALSE(Session().IsConnected());
}

// --- certificate authority of SSL servers

class SslAuthorityTest : public SessionFixture
{
protected:
    // Looks up the fingerprint stored for the current server under its address and port, and gives
    // an empty text if there is none.
    QString Pinned()
    {
        QString value;
        RegReadString(SettingsStore(),
            ExplorerSettingsKey + QStringLiteral("\\Trusted Certificate Authorities"),
            QStringLiteral("127.0.0.1:%1").arg(Port()), value, QString());
        return value;
    }
    // Needs a started server, because the port is part of the name the value is stored under. A
    // failed write only ends this helper, as a fatal assertion returns from the function it stands
    // in.
    void Pin(const QString& fingerprint)
    {
        ASSERT_TRUE(RegWriteString(SettingsStore(),
            ExplorerSettingsKey + QStringLiteral("\\Trusted Certificate Authorities"),
            QStringLiteral("127.0.0.1:%1").arg(Port()), fingerprint));
    }
};

TEST_F(SslAuthorityTest, FirstUseAsksWithTheFingerprintAndPinsIt)
{
    StartServer(Protocol::Ssl);
    const QString fingerprint = CertificateFingerprint(Server().CaPem());
    // A fingerprint is 32 bytes, each written as two hex digits, with a separator between
    // neighbours: 64 + 31 makes 95 characters.
    ASSERT_EQ(fingerprint.size(), 32 * 3 - 1);

    ASSERT_EQ(Connect().result, 0);
    EXPECT_EQ(Session().questions, 1);
    EXPECT_EQ(Session().askedFingerprint, fingerprint);
    EXPECT_TRUE(Session().askedPrevious.isEmpty());
    EXPECT_EQ(Session().askedPort, Port());
    EXPECT_EQ(Pinned(), fingerprint);

    // The CA file is where transfer connections find it, with the authority's text.
    QFile file(Session().GetCaFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), Server().CaPem());

    ASSERT_EQ(Connect().result, 0);
    // The second connect finds the pin equal to the server's authority, so the count of questions
    // stays at 1.
    EXPECT_EQ(Session().questions, 1);
}

// Only the first certificate of the authority text is pinned and trusted.
TEST_F(SslAuthorityTest, OnlyTheFirstCertificateOfTheTextIsTrusted)
{
    StartServer(Protocol::Ssl);
    // Copied before the next StartServer replaces the server, which comes with a different
    // authority.
    const QByteArray first = Server().CaPem();
    StartServer(Protocol::Ssl);
    const QByteArray both = first + Server().CaPem();
    const auto authority = FirstCertificateAuthority(both);
    ASSERT_TRUE(authority.has_value());
    EXPECT_EQ(authority->fingerprint, CertificateFingerprint(first));
    // The extracted text is compared by fingerprint, so differences in line breaks or padding
    // around the certificate do not matter.
    EXPECT_EQ(CertificateFingerprint(authority->pem), CertificateFingerprint(first));
    EXPECT_FALSE(FirstCertificateAuthority("no certificate here").has_value());
}

TEST_F(SslAuthorityTest, RefusedOnFirstUseConnectsNot)
{
    StartServer(Protocol::Ssl);
    Session().trustAnswer = 0;
    const ConnectOutcome c = Connect();
    EXPECT_EQ(c.result, 1);
    EXPECT_TRUE(c.message.contains(QStringLiteral("was not accepted"))) << c.message.toStdString();
    EXPECT_FALSE(Session().IsConnected());
    // A refusal stores nothing, so the server counts as unknown afterwards.
    EXPECT_TRUE(Pinned().isEmpty());
}

TEST_F(SslAuthorityTest, ChangedAuthorityIsRefusedUnlessAccepted)
{
    StartServer(Protocol::Ssl);
    // Much shorter than a real fingerprint of 95 characters, so it cannot match the server's by
    // chance.
    const QString old = QStringLiteral("00:11:22:33");
    Pin(old);
    Session().trustAnswer = 0;
    const ConnectOutcome refused = Connect();
    EXPECT_EQ(refused.result, 1);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("has changed"))) << refused.message.toStdString();
    EXPECT_EQ(Session().askedPrevious, old);
    EXPECT_FALSE(Session().IsConnected());
    // A refusal must leave the old pin in place; otherwise the next connect would take the changed
    // authority as known, or as a first use. Only the accepted connect below overwrites it.
    EXPECT_EQ(Pinned(), old);

    Session().trustAnswer = 1;
    ASSERT_EQ(Connect().result, 0);
    EXPECT_EQ(Pinned(), CertificateFingerprint(Server().CaPem()));
}

// A server pinned as an SSL server that now picks plain or Blowfish mode gets no password unless the
// user accepts the connection without SSL; a server never pinned is not asked about.
class TransportDowngradeTest : public SslAuthorityTest, public ::testing::WithParamInterface<int>
{ };

TEST_P(TransportDowngradeTest, PinnedServerWithoutSslIsRefusedUnlessAccepted)
{
    StartServer(GetParam());
    ASSERT_EQ(Connect().result, 0);
    // Without a pin the server was never known to use SSL, so there is no downgrade to ask about.
    EXPECT_EQ(Session().downgradeQuestions, 0);

    Pin(QStringLiteral("00:11:22:33"));
    // From here on the server's record shows only what happens after the pin, which gives the
    // check for an empty command list its meaning.
    Server().ClearRecords();
    const ConnectOutcome refused = Connect();
    EXPECT_EQ(refused.result, 1);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("without SSL"))) << refused.message.toStdString();
    EXPECT_EQ(Session().downgradeQuestions, 1);
    EXPECT_EQ(Session().askedMode, GetParam());
    EXPECT_EQ(Session().askedPort, Port());
    EXPECT_FALSE(Session().IsConnected());
    // The login reconnects first and is refused the same way: the password never leaves.
    QString message;
    EXPECT_NE(Login(QStringLiteral("admin"), QStringLiteral("admin"), SampleKey(), &message), 0);
    EXPECT_TRUE(Commands().empty());

    Session().downgradeAnswer = 1;
    ASSERT_EQ(Connect().result, 0);
    ASSERT_EQ(Login(), 0);
    // Accepting a connection without SSL does not touch the pin, so the server is still known as
    // an SSL server.
    EXPECT_EQ(Pinned(), QStringLiteral("00:11:22:33"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TransportDowngradeTest, ::testing::Values(Protocol::Plain, Protocol::Blowfish));

TEST_F(SslAuthorityTest, HaveCaFileSkipsTheAuthorityText)
{
    StartServer(Protocol::Ssl);
    ASSERT_EQ(Connect().result, 0);
    // Tells the connect that the CA file is already there, as it is after the first one. It goes
    // in by pointer, so leaving it out differs from passing 0.
    const int have = 1;
    const ConnectOutcome again = Connect({}, &have);
    ASSERT_EQ(again.result, 0) << again.message.toStdString();
    const auto handshakes = WaitForHandshakes(2);
    ASSERT_EQ(handshakes.size(), 2u);
    EXPECT_EQ(handshakes[1].caRequest, 0);
    // The login works over TLS although no authority text was sent, so the file written by the
    // first connect was enough.
    ASSERT_EQ(Login(), 0);
}

// A cancel while the client waits for the authority text ends the connect as a cancel, not as a failure.
TEST_F(ClientSessionTest, CancelWhileWaitingForTheAuthorityTextIsACancel)
{
    // Both flags are shared between threads: the peer sets the first to release the canceller, and
    // the test sets the second to release the peer.
    std::atomic<bool> askedForAuthority {false};
    std::atomic<bool> done {false};
    const auto netInt = [](int32_t v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    const auto rawInt = [](int32_t v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // The length in bytes goes first, twice the number of UTF-16 units, then the units as they lie
    // in memory. On a little-endian machine "S1" becomes 00000004 53003100.
    const auto text = [&](const QString& t) {
        return netInt(int32_t(t.size() * 2))
            + QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    };
    loopback::ScriptedPeer peer({[&](int fd) {
        loopback::WriteAll(fd, loopback::ReadExactly(fd, 4)); // the handshake value back
        loopback::ReadExactly(fd, 4 + 2); // version "4"
        loopback::WriteAll(fd, rawInt(1));
        loopback::ReadExactly(fd, 4 + 4 + 4); // kind, connect value, empty connect text
        // The order and byte order of these fields must match the client's reads, since nothing on
        // the wire marks where one ends. The SSL mode in the middle is what makes the client go on
        // to ask for the authority text.
        loopback::WriteAll(fd,
            netInt(0) + text(QStringLiteral("Completed")) + netInt(0) + rawInt(0) + netInt(Protocol::Ssl)
                + netInt(0) + text(QStringLiteral("S1")) + text(QStringLiteral("S2")) + rawInt(0));
        loopback::ReadExactly(fd, 4); // asks for the authority text, which never comes
        askedForAuthority = true;
        // Keeps the script running, so that the client meets silence and not a closed connection,
        // which would end the connect with another result.
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }});
    std::thread canceller([&] {
        // Cancelling only after the request has arrived makes the cancel fall into the wait for
        // the authority text and not into an earlier step.
        while (!askedForAuthority)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Session().SetCancel();
    });
    const ConnectOutcome c = Connect({}, nullptr, uint16_t(peer.Port()));
    canceller.join();
    // Set only once the connect has returned; until then the peer must stay quiet, and without it
    // the script would never end.
    done = true;
    EXPECT_EQ(c.result, TransportResult::Canceled);
    EXPECT_EQ(c.message, QStringLiteral("Canceled"));
    EXPECT_EQ(c.cancelled, 1);
    EXPECT_FALSE(Session().IsConnected());
}

// A server whose certificate does not chain to the authority the client holds fails the TLS handshake:
// result 1 with the SSL layer's text, nothing left open.
TEST_F(SslAuthorityTest, FailedNegotiationGivesOneWithTheSslText)
{
    StartServer(Protocol::Ssl);
    ASSERT_EQ(Connect().result, 0);
    // The new server has a new authority, while the client still holds the CA file of the first.
    // Passing have as 1 keeps it from asking for the new text, so the two cannot match.
    StartServer(Protocol::Ssl);
    const int have = 1;
    const ConnectOutcome c = Connect({}, &have);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.message, SslErrorText(SslError::HandshakeFailed));
    EXPECT_FALSE(Session().IsConnected());
}

// A data folder whose path holds "%1" keeps it: the CA file goes where the folder is.
TEST_F(SslAuthorityTest, CaFileIsMadeInADataFolderWhosePathHoldsPercentSigns)
{
    QTemporaryDir home;
    // A path used as a format string for QString::arg would lose these markers and point to
    // another folder.
    const QString dataHome = home.filePath(QStringLiteral("data %1 %2"));
    ASSERT_TRUE(QDir().mkpath(dataHome));
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    StartServer(Protocol::Ssl);
    const ConnectOutcome c = Connect();
    // Put back before any assertion can leave the test, since the environment belongs to the whole
    // process. The path read below must therefore be the one made during the connect, not one
    // worked out anew.
    qputenv("XDG_DATA_HOME", before);
    ASSERT_EQ(c.result, 0) << c.message.toStdString();
    const QString path = Session().GetCaFilePath();
    EXPECT_TRUE(path.startsWith(dataHome + u'/')) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(file.readAll(), Server().CaPem());
}

TEST_F(SslAuthorityTest, CaFileIsDeletedWithTheSession)
{
    StartServer(Protocol::Ssl);
    ASSERT_EQ(Connect().result, 0);
    // Kept in a local because after MakeSession the fixture's session is a new one and can no
    // longer name the old file.
    const QString path = Session().GetCaFilePath();
    ASSERT_TRUE(QFile::exists(path));
    MakeSession();
    EXPECT_FALSE(QFile::exists(path));
}

// --- proxies

struct ProxyCase
{
    const char* name;
    // 2 is a SOCKS5 proxy and 3 an HTTP proxy, as the names in the table of cases show.
    int proxyType;
    int mode;
};

class ProxySessionTest : public SessionFixtureWithParam<ProxyCase>
{ };

TEST_P(ProxySessionTest, WorksThroughARealProxy)
{
    loopback::ProxyProcess proxy;
    const int port = loopback::UnusedPort();
    ProxySettings settings;
    settings.type = GetParam().proxyType;
    settings.port = uint16_t(port);
    settings.useAuthentication = 1;
    // SOCKS5 cases run through microsocks and the others through tinyproxy. Both are set up to
    // demand a user and password, so a session that failed to send them would not get through.
    if (GetParam().proxyType == 2) {
        if (!proxy.Available(QStringLiteral("microsocks")))
            GTEST_SKIP() << "microsocks is not installed";
        settings.user = QStringLiteral("bob");
        settings.password = QStringLiteral("hunter2");
        ASSERT_TRUE(proxy.Start(QStringLiteral("microsocks"),
            {"-i", "127.0.0.1", "-p", QString::number(port), "-u", "bob", "-P", "hunter2"}, port));
    } else {
        if (!proxy.Available(QStringLiteral("tinyproxy")))
            GTEST_SKIP() << "tinyproxy is not installed";
        settings.user = QStringLiteral("alice");
        settings.password = QStringLiteral("s3cret");
        // The BasicAuth line makes the proxy ask for credentials, and the process file goes into
        // the test's own folder, its path quoted in case it holds spaces.
        const QString config = proxy.WriteConfig(QStringLiteral("tinyproxy.conf"),
            "Port " + QByteArray::number(port) + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\n"
                + "BasicAuth alice s3cret\nLogLevel Critical\nPidFile \"" + proxy.Folder().toUtf8()
                + "/tinyproxy.pid\"\n");
        // The -d switch keeps tinyproxy in the foreground, so the process that was started is the
        // proxy itself and not a parent that exits at once.
        ASSERT_TRUE(proxy.Start(QStringLiteral("tinyproxy"), {"-d", "-c", config}, port))
            << proxy.Output().constData();
    }
    StartServer(GetParam().mode);
    OpenSession(settings);

    // A lost connection is made again through the same proxy.
    Session().Disconnect();
    CServerItemInfoArray items;
    int exists = 0;
    int deleted = 0;
    int cancelled = 0;
    QString message;
    ASSERT_EQ(Session().GetSubItems(QStringLiteral("$/Docs"), 0, false, false, false, items, exists, deleted,
                  cancelled, message),
        0)
        << message.toStdString();
    // The folder itself and one file, which is why the file is at index 1.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].name, QStringLiteral("guide.txt"));
    // One handshake comes from OpenSession and the other from the request after Disconnect, which
    // had to connect again without being told to.
    EXPECT_EQ(WaitForHandshakes(2).size(), 2u);

    CTransferConnectionInfo info;
    // Transfer connections are made from this record, so it has to carry the proxy, the mode and
    // the user of the session.
    Session().GetTransferConnectionInfo(info);
    EXPECT_EQ(info.proxyType, GetParam().proxyType);
    EXPECT_EQ(info.proxyPort, port);
    EXPECT_EQ(info.proxyUser, settings.user);
    EXPECT_EQ(info.transportMode, GetParam().mode);
    EXPECT_EQ(info.userName, QStringLiteral("admin"));
}

// Each proxy type is paired with each transport mode, because the handshake and any encryption run
// inside the tunnel the proxy opens.
const ProxyCase ProxyCases[] = {
    {"Socks5Plain", 2, Protocol::Plain},
    {"Socks5Blowfish", 2, Protocol::Blowfish},
    {"Socks5Ssl", 2, Protocol::Ssl},
    {"HttpPlain", 3, Protocol::Plain},
    {"HttpBlowfish", 3, Protocol::Blowfish},
    {"HttpSsl", 3, Protocol::Ssl},
};

INSTANTIATE_TEST_SUITE_P(Proxies, ProxySessionTest, ::testing::ValuesIn(ProxyCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
