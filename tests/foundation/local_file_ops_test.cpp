/*
 * Checks file operations that keep small files in memory as bodies, under a byte budget, and use
 * the disk for the rest. A test writes and reads either through the layer or straight on disk, and
 * compares the two views to see where the bytes are. Bodies reach the disk by a flush, or by a
 * spill when they no longer fit. Other tests cover sharing, attributes, times, links and threads.
 * The fixture releases all registered paths at the end and checks that the budget is back where it
 * began.
 */
#include "foundation/file_locks.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/memory_file_body.h"
#include "tests/support/code_of.h"
#include "tests/support/memory_budget_scope.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {
constexpr uint32_t kCreate = CLocalFile::modeCreate | CLocalFile::modeReadWrite | CLocalFile::shareExclusive
    | CLocalFile::typeBinary;
// Lets other readers in but keeps writers out for as long as the file is open.
constexpr uint32_t kRead = CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary;

// Each test works in its own folder with a fixed budget, and leaves the budget as it found it:
// every body a test makes is released at the end, so a leak in the accounting shows.
class LocalFileOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The tests count memory relative to this value, so bytes already in use elsewhere in the
        // process do not matter.
        m_baseline = GetMemoryInUse();
    }
    // Runs after the test's local files are gone, so no open handle should keep a body from being
    // released. The variant that does not throw is used so that one failure does not skip the
    // remaining paths or the check.
    void TearDown() override
    {
        for (const QString& path : m_paths)
            ReleaseMemoryFileNoThrow(path);
        EXPECT_EQ(GetMemoryInUse(), m_baseline) << "the budget lost track of some bytes";
    }

    // Only names a file, without creating it. A test must take its paths from here, or a body left
    // under one would not be released in TearDown and the budget check would fail.
    QString Path(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        m_paths.push_back(path);
        return path;
    }
    // Bypasses the layer and its budget. A failed ASSERT leaves only this helper, not the test
    // that called it.
    static void WriteDisk(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray ReadDisk(const QString& path)
    {
        QFile f(path);
        // A marker instead of an empty array, so that a missing file cannot pass for an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // While the budget allows, this leaves a resident body and does not touch the disk; a test
    // that needs the bytes on disk must flush.
    static void WriteLayer(const QString& path, const QByteArray& bytes)
    {
        CLocalFile file;
        OpenLocalFile(path, kCreate, file);
        file.Write(bytes.constData(), bytes.size());
        file.Close();
    }
    // Not a neutral look at the file: reading a small disk file through the layer loads it, so a
    // body stays behind and counts against the budget. Use ReadDisk where that matters.
    static QByteArray ReadLayer(const QString& path)
    {
        CLocalFile file;
        OpenLocalFile(path, kRead, file);
        QByteArray out(static_cast<qsizetype>(file.GetLength()), '\0');
        // Cut to the bytes really read, so a short read shows up as a difference.
        out.truncate(file.Read(out.data(), out.size()));
        file.Close();
        return out;
    }
    static unsigned ModeOf(const QString& path)
    {
        struct stat st
        { };
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 0777;
    }

    // 64 << 20 is 64 MiB, far more than the test files need. Tests that want a spill lower the
    // limit themselves.
    MemoryBudgetScope m_budget {64 << 20};
    QTemporaryDir m_dir;
    std::vector<QString> m_paths;
    uint64_t m_baseline = 0;
};
} // namespace

