// Get of a file at a version from the windows that show versions (History Explorer, View Project, Show
// Labels, Project Difference) through the real main window, its commands and the Get dialog against
// the loopback server: the file lands where the dialog's target says.
#include "commands/item_commands.h"
#include "commands/structure_commands.h"
#include "compare/compare_side.h"
#include "dialogs/differences/project_difference_command_ids.h"
#include "dialogs/differences/project_difference_window.h"
#include "dialogs/differences/show_differences_command.h"
#include "dialogs/history/history_command_handlers.h"
#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/history/program_history_windows.h"
#include "dialogs/history/view_project_dialog.h"
#include "dialogs/items/get_dialog.h"
#include "dialogs/labels/label_pages.h"
#include "dialogs/labels/label_show_window.h"
#include "dialogs/labels/program_label_workers.h"
#include "dialogs/structure/structure_command_dialogs.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/sort_list_ctrl.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/road_test_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <map>

#include <sys/stat.h>

namespace {

using namespace dialogdriving;
using namespace roadtest;

constexpr int GetButton = 1076; // the History Explorer's and View Project's Get
constexpr int TargetEdit = 1161;
constexpr int BrowseButton = 1156;
constexpr int OkButton = 1134;
constexpr int RecursiveBox = 1043;

// Runs step on the next modal window of type T (the Project Difference window has no meta-object).
template<class T> void OnModal(std::function<void(T&)> step)
{
    // The function only arms the timer and returns, so it has to be called before the code that
    // opens the window: that call blocks in the window's own event loop, and the timer fires from
    // there. The application owns the timer, so it does not depend on a window that does not exist
    // yet.
    auto timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        // With no modal window, or one of another type on top, the cast gives null and the timer
        // tries again 20 ms later.
        auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (window == nullptr || !window->isVisible())
            return;
        // The timer is still emitting the signal that runs this lambda, so its deletion is left to
        // the event loop.
        timer->deleteLater();
        step(*window);
    });
    timer->start();
}

// What the Get dialog showed when it opened.
struct ShownGet
{
    QString title;
    QString target;
    bool targetEnabled = false;
    bool browseEnabled = false;
};

// Adds the history, difference, structure and label objects to the item fixture and joins them as
// one program. A test that needs its own repository content sets m_seed before it opens the
// project, then arms the answer to a dialog before it runs the command that opens that dialog. The
// results are read from the disk, from the Output pane or from the frames the server recorded.
class VersionGetRoadTest : public ItemRoadFixture
{
protected:
    void SetUp() override
    {
        ItemRoadFixture::SetUp();
        // The order of construction follows the arguments: the label workers need the difference
        // command and the viewer of m_structure, and m_structure needs its dialogs.
        // ConnectHistoryWindows comes last because it takes something from three of them.
        m_history = std::make_unique<CHistoryCommandHandlers>(*m_frame, *m_commands);
        m_history->Install();
        m_differences
            = std::make_unique<CShowDifferencesCommand>(*m_frame, m_commands->Workers(), *m_dialogs);
        m_differences->Install();
        m_structureDialogs = std::make_unique<CStructureCommandDialogs>(*m_frame);
        m_structure = std::make_unique<CStructureCommands>(
            *m_frame, *m_structureDialogs, *m_commands, m_commands->EnableStates());
        m_structure->Install();
        m_labels = std::make_unique<CProgramLabelWorkers>(
            *m_frame, *m_commands, *m_differences, m_structure->Viewer());
        ConnectHistoryWindows(m_history->ItemWorkers(), *m_differences, m_structure->Viewer());
    }

    void TearDown() override
    {
        // The history and label windows are closed while the objects built in SetUp still exist,
        // and m_labels goes before the base fixture takes down what it was built on.
        CDialogHistory::CloseAll();
        CDialogShowLabels::CloseAll();
        m_labels.reset();
        ItemRoadFixture::TearDown();
    }

    // Logged in on $/Docs, with the list form's Get dialog shown without Shift.
    void OpenDocsWithGetDialog()
    {
        ASSERT_NO_FATAL_FAILURE(OpenProject(QStringLiteral("$/Docs")));
        SetOptions([](CClientOptions& o) { o.SetListCommandDialogs({1, 1, 1, 1}); });
    }

    // On the next Get dialog: records what it showed, types target when given, and presses OK.
    void AnswerGet(ShownGet& shown, const QString& target = QString())
    {
        // The lambda runs later, when the dialog opens, so shown is held by reference and must
        // outlive that moment, while target is copied. The fields are read before anything is
        // typed: shown.target is therefore the dialog's own proposal, not the test's text.
        OnDialog<CDialogGet>([&shown, target](CDialogGet& d) {
            shown.title = d.windowTitle();
            auto* edit = Control<QLineEdit>(d, TargetEdit);
            shown.target = edit->text();
            shown.targetEnabled = edit->isEnabled();
            shown.browseEnabled = Control<QPushButton>(d, BrowseButton)->isEnabled();
            // An empty target leaves the proposal in place, so OK gets the file to where the
            // dialog itself says.
            if (!target.isEmpty())
                edit->setText(target);
            Click(d, OkButton);
        });
    }

    // Shows the history of the command target, taking the options sheet as it opens; the one history
    // window then open, or null when there is not exactly one.
    CDialogHistory* ShowHistory()
    {
        // The answer to the options sheet is armed before the command runs, since the sheet opens
        // inside ExecuteCommand and would otherwise wait for a user.
        m_frame->UpdateCommands();
        OnDialog<CPropertySheetHistoryOption>([](CPropertySheetHistoryOption& sheet) { Click(sheet, 1); });
        m_frame->ExecuteCommand(CommandId::ShowHistory);
        const std::vector<CDialogHistory*> open = CDialogHistory::OpenWindows();
        // More than one open window also gives null, so a window left from an earlier step cannot
        // be mistaken for the new one.
        return open.size() == 1 ? open.back() : nullptr;
    }

