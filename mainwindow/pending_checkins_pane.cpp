/*
 * Shows pending check-ins as a check list under a toolbar, a preset box and a comment field, and
 * hands the user's commands to the callbacks in m_services, each tested before it is called.
 * Refresh reads a session view and Rebuild turns its rows into list lines; a line carries the
 * index of its row in m_rows, through which checked and selected lines are mapped back. Toolbar
 * and context menu both end in ExecuteCommand. Changes of checks, selection or rows lead to
 * UpdateCommands, which sets the buttons from one CPendingCommandState. After a check-in or undo
 * that reports success, RefreshPending fetches and reads anew.
 */
#include "mainwindow/pending_checkins_pane.h"

#include "mainwindow/check_list_ctrl.h"
#include "resources/command_ids.h"
#include "resources/menu_resources.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using namespace CommandId;

// The tip serves as both text and tooltip of the button; a separator is told by its id alone.
struct PendingButton
{
    int id;
    const char* tip;
};

// The toolbar's buttons in order; 0 stands for a separator.
constexpr PendingButton kButtons[] = {
    {PendingCheckIn, "Check In Pending Checkins"},
    {PendingKeepCheckedOut, "Keep Checked Out"},
    {0, nullptr},
    {ShelvePendingCheckins, "Shelve Pending Checkins"},
    {UnshelvePendingCheckins, "Unshelve Pending Checkins"},
    {0, nullptr},
    {PendingCompareWithLatest, "Compare with the Lastest Version"},
    {PendingViewLocalFile, "View Local File"},
    {PendingUndo, "Undo Pending Checkins"},
    {0, nullptr},
    {PendingRefresh, "Refresh Pending"},
    {PendingHelp, "help"},
};

// "$/src/a.cpp" gives "a.cpp". Without a slash lastIndexOf gives -1, so mid starts at 0 and
// returns the whole text.
QString NameOf(const QString& serverPath)
{
    return serverPath.mid(serverPath.lastIndexOf(u'/') + 1);
}

// "$/src/a.cpp" gives "$/src". A file right under the root, "$/a.cpp", leaves "$", which becomes
// "$/"; a text without a slash gives "$/" too.
QString ParentOf(const QString& serverPath)
{
    const int slash = serverPath.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral("$/");
    const QString parent = serverPath.left(slash);
    return parent == QLatin1String("$") ? QStringLiteral("$/") : parent;
}

} // namespace

// Besides setting the buttons, this is the test ExecuteCommand makes before it runs a command. An
// id without a case is disabled.
bool IsPendingToolbarCommandEnabled(int commandId, const CPendingCommandState& state)
{
    switch (commandId) {
    case PendingKeepCheckedOut:
    case UnshelvePendingCheckins:
    case PendingRefresh:
        return state.loggedIn;
    case PendingHelp:
        return true;
    case PendingCompareWithLatest:
    case PendingViewLocalFile:
        return state.rows > 0 && state.selected == 1;
    case PendingCheckIn:
    case ShelvePendingCheckins:
    case PendingUndo:
        return state.rows > 0 && state.checked > 0;
    default:
        return false;
    }
}

// Sets only the look of the context menu's items, from the selection and check counts; commands
// without a case, such as shelving, are disabled here.
bool IsPendingMenuCommandEnabled(int commandId, const CPendingCommandState& state)
{
    switch (commandId) {
    case PendingCompareWithLatest:
    case PendingViewLocalFile:
        return state.selected == 1;
    case PendingCheckIn:
    case PendingUndo:
        return state.checked > 0;
    case PendingRefresh:
        return true;
    default:
        return false;
    }
}

