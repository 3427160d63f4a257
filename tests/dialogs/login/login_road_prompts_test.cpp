// The login road's questions and refusals and the questions of a running operation, end to end
// through the real main window, its panes and the real dialogs against the loopback server.
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/connect_failure_dialog.h"
#include "dialogs/login/select_repository_dialog.h"
#include "dialogs/progress/command_status_dialog.h"
#include "dialogs/prompts/choice_prompt_dialog.h"
#include "dialogs/prompts/handling_merge_dialog.h"
#include "foundation/registry_helpers.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "operations/get_options.h"
#include "operations/interactive_session.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "platform/computer_name.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/dialogs/kit/real_message_boxes.h"
#include "tests/operations/base_records.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "workspace/client_options.h"
#include "workspace/client_registry_settings.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>

#include <algorithm>
#include <memory>

namespace {

using namespace dialogdriving;

// Command number of the login frames that Requests counts, used to show whether a password has
// left the client.
constexpr int32_t CmdLogin = 2;
constexpr int32_t CmdGetFiles = 35;
// The server's bytes of $/Sample/README.txt, CRLF included. The Replace case compares the whole
// file with them, so a change in the server's sample text must be repeated here.
const QByteArray kReadme = "Sample project of the Keystead test server.\r\n";

// Gives a marker text when the file cannot be opened, so a copy that vanished fails a comparison
// visibly and is not mistaken for an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Puts a local copy on disk with exactly these bytes, creating its folder when needed. The ASSERT
// leaves only this helper when the open fails; the calling test runs on and fails at its later
// checks.
void WriteWritable(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    // A copy that an earlier round's operation left read-only could not be opened for writing, so
    // the write permission comes before the open. For a file that does not exist yet this call
    // fails, and its result is ignored.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Extends the main window fixture with the project tree and file list panes and with a
// configuration folder inside the test's home, and offers short ways to log in and to run a get.
class LoginRoadPromptsTest : public MainFrameRoadFixture
{
protected:
    void SetUp() override
    {
        // The options the operations read themselves (the merge tool) live under this test's home.
        m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        // qgetenv returns an empty array both for an unset variable and for an empty one, so this
        // flag is what lets TearDown tell them apart.
        m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        // Set before the base fixture builds the window, so that code started from there on
        // already finds the test's own configuration folder and not the user's.
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        MainFrameRoadFixture::SetUp();
        // The panes go into the frame that the base SetUp has just created, so these calls cannot
        // move above it.
        InstallProjectTreeView(*m_frame);
        m_list = InstallFileListView(*m_frame);
    }

    void TearDown() override
    {
        // The window goes first, while the variable still names the test's folder; the environment
        // is restored only after that.
        MainFrameRoadFixture::TearDown();
        if (m_hadConfigHome)
            qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    // Gives the server's users 30 days before their passwords expire, which is above the 7 days at
    // which a login asks about a change. It edits the running server, so StartServer comes first,
    // and without it an extra question could take an answer meant for another.
    void AllowLogins()
    {
        Server().EditRepository([&](testserver::Repository& repo) {
            for (auto& user : repo.users)
                user.passwordDays = 30;
        });
    }

    // Fills in server, port, user and password and presses Connect (1164). With closeAfter the
    // dialog is then closed through 1135, which a test needs when the login is to fail, since the
    // modal dialog would otherwise stay open and hold the command.
    void FillConnect(CDialogConnect& dialog, bool closeAfter = false)
    {
        Control<QComboBox>(dialog, 1163)->setEditText(QStringLiteral("127.0.0.1"));
        // The port follows the server, because editing the server text makes the dialog put in the
        // port remembered for that server and would overwrite a port typed earlier.
        Control<QComboBox>(dialog, 1132)->setEditText(QString::number(Port()));
        Type(dialog, 1167, QStringLiteral("admin"));
        Type(dialog, 1168, QStringLiteral("admin"));
        Click(dialog, 1164);
        // A successful login has already closed the dialog at this point, so the close button is
        // pressed only while the dialog is still showing.
        if (closeAfter && dialog.isVisible())
            Click(dialog, 1135);
    }

    // Queues the handlers for the dialogs first and runs the command last, because ExecuteCommand
    // returns only after the modal dialogs are done. With closeAfter no repository handler is
    // queued, since a refused login never gets that far.
    void Login(bool closeAfter = false)
    {
        OnDialog<CDialogConnect>([this, closeAfter](CDialogConnect& d) { FillConnect(d, closeAfter); });
        if (!closeAfter)
            OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1134); });
        m_frame->ExecuteCommand(CommandId::Login);
    }

    // Counts the frames the server has received with this command number. Looking at the server's
    // side shows what really went over the connection, whatever the window reports.
    int Requests(int32_t command)
    {
        const auto frames = Server().ReceivedFrames();
        return static_cast<int>(std::count_if(
            frames.begin(), frames.end(), [command](const auto& f) { return f.command == command; }));
    }

