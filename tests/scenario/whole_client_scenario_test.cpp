// One user's session with the whole client, in one run: the real main window with every command, the
// loopback server over SSL behind tinyproxy, the desktop keyring of a private D-Bus session, and a
// repository of a few hundred files. Only the user-interface services (message boxes, file dialogs,
// the launcher, help, the Shift key) are stand-ins. After each step the files on disk, the client's
// caches and the server's records are checked; at the end the program is closed and started again on
// the same settings.
#include "tests/scenario/whole_client.h"

#include "dialogs/annotate/annotate_window.h"
#include "dialogs/differences/project_difference_command_ids.h"
#include "dialogs/differences/project_difference_window.h"
#include "dialogs/differences/reconcile_dialog.h"
#include "dialogs/differences/show_differences_dialog.h"
#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/check_out_dialog.h"
#include "dialogs/items/get_dialog.h"
#include "dialogs/kit/comment_box.h"
#include "dialogs/kit/sheet_page.h"
#include "dialogs/labels/label_dialog.h"
#include "dialogs/labels/label_pages.h"
#include "dialogs/labels/label_show_window.h"
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/select_repository_dialog.h"
#include "dialogs/options/option_property_sheet.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "dialogs/pending/shelve_dialogs.h"
#include "dialogs/pending/unshelve_dialog.h"
#include "dialogs/prompts/choice_prompt_dialog.h"
#include "dialogs/structure/branch_dialog.h"
#include "dialogs/structure/merge_branches_dialog.h"
#include "dialogs/structure/new_name_dialog.h"
#include "dialogs/structure/project_picker_tree.h"
#include "dialogs/structure/share_to_dialog.h"
#include "dialogs/working_folder/set_working_folder_dialog.h"
#include "foundation/message_service.h"
#include "mainwindow/check_list_ctrl.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/frame_profile.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/pending_checkins_pane.h"
#include "mainwindow/pending_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "mainwindow/sort_list_ctrl.h"
#include "platform/registry_store.h"
#include "platform/secret_store.h"
#include "resources/command_ids.h"
#include "tests/connection/loopback.h"
#include "tests/connection/proxy_processes.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/server/test_server_fixture.h"
#include "tests/server/wire_codec.h"
#include "tests/support/event_pump.h"
#include "workspace/client_registry_settings.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace dialogdriving;

// The generated project: four sub-projects of 75 files each.
const char* const AtlasFolders[] = {"src", "include", "docs", "tests"};
// Indices run from 1 to 75 in each of the four folders, so the project holds 300 generated files.
// GetLatestVersion checks that count, and three digits of padding are enough for it.
constexpr int FilesPerFolder = 75;
// Has no trailing slash: callers append "/src" and the like to it, and Work() mirrors what follows
// it on disk.
const QString Atlas = QStringLiteral("$/Atlas");
// Written into the proxy's configuration and typed into the login dialog, so both ends use the
// same constants. The BasicAuth line parts user and password with a space, so neither may contain
// one.
const QString ProxyUser = QStringLiteral("alice");
const QString ProxyPassword = QStringLiteral("proxy-s3cret");
// SeedAtlas gives it to admin, FirstLogin types it and StartAgainAndLogIn expects it back. It
// differs from ProxyPassword, so a mix-up of the two remembered secrets would show.
const QString LoginPassword = QStringLiteral("remembered-9");

// Used both to seed the server and to find the files on disk, so the two cannot drift apart. For
// example ("include", 1) gives "include001.h" and ("docs", 5) gives "docs005.txt".
QString AtlasFileName(const char* folder, int index)
{
    // Both src and tests fall through to "cpp".
    const QString extension = QLatin1String(folder) == QLatin1String("include") ? QStringLiteral("h")
        : QLatin1String(folder) == QLatin1String("docs")                        ? QStringLiteral("txt")
                                                                                : QStringLiteral("cpp");
    return QStringLiteral("%1%2.%3").arg(QLatin1String(folder)).arg(index, 3, 10, QChar(u'0')).arg(extension);
}

// The file's own name stands in the body, so a get that put one file's bytes under another file's
// name would fail the comparison.
QByteArray AtlasBody(const QString& name)
{
    return "// " + name.toUtf8() + "\r\nThe body of " + name.toUtf8() + ".\r\n";
}

// engine.cpp's history: each version changes or adds one line, so that annotate credits each line to
// the version that brought it.
const QByteArray EngineV1 = "alpha\r\nbeta\r\n";
const QByteArray EngineV2 = "alpha\r\nbeta\r\ngamma\r\n";
const QByteArray EngineV3 = "alpha\r\nBETA\r\ngamma\r\n";
const QByteArray EngineV4 = "alpha\r\nBETA\r\ngamma\r\ndelta\r\n";

// Runs inside EditRepository before the first login. The later steps count on what it leaves:
// engine.cpp at version 3, the generated files at version 1, an empty $/Release to share into and
// an admin with a known password.
void SeedAtlas(testserver::Repository& repo)
{
    // The clock is set before the items are added and moved on a day before each further version
    // of engine.cpp, so its three versions carry rising dates.
    repo.SetClock(testserver::FileTimeFromUtc(2024, 5, 6, 10, 0));
    repo.AddProject(Atlas, QStringLiteral("admin"), QStringLiteral("The Atlas project"));
    for (const char* folder : AtlasFolders) {
        for (int i = 1; i <= FilesPerFolder; ++i) {
            const QString name = AtlasFileName(folder, i);
            repo.AddFile(Atlas + u'/' + QLatin1String(folder) + u'/' + name, AtlasBody(name));
        }
    }
    // Comes on top of the 75 generated files of src. The returned id addresses the file in the two
    // check ins below.
    const uint64_t engine = repo.AddFile(Atlas + QStringLiteral("/src/engine.cpp"), EngineV1);
    repo.SetClock(testserver::FileTimeFromUtc(2024, 5, 7, 11, 0));
    repo.CheckIn(engine, EngineV2, QStringLiteral("alice"), QStringLiteral("Added gamma"));
    repo.SetClock(testserver::FileTimeFromUtc(2024, 5, 8, 12, 0));
    repo.CheckIn(engine, EngineV3, QStringLiteral("admin"), QStringLiteral("Louder beta"));
    repo.AddProject(QStringLiteral("$/Release"));
    repo.SetClock(0);
    // Taken by reference: a copy would leave the repository's own users unchanged.
    for (auto& user : repo.users) {
        user.passwordDays = 30;
        if (user.name == QStringLiteral("admin"))
            user.password = LoginPassword;
    }
}

// A file that cannot be opened gives a marker instead of an empty array, so a missing file is not
// mistaken for an empty one and fails a comparison with any expected body.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A person's edit comes after the client stamped the file; written within the same second, it would
// look unchanged to a status that compares whole seconds. So an existing file is dated two seconds
// after its old time at the least, once the bytes are in it: a write that reaches the file after the
// date was set would date it anew.
void Write(const QString& path, const QByteArray& bytes)
{
    // Read before the file is opened, because truncating and writing give it a new time. For a
    // file that does not exist yet this is invalid, and the dating step below is skipped.
    const QDateTime before = QFileInfo(path).lastModified();
    // The client leaves files read-only while they are not checked out, so the owner's write bit
    // is added first. For a file still to be created the call changes nothing.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    {
        // This block ends the writing handle's life before the date is set through a second one.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
        ASSERT_TRUE(file.flush()) << path.toStdString();
        file.close();
        // Looked at after close(), so that an error while closing counts too.
        ASSERT_EQ(file.error(), QFileDevice::NoError) << path.toStdString();
    }
    // With an old time of 10:00:00 and a clock at 10:00:01, the file is dated 10:00:02. With the
    // clock at 10:05:00, the present time wins.
    if (before.isValid()) {
        // setFileTime needs an open file. Opening for reading is enough and writes no bytes that
        // could change the time again.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ASSERT_TRUE(file.setFileTime(
            std::max(QDateTime::currentDateTimeUtc(), before.addSecs(2)), QFileDevice::FileModificationTime));
    }
}

