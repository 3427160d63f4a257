#include "connection/protocol_constants.h"
#include "scripted_peer.h"
#include "session_fixture.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>
#include <mutex>

// Client and loopback server take these values from one header, so no test between the two could
// see one of them change; deployed servers expect exactly these.
TEST(ProtocolConstants, KeepTheValuesServersExpect)
{
    EXPECT_EQ(Protocol::HandshakeValue, 0x4B565354u);
    EXPECT_STREQ(Protocol::VersionText, "4");
    EXPECT_EQ(Protocol::TransportKeyLength, 16);
    ASSERT_EQ(std::strlen(Protocol::DefaultTransportKey), 16u);
    EXPECT_EQ(QByteArray(Protocol::DefaultTransportKey, Protocol::TransportKeyLength),
        QByteArray("Bv7Kst3adTr4nsK1"));
    EXPECT_EQ(int(Protocol::Plain), 0);
    EXPECT_EQ(int(Protocol::Blowfish), 1);
    EXPECT_EQ(int(Protocol::Ssl), 2);
    EXPECT_EQ(int(Protocol::TransferConnection), 0);
    EXPECT_EQ(int(Protocol::MainConnection), 1);
}

class ProtocolOpeningTest : public SessionFixture
{ };

TEST_F(ProtocolOpeningTest, TheClientOpensWithTheHandshakeValueThenTheVersionText)
{
    std::mutex mutex;
    QByteArray handshake;
    QByteArray version;
    loopback::ScriptedPeer peer({[&](int fd) {
        const QByteArray value = loopback::ReadExactly(fd, 4);
        loopback::WriteAll(fd, value);
        const QByteArray text = loopback::ReadExactly(fd, 4 + 2);
        std::lock_guard lock(mutex);
        handshake = value;
        version = text;
    }});
    const ConnectOutcome outcome = Connect({}, nullptr, uint16_t(peer.Port()));
    EXPECT_NE(outcome.result, 0); // the peer hangs up after the version text
    std::lock_guard lock(mutex);
    EXPECT_EQ(handshake.toHex(), QByteArray("4b565354"));
    EXPECT_EQ(version.toHex(),
        QByteArray("00000002"
                   "3400"));
}
