// The check-out request: the server records the check outs and offers the latest bodies of the files
// the caller wants in the working folder; the transfer manager fetches them, and a closing message
// tells the server which check outs arrived complete.
#include "connection/client_session.h"

#include "connection/file_request_replies.h"
#include "connection/file_request_steps.h"
#include "connection/file_transfer_manager.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"

namespace {

constexpr int32_t CmdCheckOut = 37;
// The transfer fills the progress between these.
constexpr int TransferProgressStart = 15;
// The bodies therefore get a width of 95 - 15 = 80; the closing exchange takes the rest to 100.
constexpr int TransferProgressEnd = 95;

// Unlike the check in, no row index is sent: the reply records are matched to the rows by
// position, so rows must keep its order until the reply is applied.
int WriteCheckOutArgs(
    CSocketSendBuffer& out, const QString& comment, int32_t login, const CCheckOutRequestRowArray& rows)
{
    CRequestArgs args(out);
    args.String(comment).Int32(login).Count(rows.size());
    for (const CCheckOutRequestRow& row : rows)
        args.ItemRef(row.serverPath, row.itemId, row.idFlag != 0)
            .Int32(row.getCopy)
            .Bool(row.exclusive != 0)
            .String(row.machine)
            .String(row.localPath);
    return args.Result();
}

// Overwrites only what the server decides; paths, item id, getCopy and machine stay as requested.
// size serves both ways: the caller's value is replaced by the server's.
void ApplyReplyRecord(const CCheckOutReplyRecord& r, CCheckOutRequestRow& row)
{
    row.bodyName = r.bodyName;
    row.size = r.size;
    row.version = r.version;
    row.lockStatus = r.lockStatus;
    row.checkOutUsers = r.checkOutUsers;
    row.modificationTime = r.modificationTime;
    row.checkInTime = r.checkInTime;
    row.fileType = r.fileType;
    row.result = r.result;
    row.message = r.message;
}

CRequestResultArray RowLines(const CCheckOutRequestRowArray& rows)
{
    CRequestResultArray lines;
    lines.reserve(rows.size());
    for (const CCheckOutRequestRow& row : rows)
        lines.push_back({row.result,
            QStringLiteral("Checking out ") + row.serverPath + QStringLiteral(" : ") + row.message});
    return lines;
}

// Writes a 0, then one bool per row in request order, with no count. Row results 0, 5, 0 give
// true, false, true.
int WriteClosingMessage(CSocketSendBuffer& out, const CCheckOutRequestRowArray& rows)
{
    CRequestArgs args(out);
    args.Int32(0);
    for (const CCheckOutRequestRow& row : rows)
        args.Bool(row.result == 0);
    return args.Result();
}

CCheckOutRequestRow RequestRowOf(const CCheckOutRow& row)
{
    CCheckOutRequestRow request;
    request.serverPath = row.serverPath;
    request.itemId = row.itemId;
    request.idFlag = row.idFlag;
    request.localPath = row.localPath;
    request.getCopy = row.getCopy;
    request.eolStyle = row.eolStyle;
    request.exclusive = row.exclusive;
    request.machine = row.machine;
    request.size = row.size;
    return request;
}

// The counterpart of RequestRowOf. bodyName and fileType stay behind in the request row, as they
// serve only the transfer.
void CopyOutValues(const CCheckOutRequestRow& request, CCheckOutRow& row)
{
    row.size = request.size;
    row.version = request.version;
    row.lockStatus = request.lockStatus;
    row.checkOutUsers = request.checkOutUsers;
    row.modificationTime = request.modificationTime;
    row.checkInTime = request.checkInTime;
    row.result = request.result;
    row.message = request.message;
}

} // namespace

// Runs CheckOutFiles on a copy of the rows and copies the values back by index. This happens
// whatever the result, so after a failure the rows take over what the request rows held by then.
int CClientSession::CheckOutItems(CCheckOutRowArray& rows, const QString& comment, int fileTimeMode,
    QStringList& sharedCopyGroups, int& cancelled, QString& message)
{
    CCheckOutRequestRowArray requestRows;
    requestRows.reserve(rows.size());
    for (const CCheckOutRow& row : rows)
        requestRows.push_back(RequestRowOf(row));
    const int result
        = CheckOutFiles(requestRows, comment, fileTimeMode, sharedCopyGroups, cancelled, message);
    for (size_t i = 0; i < rows.size(); ++i)
        CopyOutValues(requestRows[i], rows[i]);
    return result;
}

