/*
 * Describes a basis by block sums, finds those blocks in a new file, and rebuilds the new file
 * from the basis and a delta, much as rsync does. ComputeDigest makes the sums, ComputeDelta
 * slides a window over the new file and writes copy and literal records, and Reconstruct replays
 * them against the basis. The block size ties the steps together: it travels in the digest, then
 * in the delta's header. The delta ends in the new file's MD4, against which Reconstruct compares
 * what it rebuilt.
 */
#include "transfer/delta_engine.h"

#include "foundation/file_attributes.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"
#include "foundation/md4_digest.h"
#include "transfer/delta_block_reader.h"
#include "transfer/delta_match_index.h"
#include "transfer/delta_record_writer.h"
#include "transfer/digesting_writer.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kOpenRead = CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary;
constexpr uint32_t kOpenCreate = CLocalFile::modeCreate | CLocalFile::modeWrite | CLocalFile::shareDenyWrite
    | CLocalFile::typeBinary | CLocalFile::modeNoFollow;
constexpr uint64_t kDeltaHeaderSize = 4;
constexpr uint64_t kDeltaTrailerSize = 16;
// Set in a record's 16-bit head for a copy; the low 15 bits are the count. 0x0005 announces 5
// literal bytes, 0x8003 a copy of 3 blocks whose first block number follows in 4 bytes.
constexpr uint32_t kCopyFlag = 0x8000;

[[noreturn]] void ThrowOutOfMemory()
{
    throw CKVException(QStringLiteral("Out of memory"), FileError::NoMemory);
}

[[noreturn]] void ThrowBadDelta()
{
    throw CKVException(QStringLiteral("Error format of delta information file"), 706);
}

[[noreturn]] void ThrowBadDigest()
{
    throw CKVException(QStringLiteral("Error format of file digest information"), 11103);
}

// A digest must describe a basis the delta can name: a usable block size, and block indexes within
// the basis's block count.
void CheckDigest(const CDeltaDigest& digest)
{
    if (digest.blockSize == 0 || digest.blockSize > kMaxDeltaBlockSize) {
        ThrowBadDigest();
    }
    const uint64_t blocks = DeltaBlockCount(digest.fileSize, digest.blockSize);
    for (const CDeltaBlockSum& sum : digest.blocks) {
        if (sum.index < 0 || uint64_t(sum.index) >= blocks) {
            ThrowBadDigest();
        }
    }
}

uint16_t ReadUint16(CDeltaBlockReader& reader)
{
    const uint8_t* bytes = reader.Next(2);
    return uint16_t(bytes[0] | bytes[1] << 8);
}

