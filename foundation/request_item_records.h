#pragma once

#include "foundation/shared_records.h"

#include <QString>

#include <cstdint>
#include <vector>

// The entries of change-set, check-out, link, pending check-in and login-log replies, and the
// per-item rows of batch requests. Same rules as the shared records: plain values, deep copies,
// empty texts and zero numbers when new. A row array handed to a request keeps its size: the request
// writes each row's reply values into the row by index.

// One item of a change set (request 99).
struct CChangeSetItem
{
    QString name;
    uint64_t value = 0;
    uint64_t version = 0;
    uint64_t date = 0;
    QString text1;
    QString text2;
    int32_t actionCode = 0;
    QString actionText;
    QString comment;
};

// One check out of a file (request 17).
struct CCheckOutRecord
{
    QString user;
    uint64_t date = 0;
    uint64_t version = 0;
    QString project;
    QString machine;
    QString folder;
    QString comment;
};

// One project that shares an item (requests 19 and 22).
struct CShareLink
{
    QString projectPath;
    uint64_t value = 0;
    int32_t deleted = 0; // 1 when the item is deleted in that project
};

// One project with an independent branch of an item (request 23).
struct CBranchLink
{
    QString projectPath;
    uint64_t value1 = 0;
    uint64_t value2 = 0;
    uint64_t value3 = 0;
    int32_t flag = 0;
    int32_t number1 = 0;
    int32_t number2 = 0;
};

// One file the current user has checked out (request 516).
struct CPendingCheckin
{
    uint64_t itemId = 0;
    QString serverPath;
    QString text1;
    uint64_t date = 0;
    int32_t number1 = 0; // the low 32 bits of the 64-bit value that ends each reply entry
    int32_t number2 = 0; // not filled by the reply
    int32_t flag = 0;
    QString checkOutMachine;
    QString localPath;
    QString lastText;
};

// One login of the user (request 121).
struct CLoginLogEntry
{
    QString fromIp;
    QString dns;
    int32_t successful = 0;
    uint64_t loginTime = 0;
    int32_t clientType = 0; // 0 this desktop client, 1 to 9 the server's other kinds of client
};

// Per-item request rows: the caller fills path, item id and id flag (1 when the id names the item,
// 0 when the path alone does); the request fills the rest.

// Requests 7, 86 and 116 (116 also fills the item id).
struct CItemRequestRow
{
    QString path;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    int32_t result = 0;
    QString message;
};

// Request 85.
struct CPurgeItemRow
{
    QString path;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    int32_t flag = 0; // as received
    int32_t result = 0;
    QString message;
};

// Request 114.
struct CLastVersionRow
{
    QString path;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    uint64_t lastVersion = 0;
    int32_t result = 0;
    QString message;
};

// Request 87.
struct CRecoverItemRow
{
    QString path;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    int32_t isProject = 0;
    uint64_t remoteDate = 0;
    uint64_t checkInDate = 0;
    uint64_t size = 0;
    int32_t type = 0;
    QString checkOutUsers;
    uint64_t version = 0;
    int32_t result = 0;
    QString message;
};

// Request 16: the caller fills the item id, the reply the two numbers.
struct CItemNumbersRow
{
    uint64_t itemId = 0;
    uint64_t number1 = 0;
    uint64_t number2 = 0;
};

using CChangeSetItemArray = std::vector<CChangeSetItem>;
using CCheckOutRecordArray = std::vector<CCheckOutRecord>;
using CShareLinkArray = std::vector<CShareLink>;
using CBranchLinkArray = std::vector<CBranchLink>;
using CPendingCheckinArray = std::vector<CPendingCheckin>;
using CLoginLogEntryArray = std::vector<CLoginLogEntry>;
using CItemRequestRowArray = std::vector<CItemRequestRow>;
using CPurgeItemRowArray = std::vector<CPurgeItemRow>;
using CLastVersionRowArray = std::vector<CLastVersionRow>;
using CRecoverItemRowArray = std::vector<CRecoverItemRow>;
using CItemNumbersRowArray = std::vector<CItemNumbersRow>;
