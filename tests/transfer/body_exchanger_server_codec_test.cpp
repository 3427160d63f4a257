// The body exchanges against the loopback server's own codec (its framing, body streaming, zip and
// delta code, written apart from the client's), so that a misreading the client's code shares with
// itself cannot pass: plain and zipped bodies both ways, a delta receive and a delta send.
#include "transfer/body_exchanger.h"
#include "transfer_pair.h"

#include "tests/server/body_stream.h"
#include "tests/server/delta_codec.h"
#include "tests/server/request_context.h"
#include "tests/server/server_connection.h"

#include <future>
#include <memory>

#include <unistd.h>

namespace {

// The server's end of a loopback connection, spoken through the test server's connection class.
class ServerCodecPeer : public testserver::MessageChannel
{
public:
    // Connects and accepts on one thread: the kernel completes a loopback connect against the
    // listening socket's queue, so the client is connected before Accept is called. Swapping the
    // two would leave Accept waiting for a connection that nobody makes.
    ServerCodecPeer()
    {
        EXPECT_EQ(::pipe(m_stop), 0);
        client.SetCancelSource(&cancel);
        EXPECT_EQ(client.Create(0, 1, 1), TransportResult::Completed);
        EXPECT_EQ(client.ConnectWithTimeout(QStringLiteral("127.0.0.1"), m_listener.Port()),
            TransportResult::Completed);
        m_connection
            = std::make_unique<testserver::ServerConnection>(m_listener.Accept().Release(), m_stop[0]);
        // Frame compression stays off, so the zip flag of the bodies is what the cases vary.
        m_connection->SetCompression(false, 0);
    }
    ~ServerCodecPeer() override
    {
        // The connection was given the pipe's read end, so it goes before the descriptors are
        // closed.
        m_connection.reset();
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }

    QByteArray Receive() override { return m_connection->ReceiveFrame().body; }
    void Send(const QByteArray& body, bool mayCompress) override
    {
        m_connection->SendFrame(body, mayCompress);
    }

    // The server's half of a delta receive by the client, as its get handler runs it.
    void ServeDeltaReceive(const QByteArray& body, bool zipped)
    {
        // The client opens with one bool that tells whether it has a basis. On false the whole
        // body follows and the exchange is over, with verdict left empty; on true the client's
        // digest comes next and the delta goes back.
        if (!testserver::ReceiveBools(*this, 1)[0]) {
            testserver::SendBody(*this, body, zipped);
            return;
        }
        const testserver::BasisDigest digest
            = testserver::ReadDigestFile(testserver::ReceiveBody(*this, zipped, testserver::MaxFileBody));
        testserver::SendBody(*this, testserver::ComputeDelta(body, digest), zipped);
        // Two bools: whether the rebuild matched, and whether to try again. One round is served
        // here, so a request for another gets no answer.
        verdict = testserver::ReceiveBools(*this, 2);
    }

    // The server's half of a delta send by the client against the server's basis.
    QByteArray ServeDeltaSend(const QByteArray& basis, uint64_t size, bool zipped)
    {
        // The opening true tells the client that a basis exists; its digest follows at once. The
        // block size chosen here goes into the digest and must be the same one given to
        // Reconstruct, because the delta refers to the basis in blocks of that size.
        testserver::SendBools(*this, {true});
        const uint32_t blockSize = testserver::ChooseBlockSize(uint64_t(basis.size()));
        testserver::SendBody(*this, testserver::WriteDigestFile(basis, blockSize), zipped);
        // The limit leaves room for a delta somewhat larger than the file it rebuilds. For the
        // 305500 bytes sent below it is 305500 + 19093 + 64 = 324657.
        const QByteArray delta = testserver::ReceiveBody(*this, zipped, size + size / 16 + 64);
        const testserver::RebuiltBody rebuilt = testserver::Reconstruct(basis, blockSize, delta, size);
        // A single value is enough when it is true: no retry flag is needed after an accepted
        // delta.
        testserver::SendBools(*this, {rebuilt.matches});
        return rebuilt.body;
    }

