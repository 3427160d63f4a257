/*
 * Checks the static functions of CSessionFileHelpers against real files. Each test starts with a
 * fresh temporary folder holding work.c, whose content, file time and MD5 digest are known. Most
 * tests run a table of cases through one function and then read the mode, the time or the
 * existence of the file back from disk, so they judge the effect and not only the return value.
 */
#include "workspace/session_file_helpers.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class SessionFileHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("work.c"));
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(m_content);
        file.close();
        // Set after the file is closed, because writing would replace the time with the current
        // one.
        SetDiskFileTime(m_path, kWritten);
        const QByteArray md5 = QCryptographicHash::hash(m_content, QCryptographicHash::Md5);
        std::copy(md5.begin(), md5.end(), m_digest.begin());
    }

    // Reads the mode from disk on each call. If stat fails, the test is marked as failed and the
    // zeroed mode counts as not writable.
    mode_t Mode() const
    {
        struct stat info
        { };
        EXPECT_EQ(::stat(QFile::encodeName(m_path).constData(), &info), 0);
        return info.st_mode;
    }
    // Looks at the permission bits and does not try to write, so the answer is the same for a user
    // whom permissions do not stop, such as root.
    bool IsWritable() const { return (Mode() & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

    // The time given to work.c before each test. The compare cases place the server's times one
    // unit before or after it.
    static constexpr uint64_t kWritten = 133000000000000000ULL;
    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_content = "int main() { return 0; }\n";
    DigestBytes m_digest {};
};

TEST_F(SessionFileHelpersTest, ReadOnlyRuleAndRestore)
{
    // The file ends up writable if either flag is set. The cases run on the same file one after
    // the other, and the repeated last row checks that a writable file becomes read-only again,
    // which also prepares the restore below.
    const struct
    {
        int leaveWritable;
        int checkedOutByMe;
        bool writable;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {1, 1, true}, {0, 0, false}};
    for (const auto& c : cases) {
        CSessionFileHelpers::ApplyReadOnlyOption(m_path, c.leaveWritable, c.checkedOutByMe);
        EXPECT_EQ(IsWritable(), c.writable) << c.leaveWritable << c.checkedOutByMe;
        EXPECT_EQ(CSessionFileHelpers::IsLocalFileReadOnly(m_path), !c.writable);
    }
    // Restoring writability gives the owner the write bit back.
    CSessionFileHelpers::SetLocalReadOnly(m_path, false);
    EXPECT_NE(Mode() & S_IWUSR, 0u);
    // Failures are swallowed.
    CSessionFileHelpers::SetLocalReadOnly(m_dir.filePath(QStringLiteral("missing")), true);
}

TEST_F(SessionFileHelpersTest, FileTimeOnGet)
{
    const uint64_t modification = 132000000000000000ULL;
    const uint64_t checkIn = 132500000000000000ULL;
    uint64_t time = 0;

    const uint64_t before = GetCurrentFileTime();
    // Mode 0 stamps the file with the current time, and the return value must be exactly what is
    // then read from disk.
    const uint64_t now = CSessionFileHelpers::ApplyFileTimeOnGet(m_path, modification, checkIn, 0);
    EXPECT_GE(now, before);
    ASSERT_TRUE(CSessionFileHelpers::GetLocalFileTime(m_path, time));
    EXPECT_EQ(time, now);

    // Mode 1 takes the modification time and mode 2, further down, the check-in time.
    EXPECT_EQ(CSessionFileHelpers::ApplyFileTimeOnGet(m_path, modification, checkIn, 1), modification);
    CSessionFileHelpers::GetLocalFileTime(m_path, time);
    EXPECT_EQ(time, modification);

    EXPECT_EQ(CSessionFileHelpers::ApplyFileTimeOnGet(m_path, modification, checkIn, 2), checkIn);
    CSessionFileHelpers::GetLocalFileTime(m_path, time);
    EXPECT_EQ(time, checkIn);

    // Mode 5 is none of the known ones: the check-in time passed in, 77, is returned, but the file
    // keeps the time set by the call before.
    EXPECT_EQ(CSessionFileHelpers::ApplyFileTimeOnGet(m_path, modification, 77, 5), 77u);
    CSessionFileHelpers::GetLocalFileTime(m_path, time);
    EXPECT_EQ(time, checkIn); // left alone
}

TEST_F(SessionFileHelpersTest, FileTimeOnCheckIn)
{
    // The time is set only when skip is 0 and the mode is 0 or 2. Mode 1, the unknown mode 3 and a
    // set skip each leave the file as it was.
    const struct
    {
        int skip;
        int mode;
        bool set;
    } cases[] = {{0, 0, true}, {0, 2, true}, {0, 1, false}, {1, 0, false}, {0, 3, false}};
    // Raised before each use, so every case has its own stamp and cannot pass on a time written by
    // an earlier one.
    uint64_t stamp = 131000000000000000ULL;
    for (const auto& c : cases) {
        // Puts the known time back, so that "not set" can be told by finding kWritten.
        SetDiskFileTime(m_path, kWritten);
        CSessionFileHelpers::ApplyFileTimeOnCheckIn(m_path, ++stamp, c.skip, c.mode);
        uint64_t time = 0;
        CSessionFileHelpers::GetLocalFileTime(m_path, time);
        EXPECT_EQ(time, c.set ? stamp : kWritten) << c.skip << ' ' << c.mode;
    }
}

TEST_F(SessionFileHelpersTest, CompareLocalFileByTimeAndChecksum)
{
    // Differs from the real digest in one bit. Where a case uses it and still expects a match, the
    // result must have come from the time alone.
    DigestBytes wrong = m_digest;
    wrong[0] ^= 1;
    const struct
    {
        int compareMode;
        const DigestBytes* digest;
        uint64_t modification;
        uint64_t checkIn;
        int fileTimeMode;
        bool verify;
        bool expected;
        // Whether the path must be added to the digested list, which happens when the file's
        // content was read, whether or not it matched.
        bool digested;
    } cases[] = {
        // "Current": written after the check-in counts as the server's without reading it...
        {0, &wrong, 0, kWritten - 1, 0, false, true, false},
        {0, &wrong, 0, kWritten, 0, false, true, false},
        {0, &wrong, 0, kWritten + 1, 0, false, false, false},
        // ...unless the digest is to be verified.
        {0, &m_digest, 0, kWritten - 1, 0, true, true, true},
        {0, &wrong, 0, kWritten - 1, 0, true, false, true},
        // "Modification" and "Check In" need the exact time.
        {0, &wrong, kWritten, 0, 1, false, true, false},
        {0, &wrong, kWritten + 1, 0, 1, false, false, false},
        {0, &wrong, 0, kWritten, 2, false, true, false},
        {0, &wrong, 0, kWritten - 1, 2, false, false, false},
        {0, &m_digest, kWritten, kWritten, 7, false, false, false},
        // "Checksum" reads the file.
        {1, &m_digest, 0, 0, 0, false, true, true},
        {1, &wrong, 0, 0, 0, false, false, true},
        {2, &m_digest, kWritten, kWritten, 1, false, false, false},
    };
    // Cases 0 to 2 show the limit in file time mode 0: a check-in at kWritten - 1 or exactly
    // kWritten matches, one at kWritten + 1 does not. The unknown time mode 7 and the unknown
    // compare mode 2 give no match even though times and digest agree.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        QStringList digested;
        EXPECT_EQ(CSessionFileHelpers::CompareLocalFile(m_path, c.compareMode, *c.digest, c.modification,
                      c.checkIn, c.fileTimeMode, digested, c.verify),
            c.expected)
            << "case " << i;
        EXPECT_EQ(digested.size(), c.digested ? 1 : 0) << "case " << i;
    }
    // A file that cannot be read is no match and is not listed.
    QStringList digested;
    EXPECT_FALSE(CSessionFileHelpers::CompareLocalFile(
        m_dir.filePath(QStringLiteral("gone")), 1, m_digest, 0, 0, 0, digested, false));
    EXPECT_TRUE(digested.isEmpty());
}

