// The add request: the bodies of new files go to the server first; command 36 then registers the
// files whose bodies arrived, with the folders that become projects, and answers each file with its
// new item id.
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

constexpr int32_t CmdAddFiles = 36;
// Sending the bodies fills the progress from 0 to this value; the rest, up to 100, is left for the
// add request.
constexpr int SendProgressEnd = 80;

CTransferSendItemArray MakeSendItems(const CAddFileRowArray& rows)
{
    CTransferSendItemArray items;
    items.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        CTransferSendItem item;
        // TakeSendResults finds the row through this index, so it must stay the position in rows.
        item.rowIndex = static_cast<int32_t>(i);
        item.localPath = rows[i].localPath;
        item.size = CClientSession::GetLocalFileSizeOrZero(rows[i].localPath);
        item.progressText = QStringLiteral("Sending ") + rows[i].localPath + QStringLiteral(" to server");
        items.push_back(item);
    }
    return items;
}

// Copies each transfer's outcome into its row. An item whose done is not 1 gets
// BodyNotTransferred, which keeps the row out of the add request. WriteAddArgs later sends the
// digest, size and time stored here, so this has to run first.
void TakeSendResults(const CTransferSendItemArray& items, CAddFileRowArray& rows)
{
    for (const CTransferSendItem& item : items) {
        CAddFileRow& row = rows[static_cast<size_t>(item.rowIndex)];
        row.result = item.done == 1 ? 0 : BodyNotTransferred;
        row.message = item.statusText;
        row.digest = item.digest;
        row.size = item.size;
        row.fileTime = item.fileTime;
        row.keywordFlag = item.textFlag;
    }
}

// Writes the arguments in the order the server reads them. Each file carries its index in rows,
// not its place in registered: if row 1 of rows 0 to 2 failed to transfer, the count is 2 and the
// indexes sent are 0 and 2.
int WriteAddArgs(CSocketSendBuffer& out, const QString& projectPath, uint64_t projectId, bool idFlag,
    const QString& comment, int32_t login, const QStringList& folders, const CAddFileRowArray& rows,
    const std::vector<size_t>& registered)
{
    CRequestArgs args(out);
    args.ItemRef(projectPath, projectId, idFlag).String(comment).Int32(login).Strings(folders);
    args.Count(registered.size());
    for (const size_t index : registered) {
        const CAddFileRow& row = rows[index];
        args.Int32(static_cast<int32_t>(index))
            .String(row.name)
            .Bool(row.mergeable != 0)
            .Digest16(row.digest)
            .UInt64(row.size)
            .Time(row.fileTime)
            .Bool(row.keywordFlag != 0);
    }
    return args.Result();
}

// The server path of an added file: one '/' between the project and the name.
QString JoinProjectAndName(const QString& projectPath, const QString& name)
{
    QString project = projectPath;
    // One trailing slash goes from the project and every leading one from the name, so "/a/" and
    // "//b.txt" give "/a/b.txt".
    if (project.endsWith(u'/'))
        project.chop(1);
    QString rest = name;
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    return project + u'/' + rest;
}

} // namespace

int CClientSession::AddFiles(const QString& projectPath, uint64_t projectId, bool idFlag,
    const QStringList& folders, CAddFileRowArray& rows, const QString& comment, uint64_t& addTime, int& sent,
    std::vector<uint64_t>& itemIds, int& cancelled, QString& message)
{
    using namespace TransportResult;
    // Folders without files still go on to the request, since the server registers them too.
    if (rows.empty() && folders.empty())
        return 0;
    sent = 0;
    // Held until the method returns, so the session stays busy across both the body transfer and
    // the add request.
    BusyGuard busy(m_busy);
    int rc = StartRequestLocked(busy, cancelled, message, 1);
    if (rc != Completed)
        return rc;
    PostLine(QStringLiteral("Begin sending files to server..."));

    // Being a local object, it is destroyed on every way out from here, including a cancel or a
    // failed request.
    const CBodyRelease release(rows);
    if (!rows.empty()) {
        CTransferSendItemArray items = MakeSendItems(rows);
        SendBodiesLocked(items, 0, SendProgressEnd);
        TakeSendResults(items, rows);
    }
    if (IsCanceled())
        return EndCanceledTransfer(cancelled, message);
    PostLine(QStringLiteral("Send files to server completed"));
    TransferProgress(SendProgressEnd);
    // SendBodiesLocked reports nothing back here, so a connection lost during the transfer is
    // caught by this test before the request is tried.
    if (!m_socket.IsOpen())
        return EndWithSocketClosed(message);

    // Positions in rows of the files whose bodies arrived. Their order ties the reply to the rows:
    // answer j belongs to rows[registered[j]].
    std::vector<size_t> registered;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].result == 0)
            registered.push_back(i);
    // No body arrived and there are no folders. The return value is still 0, so a caller has to
    // read each row's result to learn of failed files.
    if (registered.empty() && folders.empty())
        return 0;

    PostLine(QStringLiteral("Begin adding files on server..."));
    const int32_t login = m_loginNumber;
    rc = SendRequestLocked(
        CmdAddFiles,
        [&](CSocketSendBuffer& out) {
            return WriteAddArgs(
                out, projectPath, projectId, idFlag, comment, login, folders, rows, registered);
        },
        cancelled, message);
    if (rc != Completed)
        return rc;
    // From here on the server may have carried out the add even if its reply is lost, and sent
    // lets the caller tell this from an earlier failure.
    sent = 1;

    int32_t result = 0;
    QString replyMessage;
    CAddReply reply;
    rc = ReceiveReplyLocked([&](CSocketReadBuffer& in) { reply = ReadAddReply(in, registered.size()); },
        result, replyMessage, cancelled, message);
    if (rc != Completed)
        return rc;

    if (result == 0) {
        addTime = reply.addTime;
        itemIds = reply.itemIds;
        CRequestResultArray lines;
        for (size_t j = 0; j < registered.size(); ++j) {
            CAddFileRow& row = rows[registered[j]];
            const CAddAnswer& answer = reply.answers[j];
            row.newItemId = answer.itemId;
            row.result = answer.result;
            row.message = answer.message;
            // Keywords are expanded only after the reply, because they need the server's addTime,
            // and only for files it accepted. A failure here replaces the row's result although
            // the server has added the file; newItemId stays set.
            if (row.result == 0 && row.keywordFlag != 0) {
                QString failure;
                const int code
                    = ExpandKeywordsNoThrow(row.localPath, JoinProjectAndName(projectPath, row.name),
                        row.fileTime, reply.addTime, 1, comment, failure);
                if (code != 0) {
                    row.result = code;
                    row.message = failure;
                }
            }
            lines.push_back({row.result,
                QStringLiteral("Adding ") + row.localPath + QStringLiteral(" : ") + row.message});
        }
        if (!lines.empty())
            GetTransferManager().PostMessages(lines);
    }
    TransferProgress(100);
    if (result != 0) {
        CheckRequestResult(result, replyMessage, cancelled, message);
        return result;
    }
    message = replyMessage;
    // The files are already on the server, so a cancel noticed now leaves the return value at 0.
    TakeCancelAfterSuccess(cancelled, message);
    PostLine(QStringLiteral("Adding files on server completed"));
    return 0;
}