    // Declared before the client, which is given its address, so it is destroyed after it.
    loopback::CancelFlag cancel;
    CCancelableSocket client;
    TransferEnd clientEnd;
    // Written on the serving thread without a lock; read it only after that thread's future has
    // been waited for.
    std::vector<bool> verdict;

private:
    loopback::Listener m_listener;
    // The connection watches the read end; nothing here writes to the other end, so no stop is
    // ever signalled.
    int m_stop[2] = {-1, -1};
    std::unique_ptr<testserver::ServerConnection> m_connection;
};

class BodyExchangerServerCodecTest : public TransferFilesTest
{
protected:
    int Receive(
        ServerCodecPeer& peer, const QString& target, int zip, int delta, const QString& basis, QString& text)
    {
        uint64_t received = 0;
        uint64_t sent = 0;
        return CBodyExchanger().ReceiveBody(target, peer.client, peer.clientEnd.read, peer.clientEnd.send,
            TempFolder(), received, sent, text, zip, delta, basis);
    }

    int Send(ServerCodecPeer& peer, const QString& source, int zip, int delta, QString& text)
    {
        uint64_t received = 0;
        uint64_t sent = 0;
        return CBodyExchanger().SendBody(source, peer.client, peer.clientEnd.read, peer.clientEnd.send,
            TempFolder(), received, sent, text, zip, delta);
    }
};

// Body lengths run from empty over 65532, the share a first message carries of a longer body, to
// 200000, which is more than three times that and so takes several messages.
TEST_F(BodyExchangerServerCodecTest, PlainAndZippedBodiesMoveBothWays)
{
    for (const int zip : {0, 1}) {
        for (const int size : {0, 65532, 200000}) {
            SCOPED_TRACE(testing::Message() << "zip " << zip << " size " << size);
            // The seed differs with size and zip, so a file left at the same path by an earlier
            // case of random bytes cannot pass for this one.
            const QByteArray content = Random(size, uint32_t(size + zip + 7));
            const QString local = Write(QStringLiteral("local"), content);
            {
                ServerCodecPeer peer;
                // The server's half needs its own thread: both ends block on each other's
                // messages.
                auto serving = std::async(std::launch::async,
                    [&] { return testserver::ReceiveBody(peer, zip == 1, testserver::MaxFileBody); });
                QString text;
                EXPECT_EQ(Send(peer, local, zip, 0, text), 0) << text.toStdString();
                peer.client.Close(); // a server still waiting fails instead of hanging the test
                EXPECT_TRUE(serving.get() == content);
            }
            {
                ServerCodecPeer peer;
                auto serving
                    = std::async(std::launch::async, [&] { testserver::SendBody(peer, content, zip == 1); });
                const QString target = PathOf(QStringLiteral("received"));
                QString text;
                EXPECT_EQ(Receive(peer, target, zip, 0, QString(), text), 0) << text.toStdString();
                peer.client.Close();
                serving.get();
                EXPECT_TRUE(Read(target) == content);
            }
            EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
        }
    }
}

TEST_F(BodyExchangerServerCodecTest, DeltasBothWaysRebuildTheNewVersion)
{
    // The new version swaps 400 bytes for 900 in the middle and adds 5000 at the end, 305500 in
    // all. The change in length shifts what follows it, so the copies must be found at offsets
    // that are not multiples of the block size.
    const QByteArray older = Random(300000, 41);
    QByteArray newer = older;
    newer.replace(120000, 400, Random(900, 42));
    newer.append(Random(5000, 43));
    for (const int zip : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "zip " << zip);
        {
            // Receiving: the client builds on its older copy.
            const QString basis = Write(QStringLiteral("working"), older);
            ServerCodecPeer peer;
            auto serving = std::async(std::launch::async, [&] { peer.ServeDeltaReceive(newer, zip == 1); });
            const QString target = PathOf(QStringLiteral("received"));
            QString text;
            EXPECT_EQ(Receive(peer, target, zip, 1, basis, text), 0) << text.toStdString();
            peer.client.Close();
            serving.get();
            // Checked with ASSERT because the next line indexes the vector, which is empty if the
            // client never opened with a basis.
            ASSERT_EQ(peer.verdict.size(), 2u);
            EXPECT_TRUE(peer.verdict[0]) << "the rebuild matched";
            EXPECT_TRUE(Read(target) == newer);
        }
        {
            // Sending: the server builds on its older copy.
            const QString source = Write(QStringLiteral("newer"), newer);
            ServerCodecPeer peer;
            auto serving = std::async(std::launch::async,
                [&] { return peer.ServeDeltaSend(older, uint64_t(newer.size()), zip == 1); });
            QString text;
            EXPECT_EQ(Send(peer, source, zip, 1, text), 0) << text.toStdString();
            peer.client.Close();
            EXPECT_TRUE(serving.get() == newer);
        }
        EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
    }
}

} // namespace
