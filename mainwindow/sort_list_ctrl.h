#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <vector>

// How a column of a sortable list compares its cells.
enum class ESortType : int { Integer = 1, Text = 2, DateTime = 3, Real = 4, TextByLength = 5, Size = 6 };

// The rows of a sortable list: a store of typed rows addressed by index (sized once per filling), the
// listed rows in list order, and each column's sort type. A size column shows the formatted size and
// sorts by the byte count; a sort is stable. User-interface thread.
class CSortListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kMaxColumns = 10;
    static constexpr int RowValueRole = Qt::UserRole + 1;

    explicit CSortListModel(QObject* parent = nullptr);

    // Records the column's sort type at position column (replacing one recorded there).
    void InsertTypedColumn(int column, const QString& heading, int sortType);
    // Sizes the row store for count rows (only while the list is empty).
    void SetRowCount(int count);
    // -1 when index is outside the store or texts do not hold one text per typed column.
    int InsertRow(int index, const QStringList& texts, int image = 0);
    int UpdateRow(int item, const QStringList& texts);
    // One message row with a single text in column 0; -1 outside the store or without columns.
    int InsertTextRow(int index, const QString& text, int image = 0);
    int GetRowValue(int item) const;
    bool SetRowValue(int item, int value);
    void DeleteAllRows();
    // Column -1 re-sorts with the stored column and direction; a column without a type does not sort.
    void SortByColumn(int column, bool ascending);
    int SortColumn() const { return m_sortColumn; }
    // The picture of a row's image index, shown in the first column; none without a provider.
    void SetImageProvider(std::function<QIcon(int image)> provider) { m_images = std::move(provider); }
    bool SortAscending() const { return m_ascending; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Cell
    {
        QString text;
        int32_t integer = 0;
        uint64_t size = 0;
        double real = 0;
    };
    struct Row
    {
        int value = 0;
        int image = 0;
        std::vector<Cell> cells = std::vector<Cell>(kMaxColumns);
    };

    Cell MakeCell(int column, const QString& text) const;
    int Compare(const Row& a, const Row& b, int column) const;

    std::vector<int> m_types;
    QStringList m_headings;
    std::vector<Row> m_store;
    std::vector<int> m_listed; // store indexes in list order
    std::function<QIcon(int)> m_images;
    int m_sortColumn = 0;
    bool m_ascending = true;
};

// A report-style list whose header sorts by the clicked column, that restores the previous selection
// after a click on empty space and selects all rows on Ctrl+A. A right click reports RightClicked after
// the selection rule ran.
class CSortListCtrl : public QTreeView
{
    Q_OBJECT
public:
    explicit CSortListCtrl(QWidget* parent = nullptr);
    CSortListModel& Model() { return m_model; }
    // The row values of the rows selected last.
    const std::vector<int>& RememberedSelection() const { return m_remembered; }
    void KeepSelection();
    void OnColumnClick(int column);

signals:
    void RightClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CSortListModel m_model;
    std::vector<int> m_remembered;
};
