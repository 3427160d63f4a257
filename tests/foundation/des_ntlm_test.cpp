/*
 * Checks DES block encryption, the LM and NT password hashes and the 24-byte NTLM response against
 * fixed vectors written as hex text. FromHex turns the vectors into arrays for the calls, and Hex
 * turns the results back into text for the comparison. The tests climb from the cipher through key
 * spreading and the hashes to the response, which by the protocol is computed from them, so the
 * first test to fail points at the broken layer. The last two cover refused requests and six
 * threads computing responses at once.
 */
#include "foundation/des_ntlm.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// toHex() writes lower-case digits, so expected strings must be lower case to match.
template<size_t N> QByteArray Hex(const std::array<uint8_t, N>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(N)).toHex();
}

template<size_t N> std::array<uint8_t, N> FromHex(const char* hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    std::array<uint8_t, N> out {};
    // The smaller of the two lengths is copied: short input leaves the zeros of the initialiser at
    // the end, and long input is cut at N bytes.
    std::memcpy(out.data(), raw.constData(), std::min<size_t>(N, size_t(raw.size())));
    return out;
}

TEST(Des, PublishedVectors)
{
    struct Vector
    {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Vector vectors[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    };
    for (const Vector& v : vectors) {
        const CDes des(FromHex<8>(v.key));
        EXPECT_EQ(Hex(des.EncryptBlock(FromHex<8>(v.plain))), v.cipher) << v.key;
    }
}

TEST(Des, KeyFromSevenBytesSpreadsBitsAndClearsParity)
{
    const uint8_t ones[7] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The 56 input bits are cut into eight groups of seven, and each group fills the upper seven
    // bits of a key byte. Seven ones followed by a clear parity bit give 11111110, or fe.
    EXPECT_EQ(Hex(DesKeyFrom7Bytes(ones)), "fefefefefefefefe");
    const uint8_t bits[7] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD};
    // 0000000 1001000 1101000 1010110 0111100 0100110 1010111 1001101 (seven bits per byte).
    EXPECT_EQ(Hex(DesKeyFrom7Bytes(bits)), "00e7bf5640fd66df");
}

TEST(NtlmHashes, LmHash)
{
    // An LM hash joins two halves, each made from seven password bytes padded with zeros. With no
    // password both halves are equal, so the same 16 digits appear twice.
    EXPECT_EQ(Hex(*LmHash(QString())), "aad3b435b51404eeaad3b435b51404ee");
    EXPECT_EQ(Hex(*LmHash(QStringLiteral("Password"))), "e50ad92fe673450930a80f8c0a5b027b");
    EXPECT_EQ(Hex(*LmHash(QStringLiteral("SecREt01"))), "ffb99a489e5a092e6c94ed0020378c6a");
    // Only a to z are folded.
    EXPECT_EQ(*LmHash(QStringLiteral("password")), *LmHash(QStringLiteral("PASSWORD")));
    // The UTF-8 forms c3 a9 and c3 89 stay as they are, so the hashes differ although both letters
    // p become P. On the next line only the p differs, and the hashes match.
    EXPECT_NE(*LmHash(QString::fromUtf8("p\xc3\xa9")), *LmHash(QString::fromUtf8("P\xc3\x89")));
    EXPECT_EQ(*LmHash(QString::fromUtf8("p\xc3\xa9")), *LmHash(QString::fromUtf8("P\xc3\xa9")));

    EXPECT_TRUE(LmHash(QStringLiteral("abcdefghijklmn")).has_value()); // 14 bytes
    EXPECT_FALSE(LmHash(QStringLiteral("abcdefghijklmno")).has_value()); // 15 bytes
    // The limit of 14 counts encoded bytes, not characters: 13 letters plus the two bytes of the
    // last character make 15.
    EXPECT_FALSE(LmHash(QString::fromUtf8("abcdefghijklm\xc3\xa9")).has_value()); // 13 letters, 15 bytes
}

TEST(NtlmHashes, NtHash)
{
    EXPECT_EQ(Hex(NtHash(QString())), "31d6cfe0d16ae931b73c59d7e0c089c0");
    EXPECT_EQ(Hex(NtHash(QStringLiteral("Password"))), "a46ecfd7d3e5be03630ec990b6f5164d");
    EXPECT_EQ(Hex(NtHash(QStringLiteral("SecREt01"))), "cdfe2430207e0329cd75ea68cb2ba2b5");
}

TEST(NtlmHashes, Responses)
{
    const auto challenge = FromHex<8>("0123456789abcdef");
    struct Vector
    {
        const char* password;
        int selector;
        const char* response;
    };
    // Each response is 48 hex digits: the 16-byte hash is padded to 21 bytes and split into three
    // DES keys, and each key encrypts the 8-byte challenge.
    const Vector vectors[] = {
        {"Password", NtlmSelectNt, "6735bf6d1f9e8fd1349db357e055478bb3ca9f0a9375bbcb"},
        {"Password", NtlmSelectLm, "98f0c4d0369b4567fea66138811999832e6e9354604419db"},
        {"SecREt01", NtlmSelectNt, "25dc5403e59ef61dcd3578c47a1fd5ff213c542a04465099"},
        {"SecREt01", NtlmSelectLm, "c3bb291ad913cd8702723beaecf82ff9eb0b8a50debdf883"},
    };
    for (const Vector& v : vectors) {
        NtlmResponseBytes out {};
        ASSERT_TRUE(NtlmResponse(out, challenge, QString::fromLatin1(v.password), v.selector));
        EXPECT_EQ(Hex(out), v.response) << v.password << " " << v.selector;
    }
}

TEST(NtlmHashes, ResponseFailuresLeaveTheOutputAlone)
{
    const auto challenge = FromHex<8>("0123456789abcdef");
    NtlmResponseBytes out {};
    // A non-zero fill tells an untouched buffer from one that was cleared before the failure was
    // noticed.
    out.fill(0x5A);
    // 15 bytes, one more than an LM hash accepts. The NT hash has no such limit, so the same
    // password succeeds further down.
    const QString tooLong = QStringLiteral("fifteen-letters");
    EXPECT_FALSE(NtlmResponse(out, challenge, tooLong, NtlmSelectLm));
    EXPECT_FALSE(NtlmResponse(out, challenge, QStringLiteral("x"), 2));
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(out[23], 0x5A);
    EXPECT_TRUE(NtlmResponse(out, challenge, tooLong, NtlmSelectNt));
    EXPECT_TRUE(NtlmResponse(out, challenge, QString(), NtlmSelectNt));
}

// The main connection and up to five transfer connections authenticate at the same time.
TEST(NtlmHashes, ConcurrentResponsesShareNoState)
{
    const auto challenge = FromHex<8>("0123456789abcdef");
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop changes it while earlier threads run. Even and
        // odd threads use different passwords, so state shared between calls would show up as a
        // wrong response.
        threads.emplace_back([&, t] {
            const QString password = t % 2 ? QStringLiteral("Password") : QStringLiteral("SecREt01");
            const QByteArray expected = t % 2 ? "6735bf6d1f9e8fd1349db357e055478bb3ca9f0a9375bbcb"
                                              : "25dc5403e59ef61dcd3578c47a1fd5ff213c542a04465099";
            for (int i = 0; i < 200; ++i) {
                NtlmResponseBytes out {};
                if (!NtlmResponse(out, challenge, password, NtlmSelectNt) || Hex(out) != expected) {
                    ++wrong;
                }
            }
        });
    }
    // The threads refer to challenge and wrong by reference, so all must end before the count is
    // read and these locals go away.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
