/*
 * Shows the two sides of a project comparison as paired lists and runs commands on the selected
 * rows. The engine's results are copied into m_results, and one list item is built per row, so an
 * item's position is also its index in both row arrays. Actions lead through RunCommand to a
 * service, a worker or a local delete, which then either edits the rows in place or runs the
 * comparison again. m_rowsEdited records that the rows have moved away from the engine's results.
 * Each selection change works out again which actions are enabled, and RunCommand relies on that
 * before it calls a service.
 */
#include "dialogs/differences/project_difference_window.h"

#include "commands/project_difference_routes.h"
#include "dialogs/differences/difference_column_fit.h"
#include "dialogs/differences/difference_report.h"
#include "dialogs/differences/local_item_delete.h"
#include "dialogs/differences/project_difference_command_ids.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "resources/icon_resources.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace {

namespace Cmd = DifferenceCommand;

// One row of the table from which both the toolbar and the menu get their actions.
struct CommandText
{
    // Must not be 0: the menu order uses 0 for a separator, and an action without data also reads
    // as 0 in CommandAction.
    int id;
    const char* menuText;
    // An empty tooltip keeps the command off the toolbar. Properties has a tooltip but is left out
    // by its id.
    const char* tooltip;
    int icon; // 0: none
};

// Toolbar order, then the commands only the menu holds.
const CommandText kCommands[] = {
    {Cmd::AddFiles, "&Add Files...", "Add Files", 429},
    {Cmd::Delete, "Dele&te", "Delete Files/Project", 437},
    {Cmd::Get, "&Get...", "Get Files/Project", 439},
    {Cmd::CheckOut, "&Check Out", "Check Out Files/Project", 458},
    {Cmd::CheckIn, "Chec&k In...", "Check In Files/Project", 441},
    {Cmd::UndoCheckOut, "&Undo Check Out", "Undo Check Out", 442},
    {Cmd::ViewFile, "&View File...", "View File", 445},
    {Cmd::ShowDifference, "&Show Difference...", "File Difference", 447},
    {Cmd::ShowHistory, "Show &History...", "Show History", 431},
    {Cmd::Refresh, "Refresh", "Refresh", 455},
    {Cmd::Reconcile, "Reconcile All", "Reconcile All", 497},
    {Cmd::Report, "Report", "Report", 496},
    {Cmd::Help, "Help", "Help", 457},
    {Cmd::Properties, "P&roperties...", "Properties", 0},
    {Cmd::OnlyInCompare, "Show files that are only in the c&ompare location", "", 0},
    {Cmd::OnlyInTo, "Show files that are only in the to &location", "", 0},
    {Cmd::DifferentInBoth, "Show files that are &different in both places", "", 0},
    {Cmd::SameInBoth, "Show files that are the same in both &places", "", 0},
    {Cmd::Recursive, "R&ecursive", "", 0},
};

const QColor kBand(200, 200, 200);
// Indexed by the colour class of a row's status: 1 red, 2 blue, 3 green. Entry 0 is a filler,
// since FillList sets no colours for class 0. The status bar legend repeats these colours and must
// change with them.
const QColor kColours[] = {QColor(), QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 155, 0)};

// True where this side lacks the item and its row merely keeps the lists aligned. A row with
// status OnlyInTo is a placeholder on side 0 and a normal row on side 1.
bool IsPlaceholder(int side, int32_t status)
{
    return side == 0 ? status == DiffRowStatus::OnlyInTo : status == DiffRowStatus::OnlyInCompare;
}

// Puts the machine's name before the folder when the check out was made elsewhere. With
// computerName PC1, a record from PC2 with folder C:\work gives [PC2]C:\work, while one from pc1
// gives C:\work because case is ignored. A record without users or without a machine also shows
// the folder alone.
QString CheckOutFolderText(const CFileRecord& record, const QString& computerName)
{
    if (!record.checkOutUsers.isEmpty() && !record.checkOutMachine.isEmpty()
        && record.checkOutMachine.compare(computerName, Qt::CaseInsensitive) != 0)
        return QStringLiteral("[%1]%2").arg(record.checkOutMachine, record.checkOutFolder);
    return record.checkOutFolder;
}

} // namespace

