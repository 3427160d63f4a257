#pragma once

#include <cstdint>

// Constants both ends of a Keystead connection must agree on. The loopback test server includes this
// header too, so the two sides cannot drift apart.
namespace Protocol {

// First value of the handshake: the client sends it and a Keystead server echoes it.
inline constexpr uint32_t HandshakeValue = 0x4B565354;

// Protocol version text the client announces in the handshake.
inline constexpr const char* VersionText = "4";

// Built-in Blowfish key of transport mode 1 until the login succeeds. The program reads it from the
// settings, with this value as the default.
inline constexpr const char* DefaultTransportKey = "Bv7Kst3adTr4nsK1";
inline constexpr int TransportKeyLength = 16;

// Transport modes the server may choose in the handshake.
enum TransportMode : int { Plain = 0, Blowfish = 1, Ssl = 2 };

// Connection kinds the client announces: a transfer connection or the main connection.
enum ConnectionKind : int { TransferConnection = 0, MainConnection = 1 };

} // namespace Protocol
