// The body loops end to end against the loopback server: sets of files received and sent serially
// (on an established connection) and threaded (each worker on its own transfer connection), plain and
// zipped, plain and Blowfish transport; line ends, progress, cancel and a body the server cuts.
#include "transfer/transfer_body_loops.h"

#include "connection/cancelable.h"
#include "connection/durability_deferral.h"
#include "connection/file_transfer_manager.h"
#include "connection/file_transfer_worker.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transfer_progress_sink.h"
#include "foundation/md5_digest.h"
#include "foundation/memory_file_body.h"
#include "tests/connection/session_fixture.h"
#include "tests/support/aged_entries.h"
#include "tests/support/event_pump.h"
#include "tests/support/memory_budget_scope.h"
#include "tests/support/sync_recorder.h"
#include "tests/transfer/inflate_hook.h"
#include "transfer/leftover_sweep.h"
#include "transfer/received_file_batch.h"
#include "transfer/scoped_temp_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <dlfcn.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

struct RecordingSink : CTransferProgressSink
{
    void TransferOutputMessages(const CRequestResultArray& messages) override
    {
        std::lock_guard lock(mutex);
        lines.insert(lines.end(), messages.begin(), messages.end());
    }
    void TransferProgress(int percent) override
    {
        std::lock_guard lock(mutex);
        percents.push_back(percent);
    }
    std::mutex mutex;
    CRequestResultArray lines;
    std::vector<int> percents;
};

QByteArray Pattern(int seed, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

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

struct Mode
{
    int transport;
    int connectionType; // 0 Local (one worker, no zip), 1 Broadband (zipped)
};

class TransferBodyLoopsTest : public SessionFixtureWithParam<Mode>
{
protected:
    void Open(int transport)
    {
        StartServer(transport);
        OpenSession();
        Session().GetTransferConnectionInfo(info);
        info.serverHost = QStringLiteral("127.0.0.1");
        info.port = Port();
        login = Session().GetLoginNumber();
        manager.SetSinks(&sink, &cancel);
        manager.SetPackageLoops(&loops);
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(temp.isValid());
    }

    void TearDown() override
    {
        manager.CloseAllConnections();
        mainSocket.Close();
        SessionFixtureWithParam<Mode>::TearDown();
    }

    // A transfer connection of our own stands in for the session's main connection (serial path).
    void ConnectMain()
    {
        CFileTransferWorker worker(&manager, 0, false);
        QString message;
        ASSERT_EQ(worker.Connect(mainSocket, mainRead, mainSend, login, info, temp.path(), message), 1)
            << message.toStdString();
        manager.SetMainConnection(&mainSocket, mainRead.get(), mainSend.get());
    }

    CTransferReceiveItemArray Offer(const std::vector<QByteArray>& bodies)
    {
        CTransferReceiveItemArray items;
        for (size_t i = 0; i < bodies.size(); ++i) {
            CTransferReceiveItem item;
            item.rowIndex = static_cast<int32_t>(i);
            item.localPath = work.filePath(QStringLiteral("f%1.bin").arg(i));
            item.size = static_cast<uint64_t>(bodies[i].size());
            item.progressText = QStringLiteral("Getting f%1").arg(i);
            Server().EditRepository(
                [&](testserver::Repository& repo) { item.bodyName = repo.OfferBody(login, bodies[i]); });
            items.push_back(item);
        }
        return items;
    }

    void Receive(CTransferReceiveItemArray& items, int connectionType, int lineEnd = 0)
    {
        manager.ReceiveFiles(items, 1, 0, login, connectionType, temp.path(), info, lineEnd, 1);
    }

    CTransferSendItemArray SendItems(
        const std::vector<QByteArray>& bodies, const QString& prefix = QStringLiteral("s"))
    {
        CTransferSendItemArray items;
        for (size_t i = 0; i < bodies.size(); ++i) {
            CTransferSendItem item;
            item.rowIndex = static_cast<int32_t>(100 + i);
            item.localPath = work.filePath(QStringLiteral("%1%2.txt").arg(prefix).arg(i));
            WriteFile(item.localPath, bodies[i]);
            item.size = static_cast<uint64_t>(bodies[i].size());
            item.progressText = QStringLiteral("Sending s%1").arg(i);
            items.push_back(item);
        }
        return items;
    }

    std::map<int32_t, QByteArray> Received()
    {
        std::map<int32_t, QByteArray> received;
        Server().EditRepository(
            [&](testserver::Repository& repo) { received = repo.transfers[login].received; });
        return received;
    }

    // How many bodies (command 81) the server has been asked for.
    long BodyRequests()
    {
        const std::vector<int32_t> commands = Server().ReceivedCommands();
        return long(std::count(commands.begin(), commands.end(), 81));
    }

    // Nothing of the loops is left behind in the working or the temp folder.
    void ExpectNoTempFiles()
    {
        for (const QDir& dir : {QDir(work.path()), QDir(temp.path())})
            for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
                EXPECT_FALSE(LeftoverSweep::IsLeftoverName(name)) << name.toStdString();
    }

    CTransferConnectionInfo info;
    int32_t login = 0;
    QTemporaryDir work;
    QTemporaryDir temp;
    RecordingSink sink;
    CCancelable cancel;
    CTransferBodyLoops loops;
    CFileTransferManager manager;
    CCancelableSocket mainSocket;
    std::unique_ptr<CSocketReadBuffer> mainRead;
    std::unique_ptr<CSocketSendBuffer> mainSend;
};

TEST_P(TransferBodyLoopsTest, ReceivesASetSeriallyAndThreadedIntoPlace)
{
    const Mode mode = GetParam();
    Open(mode.transport);
    ConnectMain();

    // Serial: a few files, one of them empty, one replacing an older read-only copy.
    std::vector<QByteArray> small {Pattern(1, 3000), QByteArray(), Pattern(2, 70000)};
    auto serial = Offer(small);
    WriteFile(serial[2].localPath, "old");
    QFile::setPermissions(serial[2].localPath, QFile::ReadOwner);
    Receive(serial, mode.connectionType);
    for (size_t i = 0; i < serial.size(); ++i) {
        EXPECT_EQ(serial[i].done, 1) << serial[i].statusText.toStdString();
        EXPECT_EQ(ReadAll(serial[i].localPath), small[i]);
    }
    EXPECT_EQ(manager.OpenConnectionCount(), 0); // the serial set used the main connection

    // Threaded: twelve files across workers and packages.
    std::vector<QByteArray> bodies;
    for (int i = 0; i < 12; ++i)
        bodies.push_back(Pattern(10 + i, 1000 + i * 45000));
    auto items = Offer(bodies);
    Receive(items, mode.connectionType);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].done, 1) << items[i].statusText.toStdString();
        EXPECT_EQ(items[i].statusText, QStringLiteral("Completed"));
        EXPECT_EQ(ReadAll(items[i].localPath), bodies[i]) << i;
    }
    EXPECT_GE(manager.OpenConnectionCount(), 1);
    std::lock_guard lock(sink.mutex);
    EXPECT_EQ(sink.lines.size(), serial.size() + items.size());
    for (const auto& line : sink.lines)
        EXPECT_EQ(line.result, 0) << line.message.toStdString();
    ExpectNoTempFiles();
}

