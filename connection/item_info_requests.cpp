// Requests that read facts about items without changing them: check-out status, general information,
// links, versions, rights, change sets, latest versions, ids, existence and the pending check-ins.
#include "connection/client_session.h"

#include "connection/reply_readers.h"
#include "connection/request_fields.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"

namespace {

constexpr int32_t CmdFileCheckoutStatus = 17;
constexpr int32_t CmdFileGeneralInfo = 18;
constexpr int32_t CmdProjectGeneralInfo = 19;
constexpr int32_t CmdShareLinks = 22;
constexpr int32_t CmdBranchLinks = 23;
constexpr int32_t CmdItemsVersionInfo = 88;
constexpr int32_t CmdItemAccessRights = 96;
constexpr int32_t CmdChangeSetInfo = 99;
constexpr int32_t CmdItemsLastVersion = 114;
constexpr int32_t CmdItemExists = 115;
constexpr int32_t CmdItemIds = 116;
constexpr int32_t CmdPendingCheckins = 516;

// Smallest wire size of each list entry.
constexpr qsizetype MinCheckOutRecordBytes = 44;
// The sizes agree with the readers below if a bool and an empty string take 4 bytes each and a
// file time takes 16: a share link is 4 + 8 + 4 = 16, a check-out record 5 * 4 + 16 + 8 = 44. A
// field added to a reader changes the matching size here.
constexpr qsizetype MinShareLinkBytes = 16;
constexpr qsizetype MinBranchLinkBytes = 40;
constexpr qsizetype MinChangeSetItemBytes = 56;
constexpr qsizetype MinPendingCheckinBytes = 56;

// Server path, item id and the id flag.
std::function<int(CSocketSendBuffer&)> ItemReference(const QString& path, uint64_t itemId, bool idFlag)
{
    // Captured by value because the function object outlives this call: references to the
    // parameters itemId and idFlag would dangle by the time RunRequest invokes it.
    return [path, itemId, idFlag](
               CSocketSendBuffer& out) { return CRequestArgs(out).ItemRef(path, itemId, idFlag).Result(); };
}

void ReadShareLink(CSocketReadBuffer& in, CShareLink& link)
{
    // Serves both the reply to GetShareLinks and the list that ends the project information, so a
    // change of layout here affects both requests.
    link.projectPath = in.ReadString();
    link.value = in.ReadUInt64();
    link.deleted = in.ReadBool() ? 1 : 0;
}

void ReadBranchLink(CSocketReadBuffer& in, CBranchLink& link)
{
    // The three 64-bit values sit between the path and the flag, the two 32-bit numbers after it;
    // reading in another order would shift the rest of the list.
    link.projectPath = in.ReadString();
    link.value1 = in.ReadUInt64();
    link.value2 = in.ReadUInt64();
    link.value3 = in.ReadUInt64();
    link.flag = in.ReadBool() ? 1 : 0;
    link.number1 = in.ReadInt32();
    link.number2 = in.ReadInt32();
}

void ReadCheckOutRecord(CSocketReadBuffer& in, CCheckOutRecord& record)
{
    // The date and version stand between the strings. Since nothing read here names the fields,
    // the order of the calls is the format.
    record.user = in.ReadString();
    record.date = in.ReadFileTime();
    record.version = in.ReadUInt64();
    record.project = in.ReadString();
    record.machine = in.ReadString();
    record.folder = in.ReadString();
    record.comment = in.ReadString();
}

void ReadChangeSetItem(CSocketReadBuffer& in, CChangeSetItem& item)
{
    item.name = in.ReadString();
    item.value = in.ReadUInt64();
    item.version = in.ReadUInt64();
    item.date = in.ReadFileTime();
    item.text1 = in.ReadString();
    item.text2 = in.ReadString();
    item.actionCode = in.ReadInt32();
    item.actionText = in.ReadString();
    item.comment = in.ReadString();
}

void ReadPendingCheckin(CSocketReadBuffer& in, CPendingCheckin& item)
{
    item.itemId = in.ReadUInt64();
    item.flag = in.ReadBool() ? 1 : 0;
    item.date = in.ReadFileTime();
    item.localPath = in.ReadString();
    item.lastText = in.ReadString();
    item.text1 = in.ReadString();
    item.checkOutMachine = in.ReadString();
    item.serverPath = in.ReadString();
    // The number travels as 64 bits but the low 32 are kept: 0x100000005 becomes 5 and 0xFFFFFFFF
    // becomes -1. Reading just 32 bits instead would leave four bytes in front of the next entry.
    item.number1 = static_cast<int32_t>(static_cast<uint32_t>(in.ReadUInt64()));
}

void ReadItemVersionRow(CSocketReadBuffer& in, CItemVersionRecord& row)
{
    // The id and version sent with the request are replaced by those of the reply. The path is not
    // part of the reply and stays as the caller gave it.
    row.itemId = in.ReadUInt64();
    row.version = in.ReadUInt64();
    row.text1 = in.ReadString();
    row.flag = in.ReadInt32();
    row.type = in.ReadInt32();
    row.time1 = in.ReadFileTime();
    row.time2 = in.ReadFileTime();
    ReadDigest(in, row.digest);
    row.value = in.ReadUInt64();
    row.text2 = in.ReadString();
    row.text3 = in.ReadString();
    row.text4 = in.ReadString();
    ReadRowResult(in, row);
}

} // namespace