    // A get of the files into the given paths through the runner, asking about modified copies.
    int Get(const QStringList& paths, const QStringList& local, COperationResultArray& results)
    {
        CGetOptions options;
        options.compareMode = 1;
        // Ask leaves the decision about a modified copy to the user, and that question is what
        // these tests answer.
        options.modifiedFileAction = ModifiedFileAction::Ask;
        std::vector<uint64_t> ids;
        // The ids are looked up in the session's cache, so the login must have filled it before.
        // They are pushed in the order of the paths, as the two lists and the local paths belong
        // together by position.
        for (const QString& path : paths)
            ids.push_back(Cache().GetFileId(path));
        int cancelled = 0;
        QString message;
        // The return value is the outcome of the whole operation, such as 0 or Canceled, while
        // results receives the outcome for the files. The cancelled flag and the message are
        // dropped here.
        return m_frame->GetProgressRunner().GetFiles(
            paths, ids, 0, local, options, cancelled, message, results);
    }

    // Builds a path in the "work" folder of the test's home; an empty name gives the folder
    // itself. Nothing is created by this, so tests make the folder or let WriteWritable do it.
    QString Work(const QString& name) const { return m_home.filePath(QStringLiteral("work/") + name); }

    // The variable's value from before SetUp, put back by TearDown only when m_hadConfigHome is
    // true.
    QByteArray m_oldConfigHome;
    bool m_hadConfigHome = false;
    // The file list pane placed in the frame by SetUp; the fixture keeps only this pointer and
    // does not delete it.
    CListFormView* m_list = nullptr;
};

// Runs the same get three times over a changed copy with a different answer each time, and
// compares both the operation's result and the bytes left on disk. Checking only the result would
// not tell OK from Replace, because both give 0.
TEST_F(LoginRoadPromptsTest, AModifiedLocalCopyIsAskedAboutAndEachAnswerHoldsOnDisk)
{
    LogIn();
    const QString readme = Work(QStringLiteral("README.txt"));
    const QStringList paths {QStringLiteral("$/Sample/README.txt")};
    struct Case
    {
        const char* name;
        // Takes the base dialog type, since the answers press controls by number and need nothing
        // from the derived dialog.
        std::function<void(CPromptDialog&)> answer;
        int result;
        QByteArray content;
    };
    const Case cases[] = {
        {"OK leaves it", [](CPromptDialog& d) { Click(d, 1134); }, 0, "mine\n"},
        {"Replace",
            [](CPromptDialog& d) {
                // Replacement needs this radio button chosen before OK (1134). The first case
                // presses OK without touching it, which shows that the dialog opens on the choice
                // that keeps the copy.
                Control<QRadioButton>(d, 1292)->setChecked(true);
                Click(d, 1134);
            },
            0, kReadme},
        {"Cancel", [](CPromptDialog& d) { Click(d, 1135); }, OperationResult::Canceled, "mine\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again in each round, because the Replace round leaves the server's text on disk
        // and there would then be no modified copy to ask about.
        WriteWritable(readme, "mine\n");
        // Starts as false and is set only inside the handler, so the check after the get also
        // fails when the question never opened.
        bool overStatus = false;
        OnDialog<CDialogReplaceLocalFile>([&](CDialogReplaceLocalFile& d) {
            // The question's parent must be the progress window of the running operation; a
            // question parented elsewhere could end up behind it.
            overStatus = qobject_cast<CDialogCommandStatus*>(d.parentWidget()) != nullptr;
            EXPECT_EQ(Control<QLabel>(d, 1150)->text(),
                QStringLiteral("Your working folder contains a writable and modified copy of %1.")
                    .arg(readme));
            c.answer(d);
        });
        COperationResultArray results;
        EXPECT_EQ(Get(paths, {readme}, results), c.result);
        EXPECT_TRUE(overStatus) << "asked over the Command Status window";
        EXPECT_EQ(ReadAll(readme), c.content);
    }
}

TEST_F(LoginRoadPromptsTest, AMergeableCopyOffersMergeAndEachAnswerHoldsOnDisk)
{
    // The merge tool: git's three-way file merge, as the window's options name it.
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetCompareTool(QStringLiteral("/usr/bin/git"));
        // git merge-file takes the current file, the base and the other file, and writes the
        // result into the first of them. %RESULT_FILE% therefore stands first, and it must already
        // hold the user's copy when git starts, since no other argument brings in the local
        // change. The labels follow the same order, which is why the second label comes before the
        // first.
        options.SetMergeThreeFileArguments(QStringLiteral(
            "merge-file -L %SECOND_LABEL% -L base -L %FIRST_LABEL% %RESULT_FILE% %BASE_FILE% %THEIRS_FILE%"));
        // Save returns 1 on success. The options must be stored before the get, because the
        // operation reads them itself and does not use this object.
        ASSERT_EQ(options.Save(status), 1) << status.toStdString();
    }
    StartServer(Protocol::Plain);
    AllowLogins();
    const QString local = Work(QStringLiteral("m.txt"));
    const QByteArray first = "one\ntwo\nthree\nfour\nfive\n";
    uint64_t id = 0;
    // The order gives the versions their numbers: the added file is version 1, the check out names
    // that version, and the later check in makes version 2.
    Server().EditRepository([&](testserver::Repository& repo) {
        id = repo.AddFile(QStringLiteral("$/Sample/m.txt"), first);
        repo.checkOuts.push_back(
            {id, QStringLiteral("admin"), repo.NowTime(), 1, QStringLiteral("HOST"), local, {}});
        repo.CheckIn(id, "one\ntwo\nthree\nfour\nFIVE\n", QStringLiteral("alice"), QStringLiteral("Second"));
    });
    Login();
    // Needs the login first, as the record goes into the cache of the open session. It carries the
    // version 1 text, which is what a three-way merge compares both sides with.
    ASSERT_TRUE(m_frame->IsLoggedIn());
    // The copy is based on version 1, as this client's check out records it.
    KeepBaseRecord(m_frame->GetSession().GetDirectoryCache(), QString(), id, local, 1, first);
    struct Case
    {
        const char* name;
        int button;
        QByteArray content;
    };
    // Leave keeps "ONE" and "five", so the server's change is absent. Merge takes "ONE" from the
    // copy and "FIVE" from version 2. Replace is version 2 as it stands, and the local "ONE" is
    // lost.
    const Case cases[] = {
        {"Leave", 1141, "ONE\ntwo\nthree\nfour\nfive\n"},
        {"Merge", 1460, "ONE\ntwo\nthree\nfour\nFIVE\n"},
        {"Replace", 1459, "one\ntwo\nthree\nfour\nFIVE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts again from the locally changed text, since Merge and Replace have
        // rewritten the file.
        WriteWritable(local, "ONE\ntwo\nthree\nfour\nfive\n");
        OnDialog<CDialogHandlingMerge>([&](CDialogHandlingMerge& d) { Click(d, c.button); });
        COperationResultArray results;
        ASSERT_EQ(Get({QStringLiteral("$/Sample/m.txt")}, {local}, results), 0);
        // Stops the test before results[0] is read, which would be out of range for an empty
        // array.
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].result, 0) << results[0].message.toStdString();
        EXPECT_EQ(ReadAll(local), c.content);
    }
}

