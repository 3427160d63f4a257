// The pending road through the real main window against the loopback server: a folder dropped on a
// project is added through the Add Folder dialog, a project is created, checked-out files show in the
// Pending Checkins pane, two of them are checked in from it, the third is shelved, undone and unshelved
// back into the working folder.
#include "dialogs/pending/add_files_browser.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "dialogs/pending/pending_commands.h"
#include "dialogs/pending/shelve_dialogs.h"
#include "dialogs/pending/unshelve_dialog.h"
#include "dialogs/prompts/choice_prompt_dialog.h"
#include "dialogs/structure/create_project_dialog.h"
#include "mainwindow/check_list_ctrl.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/pending_pane_setup.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/dialogs/kit/real_message_boxes.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "tests/support/widgets/markup_readings.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

using namespace dialogdriving;

// Runs the real frame with the file list, project tree and pending pane installed. Tests prepare a
// dialog handler with OnDialog, then run a command that opens the dialog, and finally compare
// three places: the pane's rows, the local files and the server's repository.
class PendingRoadTest : public MainFrameRoadFixture
{
protected:
    // The base class has to run first, because the installers work on the frame it provides.
    void SetUp() override
    {
        MainFrameRoadFixture::SetUp();
        InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        InstallPendingAndAddDialogs(*m_frame);
        // Undo throws changed copies away without asking; an unshelve replaces the local copy.
        SetOptions([](CClientOptions& o) {
            o.SetUndoCheckOutChangedFile(0);
            o.SetFileModifiedAction(2);
        });
    }

    // Needed before Pane() is used. The message texts are cleared at the end, so a test counts
    // only the boxes it causes itself.
    void OpenSession()
    {
        m_frame->show();
        ASSERT_NO_FATAL_FAILURE(LogIn());
        m_frame->ShowPane(PaneId::PendingCheckins);
        // The wait may run out, so the assertion after it turns a missing pane into a test failure
        // instead of a null dereference in Pane().
        WaitFor([&] { return FindPendingCheckinsPane(*m_frame) != nullptr; });
        ASSERT_NE(FindPendingCheckinsPane(*m_frame), nullptr);
        m_messages.texts.clear();
    }

    // Dereferences without a check; it relies on OpenSession having found the pane.
    CPendingCheckins& Pane() { return *FindPendingCheckinsPane(*m_frame); }

    // Whether the server holds the file as mergeable (false: binary; also false when it is missing).
    bool ServerMergeable(const QString& path)
    {
        bool mergeable = false;
        Server().EditRepository([&](testserver::Repository& repo) {
            if (const testserver::RepoItem* item = repo.FindPath(path))
                mergeable = item->mergeable;
        });
        return mergeable;
    }

    // Gives the body of the latest version. A missing path yields an empty array, the same as an
    // empty file, so tests compare with text that is not empty.
    QByteArray ServerBody(const QString& path)
    {
        QByteArray body;
        Server().EditRepository([&](testserver::Repository& repo) {
            if (const testserver::RepoItem* item = repo.FindPath(path))
                body = item->Latest().body;
        });
        return body;
    }

    static void Write(const QString& path, const QByteArray& body)
    {
        // A local copy may be read-only, and opening it for writing would then fail. For a file
        // that does not exist yet this call merely fails without effect, and open creates it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body);
    }

    // A file that cannot be opened reads as a marker text, so it is not mistaken for an empty one.
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Reads the first column from top to bottom, so comparisons with it check the order of the
    // rows as well as their names.
    QStringList PaneNames()
    {
        QStringList names;
        for (int row = 0; row < Pane().List()->topLevelItemCount(); ++row)
            names << Pane().List()->topLevelItem(row)->text(0);
        return names;
    }

