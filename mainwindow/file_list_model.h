#pragma once

#include "mainwindow/file_list_rows.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>

#include <array>
#include <vector>

// The rows of the file list: typed values per file, the shown columns, and the list order. Filled with
// one reset; sorted with a stable sort by the file list's comparators, so that the model's order is the
// list order that exports and selections follow. Texts from the server and the disk are plain display
// data. User-interface thread only.
class CFileListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CFileListModel(QObject* parent = nullptr);

    // Replaces the columns and the rows at once.
    void Reset(std::vector<CFileListColumnSpec> columns, std::vector<CFileListRow> rows);
    void Clear();
    const std::vector<CFileListColumnSpec>& Columns() const { return m_columns; }
    const CFileListRow& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }

    // The text colours by status code (COLORREF values as the options keep them: 0x00BBGGRR).
    void SetStatusColours(const std::array<int, 5>& colours);
    static QColor ColourFromColorRef(int colorRef);

    // Sorts by the column: the four text-sort columns with empties last and the tie column, the others by
    // the general order. A column outside the defined ones sorts by column 0.
    void SortRows(int column, bool ascending, int tieColumn);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const QIcon& FileStateIcon(int imageIndex) const;

    std::vector<CFileListColumnSpec> m_columns;
    std::vector<CFileListRow> m_rows;
    std::array<QColor, 5> m_statusColours;
    mutable std::array<QIcon, 9> m_fileStateIcons; // loaded on first use
    int m_sortColumn = 0;
    bool m_sortAscending = true;
};