// The order of the steps matters: the actions, both lists and the status panes must exist before
// the closing Reload, which fills or updates them.
CProjectDifferenceWindow::CProjectDifferenceWindow(
    CProjectDifferenceSetup setup, CProjectDifferenceServices services, QWidget* parent)
    : QDialog(parent)
    , m_setup(std::move(setup))
    , m_services(std::move(services))
{
    setWindowTitle(QStringLiteral("Project Difference"));
    setWindowIcon(QIcon(IconResourcePath(IconId::Application)));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(920, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    BuildToolBarAndMenu();
    // The tool bar is found as a child of the window, so BuildToolBarAndMenu has to run first. As
    // the layout's menu bar it sits above the splitter, outside the layout's normal items.
    layout->setMenuBar(findChild<QToolBar*>());
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(BuildSide(0, SideCaption(m_setup.compareSide, m_setup.compareLabel)));
    splitter->addWidget(BuildSide(1, SideCaption(m_setup.toSide, m_setup.toLabel)));
    layout->addWidget(splitter, 1);

    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    const QString colours[] = {QStringLiteral("blue"), QStringLiteral("red"), QStringLiteral("rgb(0,155,0)"),
        QStringLiteral("black"), QStringLiteral("black")};
    // The stretches add up to 10, so the last pane, which holds the difference count, takes about
    // four tenths of the spare width. Panes 0 to 2 are the colour legend.
    const int stretch[] = {2, 1, 2, 1, 4};
    for (int pane = 0; pane < 5; ++pane) {
        m_panes[pane] = new QLabel(bar);
        m_panes[pane]->setStyleSheet(QStringLiteral("color: %1").arg(colours[pane]));
        bar->addWidget(m_panes[pane], stretch[pane]);
    }
    m_panes[0]->setText(m_setup.compareSide.kind == CompareSideLocalFolder
            ? QStringLiteral("In Compare Folder")
            : QStringLiteral("In Compare Project"));
    m_panes[1]->setText(QStringLiteral("Changed"));
    m_panes[2]->setText(m_setup.toSide.kind == CompareSideLocalFolder ? QStringLiteral("In To Folder")
                                                                      : QStringLiteral("In To Project"));
    layout->addWidget(bar);
    Reload();
}

// Builds the caption and list of one side and connects the list's signals. Side 0 is the compare
// location and side 1 the to location, the same numbering as in m_lists and m_results.
QWidget* CProjectDifferenceWindow::BuildSide(int side, const QString& caption)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(3, 3, 3, 3);
    auto* edit = new QLineEdit(caption, box);
    edit->setReadOnly(true);
    column->addWidget(edit);
    auto* list = new QTreeWidget(box);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setUniformRowHeights(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setObjectName(side == 0 ? QStringLiteral("compareList") : QStringLiteral("toList"));
    column->addWidget(list, 1);
    // Must be set before SetColumns, which reads the list from m_lists.
    m_lists[side] = list;
    SetColumns(side);

    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this, side](int value) { SyncScroll(side, value); });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this, side] {
        // Refilling or reselecting rows from code changes the selection too, in both lists. The
        // focus test keeps such a change in the unfocused list from making it the active one.
        if (m_lists[side]->hasFocus())
            m_activeLeft = side == 0;
        UpdateCommandStates();
    });
    connect(list, &QTreeWidget::customContextMenuRequested, this, [this, side, list](const QPoint& at) {
        // The right-clicked list becomes active before the menu opens, so the enabled commands and
        // the rows they act on belong to the list under the pointer.
        SetActiveList(side == 0);
        m_menu->popup(list->viewport()->mapToGlobal(at));
    });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this, side] {
        SetActiveList(side == 0);
        // This state covers the selection alone. RunCommand also tests the action, which is
        // disabled when there is no viewFile service, so the empty function is not called.
        if (m_states.viewFile)
            RunCommand(Cmd::ViewFile);
    });
    return box;
}

