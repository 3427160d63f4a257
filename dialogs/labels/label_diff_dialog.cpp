/*
 * Shows label records as rows of a list and keeps the name of the one the user confirms. The
 * dialog works on its own copy of the records, and each row stores the index of its record, which
 * is the link OnOK follows back. The selection drives the OK button, and column widths are set
 * from the list's real width when the window is shown.
 */
#include "dialogs/labels/label_diff_dialog.h"

#include "dialogs/labels/label_icons.h"
#include "foundation/global_functions.h"
#include "mainwindow/link_labels.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

CDialogDiffAgainstLabel::CDialogDiffAgainstLabel(
    const QString& itemPath, const CLabelRecordArray& labels, QWidget* parent)
    : CKVDialog(TemplateId, QSize(328, 207), parent)
    , m_itemPath(itemPath)
    , m_labels(labels)
{
    setWindowTitle(QStringLiteral("Diff Against Item's Label"));
    Add<QLabel>(0, 7, 9, 40, 8, QStringLiteral("Labels for:"));
    m_path = Add<CTipStatic>(1409, 50, 9, 271, 8);
    m_path->SetText(m_itemPath);
    m_list = Add<QTreeWidget>(1320, 7, 22, 314, 156);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Label"), QStringLiteral("Label Root"), QStringLiteral("Date"),
        QStringLiteral("Comment")});
    m_ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    Place(m_ok, 214, 186, 50, 14);
    Place(cancel, 271, 186, 50, 14);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CDialogDiffAgainstLabel::OnSelectionChanged);
    connect(m_ok, &QPushButton::clicked, this, &CDialogDiffAgainstLabel::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FillList();
    // Nothing is selected yet; OnSelectionChanged enables the button once exactly one row is.
    m_ok->setEnabled(false);
}

void CDialogDiffAgainstLabel::FillList()
{
    for (size_t i = 0; i < m_labels.size(); ++i) {
        const CLabelRecord& r = m_labels[i];
        // An item's own label shows text in the Label Root column, an inherited one createdAt. The
        // file icon needs both an own label and a flag2 of 0; other rows get the project icon.
        const bool own = r.ownLabel != 0;
        auto* row = new QTreeWidgetItem(m_list,
            {r.labelName, own ? r.text : r.createdAt, CGlobalFunctions::FormatLocalDateTime(r.date),
                r.comment});
        const bool fileIcon = own && r.flag2 == 0;
        row->setIcon(0, LabelRowIcon(fileIcon ? LabelIconKind::File : LabelIconKind::Project));
        row->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    }
}

// Sizing waits for the show event, since the viewport may not have its final width while the
// constructor runs.
void CDialogDiffAgainstLabel::showEvent(QShowEvent* event)
{
    CKVDialog::showEvent(event);
    SizeColumns();
}

void CDialogDiffAgainstLabel::SizeColumns()
{
    const int width = m_list->viewport()->width();
    // Percentages that add up to 100. A viewport 500 wide gives 100, 175, 125 and 100; integer
    // division rounds down, so 333 gives 66, 116, 83 and 66, two pixels short and never too wide.
    const int shares[] = {20, 35, 25, 20};
    for (int column = 0; column < 4; ++column)
        m_list->setColumnWidth(column, width * shares[column] / 100);
}

void CDialogDiffAgainstLabel::OnSelectionChanged()
{
    m_ok->setEnabled(m_list->selectedItems().size() == 1);
}

void CDialogDiffAgainstLabel::OnOK()
{
    // The one selected row, not the row that last had the focus: with the mouse and keyboard the two
    // can differ.
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.size() == 1) {
        const size_t index = selected.front()->data(0, Qt::UserRole).toULongLong();
        // Guards the lookup, as the index comes back from the row's data and not from the array
        // itself.
        if (index < m_labels.size())
            m_labelName = m_labels[index].labelName;
    }
    accept();
}
