/*
 * Tests CMemoryFileBody, the in-memory content behind a path, mostly without going through
 * CLocalFile, whose flags it borrows for open modes. A body counts its opens and refuses
 * conflicting ones, keeps its content as a list of chunks, and can be filled by Append, CopyFrom
 * or Load. Failures are compared by the numeric code that CodeOf extracts, where 0 means that
 * nothing was thrown. Only the Load test touches the disk; the "/nowhere" paths merely name a
 * body.
 */
#include "foundation/file_attributes.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/memory_file_body.h"
#include "tests/support/code_of.h"
#include "tests/support/memory_budget_scope.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

namespace {
constexpr uint32_t R = CLocalFile::modeRead;
constexpr uint32_t W = CLocalFile::modeWrite;
constexpr uint32_t RW = CLocalFile::modeReadWrite;
constexpr uint32_t DenyWrite = CLocalFile::shareDenyWrite;
constexpr uint32_t DenyRead = CLocalFile::shareDenyRead;
constexpr uint32_t DenyNone = CLocalFile::shareDenyNone;
constexpr uint32_t Exclusive = CLocalFile::shareExclusive;
constexpr uint32_t Compat = CLocalFile::shareCompat;

void AppendText(CMemoryFileBody& body, const char* text)
{
    // The length comes from strlen, so the terminating zero is not stored: "abc" adds 3 bytes.
    body.Append(reinterpret_cast<const uint8_t*>(text), static_cast<int64_t>(std::strlen(text)));
}

// Reads from the given offset to the end in one call. Passing kNoChunk gives ReadAt no chunk to
// start from, so it must find the right one from the position. Truncating to the returned count
// makes a short read show up as a mismatch instead of as trailing zeros.
QByteArray ReadAll(const CMemoryFileBody& body, int64_t from = 0)
{
    QByteArray out(body.Length() - from, '\0');
    size_t chunk = kNoChunk;
    int64_t position = from;
    const int64_t got = body.ReadAt(chunk, position, reinterpret_cast<uint8_t*>(out.data()), out.size());
    out.truncate(got);
    return out;
}
} // namespace

TEST(MemoryBudget, LimitIsAsixteenthOfPhysicalMemoryPlusTenMiB)
{
    // 4 GiB is 4294967296 bytes; a sixteenth is 268435456, and adding 10 MiB (10485760) gives
    // 278921216. With no physical memory only the 10 MiB remain.
    EXPECT_EQ(MemoryBudgetLimitFor(4ULL << 30), 278921216ULL);
    EXPECT_EQ(MemoryBudgetLimitFor(0), 0xA00000ULL);
    const MemoryBudgetScope budget(12345);
    InitMemoryBudget(); // already initialised: keeps the injected limit
    EXPECT_EQ(GetMemoryBudgetLimit(), 12345u);
}

TEST(MemoryFileBody, ShareModesOfASecondOpen)
{
    struct Case
    {
        uint32_t first;
        uint32_t second;
        bool allowed;
    };
    // The allowed rows are those where both opens only read and both use DenyWrite or DenyNone. A
    // writer on either side is refused even when both sides share with DenyNone, and the
    // compatible, exclusive, deny-read and 0x50 modes are refused even between two readers.
    const Case cases[] = {
        {R | DenyWrite, R | DenyWrite, true},
        {R | DenyNone, R | DenyWrite, true},
        {R | DenyWrite, R | DenyNone, true},
        {R | DenyNone, R | DenyNone, true},
        {R | DenyWrite, W | DenyNone, false},
        {R | DenyNone, RW | DenyNone, false},
        {W | DenyNone, R | DenyNone, false},
        {R | Compat, R | DenyNone, false},
        {R | DenyNone, R | Compat, false},
        {R | Exclusive, R | DenyNone, false},
        {R | 0x50, R | DenyNone, false},
        {R | DenyRead, R | DenyNone, false},
        {R | DenyNone, R | DenyRead, false},
        {R | DenyWrite, R | DenyRead, false},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh body, because registered opens accumulate in it.
        CMemoryFileBody body(QStringLiteral("/nowhere/share"));
        body.RegisterOpen(c.first);
        const int code = CodeOf([&] { body.RegisterOpen(c.second); });
        EXPECT_EQ(code, c.allowed ? 0 : 910) << std::hex << c.first << " then " << c.second;
        // A refused open must not be counted, so the count stays at 1.
        EXPECT_EQ(body.OpenCount(), c.allowed ? 2 : 1);
    }
}

TEST(MemoryFileBody, ClosingTheOnlyOpenLetsAnyOpenIn)
{
    CMemoryFileBody body(QStringLiteral("/nowhere/share"));
    body.RegisterOpen(RW | Exclusive);
    EXPECT_EQ(CodeOf([&] { body.RegisterOpen(R | DenyNone); }), 910);
    // Takes the same flags as the matching RegisterOpen, so that the tally loses exactly what that
    // open added; here the exclusive mark goes with it.
    body.UnregisterOpen(RW | Exclusive);
    EXPECT_EQ(body.OpenCount(), 0);
    EXPECT_FALSE(body.Tally().exclusive);
    EXPECT_EQ(CodeOf([&] { body.RegisterOpen(R | DenyNone); }), 0);
    // A create cannot empty a body that someone has open.
    EXPECT_EQ(CodeOf([&] { body.RegisterOpen(RW | CLocalFile::modeCreate); }), 910);
}