// Sets the headers and starting widths, then starts watching for size changes. The resize signal
// is connected last, so the starting widths set here do not trigger a fit.
void CProjectDifferenceWindow::SetColumns(int side)
{
    const CCompareSide& info = side == 0 ? m_setup.compareSide : m_setup.toSide;
    QTreeWidget* list = m_lists[side];
    if (info.kind == CompareSideLocalFolder)
        list->setHeaderLabels({QStringLiteral("Name")});
    else
        list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("User"), QStringLiteral("Date-Time"),
            QStringLiteral("Check Out Folder")});
    // An item's position is its row index and pairs it with the other list, so the rows must keep
    // the order of m_results and cannot be sorted by a header click.
    list->header()->setSectionsClickable(false);
    list->header()->setStretchLastSection(false); // the window fits the last column itself
    // A server list shares half the desktop's width among its four columns; a folder's one column
    // takes it all.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // On a desktop 1920 wide the base is 960: four columns get 240 each, a single column gets 960.
    // Without a screen the base is 512.
    const int base = (screen != nullptr ? screen->availableGeometry().width() : 1024) / 2;
    for (int column = 0; column < list->columnCount(); ++column)
        list->setColumnWidth(column, base / list->columnCount());
    list->installEventFilter(this);
    connect(list->header(), &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting)
            FitLastColumns();
    });
}

CProjectDifferenceWindow::~CProjectDifferenceWindow()
{
    // The lists outlive this part of the window while QDialog destroys its children.
    for (QTreeWidget* list : m_lists) {
        // Both links lead back into this object. Cut here, they cannot call FitLastColumns once
        // the window's own members are gone.
        list->removeEventFilter(this);
        list->header()->disconnect(this);
    }
}

bool CProjectDifferenceWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A list resizes with the window and with every splitter move.
    if (event->type() == QEvent::Resize && (watched == m_lists[0] || watched == m_lists[1]))
        FitLastColumns();
    // The resize is passed on rather than consumed, so the list still lays itself out.
    return QDialog::eventFilter(watched, event);
}

// Sets the last column of both lists from the other widths and the list's width. A negative result
// from FittedLastColumnWidth leaves the column as it is.
void CProjectDifferenceWindow::FitLastColumns()
{
    // Setting a width makes the header send sectionResized, which is connected to this method. The
    // flag stops that call from starting another fit.
    m_fitting = true;
    for (QTreeWidget* list : m_lists) {
        // Side 0 is built while the entry of side 1 is still null.
        if (list == nullptr)
            continue;
        std::vector<int> widths;
        for (int column = 0; column < list->columnCount(); ++column)
            widths.push_back(list->columnWidth(column));
        const int fitted = FittedLastColumnWidth(widths, list->width());
        if (fitted >= 0)
            list->setColumnWidth(list->columnCount() - 1, fitted);
    }
    m_fitting = false;
}

