// The get request: the server offers the bodies of files at requested versions, and the transfer
// manager fetches the accepted ones over the transfer connections (or the main connection).
#include "connection/client_session.h"

#include "connection/file_transfer_manager.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"

namespace {

constexpr int32_t CmdGetFiles = 35;
// A cancel was pending once the bodies had been fetched.
constexpr int CanceledAfterTransfer = 12007;
// Per row: the server accepted the file but its body did not arrive.
constexpr int32_t BodyNotTransferred = 19000;
// The transfer fills the progress from here to 100.
constexpr int TransferProgressStart = 20;

const QString CanceledText = QStringLiteral("Canceled");

// One reply record: what the server tells of a row, and the name under which it offers the body.
struct GetReplyRecord
{
    QString bodyName;
    uint64_t size = 0;
    uint64_t version = 0;
    uint64_t modificationTime = 0;
    uint64_t checkInTime = 0;
    int32_t result = 0;
    QString message;
};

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

GetReplyRecord ReadGetRecord(CSocketReadBuffer& in)
{
    GetReplyRecord r;
    r.bodyName = in.ReadString();
    r.size = in.ReadUInt64();
    r.version = in.ReadUInt64();
    r.modificationTime = in.ReadFileTime();
    r.checkInTime = in.ReadFileTime();
    r.result = in.ReadInt32();
    r.message = in.ReadString();
    return r;
}

CTransferReceiveItem MakeReceiveItem(const CGetCheckInRow& row, int32_t index, const GetReplyRecord& r)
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
    std::vector<GetReplyRecord> records;
    rc = ReceiveGuarded(
        [&] {
            const int received = m_readBuffer->ReceiveMessage(m_socket);
            if (!CheckTransportResult(received, cancelled, message))
                return received;
            result = m_readBuffer->ReadInt32();
            replyMessage = m_readBuffer->ReadString();
            if (result == 0) {
                records.reserve(rows.size());
                for (size_t i = 0; i < rows.size(); ++i)
                    records.push_back(ReadGetRecord(*m_readBuffer));
            }
            return Completed;
        },
        message);
    if (rc != Completed)
        return rc;
    if (!CheckRequestResult(result, replyMessage, cancelled, message))
        return result;

    // The rows learn the reply only once the whole request has succeeded.
    CTransferReceiveItemArray receiveItems;
    for (size_t i = 0; i < rows.size(); ++i) {
        const GetReplyRecord& r = records[i];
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
    manager.PostMessages({{0, QStringLiteral("Getting files on server completed")}});

    if (!receiveItems.empty()) {
        manager.PostMessages({{0, QStringLiteral("Begin getting files from server...")}});
        manager.SetProgressRange(TransferProgressStart, 100 - TransferProgressStart);
        manager.SetSinks(this, this);
        manager.SetMainConnection(&m_socket, m_readBuffer.get(), m_sendBuffer.get());
        CTransferConnectionInfo info;
        GetTransferConnectionInfo(info);
        manager.ReceiveFiles(receiveItems, m_fileTransferFlag1, m_fileTransferFlag2, login, m_transferMode,
            m_tempFolder, info, 1, 1);
        manager.PostMessages({{0, QStringLiteral("Getting files from server completed")}});
    }
    for (const CTransferReceiveItem& item : receiveItems) {
        CGetCheckInRow& row = rows[static_cast<size_t>(item.rowIndex)];
        row.result = item.done == 1 ? 0 : BodyNotTransferred;
        row.message = item.statusText;
    }

    if (IsCanceled()) {
        CloseConnections();
        cancelled = 1;
        ClearCancel();
        message = CanceledText;
        return CanceledAfterTransfer;
    }
    TransferProgress(100);
    if (m_socket.IsOpen() && m_sendBuffer) {
        // Tells the server the bodies have been fetched; it sends no answer.
        m_sendBuffer->Reset();
        if (m_sendBuffer->WriteInt32(0) == Completed)
            m_sendBuffer->FinishAndSendMessage(m_socket, nullptr, false);
    }
    return 0;
}