TEST_P(TransferBodyLoopsTest, SendsASetAndFillsDigestTimeAndVerdicts)
{
    const Mode mode = GetParam();
    Open(mode.transport);
    ConnectMain();
    std::vector<QByteArray> bodies;
    for (int i = 0; i < 12; ++i)
        bodies.push_back(Pattern(40 + i, 500 + i * 30000));
    auto items = SendItems(bodies);
    manager.SendFiles(items, 1, 0, login, mode.connectionType, temp.path(), info, {QStringLiteral("TXT")});

    const auto received = Received();
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].done, 1) << items[i].statusText.toStdString();
        ASSERT_EQ(received.count(items[i].rowIndex), 1u);
        EXPECT_EQ(received.at(items[i].rowIndex), bodies[i]);
        const QByteArray md5 = QCryptographicHash::hash(bodies[i], QCryptographicHash::Md5);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(items[i].digest.data()), 16), md5);
        EXPECT_NE(items[i].fileTime, 0u);
    }

    // Serially, with a keyword file: its text flag is set from the scan.
    auto few = SendItems({QByteArray("$Revision:$\r\n"), Pattern(7, 100)}, QStringLiteral("k"));
    manager.SendFiles(few, 1, 0, login, mode.connectionType, temp.path(), info, {QStringLiteral("TXT")});
    EXPECT_EQ(few[0].done, 1) << few[0].statusText.toStdString();
    EXPECT_EQ(few[0].textFlag, 1);
    EXPECT_EQ(few[1].textFlag, 0);
    EXPECT_EQ(Received().at(few[1].rowIndex), Pattern(7, 100));
    ExpectNoTempFiles();
}

INSTANTIATE_TEST_SUITE_P(Modes, TransferBodyLoopsTest,
    ::testing::Values(Mode {Protocol::Plain, 0}, Mode {Protocol::Plain, 1}, Mode {Protocol::Blowfish, 1}),
    [](const auto& info) {
        return QStringLiteral("%1Type%2")
            .arg(info.param.transport == Protocol::Plain ? QStringLiteral("Plain")
                                                         : QStringLiteral("Blowfish"))
            .arg(info.param.connectionType)
            .toStdString();
    });

class TransferBodyLoopsFaultTest : public TransferBodyLoopsTest
{ };

TEST_F(TransferBodyLoopsFaultTest, PackageOfSeveralDropsAnUnreadableFileAndSendsTheRest)
{
    Open(Protocol::Plain);
    ConnectMain();
    auto items = SendItems({Pattern(1, 10), Pattern(2, 20), Pattern(3, 30)});
    QFile::remove(items[1].localPath);
    manager.SendFiles(items, 1, 0, login, 1, temp.path(), info, {});
    EXPECT_EQ(items[0].done, 1);
    EXPECT_EQ(items[1].done, 0);
    EXPECT_EQ(items[2].done, 1);
    const auto received = Received();
    EXPECT_EQ(received.count(items[1].rowIndex), 0u);
    EXPECT_EQ(received.at(items[2].rowIndex), Pattern(3, 30));
    std::lock_guard lock(sink.mutex);
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0].result, 19000);
    EXPECT_TRUE(sink.lines[0].message.startsWith(QStringLiteral("Sending s1 : ")))
        << sink.lines[0].message.toStdString();
}

TEST_F(TransferBodyLoopsFaultTest, LineEndsAreConvertedOnlyWhenAskedAndForTextFiles)
{
    Open(Protocol::Plain);
    ConnectMain();
    const QByteArray crlf("a\r\nb\r\n");
    auto items = Offer({crlf, crlf, crlf});
    items[0].eolStyle = 2;
    items[0].fileTypeFlag = 1;
    items[1].eolStyle = 2; // binary: kept byte for byte
    Receive(items, 1, 1);
    EXPECT_EQ(ReadAll(items[0].localPath), QByteArray("a\nb\n"));
    EXPECT_EQ(ReadAll(items[1].localPath), crlf);
    EXPECT_EQ(ReadAll(items[2].localPath), crlf);

    auto again = Offer({crlf});
    again[0].eolStyle = 2;
    again[0].fileTypeFlag = 1;
    Receive(again, 1, 0); // line-end flag off
    EXPECT_EQ(ReadAll(again[0].localPath), crlf);
}

TEST_F(TransferBodyLoopsFaultTest, ProgressCountsFinishedPackagesInTheCallersRange)
{
    Open(Protocol::Plain);
    auto items = Offer(std::vector<QByteArray>(12, Pattern(3, 10000)));
    // One worker, one file per package: the second package waits, with the first one counted.
    Server().InjectFault(testserver::Fault::DelayReply(81, 0));
    Server().InjectFault(testserver::Fault::DelayReply(81, 500));
    manager.SetProgressRange(10, 50);
    Receive(items, 0);
    for (const auto& item : items)
        EXPECT_EQ(item.done, 1) << item.statusText.toStdString();
    std::lock_guard lock(sink.mutex);
    ASSERT_FALSE(sink.percents.empty());
    for (size_t i = 0; i < sink.percents.size(); ++i) {
        EXPECT_GE(sink.percents[i], 10);
        EXPECT_LE(sink.percents[i], 60);
        if (i > 0) {
            EXPECT_GE(sink.percents[i], sink.percents[i - 1]);
        }
    }
    // 1/12 of the bytes done while the second body is held back: 10 + 8% of 50.
    EXPECT_NE(std::find(sink.percents.begin(), sink.percents.end(), 14), sink.percents.end());
}

TEST_F(TransferBodyLoopsFaultTest, BigFilesTravelAsDeltasAgainstTheOtherSidesCopy)
{
    Open(Protocol::Plain);
    ConnectMain();
    QByteArray older = Pattern(21, 700000);
    QByteArray newer = older;
    newer.replace(300000, 5, "12345");
    auto items = Offer({newer});
    WriteFile(items[0].localPath, older);
    manager.ReceiveFiles(items, 1, 1, login, 1, temp.path(), info, 0, 1);
    EXPECT_EQ(items[0].done, 1) << items[0].statusText.toStdString();
    EXPECT_EQ(ReadAll(items[0].localPath), newer);

    // Sending: the server builds on the body it offered under the item's server text.
    auto sending = SendItems({newer}, QStringLiteral("d"));
    Server().EditRepository(
        [&](testserver::Repository& repo) { sending[0].serverText = repo.OfferBody(login, older); });
    manager.SendFiles(sending, 1, 1, login, 1, temp.path(), info, {});
    EXPECT_EQ(sending[0].done, 1) << sending[0].statusText.toStdString();
    EXPECT_EQ(Received().at(sending[0].rowIndex), newer);
    ExpectNoTempFiles();
}

TEST_F(TransferBodyLoopsFaultTest, BodyCutByTheServerFailsThePackageAndKeepsTheOldFile)
{
    Open(Protocol::Plain);
    ConnectMain();
    auto items = Offer({Pattern(5, 200000)});
    WriteFile(items[0].localPath, "old copy");
    Server().InjectFault(testserver::Fault::CloseAfter(81, 40000));
    Receive(items, 0);
    EXPECT_EQ(items[0].done, 0);
    EXPECT_NE(items[0].statusText, QStringLiteral("Completed"));
    EXPECT_EQ(ReadAll(items[0].localPath), QByteArray("old copy"));
    EXPECT_FALSE(mainSocket.IsOpen());
    std::lock_guard lock(sink.mutex);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].result, 19000);
    ExpectNoTempFiles();
}