// Reads the owner's write bit itself. An access check would answer yes to root even for a
// read-only file. A missing file counts as not writable.
bool IsWritable(const QString& path)
{
    struct stat status
    { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && (status.st_mode & S_IWUSR) != 0;
}

// Runs step on the next modal window of type T that has no meta-object of its own.
template<class T> void OnModal(std::function<void(T&)> step)
{
    // Commands that open a modal dialog return only when it closes, so a step is registered before
    // the command and runs from this timer inside the dialog's own event loop. The application
    // owns the timer, which therefore outlives the function that registered it. Two pending waits
    // for one type could both take the same window, so keep one for each type.
    auto timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
        // A window can be the active modal one before it is on screen. The step then waits for a
        // later tick, so that it drives a dialog the user could see.
        if (window == nullptr || !window->isVisible())
            return;
        // Each registration serves one window. The timer cannot be deleted outright here, because
        // this code runs inside its own timeout signal.
        timer->deleteLater();
        // UnexpectedDialogGuard reads this property to say in its failure message whether a step
        // had already run on the window. It is set before the step, since the step may leave the
        // window open.
        window->setProperty("visited", true);
        step(*window);
    });
    timer->start();
}

// A dialog that no step expects would wait for an answer for ever: after a long while it is closed
// and the test fails with its title and what the program said so far (a step's dialog that stays open
// has most often said why). The operations' own Command Status window is left alone.
class UnexpectedDialogGuard
{
public:
    // The function is called only when a failure is reported, so it may read the state of the
    // program at that moment instead of a text prepared earlier.
    explicit UnexpectedDialogGuard(std::function<std::string()> saidSoFar)
        : m_saidSoFar(std::move(saidSoFar))
    {
        // The timer runs in whichever event loop is active, a modal dialog's included, which is
        // why the guard can act while a command is blocked in one.
        m_timer.setInterval(500);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Check(); });
        m_timer.start();
    }

private:
    // Watches one modal window at a time. The count grows only while the same window stays in
    // front; a change of window, no window, or the operations' status window starts it again from
    // zero.
    void Check()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A nested dialog also restarts the count, and once it closes the outer one is counted
        // afresh. A step with several dialogs therefore has the full time for each.
        if (modal != m_seen || modal == nullptr || qobject_cast<CDialogCommandStatus*>(modal) != nullptr) {
            m_seen = modal;
            m_ticks = 0;
            return;
        }
        // The tick that first sees the window sets the count to zero, and the thirtieth after it
        // goes on: 30 times 500 ms is 15 seconds with the same window in front.
        if (++m_ticks < 30)
            return;
        // A step that ran and left its dialog open differs from a dialog no step was waiting for.
        ADD_FAILURE() << "an unexpected dialog waited for an answer: " << modal->metaObject()->className()
                      << " \"" << modal->windowTitle().toStdString() << "\""
                      << (modal->property("visited").toBool() ? ", still open after its step ran"
                                                              : ", no step took it")
                      << "\n"
                      << m_saidSoFar();
        // Rejecting ends the dialog's exec() with a cancelled result, so the blocked command
        // returns and the test can go on to its own checks. A window that is no QDialog can only
        // be closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    std::function<std::string()> m_saidSoFar;
    QTimer m_timer;
    // Becomes null when the window is destroyed, so another dialog created at the same address is
    // not taken for the one already counted.
    QPointer<QWidget> m_seen;
    // Ticks since m_seen came to the front, not since the guard was built.
    int m_ticks = 0;
};

