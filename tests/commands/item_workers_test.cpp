/*
 * Runs the item commands of CItemWorkers against a real directory cache and real options kept in a
 * temporary folder, with the runner, dialogs and message boxes replaced by scripted ones. The
 * fixture fills the cache and options, a test calls a command form, and the form's decisions come
 * out as one text per runner call or shown dialog, which is compared literally. "%W%" in the
 * expected texts stands for the temporary folder and must go through W() before comparing. The
 * last tests check RouteItemCommand and CollectProjectCheckIn on their own, without the fixture.
 */
#include "commands/item_workers.h"

#include "commands/item_command_router.h"
#include "commands/progress_item_runner.h"
#include "foundation/message_service.h"
#include "foundation/shared_records.h"
#include "mainwindow/ui_services.h"
#include "operations/operation_result_codes.h"
#include "platform/registry_store.h"
#include "tests/commands/item_command_fakes.h"
#include "tests/workspace/chosen_folder_check_out.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <deque>

namespace {

using namespace itemfakes;

// Shift starts up, so whether an optional dialog opens depends on the stored options until a test
// sets down.
class HeldShift : public IKeyboardState
{
public:
    bool IsShiftDown() const override { return down; }
    bool down = false;
};

// A cache of three projects: $/P (working folder W/p, id 5) with a.txt (11), b.txt (12, checked out by
// "me" on this computer into W/elsewhere, a folder the check out recorded it in) and c.txt (13, checked out
// by "me" on OTHER-PC into /far);
// $/Q (W/q) with q.txt (21); $/R without working folder. Options differ from their defaults so that
// each value can be told where it came from.
class ItemWorkersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The message service is one pointer shared by the process, so TearDown has to take it
        // back before m_boxes is destroyed.
        SetMessageService(&m_boxes);
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("Q"));
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("R"));
        // Reads the record, changes the id and writes it back, so the other fields AddProject
        // filled in survive. The 5 returns in the expected calls as "$/P 5".
        CCachedProjectInfo project = m_cache.GetProjectInfo(QStringLiteral("$/P"));
        project.itemId = 5;
        m_cache.SetProjectInfo(QStringLiteral("$/P"), project);
        m_cache.SetWorkingFolder(QStringLiteral("$/P"), W("%W%/p"));
        m_cache.SetWorkingFolder(QStringLiteral("$/Q"), W("%W%/q"));
        AddFile("$/P", "a.txt", 11);
        // The record says "HOST" while the holder below says "host". The expected calls still use
        // the recorded folder, so the computer names have to match without regard to case.
        AddFile("$/P", "b.txt", 12, "me", "HOST", W("%W%/elsewhere"));
        m_cache.SetCacheFilePath(W("%W%/cache/S_R_me.KV"));
        // W/elsewhere lies outside the working folder W/p. Without this record the folder would be
        // refused like W/outside in the check-out folder test, and b.txt would be expected in W/p.
        RecordChosenFolderCheckOut(m_cache, W("%W%/elsewhere/b.txt"), 12);
        AddFile("$/P", "c.txt", 13, "someone,ME", "OTHER-PC", QStringLiteral("/far"));
        AddFile("$/Q", "q.txt", 21);

        // This object is local and reaches the workers only through the hive, which is why Save
        // must end the block. SetShowDialogs uses the same path to change options after the
        // workers exist.
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        // The options return in the expected calls as get{w1 c1 e2 m3 t1}. This one is inverted:
        // read-only 0 becomes writable w1. Compare gives c1, end of line e2, the modified action
        // m3 and the file time t1.
        options.SetReadOnlyFlagForNotCheckout(0);
        options.SetCompareFilesBy(1);
        options.SetEolStyle(2);
        options.SetFileModifiedAction(3);
        options.SetSetFileTime(1);
        options.SetRecursive(1);
        options.SetRequestExclusiveLocks(1);
        options.SetAlwaysKeepCheckout(0);
        options.SetRemoveLocalAfterCheckin(1);
        options.SetUndoCheckOutChangedFile(0);
        options.SetCheckInUnchangedFiles(2);
        options.SetTreeCommandDialogs({0, 0, 0, 0});
        options.SetListCommandDialogs({0, 0, 0, 0});
        options.Save(status);

        // Check in by file, project or item asks this dialog even with the show options at 0, so
        // it needs an answer by default. Mode 0 is a single file and takes a full file path; the
        // other modes take a folder.
        m_dialogs.changeCheckIn = [this](CCheckInDialogValues& v) {
            v.localPath = v.mode == 0 ? QStringLiteral("/src/b.txt") : W("%W%/p");
            v.comment = QStringLiteral("c");
        };
        CItemCommandContext context;
        context.cache = [this] { return &m_cache; };
        context.runner = &m_runner;
        context.dialogs = &m_dialogs;
        context.userHive = &m_hive;
        context.secrets = &m_secrets;
        context.keyboard = &m_shift;
        context.holder = [] { return CCheckOutHolder {QStringLiteral("me"), QStringLiteral("host")}; };
        // The kind is put in front of the text, so an error line of kind 0 is expected as "0File
        // or project not found".
        context.writeOutput
            = [this](const QString& text, int kind) { m_output << QString::number(kind) + text; };
        // Called for the forms that take items of several projects; the tests count the calls to
        // see that only a successful run refreshes.
        context.refreshListForItemGroups = [this](const CItemGroupMap&) { ++m_groupRefreshes; };
        context.deployCheckedInFiles = [this](const COperationResultArray&, QWidget*) { ++m_deploys; };
        context.offerCheckOutComment = [this](const QString& comment) { m_offered << comment; };
        m_workers = std::make_unique<CItemWorkers>(std::move(context));
    }

    void TearDown() override { SetMessageService(nullptr); }

    // Puts the temporary folder in place of "%W%" and leaves other text as it is, so expected
    // texts without the mark may go through it too.
    QString W(const char* text) const { return QString::fromUtf8(text).replace("%W%", m_dir.path()); }
    QString W(const QString& text) const { return QString(text).replace("%W%", m_dir.path()); }

    // Stores the file under its name, so adding a name again replaces the record; a later test
    // uses this to give b.txt new holders. Left at the defaults, the file is checked out by
    // nobody.
    void AddFile(const char* project, const char* name, uint64_t id, const char* users = "",
        const char* machine = "", const QString& folder = QString())
    {
        CCachedFileInfo record;
        record.name = QString::fromUtf8(name);
        record.itemId = id;
        record.SetCheckOutUsers(QString::fromUtf8(users));
        record.SetCheckOutMachine(QString::fromUtf8(machine));
        record.SetCheckOutFolder(folder);
        m_cache.SetFileRecord(QString::fromUtf8(project), record.name, record);
    }

    // Loads before saving so that the other options from SetUp survive; only the eight show
    // switches change. It affects commands started afterwards.
    void SetShowDialogs(int value)
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetTreeCommandDialogs({value, value, value, value});
        options.SetListCommandDialogs({value, value, value, value});
        options.Save(status);
    }

    // Must stay the first member: m_hive takes its path from it during construction, and members
    // are built in the order of their declaration.
    QTemporaryDir m_dir;
    CRegistryStore m_hive {m_dir.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    ScriptedBoxes m_boxes;
    HeldShift m_shift;
    CDirectoryCache m_cache;
    RecordingRunner m_runner;
    ScriptedItemDialogs m_dialogs;
    // The context holds pointers to the cache, runner, dialogs, hive, secrets and keyboard. They
    // are declared above this member, so they are destroyed after the workers that use them.
    std::unique_ptr<CItemWorkers> m_workers;
    QStringList m_output;
    QStringList m_offered;
    int m_groupRefreshes = 0;
    int m_deploys = 0;
};

