#pragma once

#include "transfer/delta_digest.h"

#include <QString>

// The digest file that carries a basis's digest to the other side, little-endian: the basis's size
// (8 bytes), the block size (4 bytes), then for each of ceil(size / block size) blocks its weak
// checksum (4 bytes) and its MD4 (16 bytes). Bytes after the last block sum are ignored.

// Writes digest to path (created or emptied); a partly written file is deleted. Throws the file
// layer's CKVException.
void WriteDeltaDigestFile(const QString& path, const CDeltaDigest& digest);

// Reads the digest file at path; block i gets index i. A file that ends before its block sums throws
// CKVException 11103 "Error reading temp file while sending file"; a block size of 0 or above
// kMaxDeltaBlockSize, or a block count beyond a 32-bit int, throws 11103 "Error format of file digest
// information". Nothing is allocated for block sums the file does not hold.
CDeltaDigest ReadDeltaDigestFile(const QString& path);
