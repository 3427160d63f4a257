/*
 * Holds a flat list with typed columns and shows it in a tree view that sorts on header clicks.
 * The rows lie in a store whose slots stay put, while a second list, m_listed, gives the slot
 * shown at each position; sorting and clearing change that list and leave the store alone. Columns
 * are set up first, then SetRowCount makes the slots, and then rows are inserted into them. Each
 * cell keeps its text for display and, for number and date types, the value the sort compares. The
 * view remembers its selection by row values, which lets it find the rows again after a sort.
 */
#include "mainwindow/sort_list_ctrl.h"

#include "mainwindow/file_list_rows.h"

#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QTimeZone>

#include <algorithm>
#include <climits>

namespace {
// The leading decimal integer of a text (after blanks and a sign), 0 when there is none.
int32_t LeadingInteger(const QString& text)
{
    // " -12 files" gives -12. A number beyond 32 bits is held at the nearest limit, so 3000000000
    // gives 2147483647; one too long even for 64 bits fails to convert and gives 0.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == u'-' || trimmed[end] == u'+'))
        ++end;
    // isDigit also accepts the digits of other scripts, which toLongLong would refuse; the limit
    // of 128 ends the number before them.
    while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 128)
        ++end;
    bool ok = false;
    const qlonglong value = trimmed.left(end).toLongLong(&ok);
    return ok ? static_cast<int32_t>(std::clamp<qlonglong>(value, INT32_MIN, INT32_MAX)) : 0;
}

// Days since 1899-12-30 of a date and time in the user's locale (or ISO form), 0 when it does not parse.
double DayNumber(const QString& text)
{
    const QLocale locale;
    QDateTime time = locale.toDateTime(text, QLocale::ShortFormat);
    if (!time.isValid())
        time = locale.toDateTime(text, QLocale::LongFormat);
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return 0;
    // The epoch is taken in the time's own zone, so both ends are midnight-based in the same local
    // time. Noon on 1900-01-01 gives 2.5 if the zone's offset is the same on both days.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), time.timeZone());
    return static_cast<double>(epoch.msecsTo(time)) / 86'400'000.0;
}

// Compares with < alone and gives -1, 0 or 1, which avoids the overflow or unsigned wrap that a
// subtraction could bring.
template<typename T> int Order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

CSortListModel::CSortListModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

// An existing column gets a new type and heading. Any higher number appends at the end, whatever
// its value: 5 with two columns present makes column 2. Cells already stored are not converted, so
// columns belong before the rows.
void CSortListModel::InsertTypedColumn(int column, const QString& heading, int sortType)
{
    if (column < 0 || column >= kMaxColumns)
        return;
    beginResetModel();
    if (column < static_cast<int>(m_types.size())) {
        m_types[static_cast<size_t>(column)] = sortType;
        m_headings[column] = heading;
    } else {
        m_types.push_back(sortType);
        m_headings.push_back(heading);
    }
    endResetModel();
}

void CSortListModel::SetRowCount(int count)
{
    // The slots can be remade just while no row is listed, because m_listed holds indexes into
    // them; call DeleteAllRows first to refill. No model signal is needed, as rowCount follows
    // m_listed, which is empty here.
    if (count <= 0 || !m_listed.empty())
        return;
    m_store.assign(static_cast<size_t>(count), Row {});
}

// Fills the member that Compare reads for the column's type along with the text shown. The column
// must be an existing one.
CSortListModel::Cell CSortListModel::MakeCell(int column, const QString& text) const
{
    Cell cell;
    switch (static_cast<ESortType>(m_types[static_cast<size_t>(column)])) {
    case ESortType::Integer:
        cell.integer = LeadingInteger(text);
        cell.text = text;
        break;
    case ESortType::DateTime:
        cell.real = DayNumber(text);
        cell.text = text;
        break;
    case ESortType::Real:
        cell.real = text.trimmed().toDouble();
        cell.text = text;
        break;
    case ESortType::Size: {
        bool ok = false;
        cell.size = text.trimmed().toULongLong(&ok);
        // A negative size wraps around: "-1" becomes 18446744073709551615 and sorts as the
        // largest. Text that is no number at all gives 0.
        if (!ok)
            cell.size = static_cast<uint64_t>(text.trimmed().toLongLong());
        // The list shows the formatted size, while sorting goes by the exact number in cell.size.
        cell.text = FileListRows::FormatSize(cell.size);
        break;
    }
    default:
        cell.text = text;
        break;
    }
    return cell;
}