// The compare of a copy whose place was checked reads no link and nothing but a regular file, and
// tells such a copy (unreadable) from one that differs; the plain compare still follows a link.
TEST_F(SessionFileHelpersTest, CompareLocalFileNoFollowReadsOnlyTheRegularFileItself)
{
    const QString link = m_dir.filePath(QStringLiteral("link.c"));
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.c"));
    ASSERT_TRUE(QFile::link(m_path, link));
    // Opening a pipe for reading normally blocks until a writer appears, so code that did not
    // first make sure of a regular file could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    DigestBytes wrong = m_digest;
    wrong[0] ^= 1;
    const struct
    {
        QString path;
        const DigestBytes* digest;
        bool expected;
        bool unreadable;
    } cases[] = {
        {m_path, &m_digest, true, false},
        {m_path, &wrong, false, false},
        {link, &m_digest, false, true},
        {pipe, &m_digest, false, true},
    };
    for (const auto& c : cases) {
        QStringList digested;
        // Starts as the opposite of the expected value, so the function has to set it in every
        // case.
        bool unreadable = !c.unreadable;
        EXPECT_EQ(CSessionFileHelpers::CompareLocalFileNoFollow(
                      c.path, 1, *c.digest, 0, 0, 0, digested, false, unreadable),
            c.expected)
            << c.path.toStdString();
        EXPECT_EQ(unreadable, c.unreadable) << c.path.toStdString();
        // A copy that differs was read and is listed; a link or a pipe was never read and is not.
        EXPECT_EQ(digested.size(), c.unreadable ? 0 : 1) << c.path.toStdString();
    }
    QStringList digested;
    EXPECT_TRUE(CSessionFileHelpers::CompareLocalFile(link, 1, m_digest, 0, 0, 0, digested, false));
}

