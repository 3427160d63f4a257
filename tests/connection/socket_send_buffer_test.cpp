/*
 * Checks the message format byte by byte: how the send buffer encodes each kind of field, how it
 * frames the body, and how the read buffer takes both apart again. Frames pass through a connected
 * socket pair whose peer end the tests read and write directly, so either buffer can be checked
 * against fixed bytes. Malformed input makes the reader throw, while a failing socket is reported
 * as a returned code. Fields carry no type or name, so they must be read in the order in which
 * they were written.
 */
#include "connected_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "foundation/kv_exception.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace loopback;
using namespace TransportResult;

namespace {

// 2024-02-29 13:45:30.250 UTC, a Thursday.
constexpr uint64_t LeapDayAfternoon = 133536879302500000ull;

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Puts the 12-byte header before a body: length on the wire, original length, flag, all
// big-endian. A negative original stands for the body's own size, which is right for an
// uncompressed message.
QByteArray Frame(const QByteArray& body, uint32_t flag = 0, int64_t original = -1)
{
    QByteArray frame(12, '\0');
    qToBigEndian(uint32_t(body.size()), frame.data());
    qToBigEndian(uint32_t(original < 0 ? body.size() : original), frame.data() + 4);
    qToBigEndian(flag, frame.data() + 8);
    return frame + body;
}

} // namespace

TEST(MessageFraming, EachFieldHasItsEncoding)
{
    struct Case
    {
        const char* name;
        std::function<int(CSocketSendBuffer&)> write;
        const char* bytes;
    };
    // Numbers are big-endian, but 64-bit ones send the low half first: 0x0000000100000002 becomes
    // 00000002 00000001. Strings are a byte count and UTF-16LE text without a closing NUL. A time
    // is eight 16-bit words: year, month, day of week, day, hour, minute, second, millisecond. In
    // the leap-day row 07e8 is 2024, 0004 Thursday and 001d the 29th; time 0 is Monday, 1 January
    // 1601.
    const Case cases[] = {
        {"byte", [](auto& b) { return b.WriteByte(0xAB); }, "ab"},
        {"int16", [](auto& b) { return b.WriteInt16(-2); }, "fffe"},
        {"int32", [](auto& b) { return b.WriteInt32(0x01020304); }, "01020304"},
        {"true", [](auto& b) { return b.WriteBool(true); }, "00000001"},
        {"false", [](auto& b) { return b.WriteBool(false); }, "00000000"},
        {"int64 low half first", [](auto& b) { return b.WriteInt64(0x0000000100000002); },
            "0000000200000001"},
        {"uint64", [](auto& b) { return b.WriteUInt64(0xFFEEDDCC00112233ull); }, "00112233ffeeddcc"},
        {"negative int64", [](auto& b) { return b.WriteInt64(-1); }, "ffffffffffffffff"},
        {"string", [](auto& b) { return b.WriteString(QStringLiteral("Hi")); }, "0000000448006900"},
        {"empty string", [](auto& b) { return b.WriteString(QString()); }, "00000000"},
        {"surrogate pair", [](auto& b) { return b.WriteString(QString::fromUtf8("\xF0\x9F\x98\x80")); },
            "000000043dd800de"},
        {"time with day of week", [](auto& b) { return b.WriteFileTime(LeapDayAfternoon); },
            "07e80002"
            "0004001d"
            "000d002d"
            "001e00fa"},
        {"epoch", [](auto& b) { return b.WriteTime(0); },
            "06410001"
            "00010001"
            "00000000"
            "00000000"},
        {"raw bytes", [](auto& b) { return b.WriteBytes("xyz", 3); }, "78797a"},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each row, so the body holds that one field and nothing before it.
        CSocketSendBuffer buffer;
        EXPECT_EQ(c.write(buffer), Completed) << c.name;
        EXPECT_EQ(buffer.GetBody().toHex(), QByteArray(c.bytes)) << c.name;
    }
}

TEST(MessageFraming, ATimeWithoutCalendarFormIsWrittenAsNow)
{
    CSocketSendBuffer buffer;
    // With the top bit set, the value is outside the range that can be turned into a date. The
    // write still completes, with the current time in its place.
    ASSERT_EQ(buffer.WriteFileTime(0x8000000000000000ull), Completed);
    const uint16_t year = qFromBigEndian<uint16_t>(buffer.GetBody().constData());
    // Only a lower bound can be checked, because the value written depends on the clock.
    EXPECT_GE(year, 2024);
}

