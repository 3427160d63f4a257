/*
 * Checks the socket layer against real loopback peers: which bytes it puts on the wire, how it
 * reads them back, and which result code and text each ending gives. Many tests build a
 * ConnectedPair and play the server by hand through its peer descriptor, while the connect tests
 * make their own sockets. Cancellation goes through a CancelFlag that the socket polls; the count
 * of polls tells a second thread when the socket is really waiting.
 */
#include "connection/cancelable_socket.h"
#include "connection/transport_result.h"
#include "loopback.h"
#include "tests/support/event_pump.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace loopback;
using namespace std::chrono;
using namespace TransportResult;

namespace {

// A cancelable socket connected to a peer that the test drives through `peer`.
struct ConnectedPair
{
    Listener listener;
    // Declared before the socket, which is given a pointer to it: members are destroyed in reverse
    // order, so the flag outlives the socket.
    CancelFlag cancel;
    CCancelableSocket socket;
    Fd peer;

    // One thread can play both ends, because the system completes the TCP handshake for a
    // listening socket before Accept is called.
    ConnectedPair()
    {
        socket.SetCancelSource(&cancel);
        EXPECT_EQ(socket.Create(0, 1, 1), Completed);
        EXPECT_EQ(socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), listener.Port()), Completed);
        peer = listener.Accept();
    }
};

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(CancelableSocket, ValuesAndTextsTravelInTheirByteOrders)
{
    ConnectedPair pair;
    ASSERT_GE(pair.peer.Get(), 0);
    EXPECT_EQ(pair.socket.SendRawInt32(0x01020304), Completed);
    EXPECT_EQ(pair.socket.SendInt32(0x01020304), Completed);
    EXPECT_EQ(pair.socket.SendString(QStringLiteral("Ab\u00e9")), Completed);
    EXPECT_EQ(pair.socket.SendString(QString()), Completed);
    EXPECT_EQ(pair.socket.SendFrameHeader(5, 7, 1), Completed);
    // Raw integers go low byte first, the others high byte first. A text is its length in bytes, 6
    // for three UTF-16 units, then the units low byte first; an empty text is a bare zero count.
    const QByteArray expected = Hex("04030201"
                                    "01020304"
                                    "00000006"
                                    "41006200e900"
                                    "00000000"
                                    "000000050000000700000001");
    EXPECT_EQ(ReadExactly(pair.peer.Get(), expected.size()).toHex(), expected.toHex());

    ASSERT_TRUE(WriteAll(pair.peer.Get(), expected));
    int32_t value = 0;
    EXPECT_EQ(pair.socket.ReceiveRawInt32(value), Completed);
    EXPECT_EQ(value, 0x01020304);
    EXPECT_EQ(pair.socket.ReceiveInt32(value), Completed);
    EXPECT_EQ(value, 0x01020304);
    QString text = QStringLiteral("old");
    EXPECT_EQ(pair.socket.ReceiveString(text), Completed);
    EXPECT_EQ(text, QStringLiteral("Ab\u00e9"));
    // The text still holds the previous value here, so a zero count has to clear it.
    EXPECT_EQ(pair.socket.ReceiveString(text), Completed);
    EXPECT_TRUE(text.isEmpty());
    uint32_t body = 0, original = 0, flag = 0;
    EXPECT_EQ(pair.socket.ReceiveFrameHeader(body, original, flag), Completed);
    EXPECT_EQ(body, 5u);
    EXPECT_EQ(original, 7u);
    EXPECT_EQ(flag, 1u);
}

TEST(CancelableSocket, ReceivedTextStopsAtNulAndDropsAnOddByte)
{
    struct Case
    {
        const char* wire;
        QString text;
    };
    // Five bytes are two whole UTF-16 units and a stray byte, which is dropped. In the six-byte
    // case the second unit is zero and ends the text after the first letter. A single byte makes
    // no unit at all.
    const Case cases[] = {
        {"00000005"
         "41004200"
         "43",
            QStringLiteral("AB")},
        {"00000006"
         "41000000"
         "4200",
            QStringLiteral("A")},
        {"00000001"
         "41",
            QString()},
    };
    for (const Case& c : cases) {
        ConnectedPair pair;
        ASSERT_TRUE(WriteAll(pair.peer.Get(), Hex(c.wire)));
        QString text;
        EXPECT_EQ(pair.socket.ReceiveString(text), Completed) << c.wire;
        EXPECT_EQ(text, c.text) << c.wire;
    }
}

