// Shelving sends the bodies of local files and parks those that arrived under a shelveset name
// (command 518). Unshelving checks a shelveset's files out again (command 520), fetches their shelved
// bodies into the rows' local paths and tells the server which check outs came complete.
#include "connection/client_session.h"

#include "connection/file_request_replies.h"
#include "connection/file_request_steps.h"
#include "connection/file_transfer_manager.h"
#include "connection/reply_readers.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "foundation/local_file_ops.h"

namespace {

// Runs the two shelving operations, each made of several exchanges under one busy guard.
// ShelveFiles sends the bodies first, notes in the rows what arrived, and names only those files
// in the command. UnshelveCheckOut works the other way round: the command checks the rows out,
// then the wanted bodies are received, and a closing message gives the server a verdict per row.
// In both, row.result carries the state from step to step, with 0 for a row that has succeeded so
// far.
constexpr int32_t CmdShelve = 518;
constexpr int32_t CmdUnshelve = 520;
// Progress marks up to 100. Shelving gives 0 to 80 to the bodies and the rest to the command;
// unshelving has the command done at 15, the bodies at 15 + 80 = 95, and the closing message at
// 100.
constexpr int ShelveSendEnd = 80;
constexpr int UnshelveTransferStart = 15;
constexpr int UnshelveTransferWidth = 80;

// Digest, size and file time are filled in by the send step, so the records can be built only
// after it.
int WriteShelveArgs(CSocketSendBuffer& out, const QString& name, const QString& comment, int32_t login,
    const CShelveRowArray& records)
{
    CRequestArgs args(out);
    args.String(name).String(comment).Int32(login).Count(records.size());
    for (const CShelveRow& r : records)
        args.Int32(r.recordKey)
            .String(r.serverPath)
            .Digest16(r.digest)
            .UInt64(r.size)
            .Time(r.fileTime)
            .UInt64(r.itemId);
    return args.Result();
}

int WriteUnshelveArgs(CSocketSendBuffer& out, int32_t login, int32_t shelvesetId, const QString& computerName,
    const CUnshelveRowArray& rows)
{
    CRequestArgs args(out);
    args.Int32(login).Int32(shelvesetId).String(computerName).Count(rows.size());
    // The rows go out unfiltered and in array order, because UnshelveCheckOut later matches reply
    // record i to row i.
    for (const CUnshelveRow& row : rows)
        args.Int32(row.recordKey).String(row.localPath).Bool(row.getCopy != 0);
    return args.Result();
}

// Overwrites what the server knows better and leaves the request's own recordKey, localPath and
// getCopy alone. The answered flag marks a row whose result came from the server.
void TakeUnshelveRecord(CUnshelveRow& row, const CUnshelveReplyRecord& r)
{
    row.itemId = r.itemId;
    row.bodyName = r.bodyName;
    row.serverPath = r.serverPath;
    row.size = r.size;
    row.version = r.version;
    row.localVersion = r.localVersion;
    row.lockStatus = r.lockStatus;
    row.checkOutUsers = r.checkOutUsers;
    row.modificationTime = r.modificationTime;
    row.checkInTime = r.checkInTime;
    row.fileType = r.fileType;
    row.result = r.result;
    row.message = r.message;
    row.answered = true;
}

} // namespace

