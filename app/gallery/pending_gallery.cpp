// The gallery pages of the Pending Checkins pane and the shelve, unshelve and add dialogs.
#include "app/gallery/gallery_page.h"
#include "dialogs/pending/add_files_browser.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "dialogs/pending/shelve_dialogs.h"
#include "dialogs/pending/unshelve_dialog.h"
#include "dialogs/structure/create_project_dialog.h"
#include "foundation/global_functions.h"
#include "mainwindow/check_list_ctrl.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pending_checkins_pane.h"
#include "mainwindow/pending_pane_setup.h"
#include "operations/interactive_session.h"
#include "platform/computer_name.h"
#include "workspace/directory_cache.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <memory>

namespace {

// Draws the pending checkins pane, its context menu and the add, create, delete, shelve and
// unshelve dialogs from made-up records. Dialogs that need a main frame borrow one from this
// class, which is told it is logged in without any login being run here. The frame's setup holds
// addresses of the profile's hive and the secrets, so those members are declared before the frame
// and destroyed after it, and the object has to stay in place while the frame lives. SamplePending
// and SampleShelveset supply fixed rows, with dates made by FileTime.
class CPendingGalleryFrame
{
public:
    CPendingGalleryFrame()
    {
        CMainFrameSetup setup;
        setup.userHive = &m_profile.Hive();
        setup.secrets = &m_secrets;
        m_frame = std::make_unique<CMainFrame>(std::move(setup));
        m_frame->SetLoggedIn(true);
    }
    CMainFrame& Frame() { return *m_frame; }

private:
    CGalleryProfile m_profile;
    CGalleryNoSecrets m_secrets;
    std::unique_ptr<CMainFrame> m_frame;
};

// Turns a day of March 2026 and an hour into a file time, at a quarter past the hour: day 4, hour
// 17 means 17:15 on 4 March. The day has to be 1 to 31 and the hour 0 to 23, or QDate and QTime
// are invalid.
uint64_t FileTime(int day, int hour)
{
    uint64_t time = 0;
    CGlobalFunctions::VariantDateToFileTime(QDateTime(QDate(2026, 3, day), QTime(hour, 15)), time);
    return time;
}

// Builds four records, three checked out on this computer and the last on another machine, so both
// cases are present. ShelveDialog picks records by index, so changing the rows or their order
// changes that picture too.
CPendingCheckinArray SamplePending()
{
    const QString here = GetLocalComputerName();
    const struct
    {
        const char* server;
        const char* local;
        bool elsewhere;
    } rows[] = {
        {"$/Website/index.html", "/home/alice/site/index.html", false},
        {"$/Website/Images/logo.png", "/home/alice/site/Images/logo.png", false},
        {"$/Website/style.css", "/home/alice/site/style.css", false},
        {"$/Tools/build.sh", "/home/alice/laptop-tools/build.sh", true},
    };
    CPendingCheckinArray records;
    uint64_t id = 40;
    for (const auto& row : rows) {
        CPendingCheckin record;
        // Ids run from 41 to 44, and the hour and number1 are derived from them to make the rows
        // differ. The first row has 41 % 5 = 1, giving 10:15, and 41 % 7 = 6, giving number1 = 7;
        // the second has 42 % 7 = 0, giving 1.
        record.itemId = ++id;
        record.serverPath = QString::fromLatin1(row.server);
        record.localPath = QString::fromLatin1(row.local);
        record.checkOutMachine = row.elsewhere ? QStringLiteral("LAPTOP") : here;
        record.date = FileTime(3, 9 + static_cast<int>(id % 5));
        record.number1 = static_cast<int32_t>(id % 7) + 1;
        records.push_back(record);
    }
    return records;
}

// Keeps handling events until the time is up, in slices of at most 50 ms. It has no sign that a
// listing is complete, so it neither returns early nor waits longer for a slow one.
void WaitForListings(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool PendingPane(const QDir& folder)
{
    CPendingSessionView session;
    session.rows = SamplePending();
    session.stamp = 3;
    session.presets
        = {{QStringLiteral("Bug fix"), QStringLiteral("Fixes #")}, {QStringLiteral("Release"), {}}};
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CMainFrameSetup setup;
    setup.userHive = &profile.Hive();
    setup.secrets = &secrets;
    CMainFrame frame(std::move(setup));
    CPendingCheckinsServices services;
    // The callback ignores its argument and returns a copy of the session, which it captures by
    // reference; the session is therefore declared before the pane that uses it.
    services.readSession = [&session](bool) { return std::optional(session); };
    services.computerName = GetLocalComputerName();
    services.icon = [&frame](int commandId) { return PendingCommandIcon(frame, commandId); };
    CPendingCheckins pane(services);
    pane.resize(900, 280);
    // The rows exist only after this refresh, and the selection and check mark below address them
    // by index.
    pane.Refresh(true);
    pane.SetComment(QStringLiteral("Update the landing page"));
    // Selection and check mark are set on different rows, index 1 and index 2, so the picture
    // shows the two states apart.
    pane.List()->topLevelItem(1)->setSelected(true);
    pane.List()->SetChecked(2, false);
    // The commands are brought up to date after the selection and checks have changed and before
    // the menu is built.
    pane.UpdateCommands();
    const std::unique_ptr<QMenu> menu = pane.BuildListMenu();
    menu->adjustSize();
    // One page writes two pictures here; if the pane's picture fails, && skips the menu's.
    return SaveGalleryPicture(pane, folder, QStringLiteral("pending_checkins_pane"))
        && SaveGalleryPicture(*menu, folder, QStringLiteral("pending_checkins_context_menu"));
}

bool AddFileDialog(const QDir& folder)
{
    CDialogAddFile dialog(nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("add_file"));
}

bool AddFolderDialog(const QDir& folder)
{
    CDialogAddFolder dialog(QStringLiteral("$/Website"), QStringLiteral("/home/alice/assets"), true, nullptr);
    // The text box is found by its object name, and findChild gives null when no child matches, so
    // this name must stay in step with the dialog's.
    dialog.findChild<QPlainTextEdit*>(QStringLiteral("c1190"))->setPlainText(QStringLiteral("Artwork"));
    return SaveGalleryPicture(dialog, folder, QStringLiteral("add_folder"));
}

bool AddFileGroupDialog(const QDir& folder)
{
    CDialogAddFileGroup dialog(true, nullptr);
    dialog.findChild<QLineEdit*>(QStringLiteral("c1010"))->setText(QStringLiteral("Web Pages"));
    return SaveGalleryPicture(dialog, folder, QStringLiteral("add_file_group"));
}

bool AddFilesBrowser(const QDir& folder)
{
    // Declared before the frame and the dialog, so the folder is still there while they are
    // destroyed; QTemporaryDir then removes it together with the files.
    QTemporaryDir local;
    for (const char* name :
        {"index.html", "about.html", "style.css", "bvtk.scc", "vssver2.scc", "notes.txt"}) {
        QFile file(local.filePath(QString::fromLatin1(name)));
        // Opening for writing is enough to create an empty file, and the QFile destructor closes
        // it at the end of each pass.
        file.open(QIODevice::WriteOnly);
    }
    CPendingGalleryFrame frame;
    CDirectoryCache& cache = frame.Frame().GetSession().GetDirectoryCache();
    cache.AddProject(QStringLiteral("$/"), QStringLiteral("Website"));
    // notes.txt is both in the cached project and on disk, while the other five names are on disk
    // only, so the dialog meets both cases.
    cache.AddFile(QStringLiteral("$/Website"), QStringLiteral("notes.txt"));
    cache.SetWorkingFolder(QStringLiteral("$/Website"), local.path());
    cache.SetCurrentProject(QStringLiteral("$/Website"));
    CDialogAddFiles dialog(frame.Frame(), QStringLiteral("$/Website"), nullptr);
    dialog.show();
    // No exec() runs here, so events are handled only while this call pumps them. The picture
    // shows what has arrived after 800 ms.
    WaitForListings(800);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("add_files_browser"));
}

bool CreateProjectDialog(const QDir& folder)
{
    CPendingGalleryFrame frame;
    CDialogCreateProject dialog(frame.Frame(), nullptr);
    dialog.findChild<QLineEdit*>(QStringLiteral("c1124"))->setText(QStringLiteral("Images"));
    return SaveGalleryPicture(dialog, folder, QStringLiteral("create_project"));
}

bool DeleteDialog(const QDir& folder)
{
    CDialogDelete dialog({QStringLiteral("index.html"), QStringLiteral("style.css")}, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("delete"));
}

bool ShelveDialog(const QDir& folder)
{
    CPendingGalleryFrame frame;
    CDialogShelve dialog(frame.Frame(), nullptr);
    const CPendingCheckinArray all = SamplePending();
    // The second list leaves out all[1], the logo.png record, so it differs from the full list,
    // and it includes all[3], the one from the other machine.
    dialog.SetRecords(all, {all[0], all[2], all[3]}, QStringLiteral("Half-way through the redesign"));
    dialog.findChild<QLineEdit*>(QStringLiteral("c1010"))->setText(QStringLiteral("redesign"));
    return SaveGalleryPicture(dialog, folder, QStringLiteral("shelve"));
}

CShelvesetRecord SampleShelveset(const char* name, const char* comment, int day)
{
    CShelvesetRecord shelveset;
    // The day doubles as the id, so shelvesets shown together need different days, as 4 and 6 in
    // UnshelveDialog.
    shelveset.shelvesetId = day;
    shelveset.user = QStringLiteral("alice");
    shelveset.name = QString::fromLatin1(name);
    shelveset.comment = QString::fromLatin1(comment);
    shelveset.date = FileTime(day, 17);
    int key = 0;
    for (const char* path : {"$/Website/index.html", "$/Website/Images/logo.png", "$/style.css"}) {
        CShelvedItemRecord file;
        // The key is raised before use, so the three files get value1 1, 2 and 3 and versions 4, 5
        // and 6.
        file.value1 = ++key;
        file.serverPath = QString::fromLatin1(path);
        file.version = 3 + key;
        // 12:15 on the same day, five hours before the shelveset's own 17:15, so the files are
        // older than the shelveset.
        file.modificationTime = FileTime(day, 12);
        shelveset.items.push_back(file);
    }
    return shelveset;
}

bool ShelvesetDetailsDialog(const QDir& folder)
{
    CDialogShelveDetails dialog(SampleShelveset("redesign", "Half-way through the redesign", 4), nullptr);
    // Unchecks one entry so that the picture has both checked and unchecked files.
    dialog.List()->SetChecked(1, false);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("shelveset_details"));
}

bool UnshelveDialog(const QDir& folder)
{
    CPendingGalleryFrame frame;
    CDialogUnshelve dialog(frame.Frame(), nullptr);
    dialog.SetShelvesets(QStringLiteral("alice"),
        {SampleShelveset("redesign", "Half-way through the redesign", 4),
            SampleShelveset("hotfix", "Login page typo", 6)});
    return SaveGalleryPicture(dialog, folder, QStringLiteral("unshelve"));
}

// Pairs each page name with the function that draws it; the functions have to be declared above
// this table.
const CGalleryPages pages {
    {QStringLiteral("pending_checkins_pane"), PendingPane},
    {QStringLiteral("add_file"), AddFileDialog},
    {QStringLiteral("add_folder"), AddFolderDialog},
    {QStringLiteral("add_file_group"), AddFileGroupDialog},
    {QStringLiteral("add_files_browser"), AddFilesBrowser},
    {QStringLiteral("create_project"), CreateProjectDialog},
    {QStringLiteral("delete"), DeleteDialog},
    {QStringLiteral("shelve"), ShelveDialog},
    {QStringLiteral("shelveset_details"), ShelvesetDetailsDialog},
    {QStringLiteral("unshelve"), UnshelveDialog},
};

} // namespace
