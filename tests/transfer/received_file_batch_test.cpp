// Received files placed by CReceivedFileBatch: a writer killed at any point leaves the old file or
// the new one whole, and its leftover is swept by a later write once it is old.
#include "foundation/file_attributes.h"
#include "foundation/kv_exception.h"
#include "tests/support/aged_entries.h"
#include "tests/support/sync_recorder.h"
#include "transfer/file_sync_queue.h"
#include "transfer/folder_sync_list.h"
#include "transfer/leftover_sweep.h"
#include "transfer/open_file_budget.h"
#include "transfer/received_file_batch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>

namespace {

using Step = CReceivedFileBatch::SyncStep;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Where the writer is killed: at a step the batch reports, or half way through the bytes.
enum class KillAt { HalfWritten, AfterSync, AfterRename };

Step g_killStep = Step::FileSynced;

void KillAtStep(Step step, const QString&)
{
    if (step == g_killStep)
        ::raise(SIGKILL);
}

void ReceiveKilled(const QString& target, const QByteArray& fresh, KillAt at)
{
    g_killStep = at == KillAt::AfterRename ? Step::Renamed : Step::FileSynced;
    CReceivedFileBatch::SetSyncObserverForTesting(&KillAtStep);
    CReceivedFileBatch batch;
    CReceivedFileBatch::CFile file(batch, target);
    file.Write(fresh.constData(), fresh.size() / 2);
    if (at == KillAt::HalfWritten)
        ::raise(SIGKILL);
    file.Write(fresh.constData() + fresh.size() / 2, fresh.size() - fresh.size() / 2);
    file.Commit(false);
}

QStringList Leftovers(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (LeftoverSweep::IsLeftoverName(name))
            names << name;
    return names;
}

} // namespace

TEST(ReceivedFileBatchTest, AKilledWriterLeavesTheOldFileOrTheNewOneWhole)
{
    struct Case
    {
        const char* name;
        KillAt at;
        bool newInPlace;
        bool replaces; // a file is there before
        int leftovers;
    };
    const Case cases[] = {
        {"half written", KillAt::HalfWritten, false, true, 1},
        {"synced, not renamed", KillAt::AfterSync, false, true, 1},
        {"renamed", KillAt::AfterRename, true, true, 0},
        // A file new to its folder is written unnamed: a killed write leaves nothing to sweep.
        {"new file half written", KillAt::HalfWritten, false, false, 0},
        {"new file placed", KillAt::AfterRename, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("report.doc"));
        const QByteArray old = c.replaces ? QByteArray("the user's copy") : QByteArray("<missing>");
        if (c.replaces)
            WriteFile(target, old);
        const QByteArray fresh(300000, 'n');
        EXPECT_EXIT(ReceiveKilled(target, fresh, c.at), ::testing::KilledBySignal(SIGKILL), "");
        EXPECT_EQ(ReadAll(target), c.newInPlace ? fresh : old);
        EXPECT_EQ(Leftovers(folder.path()).size(), c.leftovers)
            << Leftovers(folder.path()).join(' ').toStdString();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(),
            c.newInPlace || c.replaces ? 1 + c.leftovers : 0);

        // The next write there sweeps the leftover at once: no live writer holds it.
        CReceivedFileBatch batch;
        CReceivedFileBatch::CFile file(batch, target);
        file.Write("again", 5);
        file.Commit(false);
        EXPECT_EQ(ReadAll(target), QByteArray("again"));
        EXPECT_TRUE(Leftovers(folder.path()).isEmpty()) << Leftovers(folder.path()).join(' ').toStdString();
    }
}