// The index names both the store slot and the wished position, and it becomes the row's value
// until SetRowValue changes it. Gives the position taken, or -1 when there is no such slot or the
// texts do not match the columns in number.
int CSortListModel::InsertRow(int index, const QStringList& texts, int image)
{
    if (index < 0 || index >= static_cast<int>(m_store.size())
        || texts.size() != static_cast<qsizetype>(m_types.size()))
        return -1;
    Row& row = m_store[static_cast<size_t>(index)];
    for (int column = 0; column < static_cast<int>(m_types.size()); ++column)
        row.cells[static_cast<size_t>(column)] = MakeCell(column, texts[column]);
    row.value = index;
    row.image = image;
    // A position past the end is pulled back: index 5 with two rows listed goes to position 2. A
    // current sort order is not considered, so sort again after filling.
    const int position = std::min(index, static_cast<int>(m_listed.size()));
    beginInsertRows({}, position, position);
    m_listed.insert(m_listed.begin() + position, index);
    endInsertRows();
    return position;
}

int CSortListModel::UpdateRow(int item, const QStringList& texts)
{
    if (item < 0 || item >= rowCount() || texts.size() != static_cast<qsizetype>(m_types.size()))
        return -1;
    // The item is a position in the list, which m_listed turns into the slot. Value, image and
    // position stay as they are, even if the new text would sort elsewhere.
    Row& row = m_store[static_cast<size_t>(m_listed[static_cast<size_t>(item)])];
    for (int column = 0; column < static_cast<int>(m_types.size()); ++column)
        row.cells[static_cast<size_t>(column)] = MakeCell(column, texts[column]);
    emit dataChanged(index(item, 0), index(item, columnCount() - 1));
    return 1;
}

int CSortListModel::InsertTextRow(int index, const QString& text, int image)
{
    if (index < 0 || index >= static_cast<int>(m_store.size()) || m_types.empty())
        return -1;
    Row& row = m_store[static_cast<size_t>(index)];
    // Blank cells for every possible column replace what the slot held, since data and Compare
    // read the cells of the other columns too.
    row.cells.assign(kMaxColumns, Cell {});
    row.cells[0] = MakeCell(0, text);
    row.value = index;
    row.image = image;
    const int position = std::min(index, static_cast<int>(m_listed.size()));
    beginInsertRows({}, position, position);
    m_listed.insert(m_listed.begin() + position, index);
    endInsertRows();
    return position;
}

int CSortListModel::GetRowValue(int item) const
{
    if (item < 0 || item >= rowCount())
        return 0;
    return m_store[static_cast<size_t>(m_listed[static_cast<size_t>(item)])].value;
}

bool CSortListModel::SetRowValue(int item, int value)
{
    if (item < 0 || item >= rowCount())
        return false;
    m_store[static_cast<size_t>(m_listed[static_cast<size_t>(item)])].value = value;
    return true;
}

void CSortListModel::DeleteAllRows()
{
    // The slots keep their contents and can be filled again by InsertRow, with or without a new
    // SetRowCount.
    beginResetModel();
    m_listed.clear();
    endResetModel();
}

int CSortListModel::Compare(const Row& a, const Row& b, int column) const
{
    const Cell& x = a.cells[static_cast<size_t>(column)];
    const Cell& y = b.cells[static_cast<size_t>(column)];
    switch (static_cast<ESortType>(m_types[static_cast<size_t>(column)])) {
    case ESortType::Integer:
        return Order(x.integer, y.integer);
    case ESortType::Size:
        return Order(x.size, y.size);
    case ESortType::Text: {
        // Names sort as users read them: letters whatever their case first, the case only between
        // otherwise equal texts.
        const int folded = QString::localeAwareCompare(x.text.toCaseFolded(), y.text.toCaseFolded());
        return folded != 0 ? folded : QString::localeAwareCompare(x.text, y.text);
    }
    case ESortType::TextByLength:
        // Shorter texts come first, so "9" stands before "10"; case is ignored between texts of
        // equal length.
        return x.text.size() != y.text.size() ? Order(x.text.size(), y.text.size())
                                              : x.text.compare(y.text, Qt::CaseInsensitive);
    case ESortType::DateTime:
    case ESortType::Real:
        return Order(x.real, y.real);
    }
    // Columns of an unknown type compare as equal, and the stable sort then leaves the order
    // alone.
    return 0;
}

