/*
 * Builds the main window and joins its parts: menus and bars, dock panes, the session and the
 * runner for its operations. A menu, toolbar or shortcut choice ends in ExecuteCommand, which
 * looks up a handler by id and runs it only if CommandRule allows; the same rule feeds the updater
 * that enables the actions. Other windows push state in through setters, and session events are
 * passed on as signals. Layout and placement are read at the start and written on closing, which
 * is refused while an operation runs.
 */
#include "mainwindow/main_frame.h"

#include "foundation/global_functions.h"
#include "mainwindow/command_actions.h"
#include "mainwindow/command_enable_rules.h"
#include "mainwindow/frame_profile.h"
#include "mainwindow/location_bar.h"
#include "mainwindow/match_wildcard.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/pane_placeholders.h"
#include "mainwindow/support_addresses.h"
#include "operations/interactive_session.h"
#include "operations/progress_runner.h"
#include "platform/registry_store.h"
#include "platform/secret_store.h"
#include "resources/command_ids.h"
#include "resources/icon_resources.h"
#include "resources/string_resources.h"
#include "workspace/client_options.h"
#include "workspace/client_registry_settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

namespace {

// The frame that Instance returns, null when there is none. The constructor sets it, and the
// destructor clears it only if it still points to the frame being destroyed, so a frame created
// later keeps its place.
CMainFrame* g_mainFrame = nullptr;

// Version of the saved layout blob; a blob of another version is not applied.
constexpr int LayoutVersion = 1;
// Panes are addressed by position: 0 message, 1 user name, 2 encryption, 3 sort column, 4 file
// count. The setters below use these numbers, so the order in CreateStatusBar must match them.
constexpr int StatusPaneCount = 5;

// Dynamic property that carries the pane id on the dock itself, so that the event filter and the
// pane menu can get from a widget back to its id.
const char* const PaneIdKey = "paneId";

int PaneIdOf(const QDockWidget* pane)
{
    return pane->property(PaneIdKey).toInt();
}

} // namespace

// The order matters. The bars are filled from the actions, so those come first; the panes must
// exist before LoadLayout, as restoreState finds bars and docks by object name; and the first
// UpdateCommands reads the handlers and the file list, so it comes last.
CMainFrame::CMainFrame(CMainFrameSetup setup, QWidget* parent)
    : QMainWindow(parent)
    , m_services(setup.services)
    , m_userHive(setup.userHive != nullptr ? *setup.userHive : CRegistryStore::CurrentUser())
    , m_secrets(setup.secrets != nullptr ? *setup.secrets : CSecretStore::Keyring())
{
    g_mainFrame = this;
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(LoadResourceString(StringId::AppTitle));
    setWindowIcon(QIcon(IconResourcePath(IconId::Application)));
    setDockNestingEnabled(true);

    m_actions = new CCommandActions(this);
    m_updater = std::make_unique<CCommandUpdater>(*m_actions, [this](int id) { return CommandRule(id); });
    connect(m_actions, &CCommandActions::CommandTriggered, this, &CMainFrame::ExecuteCommand);

    CreateBars();
    CreateStatusBar();
    CreateSessionAndPanes(std::move(setup.statusViews));
    RegisterFrameCommands();
    LoadLayout();
    UpdateCommands();
}

