#pragma once

#include "foundation/digest_bytes.h"

#include <QString>

#include <cstdint>
#include <vector>

// Per-file rows of the requests that send bodies (add 36, check in 39/40, shelve 518) and of the
// unshelve check out (520). The caller fills the leading "in" fields; the request writes the rest.

// One new file of the add request (36).
struct CAddFileRow
{
    QString name; // the file's name, or its path below the target project ("/" separated)
    QString localPath;
    int32_t mergeable = 0; // 0 binary, 1 mergeable
    DigestBytes digest {}; // MD5 of the body as sent
    uint64_t size = 0;
    uint64_t fileTime = 0; // last-write time of the file as sent
    int32_t keywordFlag = 0; // the file holds keywords the client expands after the add
    uint64_t newItemId = 0;
    int32_t result = 0;
    QString message;
};
using CAddFileRowArray = std::vector<CAddFileRow>;

// One file of the check-in request (39/40).
struct CCheckInRow
{
    QString serverPath;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    QString localPath;
    int32_t unchanged = 0; // 1: checked in although it did not change; its body is not sent
    uint64_t newVersion = 0;
    int32_t lockStatus = 0;
    QString checkOutUsers;
    int32_t result = 0;
    QString message;
};
using CCheckInRowArray = std::vector<CCheckInRow>;

// One file of the shelve request (518).
struct CShelveRow
{
    int32_t recordKey = 0; // in the request's own records: the row's position in the caller's array
    QString serverPath;
    uint64_t itemId = 0;
    QString localPath;
    uint64_t size = 0; // the local file's size before the send
    DigestBytes digest {}; // MD5 of the body as sent
    uint64_t fileTime = 0;
    int32_t result = 0; // 0 when the body arrived, 19000 when it did not
    QString message;
};
using CShelveRowArray = std::vector<CShelveRow>;

// One file of the unshelve check out (520).
struct CUnshelveRow
{
    int32_t recordKey = 0; // the shelved file within its shelveset
    QString localPath; // where the shelved body goes
    int32_t eolStyle = 0;
    int32_t getCopy = 1; // 0: the local file stays as it is
    QString serverPath; // replaced by the reply
    uint64_t itemId = 0; // replaced by the reply
    uint64_t size = 0;
    int32_t fileType = 0; // 0 keeps the body byte for byte
    uint64_t version = 0;
    uint64_t localVersion = 0; // what the folder's control file records for the received copy
    int32_t lockStatus = 0;
    QString checkOutUsers;
    uint64_t modificationTime = 0;
    uint64_t checkInTime = 0;
    QString bodyName;
    int32_t result = 0;
    QString message;
    // The server's reply reached the row: its check out is the server's, whatever failed after.
    bool answered = false;
};
using CUnshelveRowArray = std::vector<CUnshelveRow>;
