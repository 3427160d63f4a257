/*
 * Shows a list of history entries to pick a version from, with buttons to view an entry or open
 * its details. The constructor takes the entries over into m_entries, and FillList makes rows that
 * remember their index there. GetSelectedEntries turns the selection back into entries, and the
 * OK, View and Details handlers all work from its result. After an accepted details window Requery
 * replaces m_entries, and FillList must then run again because the old rows' indexes belong to the
 * old list.
 */
#include "dialogs/history/version_browser_dialog.h"

#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_query.h"
#include "dialogs/history/history_services.h"
#include "dialogs/history/version_details_dialog.h"
#include "dialogs/history/view_project_dialog.h"
#include "dialogs/kit/dialog_units.h"
#include "foundation/global_functions.h"
#include "resources/icon_resources.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The actions that make a version of a file: add, check in, rename, rollback.
constexpr int kVersionActions = 0x819;
// Indexed directly by the result of CDialogHistory::EntryImage, which must lie within 0 to 4; a
// new image number needs a new entry here.
constexpr int kEntryImageIcons[] = {185, 183, 173, 325, 172};

// Accepts the same four codes as kVersionActions holds, 2048 + 16 + 8 + 1 = 0x819, so the two must
// change together. Codes are compared whole, not bit by bit: 9 does not pass, though both its bits
// are in the mask.
bool IsVersionAction(int actionCode)
{
    return actionCode == 1 || actionCode == 8 || actionCode == 16 || actionCode == 2048;
}

} // namespace

// A nonzero fileMode selects the six-column layout, hides entries that make no file version and
// makes Requery ask for a file's history instead of a project's.
CDialogBrowseVersion::CDialogBrowseVersion(CHistoryEntryArray entries, int fileMode, const QString& itemPath,
    uint64_t itemId, const CHistoryWindowContext& context, QWidget* parent)
    : CKVDialog(TemplateId, QSize(445, 255), parent)
    , m_entries(std::move(entries))
    , m_fileMode(fileMode)
    , m_itemPath(itemPath)
    , m_itemId(itemId)
    , m_context(context)
{
    setWindowTitle(QStringLiteral("Select Version"));
    setWindowIcon(QIcon(IconResourcePath(431)));
    auto* prompt = new QLineEdit(QStringLiteral("Please select an item:"), this);
    NameControl(prompt, 1374);
    prompt->setReadOnly(true);
    prompt->setFrame(false);
    m_list = new QTreeWidget(this);
    NameControl(m_list, 1028);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The header takes no clicks and sorting is not switched on, so rows stay in the order of
    // m_entries.
    m_list->header()->setSectionsClickable(false);
    const QStringList titles = fileMode != 0
        ? QStringList {"Name", "User", "Date", "Version", "Action", "Comment"}
        : QStringList {"Version", "Date", "User", "Comment"};
    // Widths match the titles above by position, six or four of them, so a column added to one
    // list must be added to the other.
    const std::vector<int> widths = fileMode != 0 ? std::vector<int> {200, 100, 130, 55, 150, 150}
                                                  : std::vector<int> {85, 195, 150, 300};
    m_list->setHeaderLabels(titles);
    for (size_t i = 0; i < widths.size(); ++i)
        m_list->setColumnWidth(static_cast<int>(i), MapDesignPixels(m_list->font(), widths[i]));

    QPushButton* ok = MakeButton(1134, QStringLiteral("OK"), true);
    QPushButton* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    QPushButton* view = MakeButton(1201, QStringLiteral("Vie&w"));
    QPushButton* details = MakeButton(1516, QStringLiteral("De&tails"));
    QPushButton* help = MakeButton(1048, QStringLiteral("Help"));
    auto* column = new QVBoxLayout;
    for (QPushButton* button : {ok, cancel, view, details, help})
        column->addWidget(button);
    column->addStretch(1);
    connect(ok, &QPushButton::clicked, this, &CDialogBrowseVersion::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(view, &QPushButton::clicked, this, &CDialogBrowseVersion::OnView);
    connect(details, &QPushButton::clicked, this, &CDialogBrowseVersion::OnDetails);
    connect(help, &QPushButton::clicked, this, [this] { RequestHelp(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CDialogBrowseVersion::UpdateButtons);
    // The test covers a double-click that leaves nothing selected, as one with Ctrl held can do.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!m_list->selectedItems().isEmpty())
            OnOK();
    });

    auto* left = new QVBoxLayout;
    left->addWidget(prompt);
    left->addWidget(m_list, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(column);
    FillList();
    // A fresh list has no selection and has sent no selection signal, so View and Details are
    // switched off by this call. The buttons must exist by now, as they are looked up by name.
    UpdateButtons();
}

void CDialogBrowseVersion::FillList()
{
    m_list->clear();
    for (size_t index = 0; index < m_entries.size(); ++index) {
        const CHistoryEntry& e = m_entries[index];
        if (m_fileMode != 0 && !IsVersionAction(e.actionCode))
            continue;
        const QString date = CGlobalFunctions::FormatLocalDateTime(e.actionDate);
        const QString version = QString::number(e.version);
        const QStringList texts = m_fileMode != 0 ? QStringList {CGlobalFunctions::GetItemName(e.itemName),
                                      e.user, date, version, e.actionText, e.comment}
                                                  : QStringList {version, date, e.user, e.comment};
        auto* row = new QTreeWidgetItem(m_list, texts);
        row->setIcon(0, QIcon(IconResourcePath(kEntryImageIcons[CDialogHistory::EntryImage(e)])));
        // The row number would not do, because skipped entries leave gaps: in file mode, entries
        // with action codes 8, 4 and 1 make two rows, which carry the indexes 0 and 2.
        row->setData(0, Qt::UserRole, static_cast<qulonglong>(index));
    }
}

// Walks the rows from the top, so the result is in list order whatever order the user selected
// them in. The entries are copies and stay usable after m_entries is replaced.
CHistoryEntryArray CDialogBrowseVersion::GetSelectedEntries() const
{
    CHistoryEntryArray selected;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = m_list->topLevelItem(i); row->isSelected()) {
            const auto index = static_cast<size_t>(row->data(0, Qt::UserRole).toULongLong());
            // Leaves out a row whose stored index lies past the end of m_entries.
            if (index < m_entries.size())
                selected.push_back(m_entries[index]);
        }
    return selected;
}

// View and Details work on exactly one entry; OK stays enabled for any selection.
void CDialogBrowseVersion::UpdateButtons()
{
    const bool one = GetSelectedEntries().size() == 1;
    findChild<QPushButton*>(ControlName(1201))->setEnabled(one);
    findChild<QPushButton*>(ControlName(1516))->setEnabled(one);
}

// With several rows selected the topmost one gives the version. With none selected the dialog
// still accepts, and m_versionText keeps the value it had.
void CDialogBrowseVersion::OnOK()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (!selected.empty())
        m_versionText = QString::number(selected.front().version);
    accept();
}

