/*
 * Checks the enciphering send and read buffers over a connected socket pair, comparing the bytes
 * on the wire with an independent Blowfish implementation. A message is a clear 12-byte header of
 * three big-endian words (length on the wire, original length, compression flag) followed by a
 * body enciphered in whole 8-byte blocks. Both ends must hold the same key when a message passes,
 * and the key can be changed between messages.
 */
#include "connected_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/protocol_constants.h"
#include "connection/socket_cipher_read_buffer.h"
#include "connection/socket_cipher_send_buffer.h"

#include <QtEndian>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace loopback;
using namespace TransportResult;

namespace {

// The text must have at least as many characters as the key has bytes, because the copy takes that
// many without looking for the end; the closing NUL is left out.
StreamKey KeyOf(const char* text)
{
    StreamKey key;
    std::memcpy(key.data(), text, key.size());
    return key;
}

const StreamKey TransportKey = KeyOf(Protocol::DefaultTransportKey);
const StreamKey UserKey = KeyOf("0123456789abcdef");

// An independent oracle: OpenSSL's Blowfish on blocks read as two little-endian halves, zero-padded.
QByteArray Encipher(const StreamKey& key, QByteArray plain)
{
    BF_KEY schedule;
    BF_set_key(&schedule, int(key.size()), key.data());
    // The outer modulo keeps a full block from gaining another: 5 bytes get 3 zeros, 16 bytes get
    // none.
    plain.append(QByteArray((8 - plain.size() % 8) % 8, '\0'));
    for (qsizetype at = 0; at < plain.size(); at += 8) {
        // The library's own block call reads the halves as big-endian, so the halves are loaded by
        // hand and passed to the lower-level BF_encrypt. Each block is enciphered on its own, with
        // no chaining.
        BF_LONG halves[2] = {qFromLittleEndian<uint32_t>(plain.constData() + at),
            qFromLittleEndian<uint32_t>(plain.constData() + at + 4)};
        BF_encrypt(halves, &schedule);
        qToLittleEndian<uint32_t>(halves[0], plain.data() + at);
        qToLittleEndian<uint32_t>(halves[1], plain.data() + at + 4);
    }
    return plain;
}

} // namespace

TEST(CipherStreams, AFiveByteBodyGoesOutAsOneEncipheredBlock)
{
    ConnectedSocket pair;
    CSocketCipherSendBuffer buffer;
    buffer.SetKey(TransportKey);
    buffer.WriteInt32(0x30);
    buffer.WriteByte(7);
    uint64_t sent = 0;
    ASSERT_EQ(buffer.FinishAndSendMessage(pair.socket, &sent), Completed);
    // Four bytes for the number and one for the byte make 5, padded to 8, plus the 12-byte header.
    EXPECT_EQ(sent, 20u);
    const QByteArray wire = ReadExactly(pair.peer.Get(), 20);
    // The header stays readable under any key. It gives 8 bytes on the wire and 5 before padding,
    // and the second number tells the reader where the padding begins.
    EXPECT_EQ(wire.left(12).toHex(),
        QByteArray("00000008"
                   "00000005"
                   "00000000"));
    EXPECT_EQ(wire.mid(12).toHex(), Encipher(TransportKey, QByteArray::fromHex("0000003007")).toHex());
}

TEST(CipherStreams, ReaderDeciphersAndIgnoresThePadding)
{
    ConnectedSocket pair;
    // A string of 4 bytes with its count, then the number 42: 12 bytes, enciphered as 16.
    const QByteArray body = QByteArray::fromHex("0000000448006900"
                                                "0000002a");
    const QByteArray enciphered = Encipher(UserKey, body);
    QByteArray frame = QByteArray::fromHex("00000010"
                                           "0000000c"
                                           "00000000");
    ASSERT_EQ(enciphered.size(), 16);
    ASSERT_TRUE(WriteAll(pair.peer.Get(), frame + enciphered));
    CSocketCipherReadBuffer reader;
    reader.SetKey(UserKey);
    ASSERT_EQ(reader.ReceiveMessage(pair.socket), Completed);
    EXPECT_EQ(reader.ReadString(), QStringLiteral("Hi"));
    EXPECT_EQ(reader.ReadInt32(), 42);
}