TEST(CancelableSocket, AnAbsurdTextCountIsOutOfMemoryWithoutAllocating)
{
    // As signed 32-bit values these are 2147483647, -2 and the lowest negative number. No text
    // follows the count, so a receive that believed it would wait for data instead of returning.
    for (const char* count : {"7fffffff", "fffffffe", "80000000"}) {
        ConnectedPair pair;
        ASSERT_TRUE(WriteAll(pair.peer.Get(), Hex(count)));
        QString text;
        EXPECT_EQ(pair.socket.ReceiveString(text), OutOfMemory) << count;
    }
}

TEST(CancelableSocket, ZeroLengthTransfersDoNotTouchTheSocket)
{
    // Create is called on neither socket, so a zero length has to succeed without an open handle.
    CCancelableSocket closed;
    char byte = 0;
    EXPECT_EQ(closed.Send(&byte, 0), Completed);
    EXPECT_EQ(closed.Receive(&byte, 0), Completed);
    CBlockingSocket plain;
    EXPECT_EQ(plain.Send(&byte, 0), Completed);
    EXPECT_EQ(plain.Receive(&byte, 0), Completed);
}

TEST(CancelableSocket, LargeTransfersArriveWhole)
{
    EchoServer echo;
    CancelFlag cancel;
    CCancelableSocket socket;
    socket.SetCancelSource(&cancel);
    ASSERT_EQ(socket.Create(0, 1, 1), Completed);
    ASSERT_EQ(socket.ConnectWithTimeout(QStringLiteral("localhost"), echo.Port()), Completed);
    QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The product repeats every 256 bytes, but the shifted part adds one every 2048 bytes, so a
    // lost or displaced block shows up.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + (i >> 11));
    QByteArray back(data.size(), '\0');
    // Sending and receiving must overlap: with 3 MiB under way the buffers fill, and an echo whose
    // output nobody reads stops taking input.
    std::thread sender([&] { EXPECT_EQ(socket.Send(data.constData(), data.size()), Completed); });
    EXPECT_EQ(socket.Receive(back.data(), back.size()), Completed);
    sender.join();
    EXPECT_TRUE(back == data);
}

TEST(CancelableSocket, CancelEndsABlockedReceiveWithinOneRound)
{
    ConnectedPair pair;
    char buffer[4];
    int askedWhenSet = 0;
    PeerThread canceller([&] {
        // Asked twice: the receive is waiting, one round behind it.
        EXPECT_TRUE(WaitUntil([&] { return pair.cancel.Asked() >= 2; }));
        pair.cancel.Set();
        // Read after Set, so earlier polls are already counted and at most one more, the one that
        // sees the flag, may follow.
        askedWhenSet = pair.cancel.Asked();
    });
    EXPECT_EQ(pair.socket.Receive(buffer, sizeof buffer), Canceled);
    canceller.Join();
    EXPECT_LE(pair.cancel.Asked(), askedWhenSet + 1) << "a round went by after the cancel";
    EXPECT_EQ(pair.socket.GetResultText(Canceled), QStringLiteral("Canceled"));
}

TEST(CancelableSocket, CancelledSourceStopsSendAtOnce)
{
    ConnectedPair pair;
    pair.cancel.Set();
    const char data[] = "abc";
    EXPECT_EQ(pair.socket.Send(data, 3), Canceled);
}

TEST(CancelableSocket, PeerThatClosesGivesSocketClosed)
{
    ConnectedPair pair;
    // Two of the four bytes wanted arrive before the end: a partial read is no success, and the
    // close decides the result.
    ASSERT_TRUE(WriteAll(pair.peer.Get(), "xy", 2));
    pair.peer.Reset();
    char buffer[4];
    EXPECT_EQ(pair.socket.Receive(buffer, 4), SocketClosed);
    EXPECT_EQ(pair.socket.GetResultText(SocketClosed), QStringLiteral("Socket is closed by server"));
    EXPECT_FALSE(pair.socket.IsConnectionAlive());
}

TEST(CancelableSocket, ConnectionAliveProbe)
{
    ConnectedPair pair;
    EXPECT_TRUE(pair.socket.IsConnectionAlive()); // idle
    ASSERT_TRUE(WriteAll(pair.peer.Get(), "z", 1));
    EXPECT_TRUE(pair.socket.IsConnectionAlive()); // data waiting, and it stays there
    char byte = 0;
    // The probe has to peek: had it taken the byte, this receive would find nothing.
    EXPECT_EQ(pair.socket.Receive(&byte, 1), Completed);
    EXPECT_EQ(byte, 'z');
    pair.peer.Reset();
    EXPECT_FALSE(pair.socket.IsConnectionAlive());
    pair.socket.Close();
    EXPECT_FALSE(pair.socket.IsConnectionAlive());
}