TEST(MessageFraming, APlainFrameOnTheWire)
{
    ConnectedSocket pair;
    CSocketSendBuffer buffer;
    buffer.WriteInt32(8);
    buffer.WriteString(QStringLiteral("ab"));
    uint64_t sent = 0;
    EXPECT_EQ(buffer.FinishAndSendMessage(pair.socket, &sent), Completed);
    // The number takes 4 bytes and the string 4 + 4, so a 12-byte body follows the 12-byte header.
    // The reported count includes both.
    EXPECT_EQ(sent, 24u);
    EXPECT_EQ(ReadExactly(pair.peer.Get(), 24).toHex(),
        QByteArray("0000000c"
                   "0000000c"
                   "00000000"
                   "00000008"
                   "00000004"
                   "61006200"));

    // Reset empties the buffer for another message. A message without fields is valid and consists
    // of a header of zeros.
    buffer.Reset();
    EXPECT_EQ(buffer.FinishAndSendMessage(pair.socket), Completed);
    EXPECT_EQ(ReadExactly(pair.peer.Get(), 12).toHex(), QByteArray("000000000000000000000000"));
}

TEST(MessageFraming, ReadersTakeFieldsInOrder)
{
    ConnectedSocket pair;
    // The body holds several values the writer would not produce: a true written as 00000100, a
    // string with a NUL in its middle, a Thursday marked as day 0 and a date in month 13.
    const QByteArray body = Hex("ab"
                                "fffe"
                                "01020304"
                                "00000100"
                                "0000000200000001"
                                "0000000448006900"
                                "00000006"
                                "41000000"
                                "4200"
                                "07e80002"
                                "0000001d"
                                "000d002d"
                                "001e00fa"
                                "07e8000d"
                                "00000001"
                                "00000000"
                                "00000000"
                                "78797a");
    ASSERT_TRUE(WriteAll(pair.peer.Get(), Frame(body)));
    CSocketReadBuffer reader;
    uint64_t received = 0;
    ASSERT_EQ(reader.ReceiveMessage(pair.socket, &received), Completed);
    EXPECT_EQ(received, uint64_t(body.size()) + 12);
    char byte = 0;
    reader.ReadBytes(&byte, 1);
    EXPECT_EQ(uchar(byte), 0xAB);
    EXPECT_EQ(reader.ReadInt16(), -2);
    EXPECT_EQ(reader.ReadInt32(), 0x01020304);
    EXPECT_TRUE(reader.ReadBool()); // 00 00 01 00 is true
    EXPECT_EQ(reader.ReadInt64(), 0x0000000100000002);
    EXPECT_EQ(reader.ReadString(), QStringLiteral("Hi"));
    // The text is cut, but all 6 announced bytes are consumed; otherwise the time behind it would
    // be read from the wrong place.
    EXPECT_EQ(reader.ReadString(), QStringLiteral("A")); // cut at the embedded NUL
    EXPECT_EQ(reader.ReadFileTime(), LeapDayAfternoon); // the day of week is not consulted
    // Taken before the read, so that a substituted current time cannot be earlier.
    const uint64_t before = GetCurrentFileTime();
    EXPECT_GE(reader.ReadFileTime(), before); // month 13: read as now
    char tail[3];
    reader.ReadBytes(tail, 3);
    EXPECT_EQ(QByteArray(tail, 3), QByteArray("xyz"));
    EXPECT_EQ(reader.GetRemaining(), 0);
    // The body is used up, and asking for even one more byte throws instead of waiting for the
    // next message.
    EXPECT_THROW(reader.ReadBytes(tail, 1), CCancelableSocketBufferException);
}