// The question over a modified copy offers Merge only where a merge of that file can run: a Binary
// file needs a merge program set in the options, a copy whose base is not known needs a program at
// all; a text file with a known base is merged without one when its changes do not conflict.
TEST_F(LoginRoadPromptsTest, MergeIsOfferedOnlyWhereTheMergeCanRun)
{
    // Points the program search at a folder that is not created, so a merge tool installed on the
    // machine cannot be found by name and change what is offered. The object's scope covers the
    // whole test.
    const ScopedEnvironmentVariable path(
        "PATH", QFile::encodeName(m_home.filePath(QStringLiteral("no programs"))));
    struct Case
    {
        const char* name;
        bool binary;
        bool baseKnown;
        bool programSet;
        bool offered;
    };
    // Read the columns as binary, base known, program set and offered. The two cases without an
    // offer lack what they need: the Binary file has no program, and the text file has neither
    // base nor program. The last two cases repeat these files with a program set, and the offer
    // appears.
    const Case cases[] = {
        {"text, base known, no program", false, true, false, true},
        {"Binary, base known, no program", true, true, false, false},
        {"text, base not known, no program", false, false, false, false},
        {"Binary, base known, a program set", true, true, true, true},
        {"text, base not known, a program set", false, false, true, true},
    };
    const QByteArray first = "one\ntwo\nthree\nfour\nfive\n";
    const QByteArray mine = "ONE\ntwo\nthree\nfour\nfive\n";
    StartServer(Protocol::Plain);
    AllowLogins();
    std::vector<uint64_t> ids;
    Server().EditRepository([&](testserver::Repository& repo) {
        // One file for each case, o0.txt to o4.txt, so that a base record kept for one case cannot
        // serve another. The ids are stored in the same order and are found by the case's index
        // later.
        for (size_t i = 0; i < std::size(cases); ++i) {
            const uint64_t id = repo.AddFile(QStringLiteral("$/Sample/o%1.txt").arg(i), first);
            // The server's mergeable flag is what makes a file Binary or text here; the extension
            // is .txt for both.
            repo.Find(id)->mergeable = !cases[i].binary;
            repo.checkOuts.push_back({id, QStringLiteral("admin"), repo.NowTime(), 1, QStringLiteral("HOST"),
                Work(QStringLiteral("o%1.txt").arg(i)), {}});
            repo.CheckIn(
                id, "one\ntwo\nthree\nfour\nFIVE\n", QStringLiteral("alice"), QStringLiteral("Second"));
            ids.push_back(id);
        }
    });
    Login();
    ASSERT_TRUE(m_frame->IsLoggedIn());
    const QString program = m_home.filePath(QStringLiteral("merge program"));
    {
        // The inner scope closes the script before it may be used, since Linux refuses to execute
        // a file that is open for writing. The script only has to exist and be executable: the
        // answers below leave the copy alone, so no merge is asked for.
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 1\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString local = Work(QStringLiteral("o%1.txt").arg(i));
        // Only cases with a known base get a record. For the others the client has no version to
        // take as the base, which is the condition under test.
        if (c.baseKnown)
            KeepBaseRecord(m_frame->GetSession().GetDirectoryCache(), QString(), ids[i], local, 1, first);
        {
            CClientOptions options(m_hive, m_secrets);
            QString status;
            options.Load(status);
            // The program is written in each round, empty or not, because the saved options last
            // from one round to the next.
            options.SetCompareTool(c.programSet ? program : QString());
            options.SetMergeThreeFileArguments(
                QStringLiteral("%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%"));
            // With this mode the first case, a text file with a known base, is offered a merge
            // although no program is set.
            options.SetVisualMergeMode(ClientOption::VisualMergeOnConflict);
            ASSERT_EQ(options.Save(status), 1) << status.toStdString();
        }
        WriteWritable(local, mine);
        QString asked; // the dialog that opened
        // Registered for the common base type, so whichever of the two questions opens is caught.
        // Expecting one derived type here would leave the other dialog open without an answer.
        OnDialog<CPromptDialog>([&asked](CPromptDialog& d) {
            asked = QString::fromLatin1(d.metaObject()->className());
            if (qobject_cast<CDialogHandlingMerge*>(&d) != nullptr)
                Click(d, 1141); // Leave
            else
                Click(d, 1134); // OK, leaving the copy
        });
        COperationResultArray results;
        EXPECT_EQ(Get({QStringLiteral("$/Sample/o%1.txt").arg(i)}, {local}, results), 0);
        // Compares class names, so a failure prints which question opened; an empty name means
        // that none did.
        EXPECT_EQ(asked,
            QString::fromLatin1(c.offered ? CDialogHandlingMerge::staticMetaObject.className()
                                          : CDialogReplaceLocalFile::staticMetaObject.className()));
        // Both answers keep the copy, so a changed text here would mean that the question itself
        // or its default touched the file.
        EXPECT_EQ(ReadAll(local), mine);
    }
}

