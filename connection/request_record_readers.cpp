#include "connection/request_record_readers.h"

#include "connection/reply_readers.h"
#include "connection/secret_redaction.h"
#include "connection/socket_read_buffer.h"

namespace {

// Smallest wire size of one history entry: five 64-bit values, three times, the digest, four int32
// fields (three flags and the action code) and five strings.
constexpr qsizetype MinHistoryEntryBytes = 5 * 8 + 3 * 16 + 16 + 4 * 4 + 5 * 4;

// Smallest wire size of one label record: five 64-bit values, three times, the digest, four bools and
// five strings.
constexpr qsizetype MinLabelRecordBytes = 5 * 8 + 3 * 16 + 16 + 4 * 4 + 5 * 4;

// Smallest wire sizes: a shelveset (id, three strings, date, item count) and one shelved file.
constexpr qsizetype MinShelvesetBytes = 4 + 3 * 4 + 16 + 4;
constexpr qsizetype MinShelvedItemBytes = 4 + 8 + 4 + 8 + 4 + 8 + 16;
constexpr qsizetype MinOutputLineBytes = 4 + 4;

void ReadHistoryEntry(CSocketReadBuffer& in, CHistoryEntry& e)
{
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
}

void ReadLabelRecord(CSocketReadBuffer& in, CLabelRecord& r)
{
    r.labelId = in.ReadUInt64();
    r.labelName = in.ReadString();
    r.time1 = in.ReadFileTime();
    r.time2 = in.ReadFileTime();
    r.value1 = in.ReadUInt64();
    ReadDigest(in, r.digest);
    r.flag1 = in.ReadBool() ? 1 : 0;
    r.value2 = in.ReadUInt64();
    r.ownLabel = in.ReadBool() ? 1 : 0;
    r.text = in.ReadString();
    r.value3 = in.ReadUInt64();
    r.version = in.ReadUInt64();
    r.flag2 = in.ReadBool() ? 1 : 0;
    r.flag3 = in.ReadBool() ? 1 : 0;
    r.createdAt = in.ReadString();
    r.user = in.ReadString();
    r.date = in.ReadFileTime();
    r.comment = in.ReadString();
}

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
    set.items = ReadCountedList<CShelvedItemRecord>(in, MinShelvedItemBytes, ReadShelvedItem);
}

} // namespace

CHistoryEntryArray ReadHistoryEntries(CSocketReadBuffer& in)
{
    return ReadCountedList<CHistoryEntry>(in, MinHistoryEntryBytes, ReadHistoryEntry);
}

CLabelRecordArray ReadLabelRecords(CSocketReadBuffer& in)
{
    return ReadCountedList<CLabelRecord>(in, MinLabelRecordBytes, ReadLabelRecord);
}

CShelvesetRecordArray ReadShelvesets(CSocketReadBuffer& in)
{
    return ReadCountedList<CShelvesetRecord>(in, MinShelvesetBytes, ReadShelveset);
}

CRequestResultArray ReadOutputLines(CSocketReadBuffer& in, const QString& password)
{
    return ReadCountedList<CRequestResult>(
        in, MinOutputLineBytes, [&password](CSocketReadBuffer& from, CRequestResult& line) {
            line.result = from.ReadInt32();
            line.message = RedactSecret(from.ReadString(), password);
        });
}
