// Show Differences through the real main window against the loopback server: the project of the
// tree against its working folder, from the command to the Project Difference window.
#include "commands/item_commands.h"

#include "connection/protocol_constants.h"
#include "dialogs/differences/project_difference_command_ids.h"
#include "dialogs/differences/project_difference_window.h"
#include "dialogs/differences/reconcile_runner_steps.h"
#include "dialogs/differences/show_differences_command.h"
#include "dialogs/differences/show_differences_dialog.h"
#include "dialogs/history/history_commands.h"
#include "dialogs/history/version_browser_dialog.h"
#include "dialogs/items/item_command_dialogs.h"
#include "dialogs/kit/kv_dialog.h"
#include "dialogs/labels/label_diff_dialog.h"
#include "dialogs/login/connect_dialog.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "dialogs/progress/command_status_dialog.h"
#include "dialogs/structure/create_project_dialog.h"
#include "foundation/global_functions.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/pane_seams.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/interactive_session.h"
#include "resources/command_ids.h"
#include "tests/dialogs/history/history_test_support.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace {

using namespace dialogdriving;

// Runs step on the next modal window of type T (our windows carry no meta-object of their own).
template<class T> void OnModal(std::function<void(T&)> step)
{
    // The timer fires inside the event loop of the modal window, so OnModal() has to be called
    // before the call that opens the window, as that call blocks. If no such window appears, the
    // step never runs, and the tests notice through the locals it should have filled.
    auto timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
        // No modal window, or one of another type, just means trying again at the next tick. This
        // is why a step for a second window can be registered while the first one is still open.
        if (window == nullptr || !window->isVisible())
            return;
        timer->deleteLater();
        step(*window);
    });
    timer->start();
}

// Puts the file list, the project tree, the item commands and the Show Differences command onto
// the main frame that the base fixture creates. The tests can then start from a command as the
// user would, or call the Show Differences command object directly with a request of their own.
class ShowDifferencesRoadTest : public MainFrameRoadFixture
{
protected:
    void SetUp() override
    {
        // Must come first, because everything below is built on m_frame.
        MainFrameRoadFixture::SetUp();
        InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        m_dialogs = std::make_unique<CItemCommandDialogs>(*m_frame);
        m_commands = std::make_unique<CItemCommands>(*m_frame, *m_dialogs);
        m_commands->Install();
        // Shares the workers of the item commands and the same dialogs object, so both have to
        // exist before it.
        m_differences
            = std::make_unique<CShowDifferencesCommand>(*m_frame, m_commands->Workers(), *m_dialogs);
        m_differences->Install();
        m_history
            = std::make_unique<CHistoryCommands>(*m_frame, m_frame->GetProgressRunner(), m_historyWorkers);
        // Hands over a plain pointer; the fixture stays the owner, which is why TearDown() decides
        // when the history commands go.
        m_differences->SetHistoryCommands(m_history.get());
        // Sets the four dialog settings of the tree and of the list to zero. The tests run
        // GetLatestVersion without registering a step for any dialog.
        SetOptions([](CClientOptions& o) {
            o.SetTreeCommandDialogs({0, 0, 0, 0});
            o.SetListCommandDialogs({0, 0, 0, 0});
        });
    }

    void TearDown() override
    {
        // The frame goes first: its windows may still reach the history commands.
        MainFrameRoadFixture::TearDown();
        m_history.reset();
    }

    std::unique_ptr<CItemCommandDialogs> m_dialogs;
    std::unique_ptr<CItemCommands> m_commands;
    std::unique_ptr<CShowDifferencesCommand> m_differences;
    // Declared before m_history, which is built on it, so it is destroyed after it.
    historytest::RecordingWorkers m_historyWorkers;
    std::unique_ptr<CHistoryCommands> m_history;
};

