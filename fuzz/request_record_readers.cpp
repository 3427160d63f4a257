// Feeds arbitrary bytes, as one received frame, to the readers of the history, label, shelveset and
// deploy lists and of the server path groups: every input must end in records or
// CCancelableSocketBufferException, never a crash or an allocation sized by a count the message cannot
// hold. The first byte picks the reader; the rest is the frame as it comes off the socket.
#include "connection/request_record_readers.h"
#include "allocation_cap.h"
#include "connection/request_fields.h"
#include "frame_feed.h"

namespace {

// Every record of these lists takes at least one 4-byte field on the wire.
constexpr size_t MinEntryBytes = 4;

void ReadOne(CSocketReadBuffer& in, uint8_t which)
{
    const size_t available = size_t(in.GetRemaining());
    switch (which % 6) {
    case 0:
        fuzz::CheckEntriesFit(ReadHistoryEntries(in).size(), available, MinEntryBytes, "history");
        break;
    case 1:
        fuzz::CheckEntriesFit(ReadLabelRecords(in).size(), available, MinEntryBytes, "labels");
        break;
    case 2:
        fuzz::CheckEntriesFit(ReadShelvesets(in).size(), available, MinEntryBytes, "shelvesets");
        break;
    case 3:
        fuzz::CheckEntriesFit(
            ReadOutputLines(in, QStringLiteral("pw")).size(), available, MinEntryBytes, "output lines");
        break;
    case 4:
        fuzz::CheckEntriesFit(ReadServerPathGroups(in).size(), available, MinEntryBytes, "path groups");
        break;
    default: {
        const int32_t count = ReadRowCount(in, which);
        if (count < 0 || size_t(count) > which) {
            std::fprintf(stderr, "fuzz: row count %d accepted for %u rows sent\n", count, unsigned(which));
            std::abort();
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::AllocationCap cap(size);
    return fuzz::FeedPlainFrames(data, size, ReadOne);
}
