#include "operations/operation_client.h"

// The id, details and check-out-version queries that the operation cores share.

namespace {

// A failure the item had before the query (such as an unusable local path) stands: the server's
// answer about the item does not clear it.
void TakeQueryResult(COperationItem& item, int result, const QString& message)
{
    if (item.result != 0)
        return;
    item.result = result;
    // The usual text is taken from the program, not from the reply: a query of many items would
    // otherwise keep one copy of it per item until the operation ends.
    item.message = message == CompletedMessage() ? CompletedMessage() : message;
}

} // namespace

int COperationClient::QueryItemIds(COperationItemArray& items, QString& message)
{
    CItemRequestRowArray rows(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        rows[i].path = items[i].serverPath;
    int cancelled = 0;
    const int result = GetItemIds(rows, cancelled, message);
    if (result != 0)
        return result;
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].itemId = rows[i].itemId;
        TakeQueryResult(items[i], rows[i].result, rows[i].message);
    }
    return 0;
}

int COperationClient::QueryItemId(const QString& path, int idKnown, uint64_t& itemId, QString& message)
{
    CItemRequestRowArray rows(1);
    rows[0].path = path;
    rows[0].idFlag = idKnown;
    int cancelled = 0;
    const int result = GetItemIds(rows, cancelled, message);
    if (result != 0) {
        OutputStatusLine(QStringLiteral("Getting Items ID... ") + message, 0);
        return result;
    }
    itemId = rows[0].itemId;
    message = rows[0].message;
    return rows[0].result;
}

int COperationClient::GetProjectId(const QString& path, uint64_t& itemId, QString& message)
{
    return QueryItemId(path, 0, itemId, message);
}

int COperationClient::QueryItemDetails(COperationItemArray& items)
{
    QString message;
    return QueryItemDetails(items, message);
}

int COperationClient::QueryItemDetails(COperationItemArray& items, QString& message)
{
    CItemVersionRecordArray records(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        records[i].path = items[i].serverPath;
        records[i].itemId = items[i].itemId;
        records[i].version = items[i].version;
    }
    int cancelled = 0;
    const int result = GetItemsVersionInfo(records, cancelled, message);
    if (result != 0 || cancelled != 0) {
        OutputStatusLine(message, 0);
        return result;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const CItemVersionRecord& record = records[i];
        COperationItem& item = items[i];
        item.itemId = record.itemId;
        item.version = record.version;
        item.checkOutUsers = record.text1;
        // The reply's type and flag are the listing's type (lock status) and flag (file type).
        item.lockStatus = record.type;
        item.fileType = record.flag;
        item.modificationTime = record.time1;
        item.checkInTime = record.time2;
        item.digest = record.digest;
        item.size = record.value;
        item.checkOutMachine = record.text2;
        item.checkOutProject = record.text3;
        item.checkOutFolder = record.text4;
        TakeQueryResult(item, record.result, record.message);
    }
    return 0;
}

int COperationClient::QueryItemNumbers(
    COperationItemArray& items, const std::vector<uint64_t>& ids, const std::vector<int>& positions)
{
    QString message;
    return QueryItemNumbers(items, ids, positions, message);
}

int COperationClient::QueryItemNumbers(COperationItemArray& items, const std::vector<uint64_t>& ids,
    const std::vector<int>& positions, QString& message)
{
    CItemNumbersRowArray rows(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        rows[i].itemId = ids[i];
    int cancelled = 0;
    const int result = GetItemNumbers(rows, cancelled, message);
    if (result != 0) {
        OutputStatusLine(message, 0);
        return result;
    }
    for (size_t i = 0; i < rows.size() && i < positions.size(); ++i) {
        const int index = positions[i];
        if (index >= 0 && static_cast<size_t>(index) < items.size())
            items[static_cast<size_t>(index)].checkedOutVersion = rows[i].number1;
    }
    return 0;
}
