/*
 * Computes and applies block-based deltas, so that a changed file can travel as references to
 * blocks of a basis plus new bytes. One side digests the basis into a weak and a strong checksum
 * per block; ComputeDelta slides a window over the new body, looks for those blocks and has
 * RecordWriter pack the result; Reconstruct replays the records over the same basis. Digest and
 * delta must use one block size, because copies name blocks by index. Malformed input ends in
 * WireError.
 */
#include "tests/server/delta_codec.h"

#include "tests/server/wire_codec.h"

#include <QCryptographicHash>

#include <unordered_map>

namespace testserver {

namespace {

// A record opens with a 16-bit word whose top bit marks a copy, which leaves 15 bits for the
// count.
constexpr int MaxRecordCount = 32767;
constexpr uint32_t MaxBlockSize = 32767; // a delta's literal buffer holds no more
constexpr qsizetype DigestHeader = 12;
constexpr qsizetype BlockSumSize = 20;
constexpr qsizetype Md4Size = 16;

QByteArray Md4(const char* data, qsizetype length)
{
    return QCryptographicHash::hash(QByteArrayView(data, length), QCryptographicHash::Md4);
}

void PutLe(QByteArray& out, uint64_t value, int bytes)
{
    // Lowest byte first: 2048 in 4 bytes becomes 00 08 00 00.
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t GetLe(const QByteArray& in, qsizetype at, int bytes)
{
    if (at < 0 || at + bytes > in.size())
        throw WireError("delta file ends early");
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return value;
}

// Collects the records of a delta: literal bytes are held until a copy or the end writes them out.
class RecordWriter
{
public:
    explicit RecordWriter(uint32_t blockSize) { PutLe(out_, blockSize, 4); }
    void Literal(char c)
    {
        // At most one of the pending run and the pending literal is non-empty; flushing the other
        // kind first keeps the records in body order.
        FlushCopy();
        literal_.append(c);
        if (literal_.size() == MaxRecordCount)
            FlushLiteral();
    }
    void Copy(uint32_t block)
    {
        FlushLiteral();
        // Only the block right after the run extends it: copies of blocks 5, 6 and 7 become one
        // record with count word 0x8003 and start 5.
        if (runLength_ > 0 && block == runStart_ + runLength_) {
            if (++runLength_ == MaxRecordCount)
                FlushCopy();
            return;
        }
        FlushCopy();
        runStart_ = block;
        runLength_ = 1;
    }
    QByteArray Finish(const QByteArray& bodyMd4)
    {
        FlushLiteral();
        FlushCopy();
        out_.append(bodyMd4);
        return out_;
    }

private:
    void FlushLiteral()
    {
        if (literal_.isEmpty())
            return;
        PutLe(out_, static_cast<uint64_t>(literal_.size()), 2);
        out_.append(literal_);
        literal_.clear();
    }
    void FlushCopy()
    {
        if (runLength_ == 0)
            return;
        PutLe(out_, 0x8000u + runLength_, 2);
        PutLe(out_, runStart_, 4);
        runLength_ = 0;
    }

    QByteArray out_;
    QByteArray literal_;
    uint32_t runStart_ = 0;
    uint32_t runLength_ = 0;
};

qsizetype BlockLength(const BasisDigest& digest, size_t block)
{
    const uint64_t start = uint64_t(block) * digest.blockSize;
    // The last block may be short: 5,000 bytes in blocks of 2,048 give lengths 2,048, 2,048 and
    // 904.
    return static_cast<qsizetype>(std::min<uint64_t>(digest.blockSize, digest.fileSize - start));
}

} // namespace

// Two running sums, the second adding up the first, so the order of bytes matters. The 3 added to
// each byte makes runs of zeros of different length differ. Bytes 1 and 2 give s1 = 4 + 5 = 9 and
// s2 = 4 + 9 = 13, so the result is 0x000D0009.
uint32_t WeakChecksum(const char* data, qsizetype length)
{
    const auto* b = reinterpret_cast<const uint8_t*>(data);
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    for (qsizetype i = 0; i < length; ++i) {
        s1 += b[i] + 3u;
        s2 += s1;
    }
    return ((s2 & 0xFFFF) << 16) | (s1 & 0xFFFF);
}

uint32_t ChooseBlockSize(uint64_t fileSize)
{
    if (fileSize < 1048576)
        return 2048;
    if (fileSize < 52428800)
        return 4096;
    if (fileSize < 104857600)
        return 10240;
    return 30720;
}

QByteArray WriteDigestFile(const QByteArray& basis, uint32_t blockSize)
{
    QByteArray out;
    PutLe(out, static_cast<uint64_t>(basis.size()), 8);
    PutLe(out, blockSize, 4);
    for (qsizetype at = 0; at < basis.size(); at += blockSize) {
        const qsizetype length = std::min<qsizetype>(blockSize, basis.size() - at);
        PutLe(out, WeakChecksum(basis.constData() + at, length), 4);
        out.append(Md4(basis.constData() + at, length));
    }
    return out;
}

BasisDigest ReadDigestFile(const QByteArray& file)
{
    BasisDigest digest;
    digest.fileSize = GetLe(file, 0, 8);
    digest.blockSize = static_cast<uint32_t>(GetLe(file, 8, 4));
    if (digest.blockSize == 0 || digest.blockSize > MaxBlockSize)
        throw WireError("digest block size out of range");
    // Rounds up to count a short last block: 5,000 bytes at 2,048 need 3 blocks, so the file must
    // be 12 + 3 * 20 = 72 bytes long. The reads above have already proved that the header is
    // there.
    const uint64_t blocks = (digest.fileSize + digest.blockSize - 1) / digest.blockSize;
    if (blocks != static_cast<uint64_t>(file.size() - DigestHeader) / BlockSumSize
        || (file.size() - DigestHeader) % BlockSumSize != 0)
        throw WireError("digest block sums do not match its size");
    for (qsizetype at = DigestHeader; at < file.size(); at += BlockSumSize)
        digest.blocks.push_back({static_cast<uint32_t>(GetLe(file, at, 4)), file.mid(at + 4, Md4Size)});
    return digest;
}

QByteArray ComputeDelta(const QByteArray& body, const BasisDigest& digest)
{
    // A multimap, because different blocks can share a weak checksum.
    std::unordered_multimap<uint32_t, uint32_t> byWeak;
    for (size_t i = 0; i < digest.blocks.size(); ++i)
        byWeak.emplace(digest.blocks[i].weak, static_cast<uint32_t>(i));
    RecordWriter writer(digest.blockSize);
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.constData());
    const qsizetype size = body.size();
    qsizetype at = 0;
    qsizetype window = std::min<qsizetype>(digest.blockSize, size);
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    auto restart = [&] {
        const uint32_t t = WeakChecksum(body.constData() + at, window);
        s1 = t & 0xFFFF;
        s2 = t >> 16;
    };
    if (window > 0)
        restart();
    while (at < size) {
        const uint32_t t = ((s2 & 0xFFFF) << 16) | (s1 & 0xFFFF);
        int64_t match = -1;
        const auto [first, last] = byWeak.equal_range(t);
        // The cheap tests come first: MD4 runs only for blocks whose weak checksum and length
        // already fit the window.
        for (auto it = first; it != last && match < 0; ++it)
            if (BlockLength(digest, it->second) == window
                && Md4(body.constData() + at, window) == digest.blocks[it->second].strong)
                match = it->second;
        if (match >= 0) {
            writer.Copy(static_cast<uint32_t>(match));
            at += window;
            window = std::min<qsizetype>(digest.blockSize, size - at);
            if (window > 0)
                restart();
            continue;
        }
        const uint8_t c = bytes[at];
        writer.Literal(static_cast<char>(c));
        // Rolls the window by one byte. The leaving byte was counted once in s1 but window times
        // in s2. Over bytes 1, 2, 4 with a window of 2, (9, 13) drops to (5, 5), and the entering
        // 4 makes it (12, 17), the same as summing 2 and 4 afresh. Unsigned wraparound does no
        // harm, since only the low 16 bits are used.
        s1 -= c + 3u;
        s2 -= static_cast<uint32_t>(window) * (c + 3u);
        ++at;
        if (at + window - 1 < size) {
            s1 += bytes[at + window - 1] + 3u;
            s2 += s1;
        } else {
            // With no byte left to enter, the window shrinks, which lets the tail of the body
            // match a short last block.
            --window;
        }
    }
    return writer.Finish(Md4(body.constData(), size));
}

RebuiltBody Reconstruct(const QByteArray& basis, uint32_t blockSize, const QByteArray& delta, uint64_t limit)
{
    // The delta of an empty body is exactly this long: block size and MD4, no records.
    if (delta.size() < 4 + Md4Size)
        throw WireError("Error format of delta information file");
    if (GetLe(delta, 0, 4) != blockSize || blockSize == 0)
        throw WireError("delta computed against another block size");
    const qsizetype end = delta.size() - Md4Size;
    RebuiltBody out;
    qsizetype at = 4;
    while (at < end) {
        const auto v = static_cast<uint32_t>(GetLe(delta, at, 2));
        at += 2;
        qsizetype from = 0;
        qsizetype length = 0;
        if ((v & 0x8000) == 0) {
            from = at;
            length = v;
            if (at + length > end)
                throw WireError("literal record runs past the delta");
            out.body.append(delta.constData() + from, length);
            at += length;
        } else {
            const uint64_t first = GetLe(delta, at, 4);
            const uint64_t count = v - 0x8000u;
            at += 4;
            // The last block copied must begin inside the basis. With 5,000 bytes and blocks of
            // 2,048, blocks 0 to 2 pass (6,144 < 7,048) and a fourth is refused (8,192). Testing
            // at against end also catches a block number that was read partly from the trailer.
            if (at > end || (first + count) * blockSize >= uint64_t(basis.size()) + blockSize)
                throw WireError("copy record names a block past the basis");
            const uint64_t start = first * blockSize;
            length = static_cast<qsizetype>(std::min<uint64_t>(count * blockSize, basis.size() - start));
            out.body.append(basis.constData() + start, length);
        }
        // Checked after each record, because a few bytes of copy records can expand to far more
        // than the delta's own size.
        if (static_cast<uint64_t>(out.body.size()) > limit)
            throw WireError("rebuilt body grows beyond the limit");
    }
    // A differing MD4 doesn't throw; the caller has to look at matches before using the body.
    out.matches = Md4(out.body.constData(), out.body.size()) == delta.right(Md4Size);
    return out;
}

} // namespace testserver