// Creates one action per table row and shares it between toolbar and menu, so enabling or checking
// it shows in both. The window owns the actions, which is how CommandAction finds them.
void CProjectDifferenceWindow::BuildToolBarAndMenu()
{
    auto* toolBar = new QToolBar(this);
    m_menu = new QMenu(this);
    std::map<int, QAction*> actions;
    for (const CommandText& command : kCommands) {
        auto* action = new QAction(QString::fromUtf8(command.menuText), this);
        action->setData(command.id);
        action->setToolTip(QString::fromUtf8(command.tooltip));
        if (command.icon != 0)
            action->setIcon(QIcon(IconResourcePath(command.icon)));
        if (command.id >= Cmd::OnlyInCompare && command.id <= Cmd::SameInBoth)
            action->setCheckable(true);
        if (command.id == Cmd::Recursive)
            action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, id = command.id] { RunCommand(id); });
        actions[command.id] = action;
        if (command.id != Cmd::Properties && command.tooltip[0] != '\0')
            toolBar->addAction(action);
    }
    // setChecked does not send triggered, so these starting values do not reach ToggleFilter,
    // which would reload lists that do not exist yet.
    actions[Cmd::OnlyInCompare]->setChecked(m_setup.onlyInCompare);
    actions[Cmd::OnlyInTo]->setChecked(m_setup.onlyInTo);
    actions[Cmd::DifferentInBoth]->setChecked(m_setup.differentInBoth);
    actions[Cmd::SameInBoth]->setChecked(m_setup.sameInBoth);
    actions[Cmd::Recursive]->setChecked(m_setup.recursive);
    // The menu has its own order, with 0 standing for a separator. Each other id must be in
    // kCommands, or the map lookup would yield a null action.
    for (int id : {Cmd::ViewFile, Cmd::ShowDifference, Cmd::ShowHistory, 0, Cmd::AddFiles, Cmd::Delete, 0,
             Cmd::Get, Cmd::CheckOut, Cmd::CheckIn, Cmd::UndoCheckOut, 0, Cmd::Properties, Cmd::OnlyInCompare,
             Cmd::OnlyInTo, Cmd::DifferentInBoth, Cmd::SameInBoth, Cmd::Recursive}) {
        if (id == 0)
            m_menu->addSeparator();
        else
            m_menu->addAction(actions[id]);
    }
    actions[Cmd::Refresh]->setShortcut(QKeySequence(Qt::Key_F5));
    actions[Cmd::Delete]->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction* action : {actions[Cmd::Refresh], actions[Cmd::Delete]}) {
        action->setShortcutContext(Qt::WindowShortcut);
        // Adding the actions to the window itself makes F5 and Del work wherever the focus is
        // inside it, whether or not the toolbar or menu holds them.
        addAction(action);
    }
}

// Searches the window's children for the action whose data is the id. Returns null for an id that
// has no action.
QAction* CProjectDifferenceWindow::CommandAction(int commandId) const
{
    for (QAction* action : findChildren<QAction*>())
        if (action->data().toInt() == commandId)
            return action;
    return nullptr;
}

QString CProjectDifferenceWindow::StatusText(int pane) const
{
    return m_panes[pane]->text();
}

void CProjectDifferenceWindow::SetActiveList(bool left)
{
    m_activeLeft = left;
    UpdateCommandStates();
}

// Takes a snapshot of the active list's selected rows as ascending indexes into m_results. The row
// arrays are passed as pointers, not copies, so a selection kept across a reload or a removal of
// rows sees the changed arrays, and its indexes may no longer fit.
CDifferenceSelection CProjectDifferenceWindow::CurrentSelection() const
{
    CDifferenceSelection selection;
    selection.compareSide = m_setup.compareSide;
    selection.toSide = m_setup.toSide;
    selection.compareRows = &m_results[0].rows;
    selection.toRows = &m_results[1].rows;
    selection.activeLeft = m_activeLeft;
    QTreeWidget* list = m_lists[m_activeLeft ? 0 : 1];
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            selection.indexes.push_back(size_t(i));
    return selection;
}

// Fetches the rows from the engine again without a new comparison; Refresh runs one first. Without
// an engine both lists end up empty and the count is 0.
void CProjectDifferenceWindow::Reload()
{
    m_results[0] = {};
    m_results[1] = {};
    if (m_setup.engine != nullptr)
        m_setup.engine->GetResults(m_results[0], m_results[1]);
    FillList(0);
    FillList(1);
    m_panes[4]->setText(QStringLiteral("%1 differences")
                            .arg(m_setup.engine != nullptr ? m_setup.engine->GetDifferenceCount() : 0));
    UpdateCommandStates();
}

void CProjectDifferenceWindow::Refresh()
{
    // The rows are about to be replaced or emptied, so no edits made in place remain.
    m_rowsEdited = false;
    QString error;
    // Any result other than 0 counts as failure. The message is shown and both lists are emptied,
    // so no command can act on rows from an earlier comparison.
    if (m_setup.engine == nullptr || m_setup.engine->Compare(error) != 0) {
        CGlobalFunctions::ShowMessageBox(this, error, MessageBoxStyle::IconError, 0);
        m_results[0] = {};
        m_results[1] = {};
        FillList(0);
        FillList(1);
        UpdateCommandStates();
        return;
    }
    Reload();
}