CPendingCheckins::CPendingCheckins(CPendingCheckinsServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("pendingCheckins"));
    CreateToolbar();
    auto* commentLabel = new QLabel(QStringLiteral("Comment"), this);
    m_presets = new QComboBox(this);
    m_presets->setObjectName(QStringLiteral("c1525"));
    m_comment = new QPlainTextEdit(this);
    m_comment->setObjectName(QStringLiteral("c1157"));
    m_comment->setMaximumHeight(60);
    m_list = new CCheckListCtrl(CCheckListCtrl::Flavour::Pending, this);
    m_list->setObjectName(QStringLiteral("c1527"));
    m_list->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Local Path"), QStringLiteral("Server Path")});
    m_list->header()->resizeSection(0, 200);
    m_list->header()->resizeSection(1, 300);
    m_list->header()->resizeSection(2, 300);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* commentRow = new QHBoxLayout;
    commentRow->addWidget(commentLabel);
    commentRow->addStretch(1);
    commentRow->addWidget(m_presets);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_toolbar);
    layout->addLayout(commentRow);
    layout->addWidget(m_comment);
    layout->addWidget(m_list, 1);

    // QComboBox emits activated for the user's choice only, not for changes made by code, so
    // refilling the presets does not overwrite the comment.
    connect(m_presets, &QComboBox::activated, this, &CPendingCheckins::OnPresetChosen);
    connect(m_list, &CCheckListCtrl::ChecksChanged, this, &CPendingCheckins::UpdateCommands);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CPendingCheckins::UpdateCommands);
    // exec returns when the menu has closed, so the unique_ptr keeps the menu alive while it is
    // open and deletes it afterwards.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        if (std::unique_ptr<QMenu> menu = BuildListMenu())
            menu->exec(m_list->viewport()->mapToGlobal(position));
    });

    // The option gives the starting state only, false without a callback; from then on
    // ExecuteCommand toggles the flag. It must be set before UpdateCommands below, which copies it
    // to the button.
    m_keepCheckedOut = m_services.alwaysKeepCheckout && m_services.alwaysKeepCheckout();
    FillPresets({});
    UpdateCommands();
}

void CPendingCheckins::CreateToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("pendingToolbar"));
    m_toolbar->setIconSize(QSize(16, 16));
    for (const PendingButton& button : kButtons) {
        if (button.id == 0) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction* action = m_toolbar->addAction(QString::fromLatin1(button.tip));
        action->setObjectName(QStringLiteral("m%1").arg(button.id));
        action->setToolTip(QString::fromLatin1(button.tip));
        if (m_services.icon)
            action->setIcon(m_services.icon(button.id));
        if (button.id == PendingKeepCheckedOut)
            action->setCheckable(true);
        const int id = button.id;
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        m_actions[id] = action;
    }
}

// Null for an id that has no button.
QAction* CPendingCheckins::Action(int commandId) const
{
    const auto found = m_actions.find(commandId);
    return found != m_actions.end() ? found->second : nullptr;
}

QString CPendingCheckins::Comment() const
{
    return m_comment->toPlainText();
}

// The counts come from the list, not from m_rows, so they follow what the user sees and has
// checked.
CPendingCommandState CPendingCheckins::CommandState() const
{
    CPendingCommandState state;
    state.loggedIn = m_loggedIn;
    state.rows = m_list->topLevelItemCount();
    state.selected = static_cast<int>(m_list->SelectedRows().size());
    state.checked = static_cast<int>(m_list->CheckedRecords().size());
    return state;
}

void CPendingCheckins::UpdateCommands()
{
    const CPendingCommandState state = CommandState();
    for (const auto& [id, action] : m_actions)
        action->setEnabled(IsPendingToolbarCommandEnabled(id, state));
    // Qt flips a checkable action by itself when it is clicked; this brings its mark back to the
    // flag. setChecked does not emit triggered, so the command is not run again.
    if (QAction* keep = Action(PendingKeepCheckedOut))
        keep->setChecked(m_keepCheckedOut);
}

// Built anew for each request, so the items' states fit the moment. The commands are the children
// of the resource's first item; without one the result is null and no menu opens.
std::unique_ptr<QMenu> CPendingCheckins::BuildListMenu()
{
    const MenuResourceItem& resource = MenuResource(ResourceId::PendingCheckinsMenu);
    if (resource.items.empty())
        return nullptr;
    const CPendingCommandState state = CommandState();
    // The list is the menu's parent, but the returned pointer owns it: deleting a QObject first
    // takes it out of its parent.
    auto menu = std::make_unique<QMenu>(m_list);
    for (const MenuResourceItem& item : resource.items.front().items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.text);
        action->setObjectName(QStringLiteral("m%1").arg(item.id));
        if (m_services.icon)
            action->setIcon(m_services.icon(item.id));
        action->setEnabled(IsPendingMenuCommandEnabled(item.id, state));
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    }
    return menu;
}

