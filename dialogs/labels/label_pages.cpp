/*
 * Builds the two label list pages, where a shared base owns the list and the derived pages decide
 * columns, row texts, icons and filtering. The records stay with the window: the base keeps only a
 * pointer to them and stores each record's index in its row, so a selection can be mapped back
 * after the rows are sorted. A refill therefore follows any change to the records. The
 * inherited-label switch only filters records already handed in, whereas the recursive page's
 * switches emit a signal so that the window can supply a new list.
 */
#include "dialogs/labels/label_pages.h"

#include "dialogs/kit/kv_dialog.h"
#include "dialogs/labels/label_helper.h"
#include "dialogs/labels/label_icons.h"
#include "foundation/global_functions.h"
#include "mainwindow/sort_list_ctrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

constexpr int PageMargin = 6;

QString VersionText(uint64_t version)
{
    return QString::number(version);
}

} // namespace

CLabelListPage::CLabelListPage(int templateId, int listId, QWidget* parent)
    : QWidget(parent)
    , m_templateId(templateId)
{
    // Only the list is set up here; columns and layout come from the derived constructors, which
    // run once m_list exists.
    m_list = new CSortListCtrl(this);
    CKVDialog::NameControl(m_list, listId);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->Model().SetImageProvider(LabelRowIcon);
    connect(m_list, &CSortListCtrl::RightClicked, this, [this] { emit ContextMenuRequested(m_templateId); });
}

void CLabelListPage::AddColumns(const std::vector<std::pair<QString, int>>& columns)
{
    for (size_t i = 0; i < columns.size(); ++i)
        m_list->Model().InsertTypedColumn(static_cast<int>(i), columns[i].first, columns[i].second);
}

