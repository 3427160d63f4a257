// Show Labels with its pages, Label Promotion and its pickers, against the loopback server.
#include "dialogs/labels/label_helper.h"
#include "dialogs/labels/label_pages.h"
#include "dialogs/labels/label_pickers.h"
#include "dialogs/labels/label_promotion_window.h"
#include "dialogs/labels/label_rename_dialog.h"
#include "dialogs/labels/label_show_window.h"
#include "dialogs/labels/label_workers.h"
#include "mainwindow/sort_list_ctrl.h"
#include "tests/dialogs/kit/real_message_boxes.h"
#include "tests/dialogs/labels/label_session_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace dialogdriving;
namespace Cmd = ShowLabelsCommand;

// Opens Show Labels and Label Promotion on a live session and checks three things together: what
// the windows list, which commands they allow and what the server's labels hold afterwards.
// Commands are run through RunCommand with the number of the page they come from, and the dialogs
// they open are answered by steps queued beforehand. The request numbers here let a test count how
// often a list was read. The last fixture swaps the label workers for a recorder, so that Diff,
// View and Branch can be followed without a real comparison or file.
constexpr int32_t CmdItemLabels = 100;
constexpr int32_t CmdItemLabelsEx = 113;

// Adds to the session fixture what the window tests share: a count of server requests, a ready
// label with its tree, and reading and selecting rows of a list.
class LabelWindowsTest : public LabelSessionFixture
{
protected:
    // Windows from OpenShowLabels are not owned by the test, so they are closed while the session
    // and main window they use still exist.
    void TearDown() override
    {
        CDialogShowLabels::CloseAll();
        LabelSessionFixture::TearDown();
    }

    // Counts from the start of the session or from the last ClearRecords, so a test has to allow
    // for earlier requests.
    size_t Received(int32_t command)
    {
        const std::vector<int32_t> commands = Server().ReceivedCommands();
        return static_cast<size_t>(std::count(commands.begin(), commands.end(), command));
    }

    // The first label of $/Sample, its contents read into tree.
    static CLabelRecord ReadFirstLabelOfSample(CDirectoryCache& tree)
    {
        CLabelHelper helper;
        CLabelRecordArray labels;
        helper.GetItemLabels(QStringLiteral("$/Sample"), 0, labels);
        EXPECT_FALSE(labels.empty());
        // ASSERT cannot be used in a function that returns a value, so an empty list is noted as a
        // failure and the function leaves before reaching for the first label. Callers follow up
        // with HasFailure().
        if (labels.empty())
            return {};
        const CLabelRecord release = labels.at(0);
        // The tree keeps the root its caller chose, and the label's contents are filed under that
        // path.
        EXPECT_EQ(helper.GetLabelContents(
                      release.labelId, LabelRecordField::RootId(release), tree.GetRootPath(), tree),
            1);
        return release;
    }

    // Reads through the list's model, so the texts come in the order the rows are shown, sorting
    // and filtering included.
    static QStringList Column(CSortListCtrl* list, int column)
    {
        QStringList texts;
        for (int row = 0; row < list->Model().rowCount(); ++row)
            texts << list->Model().index(row, column).data().toString();
        return texts;
    }

