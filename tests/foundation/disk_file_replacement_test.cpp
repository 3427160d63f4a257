/*
 * Checks that new content reaches a disk file as a complete replacement: a temp file is written
 * beside the target and then renamed over it. Most tests put old bytes on the disk with WriteDisk,
 * hold new bytes in memory with WriteLayer, and call FlushMemoryFile to bring the two together. A
 * hook that runs just before the rename lets a test kill the process or throw at the point where
 * the temp file is complete but the target is still old. Afterwards the tests look at content,
 * mode bits, inode, time and leftover names in the folder.
 */
#include "foundation/disk_file.h"
#include "foundation/disk_file_replacement.h"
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

#include <csignal>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uint32_t kCreate = CLocalFile::modeCreate | CLocalFile::modeReadWrite | CLocalFile::shareExclusive
    | CLocalFile::typeBinary;
constexpr uint32_t kRead = CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary;
// The last term adds 0.76543 seconds to a whole number of seconds, so a time cut to seconds or
// milliseconds would not compare equal.
constexpr uint64_t kStamp = 133000000000000000ULL + 7654300; // whole 100 ns units

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Writing a file's new content where a crash would leave the old one.
class DiskFileReplacementTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override
    {
        // The hook is set through a static call and outlives the fixture object, so it is cleared
        // here even if a test stopped halfway. Otherwise it would fire in the next test's flush.
        CDiskFileReplacement::SetBeforeReplaceHookForTesting(nullptr);
        for (const QString& path : m_paths)
            ReleaseMemoryFileNoThrow(path);
    }

    // Recording the name lets TearDown drop a body the file layer may still hold for it. Names
    // taken straight from m_dir are not released.
    QString Path(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        m_paths.push_back(path);
        return path;
    }
    static void WriteDisk(const QString& path, const QByteArray& bytes, mode_t mode)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // chmod sets the exact bits, which the umask would otherwise reduce at creation. It comes
        // after the write, so a read-only mode such as 0444 does not get in the way of filling the
        // file.
        ASSERT_EQ(::chmod(Native(path).constData(), mode), 0);
    }
    static QByteArray ReadDisk(const QString& path)
    {
        QFile f(path);
        // The marker keeps a file that cannot be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Leaves the new bytes in a body in memory. The disk keeps its old content until
    // FlushMemoryFile is called for the path.
    static void WriteLayer(const QString& path, const QByteArray& bytes)
    {
        CLocalFile file;
        OpenLocalFile(path, kCreate, file);
        file.Write(bytes.constData(), bytes.size());
        file.Close();
    }
    static struct stat StatOf(const QString& path)
    {
        struct stat st
        { };
        EXPECT_EQ(::stat(Native(path).constData(), &st), 0) << path.toStdString();
        return st;
    }
    // Every name in the folder but the given ones: temp files left behind.
    QStringList Others(const QStringList& expected) const
    {
        // Hidden names must be listed, because the temp files start with a dot and would otherwise
        // go unnoticed.
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : expected)
            names.removeAll(name);
        return names;
    }

    MemoryBudgetScope m_budget {64 << 20};
    QTemporaryDir m_dir;
    std::vector<QString> m_paths;
};
} // namespace