// A package body shorter than its rows announce is not split into files: the bytes of one file
// would end up in another, reported done.
TEST_F(TransferBodyLoopsFaultTest, ShortPackageBodyLeavesEveryFileAsItWas)
{
    Open(Protocol::Plain);
    ConnectMain();
    auto items = Offer({Pattern(31, 100), Pattern(32, 50)});
    items[0].size += 10;
    WriteFile(items[0].localPath, "old first");
    WriteFile(items[1].localPath, "old second");
    Receive(items, 1);
    EXPECT_EQ(items[0].done, 0);
    EXPECT_NE(items[0].statusText, QStringLiteral("Completed"));
    EXPECT_EQ(ReadAll(items[0].localPath), QByteArray("old first"));
    EXPECT_EQ(ReadAll(items[1].localPath), QByteArray("old second"));
    ExpectNoTempFiles();
}

TEST_F(TransferBodyLoopsFaultTest, CancelDuringTheBodyEndsTheJobWithoutOutput)
{
    Open(Protocol::Plain);
    std::vector<QByteArray> bodies(12, Pattern(9, 5000));
    auto items = Offer(bodies);
    Server().InjectFault(testserver::Fault::DelayReply(81, 3000));
    const auto before = BodyRequests();
    std::thread canceller([&]() {
        // Cancelled while the server holds back its answer to the body request.
        EXPECT_TRUE(WaitUntil([&] { return BodyRequests() > before; }));
        cancel.SetCancel();
    });
    Receive(items, 0);
    canceller.join();
    for (const auto& item : items) {
        EXPECT_EQ(item.done, 0);
        EXPECT_FALSE(QFile::exists(item.localPath));
    }
    EXPECT_EQ(items[0].statusText, QStringLiteral("Canceled"));
    std::lock_guard lock(sink.mutex);
    EXPECT_TRUE(sink.lines.empty());
    cancel.ClearCancel();
    ExpectNoTempFiles();
}

namespace {

// Whether the server had been asked for the second package when the first file took its name.
std::function<bool()> g_secondPackageAsked;
std::atomic<int> g_askedBeforeFirstName {-1};

void NoteFirstName(CReceivedFileBatch::SyncStep step, const QString&)
{
    if (step != CReceivedFileBatch::SyncStep::Renamed || g_askedBeforeFirstName.load() != -1)
        return;
    // The request may still be on its way: the server reads it once it has sent the first body.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool asked = g_secondPackageAsked();
    while (!asked && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        asked = g_secondPackageAsked();
    }
    g_askedBeforeFirstName = asked ? 1 : 0;
}

std::atomic<CCancelable*> g_cancelAtFirstName {nullptr};

void CancelAtFirstName(CReceivedFileBatch::SyncStep step, const QString&)
{
    if (step != CReceivedFileBatch::SyncStep::Renamed)
        return;
    if (CCancelable* cancel = g_cancelAtFirstName.exchange(nullptr))
        cancel->SetCancel();
}

} // namespace

// The next package is asked for as soon as the body of the current one is in, so the server sends it
// while the current one's files are written; the files arrive as before.
TEST_F(TransferBodyLoopsFaultTest, TheNextPackageIsAskedForWhileTheCurrentOneIsWritten)
{
    Open(Protocol::Plain);
    ConnectMain();
    const std::vector<QByteArray> bodies {Pattern(1, 3000), Pattern(2, 4000)};
    auto items = Offer(bodies); // a local connection: a package for each file
    const auto before = BodyRequests();
    g_secondPackageAsked = [&] { return BodyRequests() >= before + 2; };
    g_askedBeforeFirstName = -1;
    CReceivedFileBatch::SetSyncObserverForTesting(&NoteFirstName);
    Receive(items, 0);
    CReceivedFileBatch::SetSyncObserverForTesting(nullptr);
    g_secondPackageAsked = nullptr;
    EXPECT_EQ(g_askedBeforeFirstName.load(), 1);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].done, 1) << items[i].statusText.toStdString();
        EXPECT_EQ(ReadAll(items[i].localPath), bodies[i]);
    }
    EXPECT_EQ(BodyRequests(), before + 2);
    ExpectNoTempFiles();
}

// A cancel while a package is written, with the next one already asked for, ends the job after it:
// the package's files are in place, and the next one is dropped unwritten, its file kept as it was.
TEST_F(TransferBodyLoopsFaultTest, ACancelWhileAPackageIsWrittenEndsTheJobAfterIt)
{
    Open(Protocol::Plain);
    ConnectMain();
    const std::vector<QByteArray> bodies {Pattern(1, 3000), Pattern(2, 4000)};
    auto items = Offer(bodies); // a local connection: a package for each file, smallest first
    WriteFile(items[1].localPath, "old copy");
    g_cancelAtFirstName = &cancel;
    CReceivedFileBatch::SetSyncObserverForTesting(&CancelAtFirstName);
    Receive(items, 0);
    CReceivedFileBatch::SetSyncObserverForTesting(nullptr);
    EXPECT_EQ(g_cancelAtFirstName.exchange(nullptr), nullptr) << "no file took its name";
    cancel.ClearCancel();
    EXPECT_EQ(items[0].done, 1) << items[0].statusText.toStdString();
    EXPECT_EQ(ReadAll(items[0].localPath), bodies[0]);
    EXPECT_EQ(items[1].done, 0);
    EXPECT_EQ(items[1].statusText, QStringLiteral("Canceled"));
    EXPECT_EQ(ReadAll(items[1].localPath), QByteArray("old copy"));
    ExpectNoTempFiles();
}

std::atomic<uint64_t> g_memoryInUseAtRename {0};

void NoteMemoryInUse(CReceivedFileBatch::SyncStep step, const QString&)
{
    if (step == CReceivedFileBatch::SyncStep::Renamed)
        g_memoryInUseAtRename = std::max(g_memoryInUseAtRename.load(), GetMemoryInUse());
}

// A file marked to go to disk (a merge's version, which the merge program reads from there) reaches
// its place without the package passing through memory, plain or zipped, with its line ends converted
// or not; an unmarked one still passes through memory as the budget allows. The package is still
// held while its files take their names, so the memory in use then shows where it was received.
TEST_F(TransferBodyLoopsFaultTest, FilesMarkedForTheDiskNeverPassThroughMemory)
{
    Open(Protocol::Plain);
    ConnectMain();
    const MemoryBudgetScope budget(uint64_t(64) << 20);
    struct Case
    {
        const char* name;
        int connectionType;
        int lineEnd;
        bool onDisk;
        bool throughMemory; // the package takes the file layer's memory
    };
    const Case cases[] = {
        {"plain", 0, 0, true, false},
        {"plain, line ends converted", 0, 1, true, false},
        {"zipped", 1, 0, true, false},
        {"zipped, line ends converted", 1, 1, true, false},
        {"plain, unmarked", 0, 0, false, true},
    };
    const QByteArray body = QByteArray("line\r\n").repeated(40000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto items = Offer({body});
        items[0].onDisk = c.onDisk;
        items[0].eolStyle = 2;
        items[0].fileTypeFlag = 1;
        const uint64_t before = GetMemoryInUse();
        g_memoryInUseAtRename = 0;
        CReceivedFileBatch::SetSyncObserverForTesting(&NoteMemoryInUse);
        Receive(items, c.connectionType, c.lineEnd);
        CReceivedFileBatch::SetSyncObserverForTesting(nullptr);
        EXPECT_EQ(items[0].done, 1) << items[0].statusText.toStdString();
        EXPECT_EQ(ReadAll(items[0].localPath), c.lineEnd == 1 ? QByteArray("line\n").repeated(40000) : body);
        if (c.throughMemory)
            EXPECT_GT(g_memoryInUseAtRename.load(), before);
        else
            EXPECT_EQ(g_memoryInUseAtRename.load(), before);
        ExpectNoTempFiles();
    }
}

