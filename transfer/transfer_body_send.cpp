// The send half of the body loops: command 80, the body of each package and the server's verdicts.
#include "connection/cancelable_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/file_transfer_manager.h"
#include "connection/file_transfer_worker.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "foundation/completed_message.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/md5_digest.h"
#include "transfer/body_exchanger.h"
#include "transfer/leftover_sweep.h"
#include "transfer/scoped_temp_file.h"
#include "transfer/transfer_body_loops.h"
#include "workspace/keyword_expander.h"

#include <new>
#include <optional>

namespace {

constexpr int32_t SendBodiesCommand = 80;
// Files pass through one buffer of this size, so memory use does not grow with the file. A file of
// 150000 bytes goes through as 65536, 65536 and 18928 bytes when each read fills its block.
constexpr int64_t CopyBlockSize = 65536;
constexpr int32_t ErrorLine = 19000;

const QString TempFileErrorText = QStringLiteral("Error creating local temp file.");
const QString OutOfMemoryText = QStringLiteral("Out of memory");

QString LineText(const CTransferSendItem& item)
{
    return item.progressText + QStringLiteral(" : ") + item.statusText;
}

// Builds one line per file in package order, with code 0 for a file that is done and ErrorLine for
// one that is not. It reads done and statusText as they stand, so both must be final before the
// call.
void PostLines(
    CFileTransferManager& manager, const CTransferSendItemArray& items, const std::vector<int>& package)
{
    CRequestResultArray lines;
    for (int position : package) {
        const CTransferSendItem& item = items[static_cast<size_t>(position)];
        lines.push_back({item.done != 0 ? 0 : ErrorLine, LineText(item)});
    }
    manager.PostMessages(lines);
}

void SetAll(CTransferSendItemArray& items, const std::vector<int>& package, const QString& text)
{
    for (int position : package) {
        items[static_cast<size_t>(position)].done = 0;
        items[static_cast<size_t>(position)].statusText = text;
    }
}

// Opens one file for its package: its length, and (while the caller reads it) its time and keyword
// flag. The digest is taken from the bytes as they are read, so that it matches what is sent.
void OpenSource(CTransferSendItem& item, CLocalFile& file, uint64_t& length, const QStringList& keywordList)
{
    const uint32_t noFollow = item.noFollow ? CLocalFile::modeNoFollow : 0;
    OpenLocalFile(item.localPath, CLocalFile::modeRead | CLocalFile::shareDenyWrite | noFollow, file);
    // The length at opening is the one the request announces. BuildPackageFile compares it with
    // the bytes it then copies.
    length = file.GetLength();
    item.fileTime = GetLocalFileTime(item.localPath);
    // Cleared first, so that a file whose extension is not listed ends with 0 and is not scanned
    // at all.
    item.textFlag = 0;
    if (HasListedExtension(item.localPath, keywordList) != 0)
        item.textFlag = CKeywordExpander().HasKeywords(item.localPath) ? 1 : 0;
}

// Reads one file of a one-file package: length, digest, time and keyword flag. False with the
// failure's text in the item.
bool ReadOneFile(CTransferSendItem& item, uint64_t& length, const QStringList& keywordList)
{
    // Success returns from inside the try block. Either exception sets its text and falls through
    // to the shared failure exit below, so done is 1 only when every step went through.
    try {
        {
            CLocalFile file;
            OpenSource(item, file, length, keywordList);
            CMD5Digest digest;
            std::vector<char> buffer(static_cast<size_t>(CopyBlockSize));
            digest.Init();
            for (int64_t got = file.Read(buffer.data(), CopyBlockSize); got > 0;
                 got = file.Read(buffer.data(), CopyBlockSize))
                digest.Update(buffer.data(), static_cast<size_t>(got));
            // The digest goes straight into the item. After a failure further up the item still
            // holds its former digest, so it counts only when this method returns true.
            digest.Final(item.digest);
            file.Close();
        }
        item.done = 1;
        item.statusText = CompletedMessage();
        return true;
    } catch (const CKVException& e) {
        item.statusText = e.GetErrorMessage();
    } catch (const std::bad_alloc&) {
        item.statusText = OutOfMemoryText;
    }
    item.done = 0;
    return false;
}

// Needs sizes parallel to package: sizes[i] is the length of the file at package[i]. The caller
// must have checked the socket and the send buffer for null, as both are dereferenced here.
int SendRequest(
    CTransferSendJob& job, const std::vector<int>& package, const std::vector<uint64_t>& sizes, bool delta)
{
    CSocketSendBuffer& out = *job.connection.sendBuffer;
    out.Reset();
    int rc = CTransferBodyLoops::WriteRequestHead(out, SendBodiesCommand, job.zipFlag, delta,
        job.connectionInfo.userName, job.loginValue, package.size());
    // Keeps the first failure: once rc is not Completed, later results are ignored. The writes
    // themselves are still called, but the message is not sent.
    const auto write = [&rc](int next) {
        if (rc == TransportResult::Completed)
            rc = next;
    };
    for (size_t i = 0; i < package.size(); ++i) {
        const CTransferSendItem& item = job.items[static_cast<size_t>(package[i])];
        // Three fields per file, in package order: row, length, text. The verdicts come back
        // without any file identifier, so this order is what ties each of them to its file.
        write(out.WriteInt32(item.rowIndex));
        write(out.WriteInt64(static_cast<int64_t>(sizes[i])));
        write(out.WriteString(item.serverText));
    }
    if (rc != TransportResult::Completed)
        return rc;
    return out.FinishAndSendMessage(*job.connection.socket);
}

// The server's verdict on each file of the package, in package order.
int ReceiveVerdicts(CTransferSendJob& job, const std::vector<int>& package, QString& statusText)
{
    CSocketReadBuffer& in = *job.connection.readBuffer;
    const int rc = in.ReceiveMessage(*job.connection.socket);
    if (rc != TransportResult::Completed) {
        statusText = job.connection.socket->GetResultText(rc);
        return rc;
    }
    try {
        // All verdicts are read before one is applied. If the message ends after the second of
        // three, no item is changed, and the caller can give the whole package one failure text.
        std::vector<std::pair<bool, QString>> verdicts;
        for (size_t i = 0; i < package.size(); ++i) {
            // Read into a variable first: as two arguments of one call, the flag and the text
            // could be read in either order.
            const bool done = in.ReadBool();
            verdicts.emplace_back(done, in.ReadString());
        }
        for (size_t i = 0; i < package.size(); ++i) {
            CTransferSendItem& item = job.items[static_cast<size_t>(package[i])];
            item.done = verdicts[i].first ? 1 : 0;
            item.statusText = verdicts[i].second;
        }
    } catch (const CCancelableSocketBufferException& e) {
        // An unreadable answer is reported like a broken connection, so SendPackages ends the job
        // instead of going on with a stream that may be out of step.
        statusText = e.GetErrorMessage();
        return TransportResult::SocketError;
    }
    return TransportResult::Completed;
}

} // namespace

