/*
 * Decodes the server's replies to file requests from the receive buffer into records. Values carry
 * no names in the stream, so each must be read in its fixed place and with its own type; one read
 * skipped or swapped would shift all that follow. The get, check-out and unshelve readers take a
 * single record, while the add and check-in readers take a whole reply and test counts or row
 * indexes against what the request sent.
 */
#include "connection/file_request_replies.h"

#include "connection/reply_readers.h"
#include "connection/request_fields.h"

namespace {

// Smallest answer of one added file: id, code and an empty message.
constexpr qsizetype MinAddAnswerBytes = 8 + 4 + MinStringBytes;
// Smallest record of the check-in reply: index, version, lock, users, code, message.
constexpr qsizetype MinCheckInRecordBytes = 4 + 8 + 4 + MinStringBytes + 4 + MinStringBytes;

} // namespace

CGetReplyRecord ReadGetReplyRecord(CSocketReadBuffer& in)
{
    CGetReplyRecord r;
    r.bodyName = in.ReadString();
    r.size = in.ReadUInt64();
    r.version = in.ReadUInt64();
    r.modificationTime = in.ReadFileTime();
    r.checkInTime = in.ReadFileTime();
    r.result = in.ReadInt32();
    r.message = in.ReadString();
    return r;
}

CCheckOutReplyRecord ReadCheckOutReplyRecord(CSocketReadBuffer& in)
{
    CCheckOutReplyRecord r;
    r.bodyName = in.ReadString();
    r.size = in.ReadUInt64();
    r.version = in.ReadUInt64();
    r.lockStatus = in.ReadInt32();
    r.checkOutUsers = in.ReadString();
    r.modificationTime = in.ReadFileTime();
    r.checkInTime = in.ReadFileTime();
    // The flag arrives as a bool and is stored as 0 or 1, the form the rows use.
    r.fileType = in.ReadBool() ? 1 : 0;
    r.result = in.ReadInt32();
    r.message = in.ReadString();
    return r;
}

CUnshelveReplyRecord ReadUnshelveReplyRecord(CSocketReadBuffer& in)
{
    CUnshelveReplyRecord r;
    // Unlike the other two records, this one opens with the item id, ahead of the body name.
    r.itemId = in.ReadUInt64();
    r.bodyName = in.ReadString();
    r.serverPath = in.ReadString();
    r.size = in.ReadUInt64();
    r.version = in.ReadUInt64();
    r.localVersion = in.ReadUInt64();
    r.lockStatus = in.ReadInt32();
    r.checkOutUsers = in.ReadString();
    r.modificationTime = in.ReadFileTime();
    r.checkInTime = in.ReadFileTime();
    r.fileType = in.ReadBool() ? 1 : 0;
    r.result = in.ReadInt32();
    r.message = in.ReadString();
    return r;
}

CAddReply ReadAddReply(CSocketReadBuffer& in, size_t registered)
{
    CAddReply reply;
    reply.addTime = in.ReadFileTime();
    in.ReadInt64(); // a value the client has no use for
    // 8 is the size in bytes of one id in the list.
    const int32_t idCount = ReadListCount(in, 8);
    reply.itemIds.reserve(static_cast<size_t>(idCount));
    for (int32_t i = 0; i < idCount; ++i)
        reply.itemIds.push_back(in.ReadUInt64());
    // Sized by the request, not the reply: with 5 files registered and 3 answered, the last two
    // answers keep their defaults.
    reply.answers.resize(registered);
    const int32_t answered = ReadRowCount(in, registered);
    // Tested before the loop, so a count the remaining bytes cannot hold is turned down at once.
    // Ten answers need at least 120 bytes plus ten empty strings.
    if (qsizetype(answered) * MinAddAnswerBytes > in.GetRemaining())
        ThrowMalformedReply(QStringLiteral("%1 add answers in a short reply").arg(answered));
    for (int32_t j = 0; j < answered; ++j) {
        // Answers carry no index; the j-th belongs to the j-th registered file.
        CAddAnswer& a = reply.answers[static_cast<size_t>(j)];
        a.itemId = in.ReadUInt64();
        a.result = in.ReadInt32();
        a.message = in.ReadString();
    }
    return reply;
}

CCheckInReply ReadCheckInReply(CSocketReadBuffer& in, const std::vector<size_t>& sentRows, size_t rowCount)
{
    CCheckInReply reply;
    reply.checkInTime = in.ReadFileTime();
    // The reply states no record count; one record is expected for each sent row.
    if (qsizetype(sentRows.size()) * MinCheckInRecordBytes > in.GetRemaining())
        ThrowMalformedReply(QStringLiteral("%1 check-in records in a short reply").arg(sentRows.size()));
    std::vector<bool> inRequest(rowCount, false);
    // Each index in sentRows must be below rowCount, as it is not checked here.
    for (const size_t i : sentRows)
        inRequest[i] = true;
    std::vector<bool> answered(rowCount, false);
    for (size_t k = 0; k < sentRows.size(); ++k) {
        CCheckInReplyRecord r;
        r.rowIndex = in.ReadInt32();
        const bool known = r.rowIndex >= 0 && static_cast<size_t>(r.rowIndex) < rowCount
            && inRequest[static_cast<size_t>(r.rowIndex)];
        // With 5 rows of which 0, 2 and 4 were sent, records for 4, 0, 2 pass in that order, while
        // 1, 5, -1 or a second 4 is malformed. Testing known first keeps answered from being
        // indexed out of range.
        if (!known || answered[static_cast<size_t>(r.rowIndex)])
            ThrowMalformedReply(QStringLiteral("check-in record for row %1").arg(r.rowIndex));
        answered[static_cast<size_t>(r.rowIndex)] = true;
        r.newVersion = in.ReadUInt64();
        r.lockStatus = in.ReadInt32();
        r.checkOutUsers = in.ReadString();
        r.result = in.ReadInt32();
        r.message = in.ReadString();
        reply.records.push_back(std::move(r));
    }
    reply.sharedCopyGroups = ReadServerPathGroups(in);
    const int32_t idCount = ReadListCount(in, 8);
    for (int32_t i = 0; i < idCount; ++i)
        reply.itemIds.push_back(in.ReadUInt64());
    return reply;
}
