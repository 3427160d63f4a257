/*
 * Runs the shared digest checks on CMD5Digest, comparing lower-case hex, the form toHex() gives.
 */
#include "foundation/md5_digest.h"

#include "digest_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The test suite of RFC 1321.
const std::vector<digest_test::Vector> Rfc1321 = {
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
    // The 62-byte message leaves no room in its block for the 8-byte length, so padding spills
    // into a second; the 80-byte one in pieces of 63 completes a block with one byte and keeps 16.
    digest_test::ExpectSuiteInPiecesOfAnySize<CMD5Digest>(Rfc1321);
}

TEST(MD5Digest, FinalLeavesTheObjectReadyForTheNextMessage)
{
    // The digest of "abc" goes first, then the empty message's; swapped, they would still compile.
    digest_test::ExpectFinalLeavesTheObjectReady<CMD5Digest>(
        "900150983cd24fb0d6963f7d28e17f72", "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
