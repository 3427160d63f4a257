#pragma once

// The replies of the body-moving requests (get 35, add 36, check out 37, check in 40, unshelve 520):
// one record per row the client sent, read only after the reply's code said success. Each reader
// throws CCancelableSocketBufferException on a reply that is cut short or names rows that were not
// sent; the rows of the request learn nothing until the whole reply has been read.
#include "connection/socket_read_buffer.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// One record of the get reply: what the server tells of a row and the name it offers the body under.
struct CGetReplyRecord
{
    QString bodyName;
    uint64_t size = 0;
    uint64_t version = 0;
    uint64_t modificationTime = 0;
    uint64_t checkInTime = 0;
    int32_t result = 0;
    QString message;
};

// One record of the check-out reply.
struct CCheckOutReplyRecord
{
    QString bodyName;
    uint64_t size = 0;
    uint64_t version = 0;
    int32_t lockStatus = 0;
    QString checkOutUsers;
    uint64_t modificationTime = 0;
    uint64_t checkInTime = 0;
    int32_t fileType = 0;
    int32_t result = 0;
    QString message;
};

// One record of the unshelve reply.
struct CUnshelveReplyRecord
{
    uint64_t itemId = 0;
    QString bodyName;
    QString serverPath;
    uint64_t size = 0;
    uint64_t version = 0;
    uint64_t localVersion = 0;
    int32_t lockStatus = 0;
    QString checkOutUsers;
    uint64_t modificationTime = 0;
    uint64_t checkInTime = 0;
    int32_t fileType = 0;
    int32_t result = 0;
    QString message;
};

// The add reply: the time of the add, the ids of the new projects and one answer per registered
// file, in the order sent; files the server did not answer keep 19001 "Error occurred".
struct CAddAnswer
{
    uint64_t itemId = 0;
    int32_t result = 19001;
    QString message = QStringLiteral("Error occurred");
};

struct CAddReply
{
    uint64_t addTime = 0;
    std::vector<uint64_t> itemIds;
    std::vector<CAddAnswer> answers;
};

// The check-in reply: each record names its row by index, in any order.
struct CCheckInReplyRecord
{
    int32_t rowIndex = 0;
    uint64_t newVersion = 0;
    int32_t lockStatus = 0;
    QString checkOutUsers;
    int32_t result = 0;
    QString message;
};

struct CCheckInReply
{
    uint64_t checkInTime = 0;
    std::vector<CCheckInReplyRecord> records;
    QStringList sharedCopyGroups;
    std::vector<uint64_t> itemIds;
};

CGetReplyRecord ReadGetReplyRecord(CSocketReadBuffer& in);
CCheckOutReplyRecord ReadCheckOutReplyRecord(CSocketReadBuffer& in);
CUnshelveReplyRecord ReadUnshelveReplyRecord(CSocketReadBuffer& in);
// registered: how many files the request named.
CAddReply ReadAddReply(CSocketReadBuffer& in, size_t registered);
// sentRows: the indexes of the rows the request named, out of rowCount; a record for another row,
// or a second one for the same row, makes the reply malformed.
CCheckInReply ReadCheckInReply(CSocketReadBuffer& in, const std::vector<size_t>& sentRows, size_t rowCount);

// One record per row sent, each read by readRecord, in the order of the rows.
template<class ReadRecord> auto ReadRowRecords(CSocketReadBuffer& in, size_t rowCount, ReadRecord readRecord)
{
    std::vector<decltype(readRecord(in))> records;
    records.reserve(rowCount);
    for (size_t i = 0; i < rowCount; ++i)
        records.push_back(readRecord(in));
    return records;
}