int CClientSession::ShelveFiles(const QString& shelvesetName, CShelveRowArray& rows, const QString& comment,
    int& sent, int& cancelled, QString& message)
{
    using namespace TransportResult;
    if (rows.empty())
        return 0;
    sent = 0;
    BusyGuard busy(m_busy);
    int rc = StartRequestLocked(busy, cancelled, message, 1);
    if (rc != Completed)
        return rc;
    PostLine(QStringLiteral("Begin sending files to server..."));

    CTransferSendItemArray items;
    for (size_t i = 0; i < rows.size(); ++i) {
        CTransferSendItem item;
        // The way back from a transfer item to its row once the sending is over.
        item.rowIndex = static_cast<int32_t>(i);
        item.localPath = rows[i].localPath;
        item.size = GetLocalFileSizeOrZero(rows[i].localPath);
        item.progressText = QStringLiteral("Sending ") + rows[i].localPath + QStringLiteral(" to server");
        items.push_back(item);
    }
    SendBodiesLocked(items, 0, ShelveSendEnd);
    for (const CTransferSendItem& item : items) {
        CShelveRow& row = rows[static_cast<size_t>(item.rowIndex)];
        // Any state other than 1 counts as not sent, and the non-zero result keeps the row out of
        // the shelve command below.
        row.result = item.done == 1 ? 0 : BodyNotTransferred;
        row.message = item.statusText;
        row.size = item.size;
        row.digest = item.digest;
        row.fileTime = item.fileTime;
    }
    // Runs before the cancel test, so that a canceled transfer releases the files as well, whether
    // or not they were sent.
    for (const CShelveRow& row : rows)
        ReleaseMemoryFileNoThrow(row.localPath);
    if (IsCanceled())
        return EndCanceledTransfer(cancelled, message);
    GetTransferManager().PostMessages(
        {StepEndLine(QStringLiteral("Send files to server"), CountFailedRows(rows), rows.size())});
    TransferProgress(ShelveSendEnd);
    // A connection lost during the sending ends the request here, before a command is built for
    // it.
    if (!m_socket.IsOpen())
        return EndWithSocketClosed(message);

    // The key of each shelved file is its row's position, so the keys of one shelveset may have gaps.
    CShelveRowArray records;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].result == 0) {
            records.push_back(rows[i]);
            // If row 1 of rows 0, 1 and 2 failed, the records carry the keys 0 and 2.
            records.back().recordKey = static_cast<int32_t>(i);
        }
    // No body arrived, so there is nothing to shelve: sent stays 0, and the rows' results and
    // messages say why.
    if (records.empty())
        return 0;

    PostLine(QStringLiteral("Begin shelving files on server..."));
    const int32_t login = m_loginNumber;
    rc = SendRequestLocked(
        CmdShelve,
        [&](CSocketSendBuffer& out) { return WriteShelveArgs(out, shelvesetName, comment, login, records); },
        cancelled, message);
    if (rc != Completed)
        return rc;
    // Set once the command is out and before the reply is read: from here on the server may have
    // shelved the files even if its answer gets lost.
    sent = 1;
    int32_t result = 0;
    QString replyMessage;
    rc = ReceiveReplyLocked(nullptr, result, replyMessage, cancelled, message);
    if (rc != Completed)
        return rc;
    TransferProgress(100);
    if (result != 0) {
        CheckRequestResult(result, replyMessage, cancelled, message);
        return result;
    }
    message = replyMessage;
    // The files are shelved by now, so a late cancel shows in cancelled and message while the
    // method still returns 0.
    TakeCancelAfterSuccess(cancelled, message);
    PostLine(QStringLiteral("Shelving files on server completed"));
    return 0;
}

