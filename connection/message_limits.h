#pragma once

#include <cstdint>

// Sizes a peer announces are believed only up to these bounds: a message body, a text on the wire and an
// expanded (decompressed) body. Anything larger is a malformed reply, never an allocation of that size.
inline constexpr uint32_t MaxMessageBodyLength = 256u * 1024u * 1024u;
inline constexpr uint32_t MaxWireStringBytes = MaxMessageBodyLength;
inline constexpr uint32_t MaxExpandedBodyLength = MaxMessageBodyLength;
