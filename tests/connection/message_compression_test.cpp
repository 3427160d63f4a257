/*
 * Tests when a message body is sent compressed and how a compressed body is expanded again.
 * SendBody sends through the real send buffer and captures the raw frame at the other end of the
 * socket, so the tests can inspect the header and the body separately. The reading side gets
 * either such a captured frame or one built by hand with a bad body. The last test calls the
 * expansion function directly to check its size limit.
 */
#include "connected_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/message_compression.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <random>

using namespace loopback;
using namespace TransportResult;

namespace {

// Cuts the repeating text to exactly size bytes, which the cases on either side of the 1,024
// threshold depend on.
QByteArray Compressible(qsizetype size)
{
    QByteArray data;
    for (int i = 0; data.size() < size; ++i)
        data += "line " + QByteArray::number(i % 13) + " of a text that repeats\r\n";
    return data.left(size);
}

// The fixed seed gives the same bytes in every run, and they have too little repetition for
// compression to make them smaller.
QByteArray Random(qsizetype size)
{
    std::mt19937 generator(7);
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = char(generator());
    return data;
}

// Three big-endian numbers at offsets 0, 4 and 8: the body length on the wire, the length before
// compression, and the flag, which is 0 for a plain body.
struct Header
{
    uint32_t body, original, flag;
};

// Needs at least 12 bytes in wire.
Header ParseHeader(const QByteArray& wire)
{
    return {qFromBigEndian<uint32_t>(wire.constData()), qFromBigEndian<uint32_t>(wire.constData() + 4),
        qFromBigEndian<uint32_t>(wire.constData() + 8)};
}

// Sends raw as a message body with the given settings and returns the frame that went out.
QByteArray SendBody(
    ConnectedSocket& pair, const QByteArray& raw, int enabled, int minimum, bool noCompression = false)
{
    CSocketSendBuffer buffer;
    buffer.GetCompressionSettings().Configure(enabled, minimum);
    buffer.WriteBytes(raw.constData(), raw.size());
    QByteArray frame;
    // The peer is read while the message is being sent, since a body larger than the socket's
    // buffers would otherwise block the sender forever. The header comes first because it gives
    // the length of the rest.
    std::thread reader([&] {
        frame = ReadExactly(pair.peer.Get(), 12);
        frame += ReadExactly(pair.peer.Get(), ParseHeader(frame).body);
    });
    EXPECT_EQ(buffer.FinishAndSendMessage(pair.socket, nullptr, noCompression), Completed);
    // The thread writes frame, so it must have ended before frame is returned.
    reader.join();
    return frame;
}

} // namespace

TEST(MessageCompression, WhichBodiesTravelCompressed)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        int enabled;
        int minimum;
        bool noCompression;
        uint32_t flag;
    };
    // A minimum of 0 selects the default threshold of 1,024 bytes, which itself still compresses.
    // A minimum of 200 lets 300 bytes compress.
    const Case cases[] = {
        {"1,024 bytes by default", Compressible(1024), 1, 0, false, 1},
        {"1,023 bytes go plain", Compressible(1023), 1, 0, false, 0},
        {"own threshold", Compressible(300), 1, 200, false, 1},
        {"switched off", Compressible(5000), 0, 0, false, 0},
        {"refused by the caller", Compressible(5000), 1, 0, true, 0},
        {"does not shrink", Random(5000), 1, 0, false, 0},
        {"enabled value is the flag", Compressible(5000), 3, 0, false, 3},
    };
    for (const Case& c : cases) {
        ConnectedSocket pair;
        const QByteArray frame = SendBody(pair, c.body, c.enabled, c.minimum, c.noCompression);
        const Header header = ParseHeader(frame);
        EXPECT_EQ(header.flag, c.flag) << c.name;
        EXPECT_EQ(header.original, uint32_t(c.body.size())) << c.name;
        if (c.flag == 0) {
            EXPECT_EQ(header.body, header.original) << c.name;
            EXPECT_EQ(frame.mid(12), c.body) << c.name;
        } else {
            EXPECT_LT(header.body, header.original) << c.name;
            // These four bytes open the first entry of a ZIP archive.
            EXPECT_TRUE(frame.mid(12).startsWith("PK\x03\x04")) << c.name;
        }
    }
}

TEST(MessageCompression, ACompressedFrameExpandsForAnyReader)
{
    ConnectedSocket pair;
    const QByteArray body = Compressible(64 * 1024);
    const QByteArray frame = SendBody(pair, body, 1, 0);
    ASSERT_EQ(ParseHeader(frame).flag, 1u);
    ASSERT_TRUE(WriteAll(pair.peer.Get(), frame));
    CSocketReadBuffer reader; // compression settings off: expanding needs none
    ASSERT_EQ(reader.ReceiveMessage(pair.socket), Completed);
    QByteArray back(body.size(), '\0');
    reader.ReadBytes(back.data(), back.size());
    EXPECT_EQ(back, body);
}

TEST(MessageCompression, BadCompressedBodiesAreMalformed)
{
    // 4,000 bytes are above the threshold of 1,024 and repeat well, so an archive does come back
    // and can be dereferenced.
    const QByteArray archive = *CompressMessageBody(Compressible(4000), 1024);
    QByteArray corrupt = archive;
    // XOR with a value other than 0 is certain to change the byte.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    struct Case
    {
        const char* name;
        QByteArray body;
        uint32_t original;
    };
    // 3,999 and 4,001 lie on either side of the true 4,000, so the expanded length must match the
    // announced one exactly.
    const Case cases[] = {
        {"wrong announced length", archive, 3999},
        {"longer announced length", archive, 4001},
        {"corrupt archive", corrupt, 4000},
        {"archive cut inside its data", archive.left(60), 4000},
        {"not an archive", QByteArray("plain text, not a zip"), 4000},
        {"empty body", QByteArray(), 10},
    };
    for (const Case& c : cases) {
        ConnectedSocket pair;
        QByteArray header(12, '\0');
        // The body length is the true one and the flag is 1 in every case. The reader therefore
        // gets a complete frame, and the exception comes from expanding the body, not from a
        // stream that ends early.
        qToBigEndian(uint32_t(c.body.size()), header.data());
        qToBigEndian(c.original, header.data() + 4);
        qToBigEndian(uint32_t(1), header.data() + 8);
        ASSERT_TRUE(WriteAll(pair.peer.Get(), header + c.body));
        CSocketReadBuffer reader;
        EXPECT_THROW(reader.ReceiveMessage(pair.socket), CCancelableSocketBufferException) << c.name;
    }
}

TEST(MessageCompression, ExpansionIsBoundedByTheAnnouncedLength)
{
    // 1,048,576 equal bytes shrink to a small archive, which must not expand past the 4,096 bytes
    // allowed in the first call.
    const QByteArray archive = *CompressMessageBody(QByteArray(1 << 20, 'a'), 1024);
    QString error;
    EXPECT_FALSE(DecompressMessageBody(archive, 4096, error).has_value());
    EXPECT_FALSE(error.isEmpty());
    // Seven zero bytes after the archive must not prevent it from being read.
    const auto whole = DecompressMessageBody(archive + QByteArray(7, '\0'), 1 << 20, error);
    ASSERT_TRUE(whole.has_value()) << qPrintable(error);
    EXPECT_EQ(whole->size(), 1 << 20);
}
