// CFileSyncQueue: every file handed to it is synced once, through the descriptor handed with it,
// before Drain returns, whoever adds it and however far the adders run ahead of the disk; it takes
// files again after a drain.
#include "transfer/file_sync_queue.h"

#include "tests/support/sync_recorder.h"
#include "transfer/received_file_batch.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::mutex g_syncedLock;
std::map<QString, int> g_synced;

void CountSynced(CReceivedFileBatch::SyncStep step, const QString& path)
{
    if (step != CReceivedFileBatch::SyncStep::FileSynced)
        return;
    std::lock_guard lock(g_syncedLock);
    ++g_synced[path];
}

class SyncObserverScope
{
public:
    SyncObserverScope()
    {
        g_synced.clear();
        CReceivedFileBatch::SetSyncObserverForTesting(&CountSynced);
    }
    ~SyncObserverScope() { CReceivedFileBatch::SetSyncObserverForTesting(nullptr); }
};

std::vector<QString> MakeFiles(const QTemporaryDir& dir, const QString& prefix, int count)
{
    std::vector<QString> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(dir.filePath(prefix + QString::number(i)));
        QFile file(files.back());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    return files;
}

// The files open, as a receive hands them over.
std::vector<CPlacedFile> Opened(const std::vector<QString>& paths)
{
    std::vector<CPlacedFile> files;
    for (const QString& path : paths) {
        files.push_back({::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC), path});
        EXPECT_GE(files.back().fd, 0) << path.toStdString();
    }
    return files;
}

// Adds the files a few at a time, as the batches of a receive do.
void AddInSmallGroups(CFileSyncQueue& queue, const std::vector<QString>& paths)
{
    constexpr size_t kGroup = 30;
    for (size_t first = 0; first < paths.size(); first += kGroup) {
        const auto end = paths.begin() + static_cast<std::ptrdiff_t>(std::min(first + kGroup, paths.size()));
        queue.Add(Opened(std::vector<QString>(paths.begin() + static_cast<std::ptrdiff_t>(first), end)));
    }
}

} // namespace

TEST(FileSyncQueueTest, EveryFileAddedIsSyncedOnceByTheDrainAndAgainAfterIt)
{
    QTemporaryDir dir;
    const SyncObserverScope observe;
    CFileSyncQueue queue;
    // Three adders, together well past the backlog's limit.
    std::vector<std::vector<QString>> parts;
    for (const char* prefix : {"a", "b", "c"})
        parts.push_back(MakeFiles(dir, QString::fromLatin1(prefix), 1500));
    std::vector<std::thread> adders;
    for (const auto& part : parts)
        adders.emplace_back([&queue, &part] { AddInSmallGroups(queue, part); });
    // And a descriptor that cannot be synced (a pipe's): its file did not reach the disk.
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const QString unsyncable = dir.filePath(QStringLiteral("unsyncable"));
    queue.Add({{pipeEnds[0], unsyncable}});
    for (std::thread& adder : adders)
        adder.join();
    queue.Drain();
    ::close(pipeEnds[1]);
    {
        std::lock_guard lock(g_syncedLock);
        EXPECT_EQ(g_synced.size(), size_t(4500));
        for (const auto& part : parts)
            for (const QString& file : part)
                EXPECT_EQ(g_synced.count(file) ? g_synced.at(file) : 0, 1) << file.toStdString();
    }
    const CUnsyncedEntryArray unsynced = queue.TakeUnsynced();
    ASSERT_EQ(unsynced.size(), size_t(1));
    EXPECT_EQ(unsynced[0].path, unsyncable);
    EXPECT_FALSE(unsynced[0].folder);

    std::vector<QString> later = MakeFiles(dir, QStringLiteral("later"), 10);
    queue.Add(Opened(later));
    queue.Drain();
    std::lock_guard lock(g_syncedLock);
    for (const QString& file : later)
        EXPECT_EQ(g_synced.count(file), size_t(1)) << file.toStdString();
}

// A file added while a drain ends the threads finds none to take it: the drain syncs it itself, so
// it is not left waiting for threads that only a later add would start. The adder starts a little
// later each round, so that its add falls on each step of the drain in turn.
TEST(FileSyncQueueTest, AFileAddedWhileADrainEndsTheThreadsIsSyncedByThatDrain)
{
    QTemporaryDir dir;
    const SyncObserverScope observe;
    CFileSyncQueue queue;
    constexpr int kRounds = 50;
    const std::vector<QString> first = MakeFiles(dir, QStringLiteral("first"), kRounds);
    const std::vector<QString> racing = MakeFiles(dir, QStringLiteral("racing"), kRounds);
    for (int round = 0; round < kRounds; ++round) {
        queue.Add(Opened({first[size_t(round)]})); // the threads run
        std::atomic<bool> go {false};
        std::thread adder([&] {
            while (!go.load()) { }
            for (volatile int spin = 0; spin < (round % 25) * 100; spin = spin + 1) { }
            queue.Add(Opened({racing[size_t(round)]}));
        });
        go = true;
        queue.Drain();
        adder.join();
        // Added before, during or after the drain: once this one returns, it has been synced.
        queue.Drain();
        std::lock_guard lock(g_syncedLock);
        ASSERT_EQ(g_synced.count(racing[size_t(round)]), size_t(1)) << "round " << round;
    }
}

// A file is synced through the descriptor it was handed with, never opened again by its name: one
// renamed after it was handed over is still synced, as the file it is now.
TEST(FileSyncQueueTest, AFileIsSyncedThroughItsDescriptorNotOpenedAgainByName)
{
    QTemporaryDir dir;
    const std::vector<QString> placed = MakeFiles(dir, QStringLiteral("placed"), 1);
    std::vector<CPlacedFile> files = Opened(placed);
    const QString moved = dir.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QFile::rename(placed[0], moved));
    std::optional<SyncRecorder> recorder(std::in_place);
    CFileSyncQueue queue;
    queue.Add(std::move(files));
    queue.Drain();
    const std::vector<SyncRecorder::Event> events = recorder->Events();
    recorder.reset();
    EXPECT_TRUE(queue.TakeUnsynced().empty());
    const QString expected = QFileInfo(moved).canonicalFilePath();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                  [&](const SyncRecorder::Event& e) {
                      return e.kind == SyncRecorder::Event::Sync && e.path == expected;
                  }),
        1);
}