TEST(MessageFraming, FieldsPastTheEndOfTheBodyThrow)
{
    struct Case
    {
        const char* name;
        const char* body;
        std::function<void(CSocketReadBuffer&)> read;
    };
    // Each body is too short for the field read from it. The string rows try a count close to the
    // largest 32-bit integer, a count of -2, and a count of 4 with only 3 bytes behind it.
    const Case cases[] = {
        {"int32 from an empty body", "", [](auto& r) { r.ReadInt32(); }},
        {"int16 from one byte", "01", [](auto& r) { r.ReadInt16(); }},
        {"int64 from six bytes", "010203040506", [](auto& r) { r.ReadUInt64(); }},
        {"time from fifteen bytes", "000102030405060708090a0b0c0d0e", [](auto& r) { r.ReadSystemTime(); }},
        {"string count beyond the body",
            "7ffffff0"
            "4100",
            [](auto& r) { r.ReadString(); }},
        {"negative string count",
            "fffffffe"
            "4100",
            [](auto& r) { r.ReadString(); }},
        {"string one byte short",
            "00000004"
            "410042",
            [](auto& r) { r.ReadString(); }},
    };
    for (const Case& c : cases) {
        ConnectedSocket pair;
        ASSERT_TRUE(WriteAll(pair.peer.Get(), Frame(Hex(c.body))));
        CSocketReadBuffer reader;
        // The frame itself is valid, so receiving succeeds and the exception can come only from
        // the field read.
        ASSERT_EQ(reader.ReceiveMessage(pair.socket), Completed) << c.name;
        EXPECT_THROW(c.read(reader), CCancelableSocketBufferException) << c.name;
    }
}

TEST(MessageFraming, AnnouncedSizesBeyondTheCapAreMalformed)
{
    struct Case
    {
        const char* name;
        const char* header;
    };
    // 0x10000001 is 256 MiB and one byte. The last row is small on the wire, 16 bytes, but its
    // flag is 1 and it announces almost 2 GiB after expansion, so both lengths have to be checked.
    const Case cases[] = {
        {"body of 4 GiB",
            "ffffffff"
            "ffffffff"
            "00000000"},
        {"body just above the cap",
            "10000001"
            "10000001"
            "00000000"},
        {"expansion beyond the cap",
            "00000010"
            "7fffffff"
            "00000001"},
    };
    for (const Case& c : cases) {
        ConnectedSocket pair;
        // Only the header is sent. The reader has to refuse on the announced sizes alone, before
        // it waits for a body.
        ASSERT_TRUE(WriteAll(pair.peer.Get(), Hex(c.header)));
        CSocketReadBuffer reader;
        EXPECT_THROW(reader.ReceiveMessage(pair.socket), CCancelableSocketBufferException) << c.name;
    }
}

TEST(MessageFraming, SocketFailuresPassThrough)
{
    ConnectedSocket pair;
    // The header promises 16 bytes, but 2 arrive before the peer closes.
    ASSERT_TRUE(WriteAll(pair.peer.Get(),
        Hex("00000010"
            "00000010"
            "00000000"
            "0102")));
    pair.peer.Reset();
    CSocketReadBuffer reader;
    // A lost connection comes back as a result code, not as the exception used for malformed
    // messages.
    EXPECT_EQ(reader.ReceiveMessage(pair.socket), SocketClosed);
}

TEST(MessageFraming, BodyGrowsAcrossManyFieldsAndKeepsThem)
{
    ConnectedSocket pair;
    CSocketSendBuffer buffer;
    // With the block below, the body grows to 147,780 bytes, so it has to be enlarged many times
    // without losing earlier fields.
    for (int i = 0; i < 5000; ++i) {
        buffer.WriteInt32(i);
        buffer.WriteString(QStringLiteral("item %1").arg(i));
    }
    QByteArray block(20000, 'q');
    buffer.WriteBytes(block.constData(), block.size());
    // Sending runs on its own thread because a frame of this size may not fit in the socket's
    // buffers; the send could then wait until this thread reads from the other end.
    std::thread sender([&] { EXPECT_EQ(buffer.FinishAndSendMessage(pair.socket), Completed); });
    CSocketReadBuffer reader;
    const QByteArray frame = ReadExactly(pair.peer.Get(), 12 + buffer.GetBody().size());
    // The sender is done with the socket before the same socket is used to receive.
    sender.join();
    ASSERT_TRUE(WriteAll(pair.peer.Get(), frame));
    ASSERT_EQ(reader.ReceiveMessage(pair.socket), Completed);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(reader.ReadInt32(), i);
        ASSERT_EQ(reader.ReadString(), QStringLiteral("item %1").arg(i));
    }
    QByteArray back(block.size(), '\0');
    reader.ReadBytes(back.data(), back.size());
    EXPECT_EQ(back, block);
}
