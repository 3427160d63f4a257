/*
 * Tests delta transfer: a basis file is cut into blocks and digested, a new file is scanned
 * against those sums to give copy and literal records, and the records rebuild the new file from
 * the basis. A delta file is a 4-byte block size, the records and the MD4 of the new file. A
 * record starts with a 16-bit head whose top bit marks a copy and whose low 15 bits count blocks
 * or bytes; a copy adds a 4-byte first block index. The first tests check checksum, block size and
 * lookup alone, the later ones the engine through files.
 */
#include "delta_test_support.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/md4_digest.h"
#include "foundation/memory_file_body.h"
#include "transfer/delta_digest_file.h"
#include "transfer/delta_engine.h"
#include "transfer/delta_match_index.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

namespace {

// The checksum straight from its definition, for windows of any length.
uint32_t WeakByDefinition(const QByteArray& bytes)
{
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    const uint32_t n = uint32_t(bytes.size());
    for (uint32_t k = 0; k < n; ++k) {
        // Each byte counts as an unsigned value plus 3, so zero bytes still make both sums depend
        // on the length.
        const uint32_t x = uint8_t(bytes[k]) + 3u;
        s1 += x;
        // The first byte weighs n and the last one 1. For "ab" the terms are 100 and 101, giving
        // s1 = 201 (0xC9) and s2 = 2 * 100 + 101 = 301 (0x12D).
        s2 += (n - k) * x;
    }
    // The 32-bit sums may wrap on long input. That does no harm, as 65,536 divides 2^32 and only
    // the low 16 bits of each are kept.
    return (s2 & 0xFFFF) << 16 | (s1 & 0xFFFF);
}

uint32_t Weak(const QByteArray& bytes)
{
    return CDeltaEngine::WeakChecksum(
        reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

QByteArray Md4Of(const QByteArray& bytes)
{
    CMD4Digest md4;
    md4.Update(bytes.constData(), size_t(bytes.size()));
    DigestBytes out;
    md4.Final(out);
    return QByteArray(reinterpret_cast<const char*>(out.data()), 16);
}

TEST(DeltaWeakChecksum, EqualsItsDefinitionForEveryLengthAroundTheUnrolledSteps)
{
    EXPECT_EQ(Weak(QByteArray()), 0u);
    EXPECT_EQ(Weak(QByteArray(1, '\0')), 0x00030003u);
    EXPECT_EQ(Weak("ab"), 0x012D00C9u);
    const QByteArray high(70000, '\xFF'); // sums wrap modulo 65,536
    // Lengths 1 to 9 leave every remainder of a step of 4 or 8; the large ones push the sums past
    // 16 bits.
    for (int length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 2048, 30720, 70000}) {
        const QByteArray ones = high.left(length);
        EXPECT_EQ(Weak(ones), WeakByDefinition(ones)) << length;
        QByteArray mixed(length, '\0');
        for (int i = 0; i < length; ++i) {
            // The pattern repeats only after 256 bytes, so a byte given the wrong weight shows up,
            // which the equal bytes above could hide.
            mixed[i] = char(i * 37 + 11);
        }
        EXPECT_EQ(Weak(mixed), WeakByDefinition(mixed)) << length;
    }
}

TEST(DeltaBlockSize, ChosenByTheBasisSizeAtEachEdge)
{
    // The edges are 1, 50 and 100 MiB, each tested together with the size one byte below it; the
    // edge itself already takes the larger block.
    const struct
    {
        uint64_t size;
        uint32_t block;
    } cases[] = {{0, 2048}, {1048575, 2048}, {1048576, 4096}, {52428799, 4096}, {52428800, 10240},
        {104857599, 10240}, {104857600, 30720}, {uint64_t(1) << 32, 30720}, {~uint64_t(0), 30720}};
    for (const auto& c : cases) {
        EXPECT_EQ(CDeltaEngine::ChooseBlockSize(c.size), c.block) << c.size;
    }
}

bool SortedBySums(const std::vector<CDeltaBlockSum>& sums)
{
    return std::is_sorted(sums.begin(), sums.end(), [](const auto& a, const auto& b) {
        // The index comes last as the tie-breaker, so with distinct indexes only one order is
        // right.
        return std::tie(a.weak, a.strong, a.index) < std::tie(b.weak, b.strong, b.index);
    });
}

// The sort is O(n log n) whatever the input (160,000 equal sums are what a 5 GB file of zeros gives
// with blocks of 30 KiB), and its order does not depend on where the sums started.
TEST(DeltaMatchIndex, SortsByWeakThenStrongThenIndexWhateverTheInput)
{
    std::mt19937 rng(7);
    const DigestBytes a {1};
    const DigestBytes b {2};
    struct Case
    {
        const char* name;
        size_t count;
        std::function<CDeltaBlockSum(size_t)> make;
    };
    const std::vector<Case> cases = {
        {"random, a third equal", 5000,
            [&](size_t i) {
                // Braces evaluate their elements from left to right, so the draws from rng happen
                // in a fixed order.
                return CDeltaBlockSum {
                    int32_t(i), rng() % 3 == 0 ? 0x12345678u : uint32_t(rng()), rng() % 2 ? a : b};
            }},
        {"all equal, as a file of zeros", 160000,
            [&](size_t i) {
                return CDeltaBlockSum {int32_t(i), 7, a};
            }},
        {"descending", 70000,
            [&](size_t i) {
                return CDeltaBlockSum {int32_t(i), uint32_t(70000 - i), b};
            }},
        {"one weak, two strong, shuffled", 40000,
            [&](size_t i) {
                return CDeltaBlockSum {int32_t(i), 9, i % 2 ? a : b};
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CDeltaBlockSum> sums;
        for (size_t i = 0; i < c.count; ++i)
            sums.push_back(c.make(i));
        // The sums are built in index order, so without the shuffle the cases of equal sums would
        // reach the sort already ordered.
        std::shuffle(sums.begin(), sums.end(), rng);
        CDeltaMatchIndex::SortSums(sums);
        EXPECT_TRUE(SortedBySums(sums));
        // The sorted indexes must be 0 to count - 1 again, which shows that the sort neither lost
        // nor repeated a sum.
        std::vector<int32_t> indexes;
        for (const CDeltaBlockSum& sum : sums)
            indexes.push_back(sum.index);
        std::sort(indexes.begin(), indexes.end());
        for (size_t i = 0; i < indexes.size(); ++i)
            ASSERT_EQ(indexes[i], int32_t(i));
    }
}

// Among blocks of equal sums the one that continues a copy run is taken, else the lowest index; a
// weak checksum that matches with another MD4 is no match.
TEST(DeltaMatchIndex, FindsThePreferredBlockAmongEqualSumsElseTheLowest)
{
    const QByteArray same = "same";
    const QByteArray other = "othr";
    CDeltaDigest digest;
    digest.blockSize = 4;
    digest.fileSize = 20;
    // The blocks go in out of order, so the lowest index cannot be found merely by taking the
    // first one stored.
    for (int32_t i : {4, 1, 3, 0})
        digest.blocks.push_back({i, Weak(same), {}});
    const QByteArray md4 = Md4Of(same);
    for (CDeltaBlockSum& sum : digest.blocks)
        std::copy(md4.begin(), md4.end(), sum.strong.begin());
    digest.blocks.push_back({2, Weak(same), {}}); // same weak, other MD4
    const CDeltaMatchIndex index(digest);
    // A preferred index of -1 asks for no particular block, and a result of -1 means no match.
    const auto find = [&](const QByteArray& window, int32_t preferred) {
        return index.Find(Weak(window), reinterpret_cast<const uint8_t*>(window.constData()),
            size_t(window.size()), preferred);
    };
    EXPECT_EQ(find(same, -1), 0);
    EXPECT_EQ(find(same, 3), 3);
    EXPECT_EQ(find(same, 2), 0) << "block 2 has other bytes";
    // The digest has blocks 0 to 4, so a preference for 5, as after a run that ended on the last
    // block, falls back to the lowest.
    EXPECT_EQ(find(same, 5), 0);
    EXPECT_EQ(find(other, -1), -1);
}

class DeltaEngineTest : public DeltaFilesTest
{
protected:
    // basis -> digest -> digest file -> digest -> delta -> rebuilt; returns the delta's bytes.
    QByteArray RoundTrip(const QByteArray& basis, const QByteArray& fresh, uint32_t blockSize = 0)
    {
        const QString basisPath = Write("basis", basis);
        const QString freshPath = Write("new", fresh);
        CDeltaEngine engine;
        CDeltaDigest digest;
        // A block size of 0 leaves the choice to the engine.
        engine.ComputeDigest(basisPath, digest, blockSize);
        EXPECT_EQ(digest.fileSize, uint64_t(basis.size()));
        WriteDeltaDigestFile(PathOf("digest"), digest);
        // The delta is computed from the digest as read back from disk, so a sum lost or changed
        // on the way through the file shows in the result.
        const CDeltaDigest received = ReadDeltaDigestFile(PathOf("digest"));
        EXPECT_EQ(received.blocks.size(), digest.blocks.size());
        engine.ComputeDelta(freshPath, received, PathOf("delta"));
        // The target starts with the old content, so the comparison at the end proves that it was
        // replaced.
        const QString target = Write("target", basis);
        bool matches = false;
        engine.Reconstruct(basisPath, target, PathOf("delta"), PathOf("rebuilt"), matches);
        EXPECT_TRUE(matches);
        // The output is moved over the target, so nothing stays behind under its own name.
        EXPECT_FALSE(QFileInfo::exists(PathOf("rebuilt")));
        EXPECT_TRUE(Read(target) == fresh) << "rebuilt file differs";
        return Read(PathOf("delta"));
    }
};

TEST_F(DeltaEngineTest, RoundTripsRebuildTheNewFileAndSendOnlyTheChanges)
{
    const QByteArray base = Random(300000, 1); // several 64 KiB reader buffers
    const QByteArray small = Random(10000, 2);
    const QByteArray middle = base.mid(150000, 64);
    struct Case
    {
        const char* name;
        QByteArray basis;
        QByteArray fresh;
        uint32_t blockSize;
        int maxDelta; // bytes
    };
    // One copy record makes a delta of 4 + 6 + 16 = 26 bytes; a literal costs 2 bytes plus its
    // data. The 10,000 bytes of small are four blocks of 2,048 and a last one of 1,808, the number
    // seen in two of the bounds. In "inserted", the cut at 4,100 spoils block 2 alone: 4 + 8 +
    // 2,044 = 2,056 literal bytes between two copies, 2,090 bytes in all.
    const std::vector<Case> cases = {
        {"both empty", {}, {}, 0, 20},
        {"empty basis", {}, small, 0, 10000 + 2 + 20},
        {"empty new file", small, {}, 0, 20},
        {"one byte each, equal", "x", "x", 0, 26},
        {"one byte each, different", "x", "y", 0, 23},
        {"identical, size a multiple of the block", small.left(8192), small.left(8192), 2048, 26},
        {"identical, last block short", small, small, 2048, 26},
        {"identical, block of one byte", "abcdefgh", "abcdefgh", 1, 26},
        // The short last block matches only a window of its length at the end: here it travels.
        {"appended", small, small + "tail bytes", 2048, 4 + 6 + 2 + 1808 + 10 + 16},
        {"prepended", small, "head" + small, 2048, 26 + 6 + 6},
        {"inserted", small, small.left(4100) + "inserted" + small.mid(4100), 2048, 2048 + 80},
        {"deleted", small, small.left(3000) + small.mid(3100), 2048, 2048 + 80},
        {"last short block moved to the end of a longer file", small.left(4096 + 77),
            small.left(4096) + "zz" + small.mid(4096, 77), 2048, 60},
        {"beyond the reader buffer, block 2048", base,
            base.left(100000) + "x" + base.mid(100000, 120000) + base.mid(220500), 0, 4200},
        {"beyond the reader buffer, block 30720", base, base.mid(7) + middle, 30720, 2 * 30720 + 200},
        // The rebuilt bytes pass through several write blocks, each digested beside the writing.
        {"rebuilt through several write blocks", base + base + base + base,
            base + base.left(5000) + "changed" + base.mid(5000) + base + base, 30720, 2 * 30720 + 300},
        {"blocks reordered", small, small.mid(6144) + small.left(6144), 2048, 4 + 6 + 2 + 1808 + 6 + 16},
        // Equal blocks all match the same one: a copy record per block.
        {"all bytes equal", QByteArray(20000, 'z'), QByteArray(20001, 'z'), 2048, 4 + 9 * 6 + 3 + 6 + 16},
        {"unrelated files", small, Random(9000, 3), 2048, 9000 + 2 + 20},
        {"window shrinks over a short tail", "0123456789", "9012345678", 4, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray delta = RoundTrip(c.basis, c.fresh, c.blockSize);
        EXPECT_LE(delta.size(), c.maxDelta);
        // The block size and the MD4 are present even when no record is, hence at least 4 + 16
        // bytes.
        EXPECT_GE(delta.size(), 20);
    }
}

TEST_F(DeltaEngineTest, AWeakChecksumCollisionIsSettledByTheStrongChecksum)
{
    // +1, -2, +1 on three neighbouring bytes keeps s1 and s2: the same weak checksum, other bytes.
    const QByteArray first = "block one, 16 b.";
    QByteArray twin = first;
    // In a window of 16 bytes these three weigh 12, 11 and 10, so s2 changes by 12 - 22 + 10 = 0
    // and s1 by 1 - 2 + 1 = 0.
    twin[4] = char(twin[4] + 1);
    twin[5] = char(twin[5] - 2);
    twin[6] = char(twin[6] + 1);
    // Guards the setup: if the two texts stopped colliding, the checks below could pass without
    // reaching the strong checksum.
    ASSERT_EQ(Weak(first), Weak(twin));
    ASSERT_NE(first, twin);

    // Only the first block in the basis: the twin must travel as literal bytes.
    EXPECT_EQ(RoundTrip(first, twin, 16), Le32(16) + Le16(16) + twin + Md4Of(twin));

    // Both in the basis: each window is matched to its own block.
    const QByteArray delta = RoundTrip(first + twin, twin + first, 16);
    // Block 1 followed by block 0 is not a run, so each gets a copy record of its own with a count
    // of one.
    EXPECT_EQ(delta, Le32(16) + Le16(0x8001) + Le32(1) + Le16(0x8001) + Le32(0) + Md4Of(twin + first));
}

TEST_F(DeltaEngineTest, DigestAndDeltaFilesHaveTheirExactLayout)
{
    CDeltaEngine engine;
    CDeltaDigest digest;
    // Block size 2 cuts "abc" into "ab" and "c". For "c" both halves of the weak checksum are 99 +
    // 3 = 102 (0x66), seen in the file as 66006600.
    engine.ComputeDigest(Write("abc", "abc"), digest, 2);
    WriteDeltaDigestFile(PathOf("digest"), digest);
    EXPECT_EQ(Read(PathOf("digest")).toHex(),
        QByteArray("0300000000000000"
                   "02000000"
                   "c9002d01"
                   "ec388dd78999dfc7cf4632465693b6bf"
                   "66006600"
                   "9a8b795af56c9a4e3d2fc23794edc209"));

    // Literal, copy of block 1, copy of block 0 (not the next block: a new run), literal.
    engine.ComputeDigest(Write("basis", "ABCDEFGH"), digest, 4);
    engine.ComputeDelta(Write("new", "xEFGHABCDy"), digest, PathOf("delta"));
    // The heads are little-endian: 0180 is 0x8001, a copy of one block, and 0100 is a literal of
    // one byte.
    EXPECT_EQ(Read(PathOf("delta")).toHex(),
        QByteArray("04000000"
                   "0100"
                   "78"
                   "0180"
                   "01000000"
                   "0180"
                   "00000000"
                   "0100"
                   "79"
                   "5caa43abd251af6c046f6130ab3dc0b8"));

    // An empty new file: the block size and the MD4 of no bytes.
    engine.ComputeDelta(Write("empty", {}), digest, PathOf("delta"));
    EXPECT_EQ(Read(PathOf("delta")).toHex(),
        QByteArray("04000000"
                   "31d6cfe0d16ae931b73c59d7e0c089c0"));

    // An equal file of distinct blocks: one copy record.
    engine.ComputeDelta(PathOf("basis"), digest, PathOf("delta"));
    // 0280 is 0x8002, both blocks in one run that starts at block 0.
    EXPECT_EQ(Read(PathOf("delta")).toHex(),
        QByteArray("04000000"
                   "0280"
                   "00000000"
                   "bd67be4b6106d1bf238349051aeb2b45"));
}

TEST_F(DeltaEngineTest, LongRunsAndLiteralsSplitAt32767)
{
    // 40,000 distinct 16-byte blocks, all matched in order.
    QByteArray basis;
    for (uint32_t i = 0; i < 40000; ++i) {
        // The leading i makes every block different, so each window has one possible match and the
        // runs are predictable.
        basis += Le32(i) + Le32(i * 2654435761u) + Le32(~i) + Le32(i ^ 0x5A5A5A5A);
    }
    // With 15 bits for the count, a run holds at most 32,767 blocks. The remaining 40,000 - 32,767
    // = 7,233 go into a second record, which starts at block index 32,767.
    EXPECT_EQ(RoundTrip(basis, basis, 16),
        Le32(16) + Le16(0xFFFF) + Le32(0) + Le16(0x8000 + 7233) + Le32(32767) + Md4Of(basis));

    // 40,000 bytes against an empty basis: literal records of 32,767 and 7,233 bytes.
    const QByteArray fresh = Random(40000, 9);
    EXPECT_EQ(RoundTrip({}, fresh, 16),
        Le32(16) + Le16(32767) + fresh.left(32767) + Le16(7233) + fresh.mid(32767) + Md4Of(fresh));
}

TEST_F(DeltaEngineTest, ADamagedDeltaStillReplacesTheTargetButReportsTheMismatch)
{
    const QByteArray basis = Random(5000, 4);
    const QByteArray fresh = basis.left(2000) + "changed" + basis.mid(2000);
    QByteArray delta = RoundTrip(basis, fresh, 1024);
    // The last byte belongs to the MD4 trailer, so the records still rebuild the right bytes and
    // only the comparison fails.
    delta[delta.size() - 1] = char(delta[delta.size() - 1] ^ 1);
    const QString target = Write("target", basis);
    // A read-only target must not prevent the replacement.
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0444), 0);
    CDeltaEngine engine;
    // Starts as true so that the call itself has to clear it.
    bool matches = true;
    engine.Reconstruct(PathOf("basis"), target, Write("delta", delta), PathOf("rebuilt"), matches);
    EXPECT_FALSE(matches);
    EXPECT_EQ(Read(target), fresh);
    EXPECT_FALSE(QFileInfo::exists(PathOf("rebuilt")));

    // Output and target the same: rebuilt in place, nothing moved.
    matches = true;
    // The basis file is the one RoundTrip wrote, and the delta file still holds the damaged bytes.
    engine.Reconstruct(PathOf("basis"), PathOf("out"), PathOf("delta"), PathOf("out"), matches);
    EXPECT_FALSE(matches);
    EXPECT_EQ(Read(PathOf("out")), fresh);
}

TEST_F(DeltaEngineTest, MalformedDeltaFilesAreRefusedAndLeaveNoOutput)
{
    // Basis of 10 bytes in blocks of 4: blocks 0, 1 and 2 (2 bytes).
    const QString basis = Write("basis", "0123456789");
    // A wrong MD4 would only clear the flag, as in the test above, so an exception here comes from
    // the form of the records or from the output cap.
    const QByteArray trailer(16, '\0');
    const QByteArray bs4 = Le32(4);
    const QByteArray thrice = Le16(0x8003) + Le32(0); // the whole basis, 10 bytes
    struct Case
    {
        const char* name;
        QByteArray delta;
        uint64_t cap = CDeltaEngine::NoSizeLimit;
    };
    // The records end 16 bytes before the end of the file, so "abcd" under a head of 5 must not
    // borrow a byte from the trailer. In the overflow case, index 0xFFFFFFFF plus one block is 0
    // in 32 bits, which a narrow range check would accept. Three copies of the 10-byte basis make
    // 30 bytes, one over the cap of 29.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the trailer", QByteArray(15, '\0')},
        {"header cut into the trailer", QByteArray(19, '\0')},
        {"literal longer than the records", bs4 + Le16(5) + "abcd" + trailer},
        {"literal of no bytes", bs4 + Le16(0) + trailer},
        {"record head cut", bs4 + QByteArray(1, '\x01') + trailer},
        {"copy index cut", bs4 + Le16(0x8001) + Le16(0) + trailer},
        {"copy of no blocks", bs4 + Le16(0x8000) + Le32(0) + trailer},
        {"copy past the basis's end", bs4 + Le16(0x8001) + Le32(3) + trailer},
        {"copy run past the basis's end", bs4 + Le16(0x8003) + Le32(1) + trailer},
        {"copy index that overflows", bs4 + Le16(0x8001) + Le32(0xFFFFFFFF) + trailer},
        {"copy with block size 0", Le32(0) + Le16(0x8001) + Le32(0) + trailer},
        {"copy with a block size beyond the bound", Le32(32768) + Le16(0x8001) + Le32(0) + trailer},
        {"copy with a huge block size", Le32(0xFFFFFFFF) + Le16(0x8001) + Le32(0) + trailer},
        {"copies repeating the basis past the output cap", bs4 + thrice + thrice + thrice + trailer, 29},
        {"literal past the output cap", bs4 + Le16(4) + "abcd" + trailer, 3},
    };
    CDeltaEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so the check of the old content concerns this case alone.
        const QString target = Write("target", "old");
        bool matches = true;
        try {
            engine.Reconstruct(basis, target, Write("delta", c.delta), PathOf("out"), matches, c.cap);
            ADD_FAILURE() << "accepted";
        } catch (const CKVException& e) {
            EXPECT_EQ(e.Code(), 706);
            EXPECT_EQ(e.GetErrorMessage(), "Error format of delta information file");
        }
        // The flag is cleared although the call throws, so a caller that catches the exception
        // does not read a stale true.
        EXPECT_FALSE(matches);
        EXPECT_FALSE(QFileInfo::exists(PathOf("out")));
        EXPECT_EQ(Read(target), "old");
    }

    // Records that copy nothing need no block size.
    bool matches = false;
    // Output and target are the same path here, so the result stays where it was built.
    engine.Reconstruct(
        basis, PathOf("out"), Write("delta", Le32(0) + Le16(2) + "hi" + Md4Of("hi")), PathOf("out"), matches);
    EXPECT_TRUE(matches);
    EXPECT_EQ(Read(PathOf("out")), "hi");

    // Exactly the output cap is allowed.
    const QByteArray whole = QByteArray("0123456789").repeated(3);
    matches = false;
    // The same three records as in the refused case, with the cap raised from 29 to 30.
    engine.Reconstruct(basis, PathOf("out"), Write("delta", bs4 + thrice + thrice + thrice + Md4Of(whole)),
        PathOf("out"), matches, 30);
    EXPECT_TRUE(matches);
    EXPECT_EQ(Read(PathOf("out")), whole);
}

TEST_F(DeltaEngineTest, DigestsThatDoNotFitTheirBasisAreRefused)
{
    const QString fresh = Write("new", "some new bytes");
    CDeltaDigest digest;
    digest.fileSize = 8;
    digest.blockSize = 4;
    // A file of 8 bytes in blocks of 4 has blocks 0 and 1, so index 2 lies past its end although
    // the number of sums is right.
    digest.blocks = {{0, Weak("some"), {}}, {2, 1, {}}};
    // Only the file size is set: a digest given neither block size nor sums must not pass for one
    // of 8 bytes.
    CDeltaDigest zeroBlock;
    zeroBlock.fileSize = 8;
    for (const CDeltaDigest& bad : {digest, zeroBlock}) {
        try {
            CDeltaEngine().ComputeDelta(fresh, bad, PathOf("delta"));
            ADD_FAILURE() << "accepted";
        } catch (const CKVException& e) {
            EXPECT_EQ(e.Code(), 11103);
        }
        EXPECT_FALSE(QFileInfo::exists(PathOf("delta")));
    }
}

TEST_F(DeltaEngineTest, MissingFilesThrowTheFileLayerErrorAndLeaveNothingBehind)
{
    CDeltaEngine engine;
    CDeltaDigest digest;
    // Old entries are put in first, so the check below proves that a failed call leaves no stale
    // sums in the digest.
    digest.blocks.resize(3);
    EXPECT_THROW(engine.ComputeDigest(PathOf("missing"), digest), CKVException);
    EXPECT_TRUE(digest.blocks.empty());

    // These values describe an empty basis, which is valid, so the error must come from the
    // missing new file.
    digest.fileSize = 0;
    digest.blockSize = 2048;
    try {
        engine.ComputeDelta(PathOf("missing"), digest, PathOf("delta"));
        ADD_FAILURE();
    } catch (const CKVException& e) {
        EXPECT_EQ(e.Code(), FileError::FileNotFound);
    }
    EXPECT_FALSE(QFileInfo::exists(PathOf("delta")));

    bool matches = true;
    // Twenty bytes are a block size and a trailer with no records between them, a well-formed
    // delta, so the missing basis is what throws.
    EXPECT_THROW(engine.Reconstruct(PathOf("missing"), PathOf("t"), Write("delta", QByteArray(20, '\0')),
                     PathOf("out"), matches),
        CKVException);
    EXPECT_FALSE(QFileInfo::exists(PathOf("out")));
}

TEST_F(DeltaEngineTest, ABasisTooLargeForTheBlockCountIsRefusedBeforeAnyRead)
{
    // A sparse file of 2^31 bytes in blocks of one byte: one block more than a 32-bit count holds.
    const QString path = Write("huge", {});
    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), off_t(1) << 31), 0);
    CDeltaDigest digest;
    try {
        CDeltaEngine().ComputeDigest(path, digest, 1);
        ADD_FAILURE();
    } catch (const CKVException& e) {
        EXPECT_EQ(e.Code(), 705);
        EXPECT_EQ(e.GetErrorMessage(), "Exception: Not supported so huge size file " + path);
    }
    EXPECT_TRUE(digest.blocks.empty());
    // With blocks of 32,768 bytes the count would be only 65,536, so here it is the block size
    // itself that is refused.
    EXPECT_THROW(CDeltaEngine().ComputeDigest(path, digest, 32768), CKVException);
}

