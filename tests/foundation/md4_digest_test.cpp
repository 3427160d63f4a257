#include "foundation/md4_digest.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <string>

namespace {

QByteArray Hex(const DigestBytes& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex();
}

QByteArray Md4InPieces(const std::string& message, size_t piece)
{
    CMD4Digest md4;
    for (size_t offset = 0; offset < message.size(); offset += piece) {
        md4.Update(message.data() + offset, std::min(piece, message.size() - offset));
    }
    DigestBytes digest;
    md4.Final(digest);
    return Hex(digest);
}

struct Vector
{
    std::string message;
    const char* digest;
};

// The test suite of RFC 1320.
const Vector Rfc1320[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
        "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

TEST(MD4Digest, ReproducesTheRfcSuiteInPiecesOfAnySize)
{
    for (const Vector& v : Rfc1320) {
        for (size_t piece : {1, 3, 7, 63, 64, 65, 1000}) {
            EXPECT_EQ(Md4InPieces(v.message, piece), v.digest) << v.message << " in pieces of " << piece;
        }
    }
}

TEST(MD4Digest, FinalLeavesTheObjectReadyForTheNextMessage)
{
    CMD4Digest md4;
    DigestBytes first;
    md4.Update("abc", 3);
    md4.Final(first);
    DigestBytes second;
    md4.Update("abc", 3);
    md4.Final(second);
    EXPECT_EQ(Hex(second), "a448017aaf21d8525fc10ae87aa6729d");

    md4.Update("junk", 4);
    md4.Init();
    md4.Final(second);
    EXPECT_EQ(Hex(second), "31d6cfe0d16ae931b73c59d7e0c089c0");
}

} // namespace
