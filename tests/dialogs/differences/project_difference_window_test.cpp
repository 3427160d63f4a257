/*
 * Drives the difference window on two real folder trees in a temporary directory. The fixture
 * writes the trees, runs the comparison through a loader that reads both sides from disk, and
 * opens a window on the finished engine with services that record what the window reports. Tests
 * then trigger commands and compare the two lists with the stored rows, the files on disk and the
 * output of the diff program. Message boxes are answered by a script, or by key presses where the
 * real box matters. The last tests deal with column widths, the toolbar and the splitter.
 */
#include "dialogs/differences/difference_column_fit.h"
#include "dialogs/differences/project_difference_command_ids.h"
#include "dialogs/differences/project_difference_window.h"
#include "operations/compare_side_loading.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/dialogs/kit/real_message_boxes.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Lets a comparison run as one against a server project without any server. Check-outs are added
// after loading, and only to a server side for which machines were named.
class DiskLoader : public CCompareSideLoader
{
public:
    // A "server" side is read from disk as well, standing in for a project at its latest version.
    int LoadSide(const CCompareSide& side, DirectoryStruct& tree, QString& error) override
    {
        // The kind is changed on a copy: the disk reader needs a local folder, while the original
        // side still has to answer IsServerSide below.
        CCompareSide disk = side;
        disk.kind = CompareSideLocalFolder;
        const int result = LoadLocalFolderTree(disk, tree, error);
        if (result == 0 && side.IsServerSide() && !checkOutMachines.empty())
            MarkCheckOuts(tree, error);
        return result;
    }

    // File name to the machine it is checked out on; files not named are not checked out.
    std::map<QString, QString> checkOutMachines;

private:
    // Marks the direct children of the root only; files in subfolders stay as loaded even when
    // their name is in the map.
    void MarkCheckOuts(DirectoryStruct& tree, QString& error) const
    {
        CFileRecord root;
        CFileRecordArray children;
        tree.GetRoot(root, error);
        tree.GetChildren(root.path, children, error);
        for (CFileRecord& child : children) {
            const auto machine = checkOutMachines.find(child.name);
            if (machine == checkOutMachines.end())
                continue;
            child.checkOutUsers = QStringLiteral("ann");
            child.checkOutMachine = machine->second;
            child.checkOutFolder = QStringLiteral("/home/ann/work");
        }
        // The changes were made in a separate array, so they reach the tree only by handing the
        // records back under the same parent path.
        tree.AddChildren(root.path, children, error);
    }
};

