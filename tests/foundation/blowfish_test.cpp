/*
 * Checks CBlowfish against published vectors, then uses its one-block functions as the reference
 * for whole buffers. A key must be set before anything is enciphered. Encrypt fills a partial last
 * block with zeros and returns the padded length, while Decrypt gives the padding back with the
 * data, so callers have to keep the real length themselves. Blocks are read as two little-endian
 * 32-bit halves, which is why the published bytes are swapped before use.
 */
#include "foundation/blowfish.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const char* hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

// The published vectors write each half big-endian; this system reads halves little-endian.
std::vector<uint8_t> SwapHalves(std::vector<uint8_t> block)
{
    std::reverse(block.begin(), block.begin() + 4);
    std::reverse(block.begin() + 4, block.begin() + 8);
    return block;
}

// Hex text as published: an 8-byte key, one plain block and its cipher block.
struct EcbVector
{
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published ECB vectors (halves big-endian).
const EcbVector Published[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
};

TEST(Blowfish, PublishedVectorsInThisSystemsByteOrder)
{
    for (const EcbVector& v : Published) {
        // The key goes in byte for byte as published; only the data blocks have their halves
        // swapped.
        const std::vector<uint8_t> key = Bytes(v.key);
        CBlowfish bf;
        ASSERT_TRUE(bf.SetKey(key.data(), key.size()));
        const std::vector<uint8_t> plain = SwapHalves(Bytes(v.plain));
        const std::vector<uint8_t> expected = SwapHalves(Bytes(v.cipher));
        std::vector<uint8_t> out(8);
        EXPECT_EQ(bf.Encrypt(plain.data(), out.data(), 8), 8u);
        EXPECT_EQ(out, expected) << v.key << " " << v.plain;
        std::vector<uint8_t> back(8);
        bf.Decrypt(out.data(), back.data(), 8);
        EXPECT_EQ(back, plain);
    }
    // The all-zero vector as it appears on the wire here.
    const std::vector<uint8_t> zero(8, 0);
    CBlowfish bf;
    bf.SetKey(zero.data(), zero.size());
    std::vector<uint8_t> out(8);
    bf.Encrypt(zero.data(), out.data(), 8);
    // The published 4EF99745 6198DD78 with the bytes of each half reversed, written out so that
    // this check does not depend on SwapHalves.
    EXPECT_EQ(out, Bytes("4597F94E78DD9861"));
}

TEST(Blowfish, BlockFunctionsWorkOnHalvesAndLittleEndianBlocks)
{
    const std::vector<uint8_t> key = Bytes("FEDCBA9876543210");
    CBlowfish bf;
    bf.SetKey(key.data(), key.size());
    // Halves passed as numbers have no byte order, so the published digits appear here unswapped.
    uint32_t left = 0x01234567;
    uint32_t right = 0x89ABCDEF;
    bf.EncryptBlock(left, right);
    EXPECT_EQ(left, 0x0ACEAB0Fu);
    EXPECT_EQ(right, 0xC6A0A28Du);
    bf.DecryptBlock(left, right);
    EXPECT_EQ(left, 0x01234567u);
    EXPECT_EQ(right, 0x89ABCDEFu);

    // Bytes 01 02 03 04 make the left half 0x04030201.
    const std::vector<uint8_t> block = Bytes("0102030405060708");
    std::vector<uint8_t> out(8);
    bf.Encrypt(block.data(), out.data(), 8);
    left = 0x04030201;
    right = 0x08070605;
    bf.EncryptBlock(left, right);
    // The low byte of each half comes first in the buffer, and out[3] holds the top byte of the
    // left half.
    EXPECT_EQ(out[0], uint8_t(left));
    EXPECT_EQ(out[3], uint8_t(left >> 24));
    EXPECT_EQ(out[4], uint8_t(right));
}

TEST(Blowfish, PaddedLength)
{
    // Counts round up to a multiple of 8: 9 becomes 16, while 0 and 8 stay as they are.
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}};
    for (auto [count, padded] : cases) {
        EXPECT_EQ(BlowfishPaddedLength(count), padded) << count;
    }
}

TEST(Blowfish, PartialLastBlockIsZeroPaddedAndPaddingSurvivesDecrypt)
{
    const std::vector<uint8_t> key = Bytes("00112233445566778899AABBCCDDEEFF");
    CBlowfish bf;
    bf.SetKey(key.data(), key.size());
    const std::vector<uint8_t> six = Bytes("A1A2A3A4A5A6");
    // Filled with 0xEE so that a byte Encrypt fails to write would show in the comparison.
    std::vector<uint8_t> out(8, 0xEE);
    EXPECT_EQ(bf.Encrypt(six.data(), out.data(), 6), 8u);

    // The six bytes with two explicit zeros must encipher to the same block as the short input.
    std::vector<uint8_t> padded = Bytes("A1A2A3A4A5A60000");
    std::vector<uint8_t> expected(8);
    bf.Encrypt(padded.data(), expected.data(), 8);
    EXPECT_EQ(out, expected);

    std::vector<uint8_t> back(8);
    bf.Decrypt(out.data(), back.data(), 8);
    EXPECT_EQ(back, padded);
}