TEST_F(DiskFileReplacementTest, ACrashBeforeTheRenameLeavesTheOldFileWhole)
{
    const QString path = Path(QStringLiteral("received.txt"));
    WriteDisk(path, "the user's copy", 0640);
    const ino_t oldInode = StatOf(path).st_ino;
    const QByteArray fresh(200000, 'n');
    WriteLayer(path, fresh);
    SetLocalFileTime(path, kStamp);

    // The statement runs in a child process, so the hook and the kill do not touch this one: its
    // body stays in memory for the second flush below. The child's work on the disk remains
    // visible. SIGKILL runs no destructors, which is why the temp file is left behind.
    EXPECT_EXIT(
        {
            CDiskFileReplacement::SetBeforeReplaceHookForTesting([](const QString&) { ::raise(SIGKILL); });
            FlushMemoryFile(path);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(ReadDisk(path), QByteArray("the user's copy"));
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    // The same inode together with the old bytes shows that the target was neither exchanged nor
    // written to.
    EXPECT_EQ(StatOf(path).st_ino, oldInode);
    // The crashed writer got as far as a whole, synced temp file beside the target.
    const QStringList left = Others({QStringLiteral("received.txt")});
    // ASSERT is needed because first() must not be called on an empty list.
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().startsWith(QStringLiteral(".received.txt."))) << left.first().toStdString();
    EXPECT_EQ(ReadDisk(m_dir.filePath(left.first())), fresh);

    // Here the flush goes through: same bytes, the old mode bits, the body's time.
    const int before = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    // This descriptor was opened before the flush and stays bound to the old inode, even after the
    // name points to the new file.
    ASSERT_GE(before, 0);
    FlushMemoryFile(path);
    EXPECT_EQ(LookupResidentBody(path), nullptr);
    EXPECT_EQ(ReadDisk(path), fresh);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(GetDiskFileTime(path), kStamp);
    // Replaced, not rewritten: a reader of the old file still sees all of it.
    char old[32] = {};
    // The old text has 15 bytes. The array starts as zeros, so the text is terminated for the
    // string comparison that follows.
    EXPECT_EQ(::read(before, old, sizeof old), 15);
    EXPECT_STREQ(old, "the user's copy");
    ::close(before);
}

TEST_F(DiskFileReplacementTest, AFailedFlushLeavesTheOldFileTheBodyAndNoTempFile)
{
    const QString path = Path(QStringLiteral("kept.txt"));
    WriteDisk(path, "old", 0600);
    WriteLayer(path, "new content");
    // Throwing here stands in for a full disk at the last moment. The flush must pass the error
    // on, remove its temp file and keep the body, or the new content would be lost.
    CDiskFileReplacement::SetBeforeReplaceHookForTesting(
        [](const QString&) { throw CKVException(QStringLiteral("injected"), FileError::DiskFull); });
    EXPECT_EQ(CodeOf([&] { FlushMemoryFile(path); }), FileError::DiskFull);
    EXPECT_EQ(ReadDisk(path), QByteArray("old"));
    EXPECT_NE(LookupResidentBody(path), nullptr);
    EXPECT_TRUE(Others({QStringLiteral("kept.txt")}).isEmpty());

    // The hook would throw again, so it is cleared before the retry, which succeeds from the body
    // that was kept.
    CDiskFileReplacement::SetBeforeReplaceHookForTesting(nullptr);
    FlushMemoryFile(path);
    EXPECT_EQ(ReadDisk(path), QByteArray("new content"));
    EXPECT_TRUE(Others({QStringLiteral("kept.txt")}).isEmpty());
}

TEST_F(DiskFileReplacementTest, AFailedDiskCopyLeavesTheTargetWhole)
{
    // Setting the limit to what is already in use leaves no room for a new body, so the copy has
    // to take place on the disk.
    SetMemoryBudgetLimit(GetMemoryInUse());
    const QString from = Path(QStringLiteral("source.txt"));
    const QString to = Path(QStringLiteral("target.txt"));
    WriteDisk(from, "new bytes", 0644);
    // The target is read-only and the source is 0644, so the final mode check tells whether the
    // target's own bits were kept. A rename needs write permission on the folder, not on the file
    // it replaces.
    WriteDisk(to, "old bytes", 0444);
    CDiskFileReplacement::SetBeforeReplaceHookForTesting(
        [](const QString&) { throw CKVException(QStringLiteral("injected"), FileError::DiskFull); });
    EXPECT_EQ(CodeOf([&] { CopyLocalFile(from, to); }), FileError::DiskFull);
    EXPECT_EQ(ReadDisk(to), QByteArray("old bytes"));
    EXPECT_EQ(Others({QStringLiteral("source.txt"), QStringLiteral("target.txt")}), QStringList());

    CDiskFileReplacement::SetBeforeReplaceHookForTesting(nullptr);
    CopyLocalFile(from, to);
    EXPECT_EQ(ReadDisk(to), QByteArray("new bytes"));
    EXPECT_EQ(StatOf(to).st_mode & 07777, 0444u);
}

TEST_F(DiskFileReplacementTest, ANewFileGetsTheDefaultModeAndALinkKeepsPointing)
{
    // The mode a plain create gives here, whatever the umask.
    const QString reference = m_dir.filePath(QStringLiteral("reference"));
    // With a umask of 022, for example, 0666 becomes 0644. O_EXCL makes sure the file is created
    // here and does not bring along an older mode.
    const int fd = ::open(Native(reference).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString fresh = Path(QStringLiteral("fresh.bin"));
    WriteLayer(fresh, "abc");
    FlushMemoryFile(fresh);
    EXPECT_EQ(ReadDisk(fresh), QByteArray("abc"));
    EXPECT_EQ(StatOf(fresh).st_mode & 07777, StatOf(reference).st_mode & 07777);

    const QString target = Path(QStringLiteral("real.txt"));
    const QString link = Path(QStringLiteral("link.txt"));
    WriteDisk(target, "old", 0600);
    ASSERT_EQ(::symlink("real.txt", Native(link).constData()), 0);
    WriteLayer(link, "through the link");
    FlushMemoryFile(link);
    struct stat st
    { };
    // lstat looks at the link itself. Had the rename replaced the link, this would be a regular
    // file and real.txt would still hold "old".
    ASSERT_EQ(::lstat(Native(link).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadDisk(target), QByteArray("through the link"));
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u);
}

TEST_F(DiskFileReplacementTest, AFileHeldByAnotherOpenIsNotReplaced)
{
    const QString path = Path(QStringLiteral("busy.txt"));
    WriteDisk(path, "in use", 0644);
    WriteLayer(path, "replacement");
    CDiskFile reader;
    // The reader opens the disk file directly, past the body held for the same path. A POSIX
    // rename would succeed despite the open descriptor, so the refusal is a rule of the file code
    // and not of the system.
    reader.Open(path, kRead);
    EXPECT_EQ(CodeOf([&] { FlushMemoryFile(path); }), FileError::SharingViolation);
    EXPECT_EQ(ReadDisk(path), QByteArray("in use"));
    EXPECT_TRUE(Others({QStringLiteral("busy.txt")}).isEmpty());
    reader.Close();
    FlushMemoryFile(path);
    EXPECT_EQ(ReadDisk(path), QByteArray("replacement"));
}
