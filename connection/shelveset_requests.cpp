// Listing and deleting shelvesets.
#include "connection/client_session.h"

#include "connection/request_fields.h"
#include "connection/request_record_readers.h"
#include "connection/socket_read_buffer.h"

namespace {

constexpr int32_t CmdGetShelvesets = 517;
constexpr int32_t CmdDeleteShelveset = 519;

} // namespace

int CClientSession::GetShelvesets(
    const QString& userName, CShelvesetRecordArray& shelvesets, int& cancelled, QString& message)
{
    CShelvesetRecordArray list;
    const int result = RunRequest(
        CmdGetShelvesets, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).String(userName).Result(); },
        [&](CSocketReadBuffer& in) { list = ReadShelvesets(in); });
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