struct FormCase
{
    const char* name;
    std::function<bool(CItemWorkers&, QWidget*)> run;
    // The one runner call expected, still with "%W%" in it. It is compared as a whole, so a change
    // to the recorder's text format breaks these rows.
    const char* call;
};

TEST_F(ItemWorkersTest, EachFormMakesExactlyItsRunnerCall)
{
    const QString P = QStringLiteral("$/P");
    const FormCase cases[] = {
        {"get one file",
            [&](CItemWorkers& w, QWidget* p) { return w.GetLatestVersionOfFiles(P, {"a.txt"}, false, p); },
            "GetFiles [$/P/a.txt] [11] 1 [%W%/p/a.txt] get{w1 c1 e2 m3 t1}"},
        {"get files, one unknown",
            [&](CItemWorkers& w, QWidget* p) {
                // The empty name is dropped. new.txt is not in the cache and goes with id 0, which
                // turns the flag after the ids from 1 to 0: the ids are no longer all known.
                return w.GetLatestVersionOfFiles(P, {"a.txt", "", "new.txt"}, false, p);
            },
            "GetFiles [$/P/a.txt,$/P/new.txt] [11,0] 0 [%W%/p/a.txt,%W%/p/new.txt] get{w1 c1 e2 m3 t1}"},
        {"get project", [&](CItemWorkers& w, QWidget* p) { return w.GetLatestVersionOfProject(P, false, p); },
            "GetProject $/P 5 1 %W%/p 1 0 get{w1 c1 e2 m3 t1}"},
        {"get items of two projects in group order",
            [&](CItemWorkers& w, QWidget* p) {
                // The output follows the buckets of the group map, not the input: "$/q" falls into
                // bucket 0 and "$/p" into 16, so q.txt comes first. "$/p/new.txt" joins the group
                // of "$/P" and its working folder, but keeps its spelling in the server path.
                return w.GetLatestVersionOfItems({"$/P/a.txt", "$/Q/q.txt", "$/p/new.txt"}, false, p);
            },
            "GetFiles [$/Q/q.txt,$/P/a.txt,$/p/new.txt] [21,11,0] 0 [%W%/q/q.txt,%W%/p/a.txt,%W%/p/new.txt] "
            "get{w1 c1 e2 m3 t1}"},
        {"get items at versions",
            [&](CItemWorkers& w, QWidget* p) {
                return w.GetItemsAtVersions({"$/P/a.txt", "$/P/b.txt"}, {11, 12}, {3, 4}, false, p);
            },
            "GetFilesAtVersions [$/P/a.txt,$/P/b.txt] [11,12] [3,4] 1 [%W%/p/a.txt,%W%/p/b.txt] get{w1 c1 e2 "
            "m3 t1}"},
        {"get a file at a version with its digest and times",
            [&](CItemWorkers& w, QWidget* p) {
                // The recorded order differs from the arguments: id 11, the known flag 1, the
                // target, then digest 7, times 100 and 200, and the version 3 last.
                return w.GetFileAtVersion(P, "a.txt", 3, 11, DigestBytes {7}, 100, 200, false, p);
            },
            "GetFile $/P/a.txt 11 1 %W%/p/a.txt 7 100 200 3 get{w1 c1 e2 m3 t1}"},
        {"get one file at its version",
            [&](CItemWorkers& w, QWidget* p) {
                // Even a single file goes out as a list here; only GetFileAtVersion makes the
                // runner's GetFile call.
                return w.GetFilesAtVersions(P, {"$/P/a.txt"}, {"a.txt"}, {11}, {3}, false, p);
            },
            "GetFilesAtVersions [$/P/a.txt] [11] [3] 1 [%W%/p/a.txt] get{w1 c1 e2 m3 t1}"},
        {"get files at versions, one version unset",
            [&](CItemWorkers& w, QWidget* p) {
                // Both ids are known, yet the flag is 0 because one version is 0. The name
                // "Sub/b.txt" is relative to the project, so it lands below the working folder as
                // W/p/Sub/b.txt.
                return w.GetFilesAtVersions(
                    P, {"$/P/a.txt", "$/P/Sub/b.txt"}, {"a.txt", "Sub/b.txt"}, {11, 12}, {3, 0}, false, p);
            },
            "GetFilesAtVersions [$/P/a.txt,$/P/Sub/b.txt] [11,12] [3,0] 0 [%W%/p/a.txt,%W%/p/Sub/b.txt] "
            "get{w1 c1 e2 m3 t1}"},
        {"get files at versions, one id unknown: all are found by path",
            [&](CItemWorkers& w, QWidget* p) {
                return w.GetFilesAtVersions(
                    P, {"$/P/a.txt", "$/P/Sub/b.txt"}, {"a.txt", "Sub/b.txt"}, {11, 0}, {3, 4}, false, p);
            },
            "GetFilesAtVersions [$/P/a.txt,$/P/Sub/b.txt] [11,0] [3,4] 0 [%W%/p/a.txt,%W%/p/Sub/b.txt] "
            "get{w1 c1 e2 m3 t1}"},
        {"get project at version",
            [&](CItemWorkers& w, QWidget* p) { return w.GetProjectAtVersion(P, 5, 7, false, p); },
            "GetProjectAtVersion $/P 5 1 %W%/p 7 1 get{w1 c1 e2 m3 t1}"},
        {"get project at label",
            [&](CItemWorkers& w, QWidget* p) { return w.GetProjectAtLabel(P, 5, 8, 9, false, p); },
            "GetProjectByLabel 8 9 $/P %W%/p 1 get{w1 c1 e2 m3 t1}"},
        {"check out one file",
            [&](CItemWorkers& w, QWidget* p) {
                // After the local path come the exclusive lock (1 from the options), the comment,
                // which is empty and leaves two spaces, and 0 for getting a local copy.
                COperationResultArray rows;
                return w.CheckOutFiles(P, {"a.txt"}, rows, false, false, p);
            },
            "CheckOutFiles [$/P/a.txt] [11] 1 [%W%/p/a.txt] 1  0 get{w1 c1 e2 m3 t1}"},
        {"check out project", [&](CItemWorkers& w, QWidget* p) { return w.CheckOutProject(P, false, p); },
            "CheckOutProject $/P 5 1 %W%/p  1 0 1 0 get{w1 c1 e2 m3 t1}"},
        {"check out items",
            [&](CItemWorkers& w, QWidget* p) {
                COperationResultArray rows;
                return w.CheckOutItems({"$/P/a.txt"}, rows, false, false, p);
            },
            "CheckOutFiles [$/P/a.txt] [11] 1 [%W%/p/a.txt] 1  0 get{w1 c1 e2 m3 t1}"},
        {"undo files: the check-out folder only when held here",
            [&](CItemWorkers& w, QWidget* p) {
                // b.txt is held on this computer and uses its recorded folder. c.txt is held by
                // the same user on OTHER-PC, so /far means nothing here and the working folder W/p
                // is used.
                return w.UndoCheckOutOfFiles(P, {"b.txt", "c.txt"}, p);
            },
            "UndoCheckOutFiles [$/P/b.txt,$/P/c.txt] [12,13] 1 [%W%/elsewhere/b.txt,%W%/p/c.txt] 1 2 0 "
            "get{w1 c1 e2 m3 t1}"},
        {"undo project", [&](CItemWorkers& w, QWidget* p) { return w.UndoCheckOutOfProject(P, p); },
            "UndoCheckOutProject $/P 5 1 %W%/p 1 0 1 2 0 get{w1 c1 e2 m3 t1}"},
        {"undo items",
            [&](CItemWorkers& w, QWidget* p) {
                return w.UndoCheckOutOfItems({"$/P/b.txt", "$/P/c.txt"}, p);
            },
            "UndoCheckOutFiles [$/P/b.txt,$/P/c.txt] [12,13] 1 [%W%/elsewhere/b.txt,%W%/p/c.txt] 1 2 0 "
            "get{w1 c1 e2 m3 t1}"},
        {"undo pending rows",
            [&](CItemWorkers& w, QWidget* p) {
                // A pending row brings its own local path. "/x/b.txt" goes out unchanged although
                // the cache records W/elsewhere for this file.
                return w.UndoCheckOutOfPendingItems({"$/P/b.txt"}, {12}, {"/x/b.txt"}, p);
            },
            "UndoCheckOutFiles [$/P/b.txt] [12] 1 [/x/b.txt] 1 2 0 get{w1 c1 e2 m3 t1}"},
        {"check in one file",
            [&](CItemWorkers& w, QWidget* p) { return w.CheckInFiles(P, {"b.txt"}, false, p); },
            "CheckInFiles [$/P/b.txt] [12] 1 [/src/b.txt] 0 1 1 2 0 1 2 c [/src]"},
        {"check in project",
            [&](CItemWorkers& w, QWidget* p) { return w.CheckInProject(P, false, QString(), p); },
            "CheckInProject $/P 5 1 %W%/p 1 0 0 1 1 2 0 1 2 c"},
        {"check in items",
            [&](CItemWorkers& w, QWidget* p) {
                // Only the comment "c" of the dialog's answer shows up here. Its folder is not
                // used, because the items may come from several projects; each keeps the path
                // found through the cache.
                return w.CheckInItems({"$/P/b.txt", "$/P/c.txt"}, false, p);
            },
            "CheckInFiles [$/P/b.txt,$/P/c.txt] [12,13] 1 [%W%/elsewhere/b.txt,%W%/p/c.txt] 0 1 1 2 0 1 2 "
            "c []"},
        {"check in pending rows",
            [&](CItemWorkers& w, QWidget* p) {
                // No dialog is asked: the comment "pending" comes from the caller, and the true
                // becomes the keep flag, the first 1 after the local paths, where the other
                // check-in rows have 0.
                return w.CheckInPendingItems({"$/P/b.txt"}, {12}, {"/x/b.txt"}, "pending", true, p);
            },
            "CheckInFiles [$/P/b.txt] [12] 1 [/x/b.txt] 1 1 1 2 0 1 2 pending []"},
    };
    for (const FormCase& form : cases) {
        m_runner.calls.clear();
        EXPECT_TRUE(form.run(*m_workers, nullptr)) << form.name;
        // Comparing with a list of one also fails when a form makes a second call, or none.
        EXPECT_EQ(m_runner.calls, QStringList {W(form.call)}) << form.name;
    }
    EXPECT_TRUE(m_output.isEmpty()) << m_output.join('|').toStdString();
}

