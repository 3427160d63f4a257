// The transfer manager with scripted body loops: which path a set takes, how files are dealt to the
// workers and packed, the progress the caller reports, cancel, and per-file results.
#include "connection/cancelable.h"
#include "connection/file_transfer_manager.h"
#include "connection/file_transfer_worker.h"
#include "connection/transfer_package_loops.h"
#include "connection/transfer_progress_sink.h"
#include "tests/server/test_server_fixture.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Keeps what the manager reports. The mutex is needed because worker threads post lines and poll
// LastPercent while the calling thread adds percentages; the tests read the vectors directly, but
// only after the transfer call has returned.
struct RecordingSink : CTransferProgressSink
{
    void TransferOutputMessages(const CRequestResultArray& messages) override
    {
        std::lock_guard lock(mutex);
        for (const auto& line : messages)
            lines.push_back(line);
    }
    void TransferProgress(int percent) override
    {
        std::lock_guard lock(mutex);
        percents.push_back(percent);
    }
    // Gives -1 before the first report, which is below a holdValue of 0 too, so a held job waits
    // for at least one report.
    int LastPercent()
    {
        std::lock_guard lock(mutex);
        return percents.empty() ? -1 : percents.back();
    }
    std::mutex mutex;
    CRequestResultArray lines;
    std::vector<int> percents;
};

// What one job looked like when its loop ran.
struct JobRecord
{
    int slot = -1;
    bool serial = false;
    std::vector<uint64_t> sizes;
    // Indexes into sizes, with -1 closing a package: {0, 1, -1, 2, -1} is files 0 and 1 together,
    // then file 2.
    std::vector<int> plan;
    std::vector<QString> paths;
};

// Completes every item ("Completed", one output line each); optionally holds each job at half way
// until the caller has reported a percentage, so that the wait loop's progress is seen mid-transfer.
class ScriptedLoops : public CTransferPackageLoops
{
public:
    void ReceivePackages(
        CFileTransferWorker& worker, CTransferReceiveJob& job, const std::vector<int>& plan) override
    {
        Run(worker, job, plan);
    }
    void SendPackages(
        CFileTransferWorker& worker, CTransferSendJob& job, const std::vector<int>& plan) override
    {
        Run(worker, job, plan);
    }