TEST_F(ShowDifferencesRoadTest, TheTreesProjectAgainstItsWorkingFolderOpensTheDifferenceWindow)
{
    LogIn();
    const QString folder = m_home.filePath(QStringLiteral("work/docs"));
    CDirectoryCache& cache = m_frame->GetSession().GetDirectoryCache();
    cache.SetWorkingFolder(QStringLiteral("$/Docs"), folder);
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    // Created after the get, which has already brought the server's files into the folder, so this
    // is the one item found only there.
    QFile extra(folder + QStringLiteral("/local-only.txt"));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();

    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::ShowDifferences));
    QString source;
    QString target;
    QStringList localOnly;
    QString caption;
    // The step for the second window is registered from inside the first one, before accept()
    // leads to it. ExecuteCommand() comes back after both are closed, so the locals can be checked
    // below it.
    OnModal<CShowDifferencesDialog>([&](CShowDifferencesDialog& dialog) {
        source = dialog.SourcePath()->text();
        target = dialog.TargetPath()->text();
        OnModal<CProjectDifferenceWindow>([&](CProjectDifferenceWindow& window) {
            caption = window.StatusText(0);
            // Status 2 marks an item that exists only on the to side, here the working folder.
            for (size_t i = 0; i < window.Rows(1).size(); ++i)
                if (window.Rows(1)[i].status == 2)
                    localOnly << window.Rows(1)[i].record.name;
            // Closes the window and so ends its event loop; without this the command would never
            // return to the test.
            window.reject();
        });
        dialog.accept();
    });
    m_frame->ExecuteCommand(CommandId::ShowDifferences);
    EXPECT_EQ(source, QStringLiteral("$/Docs"));
    EXPECT_EQ(target, folder);
    EXPECT_EQ(caption, QStringLiteral("In Compare Project"));
    // the folder's own bookkeeping file is no item of it
    EXPECT_EQ(localOnly, QStringList {QStringLiteral("local-only.txt")});
}

// F1 and the toolbar's Help button open the window's own topic.
TEST_F(ShowDifferencesRoadTest, F1AndTheHelpButtonOfTheDifferenceWindowOpenItsTopic)
{
    LogIn();
    const QString folder = m_home.filePath(QStringLiteral("work/docs"));
    m_frame->GetSession().GetDirectoryCache().SetWorkingFolder(QStringLiteral("$/Docs"), folder);
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::ShowDifferences));
    // Set inside the step, so that the test fails if the difference window never came up and the
    // checks in the step were skipped.
    bool opened = false;
    OnModal<CShowDifferencesDialog>([&](CShowDifferencesDialog& dialog) {
        OnModal<CProjectDifferenceWindow>([&](CProjectDifferenceWindow& window) {
            opened = true;
            // The key press and the mouse click are sent once the window is active, as they would
            // reach it from a user.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(window.CompareList(), Qt::Key_F1);
            // The toolbar creates its own widget for an action. Clicking that widget tests the
            // button itself, which triggering the action would bypass.
            auto* help = window.findChild<QToolBar*>()->widgetForAction(
                window.CommandAction(DifferenceCommand::Help));
            // Not fatal on purpose of the flow below: window.reject() still has to run, or the
            // modal loop would stay open.
            EXPECT_NE(help, nullptr);
            if (help != nullptr)
                QTest::mouseClick(help, Qt::LeftButton);
            window.reject();
        });
        dialog.accept();
    });
    m_frame->ExecuteCommand(CommandId::ShowDifferences);
    ASSERT_TRUE(opened);
    const int topic = CGlobalFunctions::HelpContextForDialog(CProjectDifferenceWindow::HelpDialogId, 0);
    // The topic appears twice, once for the key and once for the button.
    EXPECT_EQ(m_help.topics, std::vector<int>({topic, topic}));
}

// The rows at the named item, in the window's compare (0) or to (1) list.
int RowOf(const CProjectDifferenceWindow& window, int side, const QString& name)
{
    for (size_t i = 0; i < window.Rows(side).size(); ++i)
        if (window.Rows(side)[i].record.name == name)
            return int(i);
    // Callers have to check for -1 before they use the result as an index. The delete test uses it
    // as proof that the row is gone.
    return -1;
}

// Prepares a command on one row. It relies on list items standing in the same order as Rows(), and
// the row must exist, because topLevelItem() returns null for an index out of range. The active
// list is set last and names the side the selection belongs to.
void SelectOnly(CProjectDifferenceWindow& window, bool left, int row)
{
    QTreeWidget* list = left ? window.CompareList() : window.ToList();
    list->clearSelection();
    list->topLevelItem(row)->setSelected(true);
    window.SetActiveList(left);
}

