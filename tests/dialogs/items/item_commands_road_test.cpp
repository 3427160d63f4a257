// The item commands through the real main window against the loopback server: log in, pick a project,
// get its files, check one out, edit it, check it in, and undo a check out of a changed file with each
// answer of the question. The operations' questions are answered by a scripted prompter.
#include "commands/item_commands.h"

#include "connection/protocol_constants.h"
#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/check_out_dialog.h"
#include "dialogs/items/get_dialog.h"
#include "dialogs/items/item_command_dialogs.h"
#include "dialogs/pending/pending_commands.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/pending_checkins_pane.h"
#include "mainwindow/pending_pane_setup.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/interactive_session.h"
#include "operations/operation_prompts.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/server/wire_codec.h"
#include "tests/support/widgets/road_test_helpers.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTimeZone>
#include <QTreeView>

#include <sys/stat.h>

#include <deque>

namespace {

using namespace dialogdriving;
using namespace roadtest;

// Looks at the owner write bit in the file's mode, so the answer is the same when the tests run as
// root, who may write to a read-only file. A path that can't be read by stat, such as a missing
// file, gives false too; a false result alone therefore doesn't prove the file is there and
// read-only.
bool IsWritable(const QString& path)
{
    // The struct keyword is required: the function stat hides the type of the same name.
    struct stat status
    { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && (status.st_mode & S_IWUSR) != 0;
}

// Sets the options these tests share on top of the base fixture; a test that needs others changes
// them itself after its project is open.
class ItemCommandsRoadTest : public ItemRoadFixture
{
protected:
    void SetUp() override
    {
        ItemRoadFixture::SetUp();
        // The undo test below relies on the value 1 for a changed file, which makes the undo put
        // its question to the prompter. The file time checked after the first get depends on the
        // options set here as well.
        SetOptions([](CClientOptions& o) {
            o.SetSetFileTime(2);
            o.SetUndoCheckOutChangedFile(1);
        });
    }
};

// One long road in which each step starts from the state the last one left: a read-only copy, a
// writable one, then a third version on the server. A failure early on tends to bring down the
// later expectations too.
TEST_F(ItemCommandsRoadTest, GetCheckOutEditCheckInThroughTheMainWindow)
{
    OpenProject(QStringLiteral("$/Docs"));
    const QString guide = Local("docs/guide.txt");

    // Get Latest Version of the project from the tree, without the dialog: read-only, the server's
    // check-in time.
    m_frame->SetCommandTarget(0);
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::GetLatestVersion));
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    EXPECT_EQ(Read(guide), QByteArray("Second draft.\r\nWith a second line.\r\n"));
    EXPECT_FALSE(IsWritable(guide));
    // The expected time is the stored check-in time of the second version, so a file stamped with
    // the moment of the get would fail here.
    EXPECT_EQ(QFileInfo(guide).lastModified().toUTC(),
        QDateTime(QDate(2024, 3, 2), QTime(14, 0), QTimeZone::utc()));

    // Check Out from the file list: the command is offered for the row, the file becomes writable and
    // the cache marks it as the user's; Check In is offered now.
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->UpdateCommands();
    EXPECT_TRUE(m_frame->IsCommandEnabled(CommandId::CheckOut));
    EXPECT_FALSE(m_frame->IsCommandEnabled(CommandId::CheckIn));
    m_frame->ExecuteCommand(CommandId::CheckOut);
    EXPECT_TRUE(IsWritable(guide));
    EXPECT_TRUE(
        Cache().GetFileByPath("$/Docs/guide.txt").CheckOutUsers().contains("admin", Qt::CaseInsensitive));
    // The row is selected again before the commands are asked about, because a Qt selection
    // doesn't survive a reset of the list's model. The two expectations are the reverse of those
    // before the check out.
    SelectRows({QStringLiteral("guide.txt")});
    EXPECT_TRUE(m_frame->IsCommandEnabled(CommandId::CheckIn));
    EXPECT_FALSE(m_frame->IsCommandEnabled(CommandId::CheckOut));

