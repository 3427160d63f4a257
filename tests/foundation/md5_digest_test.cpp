/*
 * Checks CMD5Digest against the RFC 1321 vectors, feeding each message in pieces of several sizes,
 * and checks that an object can be reused after Final or reset with Init. Digests are compared as
 * lowercase hex text.
 */
#include "foundation/md5_digest.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <string>

namespace {

QByteArray Hex(const DigestBytes& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex();
}

QByteArray Md5InPieces(const std::string& message, size_t piece)
{
    CMD5Digest md5;
    // An empty message never enters the loop, so its digest comes from Final without any Update.
    // The last piece is cut to what remains: 80 bytes in pieces of 63 go in as 63 and 17.
    for (size_t offset = 0; offset < message.size(); offset += piece) {
        md5.Update(message.data() + offset, std::min(piece, message.size() - offset));
    }
    DigestBytes digest;
    md5.Final(digest);
    return Hex(digest);
}

struct Vector
{
    std::string message;
    const char* digest;
};

// The test suite of RFC 1321.
const Vector Rfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
        "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5Digest, ReproducesTheRfcSuiteInPiecesOfAnySize)
{
    for (const Vector& v : Rfc1321) {
        // MD5 works on 64-byte blocks, so 63, 64 and 65 straddle the block boundary, while 1000
        // passes every message in a single Update.
        for (size_t piece : {1, 3, 7, 63, 64, 65, 1000}) {
            EXPECT_EQ(Md5InPieces(v.message, piece), v.digest) << v.message << " in pieces of " << piece;
        }
    }
}

TEST(MD5Digest, FinalLeavesTheObjectReadyForTheNextMessage)
{
    CMD5Digest md5;
    DigestBytes first;
    md5.Update("abc", 3);
    md5.Final(first);
    DigestBytes second;
    md5.Update("abc", 3);
    md5.Final(second);
    EXPECT_EQ(Hex(second), "900150983cd24fb0d6963f7d28e17f72");

    md5.Update("junk", 4);
    // Init must drop the pending "junk", so the result is the digest of the empty message.
    md5.Init();
    md5.Final(second);
    EXPECT_EQ(Hex(second), "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
