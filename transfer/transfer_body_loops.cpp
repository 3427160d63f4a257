#include "transfer/transfer_body_loops.h"

#include "connection/cancelable_socket.h"
#include "connection/file_transfer_manager.h"
#include "connection/file_transfer_worker.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "foundation/completed_message.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "transfer/body_exchanger.h"
#include "transfer/file_streamer.h"
#include "transfer/leftover_sweep.h"
#include "transfer/received_file_batch.h"
#include "transfer/scoped_temp_file.h"
#include "workspace/eol_converter.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include <sys/stat.h>

namespace {

constexpr int32_t ReceiveBodiesCommand = 81;
constexpr int64_t CopyBlockSize = 65536;
constexpr int32_t ErrorLine = 19000;
// Zipped packages up to this size are received and unpacked in memory.
constexpr uint64_t MemoryPackageLimit = 16 * 1024 * 1024;
// The job's own temp files are read back only as the files they were written: never through a link
// put in their place. They are read once, so one on disk is read from there, not copied into memory.
constexpr uint32_t kOpenTempForReading = CLocalFile::modeRead | CLocalFile::shareDenyWrite
    | CLocalFile::modeNoFollow | CLocalFile::modeReadThrough;

// The file layer's text for a failure of one target, or the given text when memory ran out.
template<class Body> bool GuardFileLayer(QString& statusText, const QString& memoryText, Body body)
{
    try {
        body();
        return true;
    } catch (const CKVException& e) {
        statusText = e.GetErrorMessage();
    } catch (const std::bad_alloc&) {
        statusText = memoryText;
    }
    return false;
}

// Local paths come from the caller, built from server names: a target must be an absolute path with
// no "." or ".." component, so that it cannot leave the folder it was joined under.
bool IsSafeTarget(const QString& path)
{
    return path.startsWith(u'/') && QDir::cleanPath(path) == path && !path.contains(QChar(0));
}

// A package goes to disk when one of its files is to (CTransferReceiveItem::onDisk).
bool GoesToDisk(const CTransferReceiveItemArray& items, const std::vector<int>& package)
{
    return std::any_of(package.begin(), package.end(),
        [&](int position) { return items[static_cast<size_t>(position)].onDisk; });
}

uint64_t SizeOf(const CTransferReceiveItemArray& items, const std::vector<int>& package)
{
    uint64_t sum = 0;
    for (int position : package)
        sum += items[static_cast<size_t>(position)].size;
    return sum;
}

void PostItemLines(
    CFileTransferManager& manager, const CTransferReceiveItemArray& items, const std::vector<int>& package)
{
    CRequestResultArray lines;
    for (int position : package) {
        const CTransferReceiveItem& item = items[static_cast<size_t>(position)];
        if (!item.quiet)
            lines.push_back({item.done != 0 ? 0 : ErrorLine,
                item.progressText + QStringLiteral(" : ") + item.statusText});
    }
    if (!lines.empty())
        manager.PostMessages(lines);
}

// Why a package could not be cut into its files: its last file, never written, says so (a file
// before it may have failed alone, for a reason of its own).
QString PackageFailureText(const CTransferReceiveItemArray& items, const std::vector<int>& package)
{
    return items[static_cast<size_t>(package.back())].statusText;
}

// After a failed exchange: the connection is dropped and the whole job counts as done.
void EndJob(CFileTransferWorker& worker, CTransferJobConnection& connection)
{
    if (connection.socket != nullptr)
        connection.socket->Close();
    worker.SetUnitSize(worker.GetJobTotal());
    worker.SetBase(0);
    worker.ReportPercent(100);
}

int SendReceiveRequest(CTransferReceiveJob& job, const std::vector<int>& package, bool delta)
{
    CSocketSendBuffer& out = *job.connection.sendBuffer;
    out.Reset();
    int rc = CTransferBodyLoops::WriteRequestHead(out, ReceiveBodiesCommand, job.zipFlag, delta,
        job.connectionInfo.userName, job.loginValue, package.size());
    const auto write = [&rc](int next) {
        if (rc == TransportResult::Completed)
            rc = next;
    };
    for (int position : package) {
        const CTransferReceiveItem& item = job.items[static_cast<size_t>(position)];
        write(out.WriteInt32(item.rowIndex));
        write(out.WriteString(item.bodyName));
    }
    if (rc != TransportResult::Completed)
        return rc;
    return out.FinishAndSendMessage(*job.connection.socket);
}

QString WrongSizeText(uint64_t size, uint64_t expected)
{
    if (size > expected)
        return QStringLiteral("The server sent more bytes than announced (%1 bytes instead of %2)")
            .arg(size)
            .arg(expected);
    return QStringLiteral("The server sent a body of the wrong size (%1 bytes instead of %2)")
        .arg(size)
        .arg(expected);
}

// Whether the received package file holds exactly the bytes its files were announced with; if not,
// statusText says so.
bool HoldsPackageSize(const QString& path, uint64_t expected, QString& statusText)
{
    uint64_t size = 0;
    if (!GuardFileLayer(statusText, QStringLiteral("Out of memory"), [&] {
            CLocalFile file;
            OpenLocalFile(path, kOpenTempForReading, file);
            size = file.GetLength();
        }))
        return false;
    if (size == expected)
        return true;
    statusText = WrongSizeText(size, expected);
    return false;
}

enum class CopyOutcome { Done, ItemFailed, SourceEnded };

// Copies up to size bytes of source into out; false when source ends first.
// A package body held in memory, read like the package file.
class CBytesSource
{
public:
    explicit CBytesSource(const QByteArray& bytes)
        : m_bytes(bytes)
    { }
    int64_t Read(void* buffer, int64_t count)
    {
        const int64_t n = std::min<int64_t>(count, int64_t(m_bytes.size()) - m_position);
        if (n > 0)
            std::memcpy(buffer, m_bytes.constData() + m_position, size_t(n));
        m_position += std::max<int64_t>(n, 0);
        return n;
    }
    uint64_t GetPosition() const { return uint64_t(m_position); }
    int64_t Seek(int64_t offset, int /*origin: always from the start*/)
    {
        m_position = std::clamp<int64_t>(offset, 0, m_bytes.size());
        return m_position;
    }
    uint64_t GetLength() const { return uint64_t(m_bytes.size()); }

private:
    const QByteArray& m_bytes;
    int64_t m_position = 0;
};

template<class Source, class Sink>
bool CopyBytes(Source& source, uint64_t size, std::vector<char>& buffer, Sink sink)
{
    for (uint64_t left = size; left > 0;) {
        const int64_t want = static_cast<int64_t>(std::min<uint64_t>(left, CopyBlockSize));
        const int64_t got = source.Read(buffer.data(), want);
        if (got <= 0)
            return false;
        sink(buffer.data(), got);
        left -= static_cast<uint64_t>(got);
    }
    return true;
}

// The item's bytes with their line ends converted, staged in the job's temp folder; false when
// source ends first.
template<class Source>
bool CopyConverted(const CTransferReceiveJob& job, const CTransferReceiveItem& item, Source& source,
    std::vector<char>& buffer, CReceivedFileBatch::CFile& out)
{
    CScopedTempFile staged(job.tempFolder, QStringLiteral("eol"));
    {
        CLocalFile part;
        OpenLocalFile(staged.Path(),
            CLocalFile::modeCreate | CLocalFile::modeWrite | CLocalFile::shareDenyWrite
                | CLocalFile::modeNoFollow | (item.onDisk ? CLocalFile::modeOnDisk : 0),
            part);
        if (!CopyBytes(
                source, item.size, buffer, [&](const char* bytes, int64_t n) { part.Write(bytes, n); }))
            return false;
        part.Close();
    }
    CEolConverter converter(job.tempFolder);
    converter.SetFilesOnDisk(item.onDisk);
    converter.Convert(staged.Path(), staged.Path(), item.eolStyle);
    CLocalFile converted;
    OpenLocalFile(staged.Path(), kOpenTempForReading, converted);
    CopyBytes(
        converted, converted.GetLength(), buffer, [&](const char* bytes, int64_t n) { out.Write(bytes, n); });
    return true;
}

// Copies the next item.size bytes of source into a temp file beside the target, converts its line
// ends when asked and renames it over the target.
template<class Source>
CopyOutcome CopyOutItem(const CTransferReceiveJob& job, CTransferReceiveItem& item, Source& source,
    std::vector<char>& buffer, bool several, CReceivedFileBatch& batch)
{
    const uint64_t start = source.GetPosition();
    const QString target = item.localPath;
    if (!IsSafeTarget(target)) {
        item.done = 0;
        item.statusText = QStringLiteral("Invalid local path: %1").arg(target);
        source.Seek(static_cast<int64_t>(start + item.size), CLocalFile::begin);
        return CopyOutcome::ItemFailed;
    }
    const bool convert = job.lineEndFlag == 1 && item.eolStyle != 0 && item.fileTypeFlag != 0;
    bool ended = false;
    const QString memoryText = several ? QStringLiteral("Error receiving file")
                                       : QStringLiteral("Out of memory when receiving file");
    const bool ok = GuardFileLayer(item.statusText, memoryText, [&]() {
        CReceivedFileBatch::CFile out(batch, target, item.stamp);
        if (convert)
            ended = !CopyConverted(job, item, source, buffer, out);
        else
            ended = !CopyBytes(
                source, item.size, buffer, [&](const char* bytes, int64_t n) { out.Write(bytes, n); });
        if (!ended)
            item.stampedTime = out.Commit(several);
    });
    if (ok && !ended) {
        item.done = 1;
        item.statusText = CompletedMessage();
        return CopyOutcome::Done;
    }
    if (ended)
        return CopyOutcome::SourceEnded;
    item.done = 0;
    source.Seek(static_cast<int64_t>(start + item.size), CLocalFile::begin);
    return CopyOutcome::ItemFailed;
}

// Whether path names a symbolic link (which a delta must not read as the old version of the file).
bool IsSymbolicLink(const QString& path)
{
    struct stat st
    { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The receive requests of one job's packages. Each package is asked for once, and travels as a delta
// when it was asked for as one. The package after the current one may be asked for while the current one is
// written out, so that the server sends it meanwhile; a package that travels as a delta is asked for in its
// turn, as its exchange goes back and forth.
class CPackageRequests
{
public:
    CPackageRequests(
        CFileTransferWorker& worker, CTransferReceiveJob& job, const std::vector<std::vector<int>>& packages)
        : m_worker(worker)
        , m_job(job)
        , m_packages(packages)
    { }

    // Asks for the package unless it was asked for ahead (never as a delta); delta says whether it
    // was asked for as one. False (the connection closed, statusText saying why) when its request
    // could not be sent, now or ahead of its turn.
    bool AskInTurn(size_t index, bool& delta, QString& statusText)
    {
        if (index < m_asked) {
            delta = false;
            statusText = m_aheadFailure;
            return !m_aheadFailed;
        }
        delta = TravelsAsDelta(index);
        return Send(index, delta, statusText);
    }

    // Asks for the package after index, when there is one and it travels whole. Called once the body
    // of index has arrived whole, so the connection is in step.
    void AskAhead(size_t index)
    {
        const size_t next = index + 1;
        if (next >= m_packages.size() || TravelsAsDelta(next))
            return;
        m_aheadFailed = !Send(next, false, m_aheadFailure);
    }

private:
    bool TravelsAsDelta(size_t index) const
    {
        const CTransferReceiveItem& first = m_job.items[static_cast<size_t>(m_packages[index].front())];
        return m_job.deltaFlag != 0 && m_packages[index].size() == 1 && first.size >= m_job.bigFileThreshold
            && !IsSymbolicLink(first.localPath);
    }

    bool Send(size_t index, bool delta, QString& statusText)
    {
        m_asked = index + 1;
        return m_worker.CheckTransportResult(
            *m_job.connection.socket, SendReceiveRequest(m_job, m_packages[index], delta), statusText);
    }

    CFileTransferWorker& m_worker;
    CTransferReceiveJob& m_job;
    const std::vector<std::vector<int>>& m_packages;
    size_t m_asked = 0; // the packages before this one were asked for
    bool m_aheadFailed = false;
    QString m_aheadFailure;
};

} // namespace

int CTransferBodyLoops::WriteRequestHead(CSocketSendBuffer& out, int32_t command, int zipFlag, bool delta,
    const QString& userName, int32_t loginValue, size_t fileCount)
{
    int rc = out.WriteInt32(command);
    const auto write = [&rc](int next) {
        if (rc == TransportResult::Completed)
            rc = next;
    };
    write(out.WriteByte(0));
    write(out.WriteByte(0));
    write(out.WriteBool(zipFlag != 0));
    write(out.WriteBool(delta));
    write(out.WriteString(userName));
    write(out.WriteInt32(loginValue));
    write(out.WriteInt32(static_cast<int32_t>(fileCount)));
    return rc;
}

std::vector<std::vector<int>> CTransferBodyLoops::SplitPlan(const std::vector<int>& plan)
{
    std::vector<std::vector<int>> packages;
    std::vector<int> current;
    for (int position : plan) {
        if (position >= 0) {
            current.push_back(position);
            continue;
        }
        if (!current.empty())
            packages.push_back(std::move(current));
        current.clear();
    }
    if (!current.empty())
        packages.push_back(std::move(current));
    return packages;
}

namespace {

const QString PackageEndedText
    = QStringLiteral("The received package ended before this file was read whole: the file was not written");
const QString PackageMemoryText = QStringLiteral("Out of memory when receiving file");

// The package's files from position first on were not written, for the reason text gives.
void FailUnwritten(
    CTransferReceiveItemArray& items, const std::vector<int>& package, size_t first, const QString& text)
{
    for (size_t k = first; k < package.size(); ++k) {
        CTransferReceiveItem& item = items[static_cast<size_t>(package[k])];
        item.done = 0;
        item.statusText = text;
    }
}

// Cuts the package body in source into its items' targets; false when it does not hold the package's
// sizes, ends early or cannot be read: each of its files not written then says why.
template<class Source>
bool CopyOutFrom(const CTransferReceiveJob& job, CTransferReceiveItemArray& items, Source& source,
    const std::vector<int>& package, CReceivedFileBatch& batch)
{
    size_t next = 0; // the package's files before this one are written, or failed alone
    bool whole = false;
    QString failure;
    GuardFileLayer(failure, PackageMemoryText, [&] {
        const uint64_t expected = SizeOf(items, package);
        if (source.GetLength() != expected) {
            failure = WrongSizeText(source.GetLength(), expected);
            return;
        }
        std::vector<char> buffer(static_cast<size_t>(CopyBlockSize));
        const bool several = package.size() > 1;
        // A target that cannot be written (its folder a link, no room, no right) fails alone: its
        // bytes have been read past, so the stream stays in step for the next file and package.
        for (; next < package.size(); ++next) {
            const CopyOutcome outcome
                = CopyOutItem(job, items[static_cast<size_t>(package[next])], source, buffer, several, batch);
            if (outcome == CopyOutcome::SourceEnded) {
                failure = PackageEndedText;
                return;
            }
        }
        whole = true;
    });
    if (!whole)
        FailUnwritten(items, package, next, failure);
    return whole;
}

} // namespace

bool CTransferBodyLoops::CopyOutPackage(const CTransferReceiveJob& job, CTransferReceiveItemArray& items,
    const QString& tempPath, const std::vector<int>& package, CReceivedFileBatch& batch)
{
    CLocalFile source;
    QString failure;
    if (!GuardFileLayer(
            failure, PackageMemoryText, [&] { OpenLocalFile(tempPath, kOpenTempForReading, source); })) {
        FailUnwritten(items, package, 0, failure);
        return false;
    }
    return CopyOutFrom(job, items, source, package, batch);
}

bool CTransferBodyLoops::CopyOutPackage(const CTransferReceiveJob& job, CTransferReceiveItemArray& items,
    const QByteArray& body, const std::vector<int>& package, CReceivedFileBatch& batch)
{
    CBytesSource source(body);
    return CopyOutFrom(job, items, source, package, batch);
}

CUnsyncedEntryArray CTransferBodyLoops::MakeReceivedFilesDurable(const std::set<QString>& moreFolders)
{
    m_receivedFolders.Add(moreFolders);
    m_newFiles.Drain();
    CUnsyncedEntryArray unsynced = m_newFiles.TakeUnsynced();
    for (CUnsyncedEntry& folder : m_receivedFolders.Sync())
        unsynced.push_back(std::move(folder));
    return unsynced;
}

void CTransferBodyLoops::ReceivePackages(
    CFileTransferWorker& worker, CTransferReceiveJob& job, const std::vector<int>& plan)
{
    CFileTransferManager& manager = *worker.GetManager();
    CTransferJobConnection& connection = job.connection;
    const std::vector<std::vector<int>> packages = SplitPlan(plan);
    size_t current = 0;
    // The packages after a failed one never travel: each of their files is named with the same text.
    const auto failRest = [&](const QString& text) {
        for (size_t later = current + 1; later < packages.size(); ++later) {
            for (int position : packages[later])
                job.items[static_cast<size_t>(position)].statusText = text;
            PostItemLines(manager, job.items, packages[later]);
        }
    };
    const auto failPackage = [&](const std::vector<int>& package, const QString& text) {
        EndJob(worker, connection);
        for (int position : package)
            job.items[static_cast<size_t>(position)].statusText = text;
        PostItemLines(manager, job.items, package);
        failRest(text);
    };
    const auto refusePackage = [&](const std::vector<int>& package, const QString& text) {
        for (int position : package)
            job.items[static_cast<size_t>(position)].statusText = text;
        PostItemLines(manager, job.items, package);
    };
    LeftoverSweep::SweepFolder(job.tempFolder);
    // The job's new files are synced in the background from its end on, the folders that name them
    // once for all jobs, when the receive's files are made durable (MakeReceivedFilesDurable).
    CReceivedFileBatch batch(&m_receivedFolders, &m_newFiles);
    QByteArray archiveBytes;
    QByteArray packageBytes;
    CPackageRequests requests(worker, job, packages);
    uint64_t base = 0;
    for (; current < packages.size(); ++current) {
        const std::vector<int>& package = packages[current];
        const uint64_t unit = SizeOf(job.items, package);
        worker.SetUnitSize(unit);
        worker.SetBase(base);
        if (connection.socket == nullptr || connection.readBuffer == nullptr
            || connection.sendBuffer == nullptr) {
            failPackage(package, QStringLiteral("Error connecting to server"));
            return;
        }
        QString statusText;
        bool delta = false;
        if (!requests.AskInTurn(current, delta, statusText)) {
            failPackage(package, statusText);
            return;
        }
        const CTransferReceiveItem& first = job.items[static_cast<size_t>(package.front())];

        CBodyExchanger exchanger;
        exchanger.SetPercentReceiver([&worker](int percent) { worker.ReportPercent(percent); });
        exchanger.SetExpectedSize(unit);
        const bool onDisk = GoesToDisk(job.items, package);
        exchanger.SetReceiveOnDisk(onDisk);
        uint64_t received = 0;
        uint64_t sent = 0;
        // A zipped package of ordinary size is received and unpacked in memory, in blocks kept from
        // one package to the next, and written out once into its files.
        const bool inMemory = job.zipFlag == 1 && !delta && unit <= MemoryPackageLimit && !onDisk;
        std::optional<CScopedTempFile> packageFile;
        if (!inMemory && !GuardFileLayer(statusText, QStringLiteral("Out of memory"), [&] {
                packageFile.emplace(job.tempFolder, QStringLiteral("getfile"));
            })) {
            failPackage(package, statusText);
            return;
        }
        int rc = 0;
        if (inMemory) {
            rc = exchanger.ReceiveZippedBytes(
                archiveBytes, packageBytes, *connection.socket, *connection.readBuffer, received, statusText);
            if (rc == 0 && uint64_t(packageBytes.size()) != unit) {
                statusText = WrongSizeText(uint64_t(packageBytes.size()), unit);
                rc = StreamResult::BodyRefused;
            }
        } else {
            rc = exchanger.ReceiveBody(packageFile->Path(), *connection.socket, *connection.readBuffer,
                *connection.sendBuffer, job.tempFolder, received, sent, statusText, job.zipFlag,
                delta ? 1 : 0, delta ? first.localPath : QString());
            if (rc == 0 && !HoldsPackageSize(packageFile->Path(), unit, statusText))
                rc = StreamResult::BodyRefused;
        }
        // A body that arrived whole but cannot be used fails its package alone: the connection is in
        // step for the next one.
        if (rc == StreamResult::BodyRefused) {
            packageFile.reset();
            refusePackage(package, statusText);
            manager.SetSlotProgress(base + unit, worker.GetSlotIndex());
            base += unit;
            continue;
        }
        if (rc != 0) {
            failPackage(package, statusText);
            return;
        }
        requests.AskAhead(current);
        const bool copied = inMemory ? CopyOutPackage(job, job.items, packageBytes, package, batch)
                                     : CopyOutPackage(job, job.items, packageFile->Path(), package, batch);
        packageFile.reset();
        if (!copied) {
            EndJob(worker, connection);
            PostItemLines(manager, job.items, package);
            failRest(PackageFailureText(job.items, package));
            return;
        }
        manager.SetSlotProgress(base + unit, worker.GetSlotIndex());
        base += unit;
        PostItemLines(manager, job.items, package);
    }
}