    uint64_t IdOf(const QString& path) { return ServerItem(path).id; }

    std::string Output() const { return m_frame->GetOutputView()->Control()->toPlainText().toStdString(); }

    // On the next Get dialog of a project: types target, checks Recursive and presses OK.
    void AnswerProjectGet(ShownGet& shown, const QString& target)
    {
        // A Get of a project follows the dialog setting of the tree commands.
        // OpenDocsWithGetDialog sets the one for list commands, so it is not enough here.
        SetOptions([](CClientOptions& o) { o.SetTreeCommandDialogs({1, 1, 1, 1}); });
        OnDialog<CDialogGet>([&shown, target](CDialogGet& d) {
            shown.title = d.windowTitle();
            shown.target = Control<QLineEdit>(d, TargetEdit)->text();
            Control<QLineEdit>(d, TargetEdit)->setText(target);
            Control<QCheckBox>(d, RecursiveBox)->setChecked(true);
            Click(d, OkButton);
        });
    }

    // The files of the project (and, when recursive, of its sub-projects) as the server held them at
    // change: each body by its path below the project.
    std::map<std::string, std::string> ServerFilesAt(const QString& project, uint64_t change, bool recursive)
    {
        std::map<std::string, std::string> files;
        Server().EditRepository([&](testserver::Repository& repo) {
            // A std::function, because the lambda calls itself by name. The prefix grows on the
            // way down: from $/Docs, the file notes/deep/b.txt is reached with "notes/" and then
            // "notes/deep/", and is stored under "notes/deep/b.txt".
            std::function<void(uint64_t, const QString&)> walk = [&](uint64_t id, const QString& prefix) {
                for (const testserver::RepoItem* child : repo.ChildrenAt(id, change)) {
                    if (child->isProject && recursive)
                        walk(child->id, prefix + child->name + u'/');
                    else if (!child->isProject)
                        files[(prefix + child->name).toStdString()]
                            = child->AtChange(change)->body.toStdString();
                }
            };
            walk(repo.FindPath(project)->id, QString());
        });
        return files;
    }

    // Every file below folder but the control files: its bytes by its path below the folder.
    static std::map<std::string, std::string> LocalFiles(const QString& folder)
    {
        // The keys are relative paths with forward slashes, the same form as in ServerFilesAt, so
        // the two maps can be compared directly. A folder that does not exist gives an empty map,
        // just as an empty folder does.
        std::map<std::string, std::string> files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The control file is written by the program beside the files and has no counterpart
            // on the server, so it would spoil the comparison.
            if (it.fileName() != QLatin1String("bvtk.scc"))
                files[QDir(folder).relativeFilePath(path).toStdString()] = Read(path).toStdString();
        }
        return files;
    }

    // $/Docs with a sub-project, labelled "Docs draft" (label 80), then changed: what the label holds
    // is no longer the latest of any file. m_labelled is the change at which the label was put.
    void SeedLabelledDocs()
    {
        // This only stores the seed. m_labelled gets its value when the seed runs, so it is still
        // 0 until then.
        m_seed = [this](testserver::Repository& repo) {
            const uint64_t note = repo.AddFile(QStringLiteral("$/Docs/notes/a.txt"), "A one.\r\n");
            const uint64_t todo = repo.AddFile(QStringLiteral("$/Docs/todo.txt"), "To do.\r\n");
            const testserver::RepoItem& docs = *repo.FindPath(QStringLiteral("$/Docs"));
            // Taken after both files were added and before the check ins below, so ServerFilesAt
            // with this change gives "A one.", "To do." and the guide as it was before "Third
            // draft.".
            m_labelled = docs.Latest().change;
            // The label is written straight into the repository and points to the project by id
            // and version. That alone adds no row to the history; a test that needs a label row
            // pushes one itself.
            repo.labels.push_back({80, QStringLiteral("Docs draft"), docs.id, docs.Latest().version,
                QStringLiteral("admin"), repo.NowTime(), QStringLiteral("Before the rewrite")});
            // The project's own row at that version in its history.
            repo.history.push_back({docs.id, docs.Latest().version, repo.NowTime(), 0x1,
                QStringLiteral("Added todo.txt"), QStringLiteral("admin"), QString()});
            repo.CheckIn(repo.FindPath(QStringLiteral("$/Docs/guide.txt"))->id, "Third draft.\r\n",
                QStringLiteral("admin"), QStringLiteral("Rewrote the guide"));
            repo.CheckIn(note, "A two.\r\n", QStringLiteral("admin"), QStringLiteral("Rewrote the note"));
            repo.CheckIn(todo, "Nothing to do.\r\n", QStringLiteral("admin"), QStringLiteral("Done"));
        };
    }

    std::unique_ptr<CHistoryCommandHandlers> m_history;
    std::unique_ptr<CShowDifferencesCommand> m_differences;
    std::unique_ptr<CStructureCommandDialogs> m_structureDialogs;
    std::unique_ptr<CStructureCommands> m_structure;
    std::unique_ptr<CProgramLabelWorkers> m_labels;
    uint64_t m_labelled = 0;
};