// A file placed with a stamp shows its read-only flag and file time from the moment it takes its
// name, new or replacing another; without one it keeps the mode the placing gives and its write time.
TEST(ReceivedFileBatchTest, AStampedFileTakesItsNameWithItsModeAndTime)
{
    constexpr uint64_t kFileTime = 133000000000000000; // 2022-06-18, in 100 ns since 1601
    struct Case
    {
        const char* name;
        bool replaces;
        CArrivalStamp stamp;
        mode_t writeBits; // the write bits the file must have when it takes its name
        uint64_t time; // 0: the time of the write
    };
    const Case cases[] = {
        {"new, read-only, given time", false, {1, true, kFileTime}, 0, kFileTime},
        {"replacing, read-only", true, {1, true, kFileTime}, 0, kFileTime},
        {"replacing, writable, now", true, {0, true, 0}, S_IWUSR, 0},
        {"new, no stamp", false, {}, S_IWUSR, 0},
    };
    static QString s_target;
    static mode_t s_writeBitsAtName = 0;
    static timespec s_timeAtName {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        s_target = folder.filePath(QStringLiteral("plan.txt"));
        if (c.replaces) {
            WriteFile(s_target, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(s_target).constData(), 0644), 0);
        }
        CReceivedFileBatch::SetSyncObserverForTesting([](Step step, const QString& path) {
            struct stat st
            { };
            if (step == Step::Renamed && path == s_target
                && ::lstat(QFile::encodeName(path).constData(), &st) == 0) {
                s_writeBitsAtName = st.st_mode & 0222;
                s_timeAtName = st.st_mtim;
            }
        });
        const uint64_t before = GetCurrentFileTime();
        uint64_t stamped = 0;
        {
            CReceivedFileBatch batch;
            CReceivedFileBatch::CFile file(batch, s_target, c.stamp);
            file.Write("fresh", 5);
            stamped = file.Commit(false);
        }
        CReceivedFileBatch::SetSyncObserverForTesting(nullptr);
        EXPECT_EQ(ReadAll(s_target), QByteArray("fresh"));
        EXPECT_EQ(s_writeBitsAtName & S_IWUSR, c.writeBits);
        if (c.stamp.readOnly == 1)
            EXPECT_EQ(s_writeBitsAtName, mode_t(0));
        const uint64_t timeAtName = FileTimeFromTimespec(s_timeAtName);
        if (c.time != 0)
            EXPECT_EQ(timeAtName, c.time);
        else
            EXPECT_GE(timeAtName + 20000000, before); // within the clocks' granularity of the write
        EXPECT_EQ(stamped, c.stamp.setTime ? timeAtName : 0);
    }
}

// Two workers of one get write into one folder, the first replacing a file with the version's old
// time stamped on it: the second's sweep of that folder (its first file there) leaves the first's
// temp file in flight, so the replacement goes through. It does so for a file made a moment ago, and
// with the clock moved two hours ahead while the file was written, which makes it look old: the
// first worker holds it, and a held file is never swept, whatever its age.
TEST(ReceivedFileBatchTest, AnotherWorkersSweepLeavesAStampedTempFileInFlight)
{
    constexpr uint64_t kFileTime = 133000000000000000; // 2022-06-18, in 100 ns since 1601
    for (const int clockMovedHours : {0, 2}) {
        SCOPED_TRACE(clockMovedHours);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("plan.txt"));
        WriteFile(target, "old");
        std::atomic<bool> secondWorkerWrote {false};
        {
            AgedEntries aged;
            const BeforeRenameHook hook([&](const QString& from, const QString& to) {
                if (QFileInfo(to).fileName() != QStringLiteral("plan.txt")
                    || secondWorkerWrote.exchange(true))
                    return;
                if (clockMovedHours != 0)
                    ASSERT_TRUE(aged.AgeHours(from, clockMovedHours));
                CReceivedFileBatch second;
                CReceivedFileBatch::CFile other(second, folder.filePath(QStringLiteral("other.txt")));
                other.Write("other", 5);
                other.Commit(false);
            });
            CReceivedFileBatch first;
            CReceivedFileBatch::CFile file(first, target, CArrivalStamp {1, true, kFileTime});
            file.Write("fresh", 5);
            EXPECT_NO_THROW(file.Commit(false));
        }
        EXPECT_TRUE(secondWorkerWrote.load());
        EXPECT_EQ(ReadAll(folder.filePath(QStringLiteral("other.txt"))), QByteArray("other"));
        EXPECT_EQ(ReadAll(target), QByteArray("fresh"));
        EXPECT_TRUE(Leftovers(folder.path()).isEmpty()) << Leftovers(folder.path()).join(' ').toStdString();
    }
}

