/*
 * Shows the entries of one query as rows and sets the buttons by what is selected. Open prepares
 * the window while it is hidden, then hands it to a static list that owns it. Each row stores the
 * index of its entry in m_entries, and GetSelectedEntries goes back through that index, so the
 * rows must be refilled whenever m_entries changes. Selection changes and refreshes lead to
 * UpdateButtons, and the ways of closing meet in OnCloseButton.
 */
#include "dialogs/history/history_explorer.h"

#include "dialogs/history/history_services.h"
#include "dialogs/history/rolled_away_versions.h"
#include "dialogs/kit/column_fit.h"
#include "dialogs/kit/dialog_units.h"
#include "dialogs/kit/modeless_window_list.h"
#include "foundation/global_functions.h"
#include "resources/icon_resources.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The list is created on first use and shared by all explorers of the process.
CModelessWindowList<CDialogHistory>& Windows()
{
    static CModelessWindowList<CDialogHistory> windows;
    return windows;
}

// These are control ids: Button finds a button by the object name that belongs to its id.
enum ButtonId {
    View = 1201,
    Details = 1055,
    Get = 1076,
    Diff = 1078,
    Annotate = 1210,
    Label = 1208,
    Branch = 1209,
    Pin = 1077,
    Rollback = 1206,
    Refresh = 1049,
    Export = 1202,
    Help = 1048,
    Close = 1155,
};

// The column order at the right, Close on top as in the layout.
constexpr ButtonId kButtonOrder[]
    = {Close, View, Details, Get, Diff, Annotate, Label, Branch, Pin, Rollback, Refresh, Export, Help};

QString ButtonText(ButtonId id)
{
    switch (id) {
    case View:
        return QStringLiteral("Vie&w");
    case Details:
        return QStringLiteral("De&tails");
    case Get:
        return QStringLiteral("&Get");
    case Diff:
        return QStringLiteral("Di&ff");
    case Annotate:
        return QStringLiteral("&Annotate");
    case Label:
        return QStringLiteral("&Label");
    case Branch:
        return QStringLiteral("&Branch");
    case Pin:
        return QStringLiteral("Pin");
    case Rollback:
        return QStringLiteral("&Rollback");
    case Refresh:
        return QStringLiteral("Refres&h");
    case Export:
        return QStringLiteral("&Export");
    case Help:
        return QStringLiteral("Help");
    case Close:
        return QStringLiteral("Close");
    }
    return {};
}

// Indexed by the result of EntryImage, so the order must match its numbers: a pinned file gives 2
// and so icon 173.
constexpr int kEntryImageIcons[] = {185, 183, 173, 325, 172};

bool IsLabel(const CHistoryEntry& entry)
{
    return entry.actionCode == HistoryActionLabel;
}

bool IsProject(const CHistoryEntry& entry)
{
    return entry.flag2 != 0;
}

} // namespace

// The controls come first because SetupColumns works on m_list, and it picks the columns from
// m_query.
CDialogHistory::CDialogHistory(
    CHistoryEntryArray entries, CHistoryExplorerQuery query, const CHistoryWindowContext& context)
    : CKVDialog(TemplateId, QSize(420, 240), nullptr)
    , m_entries(std::move(entries))
    , m_query(std::move(query))
    , m_context(context)
{
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    BuildControls();
    SetupColumns();
}

CDialogHistory::~CDialogHistory() = default;

CDialogHistory& CDialogHistory::Open(CHistoryEntryArray entries, CHistoryExplorerQuery query,
    const CHistoryWindowContext& context, bool includeInheritedLabels)
{
    auto window = std::make_unique<CDialogHistory>(std::move(entries), std::move(query), context);
    // The label choice has to be set before FillList, which reads it, and the rows must exist
    // before one can be selected or the columns narrowed to them.
    window->SetIncludeInheritedLabels(includeInheritedLabels);
    window->FillList();
    window->SelectFirstRow();
    NarrowColumnsToContent(*window->m_list);
    window->SetItemCountText();
    window->setWindowTitle(QStringLiteral("History of ") + window->m_query.itemPath);
    window->setWindowIcon(QIcon(IconResourcePath(431)));
    window->UpdateButtons();
    CDialogHistory& opened = Windows().Add(std::move(window));
    opened.show();
    opened.raise();
    opened.activateWindow();
    return opened;
}

void CDialogHistory::CloseAll()
{
    Windows().CloseAll();
}

std::vector<CDialogHistory*> CDialogHistory::OpenWindows()
{
    return Windows().OpenWindows();
}