uint32_t ReadUint32(CDeltaBlockReader& reader)
{
    const uint8_t* bytes = reader.Next(4);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void ReadExactly(CLocalFile& file, uint8_t* buffer, size_t count)
{
    // One read may bring fewer bytes than asked, so it repeats until count is met; a file that
    // ends first throws.
    while (count > 0) {
        const int64_t got = file.Read(buffer, int64_t(count));
        if (got <= 0) {
            ThrowFileError(FileError::EndOfFile, file.GetFilePath());
        }
        buffer += got;
        count -= size_t(got);
    }
}

// Rebuilds the records of the delta into output, at most limit bytes; the rebuilt bytes go to md4 as
// well, digested beside the writing.
class CDeltaRebuilder
{
public:
    CDeltaRebuilder(CLocalFile& basis, CDeltaBlockReader& delta, CLocalFile& output, CMD4Digest& md4,
        uint64_t limit, const DeltaCancelQuery& cancel)
        : m_basis(basis)
        , m_basisSize(basis.GetLength())
        , m_delta(delta)
        , m_output(output, md4)
        , m_left(limit)
        , m_cancel(cancel)
    { }

    void Run(uint64_t recordsEnd)
    {
        // Checked only when a copy record uses it, so a delta of literals alone does not depend on
        // it.
        const uint32_t blockSize = ReadUint32(m_delta);
        while (m_delta.Consumed() < recordsEnd) {
            m_cancel.Tick(6);
            const uint64_t left = recordsEnd - m_delta.Consumed();
            // recordsEnd excludes the MD4 trailer. A head or block number that would reach past it
            // is refused, so trailer bytes are never taken for a record.
            if (left < 2) {
                ThrowBadDelta();
            }
            const uint16_t head = ReadUint16(m_delta);
            if ((head & kCopyFlag) == 0) {
                Literal(head, left - 2);
            } else {
                if (left - 2 < 4) {
                    ThrowBadDelta();
                }
                Copy(blockSize, ReadUint32(m_delta), head - kCopyFlag);
            }
        }
        // Must come before the caller finalizes the MD4 and closes the output.
        m_output.Finish();
    }

private:
    void Literal(uint32_t count, uint64_t left)
    {
        // The count has 15 bits at most, so a literal always fits the delta reader's buffer.
        if (count == 0 || count > left) {
            ThrowBadDelta();
        }
        Reserve(count);
        m_cancel.Tick(count);
        m_output.Append(m_delta.Next(count), count);
    }

    void Copy(uint32_t blockSize, uint32_t first, uint32_t count)
    {
        // The sum is taken in 64 bits so that a large first block cannot wrap past the check.
        // Passing it also puts the offset inside the basis, which keeps the subtraction below from
        // wrapping.
        if (blockSize == 0 || blockSize > kMaxDeltaBlockSize || count == 0
            || uint64_t(first) + count > DeltaBlockCount(m_basisSize, blockSize)) {
            ThrowBadDelta();
        }
        const uint64_t offset = uint64_t(first) * blockSize;
        // The last block may be short: in a basis of 5000 bytes with blocks of 2048, copying 2
        // blocks from block 1 starts at 2048 and takes 2952 bytes, not 4096.
        uint64_t length = std::min<uint64_t>(uint64_t(count) * blockSize, m_basisSize - offset);
        Reserve(length);
        m_basis.Seek(int64_t(offset), CLocalFile::begin);
        while (length > 0) {
            const size_t chunk = size_t(std::min<uint64_t>(length, m_output.SpaceLeft()));
            m_cancel.Tick(chunk);
            ReadExactly(m_basis, m_output.Space(), chunk);
            m_output.Commit(chunk);
            length -= chunk;
        }
    }

    // A few bytes of copy records can repeat the basis without end: the output stops at the limit.
    void Reserve(uint64_t count)
    {
        // Charged before a record writes anything, so a record that would cross the limit adds no
        // bytes.
        if (count > m_left) {
            ThrowBadDelta();
        }
        m_left -= count;
    }

    CLocalFile& m_basis;
    uint64_t m_basisSize;
    CDeltaBlockReader& m_delta;
    CDigestingWriter m_output;
    uint64_t m_left;
    CDeltaCancelCheck m_cancel;
};

// Scans the new file against the digest and writes the records and the new file's MD4.
void WriteDeltaRecords(CLocalFile& newFile, const CDeltaMatchIndex& index, uint32_t blockSize,
    CDeltaRecordWriter& writer, CMD4Digest& md4, const DeltaCancelQuery& cancel)
{
    CDeltaCancelCheck check(cancel);
    const uint64_t size = newFile.GetLength();
    CDeltaBlockReader reader(newFile, size);
    uint64_t position = 0;
    size_t length = size_t(std::min<uint64_t>(blockSize, size));
    const uint8_t* window = nullptr;
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    // Sums the window from scratch, at the start and after each match; in between the sums are
    // rolled. At the end of the file length is 0 and the scan loop stops before it uses the
    // window.
    const auto startWindow = [&] {
        if (length > 0) {
            window = reader.Peek(length);
            const uint32_t weak = CDeltaEngine::WeakChecksum(window, length);
            s1 = weak & 0xFFFF;
            s2 = weak >> 16;
        }
    };
    startWindow();
    while (position < size) {
        check.Tick();
        const int32_t block = index.Find(s2 << 16 | s1, window, length, writer.NextRunBlock());
        if (block >= 0) {
            check.Tick(length);
            writer.AddMatch(block);
            // Hashed before the reader moves on, because a pointer from Peek holds only until the
            // next reader call.
            md4.Update(window, length);
            reader.Skip(length);
            position += length;
            length = size_t(std::min<uint64_t>(blockSize, size - position));
            startWindow();
            continue;
        }
        // Rolls the window on by one byte. s1 sums each byte plus 3, and s2 weights those from
        // length down to 1, so the leaving byte counts length times in s2. For 1, 2, 3 followed by
        // 4, s1 is 15 and s2 is 28; dropping the 1 gives 11 and 16, adding the 4 gives 18 and 34.
        const uint32_t out = window[0] + 3u;
        writer.AddLiteral(window[0]);
        reader.Skip(1);
        ++position;
        s1 -= out;
        s2 -= uint32_t(length) * out;
        if (position + length <= size) {
            window = reader.Peek(length);
            s1 += window[length - 1] + 3u;
            // Adding the new s1 raises the weight of each byte kept by one and gives the new byte
            // weight 1.
            s2 += s1;
        } else if (--length > 0) {
            window = reader.Peek(length);
        }
        // The subtractions may wrap, but unsigned arithmetic keeps the low 16 bits correct.
        s1 &= 0xFFFF;
        s2 &= 0xFFFF;
    }
    writer.Finish();
}

} // namespace

