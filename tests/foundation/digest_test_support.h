#pragma once

// Checks shared by the tests of the message digests (CMD4Digest, CMD5Digest): both have the same
// Init/Update/Final interface and are checked against their published test suites.

#include "foundation/digest_bytes.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <string>
#include <vector>

namespace digest_test {

inline QByteArray Hex(const DigestBytes& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex();
}

template<typename Digest> QByteArray DigestInPieces(const std::string& message, size_t piece)
{
    Digest digester;
    for (size_t offset = 0; offset < message.size(); offset += piece) {
        digester.Update(message.data() + offset, std::min(piece, message.size() - offset));
    }
    DigestBytes digest;
    digester.Final(digest);
    return Hex(digest);
}

struct Vector
{
    std::string message;
    const char* digest;
};

// Every message of the suite, fed in pieces of several sizes around the 64-byte block.
template<typename Digest> void ExpectSuiteInPiecesOfAnySize(const std::vector<Vector>& suite)
{
    for (const Vector& v : suite) {
        for (size_t piece : {1, 3, 7, 63, 64, 65, 1000}) {
            EXPECT_EQ(DigestInPieces<Digest>(v.message, piece), v.digest)
                << v.message << " in pieces of " << piece;
        }
    }
}

// Final() and Init() both start a new message: "abc" twice gives the digest of "abc", and bytes
// dropped by Init() leave the digest of the empty message.
template<typename Digest> void ExpectFinalLeavesTheObjectReady(const char* abcDigest, const char* emptyDigest)
{
    Digest digester;
    DigestBytes first;
    digester.Update("abc", 3);
    digester.Final(first);
    DigestBytes second;
    digester.Update("abc", 3);
    digester.Final(second);
    EXPECT_EQ(Hex(second), abcDigest);

    digester.Update("junk", 4);
    digester.Init();
    digester.Final(second);
    EXPECT_EQ(Hex(second), emptyDigest);
}

} // namespace digest_test