void CDialogHistory::BuildControls()
{
    m_countEdit = new QLineEdit(this);
    NameControl(m_countEdit, 1374);
    m_countEdit->setReadOnly(true);
    m_countEdit->setFrame(false);
    m_list = new QTreeWidget(this);
    NameControl(m_list, 1028);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setUniformRowHeights(true);
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setSortIndicatorShown(false);

    auto* left = new QVBoxLayout;
    left->addWidget(m_countEdit);
    left->addWidget(m_list, 1);
    auto* column = new QVBoxLayout;
    for (ButtonId id : kButtonOrder) {
        QPushButton* button = MakeButton(id, ButtonText(id));
        m_buttons.push_back(button);
        column->addWidget(button);
        if (id == Close)
            column->addSpacing(8);
    }
    column->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addLayout(left, 1);
    layout->addLayout(column);

    const std::pair<ButtonId, void (CDialogHistory::*)()> handlers[] = {{View, &CDialogHistory::OnView},
        {Details, &CDialogHistory::OnDetails}, {Get, &CDialogHistory::OnGet}, {Diff, &CDialogHistory::OnDiff},
        {Annotate, &CDialogHistory::OnAnnotate}, {Label, &CDialogHistory::OnLabel},
        {Branch, &CDialogHistory::OnBranch}, {Pin, &CDialogHistory::OnPin},
        {Rollback, &CDialogHistory::OnRollback}, {Refresh, &CDialogHistory::OnRefresh},
        {Export, &CDialogHistory::OnExport}, {Close, &CDialogHistory::OnCloseButton}};
    for (const auto& [id, handler] : handlers)
        connect(Button(id), &QPushButton::clicked, this, handler);
    connect(Button(Help), &QPushButton::clicked, this, [this] { RequestHelp(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // A double click opens the details only while something is selected.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!m_list->selectedItems().isEmpty())
            OnDetails();
    });
}

// Gives null for an id that has no button. The callers use the result unchecked, so each id they
// pass must be listed in kButtonOrder.
QPushButton* CDialogHistory::Button(int id) const
{
    for (QPushButton* button : m_buttons)
        if (button->objectName() == ControlName(id))
            return button;
    return nullptr;
}

void CDialogHistory::SetupColumns()
{
    // The titles and widths here and the texts in FillList must keep the same number and order of
    // columns: six by item, four by version.
    const bool byItem = m_query.IsByItem();
    const QStringList titles = byItem ? QStringList {"Name", "User", "Date", "Version", "Action", "Comment"}
                                      : QStringList {"Version", "Date", "User", "Comment"};
    const std::vector<int> widths
        = byItem ? std::vector<int> {200, 100, 130, 55, 150, 150} : std::vector<int> {85, 195, 150, 300};
    m_list->setColumnCount(static_cast<int>(titles.size()));
    m_list->setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(widths.size()); ++i)
        m_list->setColumnWidth(i, MapDesignPixels(m_list->font(), widths[static_cast<size_t>(i)]));
}

QString CDialogHistory::DisplayName(const CHistoryEntry& entry, bool fileHistory, const QString& itemPath)
{
    return CGlobalFunctions::GetHistoryDisplayPath(entry.itemName, fileHistory, itemPath);
}

// The order of the tests decides: a project is never shown as pinned, and a file entry with
// lastFlag set gets 2 even when it is a label, which would otherwise give 4.
int CDialogHistory::EntryImage(const CHistoryEntry& entry)
{
    if (IsProject(entry))
        return IsLabel(entry) ? 3 : 0;
    if (entry.lastFlag != 0)
        return 2;
    return IsLabel(entry) ? 4 : 1;
}

void CDialogHistory::FillList()
{
    m_list->clear();
    const bool byItem = m_query.IsByItem();
    QList<QTreeWidgetItem*> rows;
    for (size_t index = 0; index < m_entries.size(); ++index) {
        const CHistoryEntry& entry = m_entries[index];
        // Only a list by item leaves out inherited labels, here those whose value1 differs from
        // versionKey. The entry stays in m_entries and just gets no row.
        if (byItem && !m_includeInheritedLabels && IsLabel(entry) && entry.value1 != entry.versionKey)
            continue;
        const QString version = QString::number(entry.version);
        const QString date = CGlobalFunctions::FormatLocalDateTime(entry.actionDate);
        const QStringList texts = byItem
            ? QStringList {DisplayName(entry, m_query.IsFileHistory(), m_query.itemPath), entry.user, date,
                version, entry.actionText, entry.comment}
            : QStringList {version, date, entry.user, entry.comment};
        auto* row = new QTreeWidgetItem(texts);
        row->setIcon(0, QIcon(IconResourcePath(kEntryImageIcons[EntryImage(entry)])));
        // Skipped entries make row numbers and entry indexes differ: if entry 1 of three is left
        // out, rows 0 and 1 carry indexes 0 and 2.
        row->setData(0, Qt::UserRole, static_cast<qulonglong>(index));
        rows << row;
    }
    m_list->addTopLevelItems(rows);
}

