/*
 * Runs the login sequence and the other session commands by opening modal dialogs one after
 * another and copying their results into the main frame, which holds the state they share: the
 * connected and logged-in flags, server, port, repository and user. A login passes through the
 * Connect dialog, the password-age check and the repository choice, and ends in StartSession.
 * StartSession acts on the logged-in flag, so that flag has to be set before the call. Server work
 * goes through the frame's progress runner, and the session's directory cache supplies the current
 * project.
 */
#include "dialogs/login/login_commands.h"

#include "dialogs/login/about_dialog.h"
#include "dialogs/login/change_password_dialog.h"
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/select_repository_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_folder_cache.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/get_options.h"
#include "operations/interactive_session.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "platform/app_folders.h"
#include "resources/command_ids.h"
#include "workspace/blowfish_user_key_store.h"
#include "workspace/client_options.h"
#include "workspace/client_registry_settings.h"
#include "workspace/directory_cache.h"

#include <QAction>
#include <QWidget>

namespace {

const QString kProduct = QString::fromLatin1(AppIdentity::MessageCaption);

int Message(const QString& text, unsigned style)
{
    return CGlobalFunctions::ShowMessageBox(nullptr, text, style, 0);
}

} // namespace

CLoginCommands::CLoginCommands(CMainFrame& frame)
    : m_frame(frame)
{ }

CLoginCommands::~CLoginCommands() = default;

void CLoginCommands::Install()
{
    using namespace CommandId;
    m_frame.SetCommandHandler(Login, [this] { OnLogin(); });
    m_frame.SetCommandHandler(SelectRepository, [this] { OnSelectRepository(); });
    m_frame.SetCommandHandler(ChangePassword, [this] { OnChangePassword(); });
    m_frame.SetCommandHandler(About, [this] { OnAbout(); });
    m_frame.SetCommandHandler(Refresh, [this] { OnRefresh(); });
    m_frame.SetCommandHandler(RefreshFileList, [this] { OnRefresh(); });
    m_frame.SetCommandHandler(ImportBlowfishUserKey, [this] { OnImportBlowfishUserKey(); });
    m_frame.SetGoToServerPathHandler([this](const QString& path) { GoToServerPath(path); });
    m_frame.GetSession().SetPrompter(&m_prompts);
}

void CLoginCommands::OnLogin()
{
    // A demanded password change that the user cancels abandons the login: the Connect dialog
    // opens again and says so, rather than leaving a half-made login behind.
    QString status;
    // Each pass builds a new Connect dialog, and the first pass that returns Done ends the loop.
    // Closing the Connect dialog counts as Done, so the user can always leave this way.
    while (RunLogin(status) == LoginEnd::PasswordChangeRefused) {
        status = PasswordNotChangedText();
        m_frame.WriteOutputLine(status, 0);
    }
}

QString CLoginCommands::PasswordNotChangedText()
{
    return QStringLiteral("The password was not changed, so the login was abandoned. Connect again to "
                          "change it.");
}

