/*
 * Turns a basis digest into a compact file and back. Writing gathers the header and sums in memory
 * and flushes them in pieces; reading checks the header against the file's real length before it
 * allocates the sums. Block indexes are not stored, so the order of the sums is what ties them to
 * the basis.
 */
#include "transfer/delta_digest_file.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"
#include "transfer/delta_block_reader.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr uint64_t kHeaderSize = 12;
constexpr uint64_t kSumSize = 20;
constexpr int kDigestFileError = 11103;

// Lowest byte first: 2048 written in 4 bytes becomes 00 08 00 00.
void PutLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

uint64_t GetLittleEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

[[noreturn]] void ThrowTruncated()
{
    throw CKVException(QStringLiteral("Error reading temp file while sending file"), kDigestFileError);
}

} // namespace

void WriteDeltaDigestFile(const QString& path, const CDeltaDigest& digest)
{
    constexpr size_t kFlushAt = 0x10000;
    CLocalFile file;
    OpenLocalFile(path,
        CLocalFile::modeCreate | CLocalFile::modeWrite | CLocalFile::shareDenyWrite | CLocalFile::typeBinary
            | CLocalFile::modeNoFollow,
        file);
    try {
        std::vector<uint8_t> buffer;
        // A flush follows as soon as the buffer reaches kFlushAt, so it overshoots by less than
        // one sum and never outgrows this reservation.
        buffer.reserve(kFlushAt + kSumSize);
        PutLittleEndian(buffer, digest.fileSize, 8);
        PutLittleEndian(buffer, digest.blockSize, 4);
        for (const CDeltaBlockSum& sum : digest.blocks) {
            PutLittleEndian(buffer, sum.weak, 4);
            buffer.insert(buffer.end(), sum.strong.begin(), sum.strong.end());
            if (buffer.size() >= kFlushAt) {
                file.Write(buffer.data(), int64_t(buffer.size()));
                buffer.clear();
            }
        }
        file.Write(buffer.data(), int64_t(buffer.size()));
        file.Close();
    } catch (...) {
        // Closed first, so that the delete does not meet this function's own open handle.
        file.Close();
        DeleteLocalFileNoThrow(path);
        throw;
    }
}

CDeltaDigest ReadDeltaDigestFile(const QString& path)
{
    CLocalFile file;
    OpenLocalFile(path,
        CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary | CLocalFile::modeNoFollow,
        file);
    const uint64_t length = file.GetLength();
    if (length < kHeaderSize) {
        ThrowTruncated();
    }
    CDeltaBlockReader reader(file, length);
    CDeltaDigest digest;
    digest.fileSize = GetLittleEndian(reader.Next(8), 8);
    digest.blockSize = uint32_t(GetLittleEndian(reader.Next(4), 4));
    if (digest.blockSize == 0 || digest.blockSize > kMaxDeltaBlockSize) {
        throw CKVException(QStringLiteral("Error format of file digest information"), kDigestFileError);
    }
    const uint64_t count = DeltaBlockCount(digest.fileSize, digest.blockSize);
    // Each index is stored as an int32_t, so a larger count would not fit the casts below.
    if (count > uint64_t(std::numeric_limits<int32_t>::max())) {
        throw CKVException(QStringLiteral("Error format of file digest information"), kDigestFileError);
    }
    // The division drops a partial sum. A basis of 5000 bytes in blocks of 2048 has 3 blocks and
    // needs 12 + 60 bytes; a file of 71 holds only 2 whole sums and is refused.
    if ((length - kHeaderSize) / kSumSize < count) {
        ThrowTruncated();
    }
    try {
        digest.blocks.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        throw CKVException(QStringLiteral("Out of memory"), FileError::NoMemory);
    }
    for (size_t i = 0; i < digest.blocks.size(); ++i) {
        const uint8_t* bytes = reader.Next(kSumSize);
        CDeltaBlockSum& sum = digest.blocks[i];
        // The position in the file becomes the block number that copy records later name.
        sum.index = int32_t(i);
        sum.weak = uint32_t(GetLittleEndian(bytes, 4));
        std::copy(bytes + 4, bytes + kSumSize, sum.strong.begin());
    }
    file.Close();
    return digest;
}
