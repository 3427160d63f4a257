/*
 * Implements two modal pickers, one for adding several items to a label and one for choosing a
 * single other version of a file. The caller first hands in its array, which fills the list, and
 * then calls exec, which refuses to open without one. Rows carry indexes into that array, and OK
 * stores the chosen indexes, so the caller must keep the array's order until it has used them.
 * When nothing can be offered, a placeholder row takes the list's place and OK stays disabled.
 */
#include "dialogs/labels/label_pickers.h"

#include "dialogs/labels/label_icons.h"
#include "foundation/global_functions.h"
#include "mainwindow/link_labels.h"
#include "mainwindow/sort_list_ctrl.h"

#include <QLocale>
#include <QPushButton>

namespace {

// The list, prompt and buttons both pickers share, placed on the 328 x 301 design.
CSortListCtrl* MakePickerList(QWidget* dialog, int listId, QAbstractItemView::SelectionMode mode)
{
    auto* list = new CSortListCtrl(dialog);
    CKVDialog::NameControl(list, listId);
    list->setSelectionMode(mode);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->Model().SetImageProvider(LabelRowIcon);
    return list;
}

// Recognises the placeholder by the text in the first cell, so the same constant must be used for
// inserting and for testing it. An empty list counts as not showing it.
bool PlaceholderShown(CSortListCtrl* list, const QString& placeholder)
{
    return list->Model().rowCount() > 0 && list->Model().index(0, 0).data().toString() == placeholder;
}

void SelectFirstRow(CSortListCtrl* list)
{
    list->setCurrentIndex(list->Model().index(0, 0));
    // The Rows flag matters because selectedRows reports only rows whose columns are all selected;
    // selecting the single cell would leave the OK handlers without a row.
    list->selectionModel()->select(
        list->Model().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace

// --- Add to Label

CDialogAddToLabel::CDialogAddToLabel(QWidget* parent)
    : CKVDialog(TemplateId, QSize(328, 301), parent)
{
    setWindowTitle(QStringLiteral("Add to Label"));
    m_prompt = Add<CTipStatic>(1368, 7, 7, 314, 16);
    m_list = MakePickerList(this, 1013, QAbstractItemView::ExtendedSelection);
    Place(m_list, 7, 26, 314, 248);
    m_list->Model().InsertTypedColumn(0, QStringLiteral("Name"), 2);
    m_list->Model().InsertTypedColumn(1, QStringLiteral("Version"), 5);
    m_list->setColumnWidth(0, 300);
    m_list->setColumnWidth(1, 100);
    m_ok = MakeButton(1, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(2, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(m_ok, 157, 280, 50, 14);
    Place(cancel, 214, 280, 50, 14);
    Place(help, 271, 280, 50, 14);
    // The connection belongs to the list's present selection model; giving the view another model
    // would replace that object and silence the handler.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CDialogAddToLabel::OnSelectionChanged);
    connect(m_ok, &QPushButton::clicked, this, &CDialogAddToLabel::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogAddToLabel::RequestHelp);
}

void CDialogAddToLabel::SetCandidates(
    const QString& labelName, const QString& projectText, const CLabelAddCandidateArray& candidates)
{
    m_candidates = &candidates;
    // Passing both texts in one arg call substitutes them in a single pass, so a label name that
    // itself contains "%2" is shown unchanged.
    m_prompt->SetText(QStringLiteral("Select one or more items to add to label '%1' at project '%2'")
                          .arg(labelName, projectText));
    CSortListModel& model = m_list->Model();
    model.DeleteAllRows();
    // At least one row is reserved, for the placeholder used when there are no candidates.
    model.SetRowCount(std::max<int>(1, static_cast<int>(candidates.size())));
    int row = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const CLabelAddCandidate& c = candidates[i];
        const qsizetype slash = c.serverPath.lastIndexOf(QLatin1Char('/'));
        // A path without a slash has no name part to show and is skipped; "$/proj/a.txt" is listed
        // as "a.txt".
        if (slash < 0)
            continue;
        const int image = c.isProject != 0 ? LabelIconKind::Project : LabelIconKind::File;
        // The stored value is the candidate's index, not its row. If candidate 1 of three is
        // skipped, rows 0 and 1 hold 0 and 2.
        if (model.InsertRow(row, {c.serverPath.mid(slash + 1), QString::number(c.version)}, image) >= 0)
            model.SetRowValue(row++, static_cast<int>(i));
    }
    // Tests the inserted rows, not the array size, so an array whose entries were all skipped also
    // ends with the placeholder.
    if (row == 0) {
        model.InsertTextRow(0, NoCandidatesText);
        m_ok->setEnabled(false);
        return;
    }
    model.SortByColumn(-1, model.SortAscending());
    SelectFirstRow(m_list);
    // Needed when the dialog is filled again after a call that found no candidates and disabled
    // the button.
    m_ok->setEnabled(true);
}

int CDialogAddToLabel::exec()
{
    if (m_candidates == nullptr)
        return QDialog::Rejected;
    return CKVDialog::exec();
}

void CDialogAddToLabel::OnSelectionChanged()
{
    // The placeholder can be selected like any row, so having a selection is not enough to enable
    // OK.
    m_ok->setEnabled(m_list->selectionModel()->hasSelection() && !PlaceholderShown(m_list, NoCandidatesText));
}

void CDialogAddToLabel::OnOK()
{
    if (PlaceholderShown(m_list, NoCandidatesText))
        return;
    QModelIndexList rows = m_list->selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // Cleared first so that the result holds just this selection, as candidate indexes in the
    // order of the visible rows.
    m_chosen.clear();
    for (const QModelIndex& index : rows)
        m_chosen.push_back(m_list->Model().GetRowValue(index.row()));
    accept();
}

// --- Change File Version

CDialogChangeFileVersion::CDialogChangeFileVersion(QWidget* parent)
    : CKVDialog(TemplateId, QSize(328, 301), parent)
{
    setWindowTitle(QStringLiteral("Change File Version"));
    m_prompt = Add<CTipStatic>(1368, 7, 7, 314, 16);
    m_list = MakePickerList(this, 1014, QAbstractItemView::SingleSelection);
    Place(m_list, 7, 26, 314, 248);
    m_list->Model().InsertTypedColumn(0, QStringLiteral("Version"), 5);
    m_list->Model().InsertTypedColumn(1, QStringLiteral("Date"), 3);
    m_list->setColumnWidth(0, 300);
    m_list->setColumnWidth(1, 150);
    m_ok = MakeButton(1, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(2, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(m_ok, 157, 280, 50, 14);
    Place(cancel, 214, 280, 50, 14);
    Place(help, 271, 280, 50, 14);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CDialogChangeFileVersion::OnSelectionChanged);
    connect(m_ok, &QPushButton::clicked, this, &CDialogChangeFileVersion::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogChangeFileVersion::RequestHelp);
}

void CDialogChangeFileVersion::SetVersions(const QString& labelName, const QString& fileName,
    uint64_t currentVersion, const CHistoryEntryArray& versions)
{
    m_versions = &versions;
    // The file name fills the first marker and the label name the second, the reverse of the
    // parameter order.
    m_prompt->SetText(
        QStringLiteral("Select a new version for file '%1' in label '%2'").arg(fileName, labelName));
    CSortListModel& model = m_list->Model();
    model.DeleteAllRows();
    model.SetRowCount(std::max<int>(1, static_cast<int>(versions.size())));
    int row = 0;
    for (size_t i = 0; i < versions.size(); ++i) {
        const CHistoryEntry& e = versions[i];
        // The version the label already holds is no change and is left out. With versions 7, 6 and
        // 5 and 6 current, the rows hold indexes 0 and 2; if it is the sole entry, the placeholder
        // appears.
        if (e.version == currentVersion)
            continue;
        const QString date = QLocale().toString(
            CGlobalFunctions::FileTimeToLocalDateTime(e.itemTime1), QLocale::ShortFormat);
        if (model.InsertRow(row, {QString::number(e.version), date}) >= 0)
            model.SetRowValue(row++, static_cast<int>(i));
    }
    if (row == 0) {
        model.InsertTextRow(0, NoVersionsText);
        m_ok->setEnabled(false);
        return;
    }
    model.SortByColumn(-1, model.SortAscending());
    SelectFirstRow(m_list);
    // Matches the row just selected, so OK works even if the user never touches the list.
    m_selectedRow = 0;
    m_ok->setEnabled(true);
}

int CDialogChangeFileVersion::exec()
{
    if (m_versions == nullptr)
        return QDialog::Rejected;
    return CKVDialog::exec();
}

void CDialogChangeFileVersion::OnSelectionChanged()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows(0);
    // With no selection m_selectedRow keeps its old value, and the disabled button is what stops
    // it from being used.
    if (rows.isEmpty()) {
        m_ok->setEnabled(false);
        return;
    }
    // The list allows a single selection, so the last entry is the only one.
    m_selectedRow = rows.back().row();
    m_ok->setEnabled(!PlaceholderShown(m_list, NoVersionsText));
}

void CDialogChangeFileVersion::OnOK()
{
    // The remembered row is checked against the current row count, because the list may have been
    // refilled since it was stored.
    if (PlaceholderShown(m_list, NoVersionsText) || m_selectedRow < 0
        || m_selectedRow >= m_list->Model().rowCount())
        return;
    // This yields an index into the versions array, not a version number; the caller looks the
    // entry up.
    m_chosen = m_list->Model().GetRowValue(m_selectedRow);
    accept();
}