int CClientSession::GetFileCheckoutStatus(const QString& path, uint64_t itemId, bool idFlag,
    CCheckOutRecordArray& records, int& cancelled, QString& message)
{
    // Reply values are gathered in locals and handed over after a result of 0, so a failed request
    // leaves the caller's variables as they were. The requests below follow the same pattern.
    // cancelled and message are excepted, since RunRequest receives them directly.
    CCheckOutRecordArray list;
    const int result = RunRequest(CmdFileCheckoutStatus, 1, cancelled, message,
        ItemReference(path, itemId, idFlag), [&](CSocketReadBuffer& in) {
            list = ReadCountedList<CCheckOutRecord>(in, MinCheckOutRecordBytes, ReadCheckOutRecord);
        });
    // The list replaces what records held; nothing is appended, and an empty list in the reply
    // leaves it empty.
    if (result == 0)
        records = std::move(list);
    return result;
}

int CClientSession::GetFileGeneralInfo(const QString& path, uint64_t itemId, bool idFlag, int& mergeable,
    uint64_t& version, uint64_t& date, uint64_t& size, QString& comment, int& cancelled, QString& message)
{
    int replyMergeable = 0;
    uint64_t replyVersion = 0;
    uint64_t replyDate = 0;
    uint64_t replySize = 0;
    QString replyComment;
    const int result = RunRequest(CmdFileGeneralInfo, 1, cancelled, message,
        ItemReference(path, itemId, idFlag), [&](CSocketReadBuffer& in) {
            // Stored as 0 or 1 because the interface hands its flags out as int.
            replyMergeable = in.ReadBool() ? 1 : 0;
            replyVersion = in.ReadUInt64();
            replyDate = in.ReadFileTime();
            replySize = in.ReadUInt64();
            replyComment = in.ReadString();
        });
    if (result == 0) {
        mergeable = replyMergeable;
        version = replyVersion;
        date = replyDate;
        size = replySize;
        comment = replyComment;
    }
    return result;
}

