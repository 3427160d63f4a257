/*
 * Exercises CLocalFile over two kinds of backing, a memory object and a disk file, through one set
 * of calls. LocalFileTest steers the backing through the memory budget, which has to be set before
 * OpenLocalFile runs, and then writes the same 11 bytes for its cases. MemoryLocalFileTest always
 * leaves room in the budget and covers results specific to memory objects. Both fixtures close the
 * file first and release the memory object by path afterwards. The last test opens files itself to
 * check how a name is taken from the stored path.
 */
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"
#include "foundation/memory_file_body.h"
#include "tests/support/code_of.h"
#include "tests/support/memory_budget_scope.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {
// A memory object and a disk object with the same content, so that each case runs on both.
class LocalFileTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        const bool inMemory = GetParam();
        // A limit equal to the memory already in use leaves no room for a new object, so the open
        // falls back to disk; 64 << 20 gives 64 MiB of room. The assertion after the open confirms
        // which backing was chosen.
        SetMemoryBudgetLimit(inMemory ? (64 << 20) : GetMemoryInUse());
        m_path = m_dir.filePath(QStringLiteral("f.bin"));
        OpenLocalFile(m_path,
            CLocalFile::modeCreate | CLocalFile::modeReadWrite | CLocalFile::shareExclusive
                | CLocalFile::typeBinary,
            m_file);
        ASSERT_EQ(m_file.IsInMemory(), inMemory);
        // Two writes rather than one, so the content has a seam at offset 5 that later reads must
        // cross.
        m_file.Write("hello", 5);
        m_file.Write(" world", 6);
    }
    void TearDown() override
    {
        // Also runs after a test that has closed the file itself; a second Close returns false
        // instead of failing.
        m_file.Close();
        ReleaseMemoryFileNoThrow(m_path);
    }

    // Members are destroyed in reverse order, so the budget scope, declared first, outlives the
    // file and the directory.
    MemoryBudgetScope m_budget;
    QTemporaryDir m_dir;
    QString m_path;
    CLocalFile m_file;
};
} // namespace

TEST_P(LocalFileTest, SeeksWithinTheFile)
{
    EXPECT_EQ(m_file.GetLength(), 11u);
    EXPECT_EQ(m_file.GetPosition(), 11u);
    EXPECT_EQ(m_file.Seek(3, CLocalFile::begin), 3);
    EXPECT_EQ(m_file.Seek(2, CLocalFile::current), 5);
    // Offsets from the end are added to the length: 11 - 1 = 10.
    EXPECT_EQ(m_file.Seek(-1, CLocalFile::end), 10);
    EXPECT_EQ(m_file.SeekToEnd(), 11);
    m_file.SeekToBegin();
    EXPECT_EQ(m_file.GetPosition(), 0u);
    char buffer[16] = {};
    EXPECT_EQ(m_file.Read(buffer, sizeof buffer), 11);
    EXPECT_EQ(QByteArray(buffer, 11), QByteArray("hello world"));
    // At the end of the file a read returns 0 and is not an error.
    EXPECT_EQ(m_file.Read(buffer, sizeof buffer), 0);
    // Before the start: a memory object answers -1, a disk file fails with the bad-seek code.
    if (!GetParam()) {
        EXPECT_EQ(CodeOf([&] { m_file.Seek(-1, CLocalFile::begin); }), 908);
    }
}

TEST_P(LocalFileTest, ReadsFromTheMiddleAcrossWrites)
{
    // Six bytes from offset 3 take "lo" from the first write and " wor" from the second, which
    // leaves the position at 3 + 6 = 9.
    ASSERT_EQ(m_file.Seek(3, CLocalFile::begin), 3);
    char buffer[6] = {};
    EXPECT_EQ(m_file.Read(buffer, 6), 6);
    EXPECT_EQ(QByteArray(buffer, 6), QByteArray("lo wor"));
    EXPECT_EQ(m_file.GetPosition(), 9u);
}

TEST_P(LocalFileTest, OperationsOnAClosedObjectFailWith905)
{
    EXPECT_TRUE(m_file.Close());
    EXPECT_FALSE(m_file.Close());
    char byte = 0;
    EXPECT_EQ(CodeOf([&] { m_file.Read(&byte, 1); }), 905);
    EXPECT_EQ(CodeOf([&] { m_file.Write(&byte, 1); }), 905);
    EXPECT_EQ(CodeOf([&] { m_file.Seek(0, CLocalFile::begin); }), 905);
    EXPECT_EQ(CodeOf([&] { m_file.GetLength(); }), 905);
}

// The parameter becomes a readable suffix, so a failure names the backing as Memory or Disk
// instead of an index.
INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, LocalFileTest, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Memory" : "Disk"; });