// Stores a fingerprint for this server, as an earlier SSL connection would have, and then offers
// plain connections only. The login frames counted at the server prove that the question comes
// before the password is sent.
TEST_F(LoginRoadPromptsTest, AServerPinnedForSslOfferingPlainIsAskedBeforeThePasswordGoesOut)
{
    StartServer(Protocol::Plain);
    AllowLogins();
    // Thirty-one times "AB:" and a final "AB" give 32 hexadecimal pairs, the length of a SHA-256
    // fingerprint.
    const QString pinned = QString(QStringLiteral("AB:")).repeated(31) + QStringLiteral("AB");
    // The value's name is the address with the port, so it can be written only after the server
    // has started and its port is known.
    ASSERT_TRUE(
        RegWriteString(m_hive, ExplorerSettingsKey + QStringLiteral("\\Trusted Certificate Authorities"),
            QStringLiteral("127.0.0.1:%1").arg(Port()), pinned));

    // Enter (No, the default) refuses: no login request reaches the server.
    OnDialog<CDlgFaq>([](CDlgFaq& d) { d.accept(); });
    // Passes true because the refusal leaves the Connect dialog open and it must be closed for the
    // command to return.
    Login(true);
    EXPECT_FALSE(m_frame->IsConnected());
    ASSERT_FALSE(m_messages.texts.isEmpty());
    EXPECT_TRUE(m_messages.texts[0].contains(QStringLiteral("used SSL before")))
        << m_messages.texts[0].toStdString();
    EXPECT_EQ(Requests(CmdLogin), 0) << "the password was sent before the answer";

    // Yes connects and logs in.
    m_messages.texts.clear();
    // Queues Yes for the first question only. The plain login may also show the warning about a
    // connection that is not encrypted, so the checks below look at the first text and not at the
    // number of texts.
    m_messages.answers = {MessageBoxResult::Yes};
    Login();
    EXPECT_TRUE(m_frame->IsLoggedIn());
    EXPECT_TRUE(m_messages.texts[0].contains(QStringLiteral("used SSL before")));
    // One request in total, since the refused attempt above added none.
    EXPECT_EQ(Requests(CmdLogin), 1);
}

