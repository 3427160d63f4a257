#pragma once

#include "connection/repository_info.h"
#include "mainwindow/command_updater.h"
#include "mainwindow/ui_services.h"
#include "operations/command_status_view.h"
#include "operations/session_events.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CCommandActions;
class CDirectoryCache;
class CInteractiveSession;
class CKVDialogBar;
class CKVRichEditView;
class CProgressRunner;
class CRegistryStore;
class CSecretStore;
class IFileListPane;
class IProjectTreePane;
class QDockWidget;
class QLabel;
class QMenu;
class QToolBar;

// What the main window is built with. Empty members take the program's own: the user hive and the
// desktop keyring.
struct CMainFrameSetup
{
    // Makes the Command Status window of each operation (the dialogs' one in the program).
    CommandStatusViewFactory statusViews;
    CUiServices services;
    CRegistryStore* userHive = nullptr;
    CSecretStore* secrets = nullptr;
};

// The main window: the menu bar, toolbar 128, the location bar, the status bar with its four indicator
// panes, the file list in the client area and the docking panes "Project Tree" (cannot be closed),
// "Output" and "Pending Checkins" (a tab beside Output). It owns the session chain and the progress
// runner, holds the state every command consults (logged in, connected, command target, login values),
// runs the commands by id through their handlers and keeps their enabled states up to date through one
// command updater.
//
// Between runs it remembers its docking layout and window placement; without a saved layout it opens
// maximized. Closing saves layout, placement, the file list's column widths and sort, and the directory
// cache, after the modeless windows were closed; it is refused while an operation runs (the worker still
// uses the session).
//
// After each operation the session reports what it changed (ISessionEvents); the frame passes it on as
// signals, to which the views connect to refresh their own copies of the rows they show.
//
// Everything runs on the user-interface thread except WriteOutputLine, which any thread may call.
class CMainFrame : public QMainWindow, public ISessionEvents
{
    Q_OBJECT
public:
    explicit CMainFrame(CMainFrameSetup setup, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The program's main window while one exists.
    static CMainFrame* Instance();

    // --- start-up
    // True when no saved layout was found: the window then opens maximized.
    bool IsFirstRun() const { return m_firstRun; }
    // Shows the window: maximized on the first run, else at its saved placement. Without a saved
    // placement its normal size is DefaultScreenShare of the screen's available area, centred.
    void ShowAtStart();
    static constexpr double DefaultScreenShare = 0.8;

    // --- commands
    using CommandHandler = std::function<void()>;
    // The rule of a command handled outside the frame; it may say checked too.
    using EnableRule = std::function<CCommandUpdater::CommandState()>;
    void SetCommandHandler(int id, CommandHandler handler, EnableRule rule = {});
    // Runs the command when it has a handler and is enabled now.
    void ExecuteCommand(int id);
    bool IsCommandEnabled(int id);
    QAction* CommandAction(int id);
    CCommandActions& Commands() { return *m_actions; }
    // Renames (text not null) and re-icons every menu item and button of the command.
    void SetCommandItem(const QString* text, int id, const QIcon& icon = QIcon());
    void UpdateCommands();
    // Asks for an update of every command's state soon (after selection, focus, login, option changes).
    void ScheduleCommandUpdate();

    // --- state
    bool IsLoggedIn() const { return m_loggedIn; }
    void SetLoggedIn(bool loggedIn);
    bool IsConnected() const { return m_connected; }
    void SetConnected(bool connected);
    int GetCommandTarget() const { return m_commandTarget; }
    void SetCommandTarget(int target);
    int GetEncryptionMode() const { return m_encryptionMode; }
    void SetEncryptionMode(int mode) { m_encryptionMode = mode; }
    bool IsUserKeyRequired() const { return m_userKeyRequired; }
    void SetUserKeyRequired(bool required) { m_userKeyRequired = required; }
    void SetLoginInfo(int firstLogin, int passwordDays, const QString& userName, const QString& password,
        const QString& repositoryName);
    int GetFirstLogin() const { return m_firstLogin; }
    int GetPasswordDays() const { return m_passwordDays; }
    QString GetUserName() const { return m_userName; }
    QString GetPassword() const { return m_password; }
    void SetPassword(const QString& password) { m_password = password; }
    QString GetRepositoryName() const { return m_repositoryName; }
    void SetRepositoryName(const QString& name) { m_repositoryName = name; }
    QString GetServerName() const { return m_serverName; }
    void SetServerName(const QString& name) { m_serverName = name; }
    QString GetPortText() const { return m_portText; }
    void SetPortText(const QString& port) { m_portText = port; }
    QString GetEncryptionText() const { return m_encryptionText; }
    void SetEncryptionText(const QString& text);
    QString GetTempFolder() const { return m_tempFolder; }
    void SetTempFolder(const QString& folder) { m_tempFolder = folder; }
    const CRepositoryInfoArray& GetRepositories() const { return m_repositories; }
    void SetRepositories(CRepositoryInfoArray repositories) { m_repositories = std::move(repositories); }

    CInteractiveSession& GetSession() { return *m_session; }
    // The hive and keyring the window's settings and remembered passwords live in.
    CRegistryStore& UserHive() { return m_userHive; }
    CSecretStore& Secrets() { return m_secrets; }
    CProgressRunner& GetProgressRunner() { return *m_runner; }
    // The session's directory cache, or null while an operation runs: the running operation's
    // thread owns the cache until it ends.
    CDirectoryCache* IdleDirectoryCache();
    const CUiServices& Services() const { return m_services; }

    // --- panes and views
    IProjectTreePane* GetTreeView() { return m_tree; }
    CKVRichEditView* GetOutputView() { return m_output; }
    IFileListPane* GetListFormView() { return m_fileList; }
    int GetSelectedFileCount() const;
    // The file list and the project tree take their places (the frame's window owns their widgets).
    void InstallFileListPane(IFileListPane* pane);
    void InstallProjectTreePane(IProjectTreePane* pane);
    // Makes the Pending Checkins window the first time its pane is shown.
    void SetPendingCheckinsFactory(std::function<QWidget*(QWidget* parent)> factory);
    QDockWidget* Pane(int paneId) const;
    // Shows the pane and brings it to the front (the View menu's pane commands).
    void ShowPane(int paneId);
    // Repaints the Pending Checkins and Output panes when they are in front (the pending list refreshes
    // itself through its own window).
    void RefreshPanes();
    // The caption menu of a pane: Floating, Dockable, Auto Hide (never available: panes are shown or
    // hidden) and Hide (not for the Project Tree), and what choosing an item does.
    void ShowPaneMenu(QDockWidget* pane, const QPoint& globalPosition);
    std::unique_ptr<QMenu> BuildPaneMenu(QDockWidget* pane);
    void ApplyPaneMenuChoice(QDockWidget* pane, int commandId);

    // --- the bars
    void SetLocationText(const QString& text);
    CKVDialogBar* LocationBar() { return m_locationBar; }
    QToolBar* MainToolbar() { return m_toolbar; }
    void SetFileCountText(int count);
    void SetSortText(const QString& column);
    void SetUserNameText(const QString& userName);
    QLabel* StatusPane(int index) const;

    // --- what other windows and threads send the frame
    // An output line (kind 0 an error), from any thread.
    void WriteOutputLine(const QString& text, int kind);
    // A dialog's Help button or F1: the topic of that dialog page.
    void ShowHelpForDialog(int dialogId, int page);
    // Enter in the location bar: go to the typed server path.
    void SetGoToServerPathHandler(std::function<void(const QString& path)> handler);
    // A double click on a file of the list: the commands open it as the options say.
    void SetFileDoubleClickHandler(std::function<void(const QString& project, const QString& name)> handler);
    void OnFileDoubleClicked(const QString& project, const QString& name);
    // The modeless windows' close-all operations, run in the order given when the window closes.
    void AddCloseAllHook(std::function<void()> hook);
    // Writes the options again: the option values the frame keeps are read anew.
    void OnOptionsChanged();

    // The empty state the window shows while no session is open: panes emptied, the plain title.
    void ShowSessionNotStarted();
    // Empties the project tree and the file list (before a connect, and at session start): the views
    // hear it through SessionPanesCleared.
    void ClearSessionPanes();
    // A session has started: the tree shows the directory cache from the root down to the project.
    void AnnounceSessionStarted(const QString& currentProject);
    // A project's working folder was set or removed: the tree recolours that project's node (found by
    // path) and the nodes below it, and the file list reloads.
    void AnnounceWorkingFolderChanged(const QString& projectPath);

    static bool MatchWildcard(const QString& pattern, const QString& name);

    // --- what an operation changed in the session
    void ProjectListingsChanged(const QStringList& projectPaths) override;
    void FileRecordsChanged(const QStringList& filePaths) override;
    void PendingCheckinsChanged() override;
    void LoggedInStateChanged(bool loggedIn) override;

signals:
    void ProjectListingsRefreshNeeded(const QStringList& projectPaths);
    void FileRecordsRefreshNeeded(const QStringList& filePaths);
    void PendingCheckinsRefreshNeeded();
    void SessionLoginChanged(bool loggedIn);
    void SessionPanesCleared();
    void SessionStarted(const QString& currentProject);
    void WorkingFolderChanged(const QString& projectPath);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateBars();
    void CreateStatusBar();
    void CreateSessionAndPanes(CommandStatusViewFactory statusViews);
    QDockWidget* CreatePane(int paneId, Qt::DockWidgetArea area);
    void LoadLayout();
    void RegisterFrameCommands();
    std::optional<CCommandUpdater::CommandState> CommandRule(int id);
    void SetStatusPaneText(int index, const QString& text);
    void SetStatusPaneWidths();
    void OnSelectAll();
    void SaveFileListSettings();
    void SaveDirectoryCache();

    CUiServices m_services;
    CRegistryStore& m_userHive;
    CSecretStore& m_secrets;

    bool m_loggedIn = false;
    bool m_connected = false;
    int m_commandTarget = 0;
    int m_targetBeforeDeactivation = 0;
    int m_encryptionMode = 0;
    bool m_userKeyRequired = true;
    int m_firstLogin = 0;
    int m_passwordDays = 0;
    QString m_userName;
    QString m_password;
    QString m_serverName;
    QString m_portText;
    QString m_repositoryName;
    QString m_encryptionText;
    QString m_tempFolder;
    CRepositoryInfoArray m_repositories;
    bool m_firstRun = false;

    std::unique_ptr<CInteractiveSession> m_session;
    std::unique_ptr<CProgressRunner> m_runner;

    CCommandActions* m_actions = nullptr;
    std::unique_ptr<CCommandUpdater> m_updater;
    std::map<int, CommandHandler> m_handlers;
    std::map<int, EnableRule> m_rules;

    QToolBar* m_toolbar = nullptr;
    CKVDialogBar* m_locationBar = nullptr;
    std::vector<QLabel*> m_statusPanes;
    CKVRichEditView* m_output = nullptr;
    IProjectTreePane* m_tree = nullptr;
    IFileListPane* m_fileList = nullptr;
    std::map<int, QDockWidget*> m_panes;
    QWidget* m_pendingCheckins = nullptr;
    std::function<QWidget*(QWidget*)> m_pendingFactory;

    std::function<void(const QString&)> m_goToServerPath;
    std::function<void(const QString&, const QString&)> m_fileDoubleClick;
    std::vector<std::function<void()>> m_closeAllHooks;
};