// Creates the parent folders first, because QFile does not. The return type must be void for
// ASSERT_TRUE to compile, and a failed assertion leaves this function only, not the test that
// called it.
void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ProjectDifferenceWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMessageService(&m_messages);
        m_a = m_dir.filePath(QStringLiteral("a"));
        m_b = m_dir.filePath(QStringLiteral("b"));
        // Between them the trees hold equal, different and one-sided files, at the top and in
        // "sub", and one folder on each side that the other lacks.
        Write(m_a + QStringLiteral("/same.txt"), "one\n");
        Write(m_b + QStringLiteral("/same.txt"), "one\n");
        Write(m_a + QStringLiteral("/changed.txt"), "old\n");
        Write(m_b + QStringLiteral("/changed.txt"), "new\n");
        Write(m_a + QStringLiteral("/only-a.txt"), "a\n");
        Write(m_b + QStringLiteral("/only-b.txt"), "b\n");
        Write(m_a + QStringLiteral("/sub/deep.txt"), "x\n");
        Write(m_b + QStringLiteral("/sub/deep.txt"), "y\n");
        Write(m_a + QStringLiteral("/sub/same2.txt"), "z\n");
        Write(m_b + QStringLiteral("/sub/same2.txt"), "z\n");
        Write(m_a + QStringLiteral("/a-dir/inner.txt"), "i\n");
        Write(m_b + QStringLiteral("/b-dir/inner.txt"), "i\n");
        // The length is needed because the first byte is zero; without it the array would end up
        // empty.
        Write(m_b + QStringLiteral("/sub/new.bin"), QByteArray("\0\1", 2));
    }
    // The service was given a pointer to a member of this fixture, so it has to be withdrawn
    // before the fixture is destroyed.
    void TearDown() override { SetMessageService(nullptr); }

    // The window receives a raw pointer to the engine kept in m_engine, so the fixture must
    // outlive the window, and a second call destroys the engine of an earlier window. Set
    // m_checkOutMachines and m_wire before calling; they are read only here.
    std::unique_ptr<CProjectDifferenceWindow> Open(int compareKind = CompareSideLocalFolder)
    {
        CProjectDifferenceSetup setup;
        setup.compareSide = {m_a, 0, compareKind};
        setup.toSide = {m_b, 0, CompareSideLocalFolder};
        setup.recursive = true;
        auto loader = std::make_unique<DiskLoader>();
        loader->checkOutMachines = m_checkOutMachines;
        m_engine = std::make_unique<CProjectCompare>(
            setup.compareSide, setup.toSide, true, true, true, true, true, std::move(loader));
        QString error;
        EXPECT_EQ(m_engine->Compare(error), 0) << error.toStdString();
        setup.engine = m_engine.get();
        CProjectDifferenceServices services;
        // The kind is put in front of the text as a number, so a test can tell it from the first
        // character: kind 0 gives "0...".
        services.writeOutput
            = [this](const QString& text, int kind) { m_output << QString::number(kind) + text; };
        services.askReportPath = [this](QWidget*) { return m_dir.filePath(QStringLiteral("report.txt")); };
        // Runs after the defaults are in place, so a test can replace any of them.
        if (m_wire)
            m_wire(services);
        return std::make_unique<CProjectDifferenceWindow>(setup, services, nullptr);
    }

    // "diff -rq" lines that the rows of the window stand for.
    std::set<QString> RowsAsDiffLines(const CProjectDifferenceWindow& window) const
    {
        std::set<QString> lines;
        for (size_t i = 0; i < window.Rows(0).size(); ++i) {
            // Item i of the list belongs to row i of both row arrays. Its colour sits in the user
            // role of column 0: 1 for differing files, 2 for an item only on the compare side, 3
            // for one only on the to side. Other values add no line.
            const int colour = window.CompareList()->topLevelItem(int(i))->data(0, Qt::UserRole).toInt();
            const QString a = window.Rows(0)[i].record.path;
            const QString b = window.Rows(1)[i].record.path;
            if (colour == 1)
                lines.insert(QStringLiteral("Files %1 and %2 differ").arg(a, b));
            else if (colour == 2)
                lines.insert(
                    QStringLiteral("Only in %1: %2").arg(QFileInfo(a).path(), QFileInfo(a).fileName()));
            else if (colour == 3)
                lines.insert(
                    QStringLiteral("Only in %1: %2").arg(QFileInfo(b).path(), QFileInfo(b).fileName()));
        }
        return lines;
    }

    QTemporaryDir m_dir;
    QString m_a;
    QString m_b;
    dialogdriving::ScriptedMessages m_messages;
    QStringList m_output;
    std::unique_ptr<CProjectCompare> m_engine;
    std::function<void(CProjectDifferenceServices&)> m_wire;
    std::map<QString, QString> m_checkOutMachines;
};

// Collected in a set, because the order of the lines does not matter. The diff program has to be
// installed: if it cannot start, the set stays empty and no longer matches the rows.
std::set<QString> DiffRq(const QString& a, const QString& b)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-rq"), a, b});
    diff.waitForFinished();
    std::set<QString> lines;
    for (const QString& line :
        QString::fromUtf8(diff.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        lines.insert(line);
    return lines;
}

// Rows whose parent folder exists on one side only are what diff reports as the folder alone.
std::set<QString> WithoutInsideOneSidedFolders(std::set<QString> lines)
{
    // All one-sided paths are gathered before any line is erased, so the contents of nested
    // one-sided folders are found as well.
    std::set<QString> folders;
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("Only in ")))
            folders.insert(line.mid(8).replace(QStringLiteral(": "), QStringLiteral("/")));
    std::erase_if(lines, [&](const QString& line) {
        // The colon ends the folder name, so "/x/a/sub" does not also match lines for "/x/a/sub2".
        for (const QString& folder : folders)
            if (line.startsWith(QStringLiteral("Only in ") + folder + u':'))
                return true;
        return false;
    });
    return lines;
}