// The plain case: version 1 of a file goes to a path outside the working folder, and the working
// folder stays as it was.
TEST_F(VersionGetRoadTest, HistoryGetsTheChosenVersionWhereTheGetDialogsTargetSays)
{
    OpenDocsWithGetDialog();
    SelectRows({QStringLiteral("guide.txt")});
    CDialogHistory* const shownHistory = ShowHistory();
    ASSERT_NE(shownHistory, nullptr);
    CDialogHistory& history = *shownHistory;
    // Column 3 holds the version. Setting the state of every row, not just the wanted one, also
    // clears whatever was selected when the window opened.
    for (int row = 0; row < history.List()->topLevelItemCount(); ++row)
        history.List()->topLevelItem(row)->setSelected(history.List()->topLevelItem(row)->text(3) == "1");

    ShownGet shown;
    // The test does not create the folder "elsewhere", so the Get has to make it for the file to
    // arrive.
    const QString chosen = Local(QStringLiteral("elsewhere/first-guide.txt"));
    AnswerGet(shown, chosen);
    Click(history, GetButton);
    EXPECT_EQ(shown.title, QStringLiteral("Get $/Docs/guide.txt"));
    // This is the proposal read before the test typed its own path, and it names the copy in the
    // working folder. The file must still go to the typed path.
    EXPECT_EQ(shown.target, Local(QStringLiteral("docs/guide.txt")));
    EXPECT_TRUE(shown.targetEnabled);
    EXPECT_TRUE(shown.browseEnabled);
    EXPECT_EQ(Read(chosen), QByteArray("First draft.\r\n"));
    EXPECT_FALSE(QFile::exists(Local(QStringLiteral("docs/guide.txt"))))
        << "nothing went to the working folder";
}