    // Edit it and check it in with a comment: a new version on the server, the file read-only again.
    Write(guide, "Third draft.\r\n");
    // The answer must be set up before the command runs: the dialog opens and closes inside
    // ExecuteCommand, and the lines after it already expect the finished check in.
    OnDialog<CDialogCheckIn>([](CDialogCheckIn& d) {
        Control<QPlainTextEdit>(d, 1157)->setPlainText(QStringLiteral("Rewrote the guide"));
        Click(d, 1134);
    });
    m_frame->ExecuteCommand(CommandId::CheckIn);
    const testserver::RepoItem& item = ServerItem("$/Docs/guide.txt");
    // guide.txt starts with two versions, so exactly one was added.
    ASSERT_EQ(item.versions.size(), 3u);
    EXPECT_EQ(item.Latest().body, QByteArray("Third draft.\r\n"));
    EXPECT_EQ(item.Latest().comment, QStringLiteral("Rewrote the guide"));
    EXPECT_FALSE(IsWritable(guide));
    EXPECT_TRUE(m_prompter.asked.empty());
}

TEST_F(ItemCommandsRoadTest, TheCheckOutCommentIsOfferedToThePendingCheckinsPane)
{
    InstallPendingAndAddDialogs(*m_frame, &m_commands->Workers());
    m_frame->show();
    OpenProject(QStringLiteral("$/Docs"));
    m_frame->ShowPane(PaneId::PendingCheckins);
    // The pane has to exist before the check out, which is what hands it the comment. The result
    // of the wait isn't looked at here; a pane that didn't appear is caught by the null check
    // further down.
    WaitFor([&] { return FindPendingCheckinsPane(*m_frame) != nullptr; });
    // The second place in this list turns on the Check Out dialog; without it the handler below
    // would have no dialog to type the comment into.
    SetOptions([](CClientOptions& o) { o.SetListCommandDialogs({0, 1, 0, 0}); });
    SelectRows({QStringLiteral("guide.txt")});
    OnDialog<CDialogCheckOut>([](CDialogCheckOut& d) {
        Type(d, 1157, QStringLiteral("Fixing the guide"));
        Click(d, 1134);
    });
    m_frame->ExecuteCommand(CommandId::CheckOut);
    // Confirms that the check out itself went through, so that a wrong comment below points to the
    // hand-over to the pane.
    ASSERT_TRUE(IsWritable(Local("docs/guide.txt")));
    const CPendingCheckins* pane = FindPendingCheckinsPane(*m_frame);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->Comment(), QStringLiteral("Fixing the guide"));
}

TEST_F(ItemCommandsRoadTest, GetWithTheDialogPutsTheChosenFilesOnDisk)
{
    OpenProject(QStringLiteral("$/Sample"));
    // The first place turns on the Get dialog, as the second does for Check Out.
    SetOptions([](CClientOptions& o) { o.SetListCommandDialogs({1, 0, 0, 0}); });
    SelectRows({QStringLiteral("README.txt")});
    // The caption is kept in a local because the dialog is gone by the time the command returns.
    QString caption;
    OnDialog<CDialogGet>([&](CDialogGet& d) {
        caption = d.windowTitle();
        Click(d, 1134);
    });
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    EXPECT_EQ(caption, QStringLiteral("Get $/Sample/README.txt"));
    const QString readme = Local("sample/README.txt");
    EXPECT_EQ(Read(readme), QByteArray("Sample project of the Keystead test server.\r\n"));
    EXPECT_FALSE(IsWritable(readme));
    EXPECT_FALSE(QFileInfo::exists(Local("sample/src/main.cpp"))) << "only the selected file";
}