// A package that travels as a delta is asked for as one in its turn, also after a small file whose
// successor could otherwise have been asked for ahead, whole.
TEST_F(TransferBodyLoopsFaultTest, ABigFileAfterASmallOneInTheSameJobStillTravelsAsADelta)
{
    Open(Protocol::Plain);
    ConnectMain();
    const QByteArray older = Pattern(21, 700000);
    QByteArray newer = older;
    newer.replace(300000, 5, "12345");
    auto items = Offer({Pattern(1, 3000), newer});
    WriteFile(items[1].localPath, older);
    Server().ClearRecords();
    manager.ReceiveFiles(items, 1, 1, login, 1, temp.path(), info, 0, 1);
    EXPECT_EQ(items[0].done, 1) << items[0].statusText.toStdString();
    EXPECT_EQ(items[1].done, 1) << items[1].statusText.toStdString();
    EXPECT_EQ(ReadAll(items[0].localPath), Pattern(1, 3000));
    EXPECT_EQ(ReadAll(items[1].localPath), newer);
    EXPECT_EQ(manager.OpenConnectionCount(), 0) << "one job on the main connection";
    // Each body request's delta flag, in the order sent.
    std::vector<bool> deltas;
    for (const testserver::RecordedFrame& frame : Server().ReceivedFrames())
        if (frame.command == 81 && frame.body.size() >= 14)
            deltas.push_back(qFromBigEndian<int32_t>(frame.body.constData() + 10) != 0);
    EXPECT_EQ(deltas, (std::vector<bool> {false, true}));
    ExpectNoTempFiles();
}

// The request for the next package, sent while the current one is written, cannot go out: that
// package fails with the send's reason in its turn, and the current one arrives.
TEST_F(TransferBodyLoopsFaultTest, ANextPackageWhoseRequestCouldNotBeSentFailsWithTheSendsText)
{
    Open(Protocol::Plain);
    ConnectMain();
    const std::vector<QByteArray> bodies {Pattern(1, 3000), Pattern(2, 4000)};
    auto items = Offer(bodies); // a local connection: a package for each file
    WriteFile(items[1].localPath, "old copy");
    const auto before = BodyRequests();
    // The first body is held back until the connection no longer carries the client's requests.
    Server().InjectFault(testserver::Fault::DelayReply(81, 1000));
    std::thread closer([&] {
        EXPECT_TRUE(WaitUntil([&] { return BodyRequests() > before; }));
        ::shutdown(mainSocket.GetHandle(), SHUT_WR);
    });
    Receive(items, 0);
    closer.join();
    EXPECT_EQ(items[0].done, 1) << items[0].statusText.toStdString();
    EXPECT_EQ(ReadAll(items[0].localPath), bodies[0]);
    EXPECT_EQ(items[1].done, 0);
    EXPECT_TRUE(items[1].statusText.startsWith(QStringLiteral("Error at send()")))
        << items[1].statusText.toStdString();
    EXPECT_EQ(ReadAll(items[1].localPath), QByteArray("old copy"));
    EXPECT_EQ(BodyRequests(), before + 1);
    ExpectNoTempFiles();
}

// A file that takes a new file's name while its body arrives (the user saves one there) is never
// overwritten: the row fails and says so, and nothing of the received file is left behind.
TEST_F(TransferBodyLoopsFaultTest, ANameTakenWhileTheBodyArrivesIsLeftAsItIs)
{
    Open(Protocol::Plain);
    ConnectMain();
    auto items = Offer({Pattern(1, 3000), Pattern(2, 4000)});
    const QString taken = items[1].localPath;
    const QString takenAsResolved
        = QFileInfo(work.path()).canonicalFilePath() + u'/' + QFileInfo(taken).fileName();
    std::atomic<bool> saved {false};
    {
        const BeforeRenameHook hook([&](const QString&, const QString& to) {
            if (to == takenAsResolved && !saved.exchange(true))
                WriteFile(taken, "saved by the user meanwhile");
        });
        Receive(items, 0);
    }
    EXPECT_EQ(items[0].done, 1) << items[0].statusText.toStdString();
    EXPECT_EQ(ReadAll(items[0].localPath), Pattern(1, 3000));
    EXPECT_EQ(items[1].done, 0);
    const QString text
        = taken + QStringLiteral(" appeared while the file was received: it was left as it is");
    EXPECT_EQ(items[1].statusText, text);
    EXPECT_EQ(ReadAll(taken), QByteArray("saved by the user meanwhile"));
    {
        std::lock_guard lock(sink.mutex);
        const CRequestResult line {19000, items[1].progressText + QStringLiteral(" : ") + text};
        EXPECT_NE(std::find_if(sink.lines.begin(), sink.lines.end(),
                      [&](const CRequestResult& l) {
                          return l.result == line.result && l.message == line.message;
                      }),
            sink.lines.end());
    }
    ExpectNoTempFiles();
}

TEST(TransferBodyLoopsPlan, SplitsAPlanIntoPackages)
{
    EXPECT_EQ(CTransferBodyLoops::SplitPlan({0, 1, -1, 2, -1, 3}),
        (std::vector<std::vector<int>> {{0, 1}, {2}, {3}}));
    EXPECT_TRUE(CTransferBodyLoops::SplitPlan({}).empty());
}

} // namespace

namespace {

// A symbolic link at path pointing to target.
void Link(const QString& target, const QString& path)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

bool IsLink(const QString& path)
{
    struct stat st
    { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

mode_t ModeOf(const QString& path)
{
    struct stat st
    { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::mutex g_stepsLock;
std::vector<std::pair<CReceivedFileBatch::SyncStep, QString>> g_steps;

void RecordStep(CReceivedFileBatch::SyncStep step, const QString& path)
{
    std::lock_guard lock(g_stepsLock);
    g_steps.emplace_back(step, path);
}

std::atomic<int> g_syncfsCalls {0};

// Which received files the system was never asked to sync (through the temp copy before it was
// renamed into place, or through the file itself after), and whether their folder was synced after
// the last of them was renamed; empty when all were.
std::string UnsyncedFiles(
    const SyncRecorder& recorder, const CTransferReceiveItemArray& items, const QString& folder)
{
    const std::vector<SyncRecorder::Event> events = recorder.Events();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    std::string missing;
    size_t lastRename = 0;
    for (const CTransferReceiveItem& item : items) {
        const QString target = canonicalFolder + u'/' + QFileInfo(item.localPath).fileName();
        QStringList names {target};
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].kind == SyncRecorder::Event::Rename && events[i].to == target) {
                lastRename = std::max(lastRename, i);
                names << events[i].path;
            }
        }
        bool synced = false;
        for (const SyncRecorder::Event& e : events)
            synced = synced || (e.kind == SyncRecorder::Event::Sync && names.contains(e.path));
        if (!synced)
            missing += "never synced: " + target.toStdString() + "; ";
    }
    bool folderSynced = false;
    for (size_t i = lastRename + 1; i < events.size(); ++i)
        folderSynced = folderSynced
            || (events[i].kind == SyncRecorder::Event::Sync && events[i].path == canonicalFolder);
    if (!folderSynced)
        missing += "folder not synced after the last rename";
    return missing;
}

} // namespace

// Every syncfs() of this program passes here and is counted: a get must flush what it wrote, not
// every other program's unsynced data on the same file system.
extern "C" int syncfs(int fd)
{
    ++g_syncfsCalls;
    using Real = int (*)(int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "syncfs"));
    return real != nullptr ? real(fd) : 0;
}