int CClientSession::UnshelveCheckOut(int32_t shelvesetId, CUnshelveRowArray& rows,
    const QString& computerName, int /*unused*/, QStringList& sharedCopyGroups, int& cancelled,
    QString& message)
{
    using namespace TransportResult;
    if (rows.empty())
        return 1;
    BusyGuard busy(m_busy);
    int rc = StartRequestLocked(busy, cancelled, message, 1);
    if (rc != Completed)
        return rc;
    CFileTransferManager& manager = GetTransferManager();
    PostLine(QStringLiteral("Begin checking out files on server..."));

    const int32_t login = m_loginNumber;
    rc = SendRequestLocked(
        CmdUnshelve,
        [&](CSocketSendBuffer& out) {
            return WriteUnshelveArgs(out, login, shelvesetId, computerName, rows);
        },
        cancelled, message);
    if (rc != Completed)
        return rc;
    int32_t result = 0;
    QString replyMessage;
    std::vector<CUnshelveReplyRecord> records;
    QStringList groups;
    rc = ReceiveReplyLocked(
        [&](CSocketReadBuffer& in) {
            // The loop after the reply reads records[i] for every row, so there must be as many
            // records as rows.
            records = ReadRowRecords(in, rows.size(), ReadUnshelveReplyRecord);
            groups = ReadServerPathGroups(in);
        },
        result, replyMessage, cancelled, message);
    if (rc != Completed)
        return rc;
    if (result != 0) {
        message = replyMessage;
        return result;
    }
    // First change to the rows: a failure further up leaves them as the caller passed them.
    for (size_t i = 0; i < rows.size(); ++i)
        TakeUnshelveRecord(rows[i], records[i]);
    sharedCopyGroups = groups;
    message = replyMessage;
    // Remembered because it decides three later steps: whether bodies are fetched, which text the
    // kept check outs get, and which message the caller sees.
    const bool stopped = TakeCancelAfterSuccess(cancelled, message);

    TransferProgress(UnshelveTransferStart);
    CRequestResultArray lines;
    for (const CUnshelveRow& row : rows)
        lines.push_back({row.result,
            QStringLiteral("Checking out ") + row.serverPath + QStringLiteral(" : ") + row.message});
    manager.PostMessages(lines);
    GetTransferManager().PostMessages(
        {StepEndLine(QStringLiteral("Checking out files on server"), CountFailedRows(rows), rows.size())});

    CTransferReceiveItemArray receiveItems = WantedCopies(rows);
    // A stopped run fetches no bodies but can still go on to the closing message, so that the
    // server gets its verdicts.
    if (stopped) {
        LeaveUnreceived(receiveItems);
    } else if (!receiveItems.empty()) {
        PostLine(QStringLiteral("Begin getting files from server..."));
        ReceiveBodiesLocked(receiveItems, UnshelveTransferStart, UnshelveTransferWidth);
        GetTransferManager().PostMessages({StepEndLine(QStringLiteral("Getting files from server"),
            CountUnreceived(receiveItems), receiveItems.size())});
    }
    // Has to come before the closing message, whose verdicts go by row.result.
    TakeReceiveResults(receiveItems, rows);
    if (IsCanceled()) {
        // The server's success was read before the cancel: its check outs stand, and the rows say
        // which bodies arrived. The connections close, so 0 comes back with cancelled set.
        KeepCheckOutsOfUnreceived(receiveItems, rows);
        EndCanceledTransfer(cancelled, message);
        return Completed;
    }
    TransferProgress(UnshelveTransferStart + UnshelveTransferWidth);
    // Without the closing message the server keeps every check out it made, also those whose bodies
    // did not come: their rows say so.
    const auto keepUnreceived = [&] {
        KeepCheckOutsOfUnreceived(
            receiveItems, rows, stopped ? CanceledCheckOutKeptText() : LostConnectionCheckOutKeptText());
    };
    // The send buffer is tested too because the closing message is written straight into it,
    // without SendRequestLocked.
    if (!m_socket.IsOpen() || !m_sendBuffer) {
        keepUnreceived();
        return EndWithSocketClosed(message);
    }

    // The closing message: which check outs came complete, one verdict per row.
    m_sendBuffer->Reset();
    CRequestArgs verdicts(*m_sendBuffer);
    verdicts.Int32(0);
    // Neither a count nor keys go along, so the order has to be that of the request. Row results
    // of 0, 5 and 0 go out as true, false and true.
    for (const CUnshelveRow& row : rows)
        verdicts.Bool(row.result == 0);
    rc = verdicts.Result();
    if (rc == Completed)
        rc = m_sendBuffer->FinishAndSendMessage(m_socket, nullptr, false);
    if (!CheckTransportResult(rc, cancelled, message)) {
        keepUnreceived();
        return rc;
    }
    // Waits for the server's answer to the verdicts. Its arrival is what counts: no field of it is
    // read here.
    rc = ReceiveGuarded(
        [&] {
            const int received = m_readBuffer->ReceiveMessage(m_socket);
            CheckTransportResult(received, cancelled, message);
            return received;
        },
        message);
    if (rc != Completed) {
        // Whether the server read the closing message is not known: the rows say the check outs
        // stay, so that none is forgotten while the server holds it.
        keepUnreceived();
        return rc;
    }
    TransferProgress(100);
    // The transport checks since the command may have changed message, so the server's text is put
    // back. A stopped run keeps the text it has.
    if (!stopped)
        message = replyMessage;
    TakeCancelAfterSuccess(cancelled, message);
    if (stopped)
        PostUnreceivedLines(manager, receiveItems);
    return 0;
}