// Lets the server refuse the selection inside an open session, and checks that the user sees the
// server's own words and loses neither the dialog nor the session.
TEST_F(LoginRoadPromptsTest, ARefusedRepositorySelectionKeepsTheDialogOpen)
{
    LogIn();
    const QString title = m_frame->windowTitle();
    Server().EditRepository([](testserver::Repository& repo) {
        for (auto& record : repo.repositories)
            record.refuseSelection = QStringLiteral("You have no access to this repository.");
    });
    bool stillOpen = false;
    OnDialog<CDialogSelectRepository>([&](CDialogSelectRepository& d) {
        Click(d, 1134);
        // Read between the two clicks: OK must have left the dialog open, and only the second
        // click closes it.
        stillOpen = d.isVisible();
        Click(d, 1135);
    });
    m_frame->ExecuteCommand(CommandId::SelectRepository);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(m_messages.texts, QStringList {QStringLiteral("You have no access to this repository.")});
    EXPECT_TRUE(m_frame->IsLoggedIn()) << "the open session stays";
    // The title was taken before the attempt; a refused selection must not put another
    // repository's name in it.
    EXPECT_EQ(m_frame->windowTitle(), title);
}

TEST_F(LoginRoadPromptsTest, SessionStartTakesTheSavedSortAndRefreshPrunesTheFolderCache)
{
    {
        CClientRegistrySettings settings(m_hive, m_secrets);
        QString status;
        settings.LoadSettings(status);
        // Column 2 descending is stored before the login, because the list takes its sorting when
        // the session starts.
        settings.m_fileListSortedBy = 2;
        settings.m_sortAscending = 0;
        ASSERT_TRUE(settings.SaveSettings(status));
    }
    // The extra file is added to the repository as part of this login, so the client gets to know
    // it before it is deleted further down.
    LogIn(
        [](testserver::Repository& repo) { repo.AddFile(QStringLiteral("$/Sample/gone.txt"), "gone\r\n"); });
    EXPECT_EQ(m_list->SortColumn(), 2);
    EXPECT_FALSE(m_list->SortAscending());

    // A working folder for $/Sample whose "bvtk.scc" knows a file the project is about to lose.
    const QString folder = Work(QString());
    ASSERT_TRUE(QDir().mkpath(folder));
    Cache().SetWorkingFolder(QStringLiteral("$/Sample"), folder);
    Cache().SetCurrentProject(QStringLiteral("$/Sample"));
    // This first refresh loads the project while gone.txt still exists. Its id is needed for the
    // entry below, and the later pruning depends on the client having known the file.
    m_frame->ExecuteCommand(CommandId::Refresh);
    const uint64_t readme = Cache().GetFileId(QStringLiteral("$/Sample/README.txt"));
    const uint64_t gone = Cache().GetFileId(QStringLiteral("$/Sample/gone.txt"));
    {
        CSccCacheFile scc;
        scc.SetFolder(folder, false);
        // GetFileId gives 0 for a path it does not know; entries under id 0 would make the checks
        // below meaningless.
        ASSERT_NE(readme, 0u);
        ASSERT_NE(gone, 0u);
        ASSERT_TRUE(scc.SetEntry(readme, {1, 5, 0}));
        ASSERT_TRUE(scc.SetEntry(gone, {1, 5, 0}));
        // An id that was never in this project. Pruning must tell it apart from the id of a file
        // that has just vanished from the project.
        ASSERT_TRUE(scc.SetEntry(987654321, {3, 5, 0}));
        QString message;
        ASSERT_TRUE(scc.Update(message)) << message.toStdString();
    }
    Server().EditRepository(
        [gone](testserver::Repository& repo) { repo.Delete(gone, QStringLiteral("admin")); });
    // The second refresh finds gone.txt missing from the project and removes its entry from the
    // folder's cache file.
    m_frame->ExecuteCommand(CommandId::Refresh);

    // A new object loads the file from disk, so the checks see what the refresh wrote and not what
    // the object above still holds.
    CSccCacheFile scc;
    scc.SetFolder(folder, false);
    QString message;
    ASSERT_TRUE(scc.Load(message));
    EXPECT_EQ(scc.GetEntry(readme).localVersion, 1u);
    // A missing entry reads as local version 0, which is how the test recognises that it was
    // removed.
    EXPECT_EQ(scc.GetEntry(gone).localVersion, 0u) << "the vanished file's entry is pruned";
    EXPECT_EQ(scc.GetEntry(987654321).localVersion, 3u) << "an entry the project never held may be another's";
    EXPECT_EQ(m_list->ProjectPath(), QStringLiteral("$/Sample"));
    EXPECT_GT(m_list->RowCount(), 0) << "the file list shows the refreshed project";
}