// Returns PasswordChangeRefused only when a required password change did not happen. A cancelled
// Connect dialog, an empty repository list and a cancelled repository choice all end as Done.
CLoginCommands::LoginEnd CLoginCommands::RunLogin(const QString& status)
{
    CDialogConnect dialog(m_frame, &m_frame);
    dialog.ShowStatus(status);
    const int ended = dialog.exec();
    m_frame.ScheduleCommandUpdate();
    if (ended != QDialog::Accepted) {
        // While the frame still counts as connected, a cancelled dialog changes neither flag nor
        // caption here. They are cleared only when there is no connection left to describe.
        if (!m_frame.IsConnected()) {
            m_frame.SetConnected(false);
            m_frame.SetLoggedIn(false);
            if (m_frame.GetListFormView() != nullptr)
                m_frame.GetListFormView()->SetWorkingFolderCaption(QString());
        }
        return LoginEnd::Done;
    }
    // The flag is dropped first and set again only after a repository has been chosen, so each
    // early return below leaves the frame logged out.
    m_frame.SetLoggedIn(false);
    if (!dialog.Succeeded() || dialog.WasClosed())
        return LoginEnd::Done;
    m_frame.SetConnected(true);
    m_frame.SetRepositories(dialog.Repositories());
    // With no repository to choose from, the login stops here: the frame is marked connected but
    // not logged in, and StartSession is not run.
    if (dialog.Repositories().empty())
        return LoginEnd::Done;
    m_frame.SetServerName(dialog.ServerName());
    m_frame.SetPortText(dialog.PortText());
    // A refused change takes back the connected flag set above, so the next pass of OnLogin starts
    // from a frame that is not connected.
    if (!HandlePasswordAge()) {
        m_frame.SetConnected(false);
        m_frame.ScheduleCommandUpdate();
        return LoginEnd::PasswordChangeRefused;
    }
    m_frame.SetEncryptionText(dialog.EncryptionText());
    m_frame.SetConnected(true);
    if (RunRepositories())
        m_frame.SetLoggedIn(true);
    // Called even when the repository choice was cancelled: the logged-in flag is then still
    // false, and StartSession shows the not-started state instead of opening a session.
    StartSession();
    return LoginEnd::Done;
}

// The checks go from strict to mild: first login, expired, about to expire. The first two return
// what the change dialog gave, so cancelling it fails the login. The last returns true whatever
// the user answers, since the old password still works.
bool CLoginCommands::HandlePasswordAge()
{
    constexpr unsigned warning = MessageBoxStyle::IconWarning;
    if (m_frame.GetFirstLogin() != 0) {
        Message(QStringLiteral("You must change your password at first login"), warning);
        return RunChangePassword();
    }
    // The cast keeps the low 16 bits, so a value of -1 becomes 65535 days and brings no prompt
    // instead of counting as expired. At 7 days the question below is asked, at 8 it is not.
    const auto days = static_cast<uint16_t>(m_frame.GetPasswordDays());
    if (days == 0) {
        Message(QStringLiteral("Your password has expired. You must change it now."), warning);
        return RunChangePassword();
    }
    if (days <= 7) {
        const int answer
            = Message(QStringLiteral("Your password will expire in %1 days,change it now?").arg(days),
                MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion);
        if (answer == MessageBoxResult::Yes)
            RunChangePassword();
    }
    return true;
}

bool CLoginCommands::RunChangePassword()
{
    CDialogChangePassword dialog(m_frame, &m_frame);
    return dialog.exec() == QDialog::Accepted;
}

// Passing true makes the dialog select the repository on the server, so a result of true means
// that the server accepted it and its name is already on the frame.
bool CLoginCommands::RunRepositories()
{
    CDialogSelectRepository dialog(m_frame, &m_frame);
    dialog.SetRepositories(m_frame.GetRepositories(), true, m_frame.GetRepositoryName());
    return dialog.exec() == QDialog::Accepted;
}

void CLoginCommands::OnSelectRepository()
{
    // Cancelling the choice returns before the flags are touched, so a running session goes on
    // unchanged.
    if (!m_frame.IsConnected() || !RunRepositories())
        return;
    m_frame.ScheduleCommandUpdate();
    m_frame.SetConnected(true);
    m_frame.SetLoggedIn(true);
    StartSession();
}

void CLoginCommands::OnChangePassword()
{
    RunChangePassword();
}

void CLoginCommands::OnAbout()
{
    CDialogAbout dialog(&m_frame);
    dialog.exec();
}

// Returns false only when no temp folder could be found at all. Falling back from the configured
// folder to the system's still counts as success, after a notice to the user.
bool CLoginCommands::ResolveTempFolder(QString& folder)
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    const QString configured = options.GetTempDirectory();
    int usedConfigured = 0;
    if (CGlobalFunctions::GetTempFolder(configured, folder, usedConfigured) == 0) {
        Message(QStringLiteral("The folder ") + folder
                + QStringLiteral(
                    " for temp files is not available. Please set a valid temp folder in options."),
            MessageBoxStyle::IconError);
        return false;
    }
    if (!configured.isEmpty() && usedConfigured == 0) {
        const int answer = Message(QStringLiteral("The folder ") + configured
                + QStringLiteral(" for temp files specified in options is not available.\nThe system uses ")
                + folder + QStringLiteral(" as the temp folder."),
            MessageBoxStyle::IconInformation);
        // Clearing the saved folder makes the configured text empty, so this notice does not come
        // up again at the next session start. With another answer the setting stays as it is.
        if (answer == MessageBoxResult::Ok) {
            options.SetTempDirectory(QString());
            options.Save(status);
        }
    }
    return true;
}