// Source and destination may be the same buffer, provided it has room for the padded length.
TEST(Blowfish, InPlaceMatchesSeparateBuffersOverSeveralBlocks)
{
    const std::vector<uint8_t> key = Bytes("0123456789ABCDEFFEDCBA9876543210");
    CBlowfish bf;
    bf.SetKey(key.data(), key.size());
    // 37 bytes make four full blocks and five bytes over, so three bytes of padding bring the
    // output to 40.
    std::vector<uint8_t> plain(37);
    for (size_t i = 0; i < plain.size(); ++i) {
        // The values run from 1 to 253 without a zero, so zeros after decryption can only be
        // padding.
        plain[i] = uint8_t(i * 7 + 1);
    }
    std::vector<uint8_t> separate(BlowfishPaddedLength(plain.size()), 0xEE);
    EXPECT_EQ(bf.Encrypt(plain.data(), separate.data(), plain.size()), 40u);

    std::vector<uint8_t> inPlace = plain;
    inPlace.resize(40, 0xEE); // the padding is overwritten with zeros before enciphering
    // Passes the real length 37, not the buffer's 40, so that Encrypt has to do the padding
    // itself.
    bf.Encrypt(inPlace.data(), inPlace.data(), plain.size());
    EXPECT_EQ(inPlace, separate);

    bf.Decrypt(inPlace.data(), inPlace.data(), inPlace.size());
    std::vector<uint8_t> expected = plain;
    expected.resize(40, 0);
    EXPECT_EQ(inPlace, expected);
}

// Buffers are enciphered several blocks at a time; every length must give what the one-block
// function gives block by block, in both directions.
TEST(Blowfish, BuffersMatchTheBlockFunctionAtEveryLength)
{
    const std::vector<uint8_t> key = Bytes("0123456789ABCDEFFEDCBA9876543210");
    CBlowfish bf;
    bf.SetKey(key.data(), key.size());
    // Block counts of 1, 3, 4, 5, 7, 8 and 9 fall on and around multiples of four; 4103 is the one
    // length here that needs padding, to 4104.
    for (const size_t length : {8u, 24u, 32u, 40u, 56u, 64u, 72u, 1000u, 4103u}) {
        std::vector<uint8_t> plain(length);
        for (size_t i = 0; i < length; ++i) {
            // Eight steps of 131 add 24 modulo 256, so neighbouring blocks differ and a swapped or
            // repeated one would show.
            plain[i] = uint8_t(i * 131 + length);
        }
        std::vector<uint8_t> expected(BlowfishPaddedLength(length), 0);
        std::copy(plain.begin(), plain.end(), expected.begin());
        // Builds the reference one block at a time in the zero-padded copy, loading and storing
        // each half as little-endian.
        for (size_t at = 0; at < expected.size(); at += 8) {
            uint32_t left = qFromLittleEndian<uint32_t>(expected.data() + at);
            uint32_t right = qFromLittleEndian<uint32_t>(expected.data() + at + 4);
            bf.EncryptBlock(left, right);
            qToLittleEndian(left, expected.data() + at);
            qToLittleEndian(right, expected.data() + at + 4);
        }
        std::vector<uint8_t> out(expected.size());
        bf.Encrypt(plain.data(), out.data(), length);
        EXPECT_EQ(out, expected) << length;
        bf.Decrypt(out.data(), out.data(), out.size());
        // Decrypt returns the padding too, so the plain text grows to the padded length with zeros
        // before the comparison.
        plain.resize(out.size(), 0);
        EXPECT_EQ(out, plain) << length;
    }
}

TEST(Blowfish, EmptyInputWritesNothing)
{
    const std::vector<uint8_t> key = Bytes("00000000");
    CBlowfish bf;
    bf.SetKey(key.data(), key.size());
    // Nonzero marks, so that a write to the output would be noticed. With a count of 0 the source
    // may be null.
    uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(bf.Encrypt(nullptr, out, 0), 0u);
    bf.Decrypt(nullptr, out, 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[7], 8);
}

TEST(Blowfish, RefusesAnEmptyKeyAndUseWithoutAKey)
{
    CBlowfish bf;
    uint8_t block[8] = {};
    EXPECT_FALSE(bf.HasKey());
    EXPECT_THROW(bf.Encrypt(block, block, 8), std::logic_error);
    const uint8_t key[1] = {0};
    // The pointer is valid, so the zero length alone causes the refusal, and the object must still
    // count as having no key afterwards.
    EXPECT_FALSE(bf.SetKey(key, 0));
    EXPECT_THROW(bf.Decrypt(block, block, 8), std::logic_error);
}

} // namespace