void CDialogBrowseVersion::OnView()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (selected.size() != 1)
        return;
    // Refers to the local copy, so it stays valid while a window opened below runs its own event
    // loop.
    const CHistoryEntry& e = selected.front();
    // Label entries with flag2 set must be caught before the plain flag2 test, which would show
    // the project at e.version and not the items under the label.
    if (e.flag2 != 0 && e.actionCode == HistoryActionLabel) {
        CServerItemInfoArray items;
        const QString name = CGlobalFunctions::GetItemName(e.itemName);
        // In a label entry versionKey serves as the label id and value1 as the root id. A failed
        // request, an empty label or an empty name opens no window.
        if (!m_context.requests->GetProjectItemsByLabel(e.versionKey, e.value1, items) || items.empty()
            || name.isEmpty())
            return;
        CDialogViewProject dialog(e.itemName, name, e.version, std::move(items), m_context, this);
        dialog.exec();
    } else if (e.flag2 != 0) {
        m_context.workers->ViewProjectAtVersion(e.itemName, e.itemId, e.version, this);
    } else {
        // The three leading flags mean view and not edit, no forced dialog, and at the given
        // version.
        m_context.workers->ViewOrEditFile(1, 0, 1, CGlobalFunctions::GetParentPath(e.itemName),
            CGlobalFunctions::GetItemName(e.itemName), e.itemId, e.version, e.digest, e.itemTime1,
            e.itemTime2, this);
    }
}

void CDialogBrowseVersion::OnDetails()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (selected.size() != 1)
        return;
    const CHistoryEntry& e = selected.front();
    CChangeSetItemArray items;
    if (!m_context.requests->GetChangeSetInfo(e.itemId, e.versionKey, items) || items.empty())
        return;
    CDialogVersionDetails details(e.itemName, e.version, e.user, e.actionDate, std::move(items), e.versionKey,
        *m_context.requests, this);
    // The order of the tests matters: the query runs only after an accepted dialog, and the rows
    // are rebuilt only if the query succeeds.
    if (details.exec() == QDialog::Accepted && Requery())
        FillList();
    // Rebuilding the list drops the selection, so the buttons must be brought in line with it.
    UpdateButtons();
}

// Asks for the item's history again and has it written straight into m_entries. The range runs
// from EarliestDate to LatestDate and no user or comment filter is set here, so the new list can
// hold more entries than the opener passed in.
bool CDialogBrowseVersion::Requery()
{
    CHistoryExplorerQuery query;
    query.kind
        = m_fileMode != 0 ? CHistoryExplorerQuery::Kind::File : CHistoryExplorerQuery::Kind::ProjectByVersion;
    query.itemPath = m_itemPath;
    query.itemId = m_itemId;
    query.actionMask = kVersionActions;
    CGlobalFunctions::VariantDateToFileTime(CHistorySheetQuery::EarliestDate(), query.from);
    CGlobalFunctions::VariantDateToFileTime(CHistorySheetQuery::LatestDate(), query.to);
    return RunHistoryQuery(*m_context.requests, query, m_entries);
}