TEST(CipherStreams, KeySwitchAfterLogin)
{
    ConnectedSocket pair;
    CSocketCipherSendBuffer sender;
    CSocketCipherReadBuffer reader;
    sender.SetKey(TransportKey);
    reader.SetKey(TransportKey);
    // Sends one message, takes it off the peer's end and writes it back for the reader. The fields
    // stay unread so that the caller can check them. The body is 4 + 4 + 10 = 18 bytes, padded to
    // 24.
    auto roundTrip = [&](int value) {
        sender.Reset();
        sender.WriteInt32(value);
        sender.WriteString(QStringLiteral("login"));
        EXPECT_EQ(sender.FinishAndSendMessage(pair.socket), Completed);
        const QByteArray frame = ReadExactly(pair.peer.Get(), 12 + 24);
        EXPECT_TRUE(WriteAll(pair.peer.Get(), frame));
        EXPECT_EQ(reader.ReceiveMessage(pair.socket), Completed);
        return frame;
    };
    const QByteArray underTransportKey = roundTrip(48);
    EXPECT_EQ(reader.ReadInt32(), 48);
    EXPECT_EQ(reader.ReadString(), QStringLiteral("login"));

    // Both directions change key together, between two messages, with nothing in flight.
    sender.SetKey(UserKey);
    reader.SetKey(UserKey);
    const QByteArray underUserKey = roundTrip(48);
    // Only the bodies are compared, since the two headers are equal.
    EXPECT_NE(underUserKey.mid(12), underTransportKey.mid(12));
    EXPECT_EQ(reader.ReadInt32(), 48);
    EXPECT_EQ(reader.ReadString(), QStringLiteral("login"));

    // A reader still on the old key sees noise: a wrong value or a malformed field, never the message.
    CSocketCipherReadBuffer stale;
    stale.SetKey(TransportKey);
    ASSERT_TRUE(WriteAll(pair.peer.Get(), underUserKey));
    // Receiving still completes under the wrong key: the length is whole blocks and the cipher
    // carries no checksum, so the mismatch shows only in the fields.
    ASSERT_EQ(stale.ReceiveMessage(pair.socket), Completed);
    EXPECT_NE(stale.ReadInt32(), 48);
}

TEST(CipherStreams, ABodyThatIsNotWholeBlocksIsMalformed)
{
    ConnectedSocket pair;
    // A length of 5 is no multiple of 8. The reader throws for it instead of returning a result
    // code.
    ASSERT_TRUE(WriteAll(pair.peer.Get(),
        QByteArray::fromHex("00000005"
                            "00000005"
                            "00000000"
                            "0102030405")));
    CSocketCipherReadBuffer reader;
    reader.SetKey(UserKey);
    EXPECT_THROW(reader.ReceiveMessage(pair.socket), CCancelableSocketBufferException);
}

TEST(CipherStreams, CompressedAndEncipheredBodiesRoundTrip)
{
    ConnectedSocket pair;
    CSocketCipherSendBuffer sender;
    sender.SetKey(UserKey);
    sender.GetCompressionSettings().Configure(1, 0);
    QString text;
    for (int i = 0; i < 150; ++i)
        text += QStringLiteral("$/project/file%1.txt;").arg(i % 7);
    sender.WriteString(text); // several KiB that shrink well
    sender.WriteInt32(-5);
    // Taken before sending, so it is the size of the fields before compression and enciphering.
    const uint32_t original = uint32_t(sender.GetBody().size());
    ASSERT_EQ(sender.FinishAndSendMessage(pair.socket), Completed);
    const QByteArray header = ReadExactly(pair.peer.Get(), 12);
    const uint32_t bodyLength = qFromBigEndian<uint32_t>(header.constData());
    // A length that is both smaller than the original and a multiple of 8 shows compression first
    // and enciphering second; enciphered bytes would hardly shrink.
    EXPECT_EQ(bodyLength % 8, 0u);
    EXPECT_LT(bodyLength, original);
    EXPECT_EQ(qFromBigEndian<uint32_t>(header.constData() + 4), original);
    EXPECT_EQ(qFromBigEndian<uint32_t>(header.constData() + 8), 1u);
    const QByteArray body = ReadExactly(pair.peer.Get(), bodyLength);

    ASSERT_TRUE(WriteAll(pair.peer.Get(), header + body));
    CSocketCipherReadBuffer reader;
    reader.SetKey(UserKey);
    ASSERT_EQ(reader.ReceiveMessage(pair.socket), Completed);
    EXPECT_EQ(reader.ReadString(), text);
    EXPECT_EQ(reader.ReadInt32(), -5);
    // Nothing is left over, so the cipher's padding has not been taken for content.
    EXPECT_EQ(reader.GetRemaining(), 0);
}
