#pragma once

#include <array>
#include <cstdint>

// A 16-byte message digest (MD4 or MD5), raw bytes in the order the algorithm writes them.
using DigestBytes = std::array<uint8_t, 16>;