uint32_t CDeltaEngine::WeakChecksum(const uint8_t* bytes, size_t length)
{
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    size_t i = 0;
    // Without this test, length - 4 would wrap for shorter input. The loop takes four bytes per
    // step and leaves one to four for the plain loop below, which defines the sum; 30 and 12 are
    // the added 3s under weights 4, 3, 2, 1 and unweighted.
    if (length > 4) {
        for (; i < length - 4; i += 4) {
            s2 += 4 * (s1 + bytes[i]) + 3 * bytes[i + 1] + 2 * bytes[i + 2] + bytes[i + 3] + 30;
            s1 += bytes[i] + bytes[i + 1] + bytes[i + 2] + bytes[i + 3] + 12;
        }
    }
    for (; i < length; ++i) {
        s1 += bytes[i] + 3;
        s2 += s1;
    }
    return (s2 & 0xFFFF) << 16 | (s1 & 0xFFFF);
}

// Bigger files get bigger blocks to keep the digest small: at 52428800 bytes, blocks of 10240 make
// 5120 sums.
uint32_t CDeltaEngine::ChooseBlockSize(uint64_t fileSize)
{
    if (fileSize < 1048576) {
        return 2048;
    }
    if (fileSize < 52428800) {
        return 4096;
    }
    if (fileSize <= 104857599) {
        return 10240;
    }
    return 30720;
}

