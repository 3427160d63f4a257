// Requests that share items into other projects and branch them.
#include "connection/client_session.h"

#include "connection/reply_readers.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"

#include <algorithm>

namespace {

// Sends the requests that share or branch files, items and projects, each as one RunRequest call
// with a command number, a writer for the arguments and, except in BranchTo, a reader for the
// reply. The writers put the fields into CRequestArgs in wire order and return its Result(). The
// readers fill locals, which are moved to the caller's arguments only when the result is 0, so a
// failed request leaves rows, paths and values as they were.
constexpr int32_t CmdShareFiles = 89;
constexpr int32_t CmdBranchFiles = 90;
constexpr int32_t CmdBranchItem = 91;
constexpr int32_t CmdShareItem = 97;
constexpr int32_t CmdBranchProject = 98;
constexpr int32_t CmdBranchTo = 108;

// The count and each file's path and id, all under one id flag.
template<class Items> void WriteFiles(CRequestArgs& args, const Items& items, bool idFlag)
{
    // Works for any row type with a path and an itemId. The count goes first to tell how many
    // references follow; an empty list writes a count of 0 and nothing else.
    args.Count(items.size());
    for (const auto& item : items)
        args.ItemRef(item.path, item.itemId, idFlag);
}

} // namespace

int CClientSession::ShareFiles(CShareFileItemArray& items, const QString& targetPath, uint64_t targetId,
    bool targetIdFlag, bool branchAfterShare, const QString& comment, QStringList& paths, int& cancelled,
    QString& message)
{
    // A file without a known id must be looked up by path, so then every file of the request is.
    const bool idFlag = std::all_of(items.begin(), items.end(),
        [](const CShareFileItem& item) { return item.idFlag != 0 && item.itemId != 0; });
    // Starts as a copy of the request rows, so that the fields the reply does not carry are still
    // there when the rows are moved back.
    CShareFileItemArray filled = items;
    QStringList replyPaths;
    const int result = RunRequest(
        CmdShareFiles, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            // Named here, not chained in one expression, because WriteFiles goes on writing into
            // the same object.
            CRequestArgs args(out);
            args.ItemRef(targetPath, targetId, targetIdFlag).Bool(branchAfterShare).String(comment);
            // With the ids 5, 0 and 9 idFlag is false, and all three references go out under
            // false. An empty list gives true, since all_of holds when there is nothing to test.
            WriteFiles(args, items, idFlag);
            return args.Result();
        },
        [&](CSocketReadBuffer& in) {
            // The reply carries no key that is checked here: the first record belongs to the first
            // file sent, and so on. The loop must therefore run over the rows in the order
            // WriteFiles sent them, and read one record for each before the path groups begin.
            for (CShareFileItem& item : filled) {
                item.returnedInt = in.ReadInt32();
                item.returnedTime = in.ReadFileTime();
                item.returnedValue = in.ReadUInt64();
                ReadRowResult(in, item);
            }
            replyPaths = ReadServerPathGroups(in);
        });
    if (result == 0) {
        items = std::move(filled);
        paths = std::move(replyPaths);
    }
    return result;
}

int CClientSession::BranchFiles(
    CBranchFileItemArray& items, const QString& comment, QStringList& paths, int& cancelled, QString& message)
{
    CBranchFileItemArray filled = items;
    QStringList replyPaths;
    const int result = RunRequest(
        CmdBranchFiles, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).String(comment).RowRefs(items).Result(); },
        [&](CSocketReadBuffer& in) {
            // Matched by position as in ShareFiles, but with two fields before the row result
            // instead of three. Reading a 64-bit value here as well would shift everything after
            // it.
            for (CBranchFileItem& item : filled) {
                item.returnedInt = in.ReadInt32();
                item.returnedTime = in.ReadFileTime();
                ReadRowResult(in, item);
            }
            replyPaths = ReadServerPathGroups(in);
        });
    if (result == 0) {
        items = std::move(filled);
        paths = std::move(replyPaths);
    }
    return result;
}

int CClientSession::BranchItem(const QString& sourcePath, uint64_t sourceId, bool sourceIdFlag,
    const QString& newName, uint64_t sourceValue, const QString& targetPath, uint64_t targetId,
    bool targetIdFlag, const QString& comment, uint64_t& value, int& cancelled, QString& message)
{
    uint64_t replyValue = 0;
    const int result = RunRequest(
        CmdBranchItem, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            // The source and target references have the same types, so the compiler would not
            // notice a swap; their place in this chain is what tells them apart. The new name and
            // sourceValue belong to the source and stand between the two.
            return CRequestArgs(out)
                .ItemRef(sourcePath, sourceId, sourceIdFlag)
                .String(newName)
                .UInt64(sourceValue)
                .ItemRef(targetPath, targetId, targetIdFlag)
                .String(comment)
                .Result();
        },
        [&](CSocketReadBuffer& in) { replyValue = in.ReadUInt64(); });
    if (result == 0)
        value = replyValue;
    return result;
}

int CClientSession::ShareItem(const QString& sourcePath, uint64_t sourceId, bool sourceIdFlag,
    const QString& name, const QString& targetPath, uint64_t targetId, bool targetIdFlag, bool recursive,
    bool branchAfterShare, const QString& comment, QStringList& paths, int& cancelled, QString& message)
{
    QStringList replyPaths;
    const int result = RunRequest(
        CmdShareItem, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            // Two Bool fields stand side by side: recursive first, then branchAfterShare.
            // Exchanging them would still compile and give a request of the same length with
            // another meaning.
            return CRequestArgs(out)
                .ItemRef(sourcePath, sourceId, sourceIdFlag)
                .String(name)
                .ItemRef(targetPath, targetId, targetIdFlag)
                .Bool(recursive)
                .Bool(branchAfterShare)
                .String(comment)
                .Result();
        },
        [&](CSocketReadBuffer& in) { replyPaths = ReadServerPathGroups(in); });
    if (result == 0)
        paths = std::move(replyPaths);
    return result;
}

int CClientSession::BranchProject(const QString& path, uint64_t itemId, bool idFlag, bool recursive,
    const QString& comment, QStringList& paths, int& cancelled, QString& message)
{
    QStringList replyPaths;
    const int result = RunRequest(
        CmdBranchProject, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            // One reference and no target or new name, unlike BranchItem. The path groups are all
            // that is read from the reply.
            return CRequestArgs(out).ItemRef(path, itemId, idFlag).Bool(recursive).String(comment).Result();
        },
        [&](CSocketReadBuffer& in) { replyPaths = ReadServerPathGroups(in); });
    if (result == 0)
        paths = std::move(replyPaths);
    return result;
}

// Target path, then the new name (the order of the request's own table).
int CClientSession::BranchTo(uint64_t labelValue1, uint64_t labelValue2, const QString& targetPath,
    const QString& newName, uint64_t targetId, bool targetIdFlag, const QString& comment, int& cancelled,
    QString& message)
{
    // No reader is passed: the result code and the message are the whole answer, so there is no
    // local to move out afterwards.
    return RunRequest(
        CmdBranchTo, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            // The new name stands between the target's path and its id. ItemRef takes path, id and
            // flag together, so the fields are written one by one here.
            return CRequestArgs(out)
                .UInt64(labelValue1)
                .UInt64(labelValue2)
                .String(targetPath)
                .String(newName)
                .UInt64(targetId)
                .Bool(targetIdFlag)
                .String(comment)
                .Result();
        },
        nullptr);
}