TEST(MemoryFileBody, AppendsMakeOneChunkEachAndReadsCrossThem)
{
    CMemoryFileBody body(QStringLiteral("/nowhere/chunks"));
    // A null pointer is accepted with length 0, and no chunk is made for it.
    EXPECT_EQ(body.Append(nullptr, 0), 0);
    EXPECT_EQ(body.ChunkCount(), 0u);
    AppendText(body, "abc");
    AppendText(body, "de");
    AppendText(body, "fghij");
    EXPECT_EQ(body.ChunkCount(), 3u);
    EXPECT_EQ(body.Length(), 10);
    // Chunks are sized to the appended data, so capacity equals length: 3 + 2 + 5 = 10.
    EXPECT_EQ(body.Capacity(), 10);
    EXPECT_TRUE(body.TimesSet());
    EXPECT_EQ(ReadAll(body), QByteArray("abcdefghij"));
    EXPECT_EQ(ReadAll(body, 3), QByteArray("defghij"));
    // Offset 4 falls inside the second chunk, so the read starts in mid-chunk and goes on into the
    // third.
    EXPECT_EQ(ReadAll(body, 4), QByteArray("efghij"));
    // The chunks start at offsets 0, 3 and 5. The search begins at a known chunk and position and
    // can go either way: forward from chunk 0 to offset 9, or back from chunk 2 to offset 1.
    // Offset 10, the end of the content, still belongs to the last chunk.
    EXPECT_EQ(body.FindChunk(0, 0, 9), 2u);
    EXPECT_EQ(body.FindChunk(2, 9, 1), 0u);
    EXPECT_EQ(body.FindChunk(0, 0, 10), 2u);
}

TEST(MemoryFileBody, OverwriteStartSpansChunksButNotPastTheEnd)
{
    CMemoryFileBody body(QStringLiteral("/nowhere/start"));
    EXPECT_EQ(CodeOf([&] { body.OverwriteStart(reinterpret_cast<const uint8_t*>("x"), 1); }), 2);
    AppendText(body, "ab");
    AppendText(body, "cdef");
    // "XY" fills the first chunk and "Z" replaces the 'c' of the second, leaving "def".
    body.OverwriteStart(reinterpret_cast<const uint8_t*>("XYZ"), 3);
    EXPECT_EQ(ReadAll(body), QByteArray("XYZdef"));
    // Overwriting never extends the body: 7 bytes against a length of 6 fail with code 2, just as
    // a single byte does on an empty body.
    EXPECT_EQ(CodeOf([&] { body.OverwriteStart(reinterpret_cast<const uint8_t*>("1234567"), 7); }), 2);
}

TEST(MemoryFileBody, CopyTakesContentAndAttributesButNoMarks)
{
    CMemoryFileBody source(QStringLiteral("/nowhere/src"));
    AppendText(source, "12");
    AppendText(source, "345");
    source.SetAttributes(FILE_ATTRIBUTE_READONLY);
    CMemoryFileBody copy(QStringLiteral("/nowhere/dst"));
    copy.CopyFrom(source);
    EXPECT_EQ(ReadAll(copy), QByteArray("12345"));
    EXPECT_EQ(copy.Capacity(), 5);
    EXPECT_EQ(copy.Attributes(), FILE_ATTRIBUTE_READONLY);
    // The attribute value is copied, but not the mark that it was set explicitly. The time mark
    // that Append left on the source is not carried over either.
    EXPECT_FALSE(copy.AttributesSet());
    EXPECT_FALSE(copy.TimesSet());
}

TEST(MemoryFileBody, LastWriteTimeCannotChangeWhileOpen)
{
    CMemoryFileBody body(QStringLiteral("/nowhere/time"));
    body.RegisterOpen(R | DenyWrite);
    // Even an open that only reads blocks the change; it goes through once the count is back to
    // zero.
    EXPECT_EQ(CodeOf([&] { body.SetLastWriteTime(42); }), 910);
    body.UnregisterOpen(R | DenyWrite);
    body.SetLastWriteTime(42);
    EXPECT_EQ(body.LastWriteTime(), 42u);
    EXPECT_TRUE(body.TimesSet());
}

TEST(MemoryFileBody, LoadReadsTheDiskFileOrStartsEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    const QString empty = dir.filePath(QStringLiteral("empty.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("disk content");
        QFile e(empty);
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    }
    CMemoryFileBody loaded(path);
    loaded.Load(R | DenyWrite);
    EXPECT_EQ(ReadAll(loaded), QByteArray("disk content"));
    // The whole disk file arrives as one chunk, and unlike Append, loading does not mark the times
    // as set.
    EXPECT_EQ(loaded.ChunkCount(), 1u);
    EXPECT_FALSE(loaded.TimesSet());

    CMemoryFileBody none(empty);
    none.Load(R | DenyWrite);
    EXPECT_EQ(none.Length(), 0);
    // An empty disk file gives no chunk at all, not a chunk of length 0.
    EXPECT_EQ(none.ChunkCount(), 0u);

    CMemoryFileBody created(dir.filePath(QStringLiteral("new.bin")));
    created.Load(RW | CLocalFile::modeCreate);
    EXPECT_EQ(created.Length(), 0);
    // Load with modeCreate works in memory alone: the body has no attributes yet, and no file
    // appears on disk.
    EXPECT_EQ(created.Attributes(), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.bin"))));

    CMemoryFileBody missing(dir.filePath(QStringLiteral("missing.bin")));
    // Without modeCreate a missing file is an error, code 901, rather than an empty body.
    EXPECT_EQ(CodeOf([&] { missing.Load(R); }), 901);
}