int CClientSession::GetProjectGeneralInfo(const QString& path, uint64_t itemId, bool idFlag, int& notFound,
    int& subProjects, int& deletedSubProjects, int& files, int& deletedFiles, uint64_t& version,
    uint64_t& date, QString& comment, CShareLinkArray& links, int& cancelled, QString& message)
{
    // One local struct takes the whole reply, with members named after the output parameters.
    // Inside the reader the "reply." prefix is what tells the two apart: an assignment without it
    // would write the caller's variable before the result is known.
    struct
    {
        int notFound = 0, subProjects = 0, deletedSubProjects = 0, files = 0, deletedFiles = 0;
        uint64_t version = 0, date = 0;
        QString comment;
        CShareLinkArray links;
    } reply;
    const int result = RunRequest(CmdProjectGeneralInfo, 1, cancelled, message,
        ItemReference(path, itemId, idFlag), [&](CSocketReadBuffer& in) {
            // notFound is a reply value, not a failure: the counts, date and links are still read
            // after it, and the caller must test it besides the result.
            reply.notFound = in.ReadBool() ? 1 : 0;
            reply.subProjects = in.ReadInt32();
            reply.deletedSubProjects = in.ReadInt32();
            reply.files = in.ReadInt32();
            reply.deletedFiles = in.ReadInt32();
            reply.version = in.ReadUInt64();
            reply.date = in.ReadFileTime();
            reply.comment = in.ReadString();
            reply.links = ReadCountedList<CShareLink>(in, MinShareLinkBytes, ReadShareLink);
        });
    if (result == 0) {
        notFound = reply.notFound;
        subProjects = reply.subProjects;
        deletedSubProjects = reply.deletedSubProjects;
        files = reply.files;
        deletedFiles = reply.deletedFiles;
        version = reply.version;
        date = reply.date;
        comment = reply.comment;
        links = std::move(reply.links);
    }
    return result;
}

int CClientSession::GetShareLinks(const QString& path, uint64_t itemId, bool idFlag, CShareLinkArray& links,
    int& cancelled, QString& message)
{
    CShareLinkArray list;
    const int result = RunRequest(CmdShareLinks, 1, cancelled, message, ItemReference(path, itemId, idFlag),
        [&](CSocketReadBuffer& in) {
            list = ReadCountedList<CShareLink>(in, MinShareLinkBytes, ReadShareLink);
        });
    if (result == 0)
        links = std::move(list);
    return result;
}

int CClientSession::GetBranchLinks(const QString& path, uint64_t itemId, bool idFlag, CBranchLinkArray& links,
    int& cancelled, QString& message)
{
    CBranchLinkArray list;
    const int result = RunRequest(CmdBranchLinks, 1, cancelled, message, ItemReference(path, itemId, idFlag),
        [&](CSocketReadBuffer& in) {
            list = ReadCountedList<CBranchLink>(in, MinBranchLinkBytes, ReadBranchLink);
        });
    if (result == 0)
        links = std::move(list);
    return result;
}

int CClientSession::GetItemsVersionInfo(CItemVersionRecordArray& rows, int& cancelled, QString& message)
{
    // The copy lets the request read the caller's rows while the reply fills the copy, and it
    // supplies the fields the reply leaves out.
    CItemVersionRecordArray filled = rows;
    const int result = RunRequest(
        CmdItemsVersionInfo, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            CRequestArgs args(out);
            // The count goes first and each row adds path, id and version. The reader expects no
            // count back, so it walks the copy and takes one record for each sent row.
            args.Count(rows.size());
            for (const CItemVersionRecord& row : rows)
                args.String(row.path).UInt64(row.itemId).UInt64(row.version);
            return args.Result();
        },
        [&](CSocketReadBuffer& in) {
            for (CItemVersionRecord& row : filled)
                ReadItemVersionRow(in, row);
        });
    if (result == 0)
        rows = std::move(filled);
    return result;
}

int CClientSession::GetItemAccessRights(const QString& path, uint64_t itemId, bool idFlag, int& rights,
    int& secondValue, int& cancelled, QString& message)
{
    int32_t replyRights = 0;
    int32_t replySecond = 0;
    const int result = RunRequest(CmdItemAccessRights, 1, cancelled, message,
        ItemReference(path, itemId, idFlag), [&](CSocketReadBuffer& in) {
            replyRights = in.ReadInt32();
            replySecond = in.ReadInt32();
        });
    if (result == 0) {
        rights = replyRights;
        secondValue = replySecond;
    }
    return result;
}

