// View File: the viewer's argument vector, the private place of a viewed copy, and the worker's get
// and launch, with a recording runner and a real stand-in program.
#include "commands/structure_dialogs.h"
#include "commands/view_file_worker.h"
#include "mainwindow/qt_ui_services.h"
#include "platform/registry_store.h"
#include "tests/commands/structure_command_fakes.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace {

using namespace structurefakes;

// Three cases fix the rule. An empty argument text gives the path alone, %FILE% is replaced inside
// the word that holds it, and a text without %FILE% gets the path as an extra last argument. The
// text has to be split before the path goes in: this path holds a space, a double quote, a
// semicolon and an apostrophe, so splitting afterwards would cut it apart.
TEST(ViewerArguments, ThePathStaysOneArgumentWhateverItHolds)
{
    const QString path = QStringLiteral("/tmp/v/a b\"c;d'e.txt");
    EXPECT_EQ(ViewerArguments(QString(), path), QStringList({path}));
    EXPECT_EQ(ViewerArguments(QStringLiteral("-r --file=%FILE%"), path),
        QStringList({QStringLiteral("-r"), QStringLiteral("--file=") + path}));
    // Quotes group words and are dropped, so the result has three entries: two words, -n and the
    // path.
    EXPECT_EQ(ViewerArguments(QStringLiteral("\"two words\" -n"), path),
        QStringList({QStringLiteral("two words"), QStringLiteral("-n"), path}));
}

TEST(ViewCopyPath, EachItemAndVersionHasItsOwnFolderAndBadNamesNone)
{
    // The folder is named from the item id and the version, so id 7 gives 7-0 here and 7-3 below.
    // Two versions of one file never overwrite each other's copy.
    EXPECT_EQ(ViewCopyPath(QStringLiteral("/t"), QStringLiteral("$/A/x.txt"), 7, 0, QStringLiteral("x.txt")),
        QStringLiteral("/t/^_^~_~view/7-0/x.txt"));
    EXPECT_EQ(ViewCopyPath(QStringLiteral("/t"), QStringLiteral("$/A/x.txt"), 7, 3, QStringLiteral("x.txt")),
        QStringLiteral("/t/^_^~_~view/7-3/x.txt"));
    // With id 0 the number cannot tell files apart. The two calls differ only in the project, $/A
    // against $/B, and must still get different folders under the same view root.
    const QString a
        = ViewCopyPath(QStringLiteral("/t"), QStringLiteral("$/A/x.txt"), 0, 0, QStringLiteral("x.txt"));
    const QString b
        = ViewCopyPath(QStringLiteral("/t"), QStringLiteral("$/B/x.txt"), 0, 0, QStringLiteral("x.txt"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("/t/^_^~_~view/")));
    // A name that is empty, is the parent folder or holds either kind of slash could place the
    // copy outside its own folder. The answer is then an empty path, which callers have to check
    // for before using it.
    for (const char* bad : {"..", "a/b", "", "a\\b"})
        EXPECT_TRUE(ViewCopyPath(QStringLiteral("/t"), QStringLiteral("$/A/x"), 1, 0, QString::fromUtf8(bad))
                        .isEmpty())
            << bad;
}

class ViewFileWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        CCachedFileInfo record;
        record.name = QStringLiteral("a b\"c;d.txt");
        record.itemId = 11;
        record.remoteDate = 100;
        record.checkInDate = 200;
        // Later calls name only the project and the file, so this record is where the worker finds
        // the id 11 and the dates 100 and 200 seen in the recorded get.
        m_cache.SetFileRecord(QStringLiteral("$/P"), record.name, record);
        SetOptions(0, 1);
        // Stands in for the server's get by writing the file where it was asked to. It adds the
        // execute bits on purpose, so that a test can see the worker take them away again. The
        // temp folder is not created by the fixture, so the open succeeds only if the copy's
        // folder exists by then.
        m_runner.fetch = [](const QString& local) {
            QFile file(local);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("text\n");
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
        };
        CViewFileContext context;
        context.cache = [this] { return &m_cache; };
        context.runner = &m_runner;
        context.dialogs = &m_dialogs;
        context.userHive = &m_hive;
        context.secrets = &m_secrets;
        context.keyboard = &m_keyboard;
        context.launcher = &m_launcher;
        context.tempFolder = [this] { return m_dir.filePath("temp"); };
        context.writeOutput
            = [this](const QString& text, int kind) { m_output << QString::number(kind) + text; };
        m_worker = std::make_unique<CViewFileWorker>(std::move(context));
    }

    // Loads, changes and saves through the same hive the worker was given. Tests call this again
    // after the worker exists and expect the new values to count, so the worker must read its
    // options at each request and not keep them from construction.
    void SetOptions(int showAlways, int readOnly, const QString& program = QString(),
        const QString& arguments = QString())
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetListCommandDialogs({0, 0, 0, showAlways});
        options.SetReadOnlyFlagForNotCheckout(readOnly);
        options.SetEditorAndViewer(program);
        options.SetViewFileArguments(arguments);
        options.SetEolStyle(2);
        options.SetSetFileTime(1);
        options.Save(status);
    }

    // Follows the ViewCopyPath layout for item 11 at version 0, below the temp folder set in the
    // context.
    QString Copy() const { return m_dir.filePath("temp/^_^~_~view/11-0/a b\"c;d.txt"); }

    QTemporaryDir m_dir;
    // Uses m_dir in its initializer, so m_dir must stay declared before it.
    CRegistryStore m_hive {m_dir.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    CDirectoryCache m_cache;
    RecordingStructureRunner m_runner;
    ScriptedStructureDialogs m_dialogs;
    FakeKeyboard m_keyboard;
    RecordingLauncher m_launcher;
    QStringList m_output;
    // Declared last so that it is destroyed first, since its context points to the members above.
    std::unique_ptr<CViewFileWorker> m_worker;
};