// Checks out a file, changes its copy and undoes the check out once for each answer. The disk
// shows whether the changes survived, and the server shows whether the check out did.
TEST_F(LoginRoadPromptsTest, UndoingTheCheckOutOfAChangedFileAsksAndEachAnswerHolds)
{
    LogIn();
    const QString util = Work(QStringLiteral("util.h"));
    const QString path = QStringLiteral("$/Sample/src/util.h");
    // The copy lies in its project's working folder: only there is it replaced.
    COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample/src"), Cache());
    ASSERT_TRUE(Cache().SetWorkingFolder(QStringLiteral("$/Sample/src"), Work(QString())));
    struct Case
    {
        const char* name;
        std::function<void(CPromptDialog&)> answer;
        int result;
        QByteArray content;
        bool stillCheckedOut;
    };
    // Keeping the changes also keeps the check out, yet the operation still returns 0. Only Escape
    // returns Canceled, so the result alone does not say whether anything was undone.
    const Case cases[] = {
        {"Undo chosen",
            [](CPromptDialog& d) {
                // Undoing needs this radio button chosen first. The next case presses OK without
                // it and keeps the changes, so a hasty Enter loses no work.
                Control<QRadioButton>(d, 1137)->setChecked(true);
                Click(d, 1134);
            },
            0, "#pragma once\r\n", false},
        {"OK as it opens keeps the changes", [](CPromptDialog& d) { Click(d, 1134); }, 0, "changed\n", true},
        {"Do not undo",
            [](CPromptDialog& d) {
                Control<QRadioButton>(d, 1138)->setChecked(true);
                Click(d, 1134);
            },
            0, "changed\n", true},
        {"Escape", [](CPromptDialog& d) { d.reject(); }, OperationResult::Canceled, "changed\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COperationResultArray results;
        int cancelled = 0;
        QString message;
        // Three of the four answers leave the file checked out, so the check outs are cleared for
        // the next round to start from the same state.
        Server().EditRepository([](testserver::Repository& repo) { repo.checkOuts.clear(); });
        ASSERT_EQ(m_frame->GetProgressRunner().CheckOutFiles(
                      {path}, {0}, 0, {util}, 0, QString(), 0, CGetOptions {}, cancelled, message, results),
            0)
            << message.toStdString();
        // Follows the check out, which needs the file's copy in place first; changing the text
        // before it would not give a copy changed since the check out.
        WriteWritable(util, "changed\n");
        bool asked = false;
        OnDialog<CDialogUndoCheckoutChangedFile>([&](CDialogUndoCheckoutChangedFile& d) {
            asked = true;
            c.answer(d);
        });
        // Replace would discard the local changes, and NotDecided passes no answer in advance, so
        // the operation has to ask.
        EXPECT_EQ(
            m_frame->GetProgressRunner().UndoCheckOutFiles({path}, {0}, 0, {util}, UndoLocalCopy::Replace,
                Answer::NotDecided, 1, CGetOptions {}, cancelled, message, results),
            c.result)
            << message.toStdString();
        EXPECT_TRUE(asked);
        EXPECT_EQ(ReadAll(util), c.content);
        bool checkedOut = false;
        // Edits nothing; the callback is used to read the server's list of check outs.
        Server().EditRepository([&](testserver::Repository& repo) { checkedOut = !repo.checkOuts.empty(); });
        EXPECT_EQ(checkedOut, c.stillCheckedOut);
    }
}

// Deletes two files on the server, one for each answer, and checks that the local copy is removed
// only after a Yes.
TEST_F(LoginRoadPromptsTest, DeletingAFileAsksAboutItsLocalCopyNoByDefault)
{
    StartServer(Protocol::Plain);
    AllowLogins();
    Server().EditRepository([](testserver::Repository& repo) {
        repo.AddFile(QStringLiteral("$/Sample/a.txt"), "a\n");
        repo.AddFile(QStringLiteral("$/Sample/b.txt"), "b\n");
    });
    Login();
    ASSERT_TRUE(m_frame->IsLoggedIn());
    // Drops the texts that the login produced, so the comparison below sees only the question
    // about the local copy.
    m_messages.texts.clear();
    const QString folder = Work(QString());
    ASSERT_TRUE(QDir().mkpath(folder));
    Cache().SetWorkingFolder(QStringLiteral("$/Sample"), folder);
    Cache().SetCurrentProject(QStringLiteral("$/Sample"));
    // The refresh brings the two files into the cache, where the deletion below looks up their
    // ids.
    m_frame->ExecuteCommand(CommandId::Refresh);
    WriteWritable(Work(QStringLiteral("a.txt")), "a\n");
    WriteWritable(Work(QStringLiteral("b.txt")), "b\n");

    // Looks up the id at the moment of the call and returns the operation's overall result; the
    // lists of details are not needed here.
    const auto remove = [&](const QString& path) {
        COperationResultArray results;
        int cancelled = 0;
        QString message;
        return m_frame->GetProgressRunner().DeleteFiles(
            {path}, {Cache().GetFileId(path)}, 1, 0, 1, cancelled, message, results);
    };
    // Enter (No) keeps the copy; Yes removes it.
    ASSERT_EQ(remove(QStringLiteral("$/Sample/a.txt")), 0);
    // Comparing the whole list also proves that exactly one question was asked for the file.
    EXPECT_EQ(m_messages.texts,
        QStringList {QStringLiteral("Delete local file %1?").arg(Work(QStringLiteral("a.txt")))});
    EXPECT_TRUE(QFile::exists(Work(QStringLiteral("a.txt"))));
    // Only the second deletion finds a queued answer; the first one ran with the default, which is
    // No.
    m_messages.answers = {MessageBoxResult::Yes};
    ASSERT_EQ(remove(QStringLiteral("$/Sample/b.txt")), 0);
    EXPECT_FALSE(QFile::exists(Work(QStringLiteral("b.txt"))));
}

// A check in that merges a colleague's version into a copy whose base the client does not know, with a
// merge program that writes a chosen result, asked through the program's own message box: the question
// compares the result with each side in order and names what it leaves out and what it adds, so a
// result that undoes the colleague's change never reads as whole, and Enter answers No to every one
// (the correct merge too): nothing is checked in and the copy stays as it was.
TEST_F(LoginRoadPromptsTest, TheMergeQuestionComparesInOrderAndEnterNeverTakesAResultWithoutABase)
{
    struct Case
    {
        const char* name;
        QByteArray theirs; // alice's version 2 of "one".."five"
        QByteArray yours;
        QByteArray result; // what the program writes
        const char* aboutTheirs; // the question's line about the server's version, from its start
        const char* aboutYours;
    };
    const QByteArray first = "one\ntwo\nthree\nfour\nfive\n";
    // In the first case the result has the 7 lines "zero" to "six". Version 2 has 5 of them, so
    // "zero" and "three" are added; the copy has 6, so only "six" is added. For the moved block
    // the longest run in order shared with version 2 is "three", "four", "five", "six": "one" and
    // "two" count as left out, and 7 - 4 = 3 lines as added.
    const Case cases[] = {
        {"a line alice deleted kept", "one\ntwo\nfour\nfive\nsix\n", "zero\none\ntwo\nthree\nfour\nfive\n",
            "zero\none\ntwo\nthree\nfour\nfive\nsix\n",
            "The merge result holds every line of the server's version 2, in order, and adds 2 lines it does "
            "not hold (from line 1 of the result: \"zero\", \"three\").",
            "The merge result holds every line of your copy, in order, and adds 1 line it does not hold "
            "(line 7 of the result: \"six\")."},
        {"the old text of a line alice changed kept beside the new", "one\ntwo\nthree\nfour\nFIVE\n",
            "zero\none\ntwo\nthree\nfour\nfive\n", "zero\none\ntwo\nthree\nfour\nfive\nFIVE\n",
            "The merge result holds every line of the server's version 2, in order, and adds 2 lines it does "
            "not hold (from line 1 of the result: \"zero\", \"five\").",
            "The merge result holds every line of your copy, in order, and adds 1 line it does not hold "
            "(line 7 of the result: \"FIVE\")."},
        {"a block alice moved left where it was", "three\nfour\nfive\none\ntwo\nsix\n",
            "zero\none\ntwo\nthree\nfour\nfive\n", "zero\none\ntwo\nthree\nfour\nfive\nsix\n",
            "The merge result leaves out 2 lines of the server's version 2 (from line 4: \"one\", \"two\") "
            "and "
            "adds 3 lines it does not hold (from line 1 of the result: \"zero\", \"one\", \"two\").",
            "The merge result holds every line of your copy, in order, and adds 1 line it does not hold "
            "(line 7 of the result: \"six\")."},
        {"both sides one after the other", "one\ntwo\nthree\nfour\nFIVE\n", "ONE\ntwo\nthree\nfour\nfive\n",
            "one\ntwo\nthree\nfour\nFIVE\nONE\ntwo\nthree\nfour\nfive\n",
            "The merge result holds every line of the server's version 2, in order, and adds 5 lines it does "
            "not hold (from line 6 of the result: \"ONE\", \"two\", \"three\" and 2 more).",
            "The merge result holds every line of your copy, in order, and adds 5 lines it does not hold "
            "(from line 1 of the result: \"one\", \"two\", \"three\" and 2 more)."},
        {"the file twice", "one\ntwo\nthree\nfour\nfive\nsix\n", "zero\none\ntwo\nthree\nfour\nfive\n",
            "zero\none\ntwo\nthree\nfour\nfive\nsix\nzero\none\ntwo\nthree\nfour\nfive\nsix\n",
            "The merge result holds every line of the server's version 2, in order, and adds 8 lines it does "
            "not hold (",
            "The merge result holds every line of your copy, in order, and adds 8 lines it does not hold ("},
        {"two changed lines merged", "one\ntwo\nthree\nfour\nFIVE\n", "ONE\ntwo\nthree\nfour\nfive\n",
            "ONE\ntwo\nthree\nfour\nFIVE\n",
            "The merge result leaves out 1 line of the server's version 2 (line 1: \"one\") and adds 1 line "
            "it "
            "does not hold (line 1 of the result: \"ONE\").",
            "The merge result leaves out 1 line of your copy (line 5: \"five\") and adds 1 line it does not "
            "hold (line 5 of the result: \"FIVE\")."},
    };
    StartServer(Protocol::Plain);
    AllowLogins();
    std::vector<uint64_t> ids;
    Server().EditRepository([&](testserver::Repository& repo) {
        // Each case has its own file, r0.txt to r5.txt, since version 2 differs from case to case.
        // The ids keep the order of the cases.
        for (size_t i = 0; i < std::size(cases); ++i) {
            const uint64_t id = repo.AddFile(QStringLiteral("$/Sample/r%1.txt").arg(i), first);
            // Checked out by admin here, not through this client: it holds no record of the copy's base.
            repo.checkOuts.push_back({id, QStringLiteral("admin"), repo.NowTime(), 1, GetLocalComputerName(),
                Work(QStringLiteral("r%1.txt").arg(i)), {}});
            repo.CheckIn(id, cases[i].theirs, QStringLiteral("alice"), QStringLiteral("alice's change"));
            ids.push_back(id);
        }
    });
    Login();
    ASSERT_TRUE(m_frame->IsLoggedIn());
    const QString folder = Work(QString());
    ASSERT_TRUE(QDir().mkpath(folder));
    Cache().SetWorkingFolder(QStringLiteral("$/Sample"), folder);
    Cache().SetCurrentProject(QStringLiteral("$/Sample"));
    m_frame->ExecuteCommand(CommandId::Refresh);
    const QString chosen = m_home.filePath(QStringLiteral("chosen result"));
    const QString program = m_home.filePath(QStringLiteral("merge program"));
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The fourth argument is the result file, in the order set by the options below. The
        // script copies the prepared text there, so the test decides what the merge produced. The
        // quotes are needed because the name "chosen result" contains a space.
        file.write("#!/bin/sh\ncat '" + QFile::encodeName(chosen) + "' > \"$4\"\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetCompareTool(program);
        // Must keep the result file in fourth place, as the script writes to "$4".
        options.SetMergeThreeFileArguments(
            QStringLiteral("%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%"));
        ASSERT_EQ(options.Save(status), 1) << status.toStdString();
    }
    // Created after the login, whose messages went to the recorded ones. From here on the
    // questions open as real message boxes, so the Return key meets the button that is truly the
    // default.
    RealMessageBoxes boxes(&m_messages);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("$/Sample/r%1.txt").arg(i);
        const QString local = Work(QStringLiteral("r%1.txt").arg(i));
        WriteWritable(local, c.yours);
        // The script reads this file when the merge runs, so the text must be in place before the
        // check in starts.
        WriteWritable(chosen, c.result);
        boxes.texts.clear();
        // Queued before the check in, because the box blocks that call until a key answers it.
        PressIntoNext<QMessageBox>({Qt::Key_Return});

        COperationResultArray results;
        int cancelled = 0;
        QString message;
        // The return value is ignored; the outcome for the one file in results is what the checks
        // use.
        m_frame->GetProgressRunner().CheckInFiles({path}, {ids[i]}, 1, {local}, 0, 0, 1, 0, 1, 0,
            Answer::NotDecided, QStringLiteral("merged"), cancelled, message, results);
        ASSERT_EQ(results.size(), 1u) << message.toStdString();
        ASSERT_EQ(boxes.texts.size(), 1) << results[0].message.toStdString();
        // The lines about the two sides and the closing question are counted from the end, so the
        // text before them may have any length.
        const QStringList asked = boxes.texts[0].split(u'\n');
        ASSERT_GE(asked.size(), 3) << boxes.texts[0].toStdString();
        EXPECT_EQ(asked.last(), QStringLiteral("Was the merge completed?"));
        EXPECT_TRUE(asked[asked.size() - 3].startsWith(QString::fromUtf8(c.aboutTheirs)))
            << boxes.texts[0].toStdString();
        EXPECT_TRUE(asked[asked.size() - 2].startsWith(QString::fromUtf8(c.aboutYours)))
            << boxes.texts[0].toStdString();
        EXPECT_EQ(boxes.answers.back(), MessageBoxResult::No) << "Enter answers No";
        // Answering No must be reported as a failed merge and not as a check in that succeeded
        // without changes.
        EXPECT_EQ(results[0].result, OperationResult::MergeFailed) << results[0].message.toStdString();
        QByteArray tip;
        size_t versions = 0;
        Server().EditRepository([&](testserver::Repository& repo) {
            tip = repo.FindPath(path)->Latest().body;
            versions = repo.FindPath(path)->versions.size();
        });
        EXPECT_EQ(tip, c.theirs) << "alice's change stays the newest version";
        // Version 1 and alice's version 2; a third one would mean that the merge result was
        // checked in after all.
        EXPECT_EQ(versions, 2u);
        EXPECT_EQ(ReadAll(local), c.yours);
    }
}

} // namespace