int CClientSession::GetChangeSetInfo(
    uint64_t itemId, uint64_t changeSetValue, CChangeSetItemArray& items, int& cancelled, QString& message)
{
    CChangeSetItemArray list;
    const int result = RunRequest(
        CmdChangeSetInfo, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            // This request has no path form: the item goes by id alone, without the flag that
            // ItemRef takes.
            return CRequestArgs(out).UInt64(itemId).UInt64(changeSetValue).Result();
        },
        [&](CSocketReadBuffer& in) {
            list = ReadCountedList<CChangeSetItem>(in, MinChangeSetItemBytes, ReadChangeSetItem);
        });
    if (result == 0)
        items = std::move(list);
    return result;
}

int CClientSession::GetItemsLastVersion(CLastVersionRowArray& rows, int& cancelled, QString& message)
{
    CLastVersionRowArray filled = rows;
    const int result = RunRequest(
        CmdItemsLastVersion, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).RowRefs(rows).Result(); },
        [&](CSocketReadBuffer& in) {
            // Records pair with rows by position; the version comes ahead of the row's result.
            for (CLastVersionRow& row : filled) {
                row.lastVersion = in.ReadUInt64();
                ReadRowResult(in, row);
            }
        });
    if (result == 0)
        rows = std::move(filled);
    return result;
}

int CClientSession::ItemExists(
    const QString& path, uint64_t itemId, bool idFlag, int& exists, int& cancelled, QString& message)
{
    int replyExists = 0;
    const int result = RunRequest(CmdItemExists, 1, cancelled, message, ItemReference(path, itemId, idFlag),
        [&](CSocketReadBuffer& in) { replyExists = in.ReadBool() ? 1 : 0; });
    // A missing item is exists = 0 with a result of 0; after a nonzero result exists still holds
    // the caller's earlier value and says nothing about the item.
    if (result == 0)
        exists = replyExists;
    return result;
}

int CClientSession::GetItemIds(CItemRequestRowArray& rows, int& cancelled, QString& message)
{
    CItemRequestRowArray filled = rows;
    const int result = RunRequest(
        CmdItemIds, 1, cancelled, message,
        [&](CSocketSendBuffer& out) {
            CRequestArgs args(out);
            // The rows are written out field by field instead of through RowRefs, since here the
            // path is given and the id is what is asked for: just path and flag go out.
            args.Count(rows.size());
            for (const CItemRequestRow& row : rows)
                args.String(row.path).Bool(row.idFlag != 0);
            return args.Result();
        },
        [&](CSocketReadBuffer& in) {
            for (CItemRequestRow& row : filled) {
                row.itemId = in.ReadUInt64();
                ReadRowResult(in, row);
            }
        });
    if (result == 0)
        rows = std::move(filled);
    return result;
}

int CClientSession::GetPendingCheckins(
    int& changed, CPendingCheckinArray& items, int& cancelled, QString& message)
{
    // The stamp is the session's memory between calls: it is sent with the request, and the reply
    // brings its successor. Taking it once up front fixes the value the request lambda writes.
    const uint64_t sentStamp = GetPendingCheckinsStamp();
    int replyChanged = 0;
    uint64_t replyStamp = 0;
    CPendingCheckinArray list;
    const int result = RunRequest(
        CmdPendingCheckins, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return out.WriteUInt64(sentStamp); },
        [&](CSocketReadBuffer& in) {
            replyChanged = in.ReadBool() ? 1 : 0;
            replyStamp = in.ReadUInt64();
            list = ReadCountedList<CPendingCheckin>(in, MinPendingCheckinBytes, ReadPendingCheckin);
        });
    if (result == 0) {
        changed = replyChanged;
        // Stored after success alone, so the next call after a failure sends the old stamp again.
        SetPendingCheckinsStamp(replyStamp);
        // The received list is handed over whatever value changed holds.
        items = std::move(list);
    }
    return result;
}