// Needs the server, port, repository and user name on the frame beforehand, because the window
// title and the session settings are both read from there.
void CLoginCommands::StartSession()
{
    if (!m_frame.IsLoggedIn()) {
        m_frame.ShowSessionNotStarted();
        return;
    }
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    m_frame.setWindowTitle(
        QStringLiteral("%1 - %2:%3--%4")
            .arg(kProduct, m_frame.GetServerName(), m_frame.GetPortText(), m_frame.GetRepositoryName()));
    m_frame.SetEncryptionText(m_frame.GetEncryptionText());
    QString tempFolder;
    // When no folder is found the frame keeps the temp folder it had, and that value goes into the
    // session settings below.
    if (ResolveTempFolder(tempFolder))
        m_frame.SetTempFolder(tempFolder);
    if (QAction* delta = m_frame.CommandAction(CommandId::DeltaTransfer))
        delta->setChecked(options.GetDeltaTransfer() != 0);
    m_frame.SetUserNameText(m_frame.GetUserName());
    m_frame.ClearSessionPanes();

    CSessionStartSettings settings;
    settings.tempFolder = m_frame.GetTempFolder();
    settings.checkSocketValid = options.GetCheckSocketValid() != 0;
    settings.deltaTransfer = options.GetDeltaTransfer() != 0;
    settings.connectionType = options.GetConnectionType();
    settings.server = m_frame.GetServerName();
    settings.port = m_frame.GetPortText();
    settings.repository = m_frame.GetRepositoryName();
    settings.user = m_frame.GetUserName();
    int cacheCreated = 0;
    int cancelled = 0;
    QString message;
    const int result = m_frame.GetProgressRunner().StartSession(settings, cacheCreated, cancelled, message);
    // Only the logged-in flag is cleared here. OnSelectRepository checks the connected flag, so
    // another repository can still be tried without a new login.
    if (!OperationSucceeded(result, cancelled)) {
        Message(message, MessageBoxStyle::IconError);
        m_frame.SetLoggedIn(false);
        return;
    }
    ApplySavedFileListSort();
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    const QString current
        = cache.GetCurrentProject().isEmpty() ? QStringLiteral("$/") : cache.GetCurrentProject();
    m_frame.AnnounceSessionStarted(current);
    if (m_frame.GetTreeView() != nullptr)
        m_frame.GetTreeView()->FocusTree();
    // A current project that the cache does not hold is only reported in the Output pane; the
    // session stays started.
    if (cache.ProjectExists(current)) {
        if (m_frame.GetListFormView() != nullptr)
            m_frame.GetListFormView()->SetWorkingFolderCaption(cache.GetWorkingFolder(current));
    } else {
        m_frame.WriteOutputLine(QStringLiteral("%1 not found.").arg(current), 0);
    }
}