TEST_F(ShowDifferencesRoadTest, GetAndAddFromTheWindowUpdateTheirRowsWithoutComparingAgain)
{
    LogIn();
    const QString folder = m_home.filePath(QStringLiteral("work/docs"));
    CDirectoryCache& cache = m_frame->GetSession().GetDirectoryCache();
    cache.SetWorkingFolder(QStringLiteral("$/Docs"), folder);
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    // The get has just created this file. Removing it leaves the item on the server only, which is
    // the status 1 asserted in the window.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/guide.txt")));
    QFile extra(folder + QStringLiteral("/local-only.txt"));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.write("new notes\n");
    extra.close();
    const int listedBefore = m_frame->GetListFormView()->RowCount();

    constexpr int SubItems = 20;
    constexpr int ItemsVersionInfo = 88;
    // Returns the commands the server received after a mark taken earlier from the size of its
    // log. The mark is limited to the current size so that the iterator stays in range.
    auto commandsSince = [this](size_t from) {
        const std::vector<int32_t> all = Server().ReceivedCommands();
        return std::vector<int32_t>(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end());
    };
    auto contains = [](const std::vector<int32_t>& commands, int32_t command) {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    };
    size_t beforeOpening = Server().ReceivedCommands().size();
    std::vector<int32_t> opening;
    std::vector<int32_t> duringGet;
    // A start value that is no expected status, so that a step that never ran cannot pass for the
    // 0 checked at the end.
    int32_t afterGet = -9;
    int32_t afterAdd = -9;
    QString addedPath;
    OnModal<CShowDifferencesDialog>([&](CShowDifferencesDialog& dialog) {
        OnModal<CProjectDifferenceWindow>([&](CProjectDifferenceWindow& window) {
            // Taken before any command runs in the window, so it holds just what opening and
            // comparing sent.
            opening = commandsSince(beforeOpening);
            const int guide = RowOf(window, 0, QStringLiteral("guide.txt"));
            ASSERT_GE(guide, 0);
            ASSERT_EQ(window.Rows(0)[guide].status, 1);
            SelectOnly(window, true, guide);
            const size_t beforeGet = Server().ReceivedCommands().size();
            window.RunCommand(DifferenceCommand::Get);
            duringGet = commandsSince(beforeGet);
            // The same index is used after the command, because the row is updated in place and
            // the list is not built anew.
            afterGet = window.Rows(0)[guide].status;

            const int added = RowOf(window, 1, QStringLiteral("local-only.txt"));
            ASSERT_GE(added, 0);
            SelectOnly(window, false, added);
            // The Add dialog opens within RunCommand(), which blocks until it is closed, so its
            // step has to be registered first.
            OnDialog<CDialogAddFile>([](CDialogAddFile& d) { Click(d, 1); });
            window.RunCommand(DifferenceCommand::AddFiles);
            afterAdd = window.Rows(1)[added].status;
            // Both lists run in parallel: the index of the local file in the to list also finds
            // its counterpart in the compare list, which now carries the new server path.
            addedPath = window.Rows(0)[added].record.path;
            window.reject();
        });
        dialog.accept();
    });
    m_frame->ExecuteCommand(CommandId::ShowDifferences);
    // Gives the check on duringGet its meaning. If a comparison did not send SubItems, its absence
    // during the get would prove nothing.
    ASSERT_TRUE(contains(opening, SubItems)); // a comparison lists the project
    // the got file is compared by the server's digest, and the project is not listed again
    EXPECT_EQ(afterGet, 0);
    EXPECT_TRUE(contains(duringGet, ItemsVersionInfo));
    EXPECT_FALSE(contains(duringGet, SubItems));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/guide.txt")));
    // the added file stands on both sides, and the main window lists it
    EXPECT_EQ(afterAdd, 0);
    EXPECT_EQ(addedPath, QStringLiteral("$/Docs/local-only.txt"));
    EXPECT_EQ(m_frame->GetListFormView()->RowCount(), listedBefore + 1);
}