// Source is rewound, but target is written from its current position, so several files can be
// joined by repeated calls. After false, target may already hold part of source. Neither file is
// closed here.
bool CTransferBodyLoops::CopyFileBody(CLocalFile& source, CLocalFile& target)
{
    try {
        source.SeekToBegin();
        std::vector<char> buffer(static_cast<size_t>(CopyBlockSize));
        for (int64_t got = source.Read(buffer.data(), CopyBlockSize); got > 0;
             got = source.Read(buffer.data(), CopyBlockSize))
            target.Write(buffer.data(), got);
        return true;
    } catch (const CKVException&) {
    } catch (const std::bad_alloc&) { }
    return false;
}

bool CTransferBodyLoops::BuildPackageFile(const QString& tempPath, CTransferSendItemArray& items,
    std::vector<int>& package, std::vector<uint64_t>& sizes, CRequestResultArray& lines,
    const QStringList& keywordList)
{
    // Every file starts as failed with the general text. An early return then leaves no item
    // unset, and a file dropped later needs just its own text.
    SetAll(items, package, TempFileErrorText);
    sizes.clear();
    lines.clear();
    try {
        // A failure here is ignored because the open below decides whether the temp file can be
        // written.
        SetLocalFileAttributes(tempPath, FILE_ATTRIBUTE_NORMAL);
    } catch (const CKVException&) { }
    CLocalFile target;
    try {
        OpenLocalFile(tempPath,
            CLocalFile::modeCreate | CLocalFile::modeWrite | CLocalFile::shareDenyWrite
                | CLocalFile::modeNoFollow,
            target);
    } catch (const CKVException&) {
        return false;
    }
    std::vector<int> kept;
    std::vector<char> buffer(static_cast<size_t>(CopyBlockSize));
    for (int position : package) {
        CTransferSendItem& item = items[static_cast<size_t>(position)];
        CLocalFile source;
        uint64_t length = 0;
        try {
            // A file that fails here has added nothing to target, so it can be left out alone and
            // the others still line up with their sizes.
            OpenSource(item, source, length, keywordList);
        } catch (const CKVException& e) {
            item.statusText = e.GetErrorMessage();
            lines.push_back({ErrorLine, LineText(item)});
            continue;
        } catch (const std::bad_alloc&) {
            item.statusText = OutOfMemoryText;
            lines.push_back({ErrorLine, LineText(item)});
            continue;
        }
        // One pass over the file: the digest is of exactly the bytes appended.
        bool appended = true;
        uint64_t copied = 0;
        try {
            CMD5Digest digest;
            digest.Init();
            for (int64_t got = source.Read(buffer.data(), CopyBlockSize); got > 0;
                 got = source.Read(buffer.data(), CopyBlockSize)) {
                digest.Update(buffer.data(), static_cast<size_t>(got));
                target.Write(buffer.data(), got);
                copied += static_cast<uint64_t>(got);
            }
            digest.Final(item.digest);
            source.Close();
        } catch (const CKVException&) {
            appended = false;
        } catch (const std::bad_alloc&) {
            appended = false;
        }
        // The package is cut apart by the announced lengths, so one file a byte short would shift
        // all that follow it. With lengths 10 and 20, target must grow by exactly 30. Bytes
        // already appended are not taken back, so the whole package fails, including files already
        // marked done.
        if (!appended || copied != length) {
            SetAll(items, package, TempFileErrorText);
            try {
                target.Close();
            } catch (const CKVException&) { }
            return false;
        }
        item.done = 1;
        item.statusText = CompletedMessage();
        // Position and length are pushed together, which keeps sizes parallel to the package
        // handed back.
        kept.push_back(position);
        sizes.push_back(length);
    }
    try {
        // Closed explicitly inside a try block, since a write failure may show up only at closing.
        // The package must not be sent then.
        target.Close();
    } catch (const CKVException&) {
        SetAll(items, package, TempFileErrorText);
        return false;
    }
    package = kept;
    return true;
}