// The check-out folder is the server's record: outside the working folder, reached through a link, or
// holding something that is no regular file, it gives way to the working folder; and a record of
// several users' check outs names nobody's own folder.
TEST_F(ItemWorkersTest, ACheckOutFolderTheClientMayNotUseGivesWayToTheWorkingFolder)
{
    ASSERT_TRUE(QDir().mkpath(W("%W%/outside")));
    ASSERT_TRUE(QDir().mkpath(W("%W%/p/held")));
    // The link and the pipe have to exist, or their cases would test an ordinary missing path.
    // Both lie inside the working folder, so being outside it cannot be the reason for the
    // refusal.
    ASSERT_TRUE(QFile::link(W("%W%/outside"), W("%W%/p/linked")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(W("%W%/p/held/b.txt")).constData(), 0644), 0);
    struct Case
    {
        const char* what;
        const char* users;
        const char* folder;
    };
    // The last two folders lie inside the working folder and on this computer, so only the second
    // user name rules them out. The order of the names must not matter, hence both orders.
    const Case cases[] = {
        {"outside the working folder", "me", "%W%/outside"},
        {"through a link", "me", "%W%/p/linked"},
        {"onto a pipe", "me", "%W%/p/held"},
        {"another user's folder on this computer", "admin,me", "%W%/p/admins"},
        {"several users' folder naming me first", "me,admin", "%W%/p/admins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddFile("$/P", "b.txt", 12, c.users, "HOST", W(c.folder));
        m_runner.calls.clear();
        EXPECT_TRUE(m_workers->UndoCheckOutOfFiles(QStringLiteral("$/P"), {"b.txt"}, nullptr));
        EXPECT_TRUE(m_workers->UndoCheckOutOfItems({"$/P/b.txt"}, nullptr));
        // Two equal calls, one from the form taking names and one from the form taking full paths:
        // both must choose W/p/b.txt.
        EXPECT_EQ(m_runner.calls,
            QStringList(
                2, W("UndoCheckOutFiles [$/P/b.txt] [12] 1 [%W%/p/b.txt] 1 2 0 get{w1 c1 e2 m3 t1}")));
    }
}

TEST_F(ItemWorkersTest, TheDialogShowsUnderItsOptionOrShiftAndItsChoicesReachTheRunner)
{
    // Option off and Shift up: no dialog.
    EXPECT_TRUE(m_workers->GetLatestVersionOfFiles("$/P", {"a.txt"}, false, nullptr));
    EXPECT_TRUE(m_dialogs.shown.isEmpty());

    // Shift held: shown although the option is off; the dialog's target and choices are used.
    m_shift.down = true;
    // Three values are changed and the rest is left as the workers filled it in. The expected call
    // therefore mixes both: w0 and m4 from here, c1, e2 and t1 from the options.
    m_dialogs.changeGet = [this](CGetDialogValues& v) {
        v.localPath = W("%W%/chosen");
        v.makeWritable = 0;
        v.replaceWritable = 4;
    };
    m_runner.calls.clear();
    // Two files open the dialog in mode 1, which shows the first name and takes a folder; each
    // name is then added to it. The true arrives in the dialog as fixed1.
    EXPECT_TRUE(m_workers->GetLatestVersionOfFiles("$/P", {"a.txt", "b.txt"}, true, nullptr));
    EXPECT_EQ(m_dialogs.shown, QStringList {W("Get 1 $/P %W%/p a.txt show0 rec0 fixed1")});
    EXPECT_EQ(m_runner.calls,
        QStringList {W("GetFiles [$/P/a.txt,$/P/b.txt] [11,12] 1 [%W%/chosen/a.txt,%W%/chosen/b.txt] get{w0 "
                       "c1 e2 m4 t1}")});
    EXPECT_TRUE(QFileInfo(W("%W%/chosen")).isDir()) << "the target folder is created before the get";

    // Option on: the tree form shows mode 2 with the option Recursive; Cancel sends nothing.
    m_shift.down = false;
    SetShowDialogs(1);
    m_dialogs.shown.clear();
    m_runner.calls.clear();
    m_dialogs.answer = false;
    // The rec1 expected for this form is the stored Recursive option; the forms for single files
    // and pending rows show rec0.
    EXPECT_FALSE(m_workers->CheckOutProject("$/P", false, nullptr));
    // With the option on, pending rows ask as well, though without a project: two spaces follow
    // the 0 in the expected text. The same form ran without a dialog while the option was off.
    EXPECT_FALSE(m_workers->UndoCheckOutOfPendingItems({"$/P/b.txt"}, {12}, {"/x/b.txt"}, nullptr));
    EXPECT_FALSE(m_workers->CheckInFiles("$/P", {"b.txt", "c.txt"}, true, nullptr));
    EXPECT_EQ(m_dialogs.shown,
        (QStringList {W("CheckOut 2 $/P %W%/p  show1 nolocal0 rec1"), "Undo 0  $/P/b.txt copy1 show1 rec0",
            "CheckIn 1 $/P [b.txt,c.txt] keep0 remove1 rec0 fixed1"}));
    EXPECT_TRUE(m_runner.calls.isEmpty());
    EXPECT_EQ(m_deploys, 0) << "a cancelled check in deploys nothing";

    // The Check Out dialog's comment goes to the runner and to the Pending Checkins pane.
    m_dialogs.answer = true;
    // For a single file the answer is the full target path, so the file name has to be added to
    // the folder the dialog was given.
    m_dialogs.changeCheckOut = [](CCheckOutDialogValues& v) {
        v.localPath = v.defaultFolder + "/a.txt";
        v.comment = "why";
        v.exclusiveLock = 0;
    };
    COperationResultArray rows;
    // The true arrives in the dialog as nolocal1, but the call still ends with 0 before get{}: the
    // hook leaves dontGetLocalCopy alone, and that choice is what the runner receives.
    EXPECT_TRUE(m_workers->CheckOutFiles("$/P", {"a.txt"}, rows, true, false, nullptr));
    EXPECT_EQ(m_dialogs.shown.last(), W("CheckOut 0 $/P %W%/p a.txt show1 nolocal1 rec0"));
    EXPECT_EQ(m_runner.calls.last(),
        W("CheckOutFiles [$/P/a.txt] [11] 1 [%W%/p/a.txt] 0 why 0 get{w1 c1 e2 m3 t1}"));
    EXPECT_EQ(m_offered, QStringList {"why"});
}

// Every choice of the Get, Check Out, Check In and Undo Check Out dialogs reaches the runner: each
// form's dialog answers with every value other than the options' and the call carries them all.
TEST_F(ItemWorkersTest, EveryDialogChoiceReachesTheRunnerCall)
{
    SetShowDialogs(1);
    const QString P = QStringLiteral("$/P");
    struct ChoiceCase
    {
        const char* name;
        std::function<void(ScriptedItemDialogs&)> choose;
        std::function<bool(CItemWorkers&)> run;
        const char* call;
    };
    // The dialog has no compare choice, so c1 from the options stays in each expected call.
    // recursive and buildTree show up only in the project form, as the "0 1" after its folder.
    const auto getChoices = [this](CGetDialogValues& v, const char* target) {
        v.localPath = W(target);
        v.makeWritable = 0;
        v.setFileTime = 2;
        v.replaceWritable = 4;
        v.endOfLine = 1;
        v.recursive = 0;
        v.buildTree = 1;
    };
    // There is no writable choice for a check out, so w1 remains. In the project call these values
    // appear as "why 0 1 0 1": comment, recursive, build tree, lock, no local copy.
    const auto checkOutChoices = [this](CCheckOutDialogValues& v, const char* target) {
        v.localPath = W(target);
        v.setFileTime = 2;
        v.replaceWritable = 4;
        v.endOfLine = 1;
        v.exclusiveLock = 0;
        v.comment = QStringLiteral("why");
        v.recursive = 0;
        v.buildTree = 1;
        v.dontGetLocalCopy = 1;
    };
    // In the project call the order is recursive, override, keep, remove, so these values read "0
    // 1 1 0". The file call has just keep and remove, "1 0", and ends with the folder of the
    // chosen source.
    const auto checkInChoices = [this](CCheckInDialogValues& v, const char* source) {
        v.localPath = W(source);
        v.keepCheckedOut = 1;
        v.removeLocalCopy = 0;
        v.recursive = 0;
        v.overrideWorkingFolders = 1;
        v.comment = QStringLiteral("c2");
    };
    const ChoiceCase cases[] = {
        {"get file",
            [&](ScriptedItemDialogs& d) { d.changeGet = [&](auto& v) { getChoices(v, "%W%/g/a.txt"); }; },
            [&](CItemWorkers& w) { return w.GetLatestVersionOfFiles(P, {"a.txt"}, false, nullptr); },
            "GetFiles [$/P/a.txt] [11] 1 [%W%/g/a.txt] get{w0 c1 e1 m4 t2}"},
        {"get file at version",
            [&](ScriptedItemDialogs& d) { d.changeGet = [&](auto& v) { getChoices(v, "%W%/v/a.txt"); }; },
            [&](CItemWorkers& w) {
                return w.GetFileAtVersion(P, "a.txt", 3, 11, DigestBytes {}, 0, 0, false, nullptr);
            },
            "GetFile $/P/a.txt 11 1 %W%/v/a.txt 0 0 0 3 get{w0 c1 e1 m4 t2}"},
        {"get files at versions",
            [&](ScriptedItemDialogs& d) { d.changeGet = [&](auto& v) { getChoices(v, "%W%/vs"); }; },
            [&](CItemWorkers& w) {
                // For several files the answered path is a folder, and the names are added: W/vs
                // becomes W/vs/a.txt and W/vs/b.txt. For one file the answer is the target itself.
                return w.GetFilesAtVersions(
                    P, {"$/P/a.txt", "$/P/b.txt"}, {"a.txt", "b.txt"}, {11, 12}, {3, 4}, true, nullptr);
            },
            "GetFilesAtVersions [$/P/a.txt,$/P/b.txt] [11,12] [3,4] 1 [%W%/vs/a.txt,%W%/vs/b.txt] get{w0 c1 "
            "e1 m4 t2}"},
        {"get project",
            [&](ScriptedItemDialogs& d) { d.changeGet = [&](auto& v) { getChoices(v, "%W%/gp"); }; },
            [&](CItemWorkers& w) { return w.GetLatestVersionOfProject(P, false, nullptr); },
            "GetProject $/P 5 1 %W%/gp 0 1 get{w0 c1 e1 m4 t2}"},
        {"check out file",
            [&](ScriptedItemDialogs& d) {
                d.changeCheckOut = [&](auto& v) { checkOutChoices(v, "%W%/co/a.txt"); };
            },
            [&](CItemWorkers& w) {
                COperationResultArray rows;
                return w.CheckOutFiles(P, {"a.txt"}, rows, false, false, nullptr);
            },
            "CheckOutFiles [$/P/a.txt] [11] 1 [%W%/co/a.txt] 0 why 1 get{w1 c1 e1 m4 t2}"},
        {"check out project",
            [&](ScriptedItemDialogs& d) {
                d.changeCheckOut = [&](auto& v) { checkOutChoices(v, "%W%/cp"); };
            },
            [&](CItemWorkers& w) { return w.CheckOutProject(P, false, nullptr); },
            "CheckOutProject $/P 5 1 %W%/cp why 0 1 0 1 get{w1 c1 e1 m4 t2}"},
        {"check in file",
            [&](ScriptedItemDialogs& d) {
                d.changeCheckIn = [&](auto& v) { checkInChoices(v, "%W%/ci/b.txt"); };
            },
            [&](CItemWorkers& w) { return w.CheckInFiles(P, {"b.txt"}, false, nullptr); },
            "CheckInFiles [$/P/b.txt] [12] 1 [%W%/ci/b.txt] 1 0 1 2 0 1 2 c2 [%W%/ci]"},
        {"check in project",
            [&](ScriptedItemDialogs& d) { d.changeCheckIn = [&](auto& v) { checkInChoices(v, "%W%/ci"); }; },
            [&](CItemWorkers& w) { return w.CheckInProject(P, false, QString(), nullptr); },
            "CheckInProject $/P 5 1 %W%/ci 0 1 1 0 1 2 0 1 2 c2"},
        {"undo file", [&](ScriptedItemDialogs& d) { d.changeUndo = [](auto& v) { v.localCopy = 2; }; },
            [&](CItemWorkers& w) { return w.UndoCheckOutOfFiles(P, {"b.txt"}, nullptr); },
            "UndoCheckOutFiles [$/P/b.txt] [12] 1 [%W%/elsewhere/b.txt] 2 2 0 get{w1 c1 e2 m3 t1}"},
        {"undo project",
            [&](ScriptedItemDialogs& d) {
                d.changeUndo = [](auto& v) {
                    // The call puts this value after recursive and override, so the three choices
                    // arrive as "0 1 0"; the options alone gave "1 0 1".
                    v.localCopy = 0;
                    v.recursive = 0;
                    v.overrideWorkingFolders = 1;
                };
            },
            [&](CItemWorkers& w) { return w.UndoCheckOutOfProject(P, nullptr); },
            "UndoCheckOutProject $/P 5 1 %W%/p 0 1 0 2 0 get{w1 c1 e2 m3 t1}"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_runner.calls.clear();
        // Replaces only the hook of this case's own dialog; hooks of earlier cases stay installed.
        // They refer to locals of this test, so they must not run after its body ends.
        c.choose(m_dialogs);
        EXPECT_TRUE(c.run(*m_workers));
        EXPECT_EQ(m_runner.calls, QStringList {W(c.call)});
    }
}

// Gets at versions another window chose: the Get dialog in the mode of one file or several, with the
// caller's caption and fixed target; suppressed for good when asked; a server name that would leave
// the folder stops the get before anything is asked or sent.
TEST_F(ItemWorkersTest, GetsAtVersionsOpenTheGetDialogInTheirModeOrNotAtAll)
{
    SetShowDialogs(1);
    m_dialogs.answer = false;
    const DigestBytes digest {};
    // The mode follows the number of files, not the form: one file gives mode 0 here and in the
    // list form below, two files give mode 1 with the first name.
    EXPECT_FALSE(m_workers->GetFileAtVersion("$/P", "a.txt", 3, 11, digest, 0, 0, false, nullptr));
    EXPECT_FALSE(m_workers->GetFilesAtVersions("$/P", {"$/P/a.txt"}, {"a.txt"}, {11}, {3}, true, nullptr));
    EXPECT_FALSE(m_workers->GetFilesAtVersions(
        "$/P", {"$/P/a.txt", "$/P/b.txt"}, {"a.txt", "b.txt"}, {11, 12}, {3, 4}, true, nullptr));
    EXPECT_EQ(m_dialogs.shown,
        (QStringList {W("Get 0 $/P %W%/p a.txt show1 rec0 fixed0"),
            W("Get 0 $/P %W%/p a.txt show1 rec0 fixed1"), W("Get 1 $/P %W%/p a.txt show1 rec0 fixed1")}));
    EXPECT_TRUE(m_runner.calls.isEmpty()) << "Cancel sends nothing";

    // Suppressed: no dialog even with Shift held, the options decide. A file of "$/" has one "/".
    m_dialogs.shown.clear();
    m_shift.down = true;
    m_cache.SetWorkingFolder("$/", W("%W%/root"));
    // The last flag of this form suppresses the dialog, while in GetFilesAtVersions the flag in
    // the same place fixes the target. Id 0 is unknown, hence "0 0" in the expected call.
    EXPECT_TRUE(m_workers->GetFileAtVersion("$/", "top.txt", 2, 0, digest, 0, 0, true, nullptr));
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    EXPECT_EQ(m_runner.calls,
        QStringList {W("GetFile $/top.txt 0 0 %W%/root/top.txt 0 0 0 2 get{w1 c1 e2 m3 t1}")});

    m_runner.calls.clear();
    // Shift is still held and the show options are on, so a dialog would open if the name were not
    // checked first.
    EXPECT_FALSE(m_workers->GetFileAtVersion("$/P", "../escape.txt", 1, 0, digest, 0, 0, false, nullptr));
    // "Sub/../../x" goes down one folder and up two, ending beside the working folder. This one
    // name stops the whole list; the valid a.txt is not fetched either.
    EXPECT_FALSE(m_workers->GetFilesAtVersions(
        "$/P", {"$/P/a.txt", "$/P/x"}, {"a.txt", "Sub/../../x"}, {11, 0}, {1, 1}, false, nullptr));
    EXPECT_EQ(m_output.mid(m_output.size() - 2),
        (QStringList {"0Invalid file name: ../escape.txt", "0Invalid file name: Sub/../../x"}));
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    EXPECT_TRUE(m_runner.calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(W("%W%/escape.txt")));
}

TEST_F(ItemWorkersTest, ABusyCancelledOrFailedRunIsNeverReportedAsDone)
{
    struct Outcome
    {
        int result;
        int cancelled;
    };
    // The middle outcome has result 0 and differs from success only in the cancelled answer, so a
    // worker that looks at the result alone would report it as done.
    for (const Outcome outcome : {Outcome {12006, 0}, Outcome {0, 1}, Outcome {19000, 0}}) {
        m_runner.result = outcome.result;
        m_runner.cancelledAnswer = outcome.cancelled;
        COperationResultArray rows;
        EXPECT_FALSE(m_workers->GetLatestVersionOfProject("$/P", false, nullptr)) << outcome.result;
        EXPECT_FALSE(m_workers->CheckOutItems({"$/P/a.txt"}, rows, false, false, nullptr)) << outcome.result;
        EXPECT_FALSE(m_workers->UndoCheckOutOfFiles("$/P", {"b.txt"}, nullptr)) << outcome.result;
        EXPECT_FALSE(m_workers->CheckInItems({"$/P/b.txt"}, false, nullptr)) << outcome.result;
    }
    // Three outcomes times four forms: each form did reach the runner, so the false results come
    // from the run and not from an early stop.
    EXPECT_EQ(m_runner.calls.size(), 12);
    EXPECT_EQ(m_groupRefreshes, 0) << "a failed item-list run refreshes nothing";
    // CheckInItems is the one check in of the loop and runs once per outcome. The deploy step
    // receives the result rows even of a failed run, unlike a check in cancelled in its dialog,
    // which starts no run.
    EXPECT_EQ(m_deploys, 3) << "every completed check-in run is followed by the deploy step";
    EXPECT_TRUE(m_offered.isEmpty()) << "a failed check out offers no comment";
}

TEST_F(ItemWorkersTest, EarlyStopsSendNothing)
{
    // No names; a project the cache does not hold.
    EXPECT_FALSE(m_workers->GetLatestVersionOfFiles("$/P", {}, false, nullptr));
    EXPECT_FALSE(m_workers->CheckInPendingItems({}, {}, {}, "c", false, nullptr));
    EXPECT_FALSE(m_workers->CheckOutProject("$/Missing", false, nullptr));
    EXPECT_FALSE(m_workers->CheckInFiles("$/Missing", {"x"}, false, nullptr));
    // Four calls but two lines: the empty lists stop silently, while the missing project is
    // reported by both forms that name it.
    EXPECT_EQ(m_output, (QStringList {"0File or project not found", "0File or project not found"}));

    // No working folder: the question, Cancel stops; OK and a folder set in the dialog goes on.
    EXPECT_FALSE(m_workers->GetLatestVersionOfProject("$/R", false, nullptr));
    ASSERT_EQ(m_boxes.texts.size(), 1);
    EXPECT_EQ(m_boxes.texts[0],
        "This command cannot complete without a specified working folder.Click OK to set a working folder "
        "now,or Cancel to abort the operation.");
    EXPECT_TRUE(m_runner.calls.isEmpty());

    m_boxes.answers = {MessageBoxResult::Ok};
    // The folder goes into the cache and is not returned, so the worker has to ask the cache again
    // after the dialog. The expected target W/r/new.txt proves that it does.
    m_dialogs.setWorkingFolder
        = [this](const QString& project) { m_cache.SetWorkingFolder(project, W("%W%/r")); };
    EXPECT_TRUE(m_workers->GetLatestVersionOfItems({"$/R/new.txt"}, false, nullptr));
    EXPECT_EQ(
        m_runner.calls, QStringList {W("GetFiles [$/R/new.txt] [0] 0 [%W%/r/new.txt] get{w1 c1 e2 m3 t1}")});
    EXPECT_TRUE(QFileInfo(W("%W%/r")).isDir());
    // Only the successful item form counts; the project form that stopped above did not refresh.
    EXPECT_EQ(m_groupRefreshes, 1);

    // A working folder that cannot be created stops an item-list get with its error line.
    m_runner.calls.clear();
    // A plain file stands where the parent folder would have to be, so W/blocked/q cannot be
    // created, whatever rights the test runs with.
    QFile blocker(W("%W%/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    m_cache.SetWorkingFolder("$/Q", W("%W%/blocked/q"));
    EXPECT_FALSE(m_workers->GetLatestVersionOfItems({"$/Q/q.txt"}, false, nullptr));
    EXPECT_EQ(m_output.last(), W("0Error creating local folder %W%/blocked/q"));
    EXPECT_TRUE(m_runner.calls.isEmpty());
}

// The router: the tree form re-selects and reloads only on success; the list form reloads always or
// only on success as its route says.
class RecordingViews : public IItemViews
{
public:
    void SelectProjectInTree(const QString& project) override { log << "select " + project; }
    void RefreshFileList() override { log << "refresh"; }
    // The worker forms of the route write here too, so a single list shows the order of the
    // worker's run and the reloads after it.
    QStringList log;
};

TEST(ItemCommandRouterTest, RoutesByTargetAndReloadsAsTheRouteSays)
{
    struct Case
    {
        int target;
        bool workerResult;
        CItemCommandRoute::ListReload reload;
        QStringList expected;
    };
    using Reload = CItemCommandRoute::ListReload;
    // The second case fails with Reload::Always and still reloads nothing: the route's setting
    // counts for the list form, target 1, and not for the tree form, target 0.
    const Case cases[] = {
        {0, true, Reload::Always, {"project $/P", "select $/P", "refresh"}},
        {0, false, Reload::Always, {"project $/P"}},
        {1, false, Reload::Always, {"files $/P a,b", "refresh"}},
        {1, false, Reload::OnSuccess, {"files $/P a,b"}},
        {1, true, Reload::OnSuccess, {"files $/P a,b", "refresh"}},
    };
    for (const Case& c : cases) {
        RecordingViews views;
        CItemCommandRoute route;
        route.listReload = c.reload;
        route.projectForm = [&](const QString& project) {
            views.log << "project " + project;
            return c.workerResult;
        };
        route.fileForm = [&](const QString& project, const QStringList& names) {
            views.log << "files " + project + " " + names.join(',');
            return c.workerResult;
        };
        // The worker's result must come back unchanged, also where the list is reloaded after a
        // failure.
        EXPECT_EQ(RouteItemCommand({c.target, "$/P", {"a", "b"}}, route, views), c.workerResult);
        EXPECT_EQ(views.log, c.expected) << c.target << c.workerResult;
    }
}

} // namespace

namespace {

// A project check in sends the project's files this user holds, from the local source; sub-projects'
// files from their own working folders, or from below the source when the folders are overridden.
TEST(ProjectCheckInTest, CollectsTheFilesHeldByTheUserBelowTheProject)
{
    CDirectoryCache cache;
    cache.AddProject("$/", "P");
    cache.AddProject("$/P", "Sub");
    cache.SetWorkingFolder("$/P", "/w/p");
    cache.SetWorkingFolder("$/P/Sub", "/elsewhere/sub");
    const auto add = [&](const char* project, const char* name, uint64_t id, const char* users) {
        CCachedFileInfo record;
        record.name = name;
        record.itemId = id;
        record.SetCheckOutUsers(users);
        cache.SetFileRecord(project, record.name, record);
    };
    // The user is one of two holders and is written "Me", while the holder below is "me": the
    // names are split and compared without regard to case.
    add("$/P", "mine.txt", 1, "bob,Me");
    add("$/P", "free.txt", 2, "");
    add("$/P", "bobs.txt", 3, "bob");
    add("$/P/Sub", "deep.txt", 4, "me");
    // The records above name no computer, yet the files are expected in the lists, so a record
    // without one does not keep a file out.
    const CCheckOutHolder holder {"me", "HOST"};
    struct Case
    {
        bool recursive;
        bool overrideFolders;
        QStringList local;
    };
    // The source /src takes the place of the working folder /w/p. deep.txt joins only when
    // recursive, from /elsewhere/sub, or with the override from /src/Sub, the project's path below
    // "$/P" added to the source.
    const Case cases[] = {
        {false, false, {"/src/mine.txt"}},
        {true, false, {"/src/mine.txt", "/elsewhere/sub/deep.txt"}},
        {true, true, {"/src/mine.txt", "/src/Sub/deep.txt"}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that the counts below cover one collection alone.
        CRunnerItemLists lists;
        CProgressItemRunner::CollectProjectCheckIn(
            cache, "$/P", "/src", c.recursive, c.overrideFolders, holder, lists);
        EXPECT_EQ(lists.localPaths, c.local) << c.recursive << c.overrideFolders;
        EXPECT_EQ(lists.serverPaths.size(), c.local.size());
        // The collected ids are 1 and, when recursive, 4. None is 0, so the lists report their ids
        // as known.
        EXPECT_EQ(lists.IdsKnown(), 1);
    }
}

} // namespace
