// History of a file, of a project under a query, and of a project between two dates.
#include "connection/client_session.h"

#include "connection/request_fields.h"
#include "connection/request_record_readers.h"
#include "connection/socket_read_buffer.h"

#include <QStringList>

#include <algorithm>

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

// One name of an item: no separator, NUL or line break, and not a step up or in place.
bool IsPlainItemName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return std::none_of(name.begin(), name.end(),
        [](QChar c) { return c == u'/' || c == u'\\' || c == QChar(0) || c == u'\n' || c == u'\r'; });
}

// An entry names its item by name, or by server path ("$/" and plain names). Anything else (a local
// path, a relative path, a step up) would be taken for a place on this computer.
bool IsHistoryItemName(const QString& name)
{
    if (name.isEmpty() || name == u"$" || name == u"$/")
        return true;
    if (!name.startsWith(QLatin1String("$/")))
        return IsPlainItemName(name);
    const QStringList names = name.mid(2).split(u'/');
    return std::all_of(names.begin(), names.end(), IsPlainItemName);
}

// Hands the entries of a reply read whole to the caller, unless one of them carries a path where its
// item's name belongs: then the reply is malformed, the entry is named, and entries stay as they were.
// The stream is intact, so the connection stays.
int AcceptHistoryEntries(int result, CHistoryEntryArray& list, CHistoryEntryArray& entries, QString& message)
{
    if (result != 0)
        return result;
    for (size_t i = 0; i < list.size(); ++i) {
        const CHistoryEntry& entry = list[i];
        if (IsHistoryItemName(entry.itemName))
            continue;
        message = QStringLiteral("Malformed reply from server: history entry %1 (item %2, version %3) names "
                                 "\"%4\" where an item name belongs")
                      .arg(QString::number(i + 1), QString::number(entry.itemId),
                          QString::number(entry.version), entry.itemName);
        return SessionResult::MalformedReply;
    }
    entries = std::move(list);
    return 0;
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
    const int accepted = AcceptHistoryEntries(result, list, entries, message);
    if (accepted == 0)
        extraValue = replyExtra;
    return accepted;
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
    return AcceptHistoryEntries(result, list, entries, message);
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
    return AcceptHistoryEntries(result, list, entries, message);
}