// Each package is prepared, announced, sent and answered before the next one starts. A file or
// temp file failure costs at most its own package, as nothing has been sent for it yet. A failed
// exchange ends the job.
void CTransferBodyLoops::SendPackages(
    CFileTransferWorker& worker, CTransferSendJob& job, const std::vector<int>& plan)
{
    CFileTransferManager& manager = *worker.GetManager();
    CTransferJobConnection& connection = job.connection;
    LeftoverSweep::SweepFolder(job.tempFolder);
    uint64_t base = 0;
    const std::vector<std::vector<int>> packages = SplitPlan(plan);
    for (size_t current = 0; current < packages.size(); ++current) {
        // A copy, because BuildPackageFile removes the files it could not open. SplitPlan yields
        // no empty package, so front() is valid here.
        std::vector<int> package = packages[current];
        uint64_t unit = 0;
        for (int position : package)
            unit += job.items[static_cast<size_t>(position)].size;
        worker.SetUnitSize(unit);
        worker.SetBase(base);
        // Counts the planned size, dropped files included, so the bases keep to the plan. After
        // packages of 300 and 500 bytes, base is 800.
        const auto countUnit = [&]() {
            manager.SetSlotProgress(base + unit, worker.GetSlotIndex());
            base += unit;
        };

        // A file that may not be reached through a link is read once, into the package file: sent by
        // its path again, it would follow a link put there since.
        const bool throughPackageFile
            = package.size() > 1 || job.items[static_cast<size_t>(package.front())].noFollow;
        // Kept for the failure paths below: when no package file can be made, the lines must name
        // every planned file, including those already dropped.
        const std::vector<int> planned = package;
        QString sourcePath;
        std::optional<CScopedTempFile> packageFile;
        std::vector<uint64_t> sizes;
        if (!throughPackageFile) {
            CTransferSendItem& item = job.items[static_cast<size_t>(package.front())];
            uint64_t length = 0;
            if (!ReadOneFile(item, length, job.keywordExtensions)) {
                manager.PostMessages({{ErrorLine, LineText(item)}});
                continue;
            }
            sizes.push_back(length);
            sourcePath = item.localPath;
        } else {
            CRequestResultArray dropped;
            try {
                packageFile.emplace(job.tempFolder, QStringLiteral("SendBig"));
            } catch (const CKVException&) {
                countUnit();
                PostLines(manager, job.items, planned);
                continue;
            }
            if (!BuildPackageFile(
                    packageFile->Path(), job.items, package, sizes, dropped, job.keywordExtensions)) {
                countUnit();
                PostLines(manager, job.items, planned);
                continue;
            }
            // Posted now because these files have left package, and the lines posted later cover
            // just the files still in it.
            if (!dropped.empty())
                manager.PostMessages(dropped);
            if (package.empty()) {
                countUnit();
                continue;
            }
            sourcePath = packageFile->Path();
        }

        // Judged after dropping, so a package planned with two files may still travel as a delta
        // when one is left. The size must exceed the threshold: at a threshold of 1000, a file of
        // 1000 bytes goes whole and one of 1001 as a delta.
        const bool delta = job.deltaFlag != 0 && package.size() == 1 && sizes.front() > job.bigFileThreshold;
        QString statusText;
        // From here each step runs only if the one before it succeeded, so statusText keeps the
        // reason of the step that failed.
        bool exchanged = connection.socket != nullptr && connection.readBuffer != nullptr
            && connection.sendBuffer != nullptr;
        if (!exchanged)
            statusText = QStringLiteral("Error connecting to server");
        if (exchanged)
            exchanged = worker.CheckTransportResult(
                *connection.socket, SendRequest(job, package, sizes, delta), statusText);
        if (exchanged) {
            CBodyExchanger exchanger;
            exchanger.SetPercentReceiver([&worker](int percent) { worker.ReportPercent(percent); });
            uint64_t received = 0;
            uint64_t sent = 0;
            exchanged = exchanger.SendBody(sourcePath, *connection.socket, *connection.readBuffer,
                            *connection.sendBuffer, job.tempFolder, received, sent, statusText, job.zipFlag,
                            delta ? 1 : 0)
                == 0;
        }
        if (exchanged)
            exchanged = ReceiveVerdicts(job, package, statusText) == TransportResult::Completed;
        // Both ways out below are done with the body, so the temp file goes before any line is
        // posted or the next package builds its own.
        packageFile.reset();
        // After a broken exchange the position in the stream is unknown, so the connection is
        // closed instead of reused. With the unit set to the job's total and the base to 0, 100
        // percent stands for the whole job.
        if (!exchanged) {
            if (connection.socket != nullptr)
                connection.socket->Close();
            worker.SetUnitSize(worker.GetJobTotal());
            worker.SetBase(0);
            worker.ReportPercent(100);
            SetAll(job.items, package, statusText);
            PostLines(manager, job.items, package);
            // The packages after it never travel: each of their files is named with the same text.
            for (size_t later = current + 1; later < packages.size(); ++later) {
                SetAll(job.items, packages[later], statusText);
                PostLines(manager, job.items, packages[later]);
            }
            return;
        }
        // Reached once the verdicts are in, whatever they say: a file the server refused gets its
        // error line, and the job goes on over the same connection.
        countUnit();
        PostLines(manager, job.items, package);
    }
}
