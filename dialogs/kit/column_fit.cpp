/*
 * Shrinks list columns to their contents and marks the lists that are meant to scroll sideways.
 */
#include "dialogs/kit/column_fit.h"

#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

void NarrowColumnsToContent(QTreeView& list)
{
    QHeaderView* header = list.header();
    for (int column = 0; column + 1 < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        // Public as a view, protected in the tree.
        const int cells = static_cast<const QAbstractItemView&>(list).sizeHintForColumn(column);
        const int content = std::max(header->sectionSizeHint(column), cells);
        // Only shrinks: a column 120 wide with a title of 50 and cells of 80 becomes 80, while one
        // already 70 wide stays.
        if (content < header->sectionSize(column))
            header->resizeSection(column, content);
    }
}

void MarkScrollsSideways(QWidget& list)
{
    list.setProperty(ScrollsSidewaysProperty, true);
}
