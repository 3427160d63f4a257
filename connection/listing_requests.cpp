// Listings of a project's items (now and at a version) and the two numbers per item id.
#include "connection/client_session.h"

#include "connection/reply_readers.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"

namespace {

constexpr int32_t CmdItemNumbers = 16;
constexpr int32_t CmdSubItems = 20;
constexpr int32_t CmdSubItemsAtVersion = 21;

} // namespace

// The reply is two flags, a stamp and the item list, read in that order into locals. The outputs
// and the session's stamp are touched after the whole reply has been read and the result is 0, so
// a failure partway leaves both as they were.
int CClientSession::GetSubItems(const QString& path, uint64_t itemId, bool idFlag, bool option1, bool option2,
    CServerItemInfoArray& items, int& exists, int& deleted, int& cancelled, QString& message)
{
    int replyExists = 0;
    int replyDeleted = 0;
    uint64_t stamp = 0;
    CServerItemInfoArray list;
    const int result = RunRequest(
        CmdSubItems, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            return CRequestArgs(out).ItemRef(path, itemId, idFlag).Bool(option1).Bool(option2).Result();
        },
        [&](CSocketReadBuffer& in) {
            replyExists = in.ReadBool() ? 1 : 0;
            replyDeleted = in.ReadBool() ? 1 : 0;
            stamp = in.ReadUInt64();
            // Passing true makes each entry include its check-out machine, path and text, which
            // this listing carries and the one at a version does not.
            list = ReadServerItemList(in, true);
        });
    if (result == 0) {
        exists = replyExists;
        deleted = replyDeleted;
        // The stamp is not returned to the caller; it is kept in the session, so a successful
        // listing also changes session state.
        SetPendingCheckinsStamp(stamp);
        items = std::move(list);
    }
    return result;
}

// Differs from GetSubItems in its reply: a text comes first, there are no exists or deleted flags
// and no stamp, and the entries are the shorter kind without check-out fields.
int CClientSession::GetSubItemsAtVersion(const QString& path, uint64_t itemId, bool idFlag, uint64_t version,
    bool option1, bool option2, bool option3, CServerItemInfoArray& items, QString& text, int& cancelled,
    QString& message)
{
    QString replyText;
    CServerItemInfoArray list;
    const int result = RunRequest(
        CmdSubItemsAtVersion, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            return CRequestArgs(out)
                .ItemRef(path, itemId, idFlag)
                .UInt64(version)
                .Bool(option1)
                .Bool(option2)
                .Bool(option3)
                .Result();
        },
        [&](CSocketReadBuffer& in) {
            replyText = in.ReadString();
            list = ReadServerItemList(in, false);
        });
    if (result == 0) {
        text = replyText;
        items = std::move(list);
    }
    return result;
}

// Sends the item ids alone and fills in two numbers per row. The reply does not repeat the ids, so
// row order is the one link between question and answer.
int CClientSession::GetItemNumbers(CItemNumbersRowArray& rows, int& cancelled, QString& message)
{
    CItemNumbersRowArray filled = rows;
    const int result = RunRequest(
        CmdItemNumbers, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            CRequestArgs args(out);
            args.Count(rows.size());
            for (const CItemNumbersRow& row : rows)
                args.UInt64(row.itemId);
            return args.Result();
        },
        [&](CSocketReadBuffer& in) {
            // An entry is two 8-byte numbers, hence 16: a count of 3 needs at least 48 bytes left
            // in the body.
            const int32_t count = ReadListCount(in, 16);
            // The entries belong to the rows by position: more entries than rows cannot be placed.
            if (size_t(count) > filled.size())
                ThrowMalformedReply(
                    QStringLiteral("%1 entries answer %2 rows").arg(count).arg(qsizetype(filled.size())));
            // Fewer entries than rows are accepted: with 5 rows and a count of 3, the last two
            // keep the numbers the caller passed in.
            for (int32_t i = 0; i < count; ++i) {
                filled[size_t(i)].number1 = in.ReadUInt64();
                filled[size_t(i)].number2 = in.ReadUInt64();
            }
        });
    if (result == 0)
        rows = std::move(filled);
    return result;
}