// Rebuilds one list from its rows, one item per row in the same order. The rest of the window
// depends on this when it turns item positions into row indexes.
void CProjectDifferenceWindow::FillList(int side)
{
    QTreeWidget* list = m_lists[side];
    list->clear();
    const bool server = (side == 0 ? m_setup.compareSide : m_setup.toSide).IsServerSide();
    QList<QTreeWidgetItem*> items;
    for (const CDiffRow& row : m_results[side].rows) {
        auto* item = new QTreeWidgetItem;
        const int colour = ColourClassOfStatus(row.status);
        item->setData(0, Qt::UserRole, colour);
        // A placeholder still gets an item, with empty text and the grey band. Skipping it would
        // shift the rows below against the other list.
        if (!IsPlaceholder(side, row.status)) {
            item->setText(0, row.text);
            if (server) {
                item->setText(1, row.record.checkOutUsers);
                item->setText(2, row.record.dateText);
                item->setText(3, CheckOutFolderText(row.record, m_services.computerName));
            }
        }
        for (int column = 0; column < list->columnCount(); ++column) {
            if (colour != 0) {
                item->setForeground(column, kColours[colour]);
                item->setBackground(column, kBand);
            }
        }
        items << item;
    }
    list->addTopLevelItems(items);
    // Columns 1 and 2 are user and date. Their widths can be measured only after the items are in
    // the list.
    if (server)
        WidenToTheirCells(*list, {1, 2});
}

// Columns only grow here: with a share of 240, a widest cell of 300 sets 300 and one of 120
// changes nothing. Growing a column also makes the header signal start a new fit of the last
// column.
void CProjectDifferenceWindow::WidenToTheirCells(QTreeWidget& list, std::initializer_list<int> columns)
{
    for (const int column : columns) {
        // The cast is needed because QTreeView declares this function protected, while it is
        // public in QAbstractItemView.
        const int cells = static_cast<const QAbstractItemView&>(list).sizeHintForColumn(column);
        if (cells > list.columnWidth(column))
            list.setColumnWidth(column, cells);
    }
}

// Moves the other list to the same position. That list's scroll bar then signals back to this
// method, and m_syncing ends the exchange there.
void CProjectDifferenceWindow::SyncScroll(int from, int value)
{
    if (m_syncing)
        return;
    m_syncing = true;
    m_lists[1 - from]->verticalScrollBar()->setValue(value);
    m_syncing = false;
}

// An action is enabled when the selection allows it and the service or workers it needs are
// present. RunCommand calls most services without testing them, so a command added there needs its
// rule here.
void CProjectDifferenceWindow::UpdateCommandStates()
{
    const CDifferenceSelection selection = CurrentSelection();
    m_states = DifferenceCommandStates(
        selection, m_services.userName, [](const QString& path) { return QFileInfo::exists(path); });
    // Deleting local items needs no service because the window does it itself. Refresh, Help and
    // the filters have no rule and stay enabled.
    const std::pair<int, bool> rules[] = {{Cmd::ViewFile, m_states.viewFile && bool(m_services.viewFile)},
        {Cmd::ShowDifference, m_states.showDifference && bool(m_services.showDifference)},
        {Cmd::AddFiles, m_states.addFiles && bool(m_services.addItems)},
        {Cmd::Delete,
            m_states.deleteItems
                && (selection.ActiveType() == DiffSideType::Local || bool(m_services.deleteServerItems))},
        {Cmd::Get, m_states.get && m_services.workers != nullptr},
        {Cmd::CheckOut, m_states.checkOut && m_services.workers != nullptr},
        {Cmd::CheckIn, m_states.checkIn && m_services.workers != nullptr},
        {Cmd::UndoCheckOut, m_states.undoCheckOut && m_services.workers != nullptr},
        {Cmd::Properties, m_states.properties && bool(m_services.properties)}, {Cmd::Report, m_states.report},
        {Cmd::Reconcile, m_states.reconcile && bool(m_services.reconcile)},
        {Cmd::ShowHistory, m_states.showHistory && bool(m_services.showHistory)}};
    for (const auto& [id, enabled] : rules)
        if (QAction* action = CommandAction(id))
            action->setEnabled(enabled);
}

