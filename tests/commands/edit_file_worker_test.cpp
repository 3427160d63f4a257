// Edit File: when it checks the file out, where it finds or fetches the local copy, and what the
// program is started with, with a recording check out, runner and launcher over a small cache.
#include "commands/edit_file_worker.h"
#include "platform/registry_store.h"
#include "tests/commands/item_command_fakes.h"
#include "tests/commands/structure_command_fakes.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/workspace/chosen_folder_check_out.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// $/P (working folder work/p) holds "a b.txt" (id 11); the user is "me" on computer "HERE".
class EditFileWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        m_cache.SetWorkingFolder(QStringLiteral("$/P"), Local("p"));
        // Starts with a record that names no user, so the file counts as not checked out until the
        // fake check out or a test says otherwise.
        SetRecord(QString(), QString(), QString());
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        // The values 0, 2 and 1 are chosen to be told apart in the recorded get, where they appear
        // as c0, e2 and t1.
        options.SetCompareFilesBy(0);
        options.SetEolStyle(2);
        options.SetSetFileTime(1);
        options.Save(status);
        CEditFileContext context;
        context.cache = [this] { return &m_cache; };
        // Stands in for the check out command. It notes the item, then returns false with no row
        // when checkOutRuns is off, which is the cancelled case. Otherwise it adds one row with
        // checkOutRowResult and returns true, even when that row holds an error, so the worker has
        // to look at the row as well as at the return value.
        context.checkOut
            = [this](const QString& project, const QString& name, COperationResultArray& results, QWidget*) {
                  m_checkOuts << project + u'/' + name;
                  if (!checkOutRuns)
                      return false;
                  COperationResult row;
                  row.result = checkOutRowResult;
                  results.push_back(row);
                  // Only a successful row changes the cache, as the worker reads the check-out
                  // folder from the record afterwards. "ME" and "here" differ in case from the
                  // holder "me" on "HERE", so the file is recognised as the user's own only if
                  // case is ignored.
                  if (checkOutRowResult == 0)
                      SetRecord(QStringLiteral("ME"), QStringLiteral("here"), heldFolder);
                  return true;
              };
        context.runner = &m_runner;
        context.views = &m_views;
        context.userHive = &m_hive;
        context.secrets = &m_secrets;
        context.launcher = &m_launcher;
        context.holder = [] { return CCheckOutHolder {QStringLiteral("me"), QStringLiteral("HERE")}; };
        // The kind is put before the text, so "0File or project not found" is that text written
        // with kind 0.
        context.writeOutput
            = [this](const QString& text, int kind) { m_output << QString::number(kind) + text; };
        m_worker = std::make_unique<CEditFileWorker>(std::move(context));
    }

    QString Local(const QString& relative) const { return m_dir.filePath("work/" + relative); }

    // Replaces the whole record of "a b.txt" under $/P, so empty arguments also wipe what an
    // earlier check out left there.
    void SetRecord(const QString& users, const QString& machine, const QString& folder)
    {
        CCachedFileInfo record;
        record.name = QStringLiteral("a b.txt");
        record.itemId = 11;
        record.SetCheckOutUsers(users);
        record.SetCheckOutMachine(machine);
        record.SetCheckOutFolder(folder);
        m_cache.SetFileRecord(QStringLiteral("$/P"), record.name, record);
    }

    // Creates an empty file along with its missing parent folders. A failed assertion leaves only
    // this helper, not the test that called it.
    static void Touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // An empty program, the default, makes the worker open the file through the launcher's opened
    // list. A named program is recorded in its started list with its arguments.
    bool Edit(const QString& program = QString(), const QString& arguments = QString())
    {
        return m_worker->EditFile(
            QStringLiteral("$/P"), QStringLiteral("a b.txt"), program, arguments, nullptr);
    }

    // Must stay ahead of m_hive and heldFolder, since their initialisers build paths from it and
    // members are initialised in the order of declaration.
    QTemporaryDir m_dir;
    CRegistryStore m_hive {m_dir.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    CDirectoryCache m_cache;
    itemfakes::RecordingRunner m_runner;
    structurefakes::RecordingViews m_views;
    RecordingLauncher m_launcher;
    QStringList m_checkOuts;
    QStringList m_output;
    bool checkOutRuns = true;
    int checkOutRowResult = 0;
    // Where the check out the fake makes is recorded.
    QString heldFolder = Local("elsewhere");
    // Declared last so that it is destroyed before the cache, runner, launcher and hive it points
    // to.
    std::unique_ptr<CEditFileWorker> m_worker;
};

// The check out went into a folder the user chose outside the working folder and recorded the file
// in that folder's control file.
TEST_F(EditFileWorkerTest, AFileNotYetMineIsCheckedOutFetchedIntoItsCheckOutFolderAndOpened)
{
    const QString copy = Local("elsewhere/a b.txt");
    m_cache.SetCacheFilePath(Local("cache/S_R_me.KV"));
    // This record is what lets a folder outside work/p be used. The later test with "outside" has
    // no such record, and there the worker falls back to the working folder.
    RecordChosenFolderCheckOut(m_cache, copy, 11);
    EXPECT_TRUE(Edit(QStringLiteral("/usr/bin/editor"), QStringLiteral("-w %FILE%")));
    EXPECT_EQ(m_checkOuts, QStringList {QStringLiteral("$/P/a b.txt")});
    EXPECT_EQ(m_views.shown, QStringList {QStringLiteral("refresh")});
    // The file is sent with id 11 and known 1, and the bracketed path is the check-out folder's
    // copy. Of the get options, c0, e2 and t1 repeat the options stored in SetUp.
    EXPECT_EQ(m_runner.calls,
        QStringList {"GetFiles [$/P/a b.txt] [11] 1 [" + copy + "] get{w1 c0 e2 m"
            + QString::number(ModifiedFileAction::Replace) + " t1}"});
    ASSERT_EQ(m_launcher.started.size(), 1u);
    // The path contains a blank and must still arrive as one argument, so %FILE% may not be filled
    // in before the argument text is split.
    EXPECT_EQ(m_launcher.started.front(), QStringList({"/usr/bin/editor", "-w", copy}));
}

