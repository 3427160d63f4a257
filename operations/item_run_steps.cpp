#include "operations/item_run_steps.h"

#include "workspace/session_file_helpers.h"

#include <QDir>

bool ServerPathLess(const COperationItem& a, const COperationItem& b)
{
    return CSessionFileHelpers::CompareByFirstText(a.serverPath, b.serverPath) < 0;
}

bool IsUsableLocalPath(const QString& path)
{
    return path.startsWith(u'/') && QDir::cleanPath(path) == path && !path.contains(QChar(0));
}

int MarkUnfinishedItems(COperationItemArray& items, int code, const QString& text)
{
    for (COperationItem& item : items) {
        if (item.result == 0) {
            item.result = code;
            item.message = text;
        }
    }
    return code;
}
