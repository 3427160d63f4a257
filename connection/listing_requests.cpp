// Listings of a project's items (now and at a version) and the two numbers per item id.
#include "connection/client_session.h"

#include "connection/reply_readers.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"

namespace {

constexpr int32_t CmdItemNumbers = 16;
constexpr int32_t CmdSubItems = 20;
constexpr int32_t CmdSubItemsAtVersion = 21;

int WriteItemReference(CSocketSendBuffer& out, const QString& path, uint64_t itemId, bool idFlag)
{
    int rc = out.WriteString(path);
    if (rc == 0)
        rc = out.WriteUInt64(itemId);
    if (rc == 0)
        rc = out.WriteBool(idFlag);
    return rc;
}

CServerItemInfoArray ReadItemList(CSocketReadBuffer& in, bool withCheckOutFields)
{
    const int32_t count
        = ReadListCount(in, withCheckOutFields ? MinServerItemBytes : MinServerItemAtVersionBytes);
    CServerItemInfoArray items;
    items.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        items.push_back(ReadServerItemInfo(in, withCheckOutFields));
    return items;
}

} // namespace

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
            int rc = WriteItemReference(out, path, itemId, idFlag);
            if (rc == 0)
                rc = out.WriteBool(option1);
            if (rc == 0)
                rc = out.WriteBool(option2);
            return rc;
        },
        [&](CSocketReadBuffer& in) {
            replyExists = in.ReadBool() ? 1 : 0;
            replyDeleted = in.ReadBool() ? 1 : 0;
            stamp = in.ReadUInt64();
            list = ReadItemList(in, true);
        });
    if (result == 0) {
        exists = replyExists;
        deleted = replyDeleted;
        SetPendingCheckinsStamp(stamp);
        items = std::move(list);
    }
    return result;
}

int CClientSession::GetSubItemsAtVersion(const QString& path, uint64_t itemId, bool idFlag, uint64_t version,
    bool option1, bool option2, bool option3, CServerItemInfoArray& items, QString& text, int& cancelled,
    QString& message)
{
    QString replyText;
    CServerItemInfoArray list;
    const int result = RunRequest(
        CmdSubItemsAtVersion, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            int rc = WriteItemReference(out, path, itemId, idFlag);
            if (rc == 0)
                rc = out.WriteUInt64(version);
            if (rc == 0)
                rc = out.WriteBool(option1);
            if (rc == 0)
                rc = out.WriteBool(option2);
            if (rc == 0)
                rc = out.WriteBool(option3);
            return rc;
        },
        [&](CSocketReadBuffer& in) {
            replyText = in.ReadString();
            list = ReadItemList(in, false);
        });
    if (result == 0) {
        text = replyText;
        items = std::move(list);
    }
    return result;
}

int CClientSession::GetItemNumbers(CItemNumbersRowArray& rows, int& cancelled, QString& message)
{
    CItemNumbersRowArray filled = rows;
    const int result = RunRequest(
        CmdItemNumbers, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            int rc = out.WriteInt32(static_cast<int32_t>(rows.size()));
            for (size_t i = 0; rc == 0 && i < rows.size(); ++i)
                rc = out.WriteUInt64(rows[i].itemId);
            return rc;
        },
        [&](CSocketReadBuffer& in) {
            const int32_t count = ReadListCount(in, 16);
            // The entries belong to the rows by position: more entries than rows cannot be placed.
            if (size_t(count) > filled.size())
                ThrowMalformedReply(
                    QStringLiteral("%1 entries answer %2 rows").arg(count).arg(qsizetype(filled.size())));
            for (int32_t i = 0; i < count; ++i) {
                filled[size_t(i)].number1 = in.ReadUInt64();
                filled[size_t(i)].number2 = in.ReadUInt64();
            }
        });
    if (result == 0)
        rows = std::move(filled);
    return result;
}
