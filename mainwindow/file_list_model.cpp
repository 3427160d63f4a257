/*
 * Serves the file list's rows to Qt views as a flat table. Reset swaps in columns and rows
 * together, data() derives text, colour and icon from the typed row on demand, and SortRows
 * reorders the stored rows themselves. A row number therefore holds only until the next Reset or
 * SortRows.
 */
#include "mainwindow/file_list_model.h"

#include "resources/icon_resources.h"

#include <algorithm>

CFileListModel::CFileListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    m_statusColours.fill(QColor(Qt::black));
}

void CFileListModel::Reset(std::vector<CFileListColumnSpec> columns, std::vector<CFileListRow> rows)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    endResetModel();
}

void CFileListModel::Clear()
{
    // The by-value parameter copies m_columns before Reset moves it back into the member, so the
    // header survives while the rows go.
    Reset(m_columns, {});
}

QColor CFileListModel::ColourFromColorRef(int colorRef)
{
    // Red is the low byte: 0x000000FF gives pure red, 0x00FF0000 pure blue.
    return QColor(colorRef & 0xff, (colorRef >> 8) & 0xff, (colorRef >> 16) & 0xff);
}

void CFileListModel::SetStatusColours(const std::array<int, 5>& colours)
{
    for (size_t i = 0; i < colours.size(); ++i)
        m_statusColours[i] = ColourFromColorRef(colours[i]);
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

void CFileListModel::SortRows(int column, bool ascending, int tieColumn)
{
    m_sortColumn = column >= 0 && column < columnCount() ? column : 0;
    m_sortAscending = ascending;
    if (m_columns.empty())
        return;
    const CFileListColumnSpec& spec = m_columns[static_cast<size_t>(m_sortColumn)];
    const CFileListColumnSpec* tie
        = tieColumn >= 0 && tieColumn < columnCount() ? &m_columns[static_cast<size_t>(tieColumn)] : nullptr;
    const bool textSort = FileListRows::IsTextSortTitle(spec.title);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The comparator applies the direction itself, so the result is not reversed afterwards and
    // rows that compare equal keep their earlier order both ways.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const CFileListRow& a, const CFileListRow& b) {
        return (textSort ? FileListRows::CompareText(a, b, spec, tie, ascending)
                         : FileListRows::CompareGeneral(a, b, spec, ascending))
            < 0;
    });
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int CFileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const CFileListRow& row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return FileListRows::CellText(row, m_columns[static_cast<size_t>(index.column())].content);
    case Qt::ForegroundRole:
        // The status code is the array index, so SetStatusColours expects its five values in the
        // order of ELocalStatus, Normal first and Unknown last.
        return m_statusColours[static_cast<size_t>(row.status)];
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(FileStateIcon(row.imageIndex)) : QVariant();
    case Qt::UserRole:
        return row.imageIndex;
    default:
        return {};
    }
}

// Loads an icon the first time a row needs it; the cache is mutable so that the const data() can
// fill it. An index outside the id list falls back to 0. The cache has nine slots, which the id
// list must not exceed.
const QIcon& CFileListModel::FileStateIcon(int imageIndex) const
{
    const std::span<const int> ids = FileListImageIds();
    const size_t index = imageIndex >= 0 && static_cast<size_t>(imageIndex) < ids.size() ? imageIndex : 0;
    QIcon& icon = m_fileStateIcons[index];
    if (icon.isNull())
        icon = QIcon(IconResourcePath(ids[index]));
    return icon;
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return m_columns[static_cast<size_t>(section)].title;
}
