/*
 * Pins down the byte layout of message fields and of the frame header that precedes a message
 * body. The layout tests compare written bytes with literal hex, so an error made alike by writer
 * and reader cannot cancel out. The others read back what was written, or feed the reader
 * hand-made bytes that it must either tolerate or refuse with WireError.
 */
#include "tests/server/wire_codec.h"

#include <gtest/gtest.h>

using namespace testserver;

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(WireCodec, FieldsHaveTheirWireBytes)
{
    struct Case
    {
        const char* what;
        QByteArray written;
        const char* hex;
    };
    // A 64-bit value travels as two big-endian halves, so 0x0000000100000002 becomes 00000002 and
    // then 00000001. A time is eight 16-bit words: year (07e8 = 2024), month, weekday (5), day,
    // hour, minute, second, milliseconds. The 2500000 added ticks of 100 ns are 250 ms, hence the
    // final 00fa.
    const Case cases[] = {
        {"int64: low half first", FieldWriter().Int64(0x0000000100000002ULL).Data(), "0000000200000001"},
        {"int32 network order", FieldWriter().Int32(-2).Data(), "fffffffe"},
        {"int16", FieldWriter().Int16(0x1234).Data(), "1234"},
        {"bool", FieldWriter().Bool(true).Data(), "00000001"},
        {"string: byte count then UTF-16LE", FieldWriter().String(QStringLiteral("A\u00e9")).Data(),
            "000000044100e900"},
        {"empty string", FieldWriter().String(QString()).Data(), "00000000"},
        {"time: 2024-03-01 09:30:15.250, a Friday",
            FieldWriter().Time(FileTimeFromUtc(2024, 3, 1, 9, 30, 15) + 2500000).Data(),
            "07e80003000500010009001e000f00fa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.written.toHex(), QByteArray(c.hex)) << c.what;
}

TEST(WireCodec, ReaderTakesFieldsBackInOrder)
{
    const uint64_t time = FileTimeFromUtc(1999, 12, 31, 23, 59, 58);
    FieldWriter w;
    w.Int32(-7).Int64(0xFEDCBA9876543210ULL).String(QStringLiteral("$/Proj")).Time(time).Byte(9).Int16(-3);
    FieldReader r(w.Data());
    EXPECT_EQ(r.Int32(), -7);
    EXPECT_EQ(r.Int64(), 0xFEDCBA9876543210ULL);
    EXPECT_EQ(r.String(), QStringLiteral("$/Proj"));
    EXPECT_EQ(r.Time(), time);
    EXPECT_EQ(r.Byte(), 9);
    EXPECT_EQ(r.Int16(), -3);
    EXPECT_EQ(r.Remaining(), 0);
}

TEST(WireCodec, ReaderAcceptsWhatPeersSend)
{
    EXPECT_TRUE(FieldReader(Hex("00000100")).Bool()) << "any non-zero value is true";
    EXPECT_EQ(FieldReader(Hex("00000006410000004200")).String(), QStringLiteral("A"))
        << "text ends at its NUL";
    EXPECT_EQ(FieldReader(Hex("000000034100ff")).String(), QStringLiteral("A"))
        << "odd count loses its last byte";
}

TEST(WireCodec, ReaderRefusesFieldsPastTheEnd)
{
    EXPECT_THROW(FieldReader(QByteArray()).Int32(), WireError);
    EXPECT_THROW(FieldReader(Hex("000000")).Int32(), WireError);
    EXPECT_THROW(FieldReader(Hex("7fffffff41")).String(), WireError) << "count beyond the body";
    EXPECT_THROW(FieldReader(Hex("fffffffe")).String(), WireError) << "negative count";
    // The count itself is complete, but it announces 5 with only three bytes left. Count must
    // notice that before a caller loops by it.
    EXPECT_THROW(FieldReader(Hex("00000005000000")).Count(), WireError);
    EXPECT_THROW(FieldReader(Hex("00000000000000000000000000000000")).Time(), WireError) << "impossible date";
}

TEST(WireCodec, TimeRoundTripsAcrossTheRange)
{
    // The range starts at FILETIME zero, 1601-01-01. The 2038 value lies one second beyond what a
    // signed 32-bit Unix time can hold.
    for (uint64_t t : {FileTimeFromUtc(1601, 1, 1), FileTimeFromUtc(1970, 1, 1),
             FileTimeFromUtc(2038, 1, 19, 3, 14, 8), FileTimeFromUtc(9999, 12, 31, 23, 59, 59)}) {
        FieldReader r(FieldWriter().Time(t).Data());
        EXPECT_EQ(r.Time(), t);
    }
    EXPECT_EQ(FileTimeToSystemTime(FileTimeFromUtc(2024, 3, 3)).dayOfWeek, 0) << "a Sunday";
}

TEST(WireCodec, FrameHeaderIsThreeNetworkOrderWords)
{
    const QByteArray bytes = EncodeFrameHeader({5, 3000, 1});
    EXPECT_EQ(bytes.toHex(), QByteArray("0000000500000bb800000001"));
    const FrameHeader back = DecodeFrameHeader(bytes);
    EXPECT_EQ(back.bodyLength, 5u);
    EXPECT_EQ(back.originalLength, 3000u);
    EXPECT_EQ(back.compressedFlag, 1u);
}
