#pragma once

#include "foundation/global_functions.h"

#include <QString>

#include <cstdint>
#include <vector>

// Per-item rows and records of the item change, share, branch, label and shelveset requests. The
// caller fills the leading fields (path, item id, id flag: 1 when the id names the item) and sizes the
// array to one row per item; a request writes each row's reply values into the same row, and only when
// the whole request succeeded.

// One file of the undo check-out request (38), used by the check-in and undo check-out cores.
struct CCheckInUndoRow
{
    QString path;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    int32_t number = 0; // as received
    uint64_t value = 0; // the file's version after the undo
    uint64_t time1 = 0; // modification time
    uint64_t time2 = 0; // check-in time
    uint64_t size = 0;
    QString text; // check-out users after the undo
    int32_t result = 0;
    QString message;
};
using CCheckInUndoRowArray = std::vector<CCheckInUndoRow>;

// One file of the get request (35), also the two versions of a three-way merge.
struct CGetCheckInRow
{
    QString serverPath;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    int32_t eolStyle = 0; // 0 keeps line ends; 1 Windows, 2 Unix, 3 Mac
    QString localPath;
    int32_t fileType = 0;
    uint64_t version = 0;
    uint64_t modificationTime = 0;
    uint64_t checkInTime = 0;
    int32_t result = 0;
    QString message;
    // How the fetched file is stamped as it is placed (the caller's read-only flag and file time),
    // so that no second pass over the files is needed: -1 leaves the read-only flag to the caller.
    int32_t readOnlyOnArrival = -1;
    enum class ArrivalTime : int32_t { Kept, Now, Modification, CheckIn } arrivalTimeFrom = ArrivalTime::Kept;
    uint64_t arrivalTime = 0; // out: the file time the file was placed with; 0 when none was set
    bool bodyOnDisk = false; // the body passes through disk only (CTransferReceiveItem::onDisk)
    // The caller reports the file itself: no line of the transfer names it (CTransferReceiveItem::quiet).
    bool quiet = false;
};
using CGetCheckInRowArray = std::vector<CGetCheckInRow>;

// One file of the check-out request (37): the leading fields go out, the rest come from the reply.
struct CCheckOutRequestRow
{
    QString serverPath;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    QString localPath; // the working-folder file: the check-out folder's file and the body's target
    int32_t getCopy = 0; // non-zero: the latest body goes to localPath
    int32_t eolStyle = 0; // 0 keeps line ends; 1 Windows, 2 Unix, 3 Mac
    int32_t exclusive = 0;
    QString machine; // this computer's name
    int32_t fileType = 0; // 0 keeps a body byte for byte
    uint64_t size = 0; // of the body the server offers
    uint64_t version = 0; // checked out
    int32_t lockStatus = 0;
    QString checkOutUsers; // after the request
    uint64_t modificationTime = 0;
    uint64_t checkInTime = 0;
    QString bodyName; // the server's name of the offered body
    int32_t result = 0; // after the transfer: 0, or 19000 when the body did not arrive
    QString message;
};
using CCheckOutRequestRowArray = std::vector<CCheckOutRequestRow>;

// One file of the check-out core: the request row without the body name and the file type.
struct CCheckOutRow
{
    QString serverPath;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    QString localPath;
    int32_t getCopy = 0;
    int32_t eolStyle = 0;
    int32_t exclusive = 0;
    QString machine;
    uint64_t size = 0;
    uint64_t version = 0;
    int32_t lockStatus = 0;
    QString checkOutUsers;
    uint64_t modificationTime = 0;
    uint64_t checkInTime = 0;
    int32_t result = 0;
    QString message;
};
using CCheckOutRowArray = std::vector<CCheckOutRow>;

// One file to share (89). The id flag is one value for the whole request: 1 only when every file has
// a non-zero id.
struct CShareFileItem
{
    QString path;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    int32_t returnedInt = 0; // lock status of the new copy
    uint64_t returnedTime = 0;
    uint64_t returnedValue = 0; // id of the new copy
    int32_t result = 0;
    QString message;
};
using CShareFileItemArray = std::vector<CShareFileItem>;

// One file to branch (90).
struct CBranchFileItem
{
    QString path;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    int32_t returnedInt = 0;
    uint64_t returnedTime = 0;
    int32_t result = 0;
    QString message;
};
using CBranchFileItemArray = std::vector<CBranchFileItem>;

// One item to add to a label (102).
struct CLabelAddItem
{
    QString path;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    uint64_t version = 0;
    int32_t result = 0;
    QString message;
};
using CLabelAddItemArray = std::vector<CLabelAddItem>;

// One item to take out of a label (103).
struct CLabelRemoveItem
{
    uint64_t itemId = 0;
    int32_t result = 0;
    QString message;
};
using CLabelRemoveItemArray = std::vector<CLabelRemoveItem>;

// One item to label (105).
struct CLabelTargetItem
{
    QString path;
    uint64_t itemId = 0;
    int32_t idFlag = 0;
    uint64_t version = 0;
    int32_t result = 0;
    QString message;
    int32_t labelVersionFlag = 0; // 1 when the chosen version is itself a label entry
    uint64_t value = 0; // from that history entry
};
using CLabelTargetItemArray = std::vector<CLabelTargetItem>;

// One shelved file (517).
struct CShelvedItemRecord
{
    int32_t value1 = 0; // the file's record key within its shelveset
    uint64_t value2 = 0; // the file's item id
    QString serverPath;
    uint64_t version = 0;
    int32_t flag = 0; // as received
    uint64_t value3 = 0; // as received
    uint64_t modificationTime = 0;
};
using CShelvedItemRecordArray = std::vector<CShelvedItemRecord>;

// One shelveset of a user (517).
struct CShelvesetRecord
{
    int32_t shelvesetId = 0;
    QString user;
    QString name;
    QString comment;
    uint64_t date = 0;
    CShelvedItemRecordArray items;
};
using CShelvesetRecordArray = std::vector<CShelvesetRecord>;

// One output line of a streamed reply: an error flag (0 normal line) and the text.
struct CDeployLine
{
    int32_t flag = 0;
    QString text;
};
using CDeployLineArray = std::vector<CDeployLine>;

// The sort levels of a history query (key 0 name, 1 user, 2 date, 3 version, 4 action).
using CHistorySortKeyArray = std::vector<CHistorySortKey>;