void CDeltaEngine::ComputeDigest(const QString& basisPath, CDeltaDigest& digest, uint32_t blockSize)
{
    // Filled again only after the whole basis is read, so a failure leaves no partial list of
    // sums.
    digest.blocks = {};
    if (blockSize > kMaxDeltaBlockSize) {
        throw CKVException(
            QStringLiteral("Unsupported delta block size %1").arg(blockSize), FileError::General);
    }
    try {
        CLocalFile file;
        OpenLocalFile(basisPath, kOpenRead, file);
        const uint64_t size = file.GetLength();
        const uint32_t chosen = blockSize != 0 ? blockSize : ChooseBlockSize(size);
        digest.fileSize = size;
        digest.blockSize = chosen;
        const uint64_t count = DeltaBlockCount(size, chosen);
        if (count > uint64_t(std::numeric_limits<int32_t>::max())) {
            throw CKVException(
                QStringLiteral("Exception: Not supported so huge size file %1").arg(basisPath), 705);
        }
        std::vector<CDeltaBlockSum> blocks(static_cast<size_t>(count));
        CDeltaBlockReader reader(file, size);
        CMD4Digest md4;
        CDeltaCancelCheck check(m_cancel);
        for (size_t i = 0; i < blocks.size(); ++i) {
            // The last block takes what is left: 5000 bytes in blocks of 2048 end with one of 904.
            const size_t length = size_t(std::min<uint64_t>(chosen, size - uint64_t(i) * chosen));
            check.Tick(length);
            const uint8_t* bytes = reader.Next(length);
            blocks[i].index = int32_t(i);
            blocks[i].weak = WeakChecksum(bytes, length);
            md4.Update(bytes, length);
            // One md4 object serves all blocks in turn, which relies on Final leaving it ready for
            // a fresh digest.
            md4.Final(blocks[i].strong);
        }
        file.Close();
        digest.blocks = std::move(blocks);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

void CDeltaEngine::ComputeDelta(const QString& newPath, const CDeltaDigest& digest, const QString& deltaPath)
{
    // Done before any file is opened, so a bad digest leaves an existing delta file untouched.
    CheckDigest(digest);
    try {
        const CDeltaMatchIndex index(digest, m_cancel);
        CLocalFile newFile;
        OpenLocalFile(newPath, kOpenRead, newFile);
        CLocalFile delta;
        OpenLocalFile(deltaPath, kOpenCreate, delta);
        try {
            CMD4Digest md4;
            CDeltaRecordWriter writer(delta, md4);
            // Reconstruct reads this block size ahead of the first record.
            writer.WriteUint32(digest.blockSize);
            WriteDeltaRecords(newFile, index, digest.blockSize, writer, md4, m_cancel);
            delta.Close();
        } catch (...) {
            delta.Close();
            DeleteLocalFileNoThrow(deltaPath);
            throw;
        }
        newFile.Close();
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

void CDeltaEngine::Reconstruct(const QString& basisPath, const QString& targetPath, const QString& deltaPath,
    const QString& outputPath, bool& digestMatches, uint64_t maxOutputSize)
{
    digestMatches = false;
    try {
        CLocalFile basis;
        OpenLocalFile(basisPath, kOpenRead, basis);
        CLocalFile delta;
        OpenLocalFile(deltaPath, kOpenRead | CLocalFile::modeNoFollow, delta);
        const uint64_t deltaSize = delta.GetLength();
        // Keeps the subtraction of the trailer below from wrapping. A delta of exactly 20 bytes
        // holds no records and rebuilds an empty file.
        if (deltaSize < kDeltaHeaderSize + kDeltaTrailerSize) {
            ThrowBadDelta();
        }
        CLocalFile output;
        OpenLocalFile(outputPath, kOpenCreate, output);
        bool matches = false;
        try {
            CDeltaBlockReader reader(delta, deltaSize);
            CMD4Digest md4;
            CDeltaRebuilder(basis, reader, output, md4, maxOutputSize, m_cancel)
                .Run(deltaSize - kDeltaTrailerSize);
            DigestBytes rebuilt;
            md4.Final(rebuilt);
            // Run stops exactly at the trailer, so the next 16 bytes are the sender's MD4.
            matches = std::equal(rebuilt.begin(), rebuilt.end(), reader.Next(kDeltaTrailerSize));
            output.Close();
            basis.Close();
            delta.Close();
            // A mismatch does not throw: the output still replaces the target, and the caller
            // learns of it through digestMatches. All three files are closed by now, which matters
            // if the target is also the basis.
            if (outputPath != targetPath) {
                if (CheckFileExistsNoThrow(targetPath)) {
                    // Clears a read-only attribute, which would make the replacing move fail.
                    SetLocalFileAttributes(targetPath, FILE_ATTRIBUTE_NORMAL);
                }
                MoveLocalFile(outputPath, targetPath, MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING);
            }
        } catch (...) {
            output.Close();
            DeleteLocalFileNoThrow(outputPath);
            throw;
        }
        // Set only after the move, so a failure on the way leaves the caller with false.
        digestMatches = matches;
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}
