// The gallery pages of the main window and the login road's dialogs.
#include "app/gallery/gallery_page.h"
#include "connection/cancelable.h"
#include "connection/certificate_fingerprint.h"
#include "dialogs/login/about_dialog.h"
#include "dialogs/login/change_password_dialog.h"
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/connect_failure_dialog.h"
#include "dialogs/login/select_repository_dialog.h"
#include "dialogs/progress/command_status_dialog.h"
#include "dialogs/structure/new_folder_dialog.h"
#include "dialogs/working_folder/set_working_folder_dialog.h"
#include "mainwindow/command_actions.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/project_tree_view.h"
#include "platform/app_folders.h"
#include "resources/command_ids.h"
#include "workspace/directory_cache.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>

#include <functional>
#include <memory>

namespace {

// Saves a logged-in, connected frame with no tree or list pane installed, showing its status texts
// and output lines. Like the other pages, it fills the window with fixed samples and returns what
// SaveGalleryPicture reports, so no server takes part.
bool MainWindow(const QDir& folder)
{
    // The setup carries plain pointers to the hive and the secrets, so both are declared ahead of
    // the frame: locals are destroyed in reverse order, and the frame goes first.
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CMainFrameSetup setup;
    setup.userHive = &profile.Hive();
    setup.secrets = &secrets;
    CMainFrame frame(std::move(setup));
    frame.resize(1280, 800);
    frame.SetConnected(true);
    frame.SetLoggedIn(true);
    frame.setWindowTitle(QStringLiteral("Vortelian Brimvault Keystead - [Projects on 127.0.0.1:7777]"));
    frame.SetLocationText(QStringLiteral("$/Website/Images"));
    frame.SetUserNameText(QStringLiteral("alice"));
    frame.SetEncryptionText(QStringLiteral("Blowfish encrypted"));
    frame.SetSortText(QStringLiteral("Name"));
    frame.SetFileCountText(12);
    // The reader is in place before the first line is written. Its limit of 500 is far above the
    // five lines that follow.
    frame.GetOutputView()->SetLineLimitReader([] { return 500; });
    frame.WriteOutputLine(QStringLiteral("Connecting to 127.0.0.1:7777..."), 1);
    frame.WriteOutputLine(QStringLiteral("Login succeeded"), 1);
    frame.WriteOutputLine(QStringLiteral("Getting $/Website/Images/logo.png\tversion 7"), 1);
    // The failure passes 0 where the other four lines pass 1, so the picture holds output of both
    // values.
    frame.WriteOutputLine(
        QStringLiteral("Cannot write /home/alice/site/images/logo.png: permission denied"), 0);
    frame.WriteOutputLine(QStringLiteral("Get latest version completed"), 1);
    // Comes after the connected and logged-in flags are set, so that the commands are brought up
    // to date with the final state and not an earlier one.
    frame.UpdateCommands();
    return SaveGalleryPicture(frame, folder, QStringLiteral("main_window"));
}

// The Source menu, logged in with the tree as target, as the menu bar opens it.
bool SourceMenu(const QDir& folder)
{
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CMainFrameSetup setup;
    setup.userHive = &profile.Hive();
    setup.secrets = &secrets;
    CMainFrame frame(std::move(setup));
    frame.SetLoggedIn(true);
    // The handlers do nothing, as the page opens the menu without running a command. They are set
    // before aboutToShow, so whatever answers that signal already finds them.
    for (const int id : {CommandId::CreateProject, CommandId::AddFiles, CommandId::GetLatestVersion,
             CommandId::CheckOut, CommandId::Rename, CommandId::Properties, CommandId::ShowHistory})
        frame.SetCommandHandler(id, [] {});
    // The menu is looked up by its object name, so renaming it in the menu bar means renaming it
    // here.
    QMenu* menu = frame.menuBar()->findChild<QMenu*>(QStringLiteral("sourceMenu"));
    // The menu is never popped up, so the signal Qt would send on opening is sent by hand, letting
    // the slots that prepare the items run.
    emit menu->aboutToShow();
    // Sized only after the signal, since a slot may have changed the items and with them the size
    // the menu needs.
    menu->adjustSize();
    return SaveGalleryPicture(*menu, folder, QStringLiteral("main_menu_source"));
}

// Shows the dialog in the middle of a command although none runs: the status line and the progress
// value are set directly. The session is declared first so that it outlives the dialog built on
// it.
bool CommandStatus(const QDir& folder)
{
    CCancelable session;
    CDialogCommandStatus dialog(session, nullptr);
    dialog.ShowStatusLine(QStringLiteral("Getting $/Website/Images/logo.png..."), 1);
    dialog.ShowProgress(40);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("command_status"));
}

