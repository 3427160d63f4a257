// CFileSyncQueue: every file handed to it is synced once before Drain returns, whoever adds it and
// however far the adders run ahead of the disk; it takes files again after a drain.
#include "transfer/file_sync_queue.h"

#include "transfer/received_file_batch.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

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

} // namespace

TEST(FileSyncQueueTest, EveryFileAddedIsSyncedOnceByTheDrainAndAgainAfterIt)
{
    QTemporaryDir dir;
    const SyncObserverScope observe;
    CFileSyncQueue queue;
    // Three adders, together well past the backlog's limit, and a name that is gone by its sync.
    std::vector<std::vector<QString>> parts;
    for (const char* prefix : {"a", "b", "c"})
        parts.push_back(MakeFiles(dir, QString::fromLatin1(prefix), 1500));
    parts[0].push_back(dir.filePath(QStringLiteral("never-written")));
    std::vector<std::thread> adders;
    for (auto& part : parts)
        adders.emplace_back([&queue, files = part]() mutable { queue.Add(std::move(files)); });
    for (std::thread& adder : adders)
        adder.join();
    queue.Drain();
    {
        std::lock_guard lock(g_syncedLock);
        EXPECT_EQ(g_synced.size(), size_t(4500));
        for (const auto& part : parts)
            for (const QString& file : part)
                EXPECT_EQ(
                    g_synced.count(file) ? g_synced.at(file) : 0, file.endsWith(u"never-written") ? 0 : 1)
                    << file.toStdString();
    }

    std::vector<QString> later = MakeFiles(dir, QStringLiteral("later"), 10);
    queue.Add(std::vector<QString>(later));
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
        queue.Add({first[size_t(round)]}); // the threads run
        std::atomic<bool> go {false};
        std::thread adder([&] {
            while (!go.load()) { }
            for (volatile int spin = 0; spin < (round % 25) * 100; spin = spin + 1) { }
            queue.Add({racing[size_t(round)]});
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
