// Feeds arbitrary bytes, as one received frame, to the readers of the history, label, shelveset and
// deploy lists and of the server path groups: every input must end in records or
// CCancelableSocketBufferException, never a crash or an allocation sized by a count the message cannot
// hold. The first byte picks the reader; the rest is the frame as it comes off the socket.
#include "connection/request_record_readers.h"
#include "connection/request_fields.h"
#include "frame_feed.h"

namespace {

void ReadOne(CSocketReadBuffer& in, uint8_t which)
{
    switch (which % 6) {
    case 0:
        ReadHistoryEntries(in);
        break;
    case 1:
        ReadLabelRecords(in);
        break;
    case 2:
        ReadShelvesets(in);
        break;
    case 3:
        ReadOutputLines(in, QStringLiteral("pw"));
        break;
    case 4:
        ReadServerPathGroups(in);
        break;
    default:
        ReadRowCount(in, which);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::FeedPlainFrames(data, size, ReadOne);
}