// A folder typed into the Get dialog's To receives the file under its own name, as Browse gives it; a
// path that names no folder is the file's new name.
TEST_F(VersionGetRoadTest, HistoryGetsAFileIntoAFolderTypedIntoTheGetDialog)
{
    OpenDocsWithGetDialog();
    // Both folders must exist before the Get, since that is what makes a typed path a folder and
    // not a new file name.
    ASSERT_TRUE(QDir().mkpath(Local(QStringLiteral("typed"))));
    ASSERT_TRUE(QDir().mkpath(Local(QStringLiteral("docs/below"))));
    SelectRows({QStringLiteral("guide.txt")});
    CDialogHistory* const shownHistory = ShowHistory();
    ASSERT_NE(shownHistory, nullptr);
    CDialogHistory& history = *shownHistory;
    for (int row = 0; row < history.List()->topLevelItemCount(); ++row)
        history.List()->topLevelItem(row)->setSelected(history.List()->topLevelItem(row)->text(3) == "1");

    // One text typed into the dialog, and the path at which the file must then be found.
    struct Case
    {
        QString typed;
        QString arrives;
    };
    // The first three name existing folders, with and without a closing slash and as a relative
    // path. "below" is taken from the file's working folder docs and not from the current
    // directory of the process, so it gives docs/below/guide.txt. The folder of the last does not
    // exist yet, and name.txt becomes the name of the file.
    const Case cases[] = {
        {Local(QStringLiteral("typed")), Local(QStringLiteral("typed/guide.txt"))},
        {Local(QStringLiteral("typed/")), Local(QStringLiteral("typed/guide.txt"))},
        {QStringLiteral("below"), Local(QStringLiteral("docs/below/guide.txt"))},
        {Local(QStringLiteral("new/name.txt")), Local(QStringLiteral("new/name.txt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ShownGet shown;
        AnswerGet(shown, c.typed);
        // The history window and its selected row serve all four rounds; only the dialog is new
        // each time, so its answer is armed again in each round.
        Click(history, GetButton);
        EXPECT_EQ(Read(c.arrives), QByteArray("First draft.\r\n")) << Output();
    }
}

// History > Get of an older version over the copy the user has checked out here: the version replaces
// it (the user answers Replace) and the copy stays writable, as it stays checked out.
TEST_F(VersionGetRoadTest, HistoryGetOverACheckedOutCopyKeepsItWritable)
{
    // Opened without the Get dialog setting: the Get below goes straight to the working copy, and
    // the question about replacing it is the one thing the user answers.
    ASSERT_NO_FATAL_FAILURE(OpenProject(QStringLiteral("$/Docs")));
    const QString guide = Local(QStringLiteral("docs/guide.txt"));
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->ExecuteCommand(CommandId::CheckOut);
    // Without a check out that worked, the copy's write permission at the end would prove nothing
    // about checked out files.
    ASSERT_TRUE(
        Cache().GetFileByPath(QStringLiteral("$/Docs/guide.txt")).CheckOutUsers() == QStringLiteral("admin"))
        << Output();
    CDialogHistory* const shownHistory = ShowHistory();
    ASSERT_NE(shownHistory, nullptr);
    CDialogHistory& history = *shownHistory;
    for (int row = 0; row < history.List()->topLevelItemCount(); ++row)
        history.List()->topLevelItem(row)->setSelected(history.List()->topLevelItem(row)->text(3) == "1");

    // Queued before the click, because the question is asked while the Get runs.
    m_prompter.answers = {2}; // Replace
    Click(history, GetButton);
    // Comparing the whole list shows that exactly one question was asked, and that it was the one
    // about replacing the local file.
    EXPECT_EQ(m_prompter.asked, std::vector<CPromptKind> {CPromptKind::ReplaceLocalFile});
    EXPECT_EQ(Read(guide), QByteArray("First draft.\r\n")) << Output();
    // The word struct is needed here, since stat is also the name of the function called below.
    // The braces zero the structure.
    struct stat st
    { };
    ASSERT_EQ(::stat(QFile::encodeName(guide).constData(), &st), 0);
    // S_IWUSR is the owner's write bit. On failure the mode is printed in octal, the usual way to
    // read permissions.
    EXPECT_NE(st.st_mode & S_IWUSR, 0u) << "mode " << std::oct << (st.st_mode & 07777);
}

// Two modal windows are nested here. The step for the project view arms the step for the Get
// dialog and then clicks Get, which blocks until that dialog is answered.
TEST_F(VersionGetRoadTest, ViewProjectGetsAFileIntoTheFolderChosenWithBrowse)
{
    OpenDocsWithGetDialog();
    const testserver::RepoItem sample = ServerItem(QStringLiteral("$/Sample"));
    // The answer the file dialog will give to Browse: a folder, with no file name.
    m_fileDialogs.choice = QStringList {Local(QStringLiteral("picked"))};
    ShownGet shown;
    QString browsed;
    OnDialog<CDialogViewProject>([&](CDialogViewProject& d) {
        // Stands in for the user entering the list. The event is sent directly to it, so the test
        // does not depend on the platform giving the window the focus.
        QFocusEvent listFocus(QEvent::FocusIn);
        QApplication::sendEvent(d.List(), &listFocus);
        ASSERT_GT(d.List()->topLevelItemCount(), 0);
        d.List()->topLevelItem(0)->setSelected(true);
        OnDialog<CDialogGet>([&](CDialogGet& get) {
            shown.title = get.windowTitle();
            shown.target = Control<QLineEdit>(get, TargetEdit)->text();
            // The target is read again after Browse: the chosen folder "picked" must have become
            // picked/README.txt, with the file's own name added.
            Click(get, BrowseButton);
            browsed = Control<QLineEdit>(get, TargetEdit)->text();
            Click(get, OkButton);
        });
        Click(d, GetButton);
        // Ends the modal loop of the project view; until then ViewProjectAtVersion does not
        // return.
        d.reject();
    });
    ASSERT_TRUE(m_history->History().ViewProjectAtVersion(
        QStringLiteral("$/Sample"), sample.id, sample.Latest().version, m_frame.get()));
    EXPECT_EQ(shown.title, QStringLiteral("Get $/Sample/README.txt"));
    EXPECT_EQ(shown.target, Local(QStringLiteral("sample/README.txt")));
    EXPECT_EQ(browsed, Local(QStringLiteral("picked/README.txt")));
    EXPECT_EQ(Read(Local(QStringLiteral("picked/README.txt"))),
        QByteArray("Sample project of the Keystead test server.\r\n"));
}

// A label put on a file itself names one version of it. The label points to version 1 while the
// guide has a later one, so a Get that ignored the label would bring the wrong text.
TEST_F(VersionGetRoadTest, AFileLabelGetsTheLabelledVersionIntoTheWorkingFolder)
{
    m_seed = [](testserver::Repository& repo) {
        const uint64_t guide = repo.FindPath(QStringLiteral("$/Docs/guide.txt"))->id;
        repo.labels.push_back({77, QStringLiteral("Draft"), guide, 1, QStringLiteral("admin"), 0, {}});
    };
    OpenDocsWithGetDialog();
    m_frame->show();
    CDialogShowLabels* window
        = OpenShowLabels(QStringLiteral("$/Docs/guide.txt"), IdOf(QStringLiteral("$/Docs/guide.txt")));
    ASSERT_NE(window, nullptr);
    CSortListCtrl* list = window->LabelsPage()->List();
    ASSERT_EQ(list->Model().rowCount(), 1);
    list->selectionModel()->select(
        list->Model().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    ShownGet shown;
    // No target is given, so the dialog is accepted as it opened.
    AnswerGet(shown);
    window->RunCommand(ShowLabelsCommand::Get, 1);
    EXPECT_EQ(shown.title, QStringLiteral("Get $/Docs/guide.txt"));
    EXPECT_EQ(shown.target, Local(QStringLiteral("docs/guide.txt")));
    EXPECT_EQ(Read(Local(QStringLiteral("docs/guide.txt"))), QByteArray("First draft.\r\n"));
}

// A project label, from the project's own Show Labels and inherited in a file's, gets the files the
// label holds into the folder typed into the Get dialog.
TEST_F(VersionGetRoadTest, AProjectLabelGetsWhatTheLabelHoldsIntoTheChosenFolder)
{
    SeedLabelledDocs();
    OpenDocsWithGetDialog();
    m_frame->show();
    // The item whose labels are shown, and the folder that receives the Get. Each road has a
    // folder of its own, so files left by the first cannot make the second pass.
    struct Road
    {
        const char* shownFor;
        const char* folder;
    };
    for (const Road& road : {Road {"$/Docs", "labelled"}, Road {"$/Docs/guide.txt", "inherited"}}) {
        SCOPED_TRACE(road.shownFor);
        const QString item = QString::fromLatin1(road.shownFor);
        CDialogShowLabels* window = OpenShowLabels(item, IdOf(item));
        ASSERT_NE(window, nullptr);
        CSortListCtrl* list = window->LabelsPage()->List();
        ASSERT_EQ(list->Model().rowCount(), 1);
        ASSERT_EQ(list->Model().index(0, 0).data().toString(), QStringLiteral("Docs draft"));
        list->selectionModel()->select(
            list->Model().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        ShownGet shown;
        const QString chosen = Local(QString::fromLatin1(road.folder));
        AnswerProjectGet(shown, chosen);
        window->RunCommand(ShowLabelsCommand::Get, 1);
        // The title names the project on both roads. Even when the window was opened for
        // guide.txt, the Get is of the labelled project and not of that file.
        EXPECT_EQ(shown.title, QStringLiteral("Get $/Docs"));
        EXPECT_EQ(LocalFiles(chosen), ServerFilesAt(QStringLiteral("$/Docs"), m_labelled, true)) << Output();
        window->close();
    }
    EXPECT_FALSE(QFile::exists(Local(QStringLiteral("docs/guide.txt"))))
        << "nothing went to the working folder";
}

// The first five columns of each row as text, for failure messages: when an expected row is
// missing, the log shows which rows were there.
std::string RowsOf(CDialogHistory& history)
{
    std::string rows;
    for (int row = 0; row < history.List()->topLevelItemCount(); ++row) {
        for (int column = 0; column < 5; ++column)
            rows += history.List()->topLevelItem(row)->text(column).toStdString() + " | ";
        rows += "\n";
    }
    return rows;
}

// The project's own row of its history gets the project as it was at that version.
TEST_F(VersionGetRoadTest, AProjectsOwnHistoryRowGetsThatVersionIntoTheChosenFolder)
{
    SeedLabelledDocs();
    OpenDocsWithGetDialog();
    // With target 0 the history is that of the project chosen in the tree, whereas the tests of
    // files select rows of the list first.
    m_frame->SetCommandTarget(0);
    CDialogHistory* const shownHistory = ShowHistory();
    ASSERT_NE(shownHistory, nullptr);
    CDialogHistory& history = *shownHistory;
    // Turns the labelled change into the project's own version number, which is what the history
    // shows in column 3. The 0 stands for not found and is ruled out below.
    uint64_t version = 0;
    for (const testserver::ItemVersion& v : ServerItem(QStringLiteral("$/Docs")).versions)
        if (v.change == m_labelled)
            version = v.version;
    ASSERT_NE(version, 0u);
    QTreeWidgetItem* own = nullptr;
    for (int row = 0; row < history.List()->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = history.List()->topLevelItem(row);
        // A label row can carry the same version as the project's own row, so the number alone
        // does not tell them apart; the action text in column 4 does.
        if (item->text(0).contains(QStringLiteral("Docs")) && item->text(3) == QString::number(version)
            && item->text(4) != QStringLiteral("Labeled"))
            own = item;
    }
    ASSERT_NE(own, nullptr) << RowsOf(history);
    // Clearing first leaves exactly one row selected, so the Get is of the project alone.
    history.List()->clearSelection();
    own->setSelected(true);

    ShownGet shown;
    const QString chosen = Local(QStringLiteral("at-version"));
    AnswerProjectGet(shown, chosen);
    Click(history, GetButton);
    EXPECT_EQ(shown.title, QStringLiteral("Get $/Docs"));
    EXPECT_EQ(LocalFiles(chosen), ServerFilesAt(QStringLiteral("$/Docs"), m_labelled, true)) << Output();
}

// The label's row in the project's history gets the files the label holds.
TEST_F(VersionGetRoadTest, AProjectLabelRowOfTheHistoryGetsWhatTheLabelHoldsIntoTheChosenFolder)
{
    SeedLabelledDocs();
    // The seed so far is copied into the new one by value. Calling the member m_seed from inside
    // the lambda would call the new seed itself, without end.
    m_seed = [seed = m_seed](testserver::Repository& repo) {
        seed(repo);
        // The label that the inner seed has just added, so it must run first. The history row
        // copies its item, version, date and user, and so describes the same label.
        const testserver::LabelRecord& label = repo.labels.back();
        repo.history.push_back({label.itemId, label.version, label.date, testserver::actions::Label,
            QStringLiteral("Labeled"), label.user, label.comment});
    };
    OpenDocsWithGetDialog();
    m_frame->SetCommandTarget(0);
    CDialogHistory* const shownHistory = ShowHistory();
    ASSERT_NE(shownHistory, nullptr);
    CDialogHistory& history = *shownHistory;
    QTreeWidgetItem* labelRow = nullptr;
    for (int row = 0; row < history.List()->topLevelItemCount(); ++row)
        if (history.List()->topLevelItem(row)->text(4) == QStringLiteral("Labeled"))
            labelRow = history.List()->topLevelItem(row);
    ASSERT_NE(labelRow, nullptr) << RowsOf(history);
    history.List()->clearSelection();
    labelRow->setSelected(true);

    ShownGet shown;
    const QString chosen = Local(QStringLiteral("at-label"));
    AnswerProjectGet(shown, chosen);
    Click(history, GetButton);
    EXPECT_EQ(shown.title, QStringLiteral("Get $/Docs"));
    EXPECT_EQ(LocalFiles(chosen), ServerFilesAt(QStringLiteral("$/Docs"), m_labelled, true)) << Output();
}

// $/Docs after several check ins and a change two levels down, got whole and labelled; then changed
// again. The label from Show Labels (recursive and not), its row of the history and the project's row
// of the version the label records each bring back the project as the copy got then held it.
class LabelledProjectRoadTest : public VersionGetRoadTest
{
protected:
    // Here the label is made by the program, not written into the repository. The order matters:
    // seed, open, get the whole project, keep that copy in m_then, label, and then change the
    // repository. The tests start after those changes and must bring back m_then.
    void SetUp() override
    {
        VersionGetRoadTest::SetUp();
        m_seed = [](testserver::Repository& repo) {
            const uint64_t guide = repo.FindPath(QStringLiteral("$/Docs/guide.txt"))->id;
            const uint64_t a = repo.AddFile(QStringLiteral("$/Docs/notes/a.txt"), "A one.\r\n");
            const uint64_t b = repo.AddFile(QStringLiteral("$/Docs/notes/deep/b.txt"), "B one.\r\n");
            repo.CheckIn(guide, "Third draft.\r\n", QStringLiteral("alice"), QStringLiteral("Rewrote"));
            repo.CheckIn(a, "A two.\r\n", QStringLiteral("alice"), QStringLiteral("Notes"));
            repo.CheckIn(guide, "Fourth draft.\r\n", QStringLiteral("alice"), QStringLiteral("Again"));
            repo.CheckIn(b, "B two.\r\n", QStringLiteral("alice"), QStringLiteral("Deep change"));
            repo.AddFile(QStringLiteral("$/Docs/todo.txt"), "To do.\r\n");
        };
        // A fatal failure inside the helper returns from the helper alone; the macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(OpenDocsWithGetDialog());
        m_frame->show();
        // Makes the Get below take the sub-projects too; without it the files under notes would be
        // missing from m_then.
        SetOptions([](CClientOptions& o) { o.SetRecursive(1); });
        m_frame->SetCommandTarget(0);
        m_frame->ExecuteCommand(CommandId::GetLatestVersion);
        m_then = LocalFiles(Local(QStringLiteral("docs")));
        ASSERT_EQ(m_then.size(), 4u) << Output();
        const testserver::RepoItem docs = ServerItem(QStringLiteral("$/Docs"));
        // Read before the label and the later changes, so it is the version that the copy in
        // m_then shows.
        m_labelledVersion = docs.Latest().version;
        CLabelTargetItemArray targets(1);
        targets[0].path = QStringLiteral("$/Docs");
        targets[0].itemId = docs.id;
        targets[0].idFlag = 1;
        int cancelled = 0;
        QString message;
        ASSERT_EQ(m_frame->GetProgressRunner().LabelItems(
                      targets, QStringLiteral("Docs 1.0"), QString(), cancelled, message),
            0)
            << message.toStdString();
        // The call reports twice: its return value is for the run, and each target carries a
        // result of its own. Both have to be 0 before the label can be relied on.
        ASSERT_EQ(targets[0].result, 0) << targets[0].message.toStdString();
        // Each change spoils a Get of the latest in its own way: a new text at the top and one two
        // levels down, a file that m_then lacks, and a file that only m_then still has.
        Server().EditRepository([](testserver::Repository& repo) {
            repo.CheckIn(repo.FindPath(QStringLiteral("$/Docs/guide.txt"))->id, "Fifth draft.\r\n",
                QStringLiteral("alice"), QStringLiteral("After the label"));
            repo.CheckIn(repo.FindPath(QStringLiteral("$/Docs/notes/deep/b.txt"))->id, "B three.\r\n",
                QStringLiteral("alice"), QStringLiteral("After the label"));
            repo.AddFile(QStringLiteral("$/Docs/notes/later.txt"), "Later.\r\n");
            repo.Delete(repo.FindPath(QStringLiteral("$/Docs/todo.txt"))->id, QStringLiteral("alice"));
        });
    }

    // The copy got when the label was made, without the files of the sub-projects.
    std::map<std::string, std::string> ThenAtTheTop() const
    {
        std::map<std::string, std::string> top;
        for (const auto& [path, body] : m_then)
            if (path.find('/') == std::string::npos)
                top.emplace(path, body);
        return top;
    }

    // On the next Get dialog of a project: types target, sets Recursive and presses OK.
    void AnswerProjectGetWith(const QString& target, bool recursive)
    {
        SetOptions([](CClientOptions& o) { o.SetTreeCommandDialogs({1, 1, 1, 1}); });
        OnDialog<CDialogGet>([target, recursive](CDialogGet& d) {
            Control<QLineEdit>(d, TargetEdit)->setText(target);
            // Set in both directions, because SetUp turned the recursive option on and the box may
            // open checked.
            Control<QCheckBox>(d, RecursiveBox)->setChecked(recursive);
            Click(d, OkButton);
        });
    }

    // The row of $/Docs's history whose action text and version match; null when none does.
    static QTreeWidgetItem* Row(CDialogHistory& history, const QString& action, uint64_t version)
    {
        for (int row = 0; row < history.List()->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = history.List()->topLevelItem(row);
            if (item->text(0) == QStringLiteral("Docs") && item->text(4) == action
                && item->text(3) == QString::number(version))
                return item;
        }
        return nullptr;
    }

    // What the program itself wrote to the disk before the label was put, by path below docs; the
    // expected content for the tests of this fixture that get files.
    std::map<std::string, std::string> m_then;
    uint64_t m_labelledVersion = 0;
};

// One label, got twice from the same window. Without Recursive the files under notes must stay
// away, so the expected copy is ThenAtTheTop and not m_then.
TEST_F(LabelledProjectRoadTest, ShowLabelsGetsTheLabelRecursiveAndNot)
{
    CDialogShowLabels* window = OpenShowLabels(QStringLiteral("$/Docs"), IdOf(QStringLiteral("$/Docs")));
    ASSERT_NE(window, nullptr);
    CSortListCtrl* list = window->LabelsPage()->List();
    ASSERT_EQ(list->Model().rowCount(), 1);
    list->selectionModel()->select(
        list->Model().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    struct Road
    {
        const char* folder;
        bool recursive;
    };
    // Two folders, because LocalFiles reads everything below one: files of the recursive Get would
    // otherwise show up in the result of the other.
    for (const Road road : {Road {"label-whole", true}, Road {"label-top", false}}) {
        SCOPED_TRACE(road.folder);
        const QString chosen = Local(QString::fromLatin1(road.folder));
        AnswerProjectGetWith(chosen, road.recursive);
        window->RunCommand(ShowLabelsCommand::Get, 1);
        EXPECT_EQ(LocalFiles(chosen), road.recursive ? m_then : ThenAtTheTop()) << Output();
    }
}

// Two rows of the history carry the labelled version, one for the label and one for the last
// change before it. Both must give the same copy, although the Get starts from different kinds of
// row.
TEST_F(LabelledProjectRoadTest, HistoryGetsTheLabelRowAndTheRowOfTheLabelledVersion)
{
    CDialogHistory* const shownHistory = ShowHistory();
    ASSERT_NE(shownHistory, nullptr);
    CDialogHistory& history = *shownHistory;
    struct Road
    {
        QString action;
        const char* folder;
    };
    // The action text of a label row includes the name of the label, here "Docs 1.0" as it was
    // given to LabelItems in SetUp.
    for (const Road& road : {Road {QStringLiteral("Labeled Docs 1.0"), "history-label"},
             Road {QStringLiteral("Added todo.txt"), "history-version"}}) {
        SCOPED_TRACE(road.folder);
        QTreeWidgetItem* row = Row(history, road.action, m_labelledVersion);
        ASSERT_NE(row, nullptr) << RowsOf(history);
        history.List()->clearSelection();
        row->setSelected(true);
        const QString chosen = Local(QString::fromLatin1(road.folder));
        AnswerProjectGetWith(chosen, true);
        Click(history, GetButton);
        EXPECT_EQ(LocalFiles(chosen), m_then) << Output();
    }
}

// Diff of two versions of the project from its history: the files changed between them differ, and
// a file removed in between is only on the older side.
TEST_F(LabelledProjectRoadTest, HistoryDiffOfTwoProjectVersionsShowsWhatChangedBetweenThem)
{
    CDialogHistory* const shownHistory = ShowHistory();
    ASSERT_NE(shownHistory, nullptr);
    CDialogHistory& history = *shownHistory;
    // The deletion was the last change in SetUp, so its row is the one at the latest version.
    const uint64_t latest = ServerItem(QStringLiteral("$/Docs")).Latest().version;
    QTreeWidgetItem* added = Row(history, QStringLiteral("Added todo.txt"), m_labelledVersion);
    QTreeWidgetItem* deleted = Row(history, QStringLiteral("Deleted todo.txt"), latest);
    ASSERT_NE(added, nullptr) << RowsOf(history);
    ASSERT_NE(deleted, nullptr) << RowsOf(history);
    history.List()->clearSelection();
    // Diff works on the two selected rows. The window is expected to show the older version as
    // side 0 and the newer as side 1, whichever row was selected first.
    added->setSelected(true);
    deleted->setSelected(true);

    std::map<std::string, int32_t> older, newer;
    bool shown = false;
    OnModal<CProjectDifferenceWindow>([&](CProjectDifferenceWindow& window) {
        shown = true;
        for (int side = 0; side < 2; ++side)
            for (const CDiffRow& row : window.Rows(side))
                if (!row.record.name.isEmpty())
                    (side == 0 ? older : newer)[row.record.name.toStdString()] = row.status;
        window.reject();
    });
    Click(history, 1078); // Diff
    ASSERT_TRUE(shown) << Output();
    // Checked before the lookup below, because operator[] of a map would add a missing name with
    // status 0 and hide that the row was absent.
    ASSERT_TRUE(older.contains("guide.txt")) << Output();
    EXPECT_EQ(older["guide.txt"], DiffStatusDifferent);
    EXPECT_TRUE(older.contains("todo.txt")) << "removed after the older version";
    EXPECT_FALSE(newer.contains("todo.txt"));
}

// Annotate of a file the repository types Binary is refused before any version of it is fetched.
TEST_F(VersionGetRoadTest, AnnotateOfABinaryFileIsRefusedBeforeAnyVersionIsFetched)
{
    m_seed = [](testserver::Repository& repo) {
        // The length is given because the text has a zero byte in it: three letters, the zero and
        // the line feed make 5. Without it the array would end after "one" and hold no zero byte.
        const uint64_t id = repo.AddFile(QStringLiteral("$/Docs/data.bin"), QByteArray("one\0\n", 5));
        repo.CheckIn(id, QByteArray("two\0\n", 5), QStringLiteral("alice"));
    };
    OpenDocsWithGetDialog();
    SelectRows({QStringLiteral("data.bin")});
    // Cleared after the project was opened and the row selected, so the frames checked below come
    // from Annotate and not from the preparation.
    Server().ClearRecords();
    m_frame->UpdateCommands();
    m_frame->ExecuteCommand(CommandId::Annotate);
    EXPECT_NE(Output().find("Annotate file failed: Binary file cannot be annotated"), std::string::npos)
        << Output();
    for (const testserver::RecordedFrame& frame : Server().ReceivedFrames())
        EXPECT_NE(frame.command, 35) << "a version was fetched";
}

// History of $/ lists the row "Created" of its sub-project $/Docs; Get takes that sub-project at the
// row's version, and the Get dialog names it by its path.
TEST_F(VersionGetRoadTest, ASubProjectsRowInTheRootsHistoryGetsThatSubProject)
{
    OpenDocsWithGetDialog();
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/"));
    m_frame->SetCommandTarget(0);
    CDialogHistory* const shownHistory = ShowHistory();
    ASSERT_NE(shownHistory, nullptr);
    CDialogHistory& history = *shownHistory;
    QTreeWidgetItem* created = nullptr;
    for (int row = 0; row < history.List()->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = history.List()->topLevelItem(row);
        // The root's history lists a sub-project by its full path, whereas the project's own
        // history shows it as "Docs".
        if (item->text(0) == QStringLiteral("$/Docs") && item->text(4) == QStringLiteral("Created"))
            created = item;
    }
    ASSERT_NE(created, nullptr) << RowsOf(history);
    history.List()->clearSelection();
    created->setSelected(true);

    ShownGet shown;
    const QString chosen = Local(QStringLiteral("created-docs"));
    AnswerProjectGet(shown, chosen);
    Click(history, GetButton);
    EXPECT_EQ(shown.title, QStringLiteral("Get $/Docs"));
    EXPECT_EQ(Output().find("not found"), std::string::npos) << Output();
    // Needed beside the next check, since LocalFiles is empty for a missing folder too. Together
    // they show that the Get ran and that the project had no files then.
    EXPECT_TRUE(QDir(chosen).exists()) << Output();
    EXPECT_TRUE(LocalFiles(chosen).empty()) << "the project held nothing when it was created";
}

// Compares an old version of the project with the working folder and gets the guide from the old
// side. In this window the target is given by the other side, so the dialog shows it but does not
// let the user change it.
TEST_F(VersionGetRoadTest, TheDifferenceWindowGetsAnOlderSideIntoItsFixedTarget)
{
    OpenDocsWithGetDialog();
    // The project as it was before the guide's second version.
    const testserver::RepoItem docs = ServerItem(QStringLiteral("$/Docs"));
    // The change of the guide's second version. The loop keeps the last version of the project
    // that lies before it, in which the guide still reads "First draft.".
    const uint64_t secondChange = ServerItem(QStringLiteral("$/Docs/guide.txt")).versions.at(1).change;
    uint64_t before = 0;
    for (const auto& version : docs.versions)
        if (version.change < secondChange)
            before = version.version;
    ASSERT_NE(before, 0u);
    CCompareSide old {QStringLiteral("$/Docs"), docs.id, CompareSideServerProject, before};
    CCompareSide local {Local(QStringLiteral("docs")), 0, CompareSideLocalFolder};

    ShownGet shown;
    OnModal<CProjectDifferenceWindow>([&](CProjectDifferenceWindow& window) {
        // The index is used both for Rows and for the item of the list, so it relies on the two
        // having the same order.
        for (size_t i = 0; i < window.Rows(0).size(); ++i)
            if (window.Rows(0)[i].record.name == QStringLiteral("guide.txt")) {
                window.CompareList()->clearSelection();
                window.CompareList()->topLevelItem(int(i))->setSelected(true);
                window.SetActiveList(true);
                // Armed inside the window's step, just before the command that opens the dialog.
                // No target is passed, as the field is disabled.
                AnswerGet(shown);
                window.RunCommand(DifferenceCommand::Get);
            }
        window.reject();
    });
    m_differences->ShowProjectDifference(old, QString(), local, QString(), m_frame.get());
    // Also proves that the dialog opened: the two flags below start as false in ShownGet, so they
    // would pass without it.
    EXPECT_EQ(shown.title, QStringLiteral("Get $/Docs/guide.txt"));
    EXPECT_EQ(shown.target, Local(QStringLiteral("docs/guide.txt")));
    EXPECT_FALSE(shown.targetEnabled) << "the window names the target";
    EXPECT_FALSE(shown.browseEnabled);
    EXPECT_EQ(Read(Local(QStringLiteral("docs/guide.txt"))), QByteArray("First draft.\r\n"));
}

// Get of a project row of a label side asks for the project by the side's label: request 101 takes the
// label id first, as the window's own listing of that side sends it.
TEST_F(VersionGetRoadTest, TheDifferenceWindowGetsASubProjectByItsLabelSidesLabel)
{
    SeedLabelledDocs();
    OpenDocsWithGetDialog();
    const testserver::RepoItem docs = ServerItem(QStringLiteral("$/Docs"));
    CCompareSide labelled {QStringLiteral("$/Docs"), docs.id, CompareSideServerLabel};
    // The number must match the label in SeedLabelledDocs; it is the value expected in the request
    // at the end.
    labelled.labelId = 80;
    labelled.labelProjectId = docs.id;
    const QString chosen = Local(QStringLiteral("compared"));
    // The local side is an empty folder, so it has no items of its own to match those of the
    // label.
    ASSERT_TRUE(QDir().mkpath(chosen));
    CCompareSide local {chosen, 0, CompareSideLocalFolder};

    bool gotten = false;
    OnModal<CProjectDifferenceWindow>([&](CProjectDifferenceWindow& window) {
        for (size_t i = 0; i < window.Rows(0).size(); ++i)
            if (window.Rows(0)[i].record.kind == 0) {
                window.CompareList()->clearSelection();
                window.CompareList()->topLevelItem(int(i))->setSelected(true);
                window.SetActiveList(true);
                gotten = true;
                // The window has already listed the label side with the same request 101. Clearing
                // here leaves the requests that the Get sends.
                Server().ClearRecords();
                window.RunCommand(DifferenceCommand::Get);
            }
        window.reject();
    });
    m_differences->ShowProjectDifference(
        labelled, QStringLiteral("Docs draft"), local, QString(), m_frame.get());
    ASSERT_TRUE(gotten);
    std::vector<uint64_t> labelIds;
    for (const testserver::RecordedFrame& frame : Server().ReceivedFrames())
        if (frame.command == 101) {
            testserver::FieldReader args(frame.body);
            // The reader moves on with each call, so the four bytes and the two after them must be
            // read, though they are not used, to reach the label id.
            args.Int32();
            args.Bytes(2);
            labelIds.push_back(args.Int64());
        }
    // Comparing the whole list also shows that the Get asked exactly once: notes is the one
    // sub-project of $/Docs, and it has no project below it.
    EXPECT_EQ(labelIds, std::vector<uint64_t> {80}) << Output();
}

// Several files, each at its version, below the folder typed into the Get dialog by their relative
// names; a name from the server that would leave the folder is refused before anything is fetched.
TEST_F(VersionGetRoadTest, FilesAtVersionsArriveUnderTheChosenFolder)
{
    OpenDocsWithGetDialog();
    const uint64_t guide = IdOf(QStringLiteral("$/Docs/guide.txt"));
    CItemWorkers& workers = m_commands->Workers();
    ShownGet shown;
    AnswerGet(shown, Local(QStringLiteral("two")));
    // The lists run in parallel: the first entries ask for version 1 of the guide as v1/guide.txt,
    // the second for version 2 as guide.txt. The same file twice shows that each entry keeps its
    // own version and name.
    ASSERT_TRUE(workers.GetFilesAtVersions(QStringLiteral("$/Docs"),
        {QStringLiteral("$/Docs/guide.txt"), QStringLiteral("$/Docs/guide.txt")},
        {QStringLiteral("v1/guide.txt"), QStringLiteral("guide.txt")}, {guide, guide}, {1, 2}, false,
        m_frame.get()));
    EXPECT_EQ(shown.title, QStringLiteral("Get Multiple"));
    // For several files the dialog proposes a folder and not a file, here the working folder of
    // the project.
    EXPECT_EQ(shown.target, Local(QStringLiteral("docs")));
    EXPECT_EQ(Read(Local(QStringLiteral("two/v1/guide.txt"))), QByteArray("First draft.\r\n"));
    EXPECT_TRUE(Read(Local(QStringLiteral("two/guide.txt"))).startsWith("Second draft."));

    Server().ClearRecords();
    // Taken from the working folder docs, "../escape.txt" would lie beside it, which is where the
    // next line looks. The records were cleared just before, so an empty list means that the
    // refusal came before any request.
    EXPECT_FALSE(workers.GetFileAtVersion(QStringLiteral("$/Docs"), QStringLiteral("../escape.txt"), 1, guide,
        DigestBytes {}, 0, 0, false, m_frame.get()));
    EXPECT_FALSE(QFile::exists(Local(QStringLiteral("escape.txt"))));
    EXPECT_TRUE(Server().ReceivedFrames().empty());
}

} // namespace