    // Null means that jobs run through without waiting.
    RecordingSink* holdUntilProgress = nullptr;
    bool echoProgressText = false; // each item's status becomes its own progress text
    // The percentage, in the caller's range, that releases a held job.
    int holdValue = 0;
    std::mutex mutex;
    std::vector<JobRecord> jobs;

private:
    // A template because receive and send jobs are separate types; it relies only on their items
    // and manager members.
    template<class Job> void Run(CFileTransferWorker& worker, Job& job, const std::vector<int>& plan)
    {
        // Filled by position, so the order of JobRecord's fields matters here; sizes and paths are
        // added in the order of the job's items.
        JobRecord record {worker.GetSlotIndex(), worker.IsSerial(), {}, plan};
        for (const auto& item : job.items) {
            record.sizes.push_back(item.size);
            record.paths.push_back(item.localPath);
        }
        {
            // The lock ends with this block, before the hold. Kept longer, it would stop the other
            // workers from recording their jobs and reaching half way, and the awaited percentage
            // would not come before the deadline.
            std::lock_guard lock(mutex);
            jobs.push_back(record);
        }
        // The whole job becomes one unit, so the percentages below count against all of its bytes
        // and not against a single package.
        worker.SetUnitSize(worker.GetJobTotal());
        worker.ReportPercent(50);
        if (holdUntilProgress != nullptr) {
            // The deadline turns missing progress into a failed check instead of a hang. The
            // steady clock is not moved by changes to the system time.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (
                holdUntilProgress->LastPercent() < holdValue && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        CRequestResultArray lines;
        for (auto& item : job.items) {
            item.done = 1;
            // With echoProgressText the status names the item it was made for, so a result copied
            // back to the wrong item can be seen.
            item.statusText = echoProgressText ? item.progressText : QStringLiteral("Completed");
            lines.push_back({0, item.progressText});
        }
        job.manager->PostMessages(lines);
        worker.ReportPercent(100);
    }
};

// Row indexes and progress texts follow the position in the list, so they still identify an item
// after the manager has sorted by size. The local paths stay empty, which puts all the items in
// one folder unless a test sets them.
CTransferReceiveItemArray ReceiveItems(const std::vector<uint64_t>& sizes)
{
    CTransferReceiveItemArray items;
    for (size_t i = 0; i < sizes.size(); ++i) {
        CTransferReceiveItem item;
        item.rowIndex = static_cast<int32_t>(i);
        item.size = sizes[i];
        item.progressText = QStringLiteral("Getting f%1 from server to client").arg(i);
        items.push_back(item);
    }
    return items;
}

class FileTransferManagerTest : public TestServerFixture
{
protected:
    void SetUp() override
    {
        manager.SetSinks(&sink, &cancel);
        manager.SetPackageLoops(&loops);
        manager.SetMainConnection(&mainSocket, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The client connections are closed before the base fixture tears down its part.
        manager.CloseAllConnections();
        TestServerFixture::TearDown();
    }

    // Reads the port of the running server, so it is called after StartServer; a test that stops
    // the server takes its copy first.
    CTransferConnectionInfo ServerInfo()
    {
        CTransferConnectionInfo info;
        info.serverHost = QStringLiteral("127.0.0.1");
        info.port = Port();
        return info;
    }

    // Takes the connection parameters afresh on each call, so it is of use only while the server
    // runs.
    void Receive(CTransferReceiveItemArray& items, int connectionType, int delta = 0)
    {
        manager.ReceiveFiles(items, 1, delta, 7, connectionType, QString(), ServerInfo(), 1, 1);
    }

    RecordingSink sink;
    CCancelable cancel;
    ScriptedLoops loops;
    // The fixture never connects this socket. Serial jobs can still run on it, because the
    // scripted loops send and read nothing.
    CCancelableSocket mainSocket;
    // Declared last and so destroyed first, while the sink, cancel flag, loops and socket it was
    // given pointers to still exist.
    CFileTransferManager manager;
};

TEST(FileTransferPlanning, SerialOrThreadedBySizeAndCount)
{
    struct Case
    {
        std::vector<uint64_t> sizes;
        bool serial;
    };
    // Nine files of 209715 bytes and one of 209717 make exactly 2097152 bytes, which is still
    // serial with ten files.
    const std::vector<uint64_t> tenAtLimit {
        209715, 209715, 209715, 209715, 209715, 209715, 209715, 209715, 209715, 209717};
    std::vector<uint64_t> tenOver = tenAtLimit;
    // One byte more, 2097153, makes the set threaded. In the table, eleven files of one byte are
    // threaded by count alone, while a single file of 5000000000 bytes stays serial.
    tenOver.back() += 1;
    const Case cases[] = {
        {{}, true}, {{5000000000ULL}, true}, {tenAtLimit, true}, {tenOver, false},
        {std::vector<uint64_t>(11, 1), false}, {{UINT64_MAX, UINT64_MAX}, false}, // no wrap-around in the sum
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileTransferManager::IsSerial(c.sizes), c.serial) << c.sizes.size() << " files";
}

TEST(FileTransferPlanning, PackagesCloseAtTheLimitAndBigFilesGoAlone)
{
    struct Case
    {
        std::vector<uint64_t> sizes;
        uint64_t limit;
        // Whether a file above the threshold gets a package of its own even when it is below the
        // limit.
        bool alone;
        uint64_t threshold;
        // File indexes with -1 after each closed package. The last package carries no -1 when
        // nothing closed it, as in {0, -1, 1, -1, 2}.
        std::vector<int> plan;
    };
    // In the first row 1000 + 300000 + 300000 is 601000, still below the limit of 1048576; the
    // 500000 bytes bring it to 1101000 and close the package. That file may join because it is
    // below the threshold of 524288, while the 600000 and 1000000 that follow are above it. With a
    // limit of 0 any sum reaches the limit, so each file closes its own package.
    const Case cases[] = {
        // Broadband with deltas: the 500,000-byte file closes the first package.
        {{1000, 300000, 300000, 500000, 600000, 1000000}, 1048576, true, 524288,
            {0, 1, 2, -1, 3, -1, 4, -1, 5, -1}},
        // A file that reaches the limit by itself is a package by itself.
        {{2000000}, 1048576, false, 524288, {0, -1}},
        {{100, 2000000, 5}, 1048576, false, 524288, {0, -1, 1, -1, 2}},
        // Local: every file alone.
        {{1, 2, 3}, 0, false, 0, {0, -1, 1, -1, 2, -1}},
        // Empty files join the open package; a package of empty files is closed before a big file.
        {{0, 0, 600000}, 1048576, true, 524288, {0, 1, -1, 2, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileTransferWorker::PlanPackages(c.sizes, c.limit, c.alone, c.threshold), c.plan);
}

// Files going into several folders are dealt a run of folders to each worker, about the same bytes
// each, so the workers make their files in different folders; every file is dealt once.
TEST(FileTransferPlanning, FilesOfSeveralFoldersAreDealtARunOfFoldersAWorker)
{
    const QString a = QStringLiteral("/w/a");
    const QString b = QStringLiteral("/w/b");
    const QString c = QStringLiteral("/w/c");
    struct Case
    {
        const char* name;
        std::vector<QString> folders;
        std::vector<uint64_t> sizes;
        int workers;
        // One list of file indexes for each worker that gets files, smallest file first.
        std::vector<std::vector<int>> shares;
    };
    // In the first row folder a holds 9 + 1 = 10 bytes, b 5 + 6 = 11 and c 5 + 4 = 9, so three
    // workers take one folder each, in order of folder name. Files 3 and 1 are those of a, with 1
    // and 9 bytes. With five workers and two files there are two shares, not five with empty ones.
    const Case cases[] = {
        {"a folder a worker, by size within it", {c, a, b, a, c, b}, {5, 9, 5, 1, 4, 6}, 3,
            {{3, 1}, {2, 5}, {4, 0}}},
        {"a big file takes a share of its own", {a, b, b, b}, {30, 10, 10, 10}, 2, {{0}, {1, 2, 3}}},
        {"empty files are dealt by count", {b, a, b, a}, {0, 0, 0, 0}, 2, {{1, 3}, {0, 2}}},
        {"more workers than files", {a, b}, {1, 1}, 5, {{0}, {1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CFileTransferManager::DealByFolder(c.folders, c.sizes, c.workers), c.shares);
    }
    // Without folders the files are sorted by size and dealt in turn: the order 1, 3, 4, 2, 0
    // gives the first worker 1, 4, 0 and the second 3, 2.
    EXPECT_EQ(CFileTransferManager::DealBySize({5, 1, 4, 2, 3}, 2),
        (std::vector<std::vector<int>> {{1, 4, 0}, {3, 2}}));
}

// The workers of a receive into several folders each take their own folders.
TEST_F(FileTransferManagerTest, FilesOfSeveralFoldersGoToWorkersByFolder)
{
    StartServer(Protocol::Plain);
    std::vector<uint64_t> sizes;
    for (int i = 0; i < 50; ++i)
        sizes.push_back(1000 + uint64_t(i * 37) % 500);
    auto items = ReceiveItems(sizes);
    // Files 0, 5, 10 and so on go to /w/d0, ten files to each of five folders. Neighbours in the
    // list are in different folders, so the deal has to gather them.
    for (size_t i = 0; i < items.size(); ++i)
        items[i].localPath = QStringLiteral("/w/d%1/f%2").arg(i % 5).arg(i);
    Receive(items, 1);
    ASSERT_EQ(loops.jobs.size(), 5u);
    std::set<QString> dealt;
    for (const JobRecord& job : loops.jobs) {
        std::set<QString> folders;
        for (const QString& path : job.paths)
            folders.insert(QFileInfo(path).path());
        // Shares are balanced by bytes and the folders differ, with 12325 bytes in /w/d0 and 12195
        // in /w/d1, so a worker may end up with parts of two folders.
        EXPECT_LE(folders.size(), 2u);
        dealt.insert(job.paths.begin(), job.paths.end());
    }
    // The paths are all different, so a set as large as the list means that no file was left out.
    EXPECT_EQ(dealt.size(), items.size());
    for (const auto& item : items)
        EXPECT_EQ(item.done, 1);
}

TEST(FileTransferPlanning, SortKeepsEqualSizesInOrderAndExtensionsMatchWithoutCase)
{
    // The result lists indexes: file 3 with size 0, then 1 and 4 with size 1, then 0 and 2 with
    // size 5, equal sizes in their first order.
    EXPECT_EQ(CFileTransferManager::SortBySize({5, 1, 5, 0, 1}), (std::vector<int> {3, 1, 4, 0, 2}));
    EXPECT_EQ(
        HasListedExtension(QStringLiteral("/a/b.TXT"), {QStringLiteral("cpp"), QStringLiteral("txt")}), 1);
    // The extension is whatever follows the last dot of the whole path, so a dot in a folder name
    // counts and the match can contain a slash. A path without a dot has no extension, and a
    // listed one must match in full.
    EXPECT_EQ(HasListedExtension(QStringLiteral("/a.d/readme"), {QStringLiteral("d/readme")}), 1);
    EXPECT_EQ(HasListedExtension(QStringLiteral("/a/readme"), {QStringLiteral("readme")}), 0);
    EXPECT_EQ(HasListedExtension(QStringLiteral("/a/b.txt"), {QStringLiteral("tx")}), 0);
}

TEST_F(FileTransferManagerTest, SmallSetGoesSeriallyOnTheMainConnectionWithoutProgress)
{
    StartServer(Protocol::Plain);
    auto items = ReceiveItems({300, 100, 200});
    Receive(items, 1);
    ASSERT_EQ(loops.jobs.size(), 1u);
    EXPECT_TRUE(loops.jobs[0].serial);
    EXPECT_EQ(loops.jobs[0].sizes, (std::vector<uint64_t> {100, 200, 300}));
    // The plan indexes the sorted job, not the caller's array, whose first item has 300 bytes. All
    // three files fit in one package that stays open.
    EXPECT_EQ(loops.jobs[0].plan, (std::vector<int> {0, 1, 2}));
    for (const auto& item : items) {
        EXPECT_EQ(item.done, 1);
        EXPECT_EQ(item.statusText, QStringLiteral("Completed"));
    }
    // The loop did report 50 and 100 to its worker; on the serial path these do not reach the
    // sink.
    EXPECT_TRUE(sink.percents.empty());
    EXPECT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(manager.OpenConnectionCount(), 0);
}

TEST_F(FileTransferManagerTest, LargeSetIsDealtBySizeToWorkersOnTheirOwnSlots)
{
    StartServer(Protocol::Plain);
    std::vector<uint64_t> sizes;
    // Largest first, so the expected shares come out only if the manager sorts before it deals.
    for (uint64_t i = 12; i >= 1; --i)
        sizes.push_back(i * 1000);
    auto items = ReceiveItems(sizes);
    Receive(items, 2);

    ASSERT_EQ(loops.jobs.size(), 5u);
    // Workers record their jobs in whatever order their threads get there, so the records are put
    // in slot order before comparing.
    std::sort(loops.jobs.begin(), loops.jobs.end(), [](auto& a, auto& b) { return a.slot < b.slot; });
    for (int w = 0; w < 5; ++w) {
        const JobRecord& job = loops.jobs[static_cast<size_t>(w)];
        EXPECT_EQ(job.slot, w);
        EXPECT_FALSE(job.serial);
        std::vector<uint64_t> expected;
        // Dealing in turn gives worker 0 the sizes 1000, 6000 and 11000, and worker 4 only 5000
        // and 10000.
        for (int k = w; k < 12; k += 5)
            expected.push_back(static_cast<uint64_t>(k + 1) * 1000);
        EXPECT_EQ(job.sizes, expected) << "worker " << w;
    }
    EXPECT_EQ(manager.OpenConnectionCount(), 5);
    for (const auto& item : items)
        EXPECT_EQ(item.done, 1);
    EXPECT_EQ(sink.lines.size(), 12u);
}

// Every result goes back to the item it belongs to, for a large set and for items that share a row
// index, serially and threaded.
TEST_F(FileTransferManagerTest, EachResultGoesBackToItsOwnItem)
{
    StartServer(Protocol::Plain);
    loops.echoProgressText = true;
    // Six small items go serially; 20000 are far over the ten-file limit and go to the workers.
    // Sizes repeat every 1000 items, so many are equal and the sort has ties.
    for (const size_t count : {size_t(6), size_t(20000)}) {
        std::vector<uint64_t> sizes;
        for (size_t i = 0; i < count; ++i)
            sizes.push_back((i * 7919) % 1000);
        auto items = ReceiveItems(sizes);
        // Two items now share a row index, so results cannot be matched back by it.
        items[1].rowIndex = items[0].rowIndex;
        Receive(items, 1);
        for (const auto& item : items)
            ASSERT_EQ(item.statusText, item.progressText) << count << " items";
    }
}

TEST_F(FileTransferManagerTest, LocalTypeStartsOneWorkerWithOneFilePerPackageAndNoZip)
{
    StartServer(Protocol::Plain);
    auto items = ReceiveItems(std::vector<uint64_t>(30, 10));
    Receive(items, 0, 1);
    // Thirty files are too many for the serial path, yet type 0 uses a single worker, on a
    // transfer connection of its own and not on the main one.
    ASSERT_EQ(loops.jobs.size(), 1u);
    EXPECT_EQ(loops.jobs[0].sizes.size(), 30u);
    EXPECT_EQ(std::count(loops.jobs[0].plan.begin(), loops.jobs[0].plan.end(), -1), 30);
    EXPECT_EQ(manager.OpenConnectionCount(), 1);
}

TEST_F(FileTransferManagerTest, FewerFilesThanWorkersStartOnlyThatManyAndReuseTheirConnections)
{
    StartServer(Protocol::Plain);
    // Three files of 1048576 bytes make 3145728, over the 2097152 allowed serially, so the set is
    // threaded despite its small count.
    auto items = ReceiveItems({1048576, 1048576, 1048576});
    Receive(items, 1);
    EXPECT_EQ(loops.jobs.size(), 3u);
    EXPECT_EQ(manager.OpenConnectionCount(), 3);
    EXPECT_TRUE(manager.Slot(2).socket.IsOpen());
    EXPECT_FALSE(manager.Slot(3).socket.IsOpen());

    Receive(items, 1);
    // The records add up over both calls: three jobs from each.
    EXPECT_EQ(loops.jobs.size(), 6u);
    // The three connections were kept: no new handshake.
    EXPECT_EQ(Server().Handshakes().size(), 3u);
}

TEST_F(FileTransferManagerTest, ProgressIsReportedInTheCallersRangeWhileWorkersRun)
{
    StartServer(Protocol::Plain);
    loops.holdUntilProgress = &sink;
    // Reached only when all three workers stand at half way: two of them give 33% of the total and
    // so 20 + 16 = 36. Each job waits for this value, so the caller cannot miss the state between
    // its reports.
    loops.holdValue = 44;
    // The first number is the start and the second the width, so reports run from 20 to 70, not
    // from 20 to 50.
    manager.SetProgressRange(20, 50);
    auto items = ReceiveItems({1048576, 1048576, 1048576});
    Receive(items, 1);
    ASSERT_FALSE(sink.percents.empty());
    // Every worker stood at half way of its file: (1048576 / 100) * 50 bytes each, 49% of the total,
    // 20 + 49% of 50.
    EXPECT_NE(std::find(sink.percents.begin(), sink.percents.end(), 44), sink.percents.end());
    for (int value : sink.percents) {
        EXPECT_GE(value, 20);
        EXPECT_LE(value, 70);
    }
}

TEST_F(FileTransferManagerTest, ConnectionFailureFailsEveryItemOfTheJob)
{
    StartServer(Protocol::Plain);
    // Taken while the server still runs, since the port is read from it; for the same reason the
    // transfer below calls ReceiveFiles directly and not through Receive.
    const CTransferConnectionInfo info = ServerInfo();
    StopServer();
    // Twelve files keep all five workers busy, so the socket of every worker's slot needs the
    // setting.
    for (int w = 0; w < 5; ++w)
        manager.Slot(w).socket.SetConnectRounds(2);
    auto items = ReceiveItems(std::vector<uint64_t>(12, 1));
    manager.ReceiveFiles(items, 1, 0, 7, 1, QString(), info, 1, 1);
    EXPECT_TRUE(loops.jobs.empty());
    ASSERT_EQ(sink.lines.size(), 12u);
    for (const auto& line : sink.lines) {
        EXPECT_EQ(line.result, 19000);
        // The line starts with text of the item's own, so only the shared ending is compared; the
        // item's status below holds the error without that start.
        EXPECT_TRUE(
            line.message.endsWith(QStringLiteral(" : Error connecting to: 127.0.0.1:%1").arg(info.port)))
            << line.message.toStdString();
    }
    for (const auto& item : items) {
        EXPECT_EQ(item.done, 0);
        EXPECT_EQ(item.statusText, QStringLiteral("Error connecting to: 127.0.0.1:%1").arg(info.port));
    }
}

// A job the cancel reaches before it starts ends in its connect: each of its files says "Canceled",
// none the text it was given when its job was prepared.
TEST_F(FileTransferManagerTest, PendingCancelKeepsOutputFromTheSinkAndEndsConnects)
{
    StartServer(Protocol::Plain);
    cancel.SetCancel();
    // Posted straight to the manager, without a transfer, to show that a pending cancel alone
    // keeps a line from the sink.
    manager.PostMessages({{0, QStringLiteral("line")}});
    auto items = ReceiveItems(std::vector<uint64_t>(12, 1));
    Receive(items, 1);
    // The send path prepares its own jobs, so it is checked as well. Twelve files put both
    // directions on the worker path, where a connect comes before the loop.
    CTransferSendItemArray sent(12);
    for (size_t i = 0; i < sent.size(); ++i) {
        sent[i].rowIndex = static_cast<int32_t>(i);
        sent[i].size = 1;
        sent[i].progressText = QStringLiteral("Sending f%1 to server").arg(i);
    }
    manager.SendFiles(sent, 1, 0, 7, 1, QString(), ServerInfo(), {});
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_TRUE(loops.jobs.empty());
    for (const auto& item : items) {
        EXPECT_EQ(item.done, 0);
        EXPECT_EQ(item.statusText, QStringLiteral("Canceled"));
    }
    for (const auto& item : sent) {
        EXPECT_EQ(item.done, 0);
        EXPECT_EQ(item.statusText, QStringLiteral("Canceled"));
    }
    cancel.ClearCancel();
}

} // namespace