TEST(CancelableSocket, RefusedConnectFailsAtOnce)
{
    CCancelableSocket socket;
    ASSERT_EQ(socket.Create(0, 1, 1), Completed);
    const RefusingPort refusing;
    const auto started = steady_clock::now();
    EXPECT_EQ(socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), refusing.Port()), SocketError);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - started).count(), 20000);
    EXPECT_EQ(
        socket.GetResultText(SocketError), QStringLiteral("Error at connect(): Connection refused\r\n"));
}

TEST(CancelableSocket, UnknownHostFailsWithTheLookupStep)
{
    CCancelableSocket socket;
    ASSERT_EQ(socket.Create(0, 1, 1), Completed);
    // The .invalid domain is reserved and does not resolve. Only the start of the text is
    // compared, since the reason behind it can differ between systems.
    EXPECT_EQ(socket.ConnectWithTimeout(QStringLiteral("no-such-host.invalid"), 7777), SocketError);
    EXPECT_TRUE(socket.GetErrorText().startsWith(QStringLiteral("Error at gethostbyname(): ")))
        << qPrintable(socket.GetErrorText());
}

namespace {

// A listener whose accept queue is full: further connects stay pending.
struct SilentServer
{
    Listener listener {0};
    std::vector<std::unique_ptr<CBlockingSocket>> fillers;
    // Results are ignored because early connects may finish and later ones time out. One round
    // each keeps the set-up short, and the fillers stay open as long as this object, so they keep
    // their places in the queue.
    SilentServer()
    {
        for (int i = 0; i < 3; ++i) {
            auto filler = std::make_unique<CBlockingSocket>();
            filler->Create(0, 0, 0);
            filler->SetConnectRounds(1);
            filler->ConnectWithTimeout(QStringLiteral("127.0.0.1"), listener.Port());
            fillers.push_back(std::move(filler));
        }
    }
};

} // namespace

TEST(CancelableSocket, ConnectGivesUpAfterItsRounds)
{
    SilentServer server;
    CCancelableSocket socket;
    ASSERT_EQ(socket.Create(0, 1, 1), Completed);
    socket.SetConnectRounds(2);
    const auto started = steady_clock::now();
    EXPECT_EQ(socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), server.listener.Port()), SocketError);
    const auto took = duration_cast<milliseconds>(steady_clock::now() - started).count();
    // Only a lower bound: a connect that gave up after a single short wait would fail here.
    EXPECT_GE(took, 500);
    EXPECT_EQ(socket.GetResultText(SocketError), QStringLiteral("Error at select(): time out\r\n"));
}

TEST(CancelableSocket, CancelEndsAPendingConnect)
{
    SilentServer server;
    CancelFlag cancel;
    CCancelableSocket socket;
    socket.SetCancelSource(&cancel);
    ASSERT_EQ(socket.Create(0, 1, 1), Completed);
    // Declared last, so it is destroyed before the flag and the server that are still in use
    // around it.
    PeerThread canceller([&] {
        EXPECT_TRUE(WaitUntil([&] { return cancel.Asked() >= 2; }));
        cancel.Set();
    });
    EXPECT_EQ(socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), server.listener.Port()), Canceled);
}

TEST(CancelableSocket, CloseAndResultTexts)
{
    CCancelableSocket socket;
    // Close gives SocketClosed whether or not a socket was open, so its result does not tell the
    // two apart.
    EXPECT_EQ(socket.Close(), SocketClosed);
    ASSERT_EQ(socket.Create(0, 1, 1), Completed);
    EXPECT_TRUE(socket.IsOpen());
    EXPECT_EQ(socket.Close(), SocketClosed);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.GetResultText(Completed), QStringLiteral("Completed"));
    const QString outOfMemory = QStringLiteral("Out of memory: the possible cause could be that the versions "
                                               "of Client and Server are not compatible");
    EXPECT_EQ(socket.GetResultText(OutOfMemory), outOfMemory);
    EXPECT_EQ(socket.GetResultText(OutOfMemoryAlt), outOfMemory);
    // With no failed step on record the text is this general one; after a failed connect the same
    // code names the step and the reason.
    EXPECT_EQ(socket.GetResultText(SocketError), QStringLiteral("Socket error occured"));
    EXPECT_EQ(socket.GetResultText(12345), QStringLiteral("Unspecified error"));
}