// A frame that no one sees, for the dialogs that read the window's state and settings.
class CGalleryFrame
{
public:
    // The frame is made in the body because the setup must first be given the addresses of the
    // profile and the secrets, which are members already constructed by then.
    CGalleryFrame()
    {
        CMainFrameSetup setup;
        setup.userHive = &m_profile.Hive();
        setup.secrets = &m_secrets;
        m_frame = std::make_unique<CMainFrame>(std::move(setup));
    }
    // The reference is good only while this object lives, so the pages declare it before the
    // dialog that uses it.
    CMainFrame& Frame() { return *m_frame; }

private:
    // The order of the members matters: the frame comes last and is destroyed first, while the
    // hive and the secrets its setup pointed to still exist.
    CGalleryProfile m_profile;
    CGalleryNoSecrets m_secrets;
    std::unique_ptr<CMainFrame> m_frame;
};

// Serves two pages: the dialog with a name and password filled in, and the same dialog with its
// proxy fields filled as well. The fields are found by object name, so those names must match the
// dialog's.
bool ConnectDialog(const QDir& folder, bool proxyShown)
{
    CGalleryFrame frame;
    CDialogConnect dialog(frame.Frame(), nullptr);
    dialog.findChild<QLineEdit*>(QStringLiteral("c1167"))->setText(QStringLiteral("alice"));
    dialog.findChild<QLineEdit*>(QStringLiteral("c1168"))->setText(QStringLiteral("secret"));
    if (proxyShown) {
        // Pressed through click() so that the button's own handler runs, as it would for a user,
        // before the proxy fields are filled.
        dialog.findChild<QPushButton*>(QStringLiteral("c1201"))->click();
        auto* type = dialog.findChild<QComboBox*>(QStringLiteral("c1104"));
        type->setCurrentIndex(2);
        // Setting the index from code does not send activated, which Qt keeps for a user's choice,
        // so it is sent by hand for the slots that listen to it. Index 2 is the third entry.
        emit type->activated(2);
        dialog.findChild<QLineEdit*>(QStringLiteral("c1011"))->setText(QStringLiteral("proxy.example.org"));
        dialog.findChild<QLineEdit*>(QStringLiteral("c1101"))->setText(QStringLiteral("1080"));
        dialog.findChild<QLineEdit*>(QStringLiteral("c1102"))->setText(QStringLiteral("bob"));
        // With the reason the last attempt failed.
        dialog.ShowStatus(QStringLiteral("Error connecting to Socks5 proxy server proxy.example.org:1080"));
    }
    return SaveGalleryPicture(
        dialog, folder, proxyShown ? QStringLiteral("connect_proxy") : QStringLiteral("connect"));
}

bool Repositories(const QDir& folder)
{
    CGalleryFrame frame;
    CDialogSelectRepository dialog(frame.Frame(), nullptr);
    CRepositoryInfoArray repositories(3);
    repositories[0].name = QStringLiteral("Website");
    repositories[1].name = QStringLiteral("Archive");
    repositories[2].name = QStringLiteral("Tools");
    // The name passed is in lower case while the entry is "Website", so the two match only where
    // case is ignored.
    dialog.SetRepositories(repositories, true, QStringLiteral("website"));
    return SaveGalleryPicture(dialog, folder, QStringLiteral("repositories"));
}

bool ChangePassword(const QDir& folder)
{
    CGalleryFrame frame;
    CDialogChangePassword dialog(frame.Frame(), nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("change_password"));
}

bool About(const QDir& folder)
{
    CDialogAbout dialog(nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("about"));
}

bool ConnectFailure(const QDir& folder)
{
    CDlgFaq dialog(nullptr);
    dialog.SetMessage(QStringLiteral("Failed to connect to server 127.0.0.1:7777: Connection refused."), 701);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("connect_failure"));
}

