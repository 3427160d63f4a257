/*
 * Turns reply bodies into records by reading fields strictly in wire order from a shared read
 * buffer. Since the fields carry no tags, one read too many or too few shifts everything after it.
 * List readers go through ReadListCount before reserving memory, and a count that cannot fit ends
 * in ThrowMalformedReply.
 */
#include "connection/reply_readers.h"

#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/socket_read_buffer.h"

void ThrowMalformedReply(const QString& detail)
{
    throw CCancelableSocketBufferException(QStringLiteral("The server's reply is malformed: %1").arg(detail));
}

int32_t ReadListCount(CSocketReadBuffer& in, qsizetype minEntryBytes)
{
    const int32_t count = in.ReadInt32();
    // The count is widened before multiplying, so a large one does not overflow 32 bits. Ten
    // entries of 16 bytes pass with 160 bytes left and fail with 159.
    if (count < 0 || qsizetype(count) * minEntryBytes > in.GetRemaining())
        ThrowMalformedReply(QStringLiteral("a list of %1 entries does not fit the message").arg(count));
    return count;
}

QStringList ReadStringList(CSocketReadBuffer& in)
{
    const int32_t count = ReadListCount(in, MinStringBytes);
    QStringList list;
    list.reserve(count);
    for (int32_t i = 0; i < count; ++i)
        list.append(in.ReadString());
    return list;
}

void ReadDigest(CSocketReadBuffer& in, DigestBytes& digest)
{
    in.ReadBytes(digest.data(), qsizetype(digest.size()));
}

CServerItemInfo ReadServerItemInfo(CSocketReadBuffer& in, bool withCheckOutFields)
{
    CServerItemInfo item;
    item.itemId = in.ReadUInt64();
    item.itemFlag = in.ReadBool() ? 1 : 0;
    item.name = in.ReadString();
    item.value1 = in.ReadUInt64();
    item.value2 = in.ReadUInt64();
    item.type = in.ReadInt32();
    item.SetCheckOutUsers(in.ReadString());
    item.flag = in.ReadBool() ? 1 : 0;
    item.remoteDate = in.ReadFileTime();
    item.checkInDate = in.ReadFileTime();
    item.size = in.ReadUInt64();
    ReadDigest(in, item.digest);
    item.version = in.ReadUInt64();
    // These three strings account for the 12 bytes between the two minimum entry sizes, at 4 bytes
    // for each empty string.
    if (withCheckOutFields) {
        item.SetCheckOutMachine(in.ReadString());
        item.SetCheckOutPath(in.ReadString());
        item.SetText(in.ReadString());
    }
    item.firstFileIndex = in.ReadInt32();
    item.firstProjectIndex = in.ReadInt32();
    item.nextSiblingIndex = in.ReadInt32();
    return item;
}

CServerItemInfoArray ReadServerItemList(CSocketReadBuffer& in, bool withCheckOutFields)
{
    // The minimum size must follow the same flag as the reader, or valid short lists at a version
    // could be refused.
    return ReadCountedList<CServerItemInfo>(in,
        withCheckOutFields ? MinServerItemBytes : MinServerItemAtVersionBytes,
        [withCheckOutFields](CSocketReadBuffer& from, CServerItemInfo& item) {
            item = ReadServerItemInfo(from, withCheckOutFields);
        });
}
