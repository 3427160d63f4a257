/*
 * Checks CMD4Digest against the published RFC 1320 vectors and checks that one object can be
 * reused. The test logic sits in templates shared through digest_test, so this code supplies only
 * the digest class and the expected values.
 */
#include "foundation/md4_digest.h"

#include "digest_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The test suite of RFC 1320.
const std::vector<digest_test::Vector> Rfc1320 = {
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
    digest_test::ExpectSuiteInPiecesOfAnySize<CMD4Digest>(Rfc1320);
}

TEST(MD4Digest, FinalLeavesTheObjectReadyForTheNextMessage)
{
    // These are the digests of "abc" and of the empty message, the same values as in the table
    // above.
    digest_test::ExpectFinalLeavesTheObjectReady<CMD4Digest>(
        "a448017aaf21d8525fc10ae87aa6729d", "31d6cfe0d16ae931b73c59d7e0c089c0");
}

} // namespace
