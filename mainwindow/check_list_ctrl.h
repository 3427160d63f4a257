#pragma once

#include <QTreeWidget>

#include <functional>

// A report list whose rows carry check boxes, shared by the Pending Checkins pane and the shelve
// dialogs. Beyond the plain list it
// - toggles a row on a double click (or hands the double click to its owner when forwarding is on),
// - gives every selected row the clicked row's new state when a check box of one of several selected
//   rows is clicked,
// - sorts by the text of a clicked column, without regard to case, the direction chosen from the first
//   and last rows' texts, and shows the arrow on that column,
// - shows a tooltip for the row under the pointer.
// The two flavours differ in the tie rule of a header click and where the tooltip comes from (the
// owner's provider, or the pending list's "Local Path" column). Each row's record index lives in
// RecordRole. The check boxes are the list's own: the view never toggles one by itself, so a click
// that toggles a group is one step. User-interface thread only.
class CCheckListCtrl : public QTreeWidget
{
    Q_OBJECT
public:
    enum class Flavour { Dialog, Pending };
    static constexpr int RecordRole = Qt::UserRole + 7;

    explicit CCheckListCtrl(Flavour flavour, QWidget* parent = nullptr);

    Flavour GetFlavour() const { return m_flavour; }
    // The text shown as a row's tooltip (Dialog flavour; none while unset).
    using TooltipProvider = std::function<QString(const CCheckListCtrl& list, int row)>;
    void SetTooltipProvider(TooltipProvider provider) { m_tooltip = std::move(provider); }
    // A double click then goes to the owner's handler and toggles nothing.
    void SetForwardDoubleClick(std::function<void()> handler) { m_forwardDoubleClick = std::move(handler); }

    // Adds a row with the texts of its columns and its record index; checkable rows show a box.
    QTreeWidgetItem* AddRow(const QStringList& texts, int record, bool checkable, bool checked);
    int RecordOf(int row) const;
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    // Record indexes of the checked rows, in list order.
    std::vector<int> CheckedRecords() const;
    std::vector<int> SelectedRows() const;
    // Column 0 ascending, with its arrow.
    void ResetSort();
    // What a click on row's check box does: with several rows selected and row among them, every
    // selected row takes the opposite of row's state; otherwise row alone toggles.
    void ToggleFromCheckBox(int row);
    // A double click on row (-1: below the rows).
    void DoubleClickRow(int row);
    // A header click on column: sorts unless there are fewer than two rows.
    void HeaderClicked(int column);
    QString TooltipForRow(int row, int column) const;
    // Where the row's check box is drawn in the viewport; empty without a box.
    QRect CheckBoxRect(int row) const;

    int SortColumn() const { return m_sortColumn; }
    bool SortDescending() const { return m_descending; }

    // Whether a header click sorts descending: from the comparison (without case) of the column's text
    // in the first row with that in the last (negative: first is less).
    static bool HeaderClickSortsDescending(Flavour flavour, int firstAgainstLast);

signals:
    // A check box changed through the user (one signal per click, after every row changed).
    void ChecksChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool HitsCheckBox(const QPoint& position, int& row) const;
    void SortBy(int column, bool descending);

    Flavour m_flavour;
    TooltipProvider m_tooltip;
    std::function<void()> m_forwardDoubleClick;
    int m_sortColumn = 0;
    bool m_descending = false;
};
