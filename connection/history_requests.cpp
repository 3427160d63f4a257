// History of a file, of a project under a query, and of a project between two dates.
#include "connection/client_session.h"

#include "connection/request_fields.h"
#include "connection/request_record_readers.h"
#include "connection/socket_read_buffer.h"

namespace {

constexpr int32_t CmdFileHistory = 32;
constexpr int32_t CmdProjectHistory = 33;
constexpr int32_t CmdProjectHistoryByDate = 42;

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
