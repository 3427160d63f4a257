// Blowfish is a legacy algorithm in OpenSSL 3, reachable through EVP only after loading the legacy
// provider into a library context. The low-level block function needs no provider, keeps its key
// schedule in our own object (no shared state between threads) and lets us do this system's
// little-endian block loads around it, so we use it and silence its deprecation here.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "foundation/blowfish.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// The published key schedule reads at most (16 + 2) * 4 key bytes.
constexpr size_t MaxKeyBytes = 72;

inline uint32_t LoadLittleEndian(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLittleEndian(uint32_t value, uint8_t* p)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// Runs the block function on one 8-byte block in this system's byte order.
template<typename BlockFunction>
inline void TransformBlock(const uint8_t* in, uint8_t* out, const BF_KEY* key, BlockFunction function)
{
    BF_LONG halves[2] = {LoadLittleEndian(in), LoadLittleEndian(in + 4)};
    function(halves, key);
    StoreLittleEndian(halves[0], out);
    StoreLittleEndian(halves[1], out + 4);
}

} // namespace

CBlowfish::CBlowfish()
    : m_key(std::make_unique<BF_KEY>())
{ }

CBlowfish::~CBlowfish()
{
    OPENSSL_cleanse(m_key.get(), sizeof(BF_KEY));
}

bool CBlowfish::SetKey(const uint8_t* key, size_t length)
{
    if (key == nullptr || length == 0) {
        OPENSSL_cleanse(m_key.get(), sizeof(BF_KEY));
        m_hasKey = false;
        return false;
    }
    BF_set_key(m_key.get(), int(std::min(length, MaxKeyBytes)), key);
    m_hasKey = true;
    return true;
}

void CBlowfish::RequireKey() const
{
    if (!m_hasKey) {
        throw std::logic_error("CBlowfish used before SetKey");
    }
}

size_t CBlowfish::Encrypt(const uint8_t* input, uint8_t* output, size_t count)
{
    RequireKey();
    const size_t padded = BlowfishPaddedLength(count);
    const size_t whole = count & ~size_t(7);
    for (size_t offset = 0; offset < whole; offset += 8) {
        TransformBlock(input + offset, output + offset, m_key.get(), BF_encrypt);
    }
    if (whole < count) {
        uint8_t last[8] = {};
        std::memcpy(last, input + whole, count - whole);
        TransformBlock(last, output + whole, m_key.get(), BF_encrypt);
    }
    return padded;
}

void CBlowfish::Decrypt(const uint8_t* input, uint8_t* output, size_t count)
{
    RequireKey();
    const size_t padded = BlowfishPaddedLength(count);
    for (size_t offset = 0; offset < padded; offset += 8) {
        TransformBlock(input + offset, output + offset, m_key.get(), BF_decrypt);
    }
}

void CBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const
{
    RequireKey();
    BF_LONG halves[2] = {left, right};
    BF_encrypt(halves, m_key.get());
    left = halves[0];
    right = halves[1];
}

void CBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const
{
    RequireKey();
    BF_LONG halves[2] = {left, right};
    BF_decrypt(halves, m_key.get());
    left = halves[0];
    right = halves[1];
}
