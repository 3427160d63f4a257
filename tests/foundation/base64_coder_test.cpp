/*
 * Checks CBase64Coder in both directions: known vectors, all byte values, tolerated input and
 * refused input. The coder keeps its last encoded and decoded results inside itself, so each test
 * runs an operation and then reads the matching accessor. Decoding also returns whether the text
 * was valid.
 */
#include "foundation/base64_coder.h"

#include <gtest/gtest.h>

namespace {

// RFC 4648 section 10.
const std::pair<const char*, const char*> Rfc4648[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64Coder, EncodesAndDecodesTheRfcVectors)
{
    for (auto [plain, encoded] : Rfc4648) {
        CBase64Coder coder;
        coder.EncodeString(plain);
        EXPECT_EQ(coder.EncodedMessage(), QByteArray(encoded));
        // The encoded bytes must be followed by a terminator outside their size, so they can be
        // used as a C string.
        EXPECT_EQ(coder.EncodedMessage().constData()[coder.EncodedMessage().size()], '\0');
        ASSERT_TRUE(coder.DecodeString(encoded)) << encoded;
        EXPECT_EQ(coder.DecodedMessage(), QByteArray(plain));
        EXPECT_EQ(coder.DecodedMessageSize(), strlen(plain));
    }
}

TEST(Base64Coder, RoundTripsEveryByteValue)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i) {
        all.append(char(i));
    }
    // Lengths 0 to 4 reach each remainder modulo 3, and so each padding form; 255 fills its last
    // group and 256 leaves one byte over.
    for (qsizetype length : {0, 1, 2, 3, 4, 255, 256}) {
        CBase64Coder coder;
        coder.Encode(all.left(length));
        EXPECT_EQ(coder.EncodedMessage(), all.left(length).toBase64());
        ASSERT_TRUE(coder.Decode(coder.EncodedMessage()));
        EXPECT_EQ(coder.DecodedMessage(), all.left(length));
    }
}

TEST(Base64Coder, DecodeSkipsWhiteSpaceAndAcceptsTopBitCharacters)
{
    CBase64Coder coder;
    ASSERT_TRUE(coder.DecodeString(" Zm9v\r\nYmE=\t\n"));
    EXPECT_EQ(coder.DecodedMessage(), QByteArray("fooba"));

    // Z is 0x5A and becomes 0xDA; with the top bits ignored the text reads Zm8=, which is fo.
    const char highBit[] = {char('Z' | 0x80), char('m' | 0x80), char('8' | 0x80), '=', 0};
    ASSERT_TRUE(coder.DecodeString(highBit));
    EXPECT_EQ(coder.DecodedMessage(), QByteArray("fo"));
}

TEST(Base64Coder, DecodeOfMalformedTextFailsWithNoBytes)
{
    const char* bad[] = {"Zm9v!mFy", "Z", "Zm9vY", "Zg==Zg==", "Z===", "=Zm9", "Zm=v", "Zm9vYg=x"};
    for (const char* text : bad) {
        CBase64Coder coder;
        // Leaves foo in the coder first, so the empty result below proves that a failed decode
        // clears earlier bytes.
        coder.DecodeString("Zm9v");
        EXPECT_FALSE(coder.DecodeString(text)) << text;
        EXPECT_TRUE(coder.DecodedMessage().isEmpty()) << text;
    }
    CBase64Coder coder;
    // Missing padding alone is no error: the two characters left over carry one whole byte, while
    // the single one in Zm9vY above cannot.
    ASSERT_TRUE(coder.DecodeString("Zm9vYg"));
    EXPECT_EQ(coder.DecodedMessage(), QByteArray("foob"));
}

} // namespace