void CDialogHistory::SelectFirstRow()
{
    // The row the list frames as current is also the one the buttons act on.
    if (QTreeWidgetItem* first = m_list->topLevelItem(0))
        m_list->setCurrentItem(first, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CDialogHistory::SetItemCountText()
{
    m_countEdit->setText(QStringLiteral("History: %1 items").arg(m_entries.size()));
}

QString CDialogHistory::ItemCountText() const
{
    return m_countEdit->text();
}

// Walks the rows from top to bottom, so the result is in list order, not in the order the user
// clicked. It returns copies, which stay valid when m_entries is replaced.
CHistoryEntryArray CDialogHistory::GetSelectedEntries() const
{
    CHistoryEntryArray selected;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (!row->isSelected())
            continue;
        const auto index = static_cast<size_t>(row->data(0, Qt::UserRole).toULongLong());
        // Drops a row whose stored index lies beyond the current entries.
        if (index < m_entries.size())
            selected.push_back(m_entries[index]);
    }
    return selected;
}

// With nothing selected, held is true because no entry fails the test, but every button set here
// still goes off, since each also needs one or two entries. The checks on n come before front()
// and the indexing, which need those entries to exist.
void CDialogHistory::UpdateButtons()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    const size_t n = selected.size();
    const bool one = n == 1;
    const bool held = AllStillHeld(selected);
    for (ButtonId id : {Details, Label, Branch})
        Button(id)->setEnabled(one);
    for (ButtonId id : {View, Get})
        Button(id)->setEnabled(one && held);
    Button(Rollback)->setEnabled(one && !IsProject(selected.front()));
    // Diff takes one entry, or two of the same kind: two files or two projects, but not one of
    // each.
    Button(Diff)->setEnabled(held && (one || (n == 2 && IsProject(selected[0]) == IsProject(selected[1]))));
    // Annotate and Pin start disabled; UpdatePinButton turns them on again for a single file
    // entry.
    Button(Annotate)->setEnabled(false);
    Button(Pin)->setEnabled(false);
    if (one)
        UpdatePinButton(selected.front());
}

bool CDialogHistory::AllStillHeld(const CHistoryEntryArray& selected) const
{
    return std::none_of(selected.begin(), selected.end(),
        [this](const CHistoryEntry& entry) { return IsRolledAway(entry, m_entries); });
}

void CDialogHistory::UpdatePinButton(const CHistoryEntry& entry)
{
    QPushButton* pin = Button(Pin);
    if (IsProject(entry)) {
        pin->setText(QStringLiteral("Pin"));
        pin->setEnabled(false);
        Button(Annotate)->setEnabled(false);
        return;
    }
    Button(Annotate)->setEnabled(true);
    pin->setText(entry.lastFlag != 0 ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    pin->setEnabled(true);
    // Up to here the entry alone decides. Without a path there is no cached state to look at, so
    // the button keeps that setting.
    const QString path = m_context.requests->FindFilePathById(entry.itemId);
    if (path.isEmpty())
        return;
    const int state = m_context.requests->CachedFileState(path);
    // A state below 0 or from 3 to 8 rules pinning out: even a pinned entry then shows a disabled
    // Pin instead of Unpin. States 0 to 2 and 9 upwards change nothing, and Annotate stays enabled
    // in either case.
    if (state < 0 || (state >= 3 && state <= 8)) {
        pin->setText(QStringLiteral("Pin"));
        pin->setEnabled(false);
    }
}

// Writes the new result into m_entries but leaves the rows alone, so after a success the caller
// must call FillList before the stored indexes are used again.
bool CDialogHistory::Requery()
{
    return RunHistoryQuery(*m_context.requests, m_query, m_entries);
}

void CDialogHistory::RefillAfterRequery()
{
    if (Requery()) {
        FillList();
        SetItemCountText();
    }
    // Runs after a failure too. After a refill the old selection is gone, so the buttons must be
    // set anew.
    UpdateButtons();
}

void CDialogHistory::OnRefresh()
{
    RefillAfterRequery();
}

void CDialogHistory::OnCloseButton()
{
    // A repeated call on a window already hidden skips done and only marks it again.
    if (isVisible())
        CKVDialog::done(QDialog::Rejected);
    hide();
    // The window is marked, not deleted, because this runs inside its own event handlers, which
    // still use the object.
    Windows().MarkClosed(this);
}

// Sends the dialog's own reject through the same path, so that the window is also marked closed in
// the list and not merely hidden.
void CDialogHistory::reject()
{
    OnCloseButton();
}

void CDialogHistory::closeEvent(QCloseEvent* event)
{
    OnCloseButton();
    event->accept();
}

void CDialogHistory::keyPressEvent(QKeyEvent* event)
{
    // Enter ends the window as Escape and Close do (the window has no default button).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnCloseButton();
        event->accept();
        return;
    }
    CKVDialog::keyPressEvent(event);
}