    // "$/Docs/guide.txt" checked out into a working folder under m_local (its copy got with the check
    // out when asked), changed there, and selected in the refreshed pane.
    void CheckOutAndSelectGuide(int dontGetLocalCopy = 1)
    {
        const QString folder = m_local.filePath(QStringLiteral("docs"));
        ASSERT_TRUE(QDir().mkpath(folder));
        int cancelled = 0;
        QString message;
        // The project is refreshed first so that the cache can supply the file id used for the
        // check out below.
        ASSERT_EQ(
            m_frame->GetProgressRunner().RefreshProject(QStringLiteral("$/Docs"), 0, 0, cancelled, message),
            0);
        ASSERT_TRUE(Cache().SetWorkingFolder(QStringLiteral("$/Docs"), folder));
        const QString serverPath = QStringLiteral("$/Docs/guide.txt");
        const QString localPath = folder + QStringLiteral("/guide.txt");
        COperationResultArray results;
        // With the default of 1 no copy is fetched and the write below creates the file; with 0
        // the server's copy is fetched and then overwritten.
        ASSERT_EQ(
            m_frame->GetProgressRunner().CheckOutFiles({serverPath}, {Cache().GetFileId(serverPath)}, 1,
                {localPath}, 0, QString(), dontGetLocalCopy, CGetOptions {}, cancelled, message, results),
            0)
            << message.toStdString();
        // This must follow the check out, since a copy fetched afterwards would replace the edit.
        Write(localPath, "Local edit.\n");
        // The check out went through the runner and not through the pane, so the pane is told to
        // reload before its rows are read.
        Pane().ExecuteCommand(CommandId::PendingRefresh);
        ASSERT_EQ(PaneNames(), QStringList {"guide.txt"});
        Pane().List()->topLevelItem(0)->setSelected(true);
    }

    // Holds the working folders. Each test has its own fixture object and so its own directory,
    // which is removed with it.
    QTemporaryDir m_local;
};

