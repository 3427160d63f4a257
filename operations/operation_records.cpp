#include "operations/operation_records.h"

void CopyOperationResults(const COperationItemArray& items, COperationResultArray& rows)
{
    rows.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const COperationItem& item = items[i];
        rows[i] = COperationResult {item.serverPath, item.itemId, 1, item.result, item.message};
    }
}