void CPendingCheckins::ExecuteCommand(int commandId)
{
    UpdateCommands();
    // Asked again with fresh counts, as the state may have changed since the button or menu item
    // was enabled.
    if (!IsPendingToolbarCommandEnabled(commandId, CommandState()))
        return;
    switch (commandId) {
    case PendingCheckIn:
        OnCheckIn();
        break;
    case PendingKeepCheckedOut:
        // From off, a click makes Qt mark the button; the first UpdateCommands unmarks it, the
        // flag turns true here, and the last UpdateCommands marks it again.
        m_keepCheckedOut = !m_keepCheckedOut;
        break;
    case ShelvePendingCheckins:
        OnShelve();
        break;
    case UnshelvePendingCheckins:
        OnUnshelve();
        break;
    case PendingCompareWithLatest:
        // SelectedRow returns a copy, so the row stays valid even if m_rows is replaced during the
        // call.
        if (const auto row = SelectedRow(); row && m_services.compareWithLatest)
            m_services.compareWithLatest(*row);
        break;
    case PendingViewLocalFile:
        if (const auto row = SelectedRow(); row && m_services.viewLocalFile)
            m_services.viewLocalFile(*row);
        break;
    case PendingUndo:
        OnUndo();
        break;
    case PendingRefresh:
        RefreshPending();
        break;
    case PendingHelp:
        if (m_services.help)
            m_services.help();
        break;
    default:
        break;
    }
    UpdateCommands();
    setFocus(Qt::OtherFocusReason);
}

// Rebuilds the list only for a newer stamp. With stamp 5 shown, a view stamped 5 refills the
// presets but keeps the user's checks and selection; one stamped 6 replaces the rows. Logged out,
// it updates the commands and leaves the rows alone, as emptying the pane is the work of Clear.
void CPendingCheckins::Refresh(bool loggedIn)
{
    m_loggedIn = loggedIn;
    UpdateCommands();
    if (!loggedIn || !m_services.readSession)
        return;
    const std::optional<CPendingSessionView> view = m_services.readSession(true);
    if (!view)
        return;
    FillPresets(view->presets);
    if (view->stamp <= m_stamp)
        return;
    Rebuild(*view);
}

// The index i given to each line is its record in m_rows, so the rows and the list must be
// replaced together.
void CPendingCheckins::Rebuild(const CPendingSessionView& view)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_rows = view.rows;
    m_stamp = view.stamp;
    m_list->clear();
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        const CPendingCheckin& row = m_rows[i];
        // A file checked out on another computer is listed but cannot be checked: its local copy is
        // not here to check in or shelve.
        const bool here = IsCheckedOutHere(row, m_services.computerName);
        m_list->AddRow(
            {NameOf(row.serverPath), LocalPathText(row, m_services.computerName), ParentOf(row.serverPath)},
            i, here, here);
    }
    m_list->ResetSort();
    QApplication::restoreOverrideCursor();
    UpdateCommands();
}

// A blank machine name counts as this computer. Spaces around the row's name and letter case do
// not matter: " PC1 " matches "pc1".
bool IsCheckedOutHere(const CPendingCheckin& row, const QString& thisComputer)
{
    const QString machine = row.checkOutMachine.trimmed();
    return machine.isEmpty() || machine.compare(thisComputer, Qt::CaseInsensitive) == 0;
}

// A file held on another computer gets that machine's name in front, as in "[PC2]/src/a.cpp".
QString CPendingCheckins::LocalPathText(const CPendingCheckin& row, const QString& thisComputer)
{
    if (IsCheckedOutHere(row, thisComputer))
        return row.localPath;
    return u'[' + row.checkOutMachine + u']' + row.localPath;
}

