#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// NTLM version 1 messages for HTTP proxy authentication.

// The 32-byte negotiate (type 1) message: no domain, no workstation.
QByteArray NtlmNegotiateMessage();

// The 8-byte server challenge of a challenge (type 2) message; none when the message is too short or
// is not a type 2 message.
std::optional<std::array<uint8_t, 8>> NtlmChallengeOf(const QByteArray& challengeMessage);

// The authenticate (type 3) message for user and password answering challenge. The LM response field
// carries the NT response as well: the weak LM hash of the password never goes on the wire.
QByteArray NtlmAuthenticateMessage(
    const std::array<uint8_t, 8>& challenge, const QString& user, const QString& password);
