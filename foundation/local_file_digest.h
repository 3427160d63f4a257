#pragma once

#include "foundation/digest_bytes.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>

// Feeds an open local file, from its start to its length, to a digest in 64 KiB reads and writes the
// digest into out. Throws the file layer's CKVException and leaves out unwritten; a file that ends
// before its length (another process shrank it) throws 913 rather than giving the digest of a part.
// The file stays open.
template<typename Digest> void DigestOpenLocalFile(CLocalFile& file, DigestBytes& out)
{
    constexpr int64_t ReadSize = 0x10000;
    const std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(ReadSize);
    Digest digest;
    const uint64_t length = file.GetLength();
    uint64_t done = 0;
    while (done < length) {
        // No more than is left: a read past the end would only cost a call that finds nothing.
        const int64_t got = file.Read(buffer.get(), int64_t(std::min<uint64_t>(ReadSize, length - done)));
        if (got <= 0)
            ThrowFileError(FileError::EndOfFile, file.GetFilePath());
        digest.Update(buffer.get(), size_t(got));
        done += uint64_t(got);
    }
    DigestBytes result;
    digest.Final(result);
    out = result;
}

// Opens a whole local file (a disk file or a memory-resident body) deny-write, so its length holds
// while it is read, and digests it as DigestOpenLocalFile does. extraOpenFlags:
// CLocalFile::modeReadThrough reads a file without a body from the disk and makes it none.
template<typename Digest>
void DigestLocalFile(const QString& path, DigestBytes& out, uint32_t extraOpenFlags = 0)
{
    CLocalFile file;
    OpenLocalFile(path,
        CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary | extraOpenFlags, file);
    DigestOpenLocalFile<Digest>(file, out);
    file.Close();
}