TEST_F(ViewFileWorkerTest, ViewGetsAReadOnlyNeverExecutableCopyAndOpensItWithTheDefaultProgram)
{
    m_worker->ViewSelected(QStringLiteral("$/P"), QStringLiteral("a b\"c;d.txt"));
    EXPECT_EQ(m_runner.calls,
        QStringList({"GetFile $/P/a b\"c;d.txt 11 1 " + Copy() + " 100 200 0 get{w0 c1 e2 m2 t1}"}));
    const QFileInfo copy(Copy());
    EXPECT_FALSE(copy.permissions() & QFile::WriteOwner);
    EXPECT_FALSE(copy.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    // No viewer program is set, so the copy goes to opened as a URL and not to started as a
    // command line. Converting the URL back must give the same path, quote and semicolon included.
    ASSERT_EQ(m_launcher.opened.size(), 1u);
    EXPECT_EQ(m_launcher.opened.front().toLocalFile(), Copy());
    EXPECT_TRUE(m_dialogs.asked.isEmpty());
}

TEST_F(ViewFileWorkerTest, TheDialogChoosesTheProgramAndAFailedGetOpensNothing)
{
    // The read-only option is 0 this time, which is why the copy is expected to stay writable by
    // its owner below.
    SetOptions(1, 0, QStringLiteral("/usr/bin/viewer"), QStringLiteral("-x %FILE%"));
    // The blanks around the program are trimmed before the launch. The dialog's program and
    // arguments replace the ones from the options, which only fill the dialog.
    m_dialogs.viewEditAnswer.program = QStringLiteral(" /opt/other ");
    m_dialogs.viewEditAnswer.arguments = QStringLiteral("--open=%FILE%");
    EXPECT_TRUE(m_worker->ViewOrEditFile(true, false, false, QStringLiteral("$/P"),
        QStringLiteral("a b\"c;d.txt"), 11, 0, DigestBytes {}, 100, 200, nullptr));
    EXPECT_EQ(m_dialogs.asked,
        QStringList(
            {"ViewOrEdit $/P/a b\"c;d.txt view1 program[/usr/bin/viewer] args[-x %FILE%] always1 noEdit1"}));
    ASSERT_EQ(m_launcher.started.size(), 1u);
    EXPECT_EQ(m_launcher.started.front(), QStringList({"/opt/other", "--open=" + Copy()}));
    EXPECT_TRUE(QFileInfo(Copy()).permissions() & QFile::WriteOwner);

    // A failed get still returns true, while a cancelled dialog returns false. The return value
    // therefore tells whether the user went ahead, not whether a viewer was started.
    m_runner.result = 1;
    EXPECT_TRUE(m_worker->ViewOrEditFile(true, true, false, QStringLiteral("$/P"),
        QStringLiteral("a b\"c;d.txt"), 11, 0, DigestBytes {}, 100, 200, nullptr));
    m_dialogs.viewEditOk = false;
    EXPECT_FALSE(m_worker->ViewOrEditFile(true, true, false, QStringLiteral("$/P"),
        QStringLiteral("a b\"c;d.txt"), 11, 0, DigestBytes {}, 100, 200, nullptr));
    // The one entry is from the first call; neither the failed get nor the cancelled dialog added
    // another.
    EXPECT_EQ(m_launcher.started.size(), 1u);
}

TEST_F(ViewFileWorkerTest, EditGoesToTheEditorWithTheProgramChosenInTheDialog)
{
    QStringList edits;
    // Records each edit as project, name, program and arguments joined by bars. It holds edits by
    // reference, so the worker must not call it once this test body has ended.
    m_worker->SetEditFile([&](const QString& project, const QString& name, const QString& program,
                              const QString& arguments, QWidget*) {
        edits << QStringList({project, name, program, arguments}).join(u'|');
        return true;
    });
    SetOptions(0, 1, QStringLiteral("/usr/bin/editor"), QStringLiteral("-w"));
    m_worker->EditSelected(QStringLiteral("$/P"), QStringLiteral("a b\"c;d.txt"));
    EXPECT_TRUE(m_dialogs.asked.isEmpty());

    // The dialog, shown by the option, offers editing now and its choice of program goes along.
    SetOptions(1, 1, QStringLiteral("/usr/bin/editor"), QStringLiteral("-w"));
    // Turns a View request into an edit: ViewSelected below must end in the callback and not in a
    // launch.
    m_dialogs.viewEditAnswer.view = false;
    m_dialogs.viewEditAnswer.program = QStringLiteral("/opt/other");
    // The %FILE% mark reaches the callback unreplaced, because no copy has been made and the path
    // is not known at this point.
    m_dialogs.viewEditAnswer.arguments = QStringLiteral("--new %FILE%");
    m_worker->ViewSelected(QStringLiteral("$/P"), QStringLiteral("a b\"c;d.txt"));
    ASSERT_EQ(m_dialogs.asked.size(), 1);
    EXPECT_TRUE(m_dialogs.asked.front().endsWith(QStringLiteral("noEdit0")));
    EXPECT_EQ(edits,
        QStringList({QStringLiteral("$/P|a b\"c;d.txt|/usr/bin/editor|-w"),
            QStringLiteral("$/P|a b\"c;d.txt|/opt/other|--new %FILE%")}));
    EXPECT_TRUE(m_runner.calls.isEmpty()) << "editing fetches no view copy";
}

TEST_F(ViewFileWorkerTest, AStandInProgramReceivesThePathAsOneArgument)
{
    const QString record = m_dir.filePath("arguments");
    const QString program = m_dir.filePath("stand-in");
    {
        // The block closes the script before it is run, so that its text has been written out in
        // full.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes the argument count and then each argument on its own line. The output goes to a
        // temporary name and is moved into place, so the waiting loop below cannot find a
        // half-written file.
        script.write(
            "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    SetOptions(0, 1, program);
    CQtLauncher launcher;
    CViewFileContext context;
    context.cache = [this] { return &m_cache; };
    context.runner = &m_runner;
    context.dialogs = &m_dialogs;
    context.userHive = &m_hive;
    context.secrets = &m_secrets;
    context.launcher = &launcher;
    context.tempFolder = [this] { return m_dir.filePath("temp"); };
    // The launcher is fixed when a worker is built, so the real one needs a worker of its own in
    // place of the fixture's.
    CViewFileWorker worker(std::move(context));
    worker.ViewSelected(QStringLiteral("$/P"), QStringLiteral("a b\"c;d.txt"));
    QFile out(program + ".out");
    // The program runs as a separate process, so the test looks for its output every 20 ms for up
    // to 10 seconds. If it never appears, the open below fails the test.
    for (QDeadlineTimer deadline(10000); !out.exists() && !deadline.hasExpired();)
        QThread::msleep(20);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The leading 1 is the proof: had the path been split at its blank or quote, the count would
    // be higher.
    EXPECT_EQ(QString::fromUtf8(out.readAll()), "1\n" + Copy() + "\n");
}

} // namespace