// The three rounds share one changed file and one prompter: the first two must leave the change
// and the check out in place, or the next round has nothing to ask about. The prompter's list of
// questions grows over the whole test.
TEST_F(ItemCommandsRoadTest, UndoCheckOutOfAChangedFileAsksAndEachAnswerHolds)
{
    OpenProject(QStringLiteral("$/Docs"));
    const QString guide = Local("docs/guide.txt");
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->ExecuteCommand(CommandId::CheckOut);
    ASSERT_TRUE(IsWritable(guide));
    Write(guide, "Local change.\r\n");

    // "Do not undo": the check out and the change stay.
    m_prompter.answers = {3};
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->ExecuteCommand(CommandId::UndoCheckOut);
    ASSERT_EQ(m_prompter.asked, std::vector<CPromptKind> {CPromptKind::UndoCheckOutChangedFile});
    EXPECT_EQ(Read(guide), QByteArray("Local change.\r\n"));
    EXPECT_TRUE(IsWritable(guide));
    EXPECT_FALSE(Cache().GetFileByPath("$/Docs/guide.txt").CheckOutUsers().isEmpty());

    // Cancel: nothing is undone either.
    m_prompter.answers = {0};
    // Runs on the selection left from the round before, since the refused undo is expected to
    // leave the row selected.
    m_frame->ExecuteCommand(CommandId::UndoCheckOut);
    EXPECT_EQ(Read(guide), QByteArray("Local change.\r\n"));
    EXPECT_FALSE(Cache().GetFileByPath("$/Docs/guide.txt").CheckOutUsers().isEmpty());

    // "Undo": the server's version replaces the change, read-only, and the check out is gone.
    m_prompter.answers = {2};
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->ExecuteCommand(CommandId::UndoCheckOut);
    // Three questions in total prove that the cancelled round asked as well. Its own checks
    // couldn't tell: had the command done nothing, the file and the check out would look the same.
    EXPECT_EQ(m_prompter.asked.size(), 3u);
    EXPECT_EQ(Read(guide), QByteArray("Second draft.\r\nWith a second line.\r\n"));
    EXPECT_FALSE(IsWritable(guide));
    EXPECT_TRUE(Cache().GetFileByPath("$/Docs/guide.txt").CheckOutUsers().isEmpty());
    ServerItem("$/Docs/guide.txt");
    // Starts as true so that the final check fails if the edit below doesn't run. The server's own
    // records are searched by item id, because the cache checked above could be empty while the
    // server still holds the check out.
    bool held = true;
    Server().EditRepository([&](testserver::Repository& repo) {
        held = std::any_of(repo.checkOuts.begin(), repo.checkOuts.end(),
            [&](const auto& c) { return c.itemId == repo.FindPath("$/Docs/guide.txt")->id; });
    });
    EXPECT_FALSE(held);
}

} // namespace

namespace {

// The project is fetched first so that the later edit is a change against a known version.
TEST_F(ItemCommandsRoadTest, AGetMeetingAChangedWritableFileAsksAndEachAnswerHolds)
{
    OpenProject(QStringLiteral("$/Docs"));
    SetOptions([](CClientOptions& o) { o.SetFileModifiedAction(1); });
    const QString guide = Local("docs/guide.txt");
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    ASSERT_FALSE(IsWritable(guide));

    // Leave: the local change stays.
    Write(guide, "Local edit.\r\n");
    m_prompter.answers = {3};
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    // Comparing the whole list also shows that the first get, which met no local file, asked
    // nothing.
    ASSERT_EQ(m_prompter.asked, std::vector<CPromptKind> {CPromptKind::ReplaceLocalFile});
    EXPECT_EQ(Read(guide), QByteArray("Local edit.\r\n"));

    // Replace: the server's version, read-only.
    m_prompter.answers = {2};
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    EXPECT_EQ(m_prompter.asked.size(), 2u);
    EXPECT_EQ(Read(guide), QByteArray("Second draft.\r\nWith a second line.\r\n"));
    EXPECT_FALSE(IsWritable(guide));
}

} // namespace

namespace {

// With the project as target, the commands reach the file inside it without a row being selected.
TEST_F(ItemCommandsRoadTest, AProjectIsCheckedOutAndInFromTheTree)
{
    OpenProject(QStringLiteral("$/Docs"));
    const QString guide = Local("docs/guide.txt");
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::CheckOut);
    ASSERT_TRUE(IsWritable(guide));
    Write(guide, "Project-wide edit.\r\n");

    m_frame->SetCommandTarget(0);
    QString caption;
    OnDialog<CDialogCheckIn>([&](CDialogCheckIn& d) {
        caption = d.windowTitle();
        Control<QPlainTextEdit>(d, 1157)->setPlainText(QStringLiteral("Whole project"));
        Click(d, 1134);
    });
    m_frame->ExecuteCommand(CommandId::CheckIn);
    // The title names the project, which shows that the check in took the tree's target and not a
    // single file.
    EXPECT_EQ(caption, QStringLiteral("Check In $/Docs"));
    const testserver::RepoItem& item = ServerItem("$/Docs/guide.txt");
    ASSERT_EQ(item.versions.size(), 3u);
    EXPECT_EQ(item.Latest().body, QByteArray("Project-wide edit.\r\n"));
    EXPECT_EQ(item.Latest().comment, QStringLiteral("Whole project"));
    EXPECT_TRUE(Cache().GetFileByPath("$/Docs/guide.txt").CheckOutUsers().isEmpty());
}

} // namespace