// Fixture for behaviour that belongs to memory objects only; the budget is already in place when a
// test calls Create, which asserts that the object really is in memory.
class MemoryLocalFileTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_file.Close();
        ReleaseMemoryFileNoThrow(m_path);
    }
    void Create(uint32_t access = CLocalFile::modeReadWrite)
    {
        m_path = m_dir.filePath(QStringLiteral("m.bin"));
        OpenLocalFile(m_path, CLocalFile::modeCreate | access | CLocalFile::shareExclusive, m_file);
        ASSERT_TRUE(m_file.IsInMemory());
    }

    MemoryBudgetScope m_budget {64 << 20};
    QTemporaryDir m_dir;
    QString m_path;
    CLocalFile m_file;
};

TEST_F(MemoryLocalFileTest, SeekLimits)
{
    Create();
    EXPECT_EQ(m_file.Seek(5, CLocalFile::begin), 0) << "an empty body has nowhere to go";
    m_file.Write("abcd", 4);
    EXPECT_EQ(m_file.Seek(4, CLocalFile::begin), 4);
    // Seeking to the length itself (4) is allowed, one past it is refused with -1, and a refused
    // seek leaves the position where it was.
    EXPECT_EQ(m_file.Seek(5, CLocalFile::begin), -1);
    EXPECT_EQ(m_file.GetPosition(), 4u);
    EXPECT_EQ(m_file.Seek(-1, CLocalFile::begin), -1);
    // Offset 0 would be valid from the beginning, the current position or the end, so the -1 here
    // comes from the unknown origin 7.
    EXPECT_EQ(m_file.Seek(0, 7), -1);
    // An offset this large raises code 908 instead of returning -1 like the small overshoot above.
    EXPECT_EQ(CodeOf([&] { m_file.Seek(0xF0000000LL, CLocalFile::begin); }), 908);
    // An empty write must not charge anything to the budget.
    const uint64_t before = GetMemoryInUse();
    m_file.Write("", 0);
    EXPECT_EQ(GetMemoryInUse(), before);
}

TEST_F(MemoryLocalFileTest, AccessModesAreEnforced)
{
    Create(CLocalFile::modeWrite);
    char byte = 0;
    EXPECT_EQ(CodeOf([&] { m_file.Read(&byte, 1); }), 904);
    m_file.Write("x", 1);
    // The first open was exclusive, so it has to end before the path can be opened again. The
    // content outlives the close: the reopened object reads back the 'x'.
    m_file.Close();
    OpenLocalFile(m_path, CLocalFile::modeRead | CLocalFile::shareDenyWrite, m_file);
    EXPECT_EQ(CodeOf([&] { m_file.Write("y", 1); }), 904);
    EXPECT_EQ(CodeOf([&] { m_file.OverwriteStart("y", 1); }), 904);
    EXPECT_EQ(m_file.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 'x');
}

TEST_F(MemoryLocalFileTest, OverwriteStartPatchesWithoutMoving)
{
    Create();
    m_file.Write("HEAD", 4);
    m_file.Write("body", 4);
    m_file.OverwriteStart("head", 4);
    EXPECT_EQ(m_file.GetPosition(), 8u);
    m_file.SeekToBegin();
    char buffer[8];
    ASSERT_EQ(m_file.Read(buffer, 8), 8);
    EXPECT_EQ(QByteArray(buffer, 8), QByteArray("headbody"));
}

TEST(LocalFileName, StripsBlanksAndSeparators)
{
    const MemoryBudgetScope budget(64 << 20);
    QTemporaryDir dir;
    struct Case
    {
        QString stored;
        QString name;
    };
    const QString base = dir.path();
    // In the first case the outer blanks and the trailing separator both go before the last
    // component is taken, so " <dir>/file.txt/ " yields "file.txt".
    const Case cases[] = {
        {QStringLiteral(" %1/file.txt/ ").arg(base), QStringLiteral("file.txt")},
        {base + QStringLiteral("/plain"), QStringLiteral("plain")},
    };
    for (const Case& c : cases) {
        CLocalFile file;
        OpenLocalFile(c.stored, CLocalFile::modeCreate | CLocalFile::modeReadWrite, file);
        EXPECT_EQ(file.GetFileName(), c.name) << c.stored.toStdString();
        file.Close();
        // The release uses the same string as the open, blanks and trailing separator included.
        ReleaseMemoryFile(c.stored);
    }
    // Without a separator the stored path is the name as it is.
    CLocalFile file;
    OpenLocalFile(QStringLiteral(" bare "), CLocalFile::modeCreate | CLocalFile::modeReadWrite, file);
    EXPECT_EQ(file.GetFileName(), QStringLiteral(" bare "));
    file.Close();
    ReleaseMemoryFile(QStringLiteral(" bare "));
}
