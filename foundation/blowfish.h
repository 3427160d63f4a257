#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct bf_key_st;

// The count rounded up to whole 8-byte blocks (0 stays 0).
constexpr size_t BlowfishPaddedLength(size_t count)
{
    return (count + 7) & ~size_t(7);
}

// Blowfish (16 rounds, 64-bit block) in ECB mode over whole buffers. This system reads each 8-byte
// block as two little-endian 32-bit halves (left half first) and writes it back the same way, and
// completes a last partial block with zero bytes. The round function and key schedule are the
// published ones. Each object owns its key schedule: one object per thread.
class CBlowfish
{
public:
    CBlowfish();
    ~CBlowfish();
    CBlowfish(const CBlowfish&) = delete;
    CBlowfish& operator=(const CBlowfish&) = delete;

    // The published key schedule over length key bytes (taken cyclically). Returns false, and leaves
    // the object without a key, when length is 0.
    bool SetKey(const uint8_t* key, size_t length);
    bool HasKey() const { return m_hasKey; }

    // Enciphers BlowfishPaddedLength(count) bytes into output and returns that length; the last
    // partial block is completed with zero bytes. Input is read only up to count. Input and output
    // may be the same buffer, which must then hold the padded length. Throws std::logic_error when
    // no key is set.
    size_t Encrypt(const uint8_t* input, uint8_t* output, size_t count);

    // Deciphers (count + 7) / 8 whole blocks, in place or into output. Both buffers must hold
    // BlowfishPaddedLength(count) bytes; the padding stays in the output. Throws std::logic_error
    // when no key is set.
    void Decrypt(const uint8_t* input, uint8_t* output, size_t count);

    // The published block functions on the two halves of one block.
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

private:
    void RequireKey() const;

    std::unique_ptr<bf_key_st> m_key; // P-array and S-boxes
    bool m_hasKey = false;
};