    // Replaces the whole selection. The Select flag adds to what is there, hence the clearing
    // first, and Rows extends each index to its full row.
    static void SelectRows(CSortListCtrl* list, std::initializer_list<int> rows)
    {
        list->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(
                list->Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

TEST_F(LabelWindowsTest, ShowsTheLabelsOfAFileAndReadsTheRecursivePageOnlyWhenShown)
{
    CDialogShowLabels* window = OpenShowLabels(QStringLiteral("$/Sample/README.txt"), 0);
    ASSERT_NE(window, nullptr);
    CSortListCtrl* list = window->LabelsPage()->List();
    EXPECT_EQ(Column(list, 0), QStringList({"Release 1.0"}));
    EXPECT_EQ(Column(list, 1), QStringList({"$/Sample"}));
    // Opening the window costs one read for the Labels page and none for the recursive page, which
    // is not shown yet.
    EXPECT_EQ(Received(CmdItemLabels), 1U);
    EXPECT_EQ(Received(CmdItemLabelsEx), 0U);

    // An inherited label: no rename, delete or promotion from the Labels page.
    EXPECT_TRUE(window->IsCommandEnabled(Cmd::Diff, 1));
    EXPECT_FALSE(window->IsCommandEnabled(Cmd::Rename, 1));
    EXPECT_FALSE(window->IsCommandEnabled(Cmd::Delete, 1));
    EXPECT_FALSE(window->IsCommandEnabled(Cmd::Promotion, 1));
    EXPECT_FALSE(window->IsCommandEnabled(Cmd::Diff, 0)) << "no source page";
    EXPECT_TRUE(window->IsCommandEnabled(Cmd::Refresh, 0));

    auto* inherited = Control<QCheckBox>(*window->LabelsPage(), 1348);
    // The box starts checked. Unchecking it hides the one label, which is inherited from $/Sample,
    // and checking it brings the row back from the records already read.
    inherited->click();
    EXPECT_EQ(list->Model().rowCount(), 0);
    inherited->click();
    EXPECT_EQ(list->Model().rowCount(), 1);
    EXPECT_EQ(Received(CmdItemLabels), 1U) << "the inherited switch reads nothing";

    // Starts the request count afresh, so that the next figure belongs to the change of page
    // alone.
    Server().ClearRecords();
    Control<QTabWidget>(*window, 1199)->setCurrentIndex(1);
    EXPECT_EQ(window->CurrentTab(), 1);
    EXPECT_EQ(Received(CmdItemLabelsEx), 1U);
    // On the recursive page column 0 holds the labelled item. The label's name is in column 2, as
    // the filter test shows.
    EXPECT_EQ(Column(window->RecursiveLabelsPage()->List(), 0), QStringList({"Sample"}));
}

TEST_F(LabelWindowsTest, TheFilterAsksForTheRecursiveListAgainWithItsSwitches)
{
    Server().EditRepository([](testserver::Repository& repo) {
        // A label on a file deep inside the project. It is not listed for $/Sample until the list
        // is read recursively.
        repo.labels.push_back(
            {7, QStringLiteral("Docs"), repo.FindPath(QStringLiteral("$/Sample/src/main.cpp"))->id, 1,
                QStringLiteral("admin"), repo.NowTime(), {}});
    });
    CDialogShowLabels* window
        = OpenShowLabels(QStringLiteral("$/Sample"), ItemId(QStringLiteral("$/Sample")));
    ASSERT_NE(window, nullptr);
    Control<QTabWidget>(*window, 1199)->setCurrentIndex(1);
    auto* recursive = Control<QCheckBox>(*window->RecursiveLabelsPage(), 1352);
    // Switches recursion on, which adds main.cpp's label to the project's own.
    recursive->click();
    CSortListCtrl* list = window->RecursiveLabelsPage()->List();
    EXPECT_EQ(list->Model().rowCount(), 2) << "the project's label and main.cpp's";
    auto* filter = Control<QComboBox>(*window->RecursiveLabelsPage(), 1351);
    filter->setCurrentIndex(2);
    // Setting the index does not emit activated, so the user's choice is signalled by hand to make
    // the page read its list again.
    emit filter->activated(2);
    EXPECT_EQ(window->RecursiveLabelsPage()->IncludeFiles(), 0);
    EXPECT_EQ(window->RecursiveLabelsPage()->IncludeProjects(), 1);
    // Of the two labels just the project's is left, since the one on main.cpp belongs to a file.
    EXPECT_EQ(Column(list, 2), QStringList({"Release 1.0"}));

    // Two labels of different items: Delete, but no Diff.
    filter->setCurrentIndex(0);
    emit filter->activated(0);
    // Back with no filter, both rows are selected: one label on the project and one on main.cpp.
    SelectRows(list, {0, 1});
    EXPECT_TRUE(window->IsCommandEnabled(Cmd::Delete, 2));
    EXPECT_FALSE(window->IsCommandEnabled(Cmd::Diff, 2));
    EXPECT_FALSE(window->IsCommandEnabled(Cmd::Rename, 2));
}

TEST_F(LabelWindowsTest, DeleteAndRenameChangeTheServersLabelsAndReloadTheList)
{
    CDialogShowLabels* window
        = OpenShowLabels(QStringLiteral("$/Sample"), ItemId(QStringLiteral("$/Sample")));
    ASSERT_NE(window, nullptr);
    // The label was applied to $/Sample itself, so Promotion is allowed here, unlike for the
    // inherited label of README.txt.
    EXPECT_TRUE(window->IsCommandEnabled(Cmd::Promotion, 1));
    EXPECT_FALSE(window->IsCommandEnabled(Cmd::Pin, 1)) << "a project is not pinned";

    // Queued before RunCommand, which does not return until the rename dialog has closed.
    OnDialog<CDialogLabelRename>([](CDialogLabelRename& d) {
        Type(d, 1171, QStringLiteral("Release One"));
        Click(d, 1);
    });
    window->RunCommand(Cmd::Rename, 1);
    EXPECT_EQ(ServerLabel(QStringLiteral("Release One")), QStringList({"$/Sample@5"}));
    // The window read its list again after the rename, so the new name shows without a refresh by
    // the user.
    EXPECT_EQ(Column(window->LabelsPage()->List(), 0), QStringList({"Release One"}));

    // The first answer refuses the deletion, which shows that the question is obeyed before the
    // second run confirms it.
    m_messages.answers = {MessageBoxResult::No};
    window->RunCommand(Cmd::Delete, 1);
    EXPECT_FALSE(ServerLabel(QStringLiteral("Release One")).isEmpty());
    m_messages.answers = {MessageBoxResult::Yes};
    window->RunCommand(Cmd::Delete, 1);
    EXPECT_TRUE(ServerLabel(QStringLiteral("Release One")).isEmpty());
    EXPECT_EQ(window->LabelsPage()->List()->Model().rowCount(), 0);
}

// The delete questions of Show Labels and Label Promotion in the program's own box: Enter and Escape
// both answer No and the label keeps what it holds.
TEST_F(LabelWindowsTest, EnterAndEscapeOnTheDeleteQuestionsDeleteNothing)
{
    CDialogShowLabels* window
        = OpenShowLabels(QStringLiteral("$/Sample"), ItemId(QStringLiteral("$/Sample")));
    ASSERT_NE(window, nullptr);
    // The tree is rooted at the project's name, without the leading $/, as the promotion window is
    // given it.
    CDirectoryCache tree(QStringLiteral("Sample"));
    const CLabelRecord release = ReadFirstLabelOfSample(tree);
    // The helper above reports its failures without stopping the test, so the stop is made here,
    // before the label is used.
    ASSERT_FALSE(HasFailure());
    CDialogLabelPromotion promotion(tree.GetRootPath(), false, nullptr);
    promotion.SetLabel(release, tree);
    auto* files = Control<CSortListCtrl>(promotion, 1028);
    // The label's records before any question is asked. The check that it is not empty keeps the
    // later comparison from passing on two empty lists.
    const QStringList held = ServerLabel(QStringLiteral("Release 1.0"));
    ASSERT_FALSE(held.isEmpty());

    // Takes the place of the scripted answers from here to the end of the test, then puts
    // m_messages back.
    RealMessageBoxes boxes(&m_messages);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(KeyName(key));
        // Armed before the command, because the message box blocks RunCommand until a key has
        // closed it.
        PressIntoNext<QMessageBox>({key});
        window->RunCommand(Cmd::Delete, 1);
        // The deletion acts on the selected files, so a row is selected again in each round.
        SelectRows(files, {0});
        PressIntoNext<QMessageBox>({key});
        promotion.RunCommand(LabelPromotionCommand::Delete, 2);
    }
    EXPECT_EQ(ServerLabel(QStringLiteral("Release 1.0")), held);
    EXPECT_EQ(window->LabelsPage()->List()->Model().rowCount(), 1);
    EXPECT_EQ(files->Model().rowCount(), 1);
    // Two keys and two windows make four questions. Their full list also shows that both commands
    // really asked in both rounds, and that nothing was spared simply because no question came up.
    EXPECT_EQ(boxes.texts,
        (QStringList {"Are you sure you want to delete the selected label(s)?",
            "Are you sure you want to delete the selected file(s)?",
            "Are you sure you want to delete the selected label(s)?",
            "Are you sure you want to delete the selected file(s)?"}));
    EXPECT_EQ(boxes.answers, std::vector<int>(4, MessageBoxResult::No));
}

// The window opens with its first label selected, and the commands act on that label at once: F2
// renames it and the Action menu offers Diff, View, Get and Branch, without a click on the row first.
TEST_F(LabelWindowsTest, TheCommandsFollowTheSelectionTheWindowOpensWith)
{
    CDialogShowLabels* window
        = OpenShowLabels(QStringLiteral("$/Sample"), ItemId(QStringLiteral("$/Sample")));
    ASSERT_NE(window, nullptr);
    // Keyboard focus needs an active window, so the checks and key presses below wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(window->LabelsPage()->GetSelectedRecords().size(), 1U);
    EXPECT_EQ(QApplication::focusWidget(), window->LabelsPage()->List());

    // The key goes to the list and not to the window, as it would from a user who has just opened
    // it.
    QTest::keyClick(window->LabelsPage()->List(), Qt::Key_A, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+A opened no menu";
    QStringList enabled;
    for (QAction* action : menu->actions())
        if (action->isEnabled() && !action->isSeparator())
            enabled << action->text();
    // An open popup takes the keyboard, so the menu is closed before F2 is pressed. The texts were
    // collected above while it was open.
    menu->close();
    // Action texts include the ampersand of their shortcut letter, so the names compared do too.
    for (const char* command : {"&Diff", "&View", "&Get", "&Branch"})
        EXPECT_TRUE(enabled.contains(QString::fromLatin1(command))) << command << " greyed";

    bool renameOpened = false;
    OnDialog<CDialogLabelRename>([&](CDialogLabelRename& d) {
        renameOpened = true;
        // Ends the dialog without typing a name; the press of F2 below cannot return while it is
        // open.
        Click(d, 2);
    });
    QTest::keyClick(window->LabelsPage()->List(), Qt::Key_F2);
    EXPECT_TRUE(renameOpened) << "F2 did nothing";
}

TEST_F(LabelWindowsTest, AClosedWindowIsDeletedWhenTheNextOpensAndCloseAllEndsThemAll)
{
    CDialogShowLabels* first = OpenShowLabels(QStringLiteral("$/Sample"), 0);
    ASSERT_NE(first, nullptr);
    first->close();
    // Closing hides the window but leaves it counted until another one is opened.
    EXPECT_EQ(CDialogShowLabels::WindowCount(), 1U);
    ASSERT_NE(OpenShowLabels(QStringLiteral("$/Sample"), 0), nullptr);
    ASSERT_NE(OpenShowLabels(QStringLiteral("$/Docs/guide.txt"), 0), nullptr);
    // Three windows were opened, but the closed one was dropped on the way, so two remain.
    EXPECT_EQ(CDialogShowLabels::WindowCount(), 2U);
    CDialogShowLabels::CloseAll();
    EXPECT_EQ(CDialogShowLabels::WindowCount(), 0U);
}

TEST_F(LabelWindowsTest, EscapeClosesTheWindowFromEitherPage)
{
    // A new window for each page, since the key press closes the one before.
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        CDialogShowLabels* window = OpenShowLabels(QStringLiteral("$/Sample"), 0);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* list = page == 0 ? static_cast<QWidget*>(window->LabelsPage()->List())
                                  : static_cast<QWidget*>(window->RecursiveLabelsPage()->List());
        // The page is brought to the front before its list gets the focus, as a widget on a hidden
        // page cannot hold it.
        window->findChild<QTabWidget*>()->setCurrentIndex(page);
        list->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(LabelWindowsTest, PromotionAddsChangesTheVersionOfAndDeletesAFileOfTheLabel)
{
    // Two versions, so the file can be added at its latest, 2, and then has version 1 left to
    // change to.
    Server().EditRepository([](testserver::Repository& repo) {
        const uint64_t news = repo.AddFile(QStringLiteral("$/Sample/NEWS.txt"), "one\r\n");
        repo.AddVersion(news, QStringLiteral("admin"), QStringLiteral("second"), "two\r\n");
    });
    CDirectoryCache tree(QStringLiteral("Sample"));
    const CLabelRecord release = ReadFirstLabelOfSample(tree);
    ASSERT_FALSE(HasFailure());
    CDialogLabelPromotion window(tree.GetRootPath(), false, nullptr);
    window.SetLabel(release, tree);
    auto* list = Control<CSortListCtrl>(window, 1028);
    // NEWS.txt is on the server but not in the label, so the file list starts with README.txt
    // alone.
    EXPECT_EQ(Column(list, 0), QStringList({"README.txt"}));

    OnDialog<CDialogAddToLabel>([](CDialogAddToLabel& d) {
        auto* candidates = Control<CSortListCtrl>(d, 1013);
        EXPECT_EQ(candidates->Model().index(0, 0).data().toString(), QStringLiteral("NEWS.txt"));
        // Confirmed without selecting a row: the picker opens with its candidate already chosen.
        Click(d, 1);
    });
    ASSERT_TRUE(window.IsCommandEnabled(LabelPromotionCommand::Add, 1));
    window.RunCommand(LabelPromotionCommand::Add, 1);
    // The label now has a record for the file next to the one for the project, taken at the latest
    // version, 2.
    EXPECT_EQ(ServerLabel(QStringLiteral("Release 1.0")), QStringList({"$/Sample@5", "$/Sample/NEWS.txt@2"}));
    ASSERT_EQ(Column(list, 0), QStringList({"NEWS.txt", "README.txt"}));

    // Row 0 is NEWS.txt, as the sorted list above shows.
    SelectRows(list, {0});
    OnDialog<CDialogChangeFileVersion>([](CDialogChangeFileVersion& d) {
        auto* versions = Control<CSortListCtrl>(d, 1014);
        EXPECT_EQ(versions->Model().rowCount(), 1) << "only the version the label does not hold";
        Click(d, 1);
    });
    window.RunCommand(LabelPromotionCommand::ChangeVersion, 2);
    // The file's record moved from version 2 to version 1; no second record for the same file was
    // added.
    EXPECT_EQ(ServerLabel(QStringLiteral("Release 1.0")), QStringList({"$/Sample@5", "$/Sample/NEWS.txt@1"}));
    EXPECT_EQ(Column(list, 1), QStringList({"1", "1"}));

    SelectRows(list, {0});
    m_messages.answers = {MessageBoxResult::Yes};
    window.RunCommand(LabelPromotionCommand::Delete, 2);
    // With the file's own record deleted, the label is back to the single project record it
    // started with.
    EXPECT_EQ(ServerLabel(QStringLiteral("Release 1.0")), QStringList({"$/Sample@5"}));
    EXPECT_EQ(Column(list, 0), QStringList({"README.txt"}));

    // The root project cannot leave the label.
    EXPECT_FALSE(window.IsCommandEnabled(LabelPromotionCommand::Delete, 1));
}

TEST_F(LabelWindowsTest, AFailedRefreshKeepsTheLastGoodTree)
{
    CLabelRecordArray labels;
    CLabelHelper helper;
    // Id 0 is enough here: the labels are found by the path.
    ASSERT_EQ(helper.GetItemLabels(QStringLiteral("$/Sample"), 0, labels), 1);
    CDirectoryCache tree(QStringLiteral("Sample"));
    ASSERT_EQ(helper.GetLabelContents(
                  labels[0].labelId, LabelRecordField::RootId(labels[0]), tree.GetRootPath(), tree),
        1);
    CDialogLabelPromotion window(tree.GetRootPath(), false, nullptr);
    window.SetLabel(labels[0], tree);
    // Takes the label off the server, so that the refresh on the next line has nothing to read and
    // fails.
    Server().EditRepository([](testserver::Repository& repo) { repo.labels.clear(); });
    window.RunCommand(LabelPromotionCommand::Refresh, 0);
    // GetLabelContents empties the tree it is given when it fails. The window's own tree must
    // therefore not be the direct target of a refresh, or these contents and the rows below would
    // be lost.
    EXPECT_NE(window.Tree().FindFile(QStringLiteral("Sample"), QStringLiteral("README.txt")), nullptr);
    EXPECT_EQ(Control<CSortListCtrl>(window, 1028)->Model().rowCount(), 1);
}

TEST_F(LabelWindowsTest, ViewOnlyPromotionOffersOnlyViewFileAndRevertFollowsTheName)
{
    // A hand-made record and tree are enough for this test, as neither window reads the label from
    // the server.
    CLabelRecord record;
    record.labelName = QStringLiteral("Release 1.0");
    record.text = QStringLiteral("$/Sample");
    CDirectoryCache tree(QStringLiteral("Sample"));
    tree.AddFile(QStringLiteral("Sample"), QStringLiteral("a.txt"));
    // The second argument makes the window view-only, which changes its title, locks the name
    // field and leaves ViewFile on the file list while Delete and Add are refused.
    CDialogLabelPromotion view(QStringLiteral("Sample"), true, nullptr);
    view.SetLabel(record, tree);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("View Label Structure"));
    EXPECT_FALSE(Control<QLineEdit>(view, 1004)->isEnabled());
    EXPECT_TRUE(view.IsCommandEnabled(LabelPromotionCommand::ViewFile, 2));
    EXPECT_FALSE(view.IsCommandEnabled(LabelPromotionCommand::Delete, 2));
    EXPECT_FALSE(view.IsCommandEnabled(LabelPromotionCommand::Add, 1));

    CDialogLabelPromotion edit(QStringLiteral("Sample"), false, nullptr);
    edit.SetLabel(record, tree);
    auto* revert = Control<QPushButton>(edit, 1005);
    // A change of case alone does not count as a new name, so there is nothing to revert.
    Type(edit, 1004, QStringLiteral("RELEASE 1.0"));
    EXPECT_FALSE(revert->isEnabled());
    // An empty name does count as a change, so the user can get the old name back.
    Type(edit, 1004, QString());
    EXPECT_TRUE(revert->isEnabled());
    Type(edit, 1004, QStringLiteral("Release 2"));
    // Closing the window keeps the typed name readable through LabelName(). The old name comes
    // back through the Revert button, whose click still works after the closing.
    edit.reject();
    EXPECT_EQ(edit.LabelName(), QStringLiteral("Release 2"));
    revert->click();
    EXPECT_EQ(Control<QLineEdit>(edit, 1004)->text(), QStringLiteral("Release 1.0"));
}

TEST_F(LabelWindowsTest, PickersReturnTheChosenRowsInListOrder)
{
    // The array order, b.txt, a.txt, c, differs from any sorted order, so a row number cannot be
    // mistaken for an array index.
    CLabelAddCandidateArray candidates(3);
    candidates[0].serverPath = QStringLiteral("$/P/b.txt");
    candidates[0].isProject = 0;
    candidates[1].serverPath = QStringLiteral("$/P/a.txt");
    candidates[1].isProject = 0;
    candidates[2].serverPath = QStringLiteral("$/P/c");
    CDialogAddToLabel add(nullptr);
    add.SetCandidates(QStringLiteral("L"), QStringLiteral("P"), candidates);
    auto* list = Control<CSortListCtrl>(add, 1013);
    list->Model().SortByColumn(0, false); // the user sorted: c, b.txt, a.txt
    OnDialog<CDialogAddToLabel>([&](CDialogAddToLabel& d) {
        list->selectAll();
        Click(d, 1);
    });
    ASSERT_EQ(add.exec(), QDialog::Accepted);
    // The rows read c, b.txt, a.txt and stand at 2, 0 and 1 in the array. The result gives array
    // indexes, in the order of the rows.
    EXPECT_EQ(add.ChosenIndexes(), std::vector<int>({2, 0, 1}));

    // The only version in the history is 4, the very one the label holds, so nothing is left to
    // offer.
    CHistoryEntryArray only(1);
    only[0].version = 4;
    CDialogChangeFileVersion change(nullptr);
    change.SetVersions(QStringLiteral("L"), QStringLiteral("f.txt"), 4, only);
    auto* versions = Control<CSortListCtrl>(change, 1014);
    EXPECT_EQ(versions->Model().index(0, 0).data().toString(), CDialogChangeFileVersion::NoVersionsText);
    // The list shows a line of text in place of versions. Selecting it must not enable the OK
    // button, since it stands for no version.
    versions->selectAll();
    EXPECT_FALSE(Control<QPushButton>(change, 1)->isEnabled());

    CDialogAddToLabel empty(nullptr);
    const CLabelAddCandidateArray none;
    // Without candidates there is no row to choose, so OK is disabled from the start.
    empty.SetCandidates(QStringLiteral("L"), QStringLiteral("P"), none);
    EXPECT_FALSE(Control<QPushButton>(empty, 1)->isEnabled());
}

} // namespace

namespace {

// Replaces the program's workers and turns each noted call into a line of text with the paths,
// versions or label it was given. Ids and digests are left out of the lines, so a test compares
// calls without having to know them.
class RecordingLabelWorkers : public ILabelWorkers
{
public:
    int ViewFileAtVersion(const QString& project, const QString& name, uint64_t, uint64_t version,
        const DigestBytes&, uint64_t, uint64_t, QWidget*) override
    {
        return Note(QStringLiteral("view %1 %2 @%3").arg(project, name).arg(version));
    }
    int GetFileAtVersion(const QString& project, const QString& name, uint64_t version, uint64_t,
        const DigestBytes&, uint64_t, uint64_t, QWidget*) override
    {
        return Note(QStringLiteral("get %1 %2 @%3").arg(project, name).arg(version));
    }
    int GetProjectAtLabel(const QString& path, uint64_t, uint64_t labelId, uint64_t, QWidget*) override
    {
        return Note(QStringLiteral("get project %1 label %2").arg(path).arg(labelId));
    }
    int BranchFileVersion(
        const QString& path, uint64_t, uint64_t version, uint64_t, uint64_t, uint64_t, QWidget*) override
    {
        return Note(QStringLiteral("branch %1 @%2").arg(path).arg(version));
    }
    int BranchFromLabel(const QString& path, uint64_t labelId, uint64_t, QWidget*) override
    {
        return Note(QStringLiteral("branch %1 label %2").arg(path).arg(labelId));
    }
    int CompareVersions(const QString& path, uint64_t, uint64_t version, QWidget*) override
    {
        return Note(QStringLiteral("diff %1 @%2").arg(path).arg(version));
    }
    int CompareWithLabel(const QString& path, uint64_t, const QString& label, QWidget*) override
    {
        return Note(QStringLiteral("diff %1 label %2").arg(path, label));
    }
    // Says that a compare tool is there, so commands go on to the comparison. It leaves no line in
    // calls.
    int CheckCompareTool() override { return 1; }
    int CompareServerFiles(
        const QString& a, uint64_t, uint64_t va, const QString& b, uint64_t, uint64_t vb, QWidget*) override
    {
        return Note(QStringLiteral("compare %1@%2 %3@%4").arg(a).arg(va).arg(b).arg(vb));
    }
    void SetComparisonLabels(const QString& first, const QString& second) override
    {
        // Noted as a line of its own, so a list of calls also shows whether labels were set before
        // a comparison.
        Note(QStringLiteral("sides %1 %2").arg(first, second));
    }
    int ShowProjectDifference(
        uint64_t, uint64_t, const QString& a, uint64_t, uint64_t, const QString& b, QWidget*) override
    {
        return Note(QStringLiteral("project difference %1 %2").arg(a, b));
    }
    void SelectProjectInTree(const QString& path) override { Note(QStringLiteral("select %1").arg(path)); }
    void RefreshFileList() override { Note(QStringLiteral("refresh file list")); }

    // Returns 1, the workers' success value, so that each recorded action looks as if it had
    // worked.
    int Note(const QString& call)
    {
        calls << call;
        return 1;
    }
    QStringList calls;
};

// Has the label windows call the recorder. It is a member of the fixture and is installed by
// address, so it has to be removed again before the fixture goes away.
class LabelCommandsTest : public LabelWindowsTest
{
protected:
    void SetUp() override
    {
        // The base creates the main window and the session, so it runs first.
        LabelWindowsTest::SetUp();
        m_frame->show();
        InstallLabelWorkers(&m_workers);
    }
    void TearDown() override
    {
        // Removed before the base closes the windows and ends the session, in the reverse order of
        // SetUp.
        InstallLabelWorkers(nullptr);
        LabelWindowsTest::TearDown();
    }
    RecordingLabelWorkers m_workers;
};

TEST_F(LabelCommandsTest, TwoFileLabelsCompareTheSmallerVersionFirstAndAFileLabelViewsItsVersion)
{
    CLabelRecordArray labels(2);
    for (size_t i = 0; i < labels.size(); ++i) {
        labels[i].labelId = 10 + i;
        // Marks the label as the file's own and not inherited.
        labels[i].ownLabel = 1;
        labels[i].text = labels[i].createdAt = QStringLiteral("$/Docs/guide.txt");
        labels[i].labelName = QStringLiteral("L%1").arg(i);
        // The dates are 1000 and 999, so the row order matches the array: row 0 is version 7 and
        // row 1 is version 3.
        labels[i].date = 1000 - i; // the first is the newest and is listed first
    }
    labels[0].version = 7;
    labels[1].version = 3;
    // Built from the records directly, with no label list read from the server. As a local object
    // it is gone before TearDown removes the recorder.
    CDialogShowLabels window(QStringLiteral("$/Docs/guide.txt"), 0, labels);
    CSortListCtrl* list = window.LabelsPage()->List();
    // Selected in list order, version 7 comes first, yet the comparison has to put 3 on its first
    // side.
    SelectRows(list, {0, 1});
    window.RunCommand(Cmd::Diff, 1);
    SelectRows(list, {0});
    window.RunCommand(Cmd::View, 1);
    window.RunCommand(Cmd::Branch, 1);
    // The Diff call has version 3 first. View splits the path into project $/Docs and name
    // guide.txt, Branch keeps it whole, and both use version 7 of the selected row. No "sides"
    // line appears, so comparing two files sets no comparison labels.
    EXPECT_EQ(m_workers.calls,
        QStringList({"compare $/Docs/guide.txt@3 $/Docs/guide.txt@7", "view $/Docs guide.txt @7",
            "branch $/Docs/guide.txt @7"}));
}

} // namespace
