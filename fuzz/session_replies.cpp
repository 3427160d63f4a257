// Feeds arbitrary bytes, as one received frame, to the readers of the session's list replies (item lists
// with and without the check-out fields, text lists): every input must end in records or in
// CCancelableSocketBufferException, never a crash or an allocation sized by an unchecked count.
#include "allocation_cap.h"
#include "connection/reply_readers.h"
#include "frame_feed.h"

namespace {

// Every entry of these lists takes at least its 4-byte length or count field on the wire.
constexpr size_t MinEntryBytes = 4;

void ReadReply(CSocketReadBuffer& reader, uint8_t kind)
{
    const size_t available = size_t(reader.GetRemaining());
    switch (kind % 3) {
    case 0:
        fuzz::CheckEntriesFit(ReadServerItemList(reader, true).size(), available, MinEntryBytes, "item list");
        break;
    case 1:
        fuzz::CheckEntriesFit(
            ReadServerItemList(reader, false).size(), available, MinEntryBytes, "item list");
        break;
    default: {
        const size_t first = ReadStringList(reader).size();
        const size_t second = ReadStringList(reader).size();
        fuzz::CheckEntriesFit(first + second, available, MinEntryBytes, "text lists");
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::AllocationCap cap(size);
    return fuzz::FeedPlainFrames(data, size, ReadReply);
}
