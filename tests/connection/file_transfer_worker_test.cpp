// Transfer connections against the loopback server: the handshake of kind 0 in every transport mode,
// the key message of mode 1, the refusals, and the keep-alive request before a connection is reused.
#include "connection/file_transfer_manager.h"
#include "connection/file_transfer_worker.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "session_fixture.h"
#include "tests/server/wire_codec.h"

#include <gtest/gtest.h>

namespace {

class TransferConnectionTest : public SessionFixtureWithParam<int>
{
protected:
    // A logged-in session in the given mode and the parameters its transfer connections copy.
    CTransferConnectionInfo OpenAndDescribe(int mode)
    {
        StartServer(mode);
        const ConnectOutcome c = Connect(ProxySettings {}, nullptr);
        EXPECT_EQ(c.result, 0) << c.message.toStdString();
        EXPECT_EQ(Login(), 0);
        CTransferConnectionInfo info;
        Session().GetTransferConnectionInfo(info);
        Server().ClearRecords();
        return info;
    }

    int ConnectSlot(CTransferSlot& slot, const CTransferConnectionInfo& info, QString& status)
    {
        CFileTransferWorker worker(&Session().GetTransferManager(), 0, false);
        const int ok = worker.Connect(slot.socket, slot.readBuffer, slot.sendBuffer,
            Session().GetLoginNumber(), info, QString(), status);
        slot.ReplaceSslContext(worker.TakeSslContext());
        return ok;
    }

    // Sends command 8 on the slot and reads the reply; the reply's result (or -1 when none came).
    int RoundTrip(CTransferSlot& slot)
    {
        CSocketSendBuffer& out = *slot.sendBuffer;
        out.Reset();
        out.WriteInt32(8);
        out.WriteByte(0);
        out.WriteByte(0);
        if (out.FinishAndSendMessage(slot.socket) != 0 || slot.readBuffer->ReceiveMessage(slot.socket) != 0)
            return -1;
        return slot.readBuffer->ReadInt32();
    }
};

TEST_P(TransferConnectionTest, ConnectsAsTransferKindAndExchangesMessages)
{
    const int mode = GetParam();
    const CTransferConnectionInfo info = OpenAndDescribe(mode);
    CTransferSlot slot;
    QString status;
    ASSERT_EQ(ConnectSlot(slot, info, status), 1) << status.toStdString();
    EXPECT_EQ(status, QStringLiteral("Connected to server successfully"));
    EXPECT_TRUE(slot.socket.IsOpen());
    EXPECT_EQ(slot.sslContext != nullptr, mode == Protocol::Ssl);

    const auto handshakes = WaitForHandshakes(1);
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0].kind, Protocol::TransferConnection);
    EXPECT_EQ(handshakes[0].connectText, QString());
    // In mode 2 the client asks for no authority text: it has the session's.
    EXPECT_EQ(handshakes[0].caRequest, mode == Protocol::Ssl ? 0 : -1);

    // A message after the connect is understood by the server: in mode 1 it is enciphered under the
    // user's key, which the server takes from the key message.
    EXPECT_NE(RoundTrip(slot), -1);
    const auto frames = Server().ReceivedFrames();
    ASSERT_FALSE(frames.empty());
    if (mode == Protocol::Blowfish) {
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].command, 53);
        testserver::FieldReader key(frames[0].body);
        key.Int32();
        key.Bytes(2);
        key.Int32();
        EXPECT_EQ(key.Int32(), Session().GetLoginNumber());
        const QByteArray second = key.Bytes(8);
        const QByteArray first = key.Bytes(8);
        EXPECT_EQ(first + second, QByteArray(reinterpret_cast<const char*>(info.userKey.data()), 16));
    }
    EXPECT_EQ(frames.back().command, 8);
    EXPECT_EQ(frames.back().connectionKind, Protocol::TransferConnection);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TransferConnectionTest, ::testing::Values(Protocol::Plain, Protocol::Blowfish, Protocol::Ssl));