TEST_F(ProjectDifferenceWindowTest, RowsMatchDiffRqOnTheSameTrees)
{
    auto window = Open();
    EXPECT_EQ(WithoutInsideOneSidedFolders(RowsAsDiffLines(*window)), DiffRq(m_a, m_b));
    EXPECT_EQ(window->CompareList()->topLevelItemCount(), window->ToList()->topLevelItemCount());
    EXPECT_EQ(window->StatusText(0), QStringLiteral("In Compare Folder"));
    EXPECT_EQ(window->StatusText(2), QStringLiteral("In To Folder"));
    // Between two local folders there is only the name column; the check-out columns belong to a
    // server side.
    EXPECT_EQ(window->CompareList()->columnCount(), 1);

    // a placeholder is an empty band carrying the colour of its partner
    for (int i = 0; i < window->CompareList()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* left = window->CompareList()->topLevelItem(i);
        QTreeWidgetItem* right = window->ToList()->topLevelItem(i);
        EXPECT_EQ(left->data(0, Qt::UserRole), right->data(0, Qt::UserRole));
        // Colour 3 exists on the to side only, which makes the left item the placeholder.
        if (left->data(0, Qt::UserRole).toInt() == 3) {
            EXPECT_TRUE(left->text(0).isEmpty());
        }
    }
}

TEST_F(ProjectDifferenceWindowTest, TheCheckOutFolderNamesTheMachineOnlyWhenItIsAnotherComputer)
{
    // "here" differs from the computer name "HERE" in case only and must still count as this
    // computer, so its folder is shown without a machine.
    m_checkOutMachines = {{QStringLiteral("same.txt"), QStringLiteral("here")},
        {QStringLiteral("changed.txt"), QStringLiteral("ELSEWHERE")}};
    m_wire = [](CProjectDifferenceServices& services) { services.computerName = QStringLiteral("HERE"); };
    auto window = Open(CompareSideServerProject);
    std::map<QString, QString> folders;
    for (int i = 0; i < window->CompareList()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = window->CompareList()->topLevelItem(i);
        // Placeholders have no text and share the entry with the empty key, which no check reads.
        folders[row->text(0)] = row->text(3);
    }
    EXPECT_EQ(folders[QStringLiteral("same.txt")], QStringLiteral("/home/ann/work"));
    EXPECT_EQ(folders[QStringLiteral("changed.txt")], QStringLiteral("[ELSEWHERE]/home/ann/work"));
    EXPECT_EQ(folders[QStringLiteral("only-a.txt")], QString());
}

TEST_F(ProjectDifferenceWindowTest, FiltersReReadTheStoredResult)
{
    auto window = Open();
    // Counted while equal items are shown; switching the filter off and on again must bring back
    // exactly this number.
    const int all = window->CompareList()->topLevelItemCount();
    QAction* same = window->CommandAction(DifferenceCommand::SameInBoth);
    same->trigger(); // off
    EXPECT_FALSE(same->isChecked());
    EXPECT_LT(window->CompareList()->topLevelItemCount(), all);
    for (size_t i = 0; i < window->Rows(0).size(); ++i) {
        if (window->Rows(0)[i].record.kind != 0) { // folders stay to hold their differing items
            EXPECT_NE(window->CompareList()->topLevelItem(int(i))->data(0, Qt::UserRole).toInt(), 0);
        }
    }
    same->trigger();
    EXPECT_EQ(window->CompareList()->topLevelItemCount(), all);
}

