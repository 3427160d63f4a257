#include "transfer/transfer_body_loops.h"

#include "connection/cancelable_socket.h"
#include "connection/file_transfer_manager.h"
#include "connection/file_transfer_worker.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "transfer/body_exchanger.h"
#include "workspace/eol_converter.h"

#include <QDir>
#include <QFileInfo>

#include <new>

namespace {

constexpr int32_t ReceiveBodiesCommand = 81;
constexpr int64_t CopyBlockSize = 65536;
constexpr int32_t ErrorLine = 19000;

const QString CompletedText = QStringLiteral("Completed");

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
        lines.push_back(
            {item.done != 0 ? 0 : ErrorLine, item.progressText + QStringLiteral(" : ") + item.statusText});
    }
    manager.PostMessages(lines);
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

// Puts a remembered attribute set back on a target; failures leave it as it is.
void RestoreAttributes(const QString& path, uint32_t attributes)
{
    try {
        SetLocalFileAttributes(path, attributes);
    } catch (const CKVException&) { }
}

enum class CopyOutcome { Done, ItemFailed, SourceEnded };

// Copies the next item.size bytes of source into a temp file beside the target, converts its line
// ends when asked and renames it over the target.
CopyOutcome CopyOutItem(const CTransferReceiveJob& job, CTransferReceiveItem& item, CLocalFile& source,
    std::vector<char>& buffer, bool several)
{
    const uint64_t start = source.GetPosition();
    const QString target = item.localPath;
    if (!IsSafeTarget(target)) {
        item.done = 0;
        item.statusText = QStringLiteral("Invalid local path: %1").arg(target);
        source.Seek(static_cast<int64_t>(start + item.size), CLocalFile::begin);
        return CopyOutcome::ItemFailed;
    }
    uint32_t remembered = FILE_ATTRIBUTE_READONLY;
    bool targetExists = true;
    try {
        remembered = GetLocalFileAttributes(target);
        SetLocalFileAttributes(target, FILE_ATTRIBUTE_NORMAL);
    } catch (const CKVException&) {
        targetExists = CheckFileExistsNoThrow(target);
    }
    const QString partPath = CBodyExchanger::MakeTempPath(QFileInfo(target).path(), QStringLiteral("recv"));
    bool ended = false;
    const QString memoryText = several ? QStringLiteral("Error receiving file")
                                       : QStringLiteral("Out of memory when receiving file");
    const bool ok = GuardFileLayer(item.statusText, memoryText, [&]() {
        CLocalFile part;
        OpenLocalFile(
            partPath, CLocalFile::modeCreate | CLocalFile::modeWrite | CLocalFile::shareDenyWrite, part);
        uint64_t left = item.size;
        while (left > 0) {
            const int64_t want = static_cast<int64_t>(std::min<uint64_t>(left, CopyBlockSize));
            const int64_t got = source.Read(buffer.data(), want);
            if (got <= 0) {
                ended = true;
                part.Close();
                return;
            }
            part.Write(buffer.data(), got);
            left -= static_cast<uint64_t>(got);
        }
        part.Close();
        if (job.lineEndFlag == 1 && item.eolStyle != 0 && item.fileTypeFlag != 0)
            CEolConverter(job.tempFolder).Convert(partPath, partPath, item.eolStyle);
        MoveLocalFileReplace(partPath, target);
        if (job.flushFlag == 1) {
            FlushMemoryFile(target);
            ReleaseMemoryFileNoThrow(target);
            if (several && targetExists)
                RestoreAttributes(target, remembered);
        }
    });
    if (ok && !ended) {
        item.done = 1;
        item.statusText = CompletedText;
        return CopyOutcome::Done;
    }
    DeleteLocalFileNoThrow(partPath);
    if (targetExists)
        RestoreAttributes(target, remembered);
    if (ended)
        return CopyOutcome::SourceEnded;
    item.done = 0;
    source.Seek(static_cast<int64_t>(start + item.size), CLocalFile::begin);
    return CopyOutcome::ItemFailed;
}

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

bool CTransferBodyLoops::CopyOutPackage(const CTransferReceiveJob& job, CTransferReceiveItemArray& items,
    const QString& tempPath, const std::vector<int>& package)
{
    try {
        CLocalFile source;
        OpenLocalFile(tempPath, CLocalFile::modeRead | CLocalFile::shareDenyWrite, source);
        if (source.GetLength() != SizeOf(items, package))
            return false;
        std::vector<char> buffer(static_cast<size_t>(CopyBlockSize));
        const bool several = package.size() > 1;
        for (int position : package) {
            const CopyOutcome outcome
                = CopyOutItem(job, items[static_cast<size_t>(position)], source, buffer, several);
            if (outcome == CopyOutcome::SourceEnded || (outcome == CopyOutcome::ItemFailed && !several))
                return false;
        }
        return true;
    } catch (const CKVException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CTransferBodyLoops::ReceivePackages(
    CFileTransferWorker& worker, CTransferReceiveJob& job, const std::vector<int>& plan)
{
    CFileTransferManager& manager = *worker.GetManager();
    CTransferJobConnection& connection = job.connection;
    const auto failPackage = [&](const std::vector<int>& package, const QString& text) {
        EndJob(worker, connection);
        for (int position : package)
            job.items[static_cast<size_t>(position)].statusText = text;
        PostItemLines(manager, job.items, package);
    };
    uint64_t base = 0;
    for (const std::vector<int>& package : SplitPlan(plan)) {
        const uint64_t unit = SizeOf(job.items, package);
        worker.SetUnitSize(unit);
        worker.SetBase(base);
        if (connection.socket == nullptr || connection.readBuffer == nullptr
            || connection.sendBuffer == nullptr) {
            failPackage(package, QStringLiteral("Error connecting to server"));
            return;
        }
        const CTransferReceiveItem& first = job.items[static_cast<size_t>(package.front())];
        const bool delta = job.deltaFlag != 0 && package.size() == 1 && first.size >= job.bigFileThreshold;
        QString statusText;
        if (!worker.CheckTransportResult(
                *connection.socket, SendReceiveRequest(job, package, delta), statusText)) {
            failPackage(package, statusText);
            return;
        }

        const QString tempPath = CBodyExchanger::MakeTempPath(job.tempFolder, QStringLiteral("getfile"));
        CBodyExchanger exchanger;
        exchanger.SetPercentReceiver([&worker](int percent) { worker.ReportPercent(percent); });
        exchanger.SetExpectedSize(unit);
        uint64_t received = 0;
        uint64_t sent = 0;
        const int rc = exchanger.ReceiveBody(tempPath, *connection.socket, *connection.readBuffer,
            *connection.sendBuffer, job.tempFolder, received, sent, statusText, job.zipFlag, delta ? 1 : 0,
            delta ? first.localPath : QString());
        if (rc != 0) {
            DeleteLocalFileNoThrow(tempPath);
            failPackage(package, statusText);
            return;
        }
        const bool copied = CopyOutPackage(job, job.items, tempPath, package);
        DeleteLocalFileNoThrow(tempPath);
        if (!copied) {
            EndJob(worker, connection);
            PostItemLines(manager, job.items, package);
            return;
        }
        manager.SetSlotProgress(base + unit, worker.GetSlotIndex());
        base += unit;
        PostItemLines(manager, job.items, package);
    }
}