// A link in the working folder is never written through, whether the body passes through memory or
// the disk: a link in place of a file is replaced by the new file and what it pointed to stays as it
// was (bytes and mode); a folder that is a link fails its file with a line and nothing is written
// where it points.
TEST_F(TransferBodyLoopsFaultTest, LinksInTheWorkingFolderAreReplacedNeverWrittenThrough)
{
    Open(Protocol::Plain);
    const MemoryBudgetScope restoreBudget;
    for (const uint64_t budget : {uint64_t(0), uint64_t(64) << 20}) {
        for (const int connectionType : {0, 1}) {
            ConnectMain();
            SCOPED_TRACE(QStringLiteral("budget %1, type %2").arg(budget).arg(connectionType).toStdString());
            SetMemoryBudgetLimit(budget);
            QTemporaryDir outside;
            const QString secret = outside.filePath(QStringLiteral("secret.txt"));
            WriteFile(secret, "outside");
            ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0444), 0);
            QDir(work.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(work.path()));

            auto items = Offer({Pattern(1, 3000), Pattern(2, 5000), Pattern(3, 4000)});
            Link(secret, items[0].localPath);
            Link(outside.path(), work.filePath(QStringLiteral("sub")));
            items[1].localPath = work.filePath(QStringLiteral("sub/f1.bin"));
            Receive(items, connectionType);

            EXPECT_EQ(items[0].done, 1) << items[0].statusText.toStdString();
            EXPECT_FALSE(IsLink(items[0].localPath));
            EXPECT_EQ(ReadAll(items[0].localPath), Pattern(1, 3000));
            EXPECT_EQ(ReadAll(secret), QByteArray("outside"));
            EXPECT_EQ(ModeOf(secret), mode_t(0444));

            EXPECT_EQ(items[1].done, 0);
            EXPECT_TRUE(items[1].statusText.contains(QStringLiteral("symbolic link")))
                << items[1].statusText.toStdString();
            EXPECT_FALSE(QFile::exists(outside.filePath(QStringLiteral("f1.bin"))));
            EXPECT_EQ(items[2].done, 1);
            EXPECT_EQ(ReadAll(items[2].localPath), Pattern(3, 4000));
            ExpectNoTempFiles();
        }
    }
}

// A file whose folder is a link fails alone, also as a package of its own ahead of others: its body
// has been read past, so the files after it on the same connection still arrive.
TEST_F(TransferBodyLoopsFaultTest, AFileThatCannotBeWrittenFailsAloneAheadOfOthers)
{
    Open(Protocol::Plain);
    ConnectMain();
    QTemporaryDir outside;
    // Local connections send one file per package, smallest first: the refused file goes first.
    auto items = Offer({Pattern(1, 1000), Pattern(2, 5000), Pattern(3, 4000)});
    Link(outside.path(), work.filePath(QStringLiteral("sub")));
    items[0].localPath = work.filePath(QStringLiteral("sub/f0.bin"));
    Receive(items, 0);

    EXPECT_EQ(items[0].done, 0);
    EXPECT_TRUE(items[0].statusText.contains(QStringLiteral("symbolic link")))
        << items[0].statusText.toStdString();
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    for (size_t i = 1; i < items.size(); ++i) {
        EXPECT_EQ(items[i].done, 1) << items[i].statusText.toStdString();
        EXPECT_EQ(ReadAll(items[i].localPath), Pattern(int(i) + 1, i == 1 ? 5000 : 4000));
    }
    ExpectNoTempFiles();
}

// Where step is among the recorded steps, or their count when it is not.
size_t StepPosition(CReceivedFileBatch::SyncStep step, const QString& path)
{
    const auto found = std::find(g_steps.begin(), g_steps.end(), std::pair(step, path));
    return static_cast<size_t>(found - g_steps.begin());
}

// A file that replaces one on disk is synced before its rename, so a crash leaves the old file or the
// new one whole; files new to the disk are synced once they have their names, in the background from
// the job's end, and their folder once, after them. The file system as a whole is never synced (a get
// used to end with syncfs).
TEST_F(TransferBodyLoopsFaultTest, ReplacedFilesAreSyncedBeforeTheirRenameNewOnesWhenTheJobEnds)
{
    using Step = CReceivedFileBatch::SyncStep;
    Open(Protocol::Plain);
    ConnectMain();
    auto items = Offer({Pattern(1, 3000), Pattern(2, 4000), Pattern(3, 5000)});
    WriteFile(items[1].localPath, "old version");
    ASSERT_EQ(::chmod(QFile::encodeName(items[1].localPath).constData(), 0640), 0);
    g_steps.clear();
    g_syncfsCalls = 0;
    CReceivedFileBatch::SetSyncObserverForTesting(&RecordStep);
    std::optional<SyncRecorder> recorder(std::in_place);
    Receive(items, 0);
    CReceivedFileBatch::SetSyncObserverForTesting(nullptr);
    for (const auto& item : items)
        ASSERT_EQ(item.done, 1) << item.statusText.toStdString();
    EXPECT_EQ(ModeOf(items[1].localPath), mode_t(0640 | S_IWUSR));

    std::vector<std::pair<Step, QString>> expected = {
        {Step::Renamed, items[0].localPath},
        {Step::FileSynced, items[1].localPath},
        {Step::Renamed, items[1].localPath},
        {Step::Renamed, items[2].localPath},
        {Step::FileSynced, items[0].localPath},
        {Step::FileSynced, items[2].localPath},
        {Step::FolderSynced, work.path()},
    };
    // The new files are synced on threads of their own, in either order.
    std::vector<std::pair<Step, QString>> steps = g_steps;
    std::sort(steps.begin(), steps.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(steps, expected);
    EXPECT_LT(
        StepPosition(Step::FileSynced, items[1].localPath), StepPosition(Step::Renamed, items[1].localPath));
    for (const size_t fresh : {size_t(0), size_t(2)})
        EXPECT_LT(StepPosition(Step::Renamed, items[fresh].localPath),
            StepPosition(Step::FileSynced, items[fresh].localPath));
    EXPECT_EQ(g_steps.back(), std::pair(Step::FolderSynced, work.path()));
    EXPECT_EQ(g_syncfsCalls.load(), 0);
    // The steps reported above are what the batch says it did; these are the calls the system saw.
    EXPECT_EQ(UnsyncedFiles(*recorder, items, work.path()), "");

    // Threaded, each worker with its batch: still no syncfs, and the folder all of them wrote into
    // is synced once, after the last of them.
    recorder.emplace();
    g_steps.clear();
    CReceivedFileBatch::SetSyncObserverForTesting(&RecordStep);
    auto many = Offer(std::vector<QByteArray>(12, Pattern(4, 200000)));
    Receive(many, 1);
    CReceivedFileBatch::SetSyncObserverForTesting(nullptr);
    for (const auto& item : many)
        ASSERT_EQ(item.done, 1) << item.statusText.toStdString();
    EXPECT_GE(manager.OpenConnectionCount(), 2);
    EXPECT_EQ(g_syncfsCalls.load(), 0);
    EXPECT_EQ(UnsyncedFiles(*recorder, many, work.path()), "");
    const std::pair<Step, QString> folderSynced {Step::FolderSynced, work.path()};
    EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), folderSynced), 1);
    EXPECT_EQ(g_steps.back(), folderSynced);
}

