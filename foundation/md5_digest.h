#pragma once

#include "foundation/digest_bytes.h"

#include <openssl/md5.h>

#include <QString>

#include <cstddef>

// MD5 as published in RFC 1321. Each object owns its own state, so several threads may digest at
// once with one object each. A new object is ready for a message; Final() makes it ready for the
// next one.
class CMD5Digest
{
public:
    CMD5Digest();
    ~CMD5Digest();
    CMD5Digest(const CMD5Digest&) = delete;
    CMD5Digest& operator=(const CMD5Digest&) = delete;

    // Starts a new message (the published initial chaining words, length 0).
    void Init();
    // Adds count bytes to the message.
    void Update(const void* data, size_t count);
    // Pads the message, writes its digest into out and starts a new message.
    void Final(DigestBytes& out);

    // The MD5 of a whole local file (a disk file or a memory-resident body), read in 64 KiB blocks
    // through the file layer. Throws the file layer's CKVException (901 missing file, 910 file open
    // for writing elsewhere, ...) and then leaves out unwritten.
    static void DigestFile(const QString& path, DigestBytes& out);
    // The same for a file read once: a file without a memory-resident body is read from the disk
    // and is not taken into one (a comparison digests thousands of files it will not read again).
    static void DigestFileOnce(const QString& path, DigestBytes& out);

private:
    MD5_CTX m_context;
};
