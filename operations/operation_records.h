#pragma once

#include "connection/file_request_records.h"
#include "connection/request_records.h"
#include "foundation/completed_message.h"
#include "foundation/digest_bytes.h"
#include "operations/item_path.h"

#include <QString>

#include <cstdint>
#include <vector>

// One item of a running operation: what the operation learns about it on its way (ids, versions,
// check-out state, times, digest) and, at the end, the item's own result.
struct COperationItem
{
    QString serverPath; // "$/..."
    // The same path as the item's result row keeps it, when it came from a cached project: the
    // project's text, shared by the items of its files, and the cached name. Empty otherwise.
    CItemPath rowPath;
    QString localPath;
    uint64_t itemId = 0; // 0: not known, the operation asks the server by path
    uint64_t version = 0; // 0: the latest
    uint64_t checkedOutVersion = 0; // where this user's check out started (request 16)
    uint64_t size = 0;
    int32_t recordKey = 0; // the shelved file the item came from; 0 otherwise
    int32_t lockStatus = 0; // 1 pinned, 7 or 8 held exclusively by another user
    QString checkOutUsers; // comma-separated
    uint64_t modificationTime = 0;
    uint64_t checkInTime = 0;
    int32_t fileType = 0; // 0 keeps a body byte for byte
    DigestBytes digest {};
    QString checkOutMachine;
    QString checkOutProject; // empty when it is the item's own project
    QString checkOutFolder;
    int32_t result = 0;
    QString message;
};

class COperationItemArray : public std::vector<COperationItem>
{
public:
    using std::vector<COperationItem>::vector;
    // Appends a copy and returns its index.
    int Add(const COperationItem& item)
    {
        push_back(item);
        return static_cast<int>(size()) - 1;
    }
};

// The row an operation hands back per item.
struct COperationResult
{
    CItemPath path;
    uint64_t itemId = 0;
    // 1 in every row of CopyOperationResults; the rows of the item-id query carry the id-known flag, a
    // check in's rows 1 only for the files checked in, a shelve's only for the files stored.
    int32_t done = 1;
    int32_t result = 0;
    QString message = CompletedMessage();
};
using COperationResultArray = std::vector<COperationResult>;

// CGetCheckInRow, the row of the get request, lives with the session's request records.

// CShelveRow, the row of the shelve request, lives with the file requests' records.

// The path the item's row keeps: its rowPath, else its server path whole.
CItemPath RowPath(const COperationItem& item);

// Sizes rows to the items and fills row i from item i with the done flag 1.
void CopyOperationResults(const COperationItemArray& items, COperationResultArray& rows);