// A saved column outside 0 to 9 is ignored, and the list then keeps the sort it has.
void CLoginCommands::ApplySavedFileListSort()
{
    IFileListPane* list = m_frame.GetListFormView();
    if (list == nullptr)
        return;
    CClientRegistrySettings settings(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    settings.LoadSettings(status);
    // Any of the list's ten columns, as the list itself saves them.
    if (settings.m_fileListSortedBy >= 0 && settings.m_fileListSortedBy <= 9)
        list->SetSortState(settings.m_fileListSortedBy, settings.m_sortAscending != 0);
}

void CLoginCommands::OnRefresh()
{
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    const QString project = cache.GetCurrentProject();
    if (project.isEmpty() || !cache.ProjectExists(project)) {
        m_frame.WriteOutputLine(QStringLiteral("File or project not found."), 0);
        return;
    }
    const uint64_t id = cache.GetProjectId(project);
    // Taken before the refresh, because the refresh changes the cache: the pruning at the end
    // needs the ids held earlier to tell which files have gone.
    const std::vector<uint64_t> heldBefore = CachedFileIds(m_frame, project);
    int cancelled = 0;
    QString message;
    const int result
        = m_frame.GetProgressRunner().RefreshProject(project, id, id != 0 ? 1 : 0, cancelled, message);
    // The tree and the list are updated whether or not the refresh succeeded, so they show what
    // the cache holds now.
    if (IProjectTreePane* tree = m_frame.GetTreeView())
        tree->SelectProjectInTree(project);
    if (IFileListPane* list = m_frame.GetListFormView())
        list->Refill();
    // Only a listing the server just gave says which files are gone: after a failed refresh the
    // cache may not hold the project's files at all, and pruning would drop every entry.
    if (OperationSucceeded(result, cancelled))
        PruneFolderCacheEntries(m_frame, project, heldBefore);
}

void CLoginCommands::OnImportBlowfishUserKey()
{
    IFileDialogs* dialogs = m_frame.Services().fileDialogs;
    if (dialogs == nullptr)
        return;
    const QString path = dialogs->GetOpenFileName(&m_frame, QString(), QString(),
        QStringLiteral("Blowfish User Key(*.sek) (*.sek);;All Files(*.*) (*)"));
    // An empty path means that the file choice was cancelled, which ends the command without a
    // message.
    if (path.isEmpty())
        return;
    QString message;
    const bool imported = CBlowfishUserKeyStore(0).ImportUserKeyFile(path, message);
    Message(imported ? QStringLiteral("The Blowfish user key is imported successfully.") : message,
        MessageBoxStyle::IconWarning);
}

// Brings the typed text to the form "$/a/b" before asking the server. For example "/$/src/lib//"
// loses its trailing slashes, then its leading one, and becomes "$/src/lib". Text that does not
// start at the root, such as "src/lib", is ignored without a message.
void CLoginCommands::GoToServerPath(const QString& typed)
{
    if (!m_frame.IsLoggedIn())
        return;
    QString path = typed.trimmed();
    while (path.endsWith(u'/'))
        path.chop(1);
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    path = path.trimmed();
    // The loop above has already cut the root "$/" down to "$", so its slash is put back here;
    // otherwise the check below would reject the root.
    if (path == QStringLiteral("$"))
        path = QStringLiteral("$/");
    if (path.isEmpty() || !path.startsWith(QStringLiteral("$/")))
        return;

    // Asked through the runner, so that the window stays responsive while the server answers.
    int exists = 0;
    int cancelled = 0;
    QString message;
    // The result variables are captured by reference and must live until the call has ended; they
    // do, because Run hands back the call's result before this method goes on.
    const int result = m_frame.GetProgressRunner().Run([&, path](COperationClient& session) {
        return session.ItemExists(path, 0, false, exists, cancelled, message);
    });
    // A failure caused by the user's own cancel is not reported.
    if (result != 0) {
        if (cancelled == 0)
            m_frame.WriteOutputLine(message, 0);
        return;
    }
    if (cancelled != 0)
        return;
    if (exists != 1) {
        Message(QStringLiteral("Cannot find '") + path
                + QStringLiteral("'.Make sure the server path is correct."),
            MessageBoxStyle::IconError);
        return;
    }
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    QStringList chain;
    // Walks from the path up to the root and puts each step in front, so parents are added to the
    // cache before their children: "$/a/b" gives "$/a", then "$/a/b". The root ends the walk and
    // is not added itself.
    for (QString p = path; p != QStringLiteral("$/") && p != QStringLiteral("$");
         p = CGlobalFunctions::GetParentPath(p))
        chain.prepend(p);
    for (const QString& p : chain)
        if (!cache.ProjectExists(p))
            cache.AddProject(CGlobalFunctions::GetParentPath(p), CGlobalFunctions::GetItemName(p));
    cache.SetCurrentProject(path);
    m_frame.AnnounceSessionStarted(path);
}
