#pragma once

#include "foundation/digest_bytes.h"

#include <openssl/md4.h>

#include <QString>

#include <cstddef>

// MD4 as published in RFC 1320. Each object owns its own state, so several threads may digest at
// once with one object each. A new object is ready for a message; Final() makes it ready for the
// next one.
class CMD4Digest
{
public:
    CMD4Digest();
    ~CMD4Digest();
    CMD4Digest(const CMD4Digest&) = delete;
    CMD4Digest& operator=(const CMD4Digest&) = delete;

    // Starts a new message (the published initial chaining words, length 0).
    void Init();
    // Adds count bytes to the message.
    void Update(const void* data, size_t count);
    // Pads the message, writes its digest into out and starts a new message.
    void Final(DigestBytes& out);

    // The MD4 of a whole local file (a disk file or a memory-resident body), read in 64 KiB blocks
    // through the file layer. Throws the file layer's CKVException (901 missing file, 910 file open
    // for writing elsewhere, ...) and then leaves out unwritten.
    static void DigestFile(const QString& path, DigestBytes& out);

private:
    MD4_CTX m_context;
};
