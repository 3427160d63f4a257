// Feeds arbitrary bytes, as one received frame, to the readers of the session's list replies (item lists
// with and without the check-out fields, text lists): every input must end in records or in
// CCancelableSocketBufferException, never a crash or an allocation sized by an unchecked count.
#include "connection/reply_readers.h"
#include "frame_feed.h"

namespace {

void ReadReply(CSocketReadBuffer& reader, uint8_t kind)
{
    switch (kind % 3) {
    case 0:
        ReadServerItemList(reader, true);
        break;
    case 1:
        ReadServerItemList(reader, false);
        break;
    default:
        ReadStringList(reader);
        ReadStringList(reader);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::FeedPlainFrames(data, size, ReadReply);
}