namespace {

// A text file that another user changed while this one had it checked out, on other lines: under the
// default merge option the check in merges both changes line by line, without the program.
TEST_F(ItemCommandsRoadTest, ChangesApartToATextFileMergeAtCheckInWithoutTheProgram)
{
    // The seed has to be set before the project is opened, so that the file is already there when
    // the list is first filled.
    m_seed = [](testserver::Repository& repo) {
        repo.AddFile(QStringLiteral("$/Docs/merge.txt"), "one\ntwo\nthree\nfour\nfive\n");
    };
    OpenProject(QStringLiteral("$/Docs"));
    const StandInMergeProgram program(m_home.filePath(QStringLiteral("bin")));
    const QString local = Local("docs/merge.txt");
    SelectRows({QStringLiteral("merge.txt")});
    m_frame->ExecuteCommand(CommandId::CheckOut);
    ASSERT_TRUE(IsWritable(local));
    // This comes after the check out on purpose: the user's copy is now based on a version older
    // than the server's latest, and that is what calls for a merge. Alice changes line five and
    // the user line one, with three untouched lines between them, so the result must hold both ONE
    // and FIVE.
    Server().EditRepository([](testserver::Repository& repo) {
        repo.CheckIn(repo.FindPath(QStringLiteral("$/Docs/merge.txt"))->id, "one\ntwo\nthree\nfour\nFIVE\n",
            QStringLiteral("alice"), QStringLiteral("alice's change"));
    });
    Write(local, "ONE\ntwo\nthree\nfour\nfive\n");

    SelectRows({QStringLiteral("merge.txt")});
    OnDialog<CDialogCheckIn>([](CDialogCheckIn& d) { Click(d, 1134); });
    m_frame->ExecuteCommand(CommandId::CheckIn);
    const QString output = m_frame->GetOutputView()->Control()->toPlainText();
    EXPECT_FALSE(program.Ran()) << output.toStdString();
    EXPECT_EQ(ServerItem("$/Docs/merge.txt").Latest().body, QByteArray("ONE\ntwo\nthree\nfour\nFIVE\n"))
        << output.toStdString();
    // The local copy must get the merged text too, not keep just the user's own change.
    EXPECT_EQ(Read(local), QByteArray("ONE\ntwo\nthree\nfour\nFIVE\n"));
}

// With "EOL" set to Windows a get converts the line ends of a text file, and keeps a Binary file byte
// for byte.
TEST_F(ItemCommandsRoadTest, AGetWithWindowsLineEndsConvertsTextAndKeepsBinary)
{
    // The length is given because the text holds a zero byte: 5 + 3 + 1 + 5 = 14. Without it the
    // array would end before that byte, at 8. The two bare line feeds are there to be caught if
    // converted, which would make it 16 bytes.
    const QByteArray binary("line\nNUL\0line\n", 14);
    m_seed = [binary](testserver::Repository& repo) {
        repo.AddFile(QStringLiteral("$/Docs/unix.txt"), "first\nsecond\n");
        repo.AddFile(QStringLiteral("$/Docs/data.bin"), binary);
    };
    OpenProject(QStringLiteral("$/Docs"));
    SetOptions([](CClientOptions& o) { o.SetEolStyle(1); });
    // Both files go through the same get under the same option, so the different results can come
    // only from how each file is treated.
    SelectRows({QStringLiteral("data.bin"), QStringLiteral("unix.txt")});
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    const std::string output = m_frame->GetOutputView()->Control()->toPlainText().toStdString();
    EXPECT_EQ(Read(Local("docs/unix.txt")), QByteArray("first\r\nsecond\r\n")) << output;
    EXPECT_EQ(Read(Local("docs/data.bin")), binary) << output;
}

} // namespace
