// Feeds arbitrary bytes, as received frames, to the reply readers of the body-moving requests (add,
// check in, unshelve, get, check out): every input must end in records or
// CCancelableSocketBufferException, never a crash, an allocation the input cannot back, or records
// for rows the request did not send. The first byte picks the reader (byte % 5) and the number of
// rows sent (byte / 5 % 16); the rest is what comes off the socket.
#include "connection/file_request_replies.h"
#include "allocation_cap.h"
#include "connection/request_fields.h"
#include "frame_feed.h"

#include <set>

namespace {

constexpr size_t MaxRows = 16;

[[noreturn]] void Fail(const char* what, size_t value)
{
    std::fprintf(stderr, "fuzz: %s (%zu)\n", what, value);
    std::abort();
}

void ReadAdd(CSocketReadBuffer& in, size_t rows)
{
    const size_t available = size_t(in.GetRemaining());
    const CAddReply reply = ReadAddReply(in, rows);
    if (reply.answers.size() != rows)
        Fail("add answers for another number of files", reply.answers.size());
    fuzz::CheckEntriesFit(reply.itemIds.size(), available, 8, "added project ids");
}

// Every other row is sent, so records naming the rows left out must be refused.
void ReadCheckIn(CSocketReadBuffer& in, size_t rows)
{
    std::vector<size_t> sent;
    for (size_t i = 0; i < rows; i += 2)
        sent.push_back(i);
    const size_t available = size_t(in.GetRemaining());
    const CCheckInReply reply = ReadCheckInReply(in, sent, rows);
    if (reply.records.size() != sent.size())
        Fail("check-in records for another number of rows", reply.records.size());
    std::set<int32_t> named;
    for (const CCheckInReplyRecord& r : reply.records)
        if (r.rowIndex < 0 || r.rowIndex % 2 != 0 || size_t(r.rowIndex) >= rows
            || !named.insert(r.rowIndex).second)
            Fail("check-in record for a row not sent, or twice", size_t(r.rowIndex));
    fuzz::CheckEntriesFit(reply.itemIds.size(), available, 8, "check-in item ids");
    fuzz::CheckEntriesFit(reply.sharedCopyGroups.size(), available, 4, "check-in path groups");
}

template<class ReadRecord>
void ReadRows(CSocketReadBuffer& in, size_t rows, ReadRecord readRecord, bool groups)
{
    const size_t available = size_t(in.GetRemaining());
    if (ReadRowRecords(in, rows, readRecord).size() != rows)
        Fail("records for another number of rows", rows);
    if (groups)
        fuzz::CheckEntriesFit(ReadServerPathGroups(in).size(), available, 4, "path groups");
}

void ReadReply(CSocketReadBuffer& in, uint8_t selector)
{
    const size_t rows = size_t(selector / 5) % MaxRows;
    switch (selector % 5) {
    case 0:
        ReadAdd(in, rows);
        break;
    case 1:
        ReadCheckIn(in, rows);
        break;
    case 2:
        ReadRows(in, rows, ReadUnshelveReplyRecord, true);
        break;
    case 3:
        ReadRows(in, rows, ReadGetReplyRecord, false);
        break;
    default:
        ReadRows(in, rows, ReadCheckOutReplyRecord, true);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::AllocationCap cap(size);
    return fuzz::FeedPlainFrames(data, size, ReadReply);
}
