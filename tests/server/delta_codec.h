#pragma once

// The server's own reading and writing of the two files of a delta body: the digest of a basis
// (little-endian: 8-byte size, 4-byte block size, then per block a 4-byte weak checksum and a
// 16-byte MD4) and the delta information (4-byte block size, literal and copy records, the MD4 of
// the whole new body).
#include <QByteArray>

#include <cstdint>
#include <vector>

namespace testserver {

struct BlockSum
{
    uint32_t weak = 0;
    QByteArray strong; // MD4 of the block
};

struct BasisDigest
{
    uint64_t fileSize = 0;
    uint32_t blockSize = 0;
    std::vector<BlockSum> blocks;
};

uint32_t WeakChecksum(const char* data, qsizetype length);
// 2,048 bytes below 1 MiB, 4,096 below 50 MiB, 10,240 below 100 MiB, else 30,720.
uint32_t ChooseBlockSize(uint64_t fileSize);

QByteArray WriteDigestFile(const QByteArray& basis, uint32_t blockSize);
// Throws WireError for a digest whose block size is 0 or larger than a record can copy, or whose
// block sums do not match its size.
BasisDigest ReadDigestFile(const QByteArray& file);

QByteArray ComputeDelta(const QByteArray& body, const BasisDigest& digest);

struct RebuiltBody
{
    QByteArray body;
    bool matches = false; // the MD4 of the rebuilt body equals the delta's trailer
};
// Rebuilds a body from the basis and a delta computed against the basis's digest of blockSize.
// Throws WireError for a malformed delta, one of another block size, a copy past the basis, or a
// body that would grow beyond limit.
RebuiltBody Reconstruct(const QByteArray& basis, uint32_t blockSize, const QByteArray& delta, uint64_t limit);

} // namespace testserver