TEST_F(SessionFileHelpersTest, PathStateAndForcedDelete)
{
    // Starts at -1, a value no answer has, so both outputs must be written even for a path that
    // does not exist.
    int isFile = -1;
    int isFolder = -1;
    CSessionFileHelpers::GetLocalPathState(m_dir.path(), isFile, isFolder);
    EXPECT_EQ(std::make_pair(isFile, isFolder), std::make_pair(0, 1));
    CSessionFileHelpers::GetLocalPathState(m_path, isFile, isFolder);
    EXPECT_EQ(std::make_pair(isFile, isFolder), std::make_pair(1, 0));
    CSessionFileHelpers::GetLocalPathState(m_dir.filePath(QStringLiteral("none")), isFile, isFolder);
    EXPECT_EQ(std::make_pair(isFile, isFolder), std::make_pair(0, 0));

    uint64_t size = 0;
    EXPECT_TRUE(CSessionFileHelpers::GetLocalFileSize(m_path, size));
    EXPECT_EQ(size, static_cast<uint64_t>(m_content.size()));
    // Made read-only first, because the forced delete has to remove such a file too.
    CSessionFileHelpers::SetLocalReadOnly(m_path, true);
    CSessionFileHelpers::ForceDeleteFile(m_path);
    EXPECT_FALSE(QFile::exists(m_path));
    // A failed call must leave the caller's value alone, here 5 for the size and 9 for the time
    // below.
    size = 5;
    EXPECT_FALSE(CSessionFileHelpers::GetLocalFileSize(m_path, size));
    EXPECT_EQ(size, 5u);
    uint64_t time = 9;
    EXPECT_FALSE(CSessionFileHelpers::GetLocalFileTime(m_path, time));
    EXPECT_EQ(time, 9u);
}

} // namespace