// Holds the server, the proxy, the settings and the client for one long test. The steps are
// members and not tests of their own because each builds on what the earlier ones left: history
// needs the fourth version of engine.cpp, and reconciling needs the header that unshelving left
// checked out. Moving or dropping a step changes what the later ones find.
class WholeClientScenario : public TestServerFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The environment is set before StartProgram builds the client, so that data and cache
        // folders looked up through these variables lie in the temporary home and not in the
        // user's own.
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        // The service is global, and TearDown must take it away again because m_messages ends with
        // this fixture.
        SetMessageService(&m_messages);
        // Dialog geometry remembered in this process by earlier tests must not reach this one.
        CKVDialog::ForgetRememberedGeometry();
    }

    void TearDown() override
    {
        // The client goes first, while the message service, the proxy and the server it may still
        // use are there. After a failure between CloseProgram and the second start there is no
        // client, and the reset does nothing.
        m_client.reset();
        SetMessageService(nullptr);
        m_proxy.Stop();
        TestServerFixture::TearDown();
    }

    // --- the program

    void StartProgram()
    {
        // The client keeps working with pointers and references to members of this fixture, which
        // must outlive it. The new object is built before the assignment would release an old one,
        // so CloseProgram has to empty m_client first, or two clients would share the settings for
        // a moment.
        m_client = std::make_unique<CWholeClient>(m_userHive, m_machineHive, CSecretStore::Keyring(),
            CUiServices {&m_messages, &m_fileDialogs, &m_launcher, &m_keyboard, &m_help});
        // Set on each start, since the output view belongs to the frame and a second start has a
        // new one.
        Frame().GetOutputView()->SetLineLimitReader([] { return 500; });
    }

    // Usable only between StartProgram and the reset in CloseProgram or TearDown. The accessors
    // below go through it and share that limit, and references taken from them end with the
    // client.
    CMainFrame& Frame() { return m_client->Frame(); }
    CDirectoryCache& Cache() { return Frame().GetSession().GetDirectoryCache(); }
    CListFormView& List() { return *dynamic_cast<CListFormView*>(Frame().GetListFormView()); }
    CProjectTreeView& Tree() { return *dynamic_cast<CProjectTreeView*>(Frame().GetTreeView()); }
    QString Output() { return Frame().GetOutputView()->Control()->toPlainText(); }
    // Maps a path below $/Atlas to its working copy: "src/engine.cpp" becomes
    // work/atlas/src/engine.cpp in the temporary home.
    QString Work(const QString& relative) const { return m_home.filePath("work/atlas/" + relative); }

    // A failed ASSERT leaves only the function it stands in, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE. Without that, a step would run its command on the wrong project.
    void SelectProject(const QString& project)
    {
        Tree().SelectProjectInTree(project);
        ASSERT_EQ(Cache().GetCurrentProject(), project);
        // Target 0 makes commands act on the project, where SelectRows sets 1 for the files of the
        // list. The commands are updated last, when selection and target both stand, because
        // callers go on to ask IsCommandEnabled.
        Frame().SetCommandTarget(0);
        Frame().UpdateCommands();
    }

    // Selects the named rows of the current project's file list and makes the list the command target.
    void SelectRows(const QStringList& names)
    {
        // The list is filled again first, so that the rows searched below belong to the current
        // project and its present files.
        List().Refill();
        QTreeView* view = List().List();
        // Whole rows, from the first column to the last, are gathered and applied in one go.
        // ClearAndSelect drops whatever an earlier step had selected.
        QItemSelection selection;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            if (names.contains(index.data().toString()))
                selection.select(index, view->model()->index(row, view->model()->columnCount() - 1));
        }
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        Frame().SetCommandTarget(1);
        Frame().UpdateCommands();
        // Compares the complete lists, order included. A name the list does not show fails here
        // and not as a puzzling result of the command that follows.
        ASSERT_EQ(List().SelectedNames(), names);
    }

    // The text of the named column in the row of the file, as the list shows it.
    QString ListCell(const QString& name, const QString& header)
    {
        // Refilling on every call lets a caller poll this until a state changes, as
        // CheckOutEditAndCheckIn does while it waits for "Modified".
        List().Refill();
        const QAbstractItemModel& model = *List().List()->model();
        for (int column = 0; column < model.columnCount(); ++column) {
            // The column is found by its title, because columns can be switched on and off in
            // Options and a fixed number could then point at another one.
            if (model.headerData(column, Qt::Horizontal).toString() != header)
                continue;
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.index(row, 0).data().toString() == name)
                    return model.index(row, column).data().toString();
        }
        // Reached when the column or the file is not there. The marker cannot be confused with a
        // cell that is merely empty.
        return QStringLiteral("<no cell>");
    }

    // The file names the Pending Checkins pane lists, once it shows what the server says.
    QStringList PendingNames(const QStringList& expected)
    {
        // Looks the pane up again at each poll. Without a pane the result is an empty list, so
        // ShelveAndUnshelve shows the pane before it relies on these names.
        const auto names = [&] {
            QStringList shown;
            if (CPendingCheckins* pane = FindPendingCheckinsPane(Frame()))
                for (int row = 0; row < pane->List()->topLevelItemCount(); ++row)
                    shown << pane->List()->topLevelItem(row)->text(0);
            return shown;
        };
        // The result of the wait is not checked here. When the minute runs out, the caller
        // compares the names then shown, and its failure message prints them.
        PumpUntil([&] { return names() == expected; }, std::chrono::minutes(1));
        return names();
    }

    QStringList ListHeaders()
    {
        List().Refill();
        QStringList headers;
        const QAbstractItemModel& model = *List().List()->model();
        for (int column = 0; column < model.columnCount(); ++column)
            headers << model.headerData(column, Qt::Horizontal).toString();
        return headers;
    }

    // --- the server's side

    template<class F> auto OnServer(F read)
    {
        // The value takes the type that read returns, which must be default-constructible and
        // assignable. Return copies: pointers into the repository are meant to be used inside the
        // callback only.
        decltype(read(std::declval<testserver::Repository&>())) value {};
        Server().EditRepository([&](testserver::Repository& repo) { value = read(repo); });
        return value;
    }

    QByteArray ServerBody(const QString& path)
    {
        return OnServer([&](testserver::Repository& repo) {
            // An unknown path gives the same marker as Read(), so it cannot pass for a file with
            // an empty body.
            const testserver::RepoItem* item = repo.FindPath(path);
            return item != nullptr ? item->Latest().body : QByteArray("<missing>");
        });
    }

    // Zero stands for an unknown path. For engine.cpp the count is 3 after seeding and 4 after the
    // client's check in.
    size_t ServerVersions(const QString& path)
    {
        return OnServer([&](testserver::Repository& repo) {
            const testserver::RepoItem* item = repo.FindPath(path);
            return item != nullptr ? item->versions.size() : size_t(0);
        });
    }

    // Empty both when nobody has the file checked out and when the path is unknown, so a check for
    // "no user" is best joined by one that the file is there, such as ServerBody.
    QString ServerCheckOutUser(const QString& path)
    {
        return OnServer([&](testserver::Repository& repo) {
            const testserver::RepoItem* item = repo.FindPath(path);
            const testserver::CheckOutRecord* record = item != nullptr ? repo.CheckOutOf(item->id) : nullptr;
            return record != nullptr ? record->user : QString();
        });
    }

    // The version the folder's "bvtk.scc" records for the file's working copy (0: no entry).
    uint64_t LocalVersionInFolderCache(const QString& folder, const QString& serverPath)
    {
        // A fresh object loads the file from disk, so the answer is what the client really saved
        // and not what it holds in memory. Only the item id that finds the entry comes from the
        // client's cache.
        CSccCacheFile scc;
        scc.SetFolder(folder, false);
        QString message;
        if (!scc.Load(message))
            return 0;
        return scc.GetEntry(Cache().GetFileByPath(serverPath).itemId).localVersion;
    }

    // --- the steps of the day

    void StartProxy()
    {
        ASSERT_TRUE(m_proxy.Available(QStringLiteral("tinyproxy"))) << "scripts/setup installs tinyproxy";
        // Kept in a member because FirstLogin types the same port into the connect dialog.
        m_proxyPort = loopback::UnusedPort();
        m_proxyLog = m_proxy.Folder() + QStringLiteral("/tinyproxy.log");
        // With BasicAuth the proxy turns away requests without these credentials, so a login that
        // gets through shows that the client sent them. LogLevel Connect keeps the connection
        // lines that RelayedConnections counts, and Listen binds the proxy to the loopback
        // address.
        const QString config = m_proxy.WriteConfig(QStringLiteral("tinyproxy.conf"),
            "Port " + QByteArray::number(m_proxyPort)
                + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 32\nBasicAuth " + ProxyUser.toUtf8() + " "
                + ProxyPassword.toUtf8() + "\nLogLevel Connect\nLogFile \"" + m_proxyLog.toUtf8()
                + "\"\nPidFile \"" + m_proxy.Folder().toUtf8() + "/tinyproxy.pid\"\n");
        // The -d option keeps tinyproxy in the foreground, so that the started process is the
        // proxy itself and can be stopped in TearDown.
        ASSERT_TRUE(m_proxy.Start(QStringLiteral("tinyproxy"), {"-d", "-c", config}, m_proxyPort))
            << m_proxy.Output().constData();
    }

    // How many connections the proxy relayed to the server so far.
    int RelayedConnections()
    {
        const QByteArray log = Read(m_proxyLog);
        return int(log.count("CONNECT")) == 0 ? 0
                                              : int(log.count(":" + QByteArray::number(Port()) + " HTTP/"));
    }

    // The first login: the server, the proxy and the password typed in, the password remembered, the
    // server's certificate authority accepted.
    void FirstLogin()
    {
        // Both dialog steps and the answer to the message box are laid out before the Login
        // command, which does not return until they have been dealt with.
        OnDialog<CDialogConnect>([&](CDialogConnect& d) {
            Click(d, 1201);
            auto* type = Control<QComboBox>(d, 1104);
            type->setCurrentIndex(3);
            // setCurrentIndex does not emit activated(), which Qt keeps for a choice made by the
            // user. It is emitted by hand so that the dialog reacts as it would to a person.
            emit type->activated(3);
            Type(d, 1011, QStringLiteral("127.0.0.1"));
            Type(d, 1101, QString::number(m_proxyPort));
            Type(d, 1102, ProxyUser);
            Type(d, 1103, ProxyPassword);
            // These boxes are editable and the first start has no recent server to pick, so the
            // text is typed in.
            Control<QComboBox>(d, 1163)->setEditText(QStringLiteral("127.0.0.1"));
            Control<QComboBox>(d, 1132)->setEditText(QString::number(Port()));
            Type(d, 1167, QStringLiteral("admin"));
            Type(d, 1168, LoginPassword);
            Control<QCheckBox>(d, 1483)->setChecked(true);
            Click(d, 1164);
            // The first click may already have closed the dialog. The second is made only if it is
            // still open.
            if (d.isVisible())
                Click(d, 1135);
        });
        OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1134); });
        // One answer for the one question expected. The check on m_messages.texts below fails if
        // the login asked nothing or asked more.
        m_messages.answers = {MessageBoxResult::Yes};
        Frame().ExecuteCommand(CommandId::Login);
        // Fatal, because none of the later steps can work without a session.
        ASSERT_TRUE(Frame().IsLoggedIn()) << Output().toStdString();
        ASSERT_EQ(m_messages.texts.size(), 1) << m_messages.texts.join('|').toStdString();
        EXPECT_TRUE(m_messages.texts[0].contains(QStringLiteral("SHA-256"))) << "the authority was shown";
        // Cleared so that SetWorkingFolder can compare its own message exactly.
        m_messages.texts.clear();

        EXPECT_EQ(Frame().GetEncryptionText(), QStringLiteral("SSL encrypted"));
        EXPECT_EQ(Frame().windowTitle(),
            QStringLiteral("Vortelian Brimvault Keystead - 127.0.0.1:%1--Sample").arg(Port()));
        EXPECT_GE(RelayedConnections(), 1) << Read(m_proxyLog).constData();
        EXPECT_TRUE(Cache().ProjectExists(Atlas));
        EXPECT_TRUE(QFileInfo::exists(Cache().GetCacheFilePath())) << "the connection's cache file";
        // Neither password is in the settings file: both live in the keyring.
        const QByteArray settings = Read(m_userHive.FilePath());
        // Shows that the settings were really written and read. Without it, the two checks for
        // absent passwords would also pass on a missing file.
        EXPECT_TRUE(settings.contains("127.0.0.1"));
        EXPECT_FALSE(settings.contains(LoginPassword.toUtf8()));
        EXPECT_FALSE(settings.contains(ProxyPassword.toUtf8()));
    }

    void SetWorkingFolder()
    {
        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas));
        const QString folder = m_home.filePath("work/atlas");
        OnDialog<CDialogSetWorkingFolder>([&](CDialogSetWorkingFolder& d) {
            Type(d, 1172, folder);
            Click(d, 1273);
        });
        // Answers the question about creating the folder, which does not exist at this point.
        m_messages.answers = {MessageBoxResult::Yes};
        Frame().ExecuteCommand(CommandId::SetWorkingFolder);
        EXPECT_EQ(m_messages.texts,
            QStringList {QStringLiteral("The folder %1 does not exist,create it?").arg(folder)});
        // The last time the texts are cleared. From here to the end the steps expect no message
        // box, and StartAgainAndLogIn checks that the list is still empty.
        m_messages.texts.clear();
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(Cache().GetWorkingFolder(Atlas), folder);
        // No folder was set for src itself: its working folder follows from the one of the parent
        // project.
        EXPECT_EQ(Cache().GetWorkingFolder(Atlas + QStringLiteral("/src")), Work("src"));
    }

    void GetLatestVersion()
    {
        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas));
        // Taken after the login, so that only connections opened for this get can raise the count.
        const int relayedBefore = RelayedConnections();
        OnDialog<CDialogGet>([](CDialogGet& d) {
            // Recursive, so that the sub-projects' files come too.
            Control<QCheckBox>(d, 1043)->setChecked(true);
            Click(d, 1134);
        });
        Frame().ExecuteCommand(CommandId::GetLatestVersion);
        // Counting the good files gives one failure with a number instead of up to 300 messages. A
        // file counts only if its bytes are right and it was left read-only.
        int files = 0;
        for (const char* folder : AtlasFolders) {
            for (int i = 1; i <= FilesPerFolder; ++i) {
                const QString name = AtlasFileName(folder, i);
                const QString path = Work(QLatin1String(folder) + u'/' + name);
                files += Read(path) == AtlasBody(name) && !IsWritable(path) ? 1 : 0;
            }
        }
        EXPECT_EQ(files, 4 * FilesPerFolder) << Output().toStdString();
        // The newest seeded text, not the first one. The check on the folder cache below expects
        // the matching version number 3.
        EXPECT_EQ(Read(Work("src/engine.cpp")), EngineV3);
        EXPECT_EQ(LocalVersionInFolderCache(Work("src"), Atlas + "/src/engine.cpp"), 3u);
        EXPECT_GT(RelayedConnections(), relayedBefore) << "the transfer connections went through the proxy";
        const auto handshakes = Server().Handshakes();
        EXPECT_TRUE(std::any_of(handshakes.begin(), handshakes.end(),
            [](const testserver::HandshakeRecord& h) { return h.kind == Protocol::TransferConnection; }))
            << "three hundred files travel on transfer connections";
        // The status is read through the list, which shows the files of the current project only,
        // so src has to be selected first.
        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas + QStringLiteral("/src")));
        EXPECT_EQ(ListCell(QStringLiteral("engine.cpp"), QStringLiteral("Status")), QStringLiteral("Normal"));
    }

    void CheckOutEditAndCheckIn()
    {
        const QString engine = Atlas + QStringLiteral("/src/engine.cpp");
        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas + QStringLiteral("/src")));
        // Also makes the list the command target, so the check out concerns this file and not the
        // whole project.
        ASSERT_NO_FATAL_FAILURE(SelectRows({QStringLiteral("engine.cpp")}));
        ASSERT_TRUE(Frame().IsCommandEnabled(CommandId::CheckOut));
        OnDialog<CDialogCheckOut>([](CDialogCheckOut& d) { Click(d, 1134); });
        Frame().ExecuteCommand(CommandId::CheckOut);
        // The check out is looked at from three sides: the write bit on disk, the server's record
        // and the client's cache.
        EXPECT_TRUE(IsWritable(Work("src/engine.cpp")));
        EXPECT_EQ(ServerCheckOutUser(engine), QStringLiteral("admin"));
        EXPECT_TRUE(Cache().GetFileByPath(engine).CheckOutUsers().contains(QStringLiteral("admin")));

        // Write() dates the file at least two seconds after its old time, which the "Modified"
        // status awaited below depends on.
        ASSERT_NO_FATAL_FAILURE(Write(Work("src/engine.cpp"), EngineV4));
        // The list reads the file's state once the check out's work behind it has ended.
        EXPECT_TRUE(PumpUntil([&] {
            return ListCell(QStringLiteral("engine.cpp"), QStringLiteral("Status"))
                == QStringLiteral("Modified");
        })) << ListCell(QStringLiteral("engine.cpp"), QStringLiteral("Status")).toStdString();
        // Selected again, because every ListCell call during the wait refilled the list.
        ASSERT_NO_FATAL_FAILURE(SelectRows({QStringLiteral("engine.cpp")}));
        OnDialog<CDialogCheckIn>([](CDialogCheckIn& d) {
            Control<QPlainTextEdit>(d, 1157)->setPlainText(QStringLiteral("Added delta"));
            Click(d, 1134);
        });
        Frame().ExecuteCommand(CommandId::CheckIn);
        // Three seeded versions and this check in make four. The same number must then stand in
        // the cache and in the folder's own record, or a later status would call the file out of
        // date.
        EXPECT_EQ(ServerVersions(engine), 4u);
        EXPECT_EQ(ServerBody(engine), EngineV4);
        EXPECT_TRUE(ServerCheckOutUser(engine).isEmpty());
        EXPECT_FALSE(IsWritable(Work("src/engine.cpp")));
        EXPECT_TRUE(Cache().GetFileByPath(engine).CheckOutUsers().isEmpty());
        EXPECT_EQ(Cache().GetFileByPath(engine).serverVersion, 4u);
        EXPECT_EQ(LocalVersionInFolderCache(Work("src"), engine), 4u);
    }

    // Relies on the check in before it: src is still the current project and engine.cpp now has
    // four versions.
    void HistoryAndAnnotate()
    {
        ASSERT_NO_FATAL_FAILURE(SelectRows({QStringLiteral("engine.cpp")}));
        OnDialog<CPropertySheetHistoryOption>([](CPropertySheetHistoryOption& sheet) { Click(sheet, 1); });
        Frame().ExecuteCommand(CommandId::ShowHistory);
        // The history window is not modal and stays open on purpose, since CloseProgram checks
        // that it goes away with the frame.
        ASSERT_EQ(CDialogHistory::OpenWindows().size(), 1u);
        CDialogHistory& history = *CDialogHistory::OpenWindows().front();
        EXPECT_EQ(history.windowTitle(), QStringLiteral("History of $/Atlas/src/engine.cpp"));
        EXPECT_EQ(history.ItemCountText(), QStringLiteral("History: 4 items"));
        EXPECT_EQ(history.List()->topLevelItem(0)->text(3), QStringLiteral("4")) << "newest first";

        // Annotate credits each line to the version that brought it.
        ASSERT_NO_FATAL_FAILURE(SelectRows({QStringLiteral("engine.cpp")}));
        std::map<int64_t, uint64_t> lineVersions;
        // The dialog's data is copied into the map while the dialog is open, as it is gone once
        // the command returns. Both ends of a block's line range belong to it.
        OnDialog<CDialogBlame>([&](CDialogBlame& d) {
            for (const CAnnotateBlock& block : d.Data().blocks)
                for (int64_t line = block.firstLineNumber; line <= block.lastLineNumber; ++line)
                    lineVersions[line] = block.entry.version;
            d.reject();
        });
        Frame().ExecuteCommand(CommandId::Annotate);
        // (The empty line after the last line end is credited as well; only the text's lines count here.)
        lineVersions.erase(lineVersions.upper_bound(4), lineVersions.end());
        const std::map<int64_t, uint64_t> expected {{1, 1}, {2, 3}, {3, 2}, {4, 4}};
        EXPECT_EQ(lineVersions, expected);
    }

    void LabelTheProject()
    {
        // The project itself must be the target. The check on the server compares the label's item
        // with the id of $/Atlas, so a label set on a single file would not count.
        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas));
        OnDialog<CDialogLabel>([](CDialogLabel& d) {
            Type(d, 1128, QStringLiteral("Atlas 1.0"));
            Click(d, 1273);
        });
        Frame().ExecuteCommand(CommandId::Label);
        const bool labelled = OnServer([](testserver::Repository& repo) {
            const uint64_t atlas = repo.FindPath(Atlas)->id;
            return std::any_of(repo.labels.begin(), repo.labels.end(), [&](const testserver::LabelRecord& l) {
                return l.name == QStringLiteral("Atlas 1.0") && l.itemId == atlas;
            });
        });
        EXPECT_TRUE(labelled) << Output().toStdString();

        // A file of the project shows the label it inherits.
        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas + QStringLiteral("/src")));
        ASSERT_NO_FATAL_FAILURE(SelectRows({QStringLiteral("engine.cpp")}));
        Frame().ExecuteCommand(CommandId::ShowLabels);
        ASSERT_EQ(CDialogShowLabels::WindowCount(), 1u);
        CDialogShowLabels* labels = nullptr;
        // The window is found among the application's top-level widgets, and hidden ones are
        // passed over. The count checked before makes sure that there is only one to find.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<CDialogShowLabels*>(widget);
                window != nullptr && window->isVisible())
                labels = window;
        ASSERT_NE(labels, nullptr);
        const QAbstractItemModel& rows = labels->LabelsPage()->List()->Model();
        // engine.cpp has no label of its own, so the single row is the project's label, and its
        // second column names the project that carries it.
        ASSERT_EQ(rows.rowCount(), 1);
        EXPECT_EQ(rows.index(0, 0).data().toString(), QStringLiteral("Atlas 1.0"));
        EXPECT_EQ(rows.index(0, 1).data().toString(), Atlas);
    }

    // Shares the docs project into $/Release, then branches the shared copies there off on their own.
    void ShareAndBranch()
    {
        // One file stands for the whole shared project; MergeBranches goes on with the same file.
        const QString shared = QStringLiteral("$/Release/docs/docs001.txt");
        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas + QStringLiteral("/docs")));
        ASSERT_TRUE(Frame().IsCommandEnabled(CommandId::ShareTo));
        // The step for the name dialog is registered inside the outer one, just before the click
        // that brings that dialog up.
        OnDialog<CDialogShareTo>([](CDialogShareTo& d) {
            ASSERT_TRUE(d.findChild<CProjectPickerTree*>()->SelectPath(QStringLiteral("$/Release")));
            OnDialog<CDialogNewName>([](CDialogNewName& name) {
                Type(name, 1171, QStringLiteral("docs"));
                Click(name, 1);
            });
            Click(d, 1033);
        });
        Frame().ExecuteCommand(CommandId::ShareTo);
        // Reads both share groups anew at each call, so the same function serves before and after
        // the branch. If either file is missing it gives 0 and 1: the zero fails the first check
        // and the unequal pair cannot pass for shared.
        const auto groups = [&] {
            return OnServer([&](testserver::Repository& repo) {
                const testserver::RepoItem* copy = repo.FindPath(shared);
                const testserver::RepoItem* source = repo.FindPath(Atlas + "/docs/docs001.txt");
                return copy != nullptr && source != nullptr
                    ? std::make_pair(copy->shareGroup, source->shareGroup)
                    : std::make_pair(uint64_t(0), uint64_t(1));
            });
        };
        ASSERT_NE(groups().first, 0u) << Output().toStdString();
        EXPECT_EQ(groups().first, groups().second) << "shared";
        ASSERT_TRUE(Cache().ProjectExists(QStringLiteral("$/Release/docs"))) << "the tree shows the share";

        // The branch starts from the shared copy, not from the source, and is applied to the whole
        // docs project.
        ASSERT_NO_FATAL_FAILURE(SelectProject(QStringLiteral("$/Release/docs")));
        ASSERT_TRUE(Frame().IsCommandEnabled(CommandId::Branch));
        OnDialog<CDialogBranch>([](CDialogBranch& d) {
            d.findChild<CCommentBox*>()->setPlainText(QStringLiteral("Release line"));
            Click(d, 1134);
        });
        Frame().ExecuteCommand(CommandId::Branch);
        // Separate groups are what lets MergeBranches give the two files different texts: a shared
        // file has one content for both places.
        EXPECT_NE(groups().first, groups().second) << "branched off: " << Output().toStdString();
    }

    // Both lines of a branched file move on; the release line's change is merged into the working copy
    // by the merge program set in Options, and the merged text is checked in.
    void MergeBranches()
    {
        const QString atlasDoc = Atlas + QStringLiteral("/docs/docs001.txt");
        const QString releaseDoc = QStringLiteral("$/Release/docs/docs001.txt");
        const QString local = Work("docs/docs001.txt");
        // Made directly in the repository as another user's check ins, so the client's working
        // copy is still at version 1 when the merge starts.
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.CheckIn(repo.FindPath(atlasDoc)->id, "Atlas side.\r\n", QStringLiteral("alice"));
            repo.CheckIn(repo.FindPath(releaseDoc)->id, "Release side.\r\n", QStringLiteral("alice"));
        });
        // Must come before the command, which runs whatever program the options name.
        ASSERT_NO_FATAL_FAILURE(UseRecordingMergeProgram());

        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas + QStringLiteral("/docs")));
        ASSERT_NO_FATAL_FAILURE(SelectRows({QStringLiteral("docs001.txt")}));
        ASSERT_TRUE(Frame().IsCommandEnabled(CommandId::MergeBranches));
        QStringList branches;
        OnDialog<CDialogMergeBranches>([&](CDialogMergeBranches& d) {
            auto* tree = Control<QTreeWidget>(d, 1031);
            for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
                branches << (*it)->text(0);
            // The second row is $/Release/docs, as the list of rows checked below confirms. Row 0
            // is the Atlas line itself.
            d.SelectRow(1);
            Click(d, 1303);
            if (d.isVisible())
                d.reject(); // a failed merge leaves the dialog open
        });
        Frame().ExecuteCommand(CommandId::MergeBranches);
        // Each line went from version 1, where they parted, to version 2 with the check in made
        // above.
        EXPECT_EQ(branches.join(u'|').toStdString(), "$/Atlas/docs  1->2|$/Release/docs  1->2")
            << Output().toStdString();

        // The merge program got the base, the release line's latest and the working copy brought up to
        // the Atlas line's latest; it merged into a copy, which then replaced the working copy, checked
        // out to the user.
        const QStringList record = QString::fromUtf8(Read(MergeRecord())).split(u'\n');
        // Entries 0 to 3 are the arguments (base, theirs, yours, result) and the contents of the
        // three inputs follow. This guards the indexing below.
        ASSERT_GE(record.size(), 7) << record.join(u'|').toStdString();
        EXPECT_EQ(record[2], local);
        EXPECT_NE(record[3], local);
        EXPECT_FALSE(QFileInfo::exists(record[3])) << "the merged copy is removed";
        // From entry 4 on come the two lines of the seeded body, then the other branch's line,
        // then the working copy's. Carriage returns are removed on both sides because the record
        // was split at line feeds only.
        EXPECT_EQ(record.mid(4).join(u'\n').remove(u'\r'),
            QString::fromUtf8(AtlasBody(QStringLiteral("docs001.txt"))).remove(u'\r')
                + QStringLiteral("Release side.\nAtlas side.\n"));
        EXPECT_FALSE(QFileInfo::exists(record[0])) << "the fetched base is removed";
        EXPECT_FALSE(QFileInfo::exists(record[1])) << "the fetched other branch is removed";
        // The script joins the second and third inputs, so the release text comes first. This
        // order shows that the script's result was taken over and not one of its inputs.
        EXPECT_EQ(Read(local), "Release side.\r\nAtlas side.\r\n");
        EXPECT_EQ(ServerCheckOutUser(atlasDoc), QStringLiteral("admin"));
        // The merge changes only the working copy. The server still has the text from before until
        // the check in below.
        EXPECT_EQ(ServerBody(atlasDoc), "Atlas side.\r\n");
        EXPECT_EQ(ServerBody(releaseDoc), "Release side.\r\n");

        ASSERT_NO_FATAL_FAILURE(SelectRows({QStringLiteral("docs001.txt")}));
        OnDialog<CDialogCheckIn>([](CDialogCheckIn& d) {
            Control<QPlainTextEdit>(d, 1157)->setPlainText(QStringLiteral("Merged the release line"));
            Click(d, 1134);
        });
        Frame().ExecuteCommand(CommandId::CheckIn);
        EXPECT_EQ(ServerBody(atlasDoc), "Release side.\r\nAtlas side.\r\n");
        EXPECT_TRUE(ServerCheckOutUser(atlasDoc).isEmpty());
        EXPECT_EQ(ServerBody(releaseDoc), "Release side.\r\n") << "the release line keeps its text";
        EXPECT_FALSE(IsWritable(local));
    }

    // A stand-in merge program, set on the Options sheet: it records its arguments and its three inputs
    // and writes a result that keeps the change of each side: the other branch's text, then the
    // working copy's.
    void UseRecordingMergeProgram()
    {
        const QString program = m_home.filePath(QStringLiteral("merge-tool"));
        // The script writes its arguments, one to a line, and the three inputs to the record, then
        // the second and third input to the fourth argument. QString::arg replaces only a percent
        // sign followed by a number, so printf's %s stays as it is.
        ASSERT_NO_FATAL_FAILURE(Write(program,
            QStringLiteral("#!/bin/sh\n{ printf '%s\\n' \"$@\"; cat \"$1\" \"$2\" \"$3\"; } > '%1'\n"
                           "cat \"$2\" \"$3\" > \"$4\"\n")
                .arg(MergeRecord())
                .toUtf8()));
        // Write() leaves a plain file, and the client could not start the script without the
        // execute bit.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        OnDialog<COptionPropertySheet>([&](COptionPropertySheet& sheet) {
            // The page is brought to the front before its controls are filled, and PressOk then
            // accepts the sheet as a whole.
            sheet.SetActivePage(4);
            Type(*sheet.Page(4), 1109, program);
            Type(
                *sheet.Page(4), 1102, QStringLiteral("%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%"));
            sheet.PressOk();
        });
        Frame().ExecuteCommand(CommandId::Options);
    }
    // Shared by the script, which writes this path, and MergeBranches, which reads it.
    QString MergeRecord() const { return m_home.filePath(QStringLiteral("merge-record")); }

    // Shelves a change without keeping it locally, then unshelves it back into the working folder.
    void ShelveAndUnshelve()
    {
        const QString header = Atlas + QStringLiteral("/include/include001.h");
        const QString local = Work("include/include001.h");
        // The pane has to exist before PendingNames can read it.
        Frame().ShowPane(PaneId::PendingCheckins);
        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas + QStringLiteral("/include")));
        ASSERT_NO_FATAL_FAILURE(SelectRows({QStringLiteral("include001.h")}));
        OnDialog<CDialogCheckOut>([](CDialogCheckOut& d) { Click(d, 1134); });
        Frame().ExecuteCommand(CommandId::CheckOut);
        ASSERT_EQ(ServerCheckOutUser(header), QStringLiteral("admin"));
        EXPECT_EQ(
            PendingNames({QStringLiteral("include001.h")}), QStringList {QStringLiteral("include001.h")});
        // This text is followed through the rest of the step and the next: onto the shelf, back
        // into the folder, and to the server when CompareAndReconcile checks it in.
        ASSERT_NO_FATAL_FAILURE(Write(local, "#pragma once // shelved\r\n"));

        ASSERT_NO_FATAL_FAILURE(SelectRows({QStringLiteral("include001.h")}));
        OnDialog<CDialogShelve>([](CDialogShelve& d) {
            Type(d, 1010, QStringLiteral("header work"));
            Control<QCheckBox>(d, 1263)->setChecked(false);
            Click(d, 1);
        });
        // Not keeping the change locally undoes the check out, which asks about the changed file.
        bool undoAsked = false;
        // Registered before the command like the other dialogs. The flag shows that the question
        // really came up, since an unanswered registration alone would not fail the test.
        OnDialog<CDialogUndoCheckoutChangedFile>([&](CDialogUndoCheckoutChangedFile& d) {
            undoAsked = true;
            // The change is on the shelf: the user chooses to undo (keeping the changes is preselected).
            Control<QAbstractButton>(d, 1137)->click();
            Click(d, 1134);
        });
        Frame().ExecuteCommand(CommandId::ShelvePendingCheckins);
        // Matches user, name and a single item, so a shelveset that took in further files would
        // give the marker and fail.
        const QByteArray shelved = OnServer([](testserver::Repository& repo) {
            for (const testserver::ShelvesetRecord& s : repo.shelvesets)
                if (s.user == QStringLiteral("admin") && s.name == QStringLiteral("header work")
                    && s.items.size() == 1)
                    return s.items[0].body;
            return QByteArray("<none>");
        });
        EXPECT_EQ(shelved, "#pragma once // shelved\r\n");
        EXPECT_TRUE(undoAsked);
        // The seeded text is back, which shows that the check out was undone and the edit went
        // away with it.
        EXPECT_EQ(Read(local), AtlasBody(QStringLiteral("include001.h"))) << "not preserved locally";
        EXPECT_TRUE(ServerCheckOutUser(header).isEmpty());
        EXPECT_FALSE(IsWritable(local));
        EXPECT_TRUE(PendingNames({}).isEmpty());

        ASSERT_NO_FATAL_FAILURE(SelectRows({QStringLiteral("include001.h")}));
        // Sets the selection of every row, so a row the dialog had selected by itself is
        // deselected unless it is the wanted one.
        OnDialog<CDialogUnshelve>([](CDialogUnshelve& d) {
            for (int row = 0; row < d.List()->topLevelItemCount(); ++row)
                d.List()->topLevelItem(row)->setSelected(
                    d.List()->topLevelItem(row)->text(0) == QStringLiteral("header work"));
            Click(d, 1);
        });
        Frame().ExecuteCommand(CommandId::UnshelvePendingCheckins);
        EXPECT_EQ(Read(local), "#pragma once // shelved\r\n");
        // Left this way for CompareAndReconcile, which needs a checked-out file with a change in
        // it.
        EXPECT_EQ(ServerCheckOutUser(header), QStringLiteral("admin")) << "checked out again";
        EXPECT_TRUE(IsWritable(local));
        EXPECT_EQ(
            PendingNames({QStringLiteral("include001.h")}), QStringList {QStringLiteral("include001.h")});
    }

    // Changes the working folder behind the client's back, compares it with the server and reconciles:
    // the checked-out change goes in, the new file is added, the deleted file comes back.
    void CompareAndReconcile()
    {
        const QString header = Atlas + QStringLiteral("/include/include001.h");
        // Makes the first of three differences, one of each sort: a file only on the server, one
        // only in the folder, and the header that differs on both sides.
        ASSERT_TRUE(QFile::remove(Work("docs/docs005.txt")));
        ASSERT_NO_FATAL_FAILURE(Write(Work("src/fresh.cpp"), "// a new file\r\n"));
        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas));

        QStringList onlyLocal;
        QStringList onlyServer;
        QStringList different;
        // Starts with a marker, so the later check for an empty list can pass only if the window's
        // step ran as far as reading the rows again.
        QStringList differentAfter = {QStringLiteral("<not refreshed>")};
        bool addAsked = false;
        OnModal<CShowDifferencesDialog>([&](CShowDifferencesDialog& dialog) {
            for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
                if (box->text() == QStringLiteral("&Recursive"))
                    box->setChecked(true);
            // Registered before the outer dialog is accepted, because accepting it leads on to
            // this window while the command is still running.
            OnModal<CProjectDifferenceWindow>([&](CProjectDifferenceWindow& window) {
                // The two sides run in parallel: index i is the same entry on the server in
                // Rows(0) and in the folder in Rows(1). So one loop over the first side covers
                // both.
                for (size_t i = 0; i < window.Rows(0).size(); ++i) {
                    const CDiffRow& server = window.Rows(0)[i];
                    const CDiffRow& local = window.Rows(1)[i];
                    if (local.status == 2)
                        onlyLocal << local.record.name;
                    if (server.status == 1)
                        onlyServer << server.record.name;
                    if (server.status == 3 && server.record.kind != 0)
                        different << server.record.name;
                }
                // Files only in the folder are ignored unless the user chooses to add them.
                OnModal<CReconcileDialog>([](CReconcileDialog& reconcile) {
                    QComboBox* notInProject = reconcile.Choice(1);
                    // The entry is found by its code and not by its position or text, so the order
                    // of the choices does not matter.
                    notInProject->setCurrentIndex(notInProject->findData(ReconcileCode::AddToProject));
                    reconcile.accept();
                });
                // The check in and add dialogs come up during the reconcile command, so their
                // steps have to be waiting before RunCommand.
                OnDialog<CDialogCheckIn>([](CDialogCheckIn& d) {
                    Control<QPlainTextEdit>(d, 1157)->setPlainText(QStringLiteral("Reconciled"));
                    Click(d, 1134);
                });
                OnDialog<CDialogAddFile>([&](CDialogAddFile& d) {
                    addAsked = true;
                    Click(d, 1);
                });
                window.RunCommand(DifferenceCommand::Reconcile);
                // The marker goes only after the command has returned. The rows are then read
                // afresh, and any entry that still has a status on either side is listed by both
                // names.
                differentAfter.clear();
                for (size_t i = 0; i < window.Rows(0).size(); ++i)
                    if (window.Rows(0)[i].status != 0 || window.Rows(1)[i].status != 0)
                        differentAfter
                            << window.Rows(0)[i].record.name + u'|' + window.Rows(1)[i].record.name;
                // Closes the window from its own step, otherwise ShowDifferences would never
                // return.
                window.reject();
            });
            dialog.accept();
        });
        Frame().ExecuteCommand(CommandId::ShowDifferences);
        EXPECT_TRUE(addAsked);
        EXPECT_EQ(onlyLocal, QStringList {QStringLiteral("fresh.cpp")});
        EXPECT_EQ(onlyServer, QStringList {QStringLiteral("docs005.txt")});
        EXPECT_EQ(different, QStringList {QStringLiteral("include001.h")});
        EXPECT_TRUE(differentAfter.isEmpty()) << differentAfter.join(u',').toStdString() << "\n"
                                              << Output().toStdString();

        // Checks each outcome where it belongs: the change and the added file on the server, the
        // deleted file on disk.
        EXPECT_EQ(ServerBody(header), "#pragma once // shelved\r\n") << Output().toStdString();
        EXPECT_TRUE(ServerCheckOutUser(header).isEmpty());
        EXPECT_EQ(ServerBody(Atlas + QStringLiteral("/src/fresh.cpp")), "// a new file\r\n");
        EXPECT_EQ(Read(Work("docs/docs005.txt")), AtlasBody(QStringLiteral("docs005.txt")));
        EXPECT_TRUE(Cache().FindFileByPath(Atlas + QStringLiteral("/src/fresh.cpp")) != nullptr);
        EXPECT_FALSE(IsWritable(Work("include/include001.h")));
        EXPECT_TRUE(PendingNames({}).isEmpty());
    }

    // Shows the Remote Size column through the Options sheet.
    void ChangeAnOption()
    {
        // Needed before the click below, which toggles the box. If the column were already on, the
        // click would switch it off.
        ASSERT_FALSE(ListHeaders().contains(QStringLiteral("Remote Size")));
        OnDialog<COptionPropertySheet>([](COptionPropertySheet& sheet) {
            sheet.SetActivePage(8);
            // click() emits the clicked signal as a person's click does, which setChecked() would
            // not.
            Control<QCheckBox>(*sheet.Page(8), 1265)->click();
            sheet.PressOk();
        });
        Frame().ExecuteCommand(CommandId::Options);
        EXPECT_TRUE(ListHeaders().contains(QStringLiteral("Remote Size")))
            << ListHeaders().join(u',').toStdString();
    }

    // A window of its own size, Pending Checkins in front, Output hidden: what the next start must
    // bring back.
    void ArrangeWindow()
    {
        // Leaves a maximized state first, so that the geometry set next is the window's own and
        // can be compared after the next start.
        Frame().showNormal();
        Frame().setGeometry(QRect(40, 30, 900, 640));
        Frame().ShowPane(PaneId::PendingCheckins);
        // Goes through the pane's menu choice, the way a user hides it, so that the hidden state
        // is one the program itself set and saves.
        Frame().ApplyPaneMenuChoice(Frame().Pane(PaneId::Output), CommandId::PaneHide);
        ASSERT_TRUE(Frame().Pane(PaneId::Output)->isHidden());
        ASSERT_FALSE(Frame().Pane(PaneId::PendingCheckins)->isHidden());
    }

    void CloseProgram()
    {
        // Exit closes the window but the object lives until the reset at the end, which is why the
        // frame can still be asked whether it is visible.
        Frame().ExecuteCommand(CommandId::Exit);
        EXPECT_FALSE(Frame().isVisible());
        EXPECT_TRUE(CDialogHistory::OpenWindows().empty()) << "the history window closed with the frame";
        EXPECT_EQ(CDialogShowLabels::WindowCount(), 0u) << "and so did the labels window";
        // Read back from the settings with a separate profile object, so the layout must have been
        // stored when the window closed.
        EXPECT_TRUE(CFrameProfile(m_userHive).ReadLayout().has_value());
        // StartProgram needs m_client to be empty, and no accessor may be used until it has run
        // again.
        m_client.reset();
    }

    // The second start on the same settings: the layout, the recent login with its proxy, and both
    // passwords from the keyring come back; the login needs no question now.
    void StartAgainAndLogIn()
    {
        StartProgram();
        EXPECT_FALSE(Frame().IsFirstRun());
        EXPECT_FALSE(Frame().isMaximized());
        EXPECT_EQ(Frame().geometry().size(), QSize(900, 640));
        EXPECT_TRUE(Frame().Pane(PaneId::Output)->isHidden());
        EXPECT_FALSE(Frame().Pane(PaneId::PendingCheckins)->isHidden());
        EXPECT_FALSE(Frame().Pane(PaneId::ProjectTree)->isHidden());

        // Filled from the dialog's controls during the step and compared after the command, when
        // the dialog is gone.
        QString server, port, user, password, proxyPassword;
        // Starts at a value no choice has, and remember starts as false, so neither can match if
        // the step did not run.
        int proxyType = -1;
        bool remember = false;
        OnDialog<CDialogConnect>([&](CDialogConnect& d) {
            // The keyring answers when it answers (slowly on a loaded machine): the login waits for
            // both passwords, never goes on without them after a while.
            ASSERT_TRUE(PumpUntil(
                [&] {
                    return !Control<QLineEdit>(d, 1168)->text().isEmpty()
                        && !Control<QLineEdit>(d, 1103)->text().isEmpty();
                },
                std::chrono::minutes(2)))
                << "the remembered passwords did not come from the keyring";
            server = Control<QComboBox>(d, 1163)->currentText();
            port = Control<QComboBox>(d, 1132)->currentText();
            user = Control<QLineEdit>(d, 1167)->text();
            password = Control<QLineEdit>(d, 1168)->text();
            remember = Control<QCheckBox>(d, 1483)->isChecked();
            proxyType = Control<QComboBox>(d, 1104)->currentIndex();
            proxyPassword = Control<QLineEdit>(d, 1103)->text();
            Click(d, 1164);
            if (d.isVisible())
                Click(d, 1135);
        });
        OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1134); });
        // The log still holds the first run's connections, so only a rise above this count shows
        // that the second login used the proxy.
        const int relayedBefore = RelayedConnections();
        Frame().ExecuteCommand(CommandId::Login);
        EXPECT_EQ(server, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(port, QString::number(Port()));
        EXPECT_EQ(user, QStringLiteral("admin"));
        EXPECT_EQ(password, LoginPassword);
        EXPECT_TRUE(remember);
        // The same entry that FirstLogin chose in this box.
        EXPECT_EQ(proxyType, 3);
        EXPECT_EQ(proxyPassword, ProxyPassword);
        ASSERT_TRUE(Frame().IsLoggedIn()) << Output().toStdString();
        // No answer was prepared for this login. The list was last cleared in SetWorkingFolder, so
        // a message from any step since then fails here too.
        EXPECT_TRUE(m_messages.texts.isEmpty()) << "the pinned authority is not asked about again";
        EXPECT_GT(RelayedConnections(), relayedBefore);

        // What the first run left: the cached tree with the working folder (files are read again
        // from the server), the option, the files' local state.
        EXPECT_EQ(Cache().GetWorkingFolder(Atlas), m_home.filePath("work/atlas"));
        EXPECT_TRUE(Cache().ProjectExists(QStringLiteral("$/Release/docs")));
        // The list checks below need the current project set again, as this is a new frame with
        // its own selection.
        ASSERT_NO_FATAL_FAILURE(SelectProject(Atlas + QStringLiteral("/src")));
        EXPECT_EQ(Cache().GetFileByPath(Atlas + QStringLiteral("/src/engine.cpp")).serverVersion, 4u);
        EXPECT_TRUE(ListHeaders().contains(QStringLiteral("Remote Size")));
        EXPECT_EQ(ListCell(QStringLiteral("engine.cpp"), QStringLiteral("Status")), QStringLiteral("Normal"));
        // The file that reconciling added in the first run is known to the server and unchanged on
        // disk.
        EXPECT_EQ(ListCell(QStringLiteral("fresh.cpp"), QStringLiteral("Status")), QStringLiteral("Normal"));
    }

    // Declared first, so it exists when the two settings stores take their paths from it and is
    // removed only after all the other members are gone.
    QTemporaryDir m_home;
    CRegistryStore m_userHive {m_home.filePath("settings/user"), RegistryHive::CurrentUser};
    CRegistryStore m_machineHive {m_home.filePath("settings/machine"), RegistryHive::LocalMachine};
    ScriptedMessages m_messages;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    RecordingHelp m_help;
    loopback::ProxyProcess m_proxy;
    // Set by StartProxy, which has to run before FirstLogin types it in.
    int m_proxyPort = 0;
    QString m_proxyLog;
    std::unique_ptr<CWholeClient> m_client;
    // Declared last, so it is destroyed first and its function cannot run once m_messages or
    // m_client is gone. Between the two runs there is no client, hence the check before Output()
    // is read.
    UnexpectedDialogGuard m_guard {[this] {
        return "messages shown: " + m_messages.texts.join(u'|').toStdString() + "\noutput:\n"
            + (m_client != nullptr ? Output().toStdString() : std::string());
    }};
};

