// Requests that change items: create a project, rename, move, undo check outs, file type, pin and
// unpin, purge, delete, recover and roll back. Reply values go into locals and reach the caller only
// after a result of 0, so a failed request changes nothing.
#include "connection/client_session.h"

#include "connection/reply_readers.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"

namespace {

constexpr int32_t CmdCreateProject = 5;
constexpr int32_t CmdRenameItem = 6;
constexpr int32_t CmdMoveItem = 7;
constexpr int32_t CmdUndoCheckOut = 38;
constexpr int32_t CmdSetFileType = 82;
constexpr int32_t CmdPinItem = 83;
constexpr int32_t CmdUnpinItem = 84;
constexpr int32_t CmdPurgeItem = 85;
constexpr int32_t CmdDeleteItem = 86;
constexpr int32_t CmdRecoverItem = 87;
constexpr int32_t CmdRollback = 93;
// Pinning by id is a command of its own: it sends no path or id flag, and its reply ends with a
// version that PinItem does not read from its own reply.
constexpr int32_t CmdPinItemById = 109;

// An undo check out of no rows is refused before anything is sent.
constexpr int NothingToUndo = 1;

// A file's state as the pin and unpin replies give it.
struct PinState
{
    QString serverPath;
    uint64_t remoteDate = 0;
    uint64_t checkInDate = 0;
    uint64_t size = 0;
    int32_t type = 0;

    // The reads follow the order of the fields in the reply, so none may be swapped or left out;
    // the later fields would then be taken from the wrong bytes. Unpin reads a version before this
    // block, pin by id reads one after it.
    void Read(CSocketReadBuffer& in)
    {
        serverPath = in.ReadString();
        remoteDate = in.ReadFileTime();
        checkInDate = in.ReadFileTime();
        size = in.ReadUInt64();
        type = in.ReadInt32();
    }
    // Called after a result of 0, which keeps the caller's five values together: all are replaced
    // or none is.
    void CopyTo(QString& path, uint64_t& remote, uint64_t& checkIn, uint64_t& bytes, int& fileType) const
    {
        path = serverPath;
        remote = remoteDate;
        checkIn = checkInDate;
        bytes = size;
        fileType = type;
    }
};

} // namespace

int CClientSession::CreateProject(const QString& parentPath, uint64_t parentId, bool idFlag,
    const QString& name, const QString& comment, uint64_t& newProjectId, int& exists, int& cancelled,
    QString& message)
{
    int replyExists = 0;
    uint64_t replyId = 0;
    // cancelled and message go straight to RunRequest rather than through locals, so unlike the
    // reply values they are not held back when the request fails.
    const int result = RunRequest(
        CmdCreateProject, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            return CRequestArgs(out)
                .ItemRef(parentPath, parentId, idFlag)
                .String(name)
                .String(comment)
                .Result();
        },
        [&](CSocketReadBuffer& in) {
            replyExists = in.ReadBool() ? 1 : 0;
            // Two 64-bit values arrive here, of which the second is the new project's id. The
            // first is read and dropped because the buffer must move past it.
            in.ReadUInt64();
            replyId = in.ReadUInt64();
        });
    if (result == 0) {
        exists = replyExists;
        newProjectId = replyId;
    }
    return result;
}

int CClientSession::RenameItem(const QString& path, uint64_t itemId, bool idFlag, const QString& newName,
    uint64_t& newVersion, QStringList& otherPaths, int& cancelled, QString& message)
{
    uint64_t replyVersion = 0;
    QStringList replyPaths;
    const int result = RunRequest(
        CmdRenameItem, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            return CRequestArgs(out).ItemRef(path, itemId, idFlag).String(newName).Result();
        },
        [&](CSocketReadBuffer& in) {
            // Read for its place in the reply: without this call, replyVersion would receive the
            // value before its own.
            in.ReadUInt64();
            replyVersion = in.ReadUInt64();
            replyPaths = ReadServerPathGroups(in);
        });
    if (result == 0) {
        newVersion = replyVersion;
        otherPaths = std::move(replyPaths);
    }
    return result;
}

