/*
 * Checks the on-disk form of a block digest by writing one and reading it back, and by feeding
 * hand-built byte strings to the reader. The form is a 12-byte little-endian header, with the
 * basis size in 8 bytes and the block size in 4, followed by 20 bytes per block. Neither indexes
 * nor a block count are stored, so the reader derives the count from the two header values and
 * numbers the sums by position.
 */
#include "delta_test_support.h"

#include "foundation/kv_exception.h"
#include "transfer/delta_digest_file.h"
#include "transfer/delta_engine.h"

#include <QFileInfo>

#include <vector>

namespace {

class DeltaDigestFileTest : public DeltaFilesTest
{
protected:
    // The casts keep 32 bits each, and the low half goes out first.
    static QByteArray Le64(uint64_t value) { return Le32(uint32_t(value)) + Le32(uint32_t(value >> 32)); }
    static QByteArray Sum(uint32_t weak, char fill) { return Le32(weak) + QByteArray(16, fill); }
};

TEST_F(DeltaDigestFileTest, ReadsBackWhatWasWrittenWithBlockIndexesInFileOrder)
{
    const QByteArray basis = Random(70000, 11); // more sums than one 64 KiB read
    CDeltaDigest digest;
    CDeltaEngine().ComputeDigest(Write("basis", basis), digest, 16);
    WriteDeltaDigestFile(PathOf("digest"), digest);
    // 70,000 / 16 gives 4,375 blocks, so the sums take 87,500 bytes after the header.
    EXPECT_EQ(QFileInfo(PathOf("digest")).size(), 12 + 20 * 4375);
    const CDeltaDigest read = ReadDeltaDigestFile(PathOf("digest"));
    EXPECT_EQ(read.fileSize, 70000u);
    EXPECT_EQ(read.blockSize, 16u);
    ASSERT_EQ(read.blocks.size(), 4375u);
    for (size_t i = 0; i < read.blocks.size(); ++i) {
        ASSERT_EQ(read.blocks[i].index, int32_t(i));
        ASSERT_EQ(read.blocks[i].weak, digest.blocks[i].weak);
        ASSERT_EQ(read.blocks[i].strong, digest.blocks[i].strong);
    }

    // An empty basis has no sums; bytes after the last sum are ignored.
    const CDeltaDigest empty = ReadDeltaDigestFile(Write("empty", Le64(0) + Le32(2048) + "extra"));
    EXPECT_EQ(empty.blockSize, 2048u);
    EXPECT_TRUE(empty.blocks.empty());
    const CDeltaDigest one
        = ReadDeltaDigestFile(Write("one", Le64(5) + Le32(8) + Sum(0xAABBCCDD, 'm') + "x"));
    ASSERT_EQ(one.blocks.size(), 1u);
    EXPECT_EQ(one.blocks[0].weak, 0xAABBCCDDu);
    EXPECT_EQ(one.blocks[0].strong[15], 'm');
}

TEST_F(DeltaDigestFileTest, MalformedDigestFilesAreRefusedWithoutLargeAllocations)
{
    const QString truncated = "Error reading temp file while sending file";
    const QString format = "Error format of file digest information";
    struct Case
    {
        const char* name;
        QByteArray file;
        QString message;
    };
    // The count is the size divided by the block size, rounded up: 9 bytes in blocks of 4 need 3
    // sums. With the largest size, adding 32,766 to round up would wrap to 32,765 and yield 0
    // blocks, so such a header must not pass for an empty basis.
    const std::vector<Case> cases = {
        {"empty", {}, truncated},
        {"header cut", Le64(0) + Le16(2048), truncated},
        {"one sum short", Le64(9) + Le32(4) + Sum(1, 'a') + Sum(2, 'b'), truncated},
        {"last sum cut", Le64(8) + Le32(4) + Sum(1, 'a') + Sum(2, 'b').left(19), truncated},
        {"block size 0", Le64(0) + Le32(0), format},
        {"block size beyond the bound", Le64(1) + Le32(32768) + Sum(1, 'a'), format},
        {"block count beyond 32 bits", Le64(uint64_t(1) << 31) + Le32(1), format},
        {"largest size", Le64(~uint64_t(0)) + Le32(32767), format},
        // 2^31 - 1 sums claimed, a few present: refused before the sums are allocated.
        {"block count far beyond the file", Le64((uint64_t(1) << 31) - 1) + Le32(1) + Sum(1, 'a'), truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadDeltaDigestFile(Write("digest", c.file));
            ADD_FAILURE() << "accepted";
        } catch (const CKVException& e) {
            EXPECT_EQ(e.Code(), 11103);
            EXPECT_EQ(e.GetErrorMessage(), c.message);
        }
    }
    // A file that cannot be opened throws as well; its code is not pinned here.
    EXPECT_THROW(ReadDeltaDigestFile(PathOf("missing")), CKVException);
}

} // namespace
