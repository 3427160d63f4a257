#pragma once

#include "foundation/digest_bytes.h"

#include <cstdint>
#include <vector>

// The largest block size the engine accepts anywhere: the rebuild side copies one block through a
// buffer of this size, and the engine itself never chooses more than 30,720.
inline constexpr uint32_t kMaxDeltaBlockSize = 32767;

// The sums of one basis block. index is the block's position in the basis (0 for the first block).
struct CDeltaBlockSum
{
    int32_t index = 0;
    uint32_t weak = 0;
    DigestBytes strong {};
};

// A basis described block by block: its length, the bytes per block, and one sum per block in
// block order (the last block covers the bytes left over).
struct CDeltaDigest
{
    uint64_t fileSize = 0;
    uint32_t blockSize = 0;
    std::vector<CDeltaBlockSum> blocks;
};

// ceil(fileSize / blockSize); blockSize must not be 0.
inline uint64_t DeltaBlockCount(uint64_t fileSize, uint32_t blockSize)
{
    return fileSize / blockSize + (fileSize % blockSize != 0 ? 1 : 0);
}