// The file boxes of Show Differences and of the difference report offer the platform's patterns: a
// file without an extension (Makefile) is listed, and no extension is forced on a typed name but the
// report's own.
TEST_F(ShowDifferencesRoadTest, TheLocalFileAndReportBoxesOfferEveryFile)
{
    LogIn();
    const QString makefile = m_home.filePath(QStringLiteral("Makefile"));
    // The answer has to be in place before the box is opened; the fake records the form it was
    // asked with and returns this path.
    m_fileDialogs.choice = {makefile};
    QString chosen;
    OnModal<CShowDifferencesDialog>([&](CShowDifferencesDialog& dialog) {
        for (QAction* action : dialog.findChildren<QAction*>())
            if (action->text() == QStringLiteral("&Local Path...")) {
                action->trigger();
                // The first match belongs to the source side. Going on would trigger the target's
                // action too and record a second form.
                break;
            }
        chosen = dialog.SourcePath()->text();
        dialog.reject();
    });
    // Opens the dialog with a request of its own, so neither a selection in the tree nor a working
    // folder is needed.
    m_differences->OpenShowDifferences(
        {true, m_home.filePath(QStringLiteral("notes.txt")), DiffSideText::Latest, {},
            QStringLiteral("$/Docs/guide.txt"), DiffSideText::Latest, {}},
        m_frame.get());
    // The first pattern comes from the extension of notes.txt. The second is a bare "*", which
    // also matches a name without a dot.
    EXPECT_EQ(m_fileDialogs.forms, QStringList {QStringLiteral("open TXT files (*.txt);;All files (*)")});
    EXPECT_EQ(chosen, makefile);

    const QString folder = m_home.filePath(QStringLiteral("work/docs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString report = m_home.filePath(QStringLiteral("report.txt"));
    m_fileDialogs.choice = {report};
    OnModal<CProjectDifferenceWindow>([&](CProjectDifferenceWindow& window) {
        window.RunCommand(DifferenceCommand::Report);
        window.reject();
    });
    // Goes straight to the difference window without the Show Differences dialog, so a single
    // modal step is enough.
    m_differences->ShowProjectDifference({QStringLiteral("$/Docs"), 0, CompareSideServerProject}, QString(),
        {folder, 0, CompareSideLocalFolder}, QString(), m_frame.get());
    EXPECT_EQ(m_fileDialogs.saveForms,
        QStringList {QStringLiteral("ProjectDifference | Text files (*.txt);;All files (*) | txt")});
    // Looks at the disk as well, because the recorded form only shows that the user was asked for
    // a name.
    EXPECT_TRUE(QFileInfo(report).isFile());
}

TEST_F(ShowDifferencesRoadTest, TheVersionAndLabelButtonsPickFromTheServersHistoryAndLabels)
{
    LogIn();
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
    QStringList versions;
    QString pickedVersion;
    OnModal<CShowDifferencesDialog>([&](CShowDifferencesDialog& dialog) {
        OnDialog<CDialogBrowseVersion>([&](CDialogBrowseVersion& browser) {
            // Column 3 of the browser's list holds the version number.
            for (int i = 0; i < browser.List()->topLevelItemCount(); ++i)
                versions << browser.List()->topLevelItem(i)->text(3);
            browser.List()->topLevelItem(0)->setSelected(true);
            Click(browser, 1134);
        });
        // Returns once the browser is closed, so the picked version can be read in the next line.
        dialog.PickButton(0)->click();
        pickedVersion = dialog.SourceVersion()->text();
        dialog.reject();
    });
    // The version is left empty in the request, so the "1" read later can only come from the
    // browser.
    m_differences->OpenShowDifferences(
        {true, QStringLiteral("$/Docs/guide.txt"), DiffSideText::Version, {},
            m_home.filePath(QStringLiteral("guide.txt")), DiffSideText::Latest, {}},
        m_frame.get());
    EXPECT_EQ(versions, QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    // The first row was selected, and the list begins with version 1, so the older of the two
    // versions is picked.
    EXPECT_EQ(pickedVersion, QStringLiteral("1"));

    QStringList labels;
    QString pickedLabel;
    OnModal<CShowDifferencesDialog>([&](CShowDifferencesDialog& dialog) {
        OnDialog<CDialogDiffAgainstLabel>([&](CDialogDiffAgainstLabel& picker) {
            auto* list = Control<QTreeWidget>(picker, 1320);
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                labels << list->topLevelItem(i)->text(0);
            list->topLevelItem(0)->setSelected(true);
            Click(picker, 1134);
        });
        dialog.PickButton(0)->click();
        pickedLabel = dialog.SourceVersion()->text();
        dialog.reject();
    });
    // The same button in project mode with a label side: it now leads to the label picker in place
    // of the version browser.
    m_differences->OpenShowDifferences(
        {false, QStringLiteral("$/Sample"), DiffSideText::Label, {},
            m_home.filePath(QStringLiteral("sample")), DiffSideText::Latest, {}},
        m_frame.get());
    EXPECT_EQ(labels, QStringList {QStringLiteral("Release 1.0")});
    EXPECT_EQ(pickedLabel, QStringLiteral("Release 1.0"));
}

TEST_F(ShowDifferencesRoadTest, ReconcileAddsFilesOneCallPerRunOfOneTargetProject)
{
    LogIn();
    // Adds the project directly in the server's repository, so no command for it enters the log.
    Server().EditRepository(
        [](testserver::Repository& repo) { repo.AddProject(QStringLiteral("$/Docs/Sub")); });
    const QString folder = m_home.filePath(QStringLiteral("work/docs"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Sub")));
    CReconcileRows rows;
    rows.projectPath = QStringLiteral("$/Docs");
    rows.workingFolder = folder;
    // Four files make three runs: a.txt for "$/Docs", then b.txt and c.txt together, since
    // "$/docs/sub" is "$/Docs/Sub" without regard to case, then d.txt for "$/Docs" again.
    const std::pair<const char*, const char*> files[] = {
        {"$/Docs", "a.txt"}, {"$/Docs/Sub", "Sub/b.txt"}, {"$/docs/sub", "Sub/c.txt"}, {"$/Docs", "d.txt"}};
    for (const auto& [project, name] : files) {
        const QString path = folder + u'/' + QLatin1String(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
        file.close();
        CDiffRow server;
        server.status = 2;
        server.record.text = QLatin1String(project); // the project the item belongs in
        // Takes over the status and then replaces the text. On the server row the text names the
        // target project, on the local row the folder that holds the file.
        CDiffRow local = server;
        local.record.name = QFileInfo(path).fileName();
        local.record.path = path;
        local.record.text = QFileInfo(path).path();
        // Both rows are pushed together, since an index passed to Add() stands for the same item
        // in both lists.
        rows.serverRows.push_back(server);
        rows.localRows.push_back(local);
    }
    CRunnerReconcileSteps steps(
        rows, m_frame->GetProgressRunner(), *m_dialogs,
        [this] {
            // Loads the options anew on every call, so the steps work with what is stored at that
            // moment.
            CClientOptions options(m_hive, m_secrets);
            QString status;
            options.Load(status);
            return options;
        },
        [](const QString&, int) {}, m_frame.get());
    constexpr int32_t AddFiles = 36;
    const size_t before = Server().ReceivedCommands().size();
    // One step for one Add dialog, although the files go to the server in three calls.
    OnDialog<CDialogAddFile>([](CDialogAddFile& d) { Click(d, 1); });
    int status = 0;
    steps.Add({0, 1, 2, 3}, {}, status);
    EXPECT_EQ(status, 0);
    const std::vector<int32_t> all = Server().ReceivedCommands();
    // Counts only what came after the mark, so commands sent by the login do not matter.
    EXPECT_EQ(std::count(all.begin() + std::ptrdiff_t(before), all.end(), AddFiles), 3);
    QStringList added;
    Server().EditRepository([&](testserver::Repository& repo) {
        // c.txt was given with the project "$/docs/sub" but is looked up under "$/Docs/Sub", the
        // project that already existed.
        for (const char* path : {"$/Docs/a.txt", "$/Docs/Sub/b.txt", "$/Docs/Sub/c.txt", "$/Docs/d.txt"})
            if (repo.FindPath(QLatin1String(path)) != nullptr)
                added << QLatin1String(path);
    });
    EXPECT_EQ(added.size(), 4) << added.join(u' ').toStdString();
}

TEST_F(ShowDifferencesRoadTest, AServerDeleteFromTheWindowRemovesItsRowAndTheMainListsEntry)
{
    LogIn();
    const QString folder = m_home.filePath(QStringLiteral("work/docs"));
    // The folder exists but stays empty, so guide.txt is an item of the server side only and its
    // row has no local counterpart to keep it alive.
    ASSERT_TRUE(QDir().mkpath(folder));
    m_frame->GetSession().GetDirectoryCache().SetWorkingFolder(QStringLiteral("$/Docs"), folder);
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
    m_frame->SetCommandTarget(0);
    ASSERT_EQ(m_frame->GetListFormView()->RowCount(), 1);
    int rowsLeft = -1;
    // Starts at -1 so that the final check for 0 fails unless the step in the difference window
    // really ran.
    int listedWhileOpen = -1;
    OnModal<CShowDifferencesDialog>([&](CShowDifferencesDialog& dialog) {
        OnModal<CProjectDifferenceWindow>([&](CProjectDifferenceWindow& window) {
            const int guide = RowOf(window, 0, QStringLiteral("guide.txt"));
            ASSERT_GE(guide, 0);
            SelectOnly(window, true, guide);
            // Both the answer and the dialog step have to be ready before RunCommand(), which asks
            // and waits while it runs.
            m_messages.answers = {MessageBoxResult::Yes}; // the Delete dialog's own question
            OnDialog<CDialogDelete>([](CDialogDelete& d) { Click(d, 1134); });
            window.RunCommand(DifferenceCommand::Delete);
            rowsLeft = RowOf(window, 0, QStringLiteral("guide.txt"));
            // Read while the difference window is still open, which shows that the main list
            // follows the delete at once and not after closing.
            listedWhileOpen = m_frame->GetListFormView()->RowCount();
            window.reject();
        });
        dialog.accept();
    });
    m_frame->ExecuteCommand(CommandId::ShowDifferences);
    EXPECT_EQ(rowsLeft, -1); // only on the server, now nowhere
    EXPECT_EQ(listedWhileOpen, 0);
}

} // namespace
