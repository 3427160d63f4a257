/*
 * Builds and reads the three NTLM messages as flat little-endian byte arrays. The negotiate
 * message goes out first, the eight challenge bytes are taken from the proxy's answer, and the
 * authenticate message is computed from them with the user and password. Nothing is kept between
 * the calls, so the caller carries the challenge from one step to the next.
 */
#include "connection/ntlm_messages.h"

#include "connection/wire_text.h"
#include "foundation/des_ntlm.h"

#include <QtEndian>

namespace {

// The explicit length keeps the terminating zero, which is part of the signature.
const QByteArray Signature("NTLMSSP\0", 8);
constexpr uint32_t NegotiateFlags = 0x0000B203;
constexpr uint32_t AuthenticateFlags = 0x00008201;
constexpr int ChallengeOffset = 24;
constexpr int PayloadOffset = 64;
constexpr int ResponseLength = 24;

// Writes in place, so the message must already reach at least two bytes past the given position.
void PutUInt16(QByteArray& message, int at, uint16_t value)
{
    qToLittleEndian(value, message.data() + at);
}

void PutUInt32(QByteArray& message, int at, uint32_t value)
{
    qToLittleEndian(value, message.data() + at);
}

// A (length, allocated length, offset) field descriptor.
void PutField(QByteArray& message, int at, uint16_t length, uint32_t offset)
{
    PutUInt16(message, at, length);
    PutUInt16(message, at + 2, length);
    PutUInt32(message, at + 4, offset);
}

} // namespace

QByteArray NtlmNegotiateMessage()
{
    // The 16 bytes after the flags stay zero, which makes the domain and workstation descriptors
    // empty.
    QByteArray message(32, '\0');
    message.replace(0, 8, Signature);
    PutUInt32(message, 8, 1);
    PutUInt32(message, 12, NegotiateFlags);
    return message;
}

std::optional<std::array<uint8_t, 8>> NtlmChallengeOf(const QByteArray& challengeMessage)
{
    // The size is tested first so that the type at offset 8 and the challenge at 24 to 31 lie
    // inside the message.
    if (challengeMessage.size() < ChallengeOffset + 8 || !challengeMessage.startsWith(Signature)
        || qFromLittleEndian<uint32_t>(challengeMessage.constData() + 8) != 2)
        return std::nullopt;
    std::array<uint8_t, 8> challenge;
    std::memcpy(challenge.data(), challengeMessage.constData() + ChallengeOffset, challenge.size());
    return challenge;
}

QByteArray NtlmAuthenticateMessage(
    const std::array<uint8_t, 8>& challenge, const QString& user, const QString& password)
{
    NtlmResponseBytes response {};
    NtlmResponse(response, challenge, password, NtlmSelectNt);
    // 112 is the 64-byte header plus two 24-byte responses. The cap keeps the whole message within
    // 0xFFFF bytes and the length within its 16-bit field.
    const QByteArray userName = TextToUtf16Le(user).left(0xFFFF - 112);
    const auto u = static_cast<uint16_t>(userName.size());

    QByteArray message(PayloadOffset, '\0');
    message.replace(0, 8, Signature);
    PutUInt32(message, 8, 3);
    // Offsets count from the start of the message and must match the append order below. For user
    // "bob", u is 6: the name is at 64, the responses at 70 and 94, and the message ends at 118.
    PutField(message, 12, ResponseLength, PayloadOffset + u); // LM response
    PutField(message, 20, ResponseLength, PayloadOffset + 24 + u); // NT response
    PutField(message, 28, 0, PayloadOffset); // domain
    PutField(message, 36, u, PayloadOffset); // user
    PutField(message, 44, 0, PayloadOffset); // workstation
    PutField(message, 52, 0, PayloadOffset + 2 * ResponseLength + u); // session key: empty, at the end
    PutUInt32(message, 60, AuthenticateFlags);
    message.append(userName);
    const QByteArray responseBytes(reinterpret_cast<const char*>(response.data()), ResponseLength);
    message.append(responseBytes).append(responseBytes);
    return message;
}