class TransferConnectionRefusalTest : public SessionFixture
{ };

TEST_F(TransferConnectionRefusalTest, RefusesWhatIsNotAKeysteadServerAndUnreachableHosts)
{
    testserver::ServerOptions options;
    options.handshakeAnswer = 0x12345678;
    StartServer(Protocol::Plain, options);
    CTransferConnectionInfo info;
    info.serverHost = QStringLiteral("127.0.0.1");
    info.port = Port();
    CFileTransferManager manager;
    CFileTransferWorker worker(&manager, 0, false);
    CTransferSlot& slot = manager.Slot(0);
    QString status;
    EXPECT_EQ(worker.Connect(slot.socket, slot.readBuffer, slot.sendBuffer, 0, info, QString(), status), 0);
    EXPECT_EQ(status, QStringLiteral("Connected to a non-Vortelian Brimvault Keystead server"));
    EXPECT_FALSE(slot.socket.IsOpen());

    const uint16_t port = Port();
    StopServer();
    info.port = port;
    slot.socket.SetConnectRounds(2);
    EXPECT_EQ(worker.Connect(slot.socket, slot.readBuffer, slot.sendBuffer, 0, info, QString(), status), 0);
    EXPECT_EQ(status, QStringLiteral("Error connecting to: 127.0.0.1:%1").arg(port));
    EXPECT_FALSE(slot.socket.IsOpen());
}

// A session that spoke SSL never lets a transfer connection go on without it: nothing after the
// handshake goes out (no key message, no login value).
TEST_F(TransferConnectionRefusalTest, ConnectionWithoutSslIsRefusedWhenTheSessionSpokeSsl)
{
    for (const int mode : {Protocol::Plain, Protocol::Blowfish}) {
        StartServer(mode);
        CTransferConnectionInfo info;
        info.serverHost = QStringLiteral("127.0.0.1");
        info.port = Port();
        info.transportMode = Protocol::Ssl;
        CFileTransferManager manager;
        CFileTransferWorker worker(&manager, 0, false);
        CTransferSlot& slot = manager.Slot(0);
        QString status;
        EXPECT_EQ(
            worker.Connect(slot.socket, slot.readBuffer, slot.sendBuffer, 7, info, QString(), status), 0);
        EXPECT_TRUE(status.contains(QStringLiteral("without SSL"))) << status.toStdString();
        EXPECT_FALSE(slot.socket.IsOpen());
        EXPECT_TRUE(Server().ReceivedFrames().empty());
    }
}

TEST_F(TransferConnectionRefusalTest, KeepAliveGoesOutOnlyWhenTheCheckFlagIsSet)
{
    StartServer(Protocol::Plain);
    CTransferConnectionInfo info;
    info.serverHost = QStringLiteral("127.0.0.1");
    info.port = Port();
    CFileTransferManager manager;
    CTransferSlot& slot = manager.Slot(0);
    QString status;
    CFileTransferWorker threaded(&manager, 0, false);
    ASSERT_EQ(threaded.Connect(slot.socket, slot.readBuffer, slot.sendBuffer, 0, info, QString(), status), 1);

    CFileTransferManager::SetCheckSocketValid(false);
    threaded.KeepAlive(slot.socket, slot.readBuffer.get(), slot.sendBuffer.get());
    CFileTransferManager::SetCheckSocketValid(true);
    CFileTransferWorker serial(&manager, 0, true);
    serial.KeepAlive(slot.socket, slot.readBuffer.get(), slot.sendBuffer.get());
    EXPECT_TRUE(Server().ReceivedCommands().empty());

    threaded.KeepAlive(slot.socket, slot.readBuffer.get(), slot.sendBuffer.get());
    CFileTransferManager::SetCheckSocketValid(false);
    EXPECT_EQ(Server().ReceivedCommands(), std::vector<int32_t> {8});
    EXPECT_TRUE(slot.socket.IsConnectionAlive());
}

} // namespace
