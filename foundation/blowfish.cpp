// Blowfish is a legacy algorithm in OpenSSL 3, reachable through EVP only after loading the legacy
// provider into a library context. The low-level key schedule and block functions need no provider,
// keep their tables in our own object (no shared state between threads) and let us do this system's
// little-endian block loads around them, so we use them and silence their deprecation here. Whole
// buffers run the same rounds over those tables several blocks at a time (see EncryptLanes).
#define OPENSSL_SUPPRESS_DEPRECATED

#include "foundation/blowfish.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// The published key schedule reads at most (16 + 2) * 4 key bytes.
constexpr size_t MaxKeyBytes = 72;

inline uint32_t LoadLittleEndian(const uint8_t* p)
{
    return qFromLittleEndian<uint32_t>(p);
}

inline void StoreLittleEndian(uint32_t value, uint8_t* p)
{
    qToLittleEndian(value, p);
}

// The published round function and the 16 rounds of each direction, run on Lanes independent
// blocks side by side. Blowfish is bound by the latency of its S-box loads; interleaving the
// lanes lets those loads overlap, which a one-block-at-a-time call cannot.
inline uint32_t RoundFunction(const BF_KEY& key, uint32_t x)
{
    const BF_LONG* s = key.S;
    return ((s[x >> 24] + s[0x100 + ((x >> 16) & 0xFF)]) ^ s[0x200 + ((x >> 8) & 0xFF)])
        + s[0x300 + (x & 0xFF)];
}

template<size_t Lanes>
inline void EncryptLanes(const BF_KEY& key, uint32_t (&left)[Lanes], uint32_t (&right)[Lanes])
{
    const BF_LONG* p = key.P;
    for (size_t i = 0; i < Lanes; ++i) {
        left[i] ^= p[0];
    }
    for (int round = 1; round <= BF_ROUNDS; round += 2) {
        for (size_t i = 0; i < Lanes; ++i) {
            right[i] ^= p[round] ^ RoundFunction(key, left[i]);
        }
        for (size_t i = 0; i < Lanes; ++i) {
            left[i] ^= p[round + 1] ^ RoundFunction(key, right[i]);
        }
    }
    for (size_t i = 0; i < Lanes; ++i) {
        const uint32_t outLeft = right[i] ^ p[BF_ROUNDS + 1];
        right[i] = left[i];
        left[i] = outLeft;
    }
}

template<size_t Lanes>
inline void DecryptLanes(const BF_KEY& key, uint32_t (&left)[Lanes], uint32_t (&right)[Lanes])
{
    const BF_LONG* p = key.P;
    for (size_t i = 0; i < Lanes; ++i) {
        left[i] ^= p[BF_ROUNDS + 1];
    }
    for (int round = BF_ROUNDS; round >= 1; round -= 2) {
        for (size_t i = 0; i < Lanes; ++i) {
            right[i] ^= p[round] ^ RoundFunction(key, left[i]);
        }
        for (size_t i = 0; i < Lanes; ++i) {
            left[i] ^= p[round - 1] ^ RoundFunction(key, right[i]);
        }
    }
    for (size_t i = 0; i < Lanes; ++i) {
        const uint32_t outLeft = right[i] ^ p[0];
        right[i] = left[i];
        left[i] = outLeft;
    }
}

enum class Direction { Encrypt, Decrypt };

// Transforms Lanes consecutive 8-byte blocks in this system's byte order.
template<size_t Lanes>
inline void TransformBlocks(const BF_KEY& key, Direction direction, const uint8_t* in, uint8_t* out)
{
    uint32_t left[Lanes];
    uint32_t right[Lanes];
    for (size_t i = 0; i < Lanes; ++i) {
        left[i] = LoadLittleEndian(in + 8 * i);
        right[i] = LoadLittleEndian(in + 8 * i + 4);
    }
    if (direction == Direction::Encrypt) {
        EncryptLanes(key, left, right);
    } else {
        DecryptLanes(key, left, right);
    }
    for (size_t i = 0; i < Lanes; ++i) {
        StoreLittleEndian(left[i], out + 8 * i);
        StoreLittleEndian(right[i], out + 8 * i + 4);
    }
}

// Transforms whole blocks, several at a time, then one at a time. Each block is independent (ECB),
// so the result is the same as a block-by-block pass.
void TransformWholeBlocks(
    const BF_KEY& key, Direction direction, const uint8_t* in, uint8_t* out, size_t bytes)
{
    constexpr size_t Lanes = 4;
    size_t offset = 0;
    for (; offset + 8 * Lanes <= bytes; offset += 8 * Lanes) {
        TransformBlocks<Lanes>(key, direction, in + offset, out + offset);
    }
    for (; offset < bytes; offset += 8) {
        TransformBlocks<1>(key, direction, in + offset, out + offset);
    }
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
    TransformWholeBlocks(*m_key, Direction::Encrypt, input, output, whole);
    if (whole < count) {
        uint8_t last[8] = {};
        std::memcpy(last, input + whole, count - whole);
        TransformBlocks<1>(*m_key, Direction::Encrypt, last, output + whole);
    }
    return padded;
}

void CBlowfish::Decrypt(const uint8_t* input, uint8_t* output, size_t count)
{
    RequireKey();
    TransformWholeBlocks(*m_key, Direction::Decrypt, input, output, BlowfishPaddedLength(count));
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