// On a disk that fails its writes, a received file whose sync or close fails, or whose folder's sync
// fails, did not reach the disk: its row fails with an error line instead of reading done. A new file
// whose close failed after it took its name leaves the name as it was.
TEST_F(TransferBodyLoopsFaultTest, AFileOrFolderThatDidNotReachTheDiskFailsItsRow)
{
    Open(Protocol::Plain);
    ConnectMain();
    auto items = Offer({Pattern(1, 3000), Pattern(2, 4000), Pattern(3, 5000), Pattern(4, 6000)});
    const QString sub = work.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(sub));
    items[2].localPath = sub + QStringLiteral("/f2.bin");
    {
        const FailingDiskWrites disk({items[0].localPath, sub}, {items[1].localPath}, EIO);
        Receive(items, 0);
        EXPECT_EQ(disk.Failed(), 3);
    }
    const QString lost = QStringLiteral(" did not reach the disk: Input/output error");
    const QString texts[] = {items[0].localPath + lost, items[1].localPath + lost,
        QStringLiteral("The folder ") + sub + lost, QStringLiteral("Completed")};
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].done, i == 3 ? 1 : 0);
        EXPECT_EQ(items[i].statusText, texts[i]);
        std::lock_guard lock(sink.mutex);
        const auto line = std::find_if(sink.lines.begin(), sink.lines.end(), [&](const CRequestResult& l) {
            return l.message == items[i].progressText + QStringLiteral(" : ") + texts[i];
        });
        ASSERT_NE(line, sink.lines.end());
        EXPECT_EQ(line->result, i == 3 ? 0 : 19000);
    }
    EXPECT_FALSE(QFile::exists(items[1].localPath));
    EXPECT_EQ(ReadAll(items[3].localPath), Pattern(4, 6000));
    ExpectNoTempFiles();
}

// Receives made durable together (a get in batches): each returns with its files in place, and
// nothing waits for the disk until the deferral ends; then every file of every receive is synced,
// and their folder once, after all of them.
TEST_F(TransferBodyLoopsFaultTest, DeferredReceivesAreAllOnDiskWhenTheDeferralEnds)
{
    using Step = CReceivedFileBatch::SyncStep;
    Open(Protocol::Plain);
    ConnectMain();
    auto first = Offer(std::vector<QByteArray>(12, Pattern(5, 20000)));
    std::optional<SyncRecorder> recorder(std::in_place);
    g_steps.clear();
    CReceivedFileBatch::SetSyncObserverForTesting(&RecordStep);
    CTransferReceiveItemArray second;
    {
        const CDurabilityDeferral deferral(manager);
        Receive(first, 1);
        {
            std::lock_guard lock(g_stepsLock);
            EXPECT_EQ(std::count_if(g_steps.begin(), g_steps.end(),
                          [](const auto& step) { return step.first == Step::FolderSynced; }),
                0);
        }
        second = Offer(std::vector<QByteArray>(12, Pattern(6, 30000)));
        for (auto& item : second)
            item.localPath = work.filePath(QStringLiteral("second-") + QFileInfo(item.localPath).fileName());
        Receive(second, 1);
    }
    CReceivedFileBatch::SetSyncObserverForTesting(nullptr);
    for (const auto* items : {&first, &second})
        for (const auto& item : *items)
            ASSERT_EQ(item.done, 1) << item.statusText.toStdString();
    EXPECT_EQ(UnsyncedFiles(*recorder, first, work.path()), "");
    EXPECT_EQ(UnsyncedFiles(*recorder, second, work.path()), "");
    const std::pair<Step, QString> folderSynced {Step::FolderSynced, work.path()};
    EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), folderSynced), 1);
    EXPECT_EQ(g_steps.back(), folderSynced);
    EXPECT_EQ(std::count_if(g_steps.begin(), g_steps.end(),
                  [](const auto& step) { return step.first == Step::FileSynced; }),
        24);
}