namespace {

size_t OpenDescriptors()
{
    return size_t(QDir(QStringLiteral("/proc/self/fd"))
                      .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                      .size());
}

std::atomic<size_t> g_mostOpenAtPlacing {0};

void NoteOpenAtPlacing(Step step, const QString&)
{
    if (step != Step::Renamed)
        return;
    const size_t open = OpenDescriptors();
    for (size_t most = g_mostOpenAtPlacing.load();
         open > most && !g_mostOpenAtPlacing.compare_exchange_weak(most, open);)
        ;
}

// Receives count new files, spread over folderCount folders of root, through one batch and the
// sync queue of a receive that holds them by budget, as the workers of a get do.
void ReceiveNewFiles(const QString& root, int count, int folderCount, COpenFileBudget& budget)
{
    for (int folder = 0; folder < folderCount; ++folder)
        ASSERT_TRUE(QDir(root).mkdir(QString::number(folder)));
    CFolderSyncList folders;
    CFileSyncQueue queue(&budget);
    CReceivedFileBatch batch(&folders, &queue);
    for (int i = 0; i < count; ++i) {
        const QByteArray body = QByteArray::number(i);
        CReceivedFileBatch::CFile file(
            batch, QStringLiteral("%1/%2/f%3").arg(root).arg(i % folderCount).arg(i));
        file.Write(body.constData(), body.size());
        file.Commit(false);
    }
    batch.Finish();
    EXPECT_TRUE(batch.TakeUnsynced().empty());
    queue.Drain();
    EXPECT_TRUE(queue.TakeUnsynced().empty());
    EXPECT_TRUE(folders.Sync().empty());
}

void ExpectReceived(const QString& root, int count, int folderCount)
{
    for (int i = 0; i < count; i += 97)
        EXPECT_EQ(ReadAll(QStringLiteral("%1/%2/f%3").arg(root).arg(i % folderCount).arg(i)),
            QByteArray::number(i));
    int files = 0;
    for (int folder = 0; folder < folderCount; ++folder)
        files += int(
            QDir(QStringLiteral("%1/%2").arg(root).arg(folder)).entryList(QDir::Files | QDir::Hidden).size());
    EXPECT_EQ(files, count);
}

} // namespace

// The descriptors a receive holds from one use to the next (new files waiting for their sync, in the
// batch or the queue, and the folders the batch keeps open) stay within its budget, whatever this
// machine's limit: 1,500 new files in 60 folders with a budget of 40 never keep more open at once than
// that and the file being placed with its folder; every unit is given back, and every file lands.
TEST(ReceivedFileBatchTest, TheFilesAndFoldersHeldStayWithinTheOpenFileBudget)
{
    constexpr size_t kBudget = 40;
    constexpr int kFiles = 1500;
    constexpr int kFolders = 60;
    QTemporaryDir root;
    COpenFileBudget budget(kBudget);
    const size_t before = OpenDescriptors();
    g_mostOpenAtPlacing = 0;
    CReceivedFileBatch::SetSyncObserverForTesting(&NoteOpenAtPlacing);
    ReceiveNewFiles(root.path(), kFiles, kFolders, budget);
    CReceivedFileBatch::SetSyncObserverForTesting(nullptr);
    EXPECT_LE(g_mostOpenAtPlacing.load(), before + kBudget + 2);
    EXPECT_EQ(budget.Held(), 0u);
    EXPECT_EQ(OpenDescriptors(), before);
    ExpectReceived(root.path(), kFiles, kFolders);
}

