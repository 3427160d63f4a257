// The check-in request: command 39 learns the delta bases of the large changed files, the bodies of
// the changed files go to the server, and command 40 turns every file whose body arrived (and every
// unchanged file) into a new version.
#include "connection/client_session.h"

#include "connection/file_request_replies.h"
#include "connection/file_request_steps.h"
#include "connection/file_transfer_manager.h"
#include "connection/reply_readers.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"

#include <new>

namespace {

constexpr int32_t CmdDeltaBases = 39;
constexpr int32_t CmdCheckIn = 40;
// Progress reaches 5 after command 39, the bodies fill 5 to 80, and command 40 with the keyword
// expansion takes the rest to 100.
constexpr int BasesProgress = 5;
constexpr int SendProgressEnd = 80;

// What the request learns of one row on its way.
struct WorkRow
{
    // Taken from the local file at the start; for a sent body the size the transfer reports
    // replaces it.
    uint64_t size = 0;
    int32_t keywordFlag = 0;
    // Stays all zero for an unchanged row.
    DigestBytes digest {};
    uint64_t fileTime = 0;
    QString basisName; // delta candidates only
    uint64_t newVersion = 0;
    int32_t lockStatus = 0;
    QString checkOutUsers;
    // 0 while the row may still go into command 40; any other value keeps it out.
    int32_t result = 0;
    QString message;
};

// Rows whose changed body is large enough to travel as a delta, when the connection type allows it.
std::vector<size_t> DeltaCandidates(
    const CCheckInRowArray& rows, const std::vector<WorkRow>& work, int transferMode, int deltaFlag)
{
    std::vector<size_t> candidates;
    const CFileTransferManager::ModeParameters mode = CFileTransferManager::GetModeParameters(transferMode);
    if (!mode.zipAndDeltaPossible || deltaFlag == 0)
        return candidates;
    // The comparison is strict: a file of exactly bigFileThreshold bytes is no candidate.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].unchanged == 0 && work[i].size > mode.bigFileThreshold)
            candidates.push_back(i);
    return candidates;
}

// Each reference carries its index in rows, but the reply is read as plain names in the order of
// candidates, so that order must not change between writing and reading.
int WriteBasesArgs(CSocketSendBuffer& out, int32_t login, const CCheckInRowArray& rows,
    const std::vector<size_t>& candidates)
{
    CRequestArgs args(out);
    args.Int32(login).Count(candidates.size());
    for (const size_t i : candidates)
        args.ItemRef(rows[i].serverPath, rows[i].itemId, rows[i].idFlag != 0).Int32(static_cast<int32_t>(i));
    return args.Result();
}

// The last-write time and keyword flag of a file that is checked in unchanged; a file that cannot be
// read keeps the current time and no keywords.
void ReadUnchangedFile(
    CClientSession& session, const QString& localPath, const QStringList& keywordTypes, WorkRow& work)
{
    // The current time is set first as the fallback. The keyword check comes before the time: if
    // it throws, the file's time is not read either; if only GetLocalFileTime throws, a keyword
    // flag already found stays.
    work.fileTime = GetCurrentFileTime();
    try {
        if (HasListedExtension(localPath, keywordTypes) != 0)
            work.keywordFlag = session.LocalFileHasKeywords(localPath) ? 1 : 0;
        work.fileTime = GetLocalFileTime(localPath);
    } catch (const CKVException&) {
    } catch (const std::bad_alloc&) { }
}

// Writes one record per entry of sentRows, but the index sent is the one in the full rows array.
// With sentRows {0, 2} the records carry 0 and 2, and the reply's rowIndex is used the same way.
int WriteCheckInArgs(CSocketSendBuffer& out, bool keep, const QString& comment, const CCheckInRowArray& rows,
    const std::vector<WorkRow>& work, const std::vector<size_t>& sentRows)
{
    CRequestArgs args(out);
    args.Bool(keep).String(comment).Count(sentRows.size());
    for (const size_t i : sentRows) {
        const CCheckInRow& row = rows[i];
        // An unchanged file's digest is not computed; the server goes by its own copy.
        args.ItemRef(row.serverPath, row.itemId, row.idFlag != 0)
            .Bool(row.unchanged != 0)
            .Int32(static_cast<int32_t>(i))
            .Digest16(work[i].digest)
            .UInt64(work[i].size)
            .Time(work[i].fileTime)
            .Bool(work[i].keywordFlag != 0);
    }
    return args.Result();
}

} // namespace