TEST_F(DeltaEngineTest, FilesHeldInMemoryByTheFileLayerWorkTheSame)
{
    const uint64_t before = GetMemoryBudgetLimit();
    // The fixture sets a budget of 0; 64 MiB lets the file layer keep in memory what the engine
    // writes.
    SetMemoryBudgetLimit(64 << 20);
    const QByteArray basis = Random(200000, 5);
    const QByteArray fresh = basis.left(70000) + "new text" + basis.mid(70100);
    const QString basisPath = Write("basis", basis);
    CDeltaEngine engine;
    CDeltaDigest digest;
    engine.ComputeDigest(basisPath, digest);
    engine.ComputeDelta(Write("new", fresh), digest, PathOf("delta"));
    bool matches = false;
    engine.Reconstruct(basisPath, PathOf("target"), PathOf("delta"), PathOf("rebuilt"), matches);
    for (const char* name : {"basis", "new", "delta", "target"}) {
        // Read opens the path with QFile and sees only what is on disk, so files still held in
        // memory must be flushed before the comparison.
        FlushMemoryFile(PathOf(name));
    }
    SetMemoryBudgetLimit(before);
    EXPECT_TRUE(matches);
    EXPECT_TRUE(Read(PathOf("target")) == fresh);
}

// A digest of 160,000 equal sums (a 5 GB previous version of zeros, blocks of 30 KiB): matching a
// file of zeros against it takes one copy record, and a cancel is honoured at the very next poll,
// in the sort as in the scan, with no delta file left behind.
TEST_F(DeltaEngineTest, ManyEqualSumsMatchAsOneRunAndACancelStopsAtTheNextPoll)
{
    constexpr uint32_t blockSize = 30720;
    constexpr int32_t basisBlocks = 160000;
    const QByteArray zeros(int(blockSize), '\0');
    CDeltaDigest digest;
    digest.blockSize = blockSize;
    // There is no basis file behind this digest, as ComputeDelta works from the sums alone. The
    // size is made to agree with the block count: 160,000 * 30,720 = 4,915,200,000 bytes.
    digest.fileSize = uint64_t(basisBlocks) * blockSize;
    const QByteArray md4 = Md4Of(zeros);
    CDeltaBlockSum zero {0, Weak(zeros), {}};
    std::copy(md4.begin(), md4.end(), zero.strong.begin());
    for (int32_t i = 0; i < basisBlocks; ++i) {
        zero.index = i;
        digest.blocks.push_back(zero);
    }
    const QString fresh = Write("new", zeros.repeated(256)); // 7.5 MiB

    int polls = 0;
    int cancelAt = 0; // never
    CDeltaEngine engine;
    // Once the query has said yes it keeps saying yes, and it counts each call, so polls shows
    // whether work went on after the cancel.
    engine.SetCancelQuery([&] { return ++polls == cancelAt || (cancelAt > 0 && polls > cancelAt); });
    engine.ComputeDelta(fresh, digest, PathOf("delta"));
    // The first window takes block 0, the lowest index. Each later one prefers the block after the
    // last match, so the 256 windows form one run.
    EXPECT_EQ(
        Read(PathOf("delta")), Le32(blockSize) + Le16(0x8000 + 256) + Le32(0) + Md4Of(zeros.repeated(256)));
    const int pollsOfAWholeRun = polls;
    ASSERT_GT(pollsOfAWholeRun, 10) << "the sort and the scan must each be asked several times";

    // The first, a middle and the last poll of a whole run; a cancel at the last one must still
    // discard the delta.
    for (const int at : {1, pollsOfAWholeRun / 2, pollsOfAWholeRun}) {
        SCOPED_TRACE(at);
        // The first round removes the delta of the uncancelled call; later rounds normally find
        // none, which the second condition allows.
        ASSERT_TRUE(QFile::remove(PathOf("delta")) || !QFileInfo::exists(PathOf("delta")));
        polls = 0;
        cancelAt = at;
        try {
            // The same engine and digest serve each round, so a cancelled call must leave both fit
            // for the next one.
            engine.ComputeDelta(fresh, digest, PathOf("delta"));
            ADD_FAILURE() << "not cancelled";
        } catch (const CKVException& e) {
            EXPECT_EQ(e.Code(), TransportResult::Canceled);
            EXPECT_EQ(e.GetErrorMessage(), "Canceled");
        }
        EXPECT_EQ(polls, at) << "work went on after the cancel was seen";
        EXPECT_FALSE(QFileInfo::exists(PathOf("delta")));
    }
}

} // namespace