// Column -1 sorts again by the remembered column and direction, for instance after rows were added
// or updated.
void CSortListModel::SortByColumn(int column, bool ascending)
{
    if (column != -1) {
        m_sortColumn = column;
        m_ascending = ascending;
    }
    if (m_sortColumn < 0 || m_sortColumn >= static_cast<int>(m_types.size()))
        return;
    // Views and selections hold persistent indexes, which must be moved between the two layout
    // signals; otherwise the selection would stay on the row numbers and land on other rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> oldOrder = m_listed;
    // Rows that compare equal keep their earlier order in both directions, so sorting by one
    // column and then another leaves the first as the tie-breaker. Descending uses a strict >
    // because negating < would call equal rows ordered, which std::stable_sort does not allow.
    std::stable_sort(m_listed.begin(), m_listed.end(), [this](int a, int b) {
        const int order
            = Compare(m_store[static_cast<size_t>(a)], m_store[static_cast<size_t>(b)], m_sortColumn);
        return m_ascending ? order < 0 : order > 0;
    });
    // Indexed by store slot, hence the store's size. If {2, 0, 1} becomes {0, 1, 2}, an index on
    // row 0 stood for slot 2, and newPosition[2] sends it to row 2.
    std::vector<int> newPosition(m_store.size(), 0);
    for (size_t i = 0; i < m_listed.size(); ++i)
        newPosition[static_cast<size_t>(m_listed[i])] = static_cast<int>(i);
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << this->index(
            newPosition[static_cast<size_t>(oldOrder[static_cast<size_t>(index.row())])], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int CSortListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children: QTreeView asks for them below each row and gets 0.
    return parent.isValid() ? 0 : static_cast<int>(m_listed.size());
}

int CSortListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_types.size());
}

QVariant CSortListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Row& row = m_store[static_cast<size_t>(m_listed[static_cast<size_t>(index.row())])];
    if (role == Qt::DisplayRole)
        return row.cells[static_cast<size_t>(index.column())].text;
    if (role == RowValueRole)
        return row.value;
    // The image function may be unset; the list then has no icons.
    if (role == Qt::DecorationRole && index.column() == 0 && m_images)
        return m_images(row.image);
    return {};
}

QVariant CSortListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= m_headings.size())
        return {};
    return m_headings[section];
}

CSortListCtrl::CSortListCtrl(QWidget* parent)
    : QTreeView(parent)
{
    setModel(&m_model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSortIndicatorShown(true);
    // Needed for sectionClicked to come at all. Sorting runs through OnColumnClick, not through
    // the view's own sorting switch.
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &CSortListCtrl::OnColumnClick);
}

void CSortListCtrl::OnColumnClick(int column)
{
    if (column < 0)
        return;
    // Read before SortByColumn replaces the remembered column. A new column starts ascending,
    // another click on the same one turns the direction round.
    const bool ascending = column != m_model.SortColumn() ? true : !m_model.SortAscending();
    m_model.SortByColumn(column, ascending);
    if (column < m_model.columnCount())
        header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Keeps a filled list from being left without a selection by the mouse. With rows selected it
// remembers their values; with none, as after a click on the empty area, it selects the remembered
// rows again, or the first row if nothing was remembered yet. If none of the remembered values is
// listed any more, the selection stays empty.
void CSortListCtrl::KeepSelection()
{
    if (m_model.rowCount() == 0)
        return;
    QModelIndexList selected = selectionModel()->selectedRows(0);
    if (!selected.isEmpty()) {
        // selectedRows promises no order, so the values are put in the order shown.
        std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        m_remembered.clear();
        for (const QModelIndex& index : selected)
            m_remembered.push_back(m_model.GetRowValue(index.row()));
        return;
    }
    if (m_remembered.empty())
        m_remembered.push_back(m_model.GetRowValue(0));
    QItemSelection selection;
    QModelIndex first;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (std::find(m_remembered.begin(), m_remembered.end(), m_model.GetRowValue(row))
            == m_remembered.end())
            continue;
        selection.select(m_model.index(row, 0), m_model.index(row, m_model.columnCount() - 1));
        if (!first.isValid())
            first = m_model.index(row, 0);
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without touching the selection; a plain setCurrentIndex could
    // reduce it to this one row.
    if (first.isValid())
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

void CSortListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class settles the selection first, then KeepSelection mends it, and RightClicked
    // comes last so that its receivers find the final selection.
    QTreeView::mouseReleaseEvent(event);
    KeepSelection();
    if (event->button() == Qt::RightButton)
        emit RightClicked();
}

void CSortListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    KeepSelection();
}

void CSortListCtrl::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+A goes to the base class. Other keys do
    // not update the remembered values; the next mouse release does.
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
        m_remembered.clear();
        selectAll();
        for (int row = 0; row < m_model.rowCount(); ++row)
            m_remembered.push_back(m_model.GetRowValue(row));
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