// Runs both commands and the body transfer under one busy guard, collecting each row's state in
// work, which runs parallel to rows. The return value speaks for the request as a whole: 0 also
// comes back when single rows failed, so the caller must look at each row's result. With no rows
// it returns 0 at once and leaves the out values as they were.
int CClientSession::CheckInFiles(CCheckInRowArray& rows, int /*eolStyle*/, const QString& comment,
    bool keepCheckedOut, int& sent, QStringList& sharedCopyGroups, std::vector<uint64_t>& itemIds,
    uint64_t& checkInTime, int& cancelled, QString& message)
{
    using namespace TransportResult;
    if (rows.empty())
        return 0;
    std::vector<WorkRow> work(rows.size());
    // The sizes are needed before command 39, since they decide which rows are delta candidates.
    for (size_t i = 0; i < rows.size(); ++i)
        work[i].size = GetLocalFileSizeOrZero(rows[i].localPath);
    sent = 0;
    BusyGuard busy(m_busy);
    int rc = StartRequestLocked(busy, cancelled, message, 1);
    if (rc != Completed)
        return rc;
    CFileTransferManager& manager = GetTransferManager();
    PostLine(QStringLiteral("Begin sending files to server..."));

    // Command 39, also with no candidate.
    const int32_t login = m_loginNumber;
    const std::vector<size_t> candidates = DeltaCandidates(rows, work, m_transferMode, m_fileTransferFlag2);
    int32_t result = 0;
    QString replyMessage;
    QStringList basisNames;
    rc = Transact(
        CmdDeltaBases, [&](CSocketSendBuffer& out) { return WriteBasesArgs(out, login, rows, candidates); },
        [&](CSocketReadBuffer& in) {
            for (size_t k = 0; k < candidates.size(); ++k)
                basisNames.push_back(in.ReadString());
        },
        result, replyMessage, cancelled, message);
    if (rc != Completed)
        return rc;
    if (result != 0) {
        CheckRequestResult(result, replyMessage, cancelled, message);
        return result;
    }
    // Names match candidates by position: with candidates {1, 4} the first name goes to work[1]
    // and the second to work[4].
    for (size_t k = 0; k < candidates.size(); ++k)
        work[candidates[k]].basisName = basisNames[static_cast<qsizetype>(k)];
    TransferProgress(BasesProgress);

    const CBodyRelease release(rows);
    CTransferSendItemArray items;
    for (size_t i = 0; i < rows.size(); ++i) {
        // An unchanged row gets no transfer item. Its result stays 0, which is what lets it into
        // command 40 without a body.
        if (rows[i].unchanged != 0) {
            ReadUnchangedFile(*this, rows[i].localPath, m_keptList, work[i]);
            continue;
        }
        CTransferSendItem item;
        item.rowIndex = static_cast<int32_t>(i);
        item.localPath = rows[i].localPath;
        item.size = work[i].size;
        item.progressText = QStringLiteral("Sending ") + rows[i].localPath + QStringLiteral(" to server");
        // Empty for a row that was no delta candidate.
        item.serverText = work[i].basisName;
        item.noFollow = true;
        items.push_back(item);
    }
    if (!items.empty()) {
        // The last argument is the width of the progress range, 80 - 5 = 75, not its end.
        SendBodiesLocked(items, BasesProgress, SendProgressEnd - BasesProgress);
        for (const CTransferSendItem& item : items) {
            WorkRow& w = work[static_cast<size_t>(item.rowIndex)];
            // Only done == 1 counts as arrived. Size, digest, time and keyword flag are then taken
            // from the item, so that command 40 describes the file as the transfer saw it.
            w.result = item.done == 1 ? 0 : BodyNotTransferred;
            w.message = item.statusText;
            w.size = item.size;
            w.digest = item.digest;
            w.fileTime = item.fileTime;
            w.keywordFlag = item.textFlag;
        }
    }
    // A body that did not arrive fails its row whatever happens next.
    for (size_t i = 0; i < rows.size(); ++i)
        if (work[i].result != 0) {
            rows[i].result = work[i].result;
            rows[i].message = work[i].message;
        }
    // Command 40 has not gone out at this point, so a cancel here ends the request before any file
    // is checked in.
    if (IsCanceled())
        return EndCanceledTransfer(cancelled, message);
    TransferProgress(SendProgressEnd);
    GetTransferManager().PostMessages(
        {StepEndLine(QStringLiteral("Sending files to server"), CountFailedRows(work), work.size())});
    if (!m_socket.IsOpen())
        return EndWithSocketClosed(message);

    // Command 40: the unchanged rows and the rows whose body arrived. With none, there is nothing
    // to check in, and each row already has its failure.
    std::vector<size_t> sentRows;
    for (size_t i = 0; i < rows.size(); ++i)
        if (work[i].result == 0)
            sentRows.push_back(i);
    if (sentRows.empty())
        return 0;
    PostLine(QStringLiteral("Begin checking in files on server..."));
    rc = SendRequestLocked(
        CmdCheckIn,
        [&](CSocketSendBuffer& out) {
            return WriteCheckInArgs(out, keepCheckedOut, comment, rows, work, sentRows);
        },
        cancelled, message);
    if (rc != Completed)
        return rc;
    // Set before the reply is read: if the reply is lost or refused, sent is still 1 and tells the
    // caller that the server was given the check in. Every earlier return after the reset above
    // leaves it 0.
    sent = 1;
    CCheckInReply reply;
    rc = ReceiveReplyLocked(
        [&](CSocketReadBuffer& in) { reply = ReadCheckInReply(in, sentRows, rows.size()); }, result,
        replyMessage, cancelled, message);
    if (rc != Completed)
        return rc;
    // A refusal of the whole request leaves the rows and the other out values untouched, because
    // the reply is copied out only below.
    if (result != 0) {
        message = replyMessage;
        return result;
    }

    checkInTime = reply.checkInTime;
    sharedCopyGroups = reply.sharedCopyGroups;
    itemIds = reply.itemIds;
    for (const CCheckInReplyRecord& r : reply.records) {
        // rowIndex counts in rows, not in sentRows, and must lie below rows.size().
        const size_t i = static_cast<size_t>(r.rowIndex);
        WorkRow& w = work[i];
        w.newVersion = r.newVersion;
        w.lockStatus = r.lockStatus;
        w.checkOutUsers = r.checkOutUsers;
        w.result = r.result;
        w.message = r.message;
        // Keywords are expanded only after the server accepted the file, because the expansion
        // takes the new version and the check-in time from the reply. If it fails, the row shows
        // that failure although newVersion is set: the version exists on the server.
        if (w.result == 0 && w.keywordFlag != 0) {
            QString failure;
            const int code = ExpandKeywordsNoThrow(rows[i].localPath, rows[i].serverPath, w.fileTime,
                reply.checkInTime, w.newVersion, comment, failure);
            if (code != 0) {
                w.result = code;
                w.message = failure;
            }
        }
    }
    CRequestResultArray lines;
    // Only the rows of command 40 are written back; the others keep the transfer failure stored
    // above.
    for (const size_t i : sentRows) {
        CCheckInRow& row = rows[i];
        row.newVersion = work[i].newVersion;
        row.lockStatus = work[i].lockStatus;
        row.checkOutUsers = work[i].checkOutUsers;
        row.result = work[i].result;
        row.message = work[i].message;
        lines.push_back({row.result,
            QStringLiteral("Checking in ") + row.serverPath + QStringLiteral(" : ") + row.message});
    }
    if (!lines.empty())
        manager.PostMessages(lines);
    TransferProgress(100);
    TakeCancelAfterSuccess(cancelled, message);
    // Counted from the final row results, so a failed keyword expansion counts here as well.
    size_t refused = 0;
    for (const size_t i : sentRows)
        refused += rows[i].result != 0 ? 1 : 0;
    GetTransferManager().PostMessages(
        {StepEndLine(QStringLiteral("Checking in files on server"), refused, sentRows.size())});
    return 0;
}
