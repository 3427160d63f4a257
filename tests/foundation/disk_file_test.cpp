/*
 * Checks that opening, copying or flushing onto a named pipe fails with AccessDenied at once,
 * since a plain open of a pipe can block until its other end is opened. The fixture creates the
 * pipe, and CodeWithoutWaiting runs each call on a worker thread so that a blocked call becomes a
 * test failure instead of a hang. The cases lower the memory budget to reach the disk paths, and
 * the loop restores it before each one. The final test covers regular files, whose descriptor must
 * end up in blocking mode.
 */
#include "foundation/disk_file.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/memory_file_body.h"
#include "tests/support/code_of.h"
#include "tests/support/memory_budget_scope.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;

constexpr uint32_t kRead = CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary;
constexpr uint32_t kWrite = CLocalFile::modeWrite | CLocalFile::shareExclusive | CLocalFile::typeBinary;
constexpr uint32_t kReadWrite
    = CLocalFile::modeReadWrite | CLocalFile::shareDenyNone | CLocalFile::typeBinary;
constexpr uint32_t kCreate = CLocalFile::modeCreate | CLocalFile::modeReadWrite | CLocalFile::shareExclusive
    | CLocalFile::typeBinary;

// A named pipe in a working folder, and calls on it that must come back rather than wait for the
// pipe's other end. Should one wait, the test fails and the pipe is given a peer so that it ends.
class NonRegularFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_fifo = m_dir.filePath(QStringLiteral("pipe"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_fifo).constData(), 0644), 0);
    }
    void TearDown() override
    {
        // The copy cases may leave a body under the second name, so both are released.
        for (const QString& path : {m_fifo, m_dir.filePath(QStringLiteral("copy"))})
            ReleaseMemoryFileNoThrow(path);
    }

    // Returns the error code of the call and fails the test if the call took longer than five
    // seconds. The reference to the callable stays valid because the worker is joined before the
    // return.
    int CodeWithoutWaiting(const std::function<void()>& call)
    {
        std::packaged_task<int()> task([&] { return CodeOf(call); });
        std::future<int> result = task.get_future();
        std::thread worker(std::move(task));
        bool waited = false;
        // The first wait allows five seconds. After that the loop goes round every 50 ms, because
        // a call that was released once may block on the pipe again.
        while (result.wait_for(waited ? 50ms : 5s) != std::future_status::ready) {
            waited = true;
            // On Linux, opening a pipe for reading and writing does not block and counts as both
            // ends, which wakes an open that waits for a peer. Closing it then gives a blocked
            // reader the end of the file.
            const int peer = ::open(QFile::encodeName(m_fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (peer >= 0)
                ::close(peer);
        }
        worker.join();
        EXPECT_FALSE(waited) << "the call waited on the pipe";
        return result.get();
    }

    MemoryBudgetScope m_budget {64 << 20};
    QTemporaryDir m_dir;
    QString m_fifo;
};
} // namespace

TEST_F(NonRegularFileTest, OpensOfAPipeAreRefusedWithoutWaiting)
{
    struct Case
    {
        const char* what;
        std::function<void()> call;
    };
    const QString copy = m_dir.filePath(QStringLiteral("copy"));
    const std::vector<Case> cases = {
        {"disk open for reading", [&] { CDiskFile().Open(m_fifo, kRead); }},
        {"disk open for writing", [&] { CDiskFile().Open(m_fifo, kWrite); }},
        {"disk open for reading and writing", [&] { CDiskFile().Open(m_fifo, kReadWrite); }},
        {"disk create", [&] { CDiskFile().Open(m_fifo, kCreate); }},
        {"layer open, loaded into memory",
            [&] {
                CLocalFile file;
                OpenLocalFile(m_fifo, kRead, file);
            }},
        {"layer open on disk",
            [&] {
                // With no room left in the budget the layer cannot load the content into memory
                // and has to open the pipe on the disk.
                SetMemoryBudgetLimit(GetMemoryInUse());
                CLocalFile file;
                OpenLocalFile(m_fifo, kRead, file);
            }},
        {"copy from the pipe", [&] { CopyLocalFile(m_fifo, copy); }},
        {"copy from the pipe on disk", [&] { DiskCopyFile(m_fifo, copy, false); }},
        {"flush of a body over the pipe",
            [&] {
                CLocalFile file;
                OpenLocalFile(m_fifo, kCreate, file);
                file.Write("abc", 3);
                file.Close();
                FlushMemoryFile(m_fifo);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the lowered limit of an earlier case, which would otherwise push the following
        // cases away from the memory path.
        SetMemoryBudgetLimit(64 << 20);
        EXPECT_EQ(CodeWithoutWaiting(c.call), FileError::AccessDenied);
        // A body left by this case could answer for the pipe in the next one.
        ReleaseMemoryFileNoThrow(m_fifo);
        struct stat st
        { };
        // lstat only reads the directory entry's data and opens nothing, so the check itself
        // cannot block.
        ASSERT_EQ(::lstat(QFile::encodeName(m_fifo).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
        EXPECT_FALSE(QFile::exists(copy));
    }
}

TEST_F(NonRegularFileTest, ADiskOpenOfARegularFileStillBlocksOnReads)
{
    // The descriptor loses O_NONBLOCK once the file is known to be a regular one.
    const QString path = m_dir.filePath(QStringLiteral("plain.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain");
    // Closing flushes QFile's buffer, so the five bytes are in the file before it is opened again.
    f.close();
    CDiskFile disk;
    disk.Open(path, kRead);
    EXPECT_EQ(::fcntl(disk.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
    char buffer[8] = {};
    // The buffer has room for eight bytes, but the read stops at the end of the file and returns
    // the five of "plain".
    EXPECT_EQ(disk.Read(buffer, sizeof buffer), 5);
}