// Calls the derived page's virtual functions, so it must not run from the base constructor, where
// they are still pure.
void CLabelListPage::FillList()
{
    if (m_labels == nullptr)
        return;
    CSortListModel& model = m_list->Model();
    model.DeleteAllRows();
    // This is an upper bound, since IsListed may leave records out.
    model.SetRowCount(static_cast<int>(m_labels->size()));
    int row = 0;
    for (size_t i = 0; i < m_labels->size(); ++i) {
        const CLabelRecord& record = (*m_labels)[i];
        if (!IsListed(record))
            continue;
        // The row number advances only after a successful insert, so rows stay contiguous while
        // the stored value keeps the record index. With records 0, 1 and 2 and record 1 filtered
        // out, rows 0 and 1 hold 0 and 2.
        if (model.InsertRow(row, RowTexts(record), RowImage(record)) >= 0)
            model.SetRowValue(row++, static_cast<int>(i));
    }
    // Sort before selecting, so that the row selected below is the newest label and not the first
    // record handed in.
    model.SortByColumn(DateColumn(), false);
    m_list->clearSelection();
    if (model.rowCount() > 0) {
        m_list->setCurrentIndex(model.index(0, 0));
        m_list->selectionModel()->select(
            model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

std::vector<int> CLabelListPage::GetSelectedRecords() const
{
    std::vector<int> records;
    if (m_labels == nullptr)
        return records;
    // The selection model promises no order, hence the sort by row to return records from top to
    // bottom.
    QModelIndexList rows = m_list->selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) {
        if (index.row() >= m_list->Model().rowCount())
            continue;
        const int record = m_list->Model().GetRowValue(index.row());
        // Guards the caller's indexing: a row without a record, or an index past the end of the
        // current list, is dropped.
        if (record >= 0 && static_cast<size_t>(record) < m_labels->size())
            records.push_back(record);
    }
    return records;
}

void CLabelListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Widths derive from one and a half list widths. For a list 400 wide h is 600, so a share of 2
    // gives 75. The six Labels shares total 10 and fill 375, while the recursive page's total 16
    // and need 600, more than the list shows at once.
    const int h = 3 * m_list->width() / 2;
    const std::vector<int> shares = ColumnSixteenths();
    for (size_t column = 0; column < shares.size(); ++column)
        m_list->setColumnWidth(static_cast<int>(column), static_cast<int16_t>(h * shares[column] / 16));
}

// --- Labels

CDialogLabelsPage::CDialogLabelsPage(QWidget* parent)
    : CLabelListPage(TemplateId, 1028, parent)
{
    m_showInherited = new QCheckBox(QStringLiteral("Show &inherited labels"), this);
    CKVDialog::NameControl(m_showInherited, 1348);
    m_showInherited->setChecked(true);
    AddColumns(
        {{QStringLiteral("Label"), 2}, {QStringLiteral("Created At"), 2}, {QStringLiteral("Version"), 5},
            {QStringLiteral("User"), 2}, {QStringLiteral("Date"), 3}, {QStringLiteral("Comment"), 2}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
    layout->addWidget(m_showInherited);
    layout->addWidget(m_list);
    // The signal clicked fires for user clicks and not for setChecked, so setting the initial
    // state triggers no refill.
    connect(m_showInherited, &QCheckBox::clicked, this, &CDialogLabelsPage::FillList);
}

bool CDialogLabelsPage::IsListed(const CLabelRecord& record) const
{
    return m_showInherited->isChecked() || record.ownLabel != 0;
}

// The order must match AddColumns, ColumnSixteenths and DateColumn, which names index 4 as the
// date.
QStringList CDialogLabelsPage::RowTexts(const CLabelRecord& r) const
{
    return {r.labelName, r.createdAt, VersionText(r.version), r.user,
        CGlobalFunctions::FormatLocalDateTime(r.date), r.comment};
}

int CDialogLabelsPage::RowImage(const CLabelRecord& record) const
{
    return CLabelHelper::GetLabelIconIndex(record, 0, false);
}

// --- Recursive Labels

CDialogRecursiveLabelsPage::CDialogRecursiveLabelsPage(bool actRecursively, QWidget* parent)
    : CLabelListPage(TemplateId, 1353, parent)
{
    auto* filterLabel = new QLabel(QStringLiteral("&Filter items:"), this);
    CKVDialog::NameControl(filterLabel, 1350);
    m_filter = new QComboBox(this);
    CKVDialog::NameControl(m_filter, 1351);
    m_filter->addItems({QStringLiteral("Files and Projects"), QStringLiteral("Files only"),
        QStringLiteral("Projects Only")});
    filterLabel->setBuddy(m_filter);
    m_recursive = new QCheckBox(QStringLiteral("Act &recursively"), this);
    CKVDialog::NameControl(m_recursive, 1352);
    m_recursive->setChecked(actRecursively);
    AddColumns({{QStringLiteral("Name"), 2}, {QStringLiteral("Path"), 2}, {QStringLiteral("Label"), 2},
        {QStringLiteral("Created At"), 2}, {QStringLiteral("Version"), 5}, {QStringLiteral("User"), 2},
        {QStringLiteral("Date"), 3}, {QStringLiteral("Comment"), 2}});
    auto* switches = new QHBoxLayout;
    switches->addWidget(filterLabel);
    switches->addWidget(m_filter);
    switches->addSpacing(12);
    switches->addWidget(m_recursive);
    switches->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
    layout->addLayout(switches);
    layout->addWidget(m_list);
    // The box is read when ActRecursively is called, so the signal can be forwarded without
    // storing anything first.
    connect(m_recursive, &QCheckBox::clicked, this, &CDialogRecursiveLabelsPage::SwitchesChanged);
    connect(m_filter, &QComboBox::activated, this, &CDialogRecursiveLabelsPage::OnFilterChanged);
}

int CDialogRecursiveLabelsPage::ActRecursively() const
{
    return m_recursive->isChecked() ? 1 : 0;
}

void CDialogRecursiveLabelsPage::OnFilterChanged()
{
    const QString text = m_filter->currentText();
    // Both kinds are switched on first, so each choice only has to turn one off: "Files only" ends
    // as 1 and 0, "Projects Only" as 0 and 1. The compared texts must match the combo box items,
    // or the filter would fall back to both.
    m_includeFiles = 1;
    m_includeProjects = 1;
    if (text.compare(QLatin1String("Files only"), Qt::CaseInsensitive) == 0)
        m_includeProjects = 0;
    else if (text.compare(QLatin1String("Projects Only"), Qt::CaseInsensitive) == 0)
        m_includeFiles = 0;
    // Emitted last, so a window that reads the flags in its slot gets the new values.
    emit SwitchesChanged();
}

QStringList CDialogRecursiveLabelsPage::RowTexts(const CLabelRecord& r) const
{
    // The one stored path fills two columns, item name and parent path, which moves the date to
    // index 6, as DateColumn says.
    const QString& path = LabelRecordField::ItemPath(r);
    const QDateTime date = CGlobalFunctions::FileTimeToLocalDateTime(r.date);
    return {CGlobalFunctions::GetItemName(path), CGlobalFunctions::GetParentPath(path), r.labelName,
        r.createdAt, VersionText(r.version), r.user, QLocale().toString(date, QLocale::ShortFormat),
        r.comment};
}

int CDialogRecursiveLabelsPage::RowImage(const CLabelRecord& record) const
{
    return CLabelHelper::GetLabelIconIndex(record, 0, true);
}