// The delete question in the program's own box: Enter and Escape both answer No and the file stays.
TEST_F(ProjectDifferenceWindowTest, EnterAndEscapeOnTheDeleteQuestionDeleteNothing)
{
    auto window = Open(CompareSideServerProject);
    const QString onlyB = m_b + QStringLiteral("/only-b.txt");
    dialogdriving::RealMessageBoxes boxes(&m_messages);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(dialogdriving::KeyName(key));
        QTreeWidget* right = window->ToList();
        // The file survives each round, so its row is searched and selected afresh for every key.
        right->clearSelection();
        for (size_t i = 0; i < window->Rows(1).size(); ++i)
            if (window->Rows(1)[i].record.path == onlyB)
                right->topLevelItem(int(i))->setSelected(true);
        ASSERT_EQ(right->selectedItems().size(), 1);
        // Delete works on the active list; false selects the to side.
        window->SetActiveList(false);
        // Must be arranged before the command runs, since the box opens inside RunCommand and
        // holds it until the key arrives.
        dialogdriving::PressIntoNext<QMessageBox>({key});
        window->RunCommand(DifferenceCommand::Delete);
        EXPECT_TRUE(QFile::exists(onlyB));
    }
    // Two entries, one question for each key.
    EXPECT_EQ(boxes.texts, QStringList(2, QStringLiteral("Are you sure you want to delete?")));
    EXPECT_EQ(boxes.answers, (std::vector<int> {MessageBoxResult::No, MessageBoxResult::No}));
}

TEST_F(ProjectDifferenceWindowTest, LocalDeleteUpdatesOnlyTheRowsThatWentAndReportsEachFailure)
{
    auto window = Open(CompareSideServerProject);
    QTreeWidget* right = window->ToList();
    const QString onlyB = m_b + QStringLiteral("/only-b.txt");
    const QString deep = m_b + QStringLiteral("/sub/deep.txt");
    // Gives -1 when no row has the path. It searches on every call because a delete shifts the
    // indexes behind the removed row.
    auto rowOf = [&](const QString& path) {
        for (size_t i = 0; i < window->Rows(1).size(); ++i)
            if (window->Rows(1)[i].record.path == path)
                return int(i);
        return -1;
    };
    const QString added = m_b + QStringLiteral("/sub/new.bin");
    // Replaces the whole selection. A failed assertion returns from the lambda only, before the to
    // list is made active.
    auto select = [&](const QStringList& paths) {
        right->clearSelection();
        for (const QString& path : paths) {
            ASSERT_GE(rowOf(path), 0) << path.toStdString();
            right->topLevelItem(rowOf(path))->setSelected(true);
        }
        window->SetActiveList(false);
    };

    // Since the comparison the folder became a link that leads out of the working folder: each of
    // its rows fails with its own red line and stays as it was.
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    // The folder is moved, not removed, and the link keeps the old paths reachable. The deletes
    // therefore have to fail because of where the link leads, not because the files are missing.
    ASSERT_TRUE(QDir().rename(m_b + QStringLiteral("/sub"), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, m_b + QStringLiteral("/sub")));
    select({deep, added});
    m_messages.answers = {MessageBoxResult::Yes};
    window->RunCommand(DifferenceCommand::Delete);
    EXPECT_EQ(m_messages.texts.value(0), QStringLiteral("Are you sure you want to delete?"));
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/deep.txt")));
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/new.bin")));
    ASSERT_EQ(m_output.size(), 2) << m_output.join(u'\n').toStdString();
    EXPECT_TRUE(m_output[0].startsWith(u'0') && m_output[1].startsWith(u'0')); // error lines
    // One line for each file: two lines in total could also name the same file twice.
    EXPECT_EQ(m_output.filter(QStringLiteral("deep.txt")).size(), 1);
    EXPECT_EQ(m_output.filter(QStringLiteral("new.bin")).size(), 1);
    EXPECT_EQ(window->Rows(1)[size_t(rowOf(deep))].status, DiffRowStatus::Different);
    EXPECT_EQ(window->Rows(1)[size_t(rowOf(added))].status, DiffRowStatus::OnlyInTo);

    // No: nothing happens
    select({onlyB});
    m_messages.answers = {MessageBoxResult::No};
    window->RunCommand(DifferenceCommand::Delete);
    EXPECT_TRUE(QFile::exists(onlyB));

    // a row on this side only leaves both lists once its file is gone
    m_messages.answers = {MessageBoxResult::Yes};
    // The selection is still the one made before the No, so the same row is deleted now.
    window->RunCommand(DifferenceCommand::Delete);
    EXPECT_FALSE(QFile::exists(onlyB));
    EXPECT_EQ(rowOf(onlyB), -1);
    // Still the two lines of the failed deletes; a successful one adds none.
    EXPECT_EQ(m_output.size(), 2);
    // A row has to leave both arrays together, or every later index would pair unrelated items.
    EXPECT_EQ(window->Rows(0).size(), window->Rows(1).size());
    EXPECT_EQ(window->StatusText(4),
        QStringLiteral("%1 differences").arg(CountDifferences(window->Rows(0), window->Rows(1))));
}