TEST_F(EditFileWorkerTest, MyCheckedOutFileWithALocalCopyIsOpenedAsItIs)
{
    // Held by me on another computer: that folder is a path over there, the working folder is used.
    SetRecord(QStringLiteral("other,me"), QStringLiteral("THERE"), Local("there"));
    Touch(Local("p/a b.txt"));
    EXPECT_TRUE(Edit());
    // With the file already held and its copy on disk, neither a check out nor a get may happen.
    EXPECT_TRUE(m_checkOuts.isEmpty());
    EXPECT_TRUE(m_runner.calls.isEmpty());
    ASSERT_EQ(m_launcher.opened.size(), 1u);
    EXPECT_EQ(m_launcher.opened.front().toLocalFile(), Local("p/a b.txt"));
}

// The check-out folder is the server's record: outside the working folder, through a link or onto
// something that is no regular file, the copy is fetched into and opened from the working folder.
TEST_F(EditFileWorkerTest, ACheckOutFolderTheClientMayNotUseGivesWayToTheWorkingFolder)
{
    ASSERT_TRUE(QDir().mkpath(Local("outside")));
    ASSERT_TRUE(QDir().mkpath(Local("p/held")));
    ASSERT_TRUE(QFile::link(Local("outside"), Local("p/linked")));
    // The pipe carries the name of the file itself, so the path exists inside the working folder
    // and only its type rules it out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Local("p/held/a b.txt")).constData(), 0644), 0);
    struct Case
    {
        const char* what;
        QString folder;
    };
    const Case cases[] = {
        {"outside the working folder", Local("outside")},
        {"through a link", Local("p/linked")},
        {"onto a pipe", Local("p/held")},
    };
    const QString copy = Local("p/a b.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(copy);
        m_runner.calls.clear();
        m_launcher.started.clear();
        heldFolder = c.folder;
        // The check out of the previous case left the file held by the user. Without this reset
        // the next case would skip the check out, and c.folder would never reach the record.
        SetRecord(QString(), QString(), QString());
        EXPECT_TRUE(Edit(QStringLiteral("/usr/bin/editor"), QStringLiteral("%FILE%")));
        ASSERT_EQ(m_runner.calls.size(), 1);
        // The brackets and blanks are part of the match, so the whole local list must be this one
        // path and not a longer path that contains it.
        EXPECT_TRUE(m_runner.calls.front().contains(" [" + copy + "] "))
            << m_runner.calls.front().toStdString();
        // The recording runner writes no file, so a get that reports 0 is enough for the worker to
        // go on and start the program.
        ASSERT_EQ(m_launcher.started.size(), 1u);
        EXPECT_EQ(m_launcher.started.front(), QStringList({"/usr/bin/editor", copy}));
    }
    EXPECT_FALSE(QFile::exists(Local("outside/a b.txt")));
}

TEST_F(EditFileWorkerTest, FailuresOpenNothingAndSaySo)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        bool result;
        QStringList output;
        int gets;
    };
    // The first two cases stop at the check out and return false without output. In the third the
    // user already holds the file, but neither the record nor the cache gives a folder, so a
    // message is written and no get is made. In the last one the get fails after a good check out:
    // nothing is opened, yet EditFile still returns true.
    const std::vector<Case> cases {
        {"check out cancelled", [this] { checkOutRuns = false; }, false, {}, 0},
        {"check out refused for the file", [this] { checkOutRowResult = 5; }, false, {}, 0},
        {"no local place",
            [this] {
                SetRecord(QStringLiteral("me"), QString(), QString());
                m_cache.SetWorkingFolder(QStringLiteral("$/P"), QString());
            },
            false, {QStringLiteral("0File or project not found")}, 0},
        {"the get failed", [this] { m_runner.result = 1; }, true, {}, 1},
    };
    for (const Case& c : cases) {
        // Everything a case may change is put back before its arrange runs, so the order matters
        // and a new case that changes another member needs its reset here. The launcher is not
        // cleared, as it must stay empty through all the cases.
        m_cache.SetWorkingFolder(QStringLiteral("$/P"), Local("p"));
        SetRecord(QString(), QString(), QString());
        checkOutRuns = true;
        checkOutRowResult = 0;
        m_runner.result = 0;
        m_runner.calls.clear();
        m_output.clear();
        c.arrange();
        EXPECT_EQ(Edit(), c.result) << c.what;
        EXPECT_EQ(m_output, c.output) << c.what;
        EXPECT_EQ(m_runner.calls.size(), c.gets) << c.what;
        EXPECT_TRUE(m_launcher.opened.empty() && m_launcher.started.empty()) << c.what;
    }
}

} // namespace
