// Labels of items, a project as a label saw it, and the requests that change labels.
#include "connection/client_session.h"

#include "connection/reply_readers.h"
#include "connection/request_fields.h"
#include "connection/request_record_readers.h"
#include "connection/socket_read_buffer.h"

namespace {

// These numbers go to RunRequest as its first argument and choose the request; the argument order
// and reply layout used in each method below belong to its number.
constexpr int32_t CmdItemLabels = 100;
constexpr int32_t CmdProjectByLabel = 101;
constexpr int32_t CmdAddItemsToLabel = 102;
constexpr int32_t CmdDeleteItemsFromLabel = 103;
constexpr int32_t CmdChangeFileVersionInLabel = 104;
constexpr int32_t CmdLabelItems = 105;
constexpr int32_t CmdDeleteLabel = 106;
constexpr int32_t CmdRenameLabel = 107;
constexpr int32_t CmdItemLabelsEx = 113;

} // namespace

// The reply is read into a local list and moved to labels when the result is 0, so a failed
// request leaves the caller's array as it was. On success the old contents are replaced, not
// appended to.
int CClientSession::GetItemLabels(const QString& path, uint64_t itemId, bool idFlag,
    CLabelRecordArray& labels, int& cancelled, QString& message)
{
    CLabelRecordArray list;
    const int result = RunRequest(
        CmdItemLabels, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).ItemRef(path, itemId, idFlag).Result(); },
        [&](CSocketReadBuffer& in) { list = ReadLabelRecords(in); });
    if (result == 0)
        labels = std::move(list);
    return result;
}

// Reads the same kind of list as GetItemLabels, but three flags follow the item reference. They
// travel without names, so swapping two of them would still compile and quietly ask for something
// else.
int CClientSession::GetItemLabelsEx(const QString& path, uint64_t itemId, bool idFlag, bool recursive,
    bool includeFiles, bool includeProjects, CLabelRecordArray& labels, int& cancelled, QString& message)
{
    CLabelRecordArray list;
    const int result = RunRequest(
        CmdItemLabelsEx, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            return CRequestArgs(out)
                .ItemRef(path, itemId, idFlag)
                .Bool(recursive)
                .Bool(includeFiles)
                .Bool(includeProjects)
                .Result();
        },
        [&](CSocketReadBuffer& in) { list = ReadLabelRecords(in); });
    if (result == 0)
        labels = std::move(list);
    return result;
}

// The reply holds a text and then the item list, and the reader must take them in that order. The
// list is read with false because its entries lack the check-out machine, path and text; with
// true, bytes of later fields would be taken for those strings.
int CClientSession::GetProjectByLabel(uint64_t first, uint64_t second, CServerItemInfoArray& items,
    QString& text, int& cancelled, QString& message)
{
    QString replyText;
    CServerItemInfoArray list;
    const int result = RunRequest(
        CmdProjectByLabel, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).UInt64(first).UInt64(second).Result(); },
        [&](CSocketReadBuffer& in) {
            replyText = in.ReadString();
            list = ReadServerItemList(in, false);
        });
    // Text and items change together or not at all, so the caller never sees one from this reply
    // beside an older other.
    if (result == 0) {
        text = replyText;
        items = std::move(list);
    }
    return result;
}

// The array is both input and output: it supplies the rows to send and comes back with a result
// and message in each. A return of 0 covers the request as a whole, so callers still have to look
// at the rows for individual outcomes.
int CClientSession::AddItemsToLabel(
    uint64_t labelId, uint64_t projectValue, CLabelAddItemArray& items, int& cancelled, QString& message)
{
    // The reply has no row count, so the size of this copy tells ReadRowResults how much to read:
    // three items sent mean three result and message pairs, matched by position.
    CLabelAddItemArray filled = items;
    const int result = RunRequest(
        CmdAddItemsToLabel, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            CRequestArgs args(out);
            // The count goes ahead of the rows and must equal the number of rows the loop writes.
            args.UInt64(labelId).UInt64(projectValue).Count(items.size());
            for (const CLabelAddItem& item : items)
                args.ItemRef(item.path, item.itemId, item.idFlag != 0).UInt64(item.version);
            return args.Result();
        },
        [&](CSocketReadBuffer& in) { ReadRowResults(in, filled); });
    if (result == 0)
        items = std::move(filled);
    return result;
}

// Works like AddItemsToLabel, but a row sends just its item id. The other fields of the row come
// back as the caller set them, apart from result and message.
int CClientSession::DeleteItemsFromLabel(
    uint64_t labelId, CLabelRemoveItemArray& items, int& cancelled, QString& message)
{
    CLabelRemoveItemArray filled = items;
    const int result = RunRequest(
        CmdDeleteItemsFromLabel, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            CRequestArgs args(out);
            args.UInt64(labelId).Count(items.size());
            for (const CLabelRemoveItem& item : items)
                args.UInt64(item.itemId);
            return args.Result();
        },
        [&](CSocketReadBuffer& in) { ReadRowResults(in, filled); });
    if (result == 0)
        items = std::move(filled);
    return result;
}

// No reader is passed, so the outcome reaches the caller through the return value, cancelled and
// message alone.
int CClientSession::ChangeFileVersionInLabel(
    uint64_t labelId, uint64_t fileId, uint64_t version, int& cancelled, QString& message)
{
    return RunRequest(
        CmdChangeFileVersionInLabel, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            return CRequestArgs(out).UInt64(labelId).UInt64(fileId).UInt64(version).Result();
        },
        nullptr);
}

// Name and comment are sent once, ahead of the count, for the whole list. With no targets the
// count is 0 and no row results are read back.
int CClientSession::LabelItems(CLabelTargetItemArray& targets, const QString& labelName,
    const QString& comment, int& cancelled, QString& message)
{
    CLabelTargetItemArray filled = targets;
    const int result = RunRequest(
        CmdLabelItems, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            CRequestArgs args(out);
            args.String(labelName).String(comment).Count(targets.size());
            // Item reference, version, flag and value form the row's wire order. The integer flags
            // are compared with 0, so any nonzero value is sent as true.
            for (const CLabelTargetItem& t : targets)
                args.ItemRef(t.path, t.itemId, t.idFlag != 0)
                    .UInt64(t.version)
                    .Bool(t.labelVersionFlag != 0)
                    .UInt64(t.value);
            return args.Result();
        },
        [&](CSocketReadBuffer& in) { ReadRowResults(in, filled); });
    if (result == 0)
        targets = std::move(filled);
    return result;
}

int CClientSession::DeleteLabel(uint64_t labelId, int& cancelled, QString& message)
{
    return RunRequest(
        CmdDeleteLabel, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).UInt64(labelId).Result(); }, nullptr);
}

// The label is addressed by its id, so the old name is not needed.
int CClientSession::RenameLabel(uint64_t labelId, const QString& newName, int& cancelled, QString& message)
{
    return RunRequest(
        CmdRenameLabel, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).UInt64(labelId).String(newName).Result(); },
        nullptr);
}
