// Listing and deleting shelvesets.
#include "connection/client_session.h"

#include "connection/reply_readers.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"

namespace {

constexpr int32_t CmdGetShelvesets = 517;
constexpr int32_t CmdDeleteShelveset = 519;

// Smallest wire sizes: a shelveset (id, three strings, date, item count) and one shelved file.
constexpr qsizetype MinShelvesetBytes = 4 + 3 * 4 + 16 + 4;
constexpr qsizetype MinShelvedItemBytes = 4 + 8 + 4 + 8 + 4 + 8 + 16;

void ReadShelvedItem(CSocketReadBuffer& in, CShelvedItemRecord& item)
{
    item.value1 = in.ReadInt32();
    item.value2 = in.ReadUInt64();
    item.serverPath = in.ReadString();
    item.version = in.ReadUInt64();
    item.flag = in.ReadBool() ? 1 : 0;
    item.value3 = in.ReadUInt64();
    item.modificationTime = in.ReadFileTime();
}

void ReadShelveset(CSocketReadBuffer& in, CShelvesetRecord& set)
{
    set.shelvesetId = in.ReadInt32();
    set.user = in.ReadString();
    set.name = in.ReadString();
    set.comment = in.ReadString();
    set.date = in.ReadFileTime();
    set.items.resize(size_t(ReadListCount(in, MinShelvedItemBytes)));
    for (CShelvedItemRecord& item : set.items)
        ReadShelvedItem(in, item);
}

} // namespace

int CClientSession::GetShelvesets(
    const QString& userName, CShelvesetRecordArray& shelvesets, int& cancelled, QString& message)
{
    CShelvesetRecordArray list;
    const int result = RunRequest(
        CmdGetShelvesets, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).String(userName).Result(); },
        [&](CSocketReadBuffer& in) {
            list.resize(size_t(ReadListCount(in, MinShelvesetBytes)));
            for (CShelvesetRecord& set : list)
                ReadShelveset(in, set);
        });
    if (result == 0)
        shelvesets = std::move(list);
    return result;
}

// The callers hold the 32-bit id of a shelveset record and pass it with a zero high half.
int CClientSession::DeleteShelveset(uint64_t shelvesetId, int& cancelled, QString& message)
{
    return RunRequest(
        CmdDeleteShelveset, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).UInt64(shelvesetId).Result(); }, nullptr);
}