TEST_F(LocalFileOpsTest, CreatedFileStaysInMemoryUntilFlushed)
{
    const QString path = Path(QStringLiteral("created.bin"));
    const QByteArray hundred(100, 'x');
    WriteLayer(path, hundred);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(GetLocalFileSize(path), 100u);
    EXPECT_EQ(GetMemoryInUse(), m_baseline + 100);
    // A body that has no disk file has no attributes to report yet. The call says so by its return
    // value and does not throw, unlike for a path that is missing altogether.
    EXPECT_EQ(GetLocalFileAttributes(path), INVALID_FILE_ATTRIBUTES);
    EXPECT_NO_THROW(CheckFileExists(path));
    EXPECT_EQ(ReadLayer(path), hundred);

    FlushMemoryFile(path);
    // A flush moves the file rather than copying it: the body is gone and its 100 bytes return to
    // the budget.
    EXPECT_EQ(LookupResidentBody(path), nullptr);
    EXPECT_EQ(ReadDisk(path), hundred);
    EXPECT_EQ(GetMemoryInUse(), m_baseline);
    EXPECT_EQ(GetLocalFileAttributes(path), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(LocalFileOpsTest, FlushOverAReadOnlyFileKeepsItReadOnly)
{
    const QString path = Path(QStringLiteral("ro.txt"));
    WriteDisk(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    // Creating the body does not touch the disk file, so the 0444 mode is first met by the flush,
    // which must replace the bytes and leave the mode as it was.
    WriteLayer(path, "new content");
    FlushMemoryFile(path);
    EXPECT_EQ(ReadDisk(path), QByteArray("new content"));
    EXPECT_EQ(ModeOf(path), 0444u);
}

TEST_F(LocalFileOpsTest, ReadingASmallDiskFileLoadsItAndMissingFilesFail)
{
    const QString path = Path(QStringLiteral("disk.txt"));
    WriteDisk(path, "on disk");
    CLocalFile file;
    OpenLocalFile(path, kRead, file);
    EXPECT_TRUE(file.IsInMemory());
    // The seven bytes of "on disk" are charged to the budget by the open itself.
    EXPECT_EQ(GetMemoryInUse(), m_baseline + 7);
    file.Close();
    ReleaseMemoryFile(path);
    EXPECT_EQ(ReadDisk(path), QByteArray("on disk"));

    // The folder exists here, which gives 901; in the next case the folder is missing too, which
    // gives 902.
    EXPECT_EQ(CodeOf([&] { OpenLocalFile(Path(QStringLiteral("missing")), kRead, file); }), 901);
    EXPECT_EQ(CodeOf([&] { OpenLocalFile(Path(QStringLiteral("no/such/dir")), kRead, file); }), 902);
    // A failed open leaves the object closed, so it can be used again.
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(LocalFileOpsTest, WithTheBudgetUsedUpEveryOpenGoesToDisk)
{
    // The limit equals what is in use, so nothing is left, and even an empty file is then kept on
    // disk.
    SetMemoryBudgetLimit(GetMemoryInUse());
    const QString path = Path(QStringLiteral("empty.bin"));
    CLocalFile file;
    OpenLocalFile(path, kCreate, file);
    EXPECT_FALSE(file.IsInMemory());
    EXPECT_TRUE(QFile::exists(path));
    file.Close();
    OpenLocalFile(path, kRead, file);
    EXPECT_FALSE(file.IsInMemory());
}

TEST_F(LocalFileOpsTest, AWriteOverTheBudgetSpillsToDiskAndGoesOn)
{
    const QString path = Path(QStringLiteral("spill.bin"));
    // Leaves room for exactly 10 bytes. The first write fills it and stays in memory, as reaching
    // the limit is allowed; the next 3 bytes would make 13.
    SetMemoryBudgetLimit(GetMemoryInUse() + 10);
    CLocalFile file;
    OpenLocalFile(path, kCreate, file);
    ASSERT_TRUE(file.IsInMemory());
    file.Write("0123456789", 10);
    EXPECT_TRUE(file.IsInMemory());
    EXPECT_FALSE(QFile::exists(path));
    file.Write("abc", 3);
    // The spill happens inside Write. The object stays open and is now backed by the disk file, so
    // the caller need not notice.
    EXPECT_FALSE(file.IsInMemory());
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetOpenFlags(), 0x8022u);
    EXPECT_EQ(LookupResidentBody(path), nullptr);
    // The spilled body gives its 10 bytes back at once, not when the file is closed.
    EXPECT_EQ(GetMemoryInUse(), m_baseline);
    file.Write("def", 3);
    file.Close();
    // All 16 bytes are there in order: 10 from the body, 3 from the write that spilled, and 3
    // written directly.
    EXPECT_EQ(ReadDisk(path), QByteArray("0123456789abcdef"));
}

TEST_F(LocalFileOpsTest, AWriteAwayFromTheEndSpillsAndLandsAtThePosition)
{
    const QString path = Path(QStringLiteral("patch.bin"));
    CLocalFile file;
    OpenLocalFile(path, kCreate, file);
    file.Write("abcdef", 6);
    // Position 2 lies inside the six bytes. A body grows only at its end, so the write below moves
    // the file to disk first and then replaces bytes 2 and 3, ending at position 4.
    ASSERT_EQ(file.Seek(2, CLocalFile::begin), 2);
    file.Write("XY", 2);
    EXPECT_FALSE(file.IsInMemory());
    EXPECT_EQ(file.GetPosition(), 4u);
    file.Close();
    EXPECT_EQ(ReadDisk(path), QByteArray("abXYef"));
}

// An open with modeOnDisk writes and reads the disk file whatever the budget allows, and makes no
// body; a path that already has one still opens on it, so no open ever sees two versions of a file.
TEST_F(LocalFileOpsTest, OpensOnDiskMakeNoBodyButUseOneThatIsThere)
{
    const QString path = Path(QStringLiteral("on-disk.bin"));
    CLocalFile file;
    OpenLocalFile(path, kCreate | CLocalFile::modeOnDisk, file);
    EXPECT_FALSE(file.IsInMemory());
    file.Write("on disk", 7);
    file.Close();
    EXPECT_EQ(ReadDisk(path), QByteArray("on disk"));
    OpenLocalFile(path, kRead | CLocalFile::modeOnDisk, file);
    EXPECT_FALSE(file.IsInMemory());
    file.Close();
    EXPECT_EQ(LookupResidentBody(path), nullptr);
    EXPECT_EQ(GetMemoryInUse(), m_baseline);

    const QString resident = Path(QStringLiteral("resident.bin"));
    WriteLayer(resident, "in memory");
    OpenLocalFile(resident, kRead | CLocalFile::modeOnDisk, file);
    EXPECT_TRUE(file.IsInMemory());
    EXPECT_EQ(file.GetLength(), 9u);
    file.Close();
}

TEST_F(LocalFileOpsTest, ShareModesOfAResidentBody)
{
    const QString path = Path(QStringLiteral("shared.bin"));
    WriteLayer(path, "content");
    CLocalFile first;
    CLocalFile second;
    OpenLocalFile(path, kRead, first);
    OpenLocalFile(path, CLocalFile::modeRead | CLocalFile::shareDenyNone, second);
    // Closed again so that the refusals below come from the first reader alone.
    second.Close();
    // This open denies nothing itself; it is refused because the first reader denies writing.
    EXPECT_EQ(
        CodeOf([&] { OpenLocalFile(path, CLocalFile::modeReadWrite | CLocalFile::shareDenyNone, second); }),
        910);
    EXPECT_EQ(CodeOf([&] { OpenLocalFile(path, kCreate, second); }), 910);
    // Flushing, releasing, stamping and moving all need the body to themselves, so even one reader
    // makes them fail with 910.
    EXPECT_EQ(CodeOf([&] { FlushMemoryFile(path); }), 910);
    EXPECT_EQ(CodeOf([&] { ReleaseMemoryFile(path); }), 910);
    EXPECT_EQ(CodeOf([&] { SetLocalFileTime(path, GetCurrentFileTime()); }), 910);
    EXPECT_EQ(CodeOf([&] { MoveLocalFileReplace(path, Path(QStringLiteral("moved.bin"))); }), 910);
    first.Close();
    // The refused calls must have left both the body and its path as they were.
    EXPECT_EQ(ReadLayer(path), QByteArray("content"));
}

TEST_F(LocalFileOpsTest, ExclusiveDiskOpensRefuseEachOther)
{
    // With no budget left the opens go to the disk file, so sharing has to be enforced there and
    // not by a body.
    SetMemoryBudgetLimit(GetMemoryInUse());
    const QString path = Path(QStringLiteral("locked.bin"));
    WriteDisk(path, "x");
    CLocalFile first;
    CLocalFile second;
    OpenLocalFile(path, CLocalFile::modeReadWrite | CLocalFile::shareExclusive, first);
    ASSERT_FALSE(first.IsInMemory());
    EXPECT_EQ(CodeOf([&] { OpenLocalFile(path, kRead, second); }), 910);
    // Code 0 means that nothing was thrown. A reader that denies nothing is let in even beside an
    // exclusive open.
    EXPECT_EQ(
        CodeOf([&] { OpenLocalFile(path, CLocalFile::modeRead | CLocalFile::shareDenyNone, second); }), 0);
    second.Close();
    first.Close();
    // Readers that deny writing share the file.
    OpenLocalFile(path, kRead, first);
    EXPECT_EQ(CodeOf([&] { OpenLocalFile(path, kRead, second); }), 0);
    CLocalFile writer;
    // The writer is refused because the two open readers deny writing.
    EXPECT_EQ(
        CodeOf([&] { OpenLocalFile(path, CLocalFile::modeWrite | CLocalFile::shareDenyWrite, writer); }),
        910);
}

TEST_F(LocalFileOpsTest, CaseDifferingPathsShareASlotButNotABody)
{
    const QString lower = Path(QStringLiteral("name.txt"));
    const QString upper = Path(QStringLiteral("NAME.TXT"));
    // The hash folds ASCII capitals, so both names pick the same lock, but bodies are kept under
    // the exact path. Sharing a slot costs only waiting; the contents must stay apart.
    EXPECT_EQ(&PathSlotLock(lower), &PathSlotLock(upper));
    WriteLayer(lower, "lower");
    WriteLayer(upper, "UPPER");
    EXPECT_EQ(ReadLayer(lower), QByteArray("lower"));
    EXPECT_EQ(ReadLayer(upper), QByteArray("UPPER"));
    // Source and target share one lock here, so the copy cannot treat them as two separate locks.
    CopyLocalFile(lower, upper);
    EXPECT_EQ(ReadLayer(upper), QByteArray("lower"));
    DeleteLocalFile(upper);
    EXPECT_EQ(LookupResidentBody(upper), nullptr);
    EXPECT_NE(LookupResidentBody(lower), nullptr);
}

TEST_F(LocalFileOpsTest, DeleteDropsBodiesAndDiskFiles)
{
    const QString resident = Path(QStringLiteral("temp.bin"));
    WriteLayer(resident, "never flushed");
    DeleteLocalFile(resident);
    EXPECT_EQ(LookupResidentBody(resident), nullptr);
    // A body that was not flushed leaves no trace on disk when it is deleted.
    EXPECT_FALSE(QFile::exists(resident));

    // Deleting what is neither in memory nor on disk counts as done, so callers need not check
    // first.
    EXPECT_NO_THROW(DeleteLocalFile(Path(QStringLiteral("neither"))));

    const QString readOnly = Path(QStringLiteral("ro.bin"));
    WriteDisk(readOnly, "x");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    DeleteLocalFile(readOnly);
    EXPECT_FALSE(QFile::exists(readOnly));

    QString text;
    // A folder is refused, and the variant that does not throw returns false and hands back the
    // text the exception would carry.
    EXPECT_FALSE(DeleteLocalFileNoThrow(m_dir.path(), &text));
    EXPECT_EQ(text, QStringLiteral("Access is denied File: ") + m_dir.path());
    // Already deleted above, so this again counts as success.
    EXPECT_TRUE(DeleteLocalFileNoThrow(readOnly, &text));
}

TEST_F(LocalFileOpsTest, MoveOfABodyHappensInMemory)
{
    const QString from = Path(QStringLiteral("a.tmp"));
    const QString to = Path(QStringLiteral("b.txt"));
    WriteLayer(from, "payload");
    MoveLocalFileReplace(from, to);
    EXPECT_EQ(LookupResidentBody(from), nullptr);
    EXPECT_FALSE(QFile::exists(from));
    // The body only changes the path it is kept under; neither name appears on disk.
    EXPECT_FALSE(QFile::exists(to));
    EXPECT_EQ(ReadLayer(to), QByteArray("payload"));
    EXPECT_EQ(LookupResidentBody(to)->Path(), to);

    // Onto itself: nothing moves, nothing is lost.
    MoveLocalFileReplace(to, to);
    EXPECT_EQ(ReadLayer(to), QByteArray("payload"));

    // Onto another body without permission to replace.
    WriteLayer(from, "other");
    // MOVEFILE_COPY_ALLOWED does not include leave to replace, so the existing target refuses the
    // move, even though it exists only in memory.
    EXPECT_EQ(CodeOf([&] { MoveLocalFile(from, to, MOVEFILE_COPY_ALLOWED); }), 904);
    EXPECT_EQ(ReadLayer(to), QByteArray("payload"));
}

TEST_F(LocalFileOpsTest, MoveOnDiskReplacesAndKeepsTheTargetsReadOnlyFlag)
{
    const QString from = Path(QStringLiteral("src.txt"));
    const QString to = Path(QStringLiteral("dst.txt"));
    WriteDisk(from, "new");
    WriteDisk(to, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(to).constData(), 0444), 0);
    // The refusal must come before the target is made writable, or its mode would be changed by a
    // move that did not happen.
    EXPECT_EQ(CodeOf([&] { MoveLocalFile(from, to, MOVEFILE_COPY_ALLOWED); }), 904);
    EXPECT_EQ(ReadDisk(to), QByteArray("old"));
    EXPECT_EQ(ModeOf(to), 0444u);

    MoveLocalFileReplace(from, to);
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(ReadDisk(to), QByteArray("new"));
    // The new bytes arrive in a file without write bits: the read-only state belongs to the
    // target's name, not to the source.
    EXPECT_EQ(ModeOf(to) & 0222, 0u);

    // The first move took the source away, so the second reports it missing.
    EXPECT_EQ(CodeOf([&] { MoveLocalFileReplace(from, to); }), 901);
}

TEST_F(LocalFileOpsTest, CopyOfASmallDiskFileMakesTheTargetResident)
{
    const QString from = Path(QStringLiteral("source.txt"));
    const QString to = Path(QStringLiteral("copy.txt"));
    WriteDisk(from, "source bytes");
    CopyLocalFile(from, to);
    // The source is read without becoming resident; only the target is charged to the budget.
    EXPECT_EQ(LookupResidentBody(from), nullptr);
    EXPECT_FALSE(QFile::exists(to));
    EXPECT_EQ(ReadLayer(to), QByteArray("source bytes"));
    EXPECT_EQ(ReadDisk(from), QByteArray("source bytes"));

    // And a copy of a body is a body.
    const QString second = Path(QStringLiteral("second.txt"));
    CopyLocalFile(to, second);
    EXPECT_EQ(ReadLayer(second), QByteArray("source bytes"));
    // Two bodies of 12 bytes each are in memory, the copy and the copy of the copy.
    EXPECT_EQ(GetMemoryInUse(), m_baseline + 24);
    FlushMemoryFile(second);
    EXPECT_EQ(ReadDisk(second), QByteArray("source bytes"));
}

TEST_F(LocalFileOpsTest, CopyWithoutBudgetIsOnDiskAndKeepsTheTime)
{
    SetMemoryBudgetLimit(GetMemoryInUse());
    const QString from = Path(QStringLiteral("source.txt"));
    const QString to = Path(QStringLiteral("copy.txt"));
    WriteDisk(from, "bytes");
    const uint64_t stamp = 133000000000000000ULL + 1234500; // whole 100 ns units
    // Set to a value in the past, so that a copy stamped with the current time would be noticed.
    SetLocalFileTime(from, stamp);
    CopyLocalFile(from, to);
    EXPECT_EQ(ReadDisk(to), QByteArray("bytes"));
    EXPECT_EQ(GetLocalFileTime(to), stamp);
}

TEST_F(LocalFileOpsTest, CopyOntoItselfLosesNothing)
{
    const QString disk = Path(QStringLiteral("self.txt"));
    WriteDisk(disk, "keep me");
    // Opening the target for writing could empty the source before it is read, so copying a file
    // onto itself must be refused with the bytes intact.
    EXPECT_EQ(CodeOf([&] { CopyLocalFile(disk, disk); }), 910);
    EXPECT_EQ(ReadDisk(disk), QByteArray("keep me"));
    SetMemoryBudgetLimit(GetMemoryInUse());
    EXPECT_EQ(CodeOf([&] { DiskCopyFile(disk, disk, false); }), 910);
    EXPECT_EQ(ReadDisk(disk), QByteArray("keep me"));

    // The budget is raised again because the last part needs a body, and with the old limit the
    // file would go to disk.
    SetMemoryBudgetLimit(64 << 20);
    const QString resident = Path(QStringLiteral("self.tmp"));
    WriteLayer(resident, "resident");
    EXPECT_EQ(CodeOf([&] { CopyLocalFile(resident, resident); }), 910);
    EXPECT_EQ(ReadLayer(resident), QByteArray("resident"));
}

TEST_F(LocalFileOpsTest, CopyOfAnOpenBodyNeedsASharingReader)
{
    const QString from = Path(QStringLiteral("open.bin"));
    const QString to = Path(QStringLiteral("copy.bin"));
    WriteLayer(from, "data");
    CLocalFile writer;
    // The copy has to read the body, which an open writer rules out. The reader opened further
    // down shares it, so the copy then succeeds.
    OpenLocalFile(from, CLocalFile::modeReadWrite | CLocalFile::shareDenyWrite, writer);
    EXPECT_EQ(CodeOf([&] { CopyLocalFile(from, to); }), 910);
    writer.Close();
    CLocalFile reader;
    OpenLocalFile(from, kRead, reader);
    CopyLocalFile(from, to);
    reader.Close();
    EXPECT_EQ(ReadLayer(to), QByteArray("data"));
    // The last argument forbids overwriting. The target exists only as a body, and that is enough
    // to give 915.
    EXPECT_EQ(CodeOf([&] { CopyLocalFile(from, to, true); }), 915);
}

TEST_F(LocalFileOpsTest, AttributesOnDiskAndInMemory)
{
    const QString path = Path(QStringLiteral("attr.txt"));
    WriteDisk(path, "x");
    EXPECT_EQ(GetLocalFileAttributes(path), FILE_ATTRIBUTE_NORMAL);
    SetLocalFileAttributes(path, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ModeOf(path) & 0222, 0u);
    EXPECT_EQ(GetLocalFileAttributes(path), FILE_ATTRIBUTE_READONLY);
    SetLocalFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(ModeOf(path) & 0200, 0u);

    const QString hidden = Path(QStringLiteral(".hidden"));
    WriteDisk(hidden, "x");
    // On disk a leading dot in the name is what makes a file hidden.
    EXPECT_EQ(GetLocalFileAttributes(hidden), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetLocalFileAttributes(m_dir.path()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(CodeOf([&] { GetLocalFileAttributes(Path(QStringLiteral("missing"))); }), 901);

    // A body keeps attributes until it leaves memory, then they go to the disk file.
    CLocalFile file;
    OpenLocalFile(path, kRead, file);
    file.Close();
    // The path has a body now, so the attribute is stored with it: the disk mode keeps its write
    // bit while the layer already reports read-only.
    SetLocalFileAttributes(path, FILE_ATTRIBUTE_READONLY);
    EXPECT_NE(ModeOf(path) & 0200, 0u);
    EXPECT_EQ(GetLocalFileAttributes(path), FILE_ATTRIBUTE_READONLY);
    ReleaseMemoryFile(path);
    EXPECT_EQ(ModeOf(path) & 0222, 0u);
}

TEST_F(LocalFileOpsTest, TimesOnDiskAndInMemory)
{
    const QString path = Path(QStringLiteral("time.txt"));
    WriteDisk(path, "x");
    // A whole number of seconds, so the comparison with tv_sec below loses nothing.
    const uint64_t stamp = 132000000000000000ULL;
    SetLocalFileTime(path, stamp);
    EXPECT_EQ(GetLocalFileTime(path), stamp);
    struct stat st
    { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // File times count units of 100 ns, so a second is 10000000 of them, and the constant moves
    // the start to 1970.
    EXPECT_EQ(static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000 + kUnixEpochAsFileTime, stamp);

    CLocalFile file;
    OpenLocalFile(path, kRead, file);
    file.Close();
    SetLocalFileTime(path, stamp + 10000000);
    // Answered from the body; releasing it then carries the new time over to the disk file, as the
    // last check shows.
    EXPECT_EQ(GetLocalFileTime(path), stamp + 10000000);
    ReleaseMemoryFile(path);
    EXPECT_EQ(GetLocalFileTime(path), stamp + 10000000);

    // A path that does not exist is a missing file, whether or not its folder exists.
    for (const QString& missing :
        {Path(QStringLiteral("missing")), Path(QStringLiteral("no-folder/missing"))}) {
        // Unlike an open, which reports a missing folder as 902, both time calls give 901 in
        // either case.
        EXPECT_EQ(CodeOf([&] { GetLocalFileTime(missing); }), 901) << missing.toStdString();
        EXPECT_EQ(CodeOf([&] { SetLocalFileTime(missing, stamp); }), 901) << missing.toStdString();
    }
}

// A symbolic link is never looked through to change a mode or a time: the file it leads to (which
// may lie outside the working folder) keeps both, also when the link held a resident body.
TEST_F(LocalFileOpsTest, ModesAndTimesAreNeverChangedThroughALink)
{
    const QString target = Path(QStringLiteral("target.txt"));
    WriteDisk(target, "outside");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    const uint64_t stamp = 132000000000000000ULL;
    SetLocalFileTime(target, stamp);
    const QString link = Path(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, link));

    // Tried first without a body, where the calls would act on the disk directly.
    SetLocalFileAttributes(link, FILE_ATTRIBUTE_READONLY);
    SetLocalFileTime(link, stamp + 10000000);
    ClearReadOnly(link);
    CLocalFile file;
    // Opened through the link, so the body is kept under the link's path. The attributes and time
    // set on it are then pending, and releasing the body is the step that could carry them to the
    // target.
    OpenLocalFile(link, kRead, file);
    file.Close();
    SetLocalFileAttributes(link, FILE_ATTRIBUTE_READONLY);
    SetLocalFileTime(link, stamp + 20000000);
    ReleaseMemoryFile(link);

    EXPECT_EQ(ModeOf(target), 0644u);
    EXPECT_EQ(GetLocalFileTime(target), stamp);
    // A read-only target stays read-only when a write is prepared through the link.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    ClearReadOnly(link);
    SetLocalFileAttributes(link, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ModeOf(target), 0444u);
}

TEST_F(LocalFileOpsTest, ReleasingACreatedBodyTouchesOnlyAnExistingDiskFile)
{
    const QString fresh = Path(QStringLiteral("fresh.tmp"));
    WriteLayer(fresh, "x");
    ReleaseMemoryFile(fresh);
    // Releasing is not flushing: the contents are dropped, and no disk file appears for a path
    // that had none.
    EXPECT_FALSE(QFile::exists(fresh));

    const QString existing = Path(QStringLiteral("existing.txt"));
    WriteDisk(existing, "old");
    SetLocalFileTime(existing, 130000000000000000ULL);
    WriteLayer(existing, "new");
    ReleaseMemoryFile(existing);
    // The old bytes stay, as the body was not flushed. Only the time moves on from the early stamp
    // set above.
    EXPECT_EQ(ReadDisk(existing), QByteArray("old"));
    EXPECT_GT(GetLocalFileTime(existing), 130000000000000000ULL);
}

TEST_F(LocalFileOpsTest, CheckFileExists)
{
    const QString disk = Path(QStringLiteral("here.txt"));
    WriteDisk(disk, "x");
    EXPECT_NO_THROW(CheckFileExists(disk));
    QString text;
    // A folder does not count as a file here and is reported as not found.
    EXPECT_FALSE(CheckFileExistsNoThrow(m_dir.path(), &text));
    EXPECT_EQ(text, QStringLiteral("The system cannot find the file specified File: ") + m_dir.path());
    EXPECT_FALSE(CheckFileExistsNoThrow(Path(QStringLiteral("missing")), nullptr));
    EXPECT_TRUE(CheckFileExistsNoThrow(disk, &text));
}

TEST_F(LocalFileOpsTest, RecreatingABodyGivesItsBytesBackToTheBudget)
{
    const QString path = Path(QStringLiteral("again.bin"));
    WriteLayer(path, QByteArray(1000, 'a'));
    // Creating the file again must first give back the 1000 bytes of the old body. Otherwise 1010
    // would be charged for a file of 10.
    WriteLayer(path, QByteArray(10, 'b'));
    EXPECT_EQ(GetMemoryInUse(), m_baseline + 10);
    EXPECT_EQ(ReadLayer(path), QByteArray(10, 'b'));
}

TEST(FileTimeConversion, RoundTripsAndKnownValues)
{
    const timespec epoch {0, 0};
    EXPECT_EQ(FileTimeFromTimespec(epoch), kUnixEpochAsFileTime);
    // The seconds become 17000000000000000 units and the nanoseconds 1234567, dropping the last 89
    // ns. Converting back therefore gives 123456700 and not 123456789.
    const timespec t {1700000000, 123456789};
    const uint64_t ft = FileTimeFromTimespec(t);
    EXPECT_EQ(ft, kUnixEpochAsFileTime + 17000000001234567ULL);
    const timespec back = TimespecFromFileTime(ft);
    EXPECT_EQ(back.tv_sec, t.tv_sec);
    EXPECT_EQ(back.tv_nsec, 123456700);
    // Five units are 500 ns before 1970. tv_nsec may not be negative, so the result borrows a
    // second: -1 s plus 999999500 ns.
    const timespec before1970 = TimespecFromFileTime(kUnixEpochAsFileTime - 5);
    EXPECT_EQ(before1970.tv_sec, -1);
    EXPECT_EQ(before1970.tv_nsec, 999999500);
    EXPECT_EQ(FileTimeFromTimespec(before1970), kUnixEpochAsFileTime - 5);
}

TEST_F(LocalFileOpsTest, CopyAndMoveBetweenPathsOfOneSlot)
{
    const QString from = Path(QStringLiteral("c0"));
    QString to;
    // Tries c1, c2 and so on until a name falls in the slot of c0. The folder is part of the
    // hashed path and differs between runs, so the name cannot be fixed in advance. Rejected names
    // are not registered with the fixture.
    for (int i = 1; to.isEmpty(); ++i) {
        const QString candidate = m_dir.filePath(QStringLiteral("c%1").arg(i));
        if (CPathLockTable::SlotOf(PathLockHash(candidate)) == CPathLockTable::SlotOf(PathLockHash(from)))
            to = Path(QStringLiteral("c%1").arg(i));
    }
    ASSERT_EQ(&PathSlotLock(from), &PathSlotLock(to));
    WriteDisk(from, "same slot");
    CopyLocalFile(from, to);
    EXPECT_EQ(ReadLayer(to), QByteArray("same slot"));
    DeleteLocalFile(from);
    // The copy left the target in memory, so this move puts a body under the name just deleted,
    // again within one slot.
    MoveLocalFileReplace(to, from);
    EXPECT_EQ(ReadLayer(from), QByteArray("same slot"));
}

TEST_F(LocalFileOpsTest, ThreadsWorkingOnTheirOwnAndOnSharedFiles)
{
    // A small budget, so that opens, copies and writes cross between memory and disk.
    SetMemoryBudgetLimit(GetMemoryInUse() + 4096);
    const QString shared = Path(QStringLiteral("shared.txt"));
    WriteDisk(shared, QByteArray(300, 's'));
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::vector<QString> own;
    // All names are made before the first thread starts, because Path appends to a vector that has
    // no lock. The threads then only read this list.
    for (int t = 0; t < kThreads; ++t) {
        own.push_back(Path(QStringLiteral("own%1.tmp").arg(t)));
        own.push_back(Path(QStringLiteral("own%1.txt").arg(t)));
        own.push_back(Path(QStringLiteral("own%1.copy").arg(t)));
    }
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Three names per thread, side by side: thread 2 uses entries 6, 7 and 8.
            const QString temp = own[3 * t];
            const QString final = own[3 * t + 1];
            const QString copy = own[3 * t + 2];
            // An exception that left a thread's function would end the whole program, so it is
            // turned into a test failure here.
            try {
                for (int round = 0; round < kRounds; ++round) {
                    // Between 1 and 1201 bytes, since round % 7 runs from 0 to 6. Six threads at
                    // the largest size need 7206 bytes for one file each, well over the 4096
                    // allowed.
                    const QByteArray content = QByteArray::number(t) + QByteArray(200 * (round % 7), 'x');
                    WriteLayer(temp, content);
                    MoveLocalFileReplace(temp, final);
                    CopyLocalFile(final, copy);
                    // The shared file is read by all threads at once and must stay unchanged,
                    // while the copy must match what this thread wrote in this round.
                    if (ReadLayer(copy) != content || ReadLayer(shared) != QByteArray(300, 's'))
                        ++failures;
                    if (round % 5 == 0)
                        FlushMemoryFile(final);
                    DeleteLocalFile(copy);
                }
            } catch (const CKVException& e) {
                ADD_FAILURE() << e.what();
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // The contents begin with the number of the thread that wrote them, so a mix-up between files
    // would show here.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(ReadLayer(own[3 * t + 1]).startsWith(QByteArray::number(t)));
}

TEST_F(LocalFileOpsTest, MoveAcrossFileSystemsCopiesKeepsTheTimeAndDeletesTheSource)
{
    // A folder in shared memory, which Linux normally mounts as a file system of its own. If the
    // device numbers turn out equal, a move would be a plain rename and the test is skipped.
    QTemporaryDir other(QStringLiteral("/dev/shm/keystead-move-XXXXXX"));
    struct stat here
    { };
    struct stat there
    { };
    if (!other.isValid() || ::stat(QFile::encodeName(m_dir.path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    const QString from = Path(QStringLiteral("travelling.txt"));
    const QString to = other.filePath(QStringLiteral("arrived.txt"));
    WriteDisk(from, "across");
    const uint64_t stamp = 131000000000000000ULL;
    SetDiskFileTime(from, stamp);
    WriteDisk(to, "old target");
    ASSERT_EQ(::chmod(QFile::encodeName(to).constData(), 0444), 0);

    // A rename cannot cross file systems, and leave to copy is not given, so the move fails. The
    // target must keep its bytes and its mode.
    EXPECT_EQ(CodeOf([&] { MoveLocalFile(from, to, MOVEFILE_REPLACE_EXISTING); }), 902);
    EXPECT_EQ(ReadDisk(to), QByteArray("old target"));
    EXPECT_EQ(ModeOf(to), 0444u);

    MoveLocalFileReplace(from, to);
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(ReadDisk(to), QByteArray("across"));
    // The bytes were copied into a file on the other side, so the time has to be carried over as a
    // separate step.
    EXPECT_EQ(GetDiskFileTime(to), stamp);
    EXPECT_EQ(ModeOf(to) & 0222, 0u);
    // Only the target may remain in the folder; a second entry would be a leftover of the copy.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(LocalFileOpsTest, CopyOfABodyThatNoLongerFitsGoesThroughTheDisk)
{
    const QString from = Path(QStringLiteral("big.tmp"));
    const QString to = Path(QStringLiteral("big.copy"));
    WriteLayer(from, QByteArray(100, 'b'));
    // The source holds 100 bytes and only 10 more are allowed, so a second body of 100 cannot be
    // made.
    SetMemoryBudgetLimit(GetMemoryInUse() + 10);
    CopyLocalFile(from, to);
    // The source leaves memory too: it is written to its own disk file, and the copy is made from
    // there.
    EXPECT_EQ(LookupResidentBody(from), nullptr);
    EXPECT_EQ(LookupResidentBody(to), nullptr);
    EXPECT_EQ(ReadDisk(from), QByteArray(100, 'b'));
    EXPECT_EQ(ReadDisk(to), QByteArray(100, 'b'));
}

TEST_F(LocalFileOpsTest, CreateWithoutTruncateKeepsWhatIsThere)
{
    constexpr uint32_t kKeep = kCreate | CLocalFile::modeNoTruncate;
    const QString disk = Path(QStringLiteral("keep.txt"));
    WriteDisk(disk, "kept");
    CLocalFile file;
    OpenLocalFile(disk, kKeep, file);
    // The four bytes of "kept" survive the create.
    EXPECT_EQ(file.GetLength(), 4u);
    // The open does not place the position at the end; without this step the new bytes could
    // overwrite the old ones.
    file.SeekToEnd();
    file.Write("+more", 5);
    file.Close();
    EXPECT_EQ(ReadLayer(disk), QByteArray("kept+more"));

    // Opened again with the same flags, now on the file as the first round left it: 4 + 5 = 9
    // bytes.
    OpenLocalFile(disk, kKeep, file);
    EXPECT_EQ(file.GetLength(), 9u);
    file.Close();

    const QString fresh = Path(QStringLiteral("fresh.txt"));
    // With nothing to keep, the same flags simply create an empty file.
    OpenLocalFile(fresh, kKeep, file);
    EXPECT_EQ(file.GetLength(), 0u);
    file.Close();
}