TEST(DifferenceColumnFit, TheLastColumnEndsFourPixelsInsideTheListWhileTheOthersLeaveRoom)
{
    // The list width less the other columns less 4: 500 - 300 - 4 = 196. The present width of the
    // last column plays no part, so 300 becomes 350 - 300 - 4 = 46.
    EXPECT_EQ(FittedLastColumnWidth({100, 100, 100, 100}, 500), 196);
    EXPECT_EQ(FittedLastColumnWidth({100, 100, 100, 300}, 350), 46); // shrinks too
    // 304 - 300 - 4 leaves 0, which already counts as no room.
    EXPECT_EQ(FittedLastColumnWidth({100, 100, 100, 100}, 304), -1); // no room: kept
    EXPECT_EQ(FittedLastColumnWidth({250}, 300), 296);
    // A width of 0 is answered with 0 and not with the -1 that keeps the old width.
    EXPECT_EQ(FittedLastColumnWidth({250}, 0), 0); // a collapsed list
}

TEST_F(ProjectDifferenceWindowTest, ResizingTheWindowStretchesTheLastColumnOfBothLists)
{
    const auto window = Open();
    window->resize(1000, 500);
    window->show();
    // The second resize comes after show, so the visible lists really change size; the pending
    // events have to be processed before widths are read.
    window->resize(700, 500);
    QCoreApplication::processEvents();
    // Two local folders give one column, so column 0 is also the last one.
    for (QTreeWidget* list : {window->CompareList(), window->ToList()})
        EXPECT_EQ(list->columnWidth(0), list->width() - 4);
}

TEST_F(ProjectDifferenceWindowTest, TheToolbarShowsEveryButtonAsAnIconAtTheDefaultSize)
{
    const auto window = Open();
    window->show();
    QCoreApplication::processEvents();
    auto* toolBar = window->findChild<QToolBar*>();
    ASSERT_NE(toolBar, nullptr);
    // Separators would be counted here too, but each action must have an icon below, so all 13 are
    // buttons. A new button means changing this number.
    ASSERT_EQ(toolBar->actions().size(), 13);
    for (QAction* action : toolBar->actions()) {
        EXPECT_FALSE(action->icon().isNull()) << action->toolTip().toStdString();
        QWidget* button = toolBar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        // A QToolBar hides the buttons that do not fit, so visibility shows whether the default
        // window width is enough.
        EXPECT_TRUE(button->isVisible()) << action->toolTip().toStdString() << " is in the overflow menu";
    }
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(ProjectDifferenceWindowTest, TheSplitterKeepsTheLeftShareAndACollapsedListAcrossResizes)
{
    const auto window = Open();
    window->resize(900, 500);
    window->show();
    QCoreApplication::processEvents();
    auto* splitter = window->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    // The right side takes the remainder, so the two sizes add up to total whatever the division
    // by 3 drops.
    splitter->setSizes({total / 3, total - total / 3});
    window->resize(1500, 500);
    QCoreApplication::processEvents();
    const QList<int> wider = splitter->sizes();
    // The share is compared, not the pixels, with 0.01 left for rounding to whole pixels.
    EXPECT_NEAR(double(wider[0]) / (wider[0] + wider[1]), 1.0 / 3, 0.01);

    // The total dates from the narrower window. QSplitter shares out the extra space, and a size
    // of 0 collapses the left list, which must then stay at 0 when the window shrinks.
    splitter->setSizes({0, total});
    window->resize(800, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter->sizes()[0], 0);
}

} // namespace