CMainFrame::~CMainFrame()
{
    // The views go before the session they may show; the runner before the session it runs on.
    m_runner.reset();
    m_session.reset();
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

CMainFrame* CMainFrame::Instance()
{
    return g_mainFrame;
}

// ---------------------------------------------------------------------------------------------------
// creation

void CMainFrame::CreateBars()
{
    m_actions->FillMenuBar(*menuBar(), ResourceId::MainFrame);
    const QString about = QStringLiteral("About %1...").arg(LoadResourceString(StringId::AppTitle));
    m_actions->SetCommandItem(&about, CommandId::About);

    m_toolbar = new QToolBar(QStringLiteral("Standard"), this);
    m_toolbar->setObjectName(QStringLiteral("toolbar%1").arg(ResourceId::MainFrame));
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    m_actions->FillToolbar(*m_toolbar);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    addToolBarBreak(Qt::TopToolBarArea);
    m_locationBar = new CKVDialogBar(this);
    addToolBar(Qt::TopToolBarArea, m_locationBar);
    connect(m_locationBar, &CKVDialogBar::GoToPathRequested, this, [this] {
        // Without a handler from SetGoToServerPathHandler, Enter does nothing beyond the bar's own
        // caret and focus handling.
        if (m_goToServerPath)
            m_goToServerPath(m_locationBar->GetLocationText());
    });
}

void CMainFrame::CreateStatusBar()
{
    // The 0 marks the message pane, which has no indicator id: it shows the idle message and takes
    // the stretch, while the others sit at the right as permanent widgets.
    static constexpr int indicators[StatusPaneCount]
        = {0, IndicatorId::UserName, IndicatorId::EncryptStatus, IndicatorId::Sort, IndicatorId::FileCount};
    for (int index = 0; index < StatusPaneCount; ++index) {
        const int id = indicators[index];
        auto* pane = new QLabel(LoadResourceString(id == 0 ? StringId::IdleMessage : id), statusBar());
        pane->setObjectName(id == 0 ? QStringLiteral("messagePane") : QStringLiteral("indicator%1").arg(id));
        pane->setTextFormat(Qt::PlainText);
        pane->setContentsMargins(3, 0, 3, 0);
        if (index == 0) {
            statusBar()->addWidget(pane, 1);
        } else {
            pane->setFrameShape(QFrame::Panel);
            pane->setFrameShadow(QFrame::Sunken);
            statusBar()->addPermanentWidget(pane);
        }
        m_statusPanes.push_back(pane);
    }
    SetStatusPaneWidths();
}

void CMainFrame::CreateSessionAndPanes(CommandStatusViewFactory statusViews)
{
    m_session = std::make_unique<CInteractiveSession>();
    m_session->SetSessionEvents(this);
    m_session->SetSettingsStore(&m_userHive);

    // Placeholders stand in until the real panes are installed, so m_fileList and m_tree are set
    // from here on. CommandRule, SetCommandTarget and the saving on close use them without a null
    // check.
    auto* fileList = new CFileListPlaceholder(this);
    InstallFileListPane(fileList);

    QDockWidget* tree = CreatePane(PaneId::ProjectTree, Qt::LeftDockWidgetArea);
    // Leaving out DockWidgetClosable is what keeps the user from closing the tree.
    tree->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    InstallProjectTreePane(new CProjectTreePlaceholder(tree));

    QDockWidget* output = CreatePane(PaneId::Output, Qt::BottomDockWidgetArea);
    m_output = new CKVRichEditView(output);
    // The settings are loaded afresh on each call of the reader, so the view gets the stored limit
    // of that moment and not the one from the start.
    m_output->SetLineLimitReader([this] {
        CClientOptions options(m_userHive, m_secrets);
        QString status;
        options.Load(status);
        return options.GetLinesInStatusWindow();
    });
    output->setWidget(m_output);
    connect(m_output, &CKVRichEditView::ErrorLineWritten, this, [this] { ShowPane(PaneId::Output); });

    QDockWidget* pending = CreatePane(PaneId::PendingCheckins, Qt::BottomDockWidgetArea);
    // A blank widget fills the pane until it first becomes visible; then the factory builds the
    // real content, once, since m_pendingCheckins is set from then on. A factory set after that
    // moment has no effect. Output is raised in front of this tab below.
    pending->setWidget(new QWidget(pending));
    tabifyDockWidget(output, pending);
    output->raise();
    connect(pending, &QDockWidget::visibilityChanged, this, [this, pending](bool visible) {
        if (!visible || m_pendingCheckins != nullptr)
            return;
        m_pendingCheckins = m_pendingFactory ? m_pendingFactory(pending) : new QWidget(pending);
        m_pendingCheckins->setObjectName(QStringLiteral("pendingCheckins"));
        pending->setWidget(m_pendingCheckins);
    });

    resizeDocks({tree}, {250}, Qt::Horizontal);
    resizeDocks({output}, {200}, Qt::Vertical);

    // The runner is given the session and the output view by reference and pointer, so both must
    // be there before it is made.
    m_runner = std::make_unique<CProgressRunner>(*m_session, std::move(statusViews), m_output);
}

QDockWidget* CMainFrame::CreatePane(int paneId, Qt::DockWidgetArea area)
{
    auto* pane = new QDockWidget(LoadResourceString(paneId), this);
    // The object name is the key under which saveState and restoreState know the dock; changing it
    // would lose the pane's place in saved layouts.
    pane->setObjectName(QStringLiteral("pane%1").arg(paneId));
    pane->setProperty(PaneIdKey, paneId);
    pane->setWindowIcon(QIcon(IconResourcePath(PaneIconId(paneId))));
    pane->installEventFilter(this);
    addDockWidget(area, pane);
    m_panes[paneId] = pane;
    return pane;
}

void CMainFrame::LoadLayout()
{
    const std::optional<QByteArray> layout = CFrameProfile(m_userHive).ReadLayout();
    // True both when no layout is stored and when restoreState refuses it, for instance because
    // its version differs. ShowAtStart then ignores a saved placement too and opens maximized.
    m_firstRun = !layout || !restoreState(*layout, LayoutVersion);
    // A saved layout never hides the Project Tree: it cannot be closed.
    if (QDockWidget* tree = Pane(PaneId::ProjectTree); tree->isHidden())
        tree->show();
}

void CMainFrame::ShowAtStart()
{
    // Three outcomes: a layout and a placement were restored, and the window shows where it was;
    // only the layout was restored, and it shows at the centred default size; or this counts as a
    // first run, and it shows maximized over that default size.
    if (!m_firstRun) {
        const std::optional<QByteArray> placement = CFrameProfile(m_userHive).ReadPlacement();
        if (placement && restoreGeometry(*placement)) {
            show();
            return;
        }
    }
    // Without a saved placement the normal size is a share of the screen, centred: what the window
    // shows where the window manager does not maximize it, and when the user restores it.
    if (const QScreen* shown = screen(); shown != nullptr) {
        const QRect available = shown->availableGeometry();
        QRect normal(QPoint(), available.size() * DefaultScreenShare);
        normal.moveCenter(available.center());
        setGeometry(normal);
    }
    if (m_firstRun)
        showMaximized();
    else
        show();
}

// ---------------------------------------------------------------------------------------------------
// commands

void CMainFrame::RegisterFrameCommands()
{
    using namespace CommandId;
    // These handlers come without a rule of their own, so whether they are enabled is decided by
    // FrameCommandEnabled. A later SetCommandHandler for the same id replaces the handler.
    const auto frameCommand = [this](int id, CommandHandler handler) { m_handlers[id] = std::move(handler); };
    frameCommand(ViewProjectTree, [this] { ShowPane(PaneId::ProjectTree); });
    frameCommand(ViewOutput, [this] { ShowPane(PaneId::Output); });
    frameCommand(ViewPendingCheckins, [this] {
        ShowPane(PaneId::PendingCheckins);
        RefreshPanes();
    });
    frameCommand(ClearStatusWindow, [this] { m_output->Clear(); });
    frameCommand(SelectAll, [this] { OnSelectAll(); });
    frameCommand(Exit, [this] { close(); });
    // Without a help service the ids get no handler here, and CommandRule then gives no state for
    // them.
    if (m_services.help != nullptr) {
        frameCommand(HelpContents, [this] { m_services.help->ShowContents(); });
        frameCommand(HelpIndex, [this] { m_services.help->ShowIndex(); });
        frameCommand(HelpSearch, [this] { m_services.help->ShowSearch(); });
        auto* contents = new QAction(this);
        contents->setShortcut(QKeySequence::HelpContents);
        // The shortcut goes through ExecuteCommand instead of calling the help service, so it
        // obeys the same enable check as the menu item.
        connect(contents, &QAction::triggered, this, [this] { ExecuteCommand(HelpContents); });
        addAction(contents);
    }
    for (const int id : {KnowledgeBase, SupportForum, TechnicalSupport}) {
        // The address is read once and captured by value: a change in the registry shows only in a
        // frame created later. With no address or no launcher the item is hidden instead of shown
        // disabled.
        const QString address = SupportAddresses::Read(m_userHive, id);
        if (address.isEmpty() || m_services.launcher == nullptr) {
            CommandAction(id)->setVisible(false);
            continue;
        }
        frameCommand(id, [this, address] { m_services.launcher->OpenUrl(QUrl::fromUserInput(address)); });
    }
}

void CMainFrame::SetCommandHandler(int id, CommandHandler handler, EnableRule rule)
{
    m_handlers[id] = std::move(handler);
    if (rule)
        m_rules[id] = std::move(rule);
    else
        m_rules.erase(id);
    // An empty rule removes an earlier one, so a command registered again without a rule falls
    // back to the frame's general rules and does not keep the old condition.
    m_actions->Action(id);
    ScheduleCommandUpdate();
}

std::optional<CCommandUpdater::CommandState> CMainFrame::CommandRule(int id)
{
    // A command without a handler has no state, whatever the rules say. Otherwise its own rule
    // wins, and only without one are the login, connection, target and row counts put to
    // FrameCommandEnabled.
    if (m_handlers.find(id) == m_handlers.end())
        return std::nullopt;
    if (const auto rule = m_rules.find(id); rule != m_rules.end())
        return rule->second();
    CommandEnableState state;
    state.loggedIn = m_loggedIn;
    state.connected = m_connected;
    state.commandTarget = m_commandTarget;
    state.rowCount = m_fileList->RowCount();
    state.selectedCount = m_fileList->SelectedCount();
    const std::optional<bool> enabled = FrameCommandEnabled(id, state);
    if (!enabled)
        return std::nullopt;
    return CCommandUpdater::CommandState {*enabled, std::nullopt};
}

bool CMainFrame::IsCommandEnabled(int id)
{
    const std::optional<CCommandUpdater::CommandState> state = CommandRule(id);
    // No state counts as disabled here.
    return state && state->enabled;
}

void CMainFrame::ExecuteCommand(int id)
{
    const auto handler = m_handlers.find(id);
    // The rule is asked again at this moment and not read from the action, whose look may be
    // behind: most state changes only schedule an update.
    if (handler == m_handlers.end() || !IsCommandEnabled(id))
        return;
    // A copy: the handler may replace itself.
    const CommandHandler run = handler->second;
    run();
    ScheduleCommandUpdate();
}

QAction* CMainFrame::CommandAction(int id)
{
    return m_actions->Action(id);
}

void CMainFrame::SetCommandItem(const QString* text, int id, const QIcon& icon)
{
    m_actions->SetCommandItem(text, id, icon);
}

void CMainFrame::UpdateCommands()
{
    m_updater->UpdateNow();
}

void CMainFrame::ScheduleCommandUpdate()
{
    m_updater->ScheduleUpdate();
}

void CMainFrame::OnSelectAll()
{
    m_fileList->SelectAllRows();
    // An empty list leaves nothing selected; the focus and the command target then go to the tree,
    // so that commands do not act on a list without a selection.
    if (m_fileList->SelectedCount() > 0) {
        m_fileList->FocusList();
        m_commandTarget = 1;
        UpdateCommands();
    } else {
        m_tree->FocusTree();
        SetCommandTarget(0);
    }
}

// ---------------------------------------------------------------------------------------------------
// state

void CMainFrame::SetLoggedIn(bool loggedIn)
{
    m_loggedIn = loggedIn;
    ScheduleCommandUpdate();
}

void CMainFrame::SetConnected(bool connected)
{
    m_connected = connected;
    ScheduleCommandUpdate();
}

void CMainFrame::SetCommandTarget(int target)
{
    // 1 stands for the file list and 0 for the tree. Another value is stored without moving the
    // focus.
    if (target == 1)
        m_fileList->FocusList();
    else if (target == 0)
        m_tree->FocusTree();
    m_commandTarget = target;
    // A visible toolbar shows the change at once; otherwise the update can wait for the scheduled
    // one.
    if (m_toolbar->isVisible())
        UpdateCommands();
    else
        ScheduleCommandUpdate();
}

void CMainFrame::SetLoginInfo(int firstLogin, int passwordDays, const QString& userName,
    const QString& password, const QString& repositoryName)
{
    m_firstLogin = firstLogin;
    m_passwordDays = passwordDays;
    m_userName = userName;
    m_password = password;
    m_repositoryName = repositoryName;
}

void CMainFrame::SetEncryptionText(const QString& text)
{
    m_encryptionText = text;
    SetStatusPaneText(2, text);
}

int CMainFrame::GetSelectedFileCount() const
{
    return m_fileList->SelectedCount();
}

void CMainFrame::ShowSessionNotStarted()
{
    // Puts the frame back to its look without a session: logged out, with empty output, location
    // and folder caption and the plain title. The signal comes last, so its receivers find the
    // frame already reset.
    SetLoggedIn(false);
    m_output->Clear();
    SetLocationText(QString());
    if (m_fileList != nullptr)
        m_fileList->SetWorkingFolderCaption(QString());
    setWindowTitle(LoadResourceString(StringId::AppTitle));
    emit SessionPanesCleared();
}

void CMainFrame::ClearSessionPanes()
{
    emit SessionPanesCleared();
}

void CMainFrame::AnnounceSessionStarted(const QString& currentProject)
{
    emit SessionStarted(currentProject);
}

void CMainFrame::AnnounceWorkingFolderChanged(const QString& projectPath)
{
    emit WorkingFolderChanged(projectPath);
}

bool CMainFrame::MatchWildcard(const QString& pattern, const QString& name)
{
    // The leading :: picks the free function; without it the name would find this member and the
    // call would recurse without end.
    return ::MatchWildcard(pattern, name);
}

// ---------------------------------------------------------------------------------------------------
// panes

void CMainFrame::InstallFileListPane(IFileListPane* pane)
{
    // The old widget is fetched before the new one takes its place, as centralWidget would return
    // the new one afterwards. It is deleted through the event loop, so code of it that is still
    // running can finish; installing the same pane again deletes nothing.
    QWidget* previous = centralWidget();
    m_fileList = pane;
    setCentralWidget(pane->Widget());
    if (previous != nullptr && previous != pane->Widget())
        previous->deleteLater();
}

void CMainFrame::InstallProjectTreePane(IProjectTreePane* pane)
{
    // The tree's dock must exist already, so CreatePane has to come first. The old content is
    // replaced in the same way as in InstallFileListPane.
    QDockWidget* dock = Pane(PaneId::ProjectTree);
    QWidget* previous = dock->widget();
    m_tree = pane;
    dock->setWidget(pane->Widget());
    if (previous != nullptr && previous != pane->Widget())
        previous->deleteLater();
}

void CMainFrame::SetPendingCheckinsFactory(std::function<QWidget*(QWidget* parent)> factory)
{
    m_pendingFactory = std::move(factory);
}

QDockWidget* CMainFrame::Pane(int paneId) const
{
    const auto found = m_panes.find(paneId);
    return found == m_panes.end() ? nullptr : found->second;
}

void CMainFrame::ShowPane(int paneId)
{
    QDockWidget* pane = Pane(paneId);
    if (pane == nullptr)
        return;
    pane->show();
    pane->raise();
    if (QWidget* content = pane->widget())
        content->update();
}

void CMainFrame::RefreshPanes()
{
    for (const int id : {PaneId::PendingCheckins, PaneId::Output}) {
        QDockWidget* pane = Pane(id);
        // A pane behind another tab can count as visible while none of it shows; the region test
        // skips it.
        if (pane->isVisible() && !pane->visibleRegion().isEmpty() && pane->widget() != nullptr)
            pane->widget()->update();
    }
}

std::unique_ptr<QMenu> CMainFrame::BuildPaneMenu(QDockWidget* pane)
{
    const bool isTree = PaneIdOf(pane) == PaneId::ProjectTree;
    // A pane is kept floating by having no allowed dock area, so this one property tells both
    // check marks apart.
    const bool notDockable = pane->allowedAreas() == Qt::NoDockWidgetArea;
    std::unique_ptr<QMenu> menu(m_actions->BuildContextMenu(ResourceId::PaneCaptionMenu, this));
    for (QAction* action : menu->actions()) {
        // These items act on this pane only, not through the frame's commands.
        action->disconnect(m_actions);
        const int id = action->data().toInt();
        action->setEnabled(true);
        if (id == CommandId::PaneFloating || id == CommandId::PaneDockable) {
            action->setCheckable(true);
            // With no allowed area notDockable is true: Floating compares true with true and is
            // checked, Dockable compares false with true and is not. With allowed areas it is the
            // other way round.
            action->setChecked((id == CommandId::PaneFloating) == notDockable);
        } else if (id == CommandId::PaneAutoHide) {
            // Docking panes here do not slide in and out; a pane is shown or hidden.
            action->setEnabled(false);
        } else if (id == CommandId::PaneHide) {
            action->setEnabled(!isTree);
        }
    }
    return menu;
}

void CMainFrame::ApplyPaneMenuChoice(QDockWidget* pane, int commandId)
{
    switch (commandId) {
    case CommandId::PaneFloating:
        // Nothing happens when the pane is already in this state. Afterwards the pane floats and,
        // with no area allowed, cannot be dragged back until Dockable is chosen.
        if (pane->allowedAreas() != Qt::NoDockWidgetArea) {
            pane->setFloating(true);
            pane->setAllowedAreas(Qt::NoDockWidgetArea);
        }
        break;
    case CommandId::PaneDockable:
        // Only allows docking again: a floating pane stays where it is until the user docks it.
        pane->setAllowedAreas(Qt::AllDockWidgetAreas);
        break;
    case CommandId::PaneHide:
        // The menu disables this item for the tree; the test here holds the rule for calls that do
        // not come through the menu as well.
        if (PaneIdOf(pane) != PaneId::ProjectTree)
            pane->close();
        break;
    default:
        break;
    }
}

void CMainFrame::ShowPaneMenu(QDockWidget* pane, const QPoint& globalPosition)
{
    const std::unique_ptr<QMenu> menu = BuildPaneMenu(pane);
    // A menu dismissed without a choice gives null and changes nothing.
    if (QAction* chosen = menu->exec(globalPosition); chosen != nullptr && chosen->isEnabled())
        ApplyPaneMenuChoice(pane, chosen->data().toInt());
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    auto* pane = qobject_cast<QDockWidget*>(watched);
    if (pane != nullptr && event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        const QWidget* content = pane->widget();
        // Only the caption, the part above the content, opens the pane menu. With content starting
        // at y 22, a click at y 10 opens it, and one at y 30 passes on to the normal handling. A
        // pane without content counts as caption all over.
        if (content == nullptr || menuEvent->pos().y() < content->geometry().top()) {
            ShowPaneMenu(pane, menuEvent->globalPos());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------
// bars

void CMainFrame::SetLocationText(const QString& text)
{
    m_locationBar->SetLocationText(text);
}

void CMainFrame::SetFileCountText(int count)
{
    SetStatusPaneText(4, QStringLiteral("%1 Items").arg(count));
}

void CMainFrame::SetSortText(const QString& column)
{
    SetStatusPaneText(3, QStringLiteral("Sort: ") + column);
}

void CMainFrame::SetUserNameText(const QString& userName)
{
    SetStatusPaneText(1, userName);
}

QLabel* CMainFrame::StatusPane(int index) const
{
    // Gives null for an index outside the panes, unlike SetStatusPaneText, which expects one from
    // 0 to 4.
    return index >= 0 && index < static_cast<int>(m_statusPanes.size()) ? m_statusPanes[index] : nullptr;
}

void CMainFrame::SetStatusPaneText(int index, const QString& text)
{
    m_statusPanes[static_cast<size_t>(index)]->setText(text);
    // A longer text may need more than its share, so the widths are worked out again after each
    // change.
    SetStatusPaneWidths();
}

void CMainFrame::SetStatusPaneWidths()
{
    // A seventh of the window each, or the pane's text where that is wider.
    const int share = this->width() / 7;
    // Pane 0 is left out because it takes the remaining width. In a window 1400 wide the share is
    // 200: a pane that needs 120 gets 200, one that needs 240 gets 240.
    for (size_t index = 1; index < m_statusPanes.size(); ++index)
        m_statusPanes[index]->setFixedWidth(std::max(share, m_statusPanes[index]->sizeHint().width()));
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    SetStatusPaneWidths();
}

void CMainFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        // The target is noted as the window loses activation. When it comes back and the tree was
        // the target, the tree gets the focus again, unless it floats and so is a window of its
        // own.
        if (!isActiveWindow()) {
            m_targetBeforeDeactivation = m_commandTarget;
        } else if (m_targetBeforeDeactivation == 0 && !Pane(PaneId::ProjectTree)->isFloating()) {
            m_tree->FocusTree();
        }
    }
    QMainWindow::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------------
// what other windows and threads send

void CMainFrame::WriteOutputLine(const QString& text, int kind)
{
    m_output->WriteOutput(text, kind);
}

void CMainFrame::ShowHelpForDialog(int dialogId, int page)
{
    // The dialog id and page are turned into a help topic first; without a help service the
    // request is dropped.
    if (m_services.help != nullptr)
        m_services.help->ShowHelpTopic(CGlobalFunctions::HelpContextForDialog(dialogId, page));
}

void CMainFrame::SetGoToServerPathHandler(std::function<void(const QString& path)> handler)
{
    m_goToServerPath = std::move(handler);
}

void CMainFrame::SetFileDoubleClickHandler(
    std::function<void(const QString& project, const QString& name)> handler)
{
    m_fileDoubleClick = std::move(handler);
}

void CMainFrame::OnFileDoubleClicked(const QString& project, const QString& name)
{
    // A double click during a running operation is dropped, not queued, so the handler does not
    // start while the runner is busy.
    if (m_fileDoubleClick && !GetProgressRunner().IsBusy())
        m_fileDoubleClick(project, name);
}

void CMainFrame::AddCloseAllHook(std::function<void()> hook)
{
    // Hooks run in the order they were added, in closeEvent, once the close is no longer refused
    // and before anything is saved.
    m_closeAllHooks.push_back(std::move(hook));
}

void CMainFrame::OnOptionsChanged()
{
    // The line limit comes from the options, so the view must drop the one it holds and ask its
    // reader again.
    m_output->InvalidateLineLimit();
    ScheduleCommandUpdate();
}

// ---------------------------------------------------------------------------------------------------
// what an operation changed

void CMainFrame::ProjectListingsChanged(const QStringList& projectPaths)
{
    emit ProjectListingsRefreshNeeded(projectPaths);
}

void CMainFrame::FileRecordsChanged(const QStringList& filePaths)
{
    emit FileRecordsRefreshNeeded(filePaths);
    // Changed records can alter which commands apply, so the actions are brought up to date after
    // the receivers have been told.
    ScheduleCommandUpdate();
}

void CMainFrame::PendingCheckinsChanged()
{
    emit PendingCheckinsRefreshNeeded();
}

void CMainFrame::LoggedInStateChanged(bool loggedIn)
{
    // Passes the change on and leaves m_loggedIn alone; SetLoggedIn is the call that sets the
    // value used by CommandRule.
    emit SessionLoginChanged(loggedIn);
    ScheduleCommandUpdate();
}

// ---------------------------------------------------------------------------------------------------
// close

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The worker of a running operation still uses the session the close would free.
    if (m_runner->IsBusy()) {
        event->ignore();
        return;
    }
    for (const auto& closeAll : m_closeAllHooks)
        closeAll();
    CFrameProfile profile(m_userHive);
    // Must carry the same version that LoadLayout passes to restoreState, or the next start would
    // refuse the layout and count as a first run.
    profile.WriteLayout(saveState(LayoutVersion));
    profile.WritePlacement(saveGeometry());
    SaveFileListSettings();
    SaveDirectoryCache();
    event->accept();
}

void CMainFrame::SaveFileListSettings()
{
    CClientRegistrySettings settings(m_userHive, m_secrets);
    QString status;
    // Loaded first because SaveSettings writes the whole object: the settings not touched here
    // then go back with their stored values.
    settings.LoadSettings(status);
    // Ties each column header to the member that keeps its width. The match is on the header text,
    // ignoring case, so a renamed column needs its entry changed too; a column without an entry is
    // skipped, and an entry without a column keeps the loaded width.
    const std::pair<const char*, int CClientRegistrySettings::*> widthByHeader[] = {
        {"Remote Date", &CClientRegistrySettings::m_columnDateWidth},
        {"Server Version", &CClientRegistrySettings::m_columnRemoteVersionWidth},
        {"Local Version", &CClientRegistrySettings::m_columnLocalVersionWidth},
        {"Status", &CClientRegistrySettings::m_columnStatusWidth},
        {"Remote Size", &CClientRegistrySettings::m_columnRemoteSizeWidth},
        {"Name", &CClientRegistrySettings::m_columnFileWidth},
        {"User", &CClientRegistrySettings::m_columnUserWidth},
        {"Check Out Folder", &CClientRegistrySettings::m_columnCheckOutDirWidth},
        {"Check In Date", &CClientRegistrySettings::m_columnCheckinDateWidth},
        {"Extension", &CClientRegistrySettings::m_columnExtensionWidth},
    };
    for (const CFileListColumnWidth& column : m_fileList->Columns()) {
        for (const auto& [header, member] : widthByHeader) {
            if (column.header.compare(QLatin1String(header), Qt::CaseInsensitive) == 0)
                settings.*member = column.width;
        }
    }
    settings.m_fileListSortedBy = m_fileList->SortColumn();
    settings.m_sortAscending = m_fileList->SortAscending() ? 1 : 0;
    settings.SaveSettings(status);
}

void CMainFrame::SaveDirectoryCache()
{
    QString message;
    // The message is not looked at, so a failed save does not hold up the close.
    m_session->GetDirectoryCache().SaveToFile(message, true);
}

CDirectoryCache* CMainFrame::IdleDirectoryCache()
{
    // Null while an operation runs, because its worker uses the session that owns the cache;
    // callers must test for it. The pointer stays owned by the session and should be fetched anew
    // for each use, not kept across operations.
    return m_runner->IsBusy() ? nullptr : &m_session->GetDirectoryCache();
}