int CClientSession::MoveItem(const QString& targetPath, uint64_t targetId, bool idFlag,
    CItemRequestRowArray& items, const QString& comment, int& cancelled, QString& message)
{
    // The rows are copied because items is still the source of the request while the reply fills
    // the copy. Fields that the reply does not carry keep the caller's values.
    CItemRequestRowArray filled = items;
    const int result = RunRequest(
        CmdMoveItem, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            return CRequestArgs(out)
                .ItemRef(targetPath, targetId, idFlag)
                .String(comment)
                .RowRefs(items)
                .Result();
        },
        [&](CSocketReadBuffer& in) {
            in.ReadUInt64();
            // Unlike undo, purge and recover, this reply states how many rows follow. The loop
            // indexes filled directly, so the count must stay within filled.size(), which is why
            // ReadRowCount is given that size; rows beyond a smaller count keep the values they
            // came with.
            const int32_t count = ReadRowCount(in, filled.size());
            for (int32_t i = 0; i < count; ++i)
                ReadRowResult(in, filled[size_t(i)]);
        });
    if (result == 0)
        items = std::move(filled);
    return result;
}

int CClientSession::UndoCheckOut(
    CCheckInUndoRowArray& rows, int& zeroed, QStringList& paths, int& cancelled, QString& message)
{
    // This early return leaves every output as it was, cancelled and message included, so the
    // caller must judge it by the result alone.
    if (rows.empty())
        return NothingToUndo;
    // Reset before sending, outside the hold-back of the reply values: after a call with rows it
    // is 0 whatever the result.
    zeroed = 0;
    CCheckInUndoRowArray filled = rows;
    QStringList replyPaths;
    const int result = RunRequest(
        CmdUndoCheckOut, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).RowRefs(rows).Result(); },
        [&](CSocketReadBuffer& in) {
            // No count arrives: the records are matched to the sent rows by position, one for
            // each. Rows must therefore keep the same order and number between the request and
            // this loop.
            for (CCheckInUndoRow& row : filled) {
                row.number = in.ReadInt32();
                row.value = in.ReadUInt64();
                row.time1 = in.ReadFileTime();
                row.time2 = in.ReadFileTime();
                row.size = in.ReadUInt64();
                row.text = in.ReadString();
                // The row's own result ends its record and must be read even where the caller
                // ignores it, or the next row would start too early.
                ReadRowResult(in, row);
            }
            replyPaths = ReadServerPathGroups(in);
        });
    if (result == 0) {
        rows = std::move(filled);
        paths = std::move(replyPaths);
    }
    return result;
}

int CClientSession::SetFileType(
    const QString& path, uint64_t itemId, bool idFlag, bool mergeable, int& cancelled, QString& message)
{
    // With no reply values to collect, the reader is nullptr and RunRequest's result goes straight
    // back.
    return RunRequest(
        CmdSetFileType, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            return CRequestArgs(out).ItemRef(path, itemId, idFlag).Bool(mergeable).Result();
        },
        nullptr);
}

int CClientSession::PinItem(const QString& path, uint64_t itemId, bool idFlag, uint64_t version,
    QString& serverPath, uint64_t& remoteDate, uint64_t& checkInDate, uint64_t& size, int& type,
    int& cancelled, QString& message)
{
    PinState state;
    const int result = RunRequest(
        CmdPinItem, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            // The version to pin is an input here, whereas UnpinItem hands a version back from the
            // reply.
            return CRequestArgs(out).ItemRef(path, itemId, idFlag).UInt64(version).Result();
        },
        [&](CSocketReadBuffer& in) { state.Read(in); });
    if (result == 0)
        state.CopyTo(serverPath, remoteDate, checkInDate, size, type);
    return result;
}

int CClientSession::UnpinItem(const QString& path, uint64_t itemId, bool idFlag, uint64_t& version,
    QString& serverPath, uint64_t& remoteDate, uint64_t& checkInDate, uint64_t& size, int& type,
    QString& checkOutUsers, QStringList& paths, int& cancelled, QString& message)
{
    uint64_t replyVersion = 0;
    PinState state;
    QString replyUsers;
    QStringList replyPaths;
    const int result = RunRequest(
        CmdUnpinItem, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).ItemRef(path, itemId, idFlag).Result(); },
        [&](CSocketReadBuffer& in) {
            // The version comes ahead of the state block, and the users and path groups after it.
            replyVersion = in.ReadUInt64();
            state.Read(in);
            replyUsers = in.ReadString();
            replyPaths = ReadServerPathGroups(in);
        });
    if (result == 0) {
        version = replyVersion;
        state.CopyTo(serverPath, remoteDate, checkInDate, size, type);
        checkOutUsers = replyUsers;
        paths = std::move(replyPaths);
    }
    return result;
}

