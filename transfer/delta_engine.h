#pragma once

#include "transfer/delta_cancel.h"
#include "transfer/delta_digest.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <limits>

// Lets a file travel as its difference against an older copy (the basis). The side holding the basis
// describes it in a digest (ComputeDigest); the side holding the new file scans it against that
// digest and writes a delta information file of literal bytes and references to basis blocks
// (ComputeDelta); the basis side rebuilds the new file from the two (Reconstruct).
//
// Delta information file, little-endian: the block size (4 bytes); records, each either a literal
// (16-bit count n of 1..32767, then n bytes) or a copy (16-bit 0x8000 + k for k of 1..32767 blocks,
// then the 32-bit index of the first block); and the 16-byte MD4 of the whole new file.
//
// The engine holds only a cancel query, asked between slices of every long loop (digest, sort,
// scan, rebuild). Files are reached through the local file layer. Failures throw CKVException:
// 2 out of memory, 705 a file too large for the block count, 706 a malformed delta file, 11103 a
// malformed digest, 11003 "Canceled", and the file layer's codes 901-915.
class CDeltaEngine
{
public:
    static constexpr uint64_t NoSizeLimit = std::numeric_limits<uint64_t>::max();

    virtual ~CDeltaEngine() = default;

    void SetCancelQuery(DeltaCancelQuery cancel) { m_cancel = std::move(cancel); }

    // Describes the basis block by block. blockSize 0 chooses by the file's size (ChooseBlockSize);
    // any other value must be at most kMaxDeltaBlockSize. On failure digest holds no block sums.
    void ComputeDigest(const QString& basisPath, CDeltaDigest& digest, uint32_t blockSize = 0);

    // Writes the delta information file of the new file against digest. The digest's entries may
    // come in any order; each carries its block index. A digest whose block size or indexes do not
    // fit its file size throws 11103. On failure the delta file is deleted.
    void ComputeDelta(const QString& newPath, const CDeltaDigest& digest, const QString& deltaPath);

    // Rebuilds the new file from the basis and the delta into outputPath and sets digestMatches to
    // whether the rebuilt bytes have the MD4 the delta ends with. When outputPath is not targetPath
    // the output then replaces the target, whatever the check gave: the caller decides by the flag.
    // A delta that cannot be parsed against the basis (truncated, a record beyond the records, a
    // block size of 0 or above kMaxDeltaBlockSize, a copy of blocks past the basis's end) or that
    // rebuilds more than maxOutputSize bytes throws 706 and leaves no output. The size is checked as
    // the records are applied, so the output never grows past it.
    void Reconstruct(const QString& basisPath, const QString& targetPath, const QString& deltaPath,
        const QString& outputPath, bool& digestMatches, uint64_t maxOutputSize = NoSizeLimit);

    // The rolling checksum of a window x0..x(n-1): s1 = sum of (xk + 3), s2 = sum of (n - k) * (xk + 3),
    // both modulo 65,536; the result is s2 * 65,536 + s1.
    static uint32_t WeakChecksum(const uint8_t* bytes, size_t length);

    // The block size chosen for a basis of fileSize bytes.
    static uint32_t ChooseBlockSize(uint64_t fileSize);

private:
    DeltaCancelQuery m_cancel;
};
