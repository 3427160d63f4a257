/*
 * Looks up the row view of a pane, trying the pane itself before its descendants.
 */
#include "commands/file_list_rows.h"

#include <QAbstractItemView>
#include <QHeaderView>

QAbstractItemView* FileListRowView(QWidget& pane)
{
    if (auto* view = qobject_cast<QAbstractItemView*>(&pane))
        return view;
    // QHeaderView derives from QAbstractItemView, so the search also finds a table's headers,
    // which are not the rows wanted.
    for (QAbstractItemView* view : pane.findChildren<QAbstractItemView*>())
        if (qobject_cast<QHeaderView*>(view) == nullptr)
            return view;
    return nullptr;
}