int CClientSession::PurgeItem(CPurgeItemRowArray& rows, int& cancelled, QString& message)
{
    // An empty array is not refused here as it is in UndoCheckOut: the request goes out and the
    // reply loop reads nothing.
    CPurgeItemRowArray filled = rows;
    const int result = RunRequest(
        CmdPurgeItem, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).RowRefs(rows).Result(); },
        [&](CSocketReadBuffer& in) {
            for (CPurgeItemRow& row : filled) {
                row.flag = in.ReadBool() ? 1 : 0;
                ReadRowResult(in, row);
            }
        });
    if (result == 0)
        rows = std::move(filled);
    return result;
}

int CClientSession::DeleteItem(
    CItemRequestRowArray& rows, bool destroyPermanently, int& cancelled, QString& message)
{
    CItemRequestRowArray filled = rows;
    const int result = RunRequest(
        CmdDeleteItem, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            // The flag applies to the whole request, not to single rows, and goes before them.
            return CRequestArgs(out).Bool(destroyPermanently).RowRefs(rows).Result();
        },
        [&](CSocketReadBuffer& in) { ReadRowResults(in, filled); });
    if (result == 0)
        rows = std::move(filled);
    return result;
}

int CClientSession::RecoverItem(CRecoverItemRowArray& rows, int& cancelled, QString& message)
{
    CRecoverItemRowArray filled = rows;
    const int result = RunRequest(
        CmdRecoverItem, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).RowRefs(rows).Result(); },
        [&](CSocketReadBuffer& in) {
            // Seven values and the row's result form one record; as in UndoCheckOut, position
            // alone ties a record to its row.
            for (CRecoverItemRow& row : filled) {
                row.isProject = in.ReadBool() ? 1 : 0;
                row.remoteDate = in.ReadFileTime();
                row.checkInDate = in.ReadFileTime();
                row.size = in.ReadUInt64();
                row.type = in.ReadInt32();
                row.version = in.ReadUInt64();
                row.checkOutUsers = in.ReadString();
                ReadRowResult(in, row);
            }
        });
    // Replacing the array in one move after the result is known keeps the caller from seeing a
    // half-filled list.
    if (result == 0)
        rows = std::move(filled);
    return result;
}

int CClientSession::PinItemById(uint64_t itemId, uint64_t version, QString& serverPath, uint64_t& remoteDate,
    uint64_t& checkInDate, uint64_t& size, int& type, uint64_t& newVersion, int& cancelled, QString& message)
{
    PinState state;
    uint64_t replyVersion = 0;
    const int result = RunRequest(
        CmdPinItemById, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).UInt64(itemId).UInt64(version).Result(); },
        [&](CSocketReadBuffer& in) {
            // State first, version last: the reverse of the order in UnpinItem.
            state.Read(in);
            replyVersion = in.ReadUInt64();
        });
    if (result == 0) {
        state.CopyTo(serverPath, remoteDate, checkInDate, size, type);
        newVersion = replyVersion;
    }
    return result;
}

int CClientSession::Rollback(const QString& path, uint64_t itemId, bool idFlag, uint64_t version,
    const QString& comment, QStringList& paths, int& cancelled, QString& message)
{
    QStringList replyPaths;
    const int result = RunRequest(
        CmdRollback, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            // The comment follows the version, while MoveItem sends it ahead of its rows.
            return CRequestArgs(out).ItemRef(path, itemId, idFlag).UInt64(version).String(comment).Result();
        },
        [&](CSocketReadBuffer& in) { replyPaths = ReadServerPathGroups(in); });
    if (result == 0)
        paths = std::move(replyPaths);
    return result;
}