bool ConnectFailureCertificate(const QDir& folder)
{
    // Makes a fingerprint of full length: six characters repeated 16 times are 96, and chopping
    // the last colon leaves 95, which is 32 byte pairs with 31 colons between them, the length of
    // a SHA-256 digest.
    const QString trusted = QStringLiteral("3F:A9:").repeated(16).chopped(1);
    const QString presented = QStringLiteral("C0:7E:").repeated(16).chopped(1);
    CDlgFaq dialog(nullptr);
    dialog.SetMessage(QStringLiteral("The certificate authority of server keystead.example.com:7778 has "
                                     "changed. The connection was refused.\nTrusted so far:\n%1\nPresented "
                                     "now:\n%2")
                          .arg(FingerprintLines(trusted), FingerprintLines(presented)),
        701);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("connect_failure_certificate"));
}

bool SetWorkingFolder(const QDir& folder)
{
    CGalleryFrame frame;
    CDialogSetWorkingFolder dialog(frame.Frame(), QStringLiteral("$/"), nullptr);
    // The file system model lists folders in the background.
    dialog.show();
    QElapsedTimer listing;
    listing.start();
    // One call to processEvents returns as soon as nothing is pending, perhaps before the listing
    // has arrived, so the loop keeps calling it for half a second. Folders that arrive later are
    // not in the picture.
    while (listing.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("set_working_folder"));
}

bool NewFolder(const QDir& folder)
{
    CDialogNewFolder dialog(nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("new_folder"));
}

