// The low-level DES functions are deprecated in OpenSSL 3 and DES-ECB through EVP needs the legacy
// provider (process-wide state). The low-level key schedule lives in our own object, so concurrent
// authentications share nothing; we use it and silence its deprecation here.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "foundation/des_ntlm.h"

#include "foundation/md4_digest.h"

#include <openssl/crypto.h>
#include <openssl/des.h>

#include <cstring>

namespace {

constexpr size_t LmPasswordLimit = 15; // an LM hash exists only for shorter passwords
constexpr char LmMagic[] = "KGS!@#$%";

// Enciphers the challenge (or the magic text) under the DES key made from seven key bytes.
DesBlock EncryptWith7ByteKey(const uint8_t* sevenBytes, const DesBlock& plain)
{
    // The temporary CDes lives until the block is enciphered, then its destructor wipes the key
    // schedule.
    return CDes(DesKeyFrom7Bytes(sevenBytes)).EncryptBlock(plain);
}

} // namespace

CDes::CDes(const DesBlock& key)
    : m_schedule(std::make_unique<DES_key_schedule>())
{
    DES_cblock block;
    std::memcpy(block, key.data(), key.size());
    // The unchecked call is needed because DesKeyFrom7Bytes leaves the parity bits at 0, which a
    // checking call would refuse.
    DES_set_key_unchecked(&block, m_schedule.get());
    OPENSSL_cleanse(block, sizeof(block));
}

CDes::~CDes()
{
    // Must run before m_schedule frees the memory, so no key material stays on the heap.
    OPENSSL_cleanse(m_schedule.get(), sizeof(DES_key_schedule));
}

DesBlock CDes::EncryptBlock(const DesBlock& plain) const
{
    DES_cblock in;
    DES_cblock out;
    std::memcpy(in, plain.data(), plain.size());
    DES_ecb_encrypt(&in, &out, m_schedule.get(), DES_ENCRYPT);
    DesBlock result;
    std::memcpy(result.data(), out, result.size());
    return result;
}

DesBlock DesKeyFrom7Bytes(const uint8_t* in)
{
    DesBlock key;
    key[0] = in[0];
    for (int i = 1; i < 7; ++i) {
        // The bits left over from the previous byte go on top, followed by the high bits of this
        // one. For in[0] = 0x03 and in[1] = 0x04, key[0] ends as 0x02 and key[1] as 0x82 once the
        // low bits are cleared.
        key[i] = uint8_t((in[i - 1] << (8 - i)) | (in[i] >> i));
    }
    key[7] = uint8_t(in[6] << 1);
    for (uint8_t& byte : key) {
        byte &= 0xFE;
    }
    return key;
}

std::optional<DigestBytes> LmHash(const QString& password)
{
    const QByteArray bytes = password.toUtf8();
    // Counts UTF-8 bytes, not characters: a letter such as é takes two of the 14.
    if (size_t(bytes.size()) >= LmPasswordLimit) {
        return std::nullopt;
    }
    // Shorter passwords are filled up with zero bytes: "abc" becomes 41 42 43 and eleven zeros.
    // Bytes 0 to 6 key the first half of the hash, bytes 7 to 13 the second.
    uint8_t key[14] = {};
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        key[i] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    DesBlock magic;
    // Copies the eight characters and leaves out the terminating NUL.
    std::memcpy(magic.data(), LmMagic, magic.size());
    const DesBlock first = EncryptWith7ByteKey(key, magic);
    const DesBlock second = EncryptWith7ByteKey(key + 7, magic);
    OPENSSL_cleanse(key, sizeof(key));

    DigestBytes hash;
    std::memcpy(hash.data(), first.data(), 8);
    std::memcpy(hash.data() + 8, second.data(), 8);
    return hash;
}

DigestBytes NtHash(const QString& password)
{
    QByteArray utf16le;
    utf16le.reserve(password.size() * 2);
    // Writes the low byte first on any host: "A" gives 41 00. A character outside the 16-bit range
    // arrives as two surrogates, four bytes in all.
    for (QChar c : password) {
        utf16le.append(char(c.unicode() & 0xFF));
        utf16le.append(char(c.unicode() >> 8));
    }
    CMD4Digest md4;
    md4.Update(utf16le.constData(), size_t(utf16le.size()));
    OPENSSL_cleanse(utf16le.data(), size_t(utf16le.size()));
    DigestBytes hash;
    md4.Final(hash);
    return hash;
}

bool NtlmResponse(
    NtlmResponseBytes& out, const NtlmChallenge& challenge, const QString& password, int selector)
{
    std::optional<DigestBytes> hash;
    if (selector == NtlmSelectLm) {
        hash = LmHash(password);
    } else if (selector == NtlmSelectNt) {
        hash = NtHash(password);
    }
    // Still empty for an unknown selector or a password too long for LM; returning here leaves out
    // untouched.
    if (!hash) {
        return false;
    }
    // Three keys of seven bytes: the 16 hash bytes fill the first two and two bytes of the third,
    // and zeros fill the rest.
    uint8_t keys[21] = {};
    std::memcpy(keys, hash->data(), hash->size());
    // Wiped only after the copy above, which the loop reads from.
    OPENSSL_cleanse(hash->data(), hash->size());
    for (int i = 0; i < 3; ++i) {
        const DesBlock part = EncryptWith7ByteKey(keys + 7 * i, challenge);
        std::memcpy(out.data() + 8 * i, part.data(), part.size());
    }
    OPENSSL_cleanse(keys, sizeof(keys));
    return true;
}
