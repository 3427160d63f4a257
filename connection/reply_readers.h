#pragma once

#include "connection/socket_read_buffer.h"
#include "foundation/shared_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Smallest wire size of the list entries the replies carry, used to refuse counts the body cannot hold.
inline constexpr qsizetype MinStringBytes = 4;
inline constexpr qsizetype MinRepositoryInfoBytes = 56;
inline constexpr qsizetype MinServerItemBytes = 132;
inline constexpr qsizetype MinServerItemAtVersionBytes = 120;

// Throws CCancelableSocketBufferException with the detail.
[[noreturn]] void ThrowMalformedReply(const QString& detail);

// A list count; negative, or more entries of minEntryBytes each than the rest of the body holds, is a
// malformed reply. So no count makes the client allocate beyond what the server actually sent.
int32_t ReadListCount(CSocketReadBuffer& in, qsizetype minEntryBytes);

// A list count (checked as ReadListCount does) and that many entries, each read by
// readEntry(in, entry) into a new element.
template<class Record, class ReadEntry>
std::vector<Record> ReadCountedList(CSocketReadBuffer& in, qsizetype minEntryBytes, ReadEntry readEntry)
{
    const int32_t count = ReadListCount(in, minEntryBytes);
    std::vector<Record> list;
    list.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        Record record;
        readEntry(in, record);
        list.push_back(std::move(record));
    }
    return list;
}

// An int32 count followed by that many strings.
QStringList ReadStringList(CSocketReadBuffer& in);

// The result and message that close each row of a per-row reply.
template<class Row> void ReadRowResult(CSocketReadBuffer& in, Row& row)
{
    row.result = in.ReadInt32();
    row.message = in.ReadString();
}

// One result and message per row sent, in order; such a reply has no count of its own.
template<class Rows> void ReadRowResults(CSocketReadBuffer& in, Rows& rows)
{
    for (auto& row : rows)
        ReadRowResult(in, row);
}

// One item list entry; withCheckOutFields false for the listing at a version, which leaves out the
// check-out machine, check-out path and text.
CServerItemInfo ReadServerItemInfo(CSocketReadBuffer& in, bool withCheckOutFields);

// A counted list of such entries.
CServerItemInfoArray ReadServerItemList(CSocketReadBuffer& in, bool withCheckOutFields);

void ReadDigest(CSocketReadBuffer& in, DigestBytes& digest);