void CProjectDifferenceWindow::RunCommand(int commandId)
{
    QAction* action = CommandAction(commandId);
    // A disabled action does not trigger by itself, but double clicks, F1 and outside callers come
    // here directly and need this test.
    if (action != nullptr && !action->isEnabled())
        return;
    const CDifferenceSelection selection = CurrentSelection();
    switch (commandId) {
    case Cmd::Refresh:
        Refresh();
        break;
    case Cmd::OnlyInCompare:
    case Cmd::OnlyInTo:
    case Cmd::DifferentInBoth:
    case Cmd::SameInBoth:
    case Cmd::Recursive:
        ToggleFilter(commandId);
        break;
    case Cmd::Delete:
        DeleteSelected();
        break;
    case Cmd::AddFiles:
        AddSelected();
        break;
    case Cmd::ShowHistory:
        ShowHistoryOfSelected();
        break;
    case Cmd::Get:
    case Cmd::CheckOut:
    case Cmd::CheckIn:
    case Cmd::UndoCheckOut:
        RouteItem(commandId);
        break;
    case Cmd::ViewFile:
        m_services.viewFile(selection, this);
        break;
    case Cmd::ShowDifference:
        m_services.showDifference(selection, this);
        break;
    case Cmd::Properties: {
        const CFileRecord& record = selection.ActiveRow(0).record;
        if (m_services.properties(record.path, record.kind != 0, this))
            Refresh();
        break;
    }
    case Cmd::Reconcile: {
        // The first path is that of the server side: the compare location if it is on the server,
        // otherwise the to location.
        CReconcileRows rows {
            m_setup.compareSide.IsServerSide() ? m_setup.compareSide.path : m_setup.toSide.path,
            m_results[0].rows, m_results[1].rows, m_setup.toSide.path};
        if (m_services.reconcile(rows, this))
            Refresh();
        break;
    }
    case Cmd::Report:
        WriteReport();
        break;
    case Cmd::Help:
        // Help has no rule in UpdateCommandStates, so the empty function is tested here.
        if (m_services.help)
            m_services.help();
        break;
    default:
        break;
    }
}

// Passes the action's check mark to the engine and redraws. Qt switches the mark before it sends
// triggered, so isChecked already gives the new state.
void CProjectDifferenceWindow::ToggleFilter(int commandId)
{
    const bool on = CommandAction(commandId)->isChecked();
    CProjectCompare& engine = *m_setup.engine;
    switch (commandId) {
    case Cmd::OnlyInCompare:
        engine.SetShowFilesOnlyInCompareLocation(on);
        break;
    case Cmd::OnlyInTo:
        engine.SetShowFilesOnlyInToLocation(on);
        break;
    case Cmd::DifferentInBoth:
        engine.SetShowFilesDiffInBothPlaces(on);
        break;
    case Cmd::SameInBoth:
        engine.SetShowFilesSameInBothPlaces(on);
        break;
    default:
        engine.SetRecursive(on);
        break;
    }
    // After edits in place the engine's results are older than the rows, and a plain reload would
    // bring back deleted items. A new comparison avoids that.
    if (m_rowsEdited)
        Refresh();
    else
        Reload();
}

// Hands Get and the three check out commands to the workers. If the routing returns false, the
// rows and the main window stay as they are.
void CProjectDifferenceWindow::RouteItem(int commandId)
{
    const DifferenceItemCommand command = commandId == Cmd::Get ? DifferenceItemCommand::Get
        : commandId == Cmd::CheckOut                            ? DifferenceItemCommand::CheckOut
        : commandId == Cmd::CheckIn                             ? DifferenceItemCommand::CheckIn
                                                                : DifferenceItemCommand::UndoCheckOut;
    const CDifferenceSelection selection = CurrentSelection();
    if (!RouteDifferenceItemCommand(command, selection, *m_services.workers, this))
        return;
    const DifferenceRowChange change = command == DifferenceItemCommand::Get ? DifferenceRowChange::Get
        : command == DifferenceItemCommand::CheckOut                         ? DifferenceRowChange::CheckOut
        : command == DifferenceItemCommand::CheckIn                          ? DifferenceRowChange::CheckIn
                                                    : DifferenceRowChange::UndoCheckOut;
    // Read before the rows change: the main window reloads its list only for files of one folder.
    const QString project
        = selection.FilesInOneFolder() ? AddTargetProject(selection.ServerRow(0)) : QString();
    UpdateAfterCommand(change, selection.indexes);
    // Get leaves the main window alone; the other three commands bring it up to date.
    if (command != DifferenceItemCommand::Get)
        RefreshMainWindow(project);
}

