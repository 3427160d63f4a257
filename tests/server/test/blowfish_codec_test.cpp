/*
 * Checks the codec against known results in both directions, then its handling of lengths that are
 * not whole 8-byte blocks.
 */
#include "tests/server/blowfish_codec.h"
#include "tests/server/wire_codec.h"

#include <gtest/gtest.h>

using namespace testserver;

// Published vectors, with each 32-bit half written little-endian as this protocol does.
TEST(BlowfishCodec, PublishedVectorsWithLittleEndianHalves)
{
    struct Case
    {
        const char* key;
        const char* plain;
        const char* cipherBigEndian;
    };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    };
    // Reverses the bytes of each 4-byte half, so 4ef99745 6198dd78 becomes 4597f94e 78dd9861. The
    // input length must be a multiple of 4.
    auto swapHalves = [](QByteArray b) {
        for (int i = 0; i < b.size(); i += 4)
            std::reverse(b.begin() + i, b.begin() + i + 4);
        return b;
    };
    for (const Case& c : cases) {
        const BlowfishCodec codec(QByteArray::fromHex(c.key));
        const QByteArray plain = swapHalves(QByteArray::fromHex(c.plain));
        const QByteArray expected = swapHalves(QByteArray::fromHex(c.cipherBigEndian));
        EXPECT_EQ(codec.Encrypt(plain).toHex(), expected.toHex()) << c.key;
        // Decrypts the expected bytes, not Encrypt's output, so matching errors in both directions
        // cannot cancel out.
        EXPECT_EQ(codec.Decrypt(expected).toHex(), plain.toHex()) << c.key;
    }
}

TEST(BlowfishCodec, PadsWithZerosAndRefusesPartialBlocks)
{
    const BlowfishCodec codec("0123456789ABCDEF");
    const QByteArray sealed = codec.Encrypt("abcdef");
    ASSERT_EQ(sealed.size(), 8);
    // Decrypt keeps the padding, so the explicit length of 8 is needed to compare the two zero
    // bytes.
    EXPECT_EQ(codec.Decrypt(sealed), QByteArray("abcdef\0\0", 8));
    EXPECT_TRUE(codec.Encrypt(QByteArray()).isEmpty());
    // Nine bytes need a second block, hence 16.
    EXPECT_EQ(codec.Encrypt(QByteArray(9, 'x')).size(), 16);
    EXPECT_THROW(codec.Decrypt(QByteArray(13, 'x')), WireError);
}