// A budget the process's limit cannot honour (say, the limit lowered meanwhile): an open that finds
// no descriptor free syncs and closes what the batch holds and is tried again, so no file fails
// for it; the folder the file is placed through stays open, also when every file goes into it.
// Run in a child whose soft limit leaves a few dozen descriptors free.
TEST(ReceivedFileBatchTest, AnOpenThatFindsNoDescriptorFreeMakesRoomAndGoesOn)
{
    // The sanitizers check an object's dynamic type through a pipe the first time they meet the type,
    // which a child with no descriptor free cannot open: the child inherits the types met here.
    {
        QTemporaryDir warmUp;
        COpenFileBudget budget(1000);
        ReceiveNewFiles(warmUp.path(), 2, 1, budget);
    }
    for (const int folders : {40, 1}) {
        SCOPED_TRACE(folders);
        QTemporaryDir root;
        EXPECT_EXIT(
            {
                rlimit limit {};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = OpenDescriptors() + 24;
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                    ::_exit(3);
                COpenFileBudget budget(1000);
                ReceiveNewFiles(root.path(), 300, folders, budget);
                ExpectReceived(root.path(), 300, folders);
                std::fflush(stdout);
                ::_exit(::testing::Test::HasFailure() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

namespace {

// Lowers the soft limit of open files to what is open now and takes every free number below it, so
// that the next open finds no descriptor free until something is closed.
bool LeaveNoDescriptorFree()
{
    int highest = 2;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd"))
                                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        highest = std::max(highest, name.toInt());
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(highest) + 1;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0)
        ;
    return errno == EMFILE;
}

void PlaceNewFile(CReceivedFileBatch& batch, const QString& target)
{
    CReceivedFileBatch::CFile file(batch, target);
    file.Write(target.toUtf8().constData(), target.toUtf8().size());
    file.Commit(false);
}

} // namespace

// The batches of a receive share one budget: when an open of one finds no descriptor free, every
// holder gives back what it holds, the other batches too (before, only the batch whose open failed
// closed its own, and with another batch holding the descriptors the file failed "The system cannot
// open the file"). The folder through which the other batch is placing a file at that moment stays
// open, and that file lands. Run in a child whose limit leaves no descriptor free.
TEST(ReceivedFileBatchTest, AnOpenThatFindsNoDescriptorFreeHasEveryBatchGiveBack)
{
    QTemporaryDir root;
    EXPECT_EXIT(
        {
            constexpr int kFolders = 24;
            const auto path = [&](const QString& name) { return root.filePath(name); };
            for (int folder = 0; folder < kFolders; ++folder)
                QDir().mkpath(path(QString::number(folder)));
            QDir().mkpath(path(QStringLiteral("fresh")));
            try {
                COpenFileBudget budget(1000);
                CFolderSyncList folders;
                CFileSyncQueue queue(&budget);
                {
                    // One batch keeps its folders open; its files are synced and closed.
                    CReceivedFileBatch holding(&folders, &queue);
                    for (int folder = 0; folder < kFolders; ++folder)
                        PlaceNewFile(holding, path(QStringLiteral("%1/held").arg(folder)));
                    holding.Finish();
                    queue.Drain();
                    CReceivedFileBatch::CFile inFlight(holding, path(QStringLiteral("0/in-flight")));
                    if (!LeaveNoDescriptorFree())
                        ::_exit(3);
                    CReceivedFileBatch other(&folders, &queue);
                    for (int i = 0; i < 3; ++i)
                        PlaceNewFile(other, path(QStringLiteral("fresh/f%1").arg(i)));
                    inFlight.Write("late", 4);
                    inFlight.Commit(false);
                    holding.Finish();
                    other.Finish();
                    EXPECT_TRUE(other.TakeUnsynced().empty());
                }
                queue.Drain();
                EXPECT_TRUE(queue.TakeUnsynced().empty());
                EXPECT_TRUE(folders.Sync().empty());
                EXPECT_EQ(budget.Held(), 0u);
            } catch (const CKVException& error) {
                ADD_FAILURE() << error.GetErrorMessage().toStdString();
            }
            EXPECT_EQ(ReadAll(path(QStringLiteral("fresh/f2"))), path(QStringLiteral("fresh/f2")).toUtf8());
            EXPECT_EQ(ReadAll(path(QStringLiteral("0/in-flight"))), QByteArray("late"));
            EXPECT_EQ(ReadAll(path(QStringLiteral("23/held"))), path(QStringLiteral("23/held")).toUtf8());
            std::fflush(stdout);
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

std::thread::id g_placingThread;
std::atomic<bool> g_queueThreadsHeld {false};
std::atomic<int> g_queueThreadsStopped {0};

// Stops each of the sync queue's own threads once it has synced a file, so that the files added after
// those wait in the queue, their descriptors open; the thread placing files goes on.
void HoldQueueThreads(Step step, const QString&)
{
    if (step != Step::FileSynced || std::this_thread::get_id() == g_placingThread)
        return;
    ++g_queueThreadsStopped;
    while (g_queueThreadsHeld.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// The sync queue is one of the budget's holders: when the descriptors are held by files waiting in it
// for their sync, and by nothing else, an open that finds none free has the queue sync and close them,
// and the file being placed lands. Run in a child whose limit leaves no descriptor free.
TEST(ReceivedFileBatchTest, AnOpenThatFindsNoDescriptorFreeHasTheSyncQueueGiveBack)
{
    {
        QTemporaryDir warmUp;
        COpenFileBudget budget(1000);
        ReceiveNewFiles(warmUp.path(), 2, 1, budget);
        // And the failure the child would report: its type too.
        try {
            ThrowFileError(FileError::TooManyOpenFiles);
        } catch (const CKVException& error) {
            EXPECT_FALSE(error.GetErrorMessage().isEmpty());
        }
    }
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("queued")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("fresh")));
    EXPECT_EXIT(
        {
            constexpr int kQueued = 80;
            const QString fresh = root.filePath(QStringLiteral("fresh/f"));
            try {
                COpenFileBudget budget(1000);
                CFolderSyncList folders;
                CFileSyncQueue queue(&budget);
                // The queue's threads go on before it drains, also when the file failed.
                struct ReleaseThreads
                {
                    ~ReleaseThreads() { g_queueThreadsHeld = false; }
                } release;
                std::vector<CPlacedFile> files;
                for (int i = 0; i < kQueued; ++i) {
                    const QString path = root.filePath(QStringLiteral("queued/q%1").arg(i));
                    const int fd
                        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                    if (fd < 0 || !budget.TryTake())
                        ::_exit(3);
                    files.push_back({fd, path});
                }
                g_placingThread = std::this_thread::get_id();
                g_queueThreadsHeld = true;
                CReceivedFileBatch::SetSyncObserverForTesting(&HoldQueueThreads);
                queue.Add(std::move(files));
                // Each thread of the queue takes one file and stops; the rest wait, open.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (g_queueThreadsStopped.load() < 32 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (g_queueThreadsStopped.load() >= kQueued)
                    ::_exit(4);
                {
                    CReceivedFileBatch batch(&folders, &queue);
                    if (!LeaveNoDescriptorFree())
                        ::_exit(3);
                    PlaceNewFile(batch, fresh);
                    g_queueThreadsHeld = false;
                    batch.Finish();
                    EXPECT_TRUE(batch.TakeUnsynced().empty());
                }
                g_queueThreadsHeld = false;
                queue.Drain();
                EXPECT_TRUE(queue.TakeUnsynced().empty());
                EXPECT_TRUE(folders.Sync().empty());
                EXPECT_EQ(budget.Held(), 0u);
            } catch (const CKVException& error) {
                ADD_FAILURE() << error.GetErrorMessage().toStdString();
            }
            EXPECT_EQ(ReadAll(fresh), fresh.toUtf8());
            std::fflush(stdout);
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