// The first file received into a folder sweeps the client's own leftovers of killed writes there:
// regular files with its temp names that no live writer holds, at once where the file system keeps
// locks; work files of writers that hold them only while writing once they are old; a held one,
// other files and links stay.
TEST_F(TransferBodyLoopsFaultTest, LeftoversOfKilledWritesAreSweptWhenTheFolderIsWrittenAgain)
{
    Open(Protocol::Plain);
    ConnectMain();
    AgedEntries aged;
    const auto Age = [&aged](const QString& path, int hours) { ASSERT_TRUE(aged.AgeHours(path, hours)); };
    QTemporaryDir outside;
    const QString outsideOld
        = outside.filePath(QStringLiteral("~_~_~_getfilekvFT1200000123456789abcdefB5V9T~_.tmp"));
    WriteFile(outsideOld, "not ours to remove");
    Age(outsideOld, 3);
    struct Planted
    {
        const char* name;
        int hoursOld;
        bool swept;
        bool anotherUsers = false; // owned by another user of a shared folder
    };
    WriteFile(work.filePath(QStringLiteral("kept.txt")), "user file");
    const Planted planted[] = {
        {"~_~_~_getfilekvFT1200000123456789abcdefB5V9T~_.tmp", 3, true},
        {".kept.txt.~4fzyo8k2m1qz.tmp", 3, true}, // a replacement of kept.txt
        {".new.bin.~3w5e11264sgsf.tmp", 3, true}, // a received file's own temp file
        // Young, and held by no writer: a killed one's.
        {"~_~_~_getfilekvFT130000fedcba9876543210B5V9T~_.tmp", 0, true},
        {".kept.txt.~3fzyo8k2m1qz.tmp", 0, true},
        {".new.bin.~2w5e11264sgsf.tmp", 0, true},
        // Young work files of writers that do not hold them from their making on: maybe in use.
        {"~_~_~_eolconvertkvFT130000fedcba9876543211B5V9T~_.tmp", 0, false},
        {"~_~_~_keywordskvFT130000fedcba9876543212B5V9T~_.tmp", 0, false},
        {"~_~_~_eolconvertkvFT120000fedcba9876543213B5V9T~_.tmp", 3, true},
        {".gone.txt.~4fzyo8k2m1qz.tmp", 3, false}, // replaces nothing that is there
        {".notes.txt.tmp", 3, false},
        {"report.tmp", 3, false},
        // The user's own files that only look like the client's.
        {".notes.backup.tmp", 3, false},
        {".report.1700000000000.tmp", 3, false},
        {".draft.v2beta.tmp", 3, false},
        {"~_~_~_my scratch B5V9T~_.tmp", 3, false},
        {".kept.txt.~4fzyo8.tmp", 3, false},
        {".kept.txt.4fzyo8k2m1qz.tmp", 3, false}, // no marker: not a name the client writes
        // Beside their siblings, in the replacement's shape but without its marker.
        {".report.202312150930.tmp", 3, false},
        {".thesis.finalversion.tmp", 3, false},
        {".letter.savedcopy001.tmp", 3, false},
        {".notes.txt.backup202401.tmp", 3, false},
        {".new.bin.~4w5e11264sgsf.tmp", 3, false},
        {"~_~_~_getfilekvFT1200000123456789ABCDEFB5V9T~_.tmp", 3, false},
        // Another user's, in a folder without the sticky bit where this user could remove it.
        {"~_~_~_getfilekvFT120000aaaaaaaaaaaaaaaaB5V9T~_.tmp", 3, false, true},
        {".kept.txt.~5fzyo8k2m1qz.tmp", 3, false, true},
    };
    for (const char* name : {"notes", "report", "draft", "thesis", "letter", "notes.txt"})
        WriteFile(work.filePath(QString::fromLatin1(name)), "the user's");
    for (const Planted& p : planted) {
        const QString path = work.filePath(QString::fromLatin1(p.name));
        WriteFile(path, "leftover");
        if (p.anotherUsers)
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 54321, 54321), 0);
        Age(path, p.hoursOld);
    }
    const QString link = work.filePath(QStringLiteral("~_~_~_eolkvFT1200000123456789abcdeeB5V9T~_.tmp"));
    Link(outsideOld, link);
    Age(link, 3);

    // In the temp folder too: a killed transfer's young temp file goes, a live writer's stays.
    const QString tempLeftover
        = temp.filePath(QStringLiteral("~_~_~_getfilekvFT130000fedcba9876543214B5V9T~_.tmp"));
    WriteFile(tempLeftover, "leftover");
    CScopedTempFile tempInFlight(temp.path(), QStringLiteral("getfile"));
    // A live writer's, however young or old it looks.
    CScopedTempFile inFlight(work.path(), QStringLiteral("getfile"));
    CScopedTempFile oldInFlight(work.path(), QStringLiteral("getfile"));
    Age(oldInFlight.Path(), 3);

    auto items = Offer({Pattern(1, 3000)});
    Receive(items, 0);
    ASSERT_EQ(items[0].done, 1) << items[0].statusText.toStdString();
    for (const Planted& p : planted)
        EXPECT_EQ(QFile::exists(work.filePath(QString::fromLatin1(p.name))), !p.swept) << p.name;
    EXPECT_TRUE(QFile::exists(inFlight.Path()));
    EXPECT_TRUE(QFile::exists(oldInFlight.Path()));
    EXPECT_FALSE(QFile::exists(tempLeftover));
    EXPECT_TRUE(QFile::exists(tempInFlight.Path()));
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(ReadAll(outsideOld), QByteArray("not ours to remove"));
}

// A body of another size than the get announced says so (it said "Error creating local temp file.")
// and leaves the old file.
TEST_F(TransferBodyLoopsFaultTest, BodyOfTheWrongSizeSaysSo)
{
    Open(Protocol::Plain);
    ConnectMain();
    auto items = Offer({Pattern(1, 3000)});
    WriteFile(items[0].localPath, "old copy");
    items[0].size = 3005;
    Receive(items, 0);
    EXPECT_EQ(items[0].done, 0);
    EXPECT_EQ(items[0].statusText,
        QStringLiteral("The server sent a body of the wrong size (3000 bytes instead of 3005)"));
    EXPECT_EQ(ReadAll(items[0].localPath), QByteArray("old copy"));
    ExpectNoTempFiles();
}

// A received package file is read back only as the file it was written: a link put in its place
// (to a file that holds bytes of the right size) is not followed, and nothing reaches the targets.
TEST_F(TransferBodyLoopsFaultTest, APackageFileReplacedByALinkIsNotReadThroughIt)
{
    Open(Protocol::Plain);
    const QByteArray planted = Pattern(9, 2000);
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere.bin"));
    WriteFile(elsewhere, planted);
    const QString package
        = temp.filePath(QStringLiteral("~_~_~_getfilekvFT120000aaaaaaaaaaaaaaaaB5V9T~_.tmp"));
    Link(elsewhere, package);

    CTransferReceiveJob job;
    job.tempFolder = temp.path();
    CTransferReceiveItem item;
    item.localPath = work.filePath(QStringLiteral("target.bin"));
    item.size = uint64_t(planted.size());
    job.items.push_back(item);
    WriteFile(item.localPath, "old copy");
    CReceivedFileBatch batch;
    EXPECT_FALSE(CTransferBodyLoops::CopyOutPackage(job, job.items, package, {0}, batch));
    batch.Finish();
    EXPECT_EQ(ReadAll(item.localPath), QByteArray("old copy"));
}

// A package unpacked in memory to another size than announced fails alone among several: its file
// says so and keeps its old copy, the connection stays in step and the packages after it arrive.
TEST_F(TransferBodyLoopsFaultTest, AWrongSizeBodyAmongSeveralPackagesFailsAlone)
{
    Open(Protocol::Plain);
    ConnectMain();
    // Zipped and serial (on the main connection), each file above the big-file size its own package,
    // smallest first: the wrong one goes first and two follow it on the same connection.
    const std::vector<QByteArray> bodies {Pattern(1, 560000), Pattern(2, 530000), Pattern(3, 600000)};
    auto items = Offer(bodies);
    for (const auto& item : items)
        WriteFile(item.localPath, "old copy");
    items[1].size = 530005;
    Receive(items, 1);
    EXPECT_EQ(items[1].done, 0);
    EXPECT_EQ(items[1].statusText,
        QStringLiteral("The server sent a body of the wrong size (530000 bytes instead of 530005)"));
    EXPECT_EQ(ReadAll(items[1].localPath), QByteArray("old copy"));
    for (const size_t i : {size_t(0), size_t(2)}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].done, 1) << items[i].statusText.toStdString();
        EXPECT_EQ(ReadAll(items[i].localPath), bodies[i]);
    }
    EXPECT_TRUE(mainSocket.IsOpen());
    ExpectNoTempFiles();
}

// A body longer than its files were announced says so for each file of its package (it said "Error
// unzipping file: ZIP file structure invalid", and the file after it "Error creating local temp
// file."), keeps their old copies, and leaves the connection in step: the packages after it, and
// the next get, arrive whole.
TEST_F(TransferBodyLoopsFaultTest, ABodyLongerThanAnnouncedSaysSoAndSparesTheFilesAfterIt)
{
    Open(Protocol::Plain);
    ConnectMain();
    struct Case
    {
        int connectionType;
        std::vector<bool> done; // plain: one file per package; zipped: one package of all three
        QString text;
    };
    const Case cases[] = {
        {0, {false, true, true},
            QStringLiteral("The server sent more bytes than announced (3000 bytes instead of 2999)")},
        {1, {false, false, false},
            QStringLiteral("The server sent more bytes than announced (7500 bytes instead of 7499)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectionType);
        const std::vector<QByteArray> bodies {Pattern(1, 3000), Pattern(2, 4000), Pattern(3, 500)};
        auto items = Offer(bodies);
        items[0].size -= 1;
        for (const auto& item : items)
            WriteFile(item.localPath, "old copy");
        Receive(items, c.connectionType);
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[i].done, c.done[i] ? 1 : 0);
            EXPECT_EQ(items[i].statusText, c.done[i] ? QStringLiteral("Completed") : c.text);
            EXPECT_EQ(ReadAll(items[i].localPath), c.done[i] ? bodies[i] : QByteArray("old copy"));
        }
        EXPECT_TRUE(mainSocket.IsOpen());

        auto honest = Offer({Pattern(4, 2000)});
        Receive(honest, c.connectionType);
        EXPECT_EQ(honest[0].done, 1) << honest[0].statusText.toStdString();
        EXPECT_EQ(ReadAll(honest[0].localPath), Pattern(4, 2000));
        ExpectNoTempFiles();
    }
}

