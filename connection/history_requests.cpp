// History of a file, of a project under a query, and of a project between two dates.
#include "connection/client_session.h"

#include "connection/reply_readers.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"

namespace {

constexpr int32_t CmdFileHistory = 32;
constexpr int32_t CmdProjectHistory = 33;
constexpr int32_t CmdProjectHistoryByDate = 42;

// Smallest wire size of one history entry: five 64-bit values, three times, the digest, four int32
// fields (three flags and the action code) and five strings.
constexpr qsizetype MinHistoryEntryBytes = 5 * 8 + 3 * 16 + 16 + 4 * 4 + 5 * 4;

CHistoryEntry ReadHistoryEntry(CSocketReadBuffer& in)
{
    CHistoryEntry e;
    e.itemId = in.ReadUInt64();
    e.itemName = in.ReadString();
    e.itemTime1 = in.ReadFileTime();
    e.itemTime2 = in.ReadFileTime();
    e.size = in.ReadUInt64();
    ReadDigest(in, e.digest);
    e.flag1 = in.ReadBool() ? 1 : 0;
    e.flag2 = in.ReadBool() ? 1 : 0;
    e.value1 = in.ReadUInt64();
    e.version = in.ReadUInt64();
    e.versionKey = in.ReadUInt64();
    e.actionDate = in.ReadFileTime();
    e.actionCode = in.ReadInt32();
    e.actionText = in.ReadString();
    e.user = in.ReadString();
    e.text = in.ReadString();
    e.comment = in.ReadString();
    e.lastFlag = in.ReadBool() ? 1 : 0;
    return e;
}

CHistoryEntryArray ReadHistoryEntries(CSocketReadBuffer& in)
{
    const int32_t count = ReadListCount(in, MinHistoryEntryBytes);
    CHistoryEntryArray entries;
    entries.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        entries.push_back(ReadHistoryEntry(in));
    return entries;
}

// The filters the file and project queries share, from the action flags to the reserved value; the
// reserved value goes after the two times.
void WriteQueryTail(CRequestArgs& args, int actionFlags, bool nonEmptyComments, const QString& commentText,
    const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, int reserved)
{
    args.Int32(actionFlags).Bool(nonEmptyComments).String(commentText).Count(sortKeys.size());
    for (const CHistorySortKey& key : sortKeys)
        args.Int32(key.kind).Bool(key.ascending != 0);
    args.Time(from).Time(to).Int32(reserved);
}

} // namespace

int CClientSession::GetFileHistory(const QString& path, uint64_t itemId, bool idFlag,
    const QStringList& users, int actionFlags, bool nonEmptyComments, const QString& commentText,
    const CHistorySortKeyArray& sortKeys, int reserved, int& extraValue, CHistoryEntryArray& entries,
    int& cancelled, QString& message, uint64_t from, uint64_t to)
{
    int32_t replyExtra = 0;
    CHistoryEntryArray list;
    const int result = RunRequest(
        CmdFileHistory, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            CRequestArgs args(out);
            args.ItemRef(path, itemId, idFlag).Strings(users);
            WriteQueryTail(args, actionFlags, nonEmptyComments, commentText, sortKeys, from, to, reserved);
            return args.Result();
        },
        [&](CSocketReadBuffer& in) {
            replyExtra = in.ReadInt32();
            list = ReadHistoryEntries(in);
        });
    if (result == 0) {
        extraValue = replyExtra;
        entries = std::move(list);
    }
    return result;
}

int CClientSession::GetProjectHistory(const QString& path, uint64_t itemId, bool idFlag, bool recursive,
    const QStringList& users, const QStringList& extensions, const QStringList& substrings, int actionFlags,
    bool nonEmptyComments, const QString& commentText, const CHistorySortKeyArray& sortKeys, int reserved,
    CHistoryEntryArray& entries, int& cancelled, QString& message, uint64_t from, uint64_t to)
{
    CHistoryEntryArray list;
    const int result = RunRequest(
        CmdProjectHistory, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            CRequestArgs args(out);
            args.ItemRef(path, itemId, idFlag)
                .Bool(recursive)
                .Strings(users)
                .Strings(extensions)
                .Strings(substrings);
            WriteQueryTail(args, actionFlags, nonEmptyComments, commentText, sortKeys, from, to, reserved);
            return args.Result();
        },
        [&](CSocketReadBuffer& in) { list = ReadHistoryEntries(in); });
    if (result == 0)
        entries = std::move(list);
    return result;
}

int CClientSession::GetProjectHistoryByDate(const QString& path, uint64_t itemId, bool idFlag, int reserved,
    CHistoryEntryArray& entries, int& cancelled, QString& message, uint64_t from, uint64_t to)
{
    CHistoryEntryArray list;
    const int result = RunRequest(
        CmdProjectHistoryByDate, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            return CRequestArgs(out)
                .ItemRef(path, itemId, idFlag)
                .Time(from)
                .Time(to)
                .Int32(reserved)
                .Result();
        },
        [&](CSocketReadBuffer& in) { list = ReadHistoryEntries(in); });
    if (result == 0)
        entries = std::move(list);
    return result;
}