// One file, c.txt, goes through the whole cycle, and its text tells the stages apart: "first
// c.txt" is the server's version and "shelved c" the parked change. Each stage starts from the
// state the one before left, which is why the preconditions are assertions that stop the test.
TEST_F(PendingRoadTest, DropCheckOutCheckInShelveUndoAndUnshelve)
{
    OpenSession();
    // A local folder of three files dropped on "$/Sample": the Add Folder dialog asks once.
    const QString folder = m_local.filePath("drop");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        Write(folder + u'/' + QLatin1String(name), QByteArray("first ") + name + "\n");
    auto* tree = dynamic_cast<CProjectTreeView*>(m_frame->GetTreeView());
    ASSERT_NE(tree, nullptr);
    tree->SelectProjectInTree(QStringLiteral("$/Sample"));
    QString label;
    // The handler is prepared before the drop, because the dialog opens and is answered while
    // DropLocalPaths runs; the label can be read once that call is back.
    OnDialog<CDialogAddFolder>([&](CDialogAddFolder& d) {
        label = Control<QLabel>(d, 1189)->text();
        // The file type constant serves directly as the combo box index, so the order of the
        // entries has to match the constants.
        Control<QComboBox>(d, 1174)->setCurrentIndex(AddFileType::Binary);
        Control<QPlainTextEdit>(d, 1190)->setPlainText(QStringLiteral("dropped"));
        Click(d, 1);
    });
    tree->DropLocalPaths(tree->FindItemByPath(QStringLiteral("$/Sample"), true), {folder});
    EXPECT_EQ(label, "Co&mment   $/Sample/drop");
    EXPECT_EQ(ServerBody("$/Sample/drop/a.txt"), "first a.txt\n");
    EXPECT_EQ(ServerBody("$/Sample/drop/c.txt"), "first c.txt\n");
    // ServerMergeable also answers false for a missing file; the body check just above rules that
    // out.
    EXPECT_FALSE(ServerMergeable("$/Sample/drop/c.txt")) << "the dialog's file type reached the server";
    ASSERT_TRUE(Cache().ProjectExists("$/Sample/drop")) << "the tree shows the new project";

    // The files are checked out into their folder (through the runner) and show in the pane, checked.
    ASSERT_TRUE(Cache().SetWorkingFolder("$/Sample/drop", folder));
    QStringList serverPaths;
    QStringList localPaths;
    std::vector<uint64_t> ids;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        serverPaths << QStringLiteral("$/Sample/drop/") + QLatin1String(name);
        localPaths << folder + u'/' + QLatin1String(name);
        ids.push_back(Cache().GetFileId(serverPaths.back()));
    }
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    // The 1 before the get options leaves the local files as they are, the same argument
    // CheckOutAndSelectGuide calls dontGetLocalCopy.
    ASSERT_EQ(m_frame->GetProgressRunner().CheckOutFiles(serverPaths, ids, 1, localPaths, 0,
                  QStringLiteral("edit"), 1, CGetOptions {}, cancelled, message, results),
        0)
        << message.toStdString();
    Pane().ExecuteCommand(CommandId::PendingRefresh);
    ASSERT_EQ(PaneNames(), (QStringList {"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(Pane().List()->CheckedRecords().size(), 3U);

    // Two of them are checked in from the pane with its comment.
    Write(localPaths[0], "second a\n");
    Write(localPaths[1], "second b\n");
    // Row 2 is c.txt, as the order asserted above guarantees. Unchecking it keeps it out of the
    // check in and leaves it for the shelving part.
    Pane().List()->SetChecked(2, false);
    Pane().CommentBox()->setPlainText(QStringLiteral("two files"));
    Pane().ExecuteCommand(CommandId::PendingCheckIn);
    EXPECT_EQ(ServerBody("$/Sample/drop/a.txt"), "second a\n");
    EXPECT_EQ(ServerBody("$/Sample/drop/b.txt"), "second b\n");
    EXPECT_EQ(PaneNames(), QStringList {"c.txt"}) << "the pane refreshed after the check in";

    // The third is shelved with a comment, keeping its check out and its change.
    Write(localPaths[2], "shelved c\n");
    Pane().CommentBox()->setPlainText(QStringLiteral("parked for later"));
    bool shelveStartedDisabled = false;
    OnDialog<CDialogShelve>([&](CDialogShelve& d) {
        // The button's state is read before the name is typed, since typing is what enables it.
        shelveStartedDisabled = !Control<QPushButton>(d, 1)->isEnabled();
        Type(d, 1010, QStringLiteral("park"));
        Click(d, 1);
    });
    Pane().ExecuteCommand(CommandId::ShelvePendingCheckins);
    EXPECT_TRUE(shelveStartedDisabled) << "no name yet";
    bool shelved = false;
    Server().EditRepository([&](testserver::Repository& repo) {
        for (const auto& shelveset : repo.shelvesets) {
            if (shelveset.user == "admin" && shelveset.name == "park") {
                // The comment typed in the pane, not in the dialog, must have reached the
                // shelveset, which holds the one remaining file with its changed body.
                shelved = shelveset.comment == "parked for later" && shelveset.items.size() == 1
                    && shelveset.items[0].body == "shelved c\n";
            }
        }
    });
    EXPECT_TRUE(shelved);
    // Still listed, so shelving did not end the check out; the undo below needs that.
    ASSERT_EQ(PaneNames(), QStringList {"c.txt"});

    // Undo from the pane puts the server's version back.
    Pane().ExecuteCommand(CommandId::PendingUndo);
    // The older text also shows that shelving stored no new version of the file itself.
    EXPECT_EQ(Read(localPaths[2]), "first c.txt\n");
    EXPECT_TRUE(PaneNames().isEmpty());

    // Unshelve: the details list the shelved file; the whole shelveset goes back into the working folder.
    QStringList detailFiles;
    // The details open from inside the unshelve dialog, so their handler has to be ready before
    // that dialog appears.
    OnDialog<CDialogShelveDetails>([&](CDialogShelveDetails& d) {
        // Column 1 holds the folder and column 0 the name, joined here as "$/Sample/drop|c.txt".
        for (int row = 0; row < d.List()->topLevelItemCount(); ++row)
            detailFiles << d.List()->topLevelItem(row)->text(1) + u'|' + d.List()->topLevelItem(row)->text(0);
        Click(d, 2);
    });
    OnDialog<CDialogUnshelve>([&](CDialogUnshelve& d) {
        ASSERT_EQ(d.List()->topLevelItemCount(), 1);
        EXPECT_EQ(d.List()->topLevelItem(0)->text(0), "park");
        // Control 3 opens the details and returns when they are closed; control 1 then starts the
        // unshelving.
        Click(d, 3);
        Click(d, 1);
    });
    Pane().ExecuteCommand(CommandId::UnshelvePendingCheckins);
    EXPECT_EQ(detailFiles, QStringList {"$/Sample/drop|c.txt"});
    // Undo had put "first c.txt" back, so this text can only come from the shelveset.
    EXPECT_EQ(Read(localPaths[2]), "shelved c\n");
    EXPECT_EQ(PaneNames(), QStringList {"c.txt"}) << "checked out again";
}

// A colleague renames the project of a checked-out file: the server's stamp of the check outs does
// not move, yet Refresh shows where the file is now, and the check in from the pane names that path.
TEST_F(PendingRoadTest, RefreshAfterAColleagueRenamedTheProjectShowsWhereTheFileIsNow)
{
    OpenSession();
    // The argument 0 fetches the server's copy along with the check out, before the local edit is
    // written.
    ASSERT_NO_FATAL_FAILURE(CheckOutAndSelectGuide(0));
    ASSERT_EQ(Pane().List()->topLevelItem(0)->text(2), QStringLiteral("$/Docs"));
    // The name is changed straight in the repository, not through the client, so nothing tells the
    // cache; the refresh has to find out by itself.
    Server().EditRepository([](testserver::Repository& repo) {
        repo.Find(repo.FindPath(QStringLiteral("$/Docs"))->id)->name = QStringLiteral("Manuals");
    });
    Pane().ExecuteCommand(CommandId::PendingRefresh);
    ASSERT_EQ(PaneNames(), QStringList {"guide.txt"});
    EXPECT_EQ(Pane().List()->topLevelItem(0)->text(2), QStringLiteral("$/Manuals"));
    // Stops the test before the first row is read if the list does not hold exactly one.
    ASSERT_EQ(Pane().Rows().size(), 1u);
    EXPECT_EQ(Pane().Rows()[0].serverPath, QStringLiteral("$/Manuals/guide.txt"));
    // The cached project followed the rename, with its working folder.
    EXPECT_EQ(
        Cache().GetWorkingFolder(QStringLiteral("$/Manuals")), m_local.filePath(QStringLiteral("docs")));
    // The old name must be gone from the cache, or the same project would be known under two
    // paths.
    EXPECT_FALSE(Cache().ProjectExists(QStringLiteral("$/Docs")));

    Pane().CommentBox()->setPlainText(QStringLiteral("after the rename"));
    Pane().ExecuteCommand(CommandId::PendingCheckIn);
    const QString output = m_frame->GetOutputView()->Control()->toPlainText();
    EXPECT_EQ(ServerBody(QStringLiteral("$/Manuals/guide.txt")), "Local edit.\n");
    // The new path must appear and the old one must not: a check in that reported both would pass
    // the first of these two checks alone.
    EXPECT_TRUE(output.contains(QStringLiteral("Checking in $/Manuals/guide.txt"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Checking in $/Docs/guide.txt"))) << output.toStdString();
    EXPECT_TRUE(PaneNames().isEmpty());
}

// The delete question of Unshelve in the program's own box: Enter and Escape both answer No and the
// shelveset stays on the server and in the list.
TEST_F(PendingRoadTest, EnterAndEscapeOnTheDeleteShelvesetQuestionDeleteNothing)
{
    OpenSession();
    // The shelveset is put on the server directly, with the user name the first test finds on
    // shelvesets it stores itself, and the id 41 is used to find it again at the end.
    Server().EditRepository([](testserver::Repository& repo) {
        testserver::ShelvesetRecord shelveset;
        shelveset.id = 41;
        shelveset.user = QStringLiteral("admin");
        shelveset.name = QStringLiteral("park");
        shelveset.items.push_back({0, QStringLiteral("$/Sample/README.txt"), QString(), "parked\r\n"});
        repo.shelvesets.push_back(shelveset);
    });
    // Real boxes are needed because the test is about which button the keys reach; a prepared
    // answer would not show that.
    RealMessageBoxes boxes(&m_messages);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(KeyName(key));
        // Stays at -1 if the dialog never opens, which the check after the command tells apart
        // from an empty list.
        int listed = -1;
        OnDialog<CDialogUnshelve>([&](CDialogUnshelve& d) {
            EXPECT_EQ(d.List()->topLevelItemCount(), 1);
            if (d.List()->topLevelItemCount() > 0)
                d.List()->topLevelItem(0)->setSelected(true);
            // Prepared before the click, because the click does not return until the question box
            // has been answered.
            PressIntoNext<QMessageBox>({key});
            Click(d, 4);
            // Counted while the dialog is still open and after the answer, so it shows whether the
            // row survived the question.
            listed = d.List()->topLevelItemCount();
            Click(d, 2);
        });
        Pane().ExecuteCommand(CommandId::UnshelvePendingCheckins);
        EXPECT_EQ(listed, 1);
    }
    std::ptrdiff_t stored = 0;
    Server().EditRepository([&](testserver::Repository& repo) {
        stored = std::count_if(repo.shelvesets.begin(), repo.shelvesets.end(),
            [](const testserver::ShelvesetRecord& s) { return s.id == 41; });
    });
    EXPECT_EQ(stored, 1);
    // Two equal texts, one for each key: the question came up both times, so the shelveset did not
    // survive merely because nothing was asked.
    EXPECT_EQ(boxes.texts, QStringList(2, QStringLiteral("Do you really want to delete the shelveset(s)?")));
    EXPECT_EQ(boxes.answers, (std::vector<int> {MessageBoxResult::No, MessageBoxResult::No}));
}

// Qt shows a tool tip as rich text when its text looks like markup. The name must therefore reach
// the user character by character, in both dialogs and in every field that carries it.
TEST_F(PendingRoadTest, ShelveTooltipsShowAHostileNameAsItStands)
{
    OpenSession();
    const QString& name = markup::HostileName;
    CPendingCheckin record;
    record.itemId = 7;
    record.serverPath = QStringLiteral("$/p/") + name;
    // The name stands in the folder part, because the tip shows the local folder without the file
    // name: "/w/<name>/x.txt" gives "/w/<name>".
    record.localPath = QStringLiteral("/w/%1/x.txt").arg(name);
    CDialogShelve shelve(*m_frame, m_frame.get());
    shelve.SetRecords({record}, {record}, QStringLiteral("comment"));
    shelve.show();
    const QString rowTip = markup::ShownText(markup::HoverTip(*shelve.List(), 0));
    // This tip has no blank after its colons, while the one of the details dialog below has; the
    // two expected texts differ for that reason.
    EXPECT_TRUE(rowTip.startsWith(QStringLiteral("Name:%1\nServer Path:$/p\nLocal Path:/w/%1\n").arg(name)))
        << rowTip.toStdString();
    EXPECT_TRUE(markup::MarkupReadings(shelve).isEmpty());

    // Name, user and comment all carry the same text, so the reading of the whole dialog below
    // covers each of them.
    CShelvesetRecord shelveset;
    shelveset.name = name;
    shelveset.user = name;
    shelveset.comment = name;
    shelveset.items.resize(1);
    shelveset.items[0].serverPath = QStringLiteral("$/p/") + name;
    CDialogShelveDetails details(shelveset, m_frame.get());
    details.show();
    const QString fileTip = markup::ShownText(markup::HoverTip(*details.List(), 0));
    EXPECT_TRUE(fileTip.startsWith(QStringLiteral("Name: %1\nServer Path: $/p\n").arg(name)))
        << fileTip.toStdString();
    EXPECT_TRUE(markup::MarkupReadings(details).isEmpty())
        << markup::MarkupReadings(details).join(u'\n').toStdString();
}

// Both attempts happen in one dialog: "a/b" is refused and leaves it open, then a valid name with
// blanks around it is accepted.
TEST_F(PendingRoadTest, CreateProjectRefusesABadNameAndCreatesUnderTheCurrentProject)
{
    OpenSession();
    auto* tree = dynamic_cast<CProjectTreeView*>(m_frame->GetTreeView());
    tree->SelectProjectInTree(QStringLiteral("$/Docs"));
    bool stayedOpen = false;
    OnDialog<CDialogCreateProject>([&](CDialogCreateProject& d) {
        Type(d, 1124, QStringLiteral("a/b"));
        Click(d, 1273);
        // Has to be read between the two attempts, as the second one closes the dialog.
        stayedOpen = d.isVisible();
        // The blanks are cut off: the project is looked up below as "$/Docs/Fresh".
        Type(d, 1124, QStringLiteral("  Fresh  "));
        Click(d, 1273);
    });
    // The leading 0 stands for the project tree, where the command is allowed; the call at the end
    // passes 1.
    RunCreateProject(*m_frame, m_frame->GetProgressRunner(), {0, {}});
    EXPECT_TRUE(stayedOpen);
    // Exactly one box for two attempts, so the accepted name caused none.
    ASSERT_EQ(m_messages.texts.size(), 1);
    EXPECT_TRUE(m_messages.texts[0].startsWith("Invalid character:")) << m_messages.texts[0].toStdString();
    bool created = false;
    Server().EditRepository([&](testserver::Repository& repo) {
        const testserver::RepoItem* item = repo.FindPath(QStringLiteral("$/Docs/Fresh"));
        created = item != nullptr && item->isProject;
    });
    EXPECT_TRUE(created);
    EXPECT_TRUE(Cache().ProjectExists("$/Docs/Fresh"));

    // From the file list the command does nothing.
    RunCreateProject(*m_frame, m_frame->GetProgressRunner(), {1, {}});
}

TEST_F(PendingRoadTest, FilesDroppedOnTheFileListGoIntoTheCurrentProject)
{
    OpenSession();
    auto* tree = dynamic_cast<CProjectTreeView*>(m_frame->GetTreeView());
    tree->SelectProjectInTree(QStringLiteral("$/Docs"));
    QList<QUrl> urls;
    for (const char* name : {"one.txt", "two.bin"}) {
        const QString path = m_local.filePath(QLatin1String(name));
        Write(path, QByteArray("dropped ") + name);
        urls << QUrl::fromLocalFile(path);
    }
    // Counts the dialogs, since two files in one drop must share a single question and its answer.
    int asked = 0;
    OnDialog<CDialogAddFile>([&](CDialogAddFile& d) {
        ++asked;
        EXPECT_EQ(d.FileType(), AddFileType::AutoDetect);
        Control<QComboBox>(d, 1174)->setCurrentIndex(AddFileType::Binary);
        Click(d, 1);
    });
    auto* list = dynamic_cast<CListFormView*>(m_frame->GetListFormView());
    ASSERT_NE(list, nullptr);
    // The two events keep only a pointer to this data, so it has to live until both have been
    // delivered.
    QMimeData data;
    data.setUrls(urls);
    // In Qt's scrolling views drag and drop events arrive at the viewport, not at the list widget
    // itself.
    QWidget* viewport = list->List()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the dialog has been answered and the files added by the time
    // it returns.
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(asked, 1) << "one Add File dialog for the files of one drop";
    EXPECT_EQ(ServerBody("$/Docs/one.txt"), "dropped one.txt");
    EXPECT_EQ(ServerBody("$/Docs/two.bin"), "dropped two.bin");
    // Binary was chosen in the dialog, so even a .txt file must not be stored as mergeable. The
    // body checks above prove that the file exists, which this answer alone would not.
    EXPECT_FALSE(ServerMergeable("$/Docs/one.txt"));
}

TEST_F(PendingRoadTest, TheBrowserAddsSelectedFilesAndRefusesTheRoot)
{
    OpenSession();
    const QString folder = m_local.filePath("docs");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Of these three only new.txt may be listed: the project already has guide.txt, and bvtk.scc
    // is a control file.
    for (const char* name : {"guide.txt", "new.txt", "bvtk.scc"})
        Write(folder + u'/' + QLatin1String(name), QByteArray("local ") + name);
    const QString other = m_local.filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    Write(other + QStringLiteral("/elsewhere.txt"), "elsewhere");
    const QString inner = folder + QStringLiteral("/inner");
    ASSERT_TRUE(QDir().mkpath(inner));
    Write(inner + QStringLiteral("/deeper.txt"), "deeper");
    // Set before the browser is built, because the browser takes its starting folder from it.
    ASSERT_TRUE(Cache().SetWorkingFolder("$/Docs", folder));
    auto* tree = dynamic_cast<CProjectTreeView*>(m_frame->GetTreeView());
    tree->SelectProjectInTree(QStringLiteral("$/Docs"));
    // Remembered for the last check: testing whether a folder can be entered could change the
    // current directory of the whole process.
    const QString before = QDir::currentPath();

    CDialogAddFiles browser(*m_frame, QStringLiteral("$/Docs"), nullptr);
    EXPECT_EQ(browser.windowTitle(), "Add Files to $/Docs");
    EXPECT_EQ(browser.SelectedFolder(), folder) << "opened at the working folder";
    QStringList listed;
    // The file system model reads folders in the background, so the rows are polled. The list is
    // emptied on each pass and the root index fetched anew, as both may have changed since the
    // last one.
    WaitFor([&] {
        listed.clear();
        const QModelIndex root = browser.Files()->rootIndex();
        for (int row = 0; row < browser.Files()->model()->rowCount(root); ++row)
            listed << browser.Files()->model()->index(row, 0, root).data().toString();
        return !listed.isEmpty();
    });
    EXPECT_EQ(listed, QStringList {"new.txt"}) << "the project's guide.txt and the control file are hidden";

    // A folder clicked in the tree for the first time lists its own files, also one inside the folder
    // shown before (whose row the list judged as a child of that folder), never a lone "/". The click
    // is made as the tree makes it: SelectFolder shows the folder a second time, which hides the fault.
    // The folder's files arrive while the events run; the previous folder's rows must not stay.
    auto* folderTree = browser.findChild<QTreeView*>(QStringLiteral("c1031"));
    ASSERT_NE(folderTree, nullptr);
    auto* folders = qobject_cast<QFileSystemModel*>(folderTree->model());
    ASSERT_NE(folders, nullptr);
    // The order matters: "docs" is reached once from a folder beside it and once from its own
    // child, and "inner" directly from its parent.
    const std::pair<QString, QStringList> visits[]
        = {{other, {"elsewhere.txt"}}, {folder, {"new.txt"}}, {inner, {"deeper.txt"}}, {folder, {"new.txt"}}};
    for (const auto& visit : visits) {
        const QString& visited = visit.first;
        const QStringList& files = visit.second;
        SCOPED_TRACE(visited.toStdString());
        folderTree->setCurrentIndex(folders->index(visited));
        // Waits for the exact list and not just for some rows, since rows of the previous folder
        // would satisfy a weaker condition too early.
        WaitFor([&] {
            listed.clear();
            const QModelIndex root = browser.Files()->rootIndex();
            for (int row = 0; row < browser.Files()->model()->rowCount(root); ++row)
                listed << browser.Files()->model()->index(row, 0, root).data().toString();
            return listed == files;
        });
        EXPECT_EQ(listed, files);
    }

    // The last visit ended in "docs", so the selection consists of new.txt alone.
    browser.Files()->selectAll();
    // Set by hand before OnAdd, as no real keyboard focus is given to the list here.
    browser.SetListHasFocus(true);
    OnDialog<CDialogAddFile>([](CDialogAddFile& d) { Click(d, 1); });
    browser.OnAdd();
    EXPECT_EQ(ServerBody("$/Docs/new.txt"), "local new.txt");

    EXPECT_FALSE(browser.CheckSelectedFolder(QStringLiteral("/")));
    // value(0) gives an empty string when no box was shown, so a missing message fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(m_messages.texts.value(0), "You can not add the root folder:/.");
    EXPECT_TRUE(browser.CheckSelectedFolder(folder));
    EXPECT_EQ(QDir::currentPath(), before) << "the probe leaves the process's folder alone";
}

// With "Preserve Pending Changes Locally" cleared, the user cancels the question about losing the
// change: the shelveset is on the server all the same, so the dialog closes and cannot store it twice.
TEST_F(PendingRoadTest, ShelveClosesOnceStoredAlthoughTheUndoQuestionIsCancelled)
{
    // Replaces the 0 from SetUp, which would undo without asking, and is done before the session
    // starts.
    SetOptions([](CClientOptions& o) { o.SetUndoCheckOutChangedFile(1); });
    OpenSession();
    const QString folder = m_local.filePath(QStringLiteral("docs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(Cache().SetWorkingFolder(QStringLiteral("$/Docs"), folder));
    const QString local = folder + QStringLiteral("/guide.txt");
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    ASSERT_EQ(m_frame->GetProgressRunner().CheckOutFiles({QStringLiteral("$/Docs/guide.txt")},
                  {Cache().GetFileId(QStringLiteral("$/Docs/guide.txt"))}, 1, {local}, 0, QString(), 0,
                  CGetOptions {}, cancelled, message, results),
        0)
        << message.toStdString();
    Write(local, "changed guide\n");
    Pane().ExecuteCommand(CommandId::PendingRefresh);
    ASSERT_EQ(PaneNames(), QStringList {"guide.txt"});

    // Answers the question that comes up while the shelve dialog is still at work, so it is
    // prepared before that dialog's handler and the command.
    OnDialog<CDialogUndoCheckoutChangedFile>([](CDialogUndoCheckoutChangedFile& d) { Click(d, 1135); });
    bool closedAfterShelve = false;
    OnDialog<CDialogShelve>([&](CDialogShelve& d) {
        Type(d, 1010, QStringLiteral("once"));
        // Clearing this box makes the shelving go on to undo the check out, which leads to the
        // question.
        Control<QCheckBox>(d, 1263)->setChecked(false);
        Click(d, 1);
        // The click returns only after storing and the cancelled question are over, so the
        // dialog's visibility is final at this point.
        closedAfterShelve = !d.isVisible();
        if (!closedAfterShelve) {
            Click(d, 1); // a second Shelve must not store the shelveset again
            // Ends a dialog that stayed open, so that the command can return and the checks below
            // can report it.
            d.reject();
        }
    });
    Pane().ExecuteCommand(CommandId::ShelvePendingCheckins);

    EXPECT_TRUE(closedAfterShelve);
    // Counts the shelvesets by name, so that storing it twice shows as 2 and not just as present.
    int stored = 0;
    Server().EditRepository([&](testserver::Repository& repo) {
        for (const auto& shelveset : repo.shelvesets)
            stored += shelveset.name == "once" ? 1 : 0;
    });
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(Read(local), "changed guide\n") << "the cancelled undo keeps the change";
}

TEST_F(PendingRoadTest, ShelveWithNothingPendingSaysSoAndOpensNoDialog)
{
    OpenSession();
    Cache().SetCurrentProject(QStringLiteral("$/Sample"));
    // The names come from the file list, and README.txt is not checked out. No dialog handler is
    // prepared, as the command must stop at the message.
    RunShelvePendingCheckins(*m_frame, m_frame->GetProgressRunner(), {1, {QStringLiteral("README.txt")}});
    EXPECT_EQ(m_messages.texts, QStringList {"No pending checkins."});
}

TEST_F(PendingRoadTest, CompareWithTheLatestVersionRunsTheCompareToolOrSaysItIsMissing)
{
    // The compare tool is configured before the session reads the options, but not there yet.
    const QString record = m_home.filePath(QStringLiteral("shown"));
    const QString tool = m_home.filePath(QStringLiteral("compare.sh"));
    SetOptions([&](CClientOptions& o) {
        // The path is set although no file exists there, which gives the first half of the test
        // its missing program.
        o.SetCompareTool(tool);
        o.SetDiffFileArguments(QStringLiteral("%FIRST_FILE% %SECOND_FILE%"));
    });
    OpenSession();
    ASSERT_NO_FATAL_FAILURE(CheckOutAndSelectGuide());

    // No compare tool: the output pane says so, a box says which program is missing and where it is
    // set, and nothing is compared.
    Pane().ExecuteCommand(CommandId::PendingCompareWithLatest);
    EXPECT_TRUE(m_frame->GetOutputView()->Control()->toPlainText().contains("Diff tool does not exist."));
    ASSERT_EQ(m_messages.texts.size(), 1);
    EXPECT_TRUE(m_messages.texts[0].contains(tool)) << m_messages.texts[0].toStdString();
    EXPECT_TRUE(m_messages.texts[0].contains(QStringLiteral("External Programs")));
    // The script would create this file, so its absence means that nothing was started.
    EXPECT_FALSE(QFileInfo::exists(record));

    // The stand-in compare program records that it ran; the client does not wait for it.
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(record).toUtf8());
    // Closing writes out the buffered text, and a script still open for writing may be refused by
    // the system when it is run.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Drops the message about the missing tool, so the final check sees only what the second run
    // causes.
    m_messages.texts.clear();
    Pane().ExecuteCommand(CommandId::PendingCompareWithLatest);
    // The shell creates the file before echo writes into it, so the wait looks at the content and
    // not at mere existence.
    WaitFor([&] { return Read(record) == "started\n"; });
    EXPECT_EQ(Read(record), "started\n");
    EXPECT_TRUE(m_messages.texts.isEmpty()) << "the tool showed the files, no message box";
}

// The row's local file opens with the configured viewer and its argument template, or, with no
// viewer set (the default), with the desktop's default program.
TEST_F(PendingRoadTest, ViewLocalFileOpensTheViewerOrTheDesktopDefault)
{
    OpenSession();
    ASSERT_NO_FATAL_FAILURE(CheckOutAndSelectGuide());
    const QString localPath = m_local.filePath(QStringLiteral("docs/guide.txt"));
    // The pane's toolbar button, as the user presses it.
    QAction* view = Pane().findChild<QAction*>(QStringLiteral("m%1").arg(CommandId::PendingViewLocalFile));
    ASSERT_NE(view, nullptr);
    // trigger does nothing on a disabled action, so the test waits until the selected row has
    // enabled it.
    WaitFor([&] { return view->isEnabled(); });
    ASSERT_TRUE(view->isEnabled());

    view->trigger();
    // The fixture's launcher records requests: "opened" takes those for the desktop's default
    // program and "started" those with a program and its arguments.
    ASSERT_EQ(m_launcher.opened.size(), 1u);
    EXPECT_EQ(m_launcher.opened[0], QUrl::fromLocalFile(localPath));
    EXPECT_TRUE(m_launcher.started.empty());

    // Changed while the session is running, so the command has to read the options at each use.
    SetOptions([](CClientOptions& o) {
        o.SetEditorAndViewer(QStringLiteral("/usr/bin/viewer"));
        // The quotes hold one argument together and are themselves removed, so the template gives
        // three arguments after the program, with the path put in behind "--file=".
        o.SetViewFileArguments(QStringLiteral("--read-only \"--file=%FILE%\" -n"));
    });
    view->trigger();
    ASSERT_EQ(m_launcher.started.size(), 1u);
    EXPECT_EQ(m_launcher.started[0],
        (QStringList {QStringLiteral("/usr/bin/viewer"), QStringLiteral("--read-only"),
            QStringLiteral("--file=") + localPath, QStringLiteral("-n")}));
    // Still the one entry from the first press: with a viewer set, the desktop is not asked as
    // well.
    EXPECT_EQ(m_launcher.opened.size(), 1u);
}

} // namespace
