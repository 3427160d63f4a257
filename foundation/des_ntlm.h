#pragma once

#include "foundation/digest_bytes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

struct DES_ks;

using DesBlock = std::array<uint8_t, 8>;
using NtlmChallenge = std::array<uint8_t, 8>;
using NtlmResponseBytes = std::array<uint8_t, 24>;

// DES encryption of single 8-byte blocks under one 56-bit key (parity bits ignored). Each object
// owns its key schedule, so concurrent authentications never share state.
class CDes
{
public:
    explicit CDes(const DesBlock& key);
    ~CDes();
    CDes(const CDes&) = delete;
    CDes& operator=(const CDes&) = delete;

    DesBlock EncryptBlock(const DesBlock& plain) const;

private:
    std::unique_ptr<DES_ks> m_schedule;
};

// Spreads 56 key bits over eight bytes, seven in the high bits of each; the low (parity) bit is 0.
DesBlock DesKeyFrom7Bytes(const uint8_t* sevenBytes);

// The LM hash of the password's 8-bit (UTF-8) bytes; none when the password has 15 bytes or more.
// Only the letters a to z are turned into upper case.
std::optional<DigestBytes> LmHash(const QString& password);

// The NT hash: MD4 of the password in UTF-16LE.
DigestBytes NtHash(const QString& password);

// Which hash an NTLMv1 response is built from.
enum NtlmHashSelector : int {
    NtlmSelectLm = 0,
    NtlmSelectNt = 1,
};

// The 24-byte NTLMv1 response to the 8-byte challenge: the chosen hash, zero-padded to 21 bytes,
// gives three DES keys that each encipher the challenge. False (out unchanged) when the hash cannot
// be formed (LM of a password of 15 bytes or more) or the selector is neither 0 nor 1.
bool NtlmResponse(
    NtlmResponseBytes& out, const NtlmChallenge& challenge, const QString& password, int selector);