void CPendingCheckins::Clear()
{
    m_comment->clear();
    m_list->clear();
    FillPresets({});
    // Back at 0, so that the next view with a positive stamp is shown rather than taken as already
    // known.
    m_stamp = 0;
    UpdateCommands();
}

void CPendingCheckins::SetComment(const QString& text)
{
    m_comment->setPlainText(text);
}

void CPendingCheckins::FillPresets(const CPresetCommentArray& presets)
{
    m_presetRecords = presets;
    m_presets->clear();
    // The item data keeps the index into m_presetRecords, because the sort below moves the
    // entries: titles "b", "a" are shown as "a" with 1 and "b" with 0.
    for (int i = 0; i < static_cast<int>(presets.size()); ++i)
        m_presets->addItem(presets[i].title, i);
    m_presets->model()->sort(0);
    // Adding to an empty box makes its first entry current; -1 takes that back, so no preset looks
    // chosen.
    m_presets->setCurrentIndex(-1);
    m_presets->setVisible(!presets.empty());
}

// Finds the preset by its item data, not by its place in the box, and replaces the whole comment
// with its text.
void CPendingCheckins::OnPresetChosen(int index)
{
    const QVariant record = m_presets->itemData(index);
    if (!record.isValid())
        return;
    const int i = record.toInt();
    if (i >= 0 && i < static_cast<int>(m_presetRecords.size()))
        m_comment->setPlainText(m_presetRecords[i].comment);
}

// The three lists run in parallel: entry k of each belongs to the same row, so a row is added to
// all of them or skipped.
CPendingSelection CPendingCheckins::CheckedRows() const
{
    CPendingSelection selection;
    for (const int record : m_list->CheckedRecords()) {
        if (record < 0 || record >= static_cast<int>(m_rows.size()))
            continue;
        const CPendingCheckin& row = m_rows[record];
        selection.serverPaths << row.serverPath;
        selection.itemIds.push_back(row.itemId);
        selection.localPaths << row.localPath;
    }
    return selection;
}

// Gives a row only when exactly one is selected. The list position is turned into a record first,
// as sorting moves the lines but not m_rows.
std::optional<CPendingCheckin> CPendingCheckins::SelectedRow() const
{
    const std::vector<int> selected = m_list->SelectedRows();
    if (selected.size() != 1)
        return std::nullopt;
    const int record = m_list->RecordOf(selected.front());
    if (record < 0 || record >= static_cast<int>(m_rows.size()))
        return std::nullopt;
    return m_rows[record];
}

// The fetch must come before Refresh, which otherwise would read the old session state and,
// finding no newer stamp, keep the old rows.
void CPendingCheckins::RefreshPending()
{
    if (m_services.fetchPending)
        m_services.fetchPending();
    Refresh(m_loggedIn);
    if (m_services.refreshFileList)
        m_services.refreshFileList();
}

void CPendingCheckins::OnCheckIn()
{
    const CPendingSelection rows = CheckedRows();
    if (rows.IsEmpty() || !m_services.checkIn)
        return;
    // On false nothing is refreshed, so the checks and the comment stay for another try.
    if (m_services.checkIn(rows, Comment(), m_keepCheckedOut))
        RefreshPending();
}

void CPendingCheckins::OnUndo()
{
    const CPendingSelection rows = CheckedRows();
    if (rows.IsEmpty() || !m_services.undo)
        return;
    if (m_services.undo(rows))
        RefreshPending();
}

// Unlike check-in, this hands over whole rows, and the full list beside the checked ones. The
// refresh follows whatever the callback did.
void CPendingCheckins::OnShelve()
{
    CPendingCheckinArray checked;
    for (const int record : m_list->CheckedRecords()) {
        if (record >= 0 && record < static_cast<int>(m_rows.size()))
            checked.push_back(m_rows[record]);
    }
    if (checked.empty() || !m_services.shelve)
        return;
    m_services.shelve(m_rows, checked, Comment());
    RefreshPending();
}

// Works without any checked row; the pane is read anew only when the callback returns true.
void CPendingCheckins::OnUnshelve()
{
    if (m_services.unshelve && m_services.unshelve())
        RefreshPending();
}
