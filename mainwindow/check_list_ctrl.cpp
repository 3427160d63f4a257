/*
 * Fills a flat list with rows that may carry a check box, and handles presses, double clicks,
 * header clicks and tooltips by its own rules. Mouse events are first mapped to a row number,
 * which goes to ToggleFromCheckBox or DoubleClickRow; both change boxes through SetChecked and
 * then emit ChecksChanged. Row numbers are positions that a sort changes, while the record index
 * stored in RecordRole travels with its row. A row counts as having a box when column 0 holds a
 * check state.
 */
#include "mainwindow/check_list_ctrl.h"

#include "mainwindow/plain_text.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace {

// Rows sort by their text without regard to case; equal texts keep their order.
class CCheckListItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item outside a tree has no sort column to ask for, so it compares by column 0.
        const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

constexpr int LocalPathColumn = 1;

} // namespace

CCheckListCtrl::CCheckListCtrl(Flavour flavour, QWidget* parent)
    : QTreeWidget(parent)
    , m_flavour(flavour)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    // No column carries the arrow at first: rows stand in the order they were added until SortBy
    // runs.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header(), &QHeaderView::sectionClicked, this, &CCheckListCtrl::HeaderClicked);
}

QTreeWidgetItem* CCheckListCtrl::AddRow(const QStringList& texts, int record, bool checkable, bool checked)
{
    auto* item = new CCheckListItem(texts);
    item->setData(0, RecordRole, record);
    // The box is shown from the check state; the list toggles it itself, never the view.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Without this call the check state stays null, which is how the other methods recognise a row
    // that has no box.
    if (checkable)
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    addTopLevelItem(item);
    return item;
}

int CCheckListCtrl::RecordOf(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? item->data(0, RecordRole).toInt() : -1;
}

bool CCheckListCtrl::IsChecked(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr && item->checkState(0) == Qt::Checked;
}

void CCheckListCtrl::SetChecked(int row, bool checked)
{
    // A row added without a box never gets one.
    QTreeWidgetItem* item = topLevelItem(row);
    if (item != nullptr && !item->data(0, Qt::CheckStateRole).isNull())
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<int> CCheckListCtrl::CheckedRecords() const
{
    std::vector<int> records;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (IsChecked(row))
            records.push_back(RecordOf(row));
    }
    return records;
}

std::vector<int> CCheckListCtrl::SelectedRows() const
{
    std::vector<int> rows;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->isSelected())
            rows.push_back(row);
    }
    return rows;
}

void CCheckListCtrl::ResetSort()
{
    SortBy(0, false);
}

void CCheckListCtrl::ToggleFromCheckBox(int row)
{
    QTreeWidgetItem* clicked = topLevelItem(row);
    if (clicked == nullptr || clicked->data(0, Qt::CheckStateRole).isNull())
        return;
    // Taken once, before any row changes: with rows 1, 2 and 4 selected and only row 1 checked, a
    // click on row 1's box gives false, so the three rows end up unchecked.
    const bool newState = !IsChecked(row);
    const std::vector<int> selected = SelectedRows();
    if (selected.size() > 1 && clicked->isSelected()) {
        for (const int other : selected)
            SetChecked(other, newState);
    } else {
        SetChecked(row, newState);
    }
    // SetChecked emits nothing itself, so boxes set from code stay silent.
    emit ChecksChanged();
}

void CCheckListCtrl::DoubleClickRow(int row)
{
    // The handler runs before the row is looked up, so it is also called for a double click below
    // the rows; the Pending flavour ignores it.
    if (m_flavour == Flavour::Dialog && m_forwardDoubleClick) {
        m_forwardDoubleClick();
        return;
    }
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr || item->data(0, Qt::CheckStateRole).isNull())
        return;
    // Unlike a click on the box, this toggles the one row even when others are selected with it.
    SetChecked(row, !IsChecked(row));
    emit ChecksChanged();
}

bool CCheckListCtrl::HeaderClickSortsDescending(Flavour flavour, int firstAgainstLast)
{
    if (firstAgainstLast == 0)
        return flavour == Flavour::Pending;
    // With "a" in the first row and "c" in the last the comparison is negative, so the click sorts
    // descending; the next click finds "c" first, gets a positive value and sorts ascending.
    return firstAgainstLast < 0;
}

void CCheckListCtrl::HeaderClicked(int column)
{
    const int rows = topLevelItemCount();
    // The header moves its arrow to the clicked column before sectionClicked arrives, so leaving
    // without a sort has to undo that.
    if (rows < 2) {
        // Keep the arrow where it was.
        header()->setSortIndicator(m_sortColumn, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        return;
    }
    const int comparison
        = topLevelItem(0)->text(column).compare(topLevelItem(rows - 1)->text(column), Qt::CaseInsensitive);
    SortBy(column, HeaderClickSortsDescending(m_flavour, comparison));
}

void CCheckListCtrl::SortBy(int column, bool descending)
{
    m_sortColumn = column;
    m_descending = descending;
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    // This also sets the tree's sort column, which CCheckListItem reads to pick the text it
    // compares.
    sortItems(column, order);
    header()->setSortIndicator(column, order);
}

QString CCheckListCtrl::TooltipForRow(int row, int column) const
{
    if (row < 0 || row >= topLevelItemCount())
        return {};
    if (m_flavour == Flavour::Pending)
        return column == LocalPathColumn ? topLevelItem(row)->text(LocalPathColumn) : QString();
    return m_tooltip ? m_tooltip(*this, row) : QString();
}

QRect CCheckListCtrl::CheckBoxRect(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr || item->data(0, Qt::CheckStateRole).isNull())
        return {};
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.rect = visualItemRect(item);
    // The style reserves room for a box only with this feature set; without it the rectangle comes
    // back empty.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

bool CCheckListCtrl::HitsCheckBox(const QPoint& position, int& row) const
{
    const QModelIndex index = indexAt(position);
    // The row is filled in even when the result is false, with -1 for a position below the rows.
    row = index.isValid() ? index.row() : -1;
    return index.isValid() && index.column() == 0 && CheckBoxRect(row).contains(position);
}

void CCheckListCtrl::mousePressEvent(QMouseEvent* event)
{
    int row = -1;
    // A press on a box must not reach the base class, which would reduce a multiple selection to
    // the clicked row before the group could be toggled.
    if (event->button() == Qt::LeftButton && HitsCheckBox(event->position().toPoint(), row)) {
        ToggleFromCheckBox(row);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CCheckListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    DoubleClickRow(index.isValid() ? index.row() : -1);
    event->accept();
}

bool CCheckListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.isValid() ? TooltipForRow(index.row(), index.column()) : QString();
    // An empty text takes down a tip left over from another cell.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), PlainToolTip(text), viewport(), visualRect(index));
    return true;
}