TEST_F(WholeClientScenario, ADayWithTheClientFromTheFirstLoginToTheNextStart)
{
    StartServer(Protocol::Ssl);
    // The server is filled before any client connects, so the first login already finds the whole
    // project tree.
    Server().EditRepository(SeedAtlas);
    ASSERT_NO_FATAL_FAILURE(StartProxy());
    StartProgram();
    EXPECT_TRUE(Frame().IsFirstRun());

    // Each step is stopped at its first fatal failure, and this macro then ends the test, since
    // the next step would start from a state it does not expect.
    ASSERT_NO_FATAL_FAILURE(FirstLogin());
    ASSERT_NO_FATAL_FAILURE(SetWorkingFolder());
    ASSERT_NO_FATAL_FAILURE(GetLatestVersion());
    ASSERT_NO_FATAL_FAILURE(CheckOutEditAndCheckIn());
    ASSERT_NO_FATAL_FAILURE(HistoryAndAnnotate());
    ASSERT_NO_FATAL_FAILURE(LabelTheProject());
    ASSERT_NO_FATAL_FAILURE(ShareAndBranch());
    ASSERT_NO_FATAL_FAILURE(MergeBranches());
    ASSERT_NO_FATAL_FAILURE(ShelveAndUnshelve());
    ASSERT_NO_FATAL_FAILURE(CompareAndReconcile());
    ASSERT_NO_FATAL_FAILURE(ChangeAnOption());
    ASSERT_NO_FATAL_FAILURE(ArrangeWindow());
    ASSERT_NO_FATAL_FAILURE(CloseProgram());
    ASSERT_NO_FATAL_FAILURE(StartAgainAndLogIn());
    // Matches both "Error" and "error". The output belongs to the frame of the second start, so
    // this looks at the second run only.
    EXPECT_FALSE(Output().contains(QStringLiteral("rror"))) << Output().toStdString();
}

} // namespace
