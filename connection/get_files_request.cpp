// The get request: the server offers the bodies of files at requested versions, and the transfer
// manager fetches the accepted ones over the transfer connections (or the main connection).
#include "connection/client_session.h"

#include "connection/file_request_replies.h"
#include "connection/file_request_steps.h"
#include "connection/file_transfer_manager.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"

namespace {

constexpr int32_t CmdGetFiles = 35;
// The transfer fills the progress from here to 100.
constexpr int TransferProgressStart = 20;

int WriteGetArgs(CSocketSendBuffer& out, int32_t login, const CGetCheckInRowArray& rows)
{
    CRequestArgs args(out);
    args.Int32(login).Count(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        args.String(rows[i].serverPath)
            .UInt64(rows[i].itemId)
            .UInt64(rows[i].version)
            .Int32(static_cast<int32_t>(i));
    return args.Result();
}

// The reply's times are known once it has come: the row says which one the file is placed with.
CArrivalStamp ArrivalStampOf(const CGetCheckInRow& row)
{
    using Time = CGetCheckInRow::ArrivalTime;
    CArrivalStamp stamp;
    stamp.readOnly = row.readOnlyOnArrival;
    stamp.setTime = row.arrivalTimeFrom != Time::Kept;
    if (row.arrivalTimeFrom == Time::Modification)
        stamp.fileTime = row.modificationTime;
    else if (row.arrivalTimeFrom == Time::CheckIn)
        stamp.fileTime = row.checkInTime;
    return stamp;
}

CTransferReceiveItem MakeReceiveItem(const CGetCheckInRow& row, int32_t index, const CGetReplyRecord& r)
{
    CTransferReceiveItem item;
    item.rowIndex = index;
    item.localPath = row.localPath;
    item.size = r.size;
    item.eolStyle = row.eolStyle;
    item.fileTypeFlag = row.fileType;
    item.bodyName = r.bodyName;
    item.progressText
        = QStringLiteral("Getting ") + row.serverPath + QStringLiteral(" from server to client");
    item.stamp = ArrivalStampOf(row);
    item.onDisk = row.bodyOnDisk;
    item.quiet = row.quiet;
    return item;
}

// The error lines of the rows the server refused.
CRequestResultArray RefusedRowLines(const CGetCheckInRowArray& rows)
{
    CRequestResultArray lines;
    for (const CGetCheckInRow& row : rows)
        if (row.result != 0)
            lines.push_back({row.result,
                QStringLiteral("Getting ") + row.serverPath
                    + QStringLiteral(" from Vortelian Brimvault Keystead server : ") + row.message});
    return lines;
}

} // namespace

int CClientSession::GetFiles(CGetCheckInRowArray& rows, int& cancelled, QString& message)
{
    using namespace TransportResult;
    if (rows.empty())
        return 1;
    BusyGuard busy(m_busy);
    int rc = StartRequestLocked(busy, cancelled, message, 1);
    if (rc != Completed)
        return rc;
    CFileTransferManager& manager = GetTransferManager();
    manager.PostMessages({{0, QStringLiteral("Begin getting files on server...")}});

    const int32_t login = m_loginNumber;
    rc = SendRequestLocked(
        CmdGetFiles, [&](CSocketSendBuffer& out) { return WriteGetArgs(out, login, rows); }, cancelled,
        message);
    if (rc != Completed)
        return rc;

    int32_t result = 0;
    QString replyMessage;
    std::vector<CGetReplyRecord> records;
    rc = ReceiveReplyLocked(
        [&](CSocketReadBuffer& in) { records = ReadRowRecords(in, rows.size(), ReadGetReplyRecord); }, result,
        replyMessage, cancelled, message);
    if (rc != Completed)
        return rc;
    if (!CheckRequestResult(result, replyMessage, cancelled, message))
        return result;

    // The rows learn the reply only once the whole request has succeeded.
    CTransferReceiveItemArray receiveItems;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CGetReplyRecord& r = records[i];
        CGetCheckInRow& row = rows[i];
        row.version = r.version;
        row.modificationTime = r.modificationTime;
        row.checkInTime = r.checkInTime;
        row.result = r.result;
        row.message = r.message;
        if (r.result == 0)
            receiveItems.push_back(MakeReceiveItem(row, static_cast<int32_t>(i), r));
    }
    TransferProgress(TransferProgressStart);
    if (const CRequestResultArray refused = RefusedRowLines(rows); !refused.empty())
        manager.PostMessages(refused);
    manager.PostMessages(
        {StepEndLine(QStringLiteral("Getting files on server"), CountFailedRows(rows), rows.size())});

    if (!receiveItems.empty()) {
        manager.PostMessages({{0, QStringLiteral("Begin getting files from server...")}});
        ReceiveBodiesLocked(receiveItems, TransferProgressStart, 100 - TransferProgressStart);
        // The bar reaches the transfer's end before the line that says it ended.
        if (!IsCanceled())
            TransferProgress(100);
        manager.PostMessages({StepEndLine(QStringLiteral("Getting files from server"),
            CountUnreceived(receiveItems), receiveItems.size())});
    }
    TakeReceiveResults(receiveItems, rows);
    for (const CTransferReceiveItem& item : receiveItems)
        rows[static_cast<size_t>(item.rowIndex)].arrivalTime = item.done == 1 ? item.stampedTime : 0;

    if (IsCanceled())
        return EndCanceledTransfer(cancelled, message);
    TransferProgress(100);
    if (m_socket.IsOpen() && m_sendBuffer) {
        // Tells the server the bodies have been fetched; it sends no answer.
        m_sendBuffer->Reset();
        if (m_sendBuffer->WriteInt32(0) == Completed)
            m_sendBuffer->FinishAndSendMessage(m_socket, nullptr, false);
    }
    return 0;
}