// Updates the touched rows from the directory cache, which spares a full comparison. Without a
// cache, or when the rows cannot be updated that way, it falls back to Refresh.
void CProjectDifferenceWindow::UpdateAfterCommand(
    DifferenceRowChange change, const std::vector<size_t>& indexes)
{
    // True only for a server compare side against a local to side. With two server sides it is
    // false, so the to side is used as the server rows.
    const bool serverIsCompare = m_setup.compareSide.IsServerSide() && !m_setup.toSide.IsServerSide();
    CDifferenceRowSides sides;
    sides.serverRows = &m_results[serverIsCompare ? 0 : 1].rows;
    sides.localRows = &m_results[serverIsCompare ? 1 : 0].rows;
    sides.serverIsCompareSide = serverIsCompare;
    sides.labelSide
        = m_setup.compareSide.kind == CompareSideServerLabel || m_setup.toSide.kind == CompareSideServerLabel;
    CDirectoryCache* cache = m_services.cache ? m_services.cache() : nullptr;
    if (cache == nullptr
        || !UpdateDifferenceRows(change, sides, indexes, *cache, m_services.readServerDigests)) {
        Refresh();
        return;
    }
    // From here on the rows differ from the engine's results, so the next filter change must
    // compare again.
    m_rowsEdited = true;
    RedrawRows(indexes);
}

void CProjectDifferenceWindow::RefreshMainWindow(const QString& project)
{
    if (m_services.refreshMainWindow)
        m_services.refreshMainWindow(project);
}

void CProjectDifferenceWindow::DeleteSelected()
{
    const CDifferenceSelection selection = CurrentSelection();
    if (selection.indexes.empty())
        return;
    // Read before the delete, because the row may be changed or removed afterwards.
    const QString project = AddTargetProject(selection.ServerRow(0));
    // Server items go to the service without a question here, and the rows change only if it
    // returns true. Local items are confirmed below and deleted by the window.
    if (selection.ActiveType() != DiffSideType::Local) {
        if (m_services.deleteServerItems(selection, this)) {
            MarkDeleted(selection.indexes);
            RefreshMainWindow(project);
        }
        return;
    }
    const int answer
        = CGlobalFunctions::ShowMessageBox(this, QStringLiteral("Are you sure you want to delete?"),
            MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2, 0);
    if (answer != MessageBoxResult::Yes)
        return;
    DeleteLocalRows(selection);
    RefreshMainWindow(project);
}

void CProjectDifferenceWindow::AddSelected()
{
    const CDifferenceSelection selection = CurrentSelection();
    if (selection.indexes.empty())
        return;
    // For an item only on the local side the engine names, in the server row, the project it belongs in.
    const QString project = AddTargetProject(selection.ServerRow(0));
    if (!m_services.addItems(selection, project, this))
        return;
    UpdateAfterCommand(DifferenceRowChange::Add, selection.indexes);
    RefreshMainWindow(project);
}

// Shows the history of the first selected row only, taken from the server side. With two server
// sides that is the to side, as in UpdateAfterCommand.
void CProjectDifferenceWindow::ShowHistoryOfSelected()
{
    const CDifferenceSelection selection = CurrentSelection();
    if (selection.indexes.empty())
        return;
    const bool compareIsServer = selection.compareSide.IsServerSide() && !selection.toSide.IsServerSide();
    const CDiffRow& row
        = (compareIsServer ? *selection.compareRows : *selection.toRows)[selection.indexes[0]];
    m_services.showHistory(row.record.path, row.record.itemId, row.record.kind != 0, this);
}

