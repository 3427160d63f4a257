/*
 * Turns a run's items into the result rows handed to its caller and picks the path text a row
 * keeps.
 */
#include "operations/operation_records.h"

CItemPath RowPath(const COperationItem& item)
{
    Q_ASSERT(item.rowPath.IsEmpty() || item.rowPath.Text() == item.serverPath);
    return item.rowPath.IsEmpty() ? CItemPath(item.serverPath) : item.rowPath;
}

void CopyOperationResults(const COperationItemArray& items, COperationResultArray& rows)
{
    // Row i stays item i; rows from an earlier run are overwritten.
    rows.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const COperationItem& item = items[i];
        rows[i] = COperationResult {item.serverPath, item.itemId, 1, item.result, item.message};
    }
}