// Builds the rows of the sample file list from a table, covering files that are current, modified,
// old, missing and unknown.
std::vector<CFileListRow> SampleFileRows()
{
    // A day in ticks of 100 nanoseconds: 86,400 seconds times 10,000,000.
    const uint64_t day = 864'000'000'000ULL;
    const uint64_t base = 133'500'000'000'000'000ULL;
    struct Sample
    {
        const char* name;
        const char* user;
        uint64_t server;
        uint64_t local;
        uint64_t size;
        ELocalStatus status;
        int image;
    };
    // The values fit each status: style.css is old with local version 8 against 9 on the server,
    // and the missing file has local version 0. That file's size exceeds a signed 32-bit number,
    // and its name holds tags, which shows whether names are drawn as plain text.
    const Sample samples[] = {
        {"index.html", "", 12, 12, 18'432, ELocalStatus::Normal, 0},
        {"logo.png", "alice", 7, 7, 1'536, ELocalStatus::Modified, 3},
        {"style.css", "bob...", 9, 8, 4'200, ELocalStatus::Old, 4},
        {"intro <b>video</b>.mp4", "", 2, 0, 3'221'225'472ULL, ELocalStatus::Missing, 0},
        {"notes.txt", "", 1, 0, 100, ELocalStatus::Unknown, 1},
        {"Makefile", "", 3, 3, 2'048, ELocalStatus::Normal, 0},
    };
    std::vector<CFileListRow> rows;
    int i = 0;
    for (const Sample& sample : samples) {
        CFileListRow row;
        row.name = QString::fromUtf8(sample.name);
        row.userText = QString::fromUtf8(sample.user);
        // Only rows with a user get a check-out folder, here logo.png and style.css.
        row.checkOutFolderText = row.userText.isEmpty() ? QString() : QStringLiteral("[BOX]/home/alice/site");
        row.remoteDate = base + day * static_cast<uint64_t>(i);
        // The counter moves on here, after both dates have used it, so a row's two dates are equal
        // and each row is one day later than the row before: the first has the base, the sixth the
        // base plus five days.
        row.checkInDate = base + day * static_cast<uint64_t>(i++);
        row.serverVersion = sample.server;
        row.localVersion = sample.local;
        row.size = sample.size;
        row.status = sample.status;
        row.imageIndex = sample.image;
        rows.push_back(row);
    }
    return rows;
}

// Saves three pictures from one frame: the window with both panes filled, the tree's context menu
// and the pane caption's menu. The location text, the selected project and the list's content all
// name $/Website/Images, so the panes agree.
bool MainWindowWithProjects(const QDir& folder)
{
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CMainFrameSetup setup;
    setup.userHive = &profile.Hive();
    setup.secrets = &secrets;
    CMainFrame frame(std::move(setup));
    frame.resize(1280, 800);
    frame.SetConnected(true);
    frame.SetLoggedIn(true);
    frame.SetLocationText(QStringLiteral("$/Website/Images"));

    CDirectoryCache cache(QStringLiteral("$/"));
    for (const auto& [parent, name] :
        std::vector<std::pair<const char*, const char*>> {{"$/", "Website"}, {"$/", "Tools"},
            {"$/", "Archive"}, {"$/Website", "Images"}, {"$/Website", "Scripts"}, {"$/Tools", "Build"}}) {
        // Parents stand before their children in the table: $/Website is added in the first pass
        // and is the parent in the fourth and fifth.
        cache.AddProject(QString::fromLatin1(parent), QString::fromLatin1(name));
        cache.SetItemsRead(QString::fromLatin1(parent));
    }
    cache.SetWorkingFolder(QStringLiteral("$/Website"), QStringLiteral("/home/alice/site"));
    cache.SetCloaked(QStringLiteral("$/Archive"));
    CProjectTreeServices services;
    services.cache = [&cache] { return &cache; };
    services.loggedIn = [] { return true; };
    // 8421504 is 0x808080, a middle grey, the same whichever end the red byte is on.
    services.textColours = [] { return std::pair {0x000000, 8421504}; };
    auto* tree = new CProjectTreeView(services);
    frame.InstallProjectTreePane(tree);
    tree->SelectProjectInTree(QStringLiteral("$/Website/Images"));

    auto* list = new CListFormView(profile.Hive(), secrets);
    // The reader must be set before Refill below, and it builds its rows afresh on each call.
    list->SetContentReader([] {
        CFileListContent content;
        content.projectPath = QStringLiteral("$/Website/Images");
        content.workingFolder = QStringLiteral("/home/alice/site/Images");
        content.rows = SampleFileRows();
        return content;
    });
    frame.InstallFileListPane(list);
    list->SetWorkingFolderCaption(QStringLiteral("/home/alice/site/Images"));
    list->Refill();
    // Waits until both panes are installed, the project is selected and the list is filled, so the
    // commands reflect the finished window.
    frame.UpdateCommands();
    const std::unique_ptr<QMenu> treeMenu = tree->BuildContextMenu();
    treeMenu->adjustSize();
    // Both menus are held by pointers declared after the frame, so they are deleted before it.
    const std::unique_ptr<QMenu> paneMenu(
        frame.Commands().BuildContextMenu(ResourceId::PaneCaptionMenu, &frame));
    paneMenu->adjustSize();
    // The first picture that fails ends the chain: the ones after it are not saved and the page
    // returns false.
    return SaveGalleryPicture(frame, folder, QStringLiteral("main_window_projects"))
        && SaveGalleryPicture(*treeMenu, folder, QStringLiteral("project_tree_context_menu"))
        && SaveGalleryPicture(*paneMenu, folder, QStringLiteral("pane_caption_context_menu"));
}

// Pairs each page's name with the function that saves it. The table is built during static
// initialisation, so it holds functions and not windows, which need a QApplication first. The two
// connect pages share one function, with the lambdas fixing its flag.
const CGalleryPages mainWindowPages {
    {QStringLiteral("main_window"), MainWindow},
    {QStringLiteral("main_window_projects"), MainWindowWithProjects},
    {QStringLiteral("command_status"), CommandStatus},
    {QStringLiteral("main_menu_source"), SourceMenu},
    {QStringLiteral("connect"), [](const QDir& f) { return ConnectDialog(f, false); }},
    {QStringLiteral("connect_proxy"), [](const QDir& f) { return ConnectDialog(f, true); }},
    {QStringLiteral("connect_failure"), ConnectFailure},
    {QStringLiteral("connect_failure_certificate"), ConnectFailureCertificate},
    {QStringLiteral("repositories"), Repositories},
    {QStringLiteral("change_password"), ChangePassword},
    {QStringLiteral("about"), About},
    {QStringLiteral("set_working_folder"), SetWorkingFolder},
    {QStringLiteral("new_folder"), NewFolder},
};

} // namespace