// Deletes row by row and goes on after a failure, whose error goes to the output. If rows 2, 5 and
// 7 are selected and 5 fails, only 2 and 7 are marked as deleted.
void CProjectDifferenceWindow::DeleteLocalRows(const CDifferenceSelection& selection)
{
    const QString root = (m_activeLeft ? m_setup.compareSide : m_setup.toSide).path;
    std::vector<size_t> deleted;
    for (size_t i = 0; i < selection.indexes.size(); ++i) {
        QString error;
        if (DeleteLocalItemUnder(root, selection.ActiveRow(i).record.path, error))
            deleted.push_back(selection.indexes[i]);
        else if (m_services.writeOutput)
            m_services.writeOutput(error, 0);
    }
    MarkDeleted(deleted);
}

// Gives both rows of a pair the status that holds after the active side lost its item. With the
// compare list active, a row that was different in both becomes OnlyInTo, while one that was
// OnlyInCompare exists nowhere now and becomes Removed.
void CProjectDifferenceWindow::MarkDeleted(const std::vector<size_t>& indexes)
{
    for (size_t index : indexes) {
        CDiffRow& left = m_results[0].rows[index];
        CDiffRow& right = m_results[1].rows[index];
        const int32_t goneStatus = m_activeLeft ? DiffRowStatus::OnlyInCompare : DiffRowStatus::OnlyInTo;
        const int32_t next = left.status == goneStatus
            ? DiffRowStatus::Removed
            : (m_activeLeft ? DiffRowStatus::OnlyInTo : DiffRowStatus::OnlyInCompare);
        left.status = right.status = next;
        (m_activeLeft ? left : right).record.path.clear();
    }
    m_rowsEdited = true;
    RedrawRows(indexes);
}

// Drops rows that are gone or hidden by the filters, refills both lists and selects the given
// positions again. The two rows of a pair must carry the same status, or one side would lose a row
// the other keeps.
void CProjectDifferenceWindow::RedrawRows(const std::vector<size_t>& selected)
{
    // Indexed by row status, so the order must follow the status values. Removed is tested first
    // below and therefore never used as an index.
    const bool shown[]
        = {CommandAction(Cmd::SameInBoth)->isChecked(), CommandAction(Cmd::OnlyInCompare)->isChecked(),
            CommandAction(Cmd::OnlyInTo)->isChecked(), CommandAction(Cmd::DifferentInBoth)->isChecked()};
    for (auto& result : m_results) {
        std::erase_if(result.rows,
            [&](const CDiffRow& row) { return row.status == DiffRowStatus::Removed || !shown[row.status]; });
    }
    FillList(0);
    FillList(1);
    for (QTreeWidget* list : m_lists)
        for (size_t index : selected)
            if (QTreeWidgetItem* item = list->topLevelItem(int(index)))
                item->setSelected(true);
    // Counted from the rows themselves, since the engine's count does not include edits made in
    // place.
    m_panes[4]->setText(
        QStringLiteral("%1 differences").arg(CountDifferences(m_results[0].rows, m_results[1].rows)));
    UpdateCommandStates();
}

// Reports the rows as they stand in the window, edits in place included. Without a path, or
// without the function that asks for one, nothing is written.
void CProjectDifferenceWindow::WriteReport()
{
    const QString path = m_services.askReportPath ? m_services.askReportPath(this) : QString();
    if (path.isEmpty())
        return;
    const CDifferenceReportLists lists = CollectDifferenceReport(
        m_results[0].rows, m_results[1].rows, m_setup.compareSide.path, m_setup.toSide.path);
    QString status;
    if (!WriteDifferenceReport(path, m_setup.compareSide.path, m_setup.toSide.path, lists, status))
        CGlobalFunctions::ShowMessageBox(this, status, MessageBoxStyle::IconError, 0);
}

void CProjectDifferenceWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter does nothing here; Escape closes like the close box.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    if (event->key() == Qt::Key_F1) {
        RunCommand(Cmd::Help);
        return;
    }
    QDialog::keyPressEvent(event);
}