// Sends the request, applies the reply, fetches the wanted bodies and closes the exchange, all
// under one busy guard. An error comes back only when the exchange as a whole fails; failures of
// single rows stand in their result while 0 is returned. An empty list gives 1, where CheckInFiles
// gives 0.
int CClientSession::CheckOutFiles(CCheckOutRequestRowArray& rows, const QString& comment,
    int /*fileTimeMode*/, QStringList& sharedCopyGroups, int& cancelled, QString& message)
{
    using namespace TransportResult;
    if (rows.empty())
        return 1;
    BusyGuard busy(m_busy);
    int rc = StartRequestLocked(busy, cancelled, message, 1);
    if (rc != Completed)
        return rc;
    CFileTransferManager& manager = GetTransferManager();
    manager.PostMessages({{0, QStringLiteral("Begin checking out files on server...")}});

    const int32_t login = m_loginNumber;
    rc = SendRequestLocked(
        CmdCheckOut, [&](CSocketSendBuffer& out) { return WriteCheckOutArgs(out, comment, login, rows); },
        cancelled, message);
    if (rc != Completed)
        return rc;

    int32_t result = 0;
    QString replyMessage;
    std::vector<CCheckOutReplyRecord> records;
    QStringList groups;
    rc = ReceiveReplyLocked(
        [&](CSocketReadBuffer& in) {
            records = ReadRowRecords(in, rows.size(), ReadCheckOutReplyRecord);
            groups = ReadServerPathGroups(in);
        },
        result, replyMessage, cancelled, message);
    if (rc != Completed)
        return rc;
    // If CheckRequestResult sets cancelled, the caller gets Canceled in place of the server's own
    // code.
    if (result != 0) {
        CheckRequestResult(result, replyMessage, cancelled, message);
        return cancelled != 0 ? Canceled : result;
    }

    // The rows learn the reply only once the whole reply has been read and accepted.
    for (size_t i = 0; i < rows.size(); ++i)
        ApplyReplyRecord(records[i], rows[i]);
    sharedCopyGroups = groups;
    message = replyMessage;
    // A cancel taken here does not end the request, as the server has already recorded the check
    // outs. stopped skips the transfer, keeps the cancel's message at the end and has the missing
    // copies listed there.
    const bool stopped = TakeCancelAfterSuccess(cancelled, message);
    TransferProgress(TransferProgressStart);
    manager.PostMessages(RowLines(rows));
    manager.PostMessages(
        {StepEndLine(QStringLiteral("Checking out files on server"), CountFailedRows(rows), rows.size())});

    CTransferReceiveItemArray receiveItems = WantedCopies(rows);
    if (stopped) {
        LeaveUnreceived(receiveItems);
    } else if (!receiveItems.empty()) {
        manager.PostMessages({{0, QStringLiteral("Begin getting files from server...")}});
        ReceiveBodiesLocked(receiveItems, TransferProgressStart, TransferProgressEnd - TransferProgressStart);
        manager.PostMessages({StepEndLine(QStringLiteral("Getting files from server"),
            CountUnreceived(receiveItems), receiveItems.size())});
    }
    // Runs whether or not bodies were fetched, and has to come before the closing message, which
    // is built from row.result.
    TakeReceiveResults(receiveItems, rows);
    if (IsCanceled()) {
        // The server's success was read before the cancel: its check outs stand, and the rows say
        // which bodies arrived. The connections close, so 0 comes back with cancelled set.
        KeepCheckOutsOfUnreceived(receiveItems, rows);
        EndCanceledTransfer(cancelled, message);
        return Completed;
    }
    TransferProgress(TransferProgressEnd);
    // The closing message uses the socket and both buffers directly instead of through
    // SendRequestLocked, so all three are checked here after the transfer.
    if (!m_socket.IsOpen() || !m_sendBuffer || !m_readBuffer)
        return EndWithSocketClosed(message);
    // The closing message belongs to the same exchange: one bool per row, true when the check out
    // arrived complete. Its reply carries nothing the client reads.
    m_sendBuffer->Reset();
    rc = WriteClosingMessage(*m_sendBuffer, rows);
    // Sent only if every field could be written.
    if (rc == Completed)
        rc = m_sendBuffer->FinishAndSendMessage(m_socket, nullptr, false);
    if (!CheckTransportResult(rc, cancelled, message))
        return rc;
    // The reply is read although its body is not parsed: left unread, it would be taken for the
    // reply to the next request on this connection.
    rc = ReceiveGuarded(
        [&] {
            const int received = m_readBuffer->ReceiveMessage(m_socket);
            CheckTransportResult(received, cancelled, message);
            return received;
        },
        message);
    if (rc != Completed)
        return rc;
    TransferProgress(100);
    // Puts the server's message back after the closing exchange; after a stop, the message set by
    // the cancel stays.
    if (!stopped)
        message = replyMessage;
    // Looks again for a cancel that came during the closing exchange; the result is still 0.
    TakeCancelAfterSuccess(cancelled, message);
    if (stopped)
        PostUnreceivedLines(manager, receiveItems);
    return 0;
}