namespace {

// A cancel while the first of two zipped packages unpacks ends the job there as cancelled, as a
// cancel during a body does; it was taken for an archive that does not unpack, and the job went on
// to the next package. No package is written: every file keeps its old copy. On one connection the
// packages are asked for one after another, so the second is never asked for; spread over several
// connections both may already be on their way, and the second is dropped unwritten.
TEST_F(TransferBodyLoopsFaultTest, ACancelWhileAPackageUnpacksEndsTheJobThere)
{
    Open(Protocol::Plain);
    ConnectMain();
    struct Case
    {
        const char* name;
        int sizes[2]; // each above the big-file size: a package of its own
        long maxRequests;
    };
    const Case cases[] = {
        {"serial, on the main connection", {530000, 560000}, 1},
        {"threaded, a connection each", {1100000, 1200000}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bodies that deflate, so that the server packs rather than stores them.
        auto items = Offer({QByteArray(c.sizes[0], 'a'), QByteArray(c.sizes[1], 'b')});
        for (const auto& item : items)
            WriteFile(item.localPath, "old copy");
        const long before = BodyRequests();
        {
            const InflateHook unpacking([this] { cancel.SetCancel(); });
            Receive(items, 1);
            ASSERT_TRUE(unpacking.Fired()) << "no package was unpacked";
        }
        EXPECT_LE(BodyRequests() - before, c.maxRequests) << "a package was asked for after the cancel";
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[i].done, 0);
            EXPECT_EQ(items[i].statusText.toStdString(), "Canceled");
            EXPECT_EQ(ReadAll(items[i].localPath), QByteArray("old copy"));
        }
        {
            std::lock_guard lock(sink.mutex);
            EXPECT_TRUE(sink.lines.empty());
        }
        cancel.ClearCancel();
        ExpectNoTempFiles();
    }
}

} // namespace

namespace {

// The received package files in this folder are cut short to this many bytes when the first file
// of a package takes its name.
QString g_packagesToCut;
qint64 g_cutTo = 0;

void CutPackageAtFirstName(CReceivedFileBatch::SyncStep step, const QString&)
{
    if (step != CReceivedFileBatch::SyncStep::Renamed || g_packagesToCut.isEmpty())
        return;
    for (const QFileInfo& file : QDir(g_packagesToCut).entryInfoList(QDir::Files | QDir::Hidden))
        if (file.fileName().contains(QStringLiteral("getfile")))
            QFile::resize(file.filePath(), g_cutTo);
    g_packagesToCut.clear();
}

// No file keeps the text its job gave it when it was prepared ("Error creating local temp file."):
// a package that cannot be cut into its files, and a send that a cancel or a dropped connection
// stops, name the reason for each file they did not write or send, and for each file of the packages
// after it, which never travel.
TEST_F(TransferBodyLoopsFaultTest, EveryFileNotMovedSaysWhy)
{
    Open(Protocol::Plain);
    ConnectMain();
    const QString done = QStringLiteral("Completed");
    const QString ended = QStringLiteral(
        "The received package ended before this file was read whole: the file was not written");
    const auto texts = [](const auto& items) {
        std::vector<QString> all;
        for (const auto& item : items)
            all.push_back(item.done == 1 ? QStringLiteral("done: ") + item.statusText : item.statusText);
        return all;
    };
    const QString linkedPackage = temp.filePath(QStringLiteral("~_~_~_getfilekvFT1_link~_.tmp"));
    const QString notRead
        = QStringLiteral("The system cannot find the path specified File: ") + linkedPackage;
    const QString dropped = QStringLiteral("Socket is closed by server");
    struct Case
    {
        const char* name;
        std::function<std::vector<QString>()> run;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"the package file ends while it is cut into files",
            [&] {
                // Three small files travel in one package, on the disk; the big one in the next.
                auto items
                    = Offer({Pattern(1, 1000), Pattern(2, 2000), Pattern(3, 3000), Pattern(4, 1100000)});
                for (auto& item : items)
                    item.onDisk = true;
                g_packagesToCut = temp.path();
                g_cutTo = 1000;
                CReceivedFileBatch::SetSyncObserverForTesting(&CutPackageAtFirstName);
                Receive(items, 1);
                CReceivedFileBatch::SetSyncObserverForTesting(nullptr);
                EXPECT_TRUE(g_packagesToCut.isEmpty()) << "no file took its name";
                EXPECT_EQ(ReadAll(items[0].localPath), Pattern(1, 1000));
                for (size_t i = 1; i < items.size(); ++i)
                    EXPECT_FALSE(QFile::exists(items[i].localPath)) << i;
                return texts(items);
            },
            {QStringLiteral("done: ") + done, ended, ended, ended}},
        {"the package file cannot be read",
            [&] {
                // A link in its place, to bytes of the right size, is not followed.
                WriteFile(temp.filePath(QStringLiteral("elsewhere.bin")), Pattern(3, 30));
                Link(temp.filePath(QStringLiteral("elsewhere.bin")), linkedPackage);
                CTransferReceiveJob job;
                job.tempFolder = temp.path();
                job.items = Offer({Pattern(1, 10), Pattern(2, 20)});
                for (auto& item : job.items)
                    item.statusText = QStringLiteral("Error creating local temp file.");
                CReceivedFileBatch batch;
                EXPECT_FALSE(
                    CTransferBodyLoops::CopyOutPackage(job, job.items, linkedPackage, {0, 1}, batch));
                batch.Finish();
                QFile::remove(linkedPackage);
                return texts(job.items);
            },
            {notRead, notRead}},
        {"a send cancelled before its first package",
            [&] {
                auto items = SendItems({Pattern(1, 10), Pattern(2, 20), Pattern(3, 30)});
                cancel.SetCancel();
                manager.SendFiles(items, 1, 0, login, 0, temp.path(), info, {});
                cancel.ClearCancel();
                return texts(items);
            },
            {QStringLiteral("Canceled"), QStringLiteral("Canceled"), QStringLiteral("Canceled")}},
        {"a send whose connection drops with the first package",
            [&] {
                auto items = SendItems({Pattern(1, 10), Pattern(2, 20), Pattern(3, 30)});
                Server().InjectFault(testserver::Fault::CloseAfter(80, 0));
                manager.SendFiles(items, 1, 0, login, 0, temp.path(), info, {});
                Server().ClearFaults();
                return texts(items);
            },
            {dropped, dropped, dropped}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QString> got = c.run();
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].toStdString(), c.expected[i].toStdString()) << i;
        ExpectNoTempFiles();
        if (!mainSocket.IsOpen())
            ConnectMain();
    }
}

} // namespace
