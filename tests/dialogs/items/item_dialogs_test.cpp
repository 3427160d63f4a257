/*
 * Drives the Get, Check Out, Check In and Undo Check Out dialogs through their numbered controls
 * and checks what they hand back and store. The fixture keeps the client options in a registry
 * store below a temporary folder; the dialogs reach that store through the services passed to
 * them, and the tests read the flags back through a fresh options object. The round-trip tests
 * share one helper that opens a dialog twice, once untouched and once with a table of changes
 * applied. The functions for captions, target paths and the proposed check-in source are tested
 * without the fixture, the last against a cache filled by hand.
 */
#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/check_in_source.h"
#include "dialogs/items/check_out_dialog.h"
#include "dialogs/items/get_dialog.h"
#include "dialogs/items/undo_checkout_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/shared_records.h"
#include "platform/registry_store.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/workspace/chosen_folder_check_out.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace dialogdriving;

TEST(ItemDialogTextsTest, CaptionsAndTheTargetRule)
{
    // Mode 0 joins project and name with one slash, which the root "$/" already brings along. Mode
    // 1 names no item at all, mode 2 shows the project alone, and an empty project leaves the
    // second argument as it is.
    EXPECT_EQ(ItemDialogCaption("Get", 0, "$/P", "a.txt"), "Get $/P/a.txt");
    EXPECT_EQ(ItemDialogCaption("Get", 0, "$/", "a.txt"), "Get $/a.txt");
    EXPECT_EQ(ItemDialogCaption("Check Out", 1, "$/P", "a.txt"), "Check Out Multiple");
    EXPECT_EQ(ItemDialogCaption("Check In", 2, "$/P", ""), "Check In $/P");
    EXPECT_EQ(ItemDialogCaption("Undo Check Out", 0, "", "$/P/a.txt"), "Undo Check Out $/P/a.txt");

    QTemporaryDir dir;
    const QString base = dir.path();
    // The folder must really exist: in mode 0 a typed "sub" becomes "sub/a.txt" only because it is
    // found on disk, while "../other.txt" is taken as the file's own path.
    ASSERT_TRUE(QDir(base).mkpath("sub"));
    struct Case
    {
        int mode;
        QString typed;
        QString folder;
        QString expected;
    };
    // Mode 0 ends at a file, modes 1 and 2 at a folder. A trailing slash on either part must not
    // survive or double: "sub/" below base and "sub" below base + "/" both give base + "/sub". An
    // absolute typed path ignores the folder, as the "/unused" row shows.
    const Case cases[] = {
        {0, "", base + "/", base + "/a.txt"},
        {1, "", base, base},
        {1, "sub/", base, base + "/sub"},
        {1, "sub", base + "/", base + "/sub"},
        {0, "sub", base, base + "/sub/a.txt"}, // an existing folder gets the name
        {0, "../other.txt", base, base + "/../other.txt"}, // joined as typed
        {2, "/elsewhere", base, "/elsewhere"},
        {0, base + "/sub", "/unused", base + "/sub/a.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveTargetText(c.mode, c.typed, c.folder, "a.txt"), c.expected) << c.typed.toStdString();
}

class ItemDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A static call, so what it resets outlives a single dialog; without it the heights
        // measured in one test could depend on the dialogs opened by an earlier one.
        CKVDialog::ForgetRememberedGeometry();
        SetFlags({1, 1, 1, 1}, {1, 1, 1, 1});
    }

    // Loads before changing the two sets of flags, so that Save starts from the options already
    // stored and not from those of a newly made object.
    void SetFlags(const CCommandDialogFlags& tree, const CCommandDialogFlags& list)
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetTreeCommandDialogs(tree);
        options.SetListCommandDialogs(list);
        options.Save(status);
    }

    // Reads through a new options object each time, so the result is what a dialog really wrote to
    // the store and not a value still held in memory.
    std::pair<CCommandDialogFlags, CCommandDialogFlags> Flags()
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        return {options.GetTreeCommandDialogs(), options.GetListCommandDialogs()};
    }

    // Hands out pointers into the fixture, so a dialog built with them must not outlive the test.
    CItemDialogServices Services() { return {&m_hive, &m_secrets, nullptr}; }

    // Must stay declared before the store: m_hive's initializer asks it for a path, and on
    // destruction the store goes first, before the folder below it is removed.
    QTemporaryDir m_dir;
    CRegistryStore m_hive {m_dir.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
};

// The flags add up over the three dialogs, so each expectation also proves that the earlier
// changes were kept. A checked box stores 0 at the dialog's own position: Get turns the list flags
// {1, 1, 1, 1} into {0, 1, 1, 1} and leaves the tree flags alone.
TEST_F(ItemDialogsTest, OkStoresOnlyItsOwnShowDialogOptionAndCancelNone)
{
    using Flags4 = CCommandDialogFlags;
    // Get of files (list form, first option), Check Out of a project (tree form, second), Undo of a
    // project (tree form, third); each with the Shift box checked.
    CGetDialogValues get;
    get.mode = 1;
    CDialogGet getDialog(get, Services(), nullptr);
    Control<QCheckBox>(getDialog, 1162)->setChecked(true);
    Click(getDialog, 1134);
    EXPECT_EQ(Flags(), std::make_pair(Flags4 {1, 1, 1, 1}, Flags4 {0, 1, 1, 1}));

    CCheckOutDialogValues checkOut;
    checkOut.mode = 2;
    CDialogCheckOut checkOutDialog(checkOut, Services(), nullptr);
    Control<QCheckBox>(checkOutDialog, 1162)->setChecked(true);
    Click(checkOutDialog, 1134);
    EXPECT_EQ(Flags(), std::make_pair(Flags4 {1, 0, 1, 1}, Flags4 {0, 1, 1, 1}));

    CUndoCheckOutDialogValues undo;
    undo.mode = 2;
    CDialogUndoCheckout undoDialog(undo, Services(), nullptr);
    Control<QCheckBox>(undoDialog, 1162)->setChecked(true);
    Click(undoDialog, 1135);
    EXPECT_EQ(Flags(), std::make_pair(Flags4 {1, 0, 1, 1}, Flags4 {0, 1, 1, 1})) << "Cancel stores nothing";
    // A new dialog with the same values as the cancelled one; now OK clears the third tree flag,
    // which shows that Cancel alone made the difference before.
    CDialogUndoCheckout undoAgain(undo, Services(), nullptr);
    Control<QCheckBox>(undoAgain, 1162)->setChecked(true);
    Click(undoAgain, 1134);
    EXPECT_EQ(Flags(), std::make_pair(Flags4 {1, 0, 0, 1}, Flags4 {0, 1, 1, 1}));
}

// One control of an item dialog moved away from where the dialog opened it, and what the dialog must
// give back for it after OK.
template<class Values> struct ChangedControl
{
    // Serves only as the label in failure messages; the control itself is chosen by the id inside
    // the change.
    const char* control;
    std::function<void(QWidget& dialog)> change;
    // Gives the value as text, so that paths, comments and numeric options fit in one table.
    std::function<QString(const Values&)> returned;
    QString expected;
};

// Reports a missing, hidden or disabled control without ending the test, so callers that use the
// result must expect null. Driving a control from code could succeed where a user can't reach it,
// hence these checks before each change.
QWidget* ShownControl(QWidget& dialog, int id)
{
    auto* control = dialog.findChild<QWidget*>(CKVDialog::ControlName(id));
    EXPECT_NE(control, nullptr) << id;
    if (control != nullptr) {
        // Asks whether the control would show within the dialog, so the answer doesn't depend on
        // the dialog being on screen itself.
        EXPECT_TRUE(control->isVisibleTo(&dialog)) << id << " is hidden";
        EXPECT_TRUE(control->isEnabled()) << id << " is disabled";
    }
    return control;
}

// Flips the box instead of setting it, so a row's expected value depends on the start: Recursive
// goes from 0 to "1", while a Keep checked out that starts at 1 goes to "0". The id is captured by
// value because the closure outlives this call.
std::function<void(QWidget&)> Toggle(int id)
{
    return [id](QWidget& dialog) {
        ShownControl(dialog, id);
        ClickBox(dialog, id);
    };
}

// The index is the position in the list, which need not be the option's value: position 3 of
// control 1402 must come back as 4.
std::function<void(QWidget&)> Pick(int id, int index)
{
    return [id, index](QWidget& dialog) {
        ShownControl(dialog, id);
        PickEntry(dialog, id, index);
    };
}

std::function<void(QWidget&)> TypeLine(int id, const QString& text)
{
    return [id, text](QWidget& dialog) {
        ShownControl(dialog, id);
        Type(dialog, id, text);
    };
}

QString Number(int value)
{
    return QString::number(value);
}

// OK without a change first: every row must then give back something else than its change does, so
// that each row below proves its own control. Then all rows are changed in one opening and every value
// compared, row by row.
template<class Dialog, class Values>
void ExpectEveryChangeGivenBack(const std::function<std::unique_ptr<Dialog>()>& open,
    const std::function<Values(Dialog&)>& given, const std::vector<ChangedControl<Values>>& rows)
{
    const std::unique_ptr<Dialog> untouched = open();
    untouched->show();
    Click(*untouched, 1134);
    // Ends only this helper, not the test that called it.
    ASSERT_EQ(untouched->result(), QDialog::Accepted);
    const Values unchanged = given(*untouched);
    for (const ChangedControl<Values>& row : rows)
        EXPECT_NE(row.returned(unchanged), row.expected) << row.control << ": the change is its start";

    // A second dialog from the same factory, so the changes start from the values that the
    // untouched run was compared with.
    const std::unique_ptr<Dialog> dialog = open();
    dialog->show();
    // The order of the rows matters, as they all act on one dialog. In the check in table
    // Recursive must come before Override working folders, which is hidden until then, and the
    // preset before the text typed after it.
    for (const ChangedControl<Values>& row : rows) {
        SCOPED_TRACE(row.control);
        row.change(*dialog);
    }
    Click(*dialog, 1134);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    // Read only after OK, when all changes have been made, so a later change that disturbs an
    // earlier value shows up as a failure of the earlier row.
    const Values changed = given(*dialog);
    for (const ChangedControl<Values>& row : rows)
        EXPECT_EQ(row.returned(changed).toStdString(), row.expected.toStdString()) << row.control;
}

TEST_F(ItemDialogsTest, GetGivesBackEveryControlTheUserChanged)
{
    CGetDialogValues values;
    values.mode = 2;
    values.itemPath = "$/P";
    values.defaultFolder = "/w/p";
    using V = CGetDialogValues;
    ExpectEveryChangeGivenBack<CDialogGet, V>(
        [&] {
            auto dialog = std::make_unique<CDialogGet>(values, Services(), nullptr);
            // Opens the Advanced part before the rows run; ShownControl would report the controls
            // in it as hidden otherwise.
            Click(*dialog, 4);
            return dialog;
        },
        [](CDialogGet& d) { return d.Values(); },
        {
            {"c1161 To", TypeLine(1161, "/elsewhere/get"), [](const V& v) { return v.localPath; },
                "/elsewhere/get"},
            {"c1043 Recursive", Toggle(1043), [](const V& v) { return Number(v.recursive); }, "1"},
            {"c1006 Build tree", Toggle(1006), [](const V& v) { return Number(v.buildTree); }, "1"},
            {"c1007 Make Writable", Toggle(1007), [](const V& v) { return Number(v.makeWritable); }, "1"},
            {"c1162 Only show with Shift", Toggle(1162), [](const V& v) { return Number(v.showAlways); },
                "0"},
            {"c1402 Replace Writable", Pick(1402, 3), [](const V& v) { return Number(v.replaceWritable); },
                "4"},
            {"c1403 Set file time", Pick(1403, 2), [](const V& v) { return Number(v.setFileTime); }, "2"},
            {"c1389 End of line", Pick(1389, 3), [](const V& v) { return Number(v.endOfLine); }, "3"},
        });
}

// Uses other list positions than the Get test: position 2 of control 1402 must come back as 3, the
// same step of one as 3 to 4 there, while positions 1 and 2 of controls 1403 and 1389 come back
// unchanged.
TEST_F(ItemDialogsTest, CheckOutGivesBackEveryControlTheUserChanged)
{
    CCheckOutDialogValues values;
    values.mode = 2;
    values.itemPath = "$/P";
    values.defaultFolder = "/w/p";
    using V = CCheckOutDialogValues;
    ExpectEveryChangeGivenBack<CDialogCheckOut, V>(
        [&] {
            auto dialog = std::make_unique<CDialogCheckOut>(values, Services(), nullptr);
            Click(*dialog, 4);
            return dialog;
        },
        [](CDialogCheckOut& d) { return d.Values(); },
        {
            {"c1157 Comment", TypeLine(1157, "for the release"), [](const V& v) { return v.comment; },
                "for the release"},
            {"c1161 To", TypeLine(1161, "/elsewhere/out"), [](const V& v) { return v.localPath; },
                "/elsewhere/out"},
            {"c1043 Recursive", Toggle(1043), [](const V& v) { return Number(v.recursive); }, "1"},
            {"c1015 Build tree", Toggle(1015), [](const V& v) { return Number(v.buildTree); }, "1"},
            {"c1014 Don't get local copy", Toggle(1014),
                [](const V& v) { return Number(v.dontGetLocalCopy); }, "1"},
            {"c1162 Only show with Shift", Toggle(1162), [](const V& v) { return Number(v.showAlways); },
                "0"},
            {"c1383 Request exclusive lock", Toggle(1383), [](const V& v) { return Number(v.exclusiveLock); },
                "1"},
            {"c1402 Replace Writable", Pick(1402, 2), [](const V& v) { return Number(v.replaceWritable); },
                "3"},
            {"c1403 Set file time", Pick(1403, 1), [](const V& v) { return Number(v.setFileTime); }, "1"},
            {"c1389 End of line", Pick(1389, 2), [](const V& v) { return Number(v.endOfLine); }, "2"},
        });
}

TEST_F(ItemDialogsTest, CheckInGivesBackEveryControlTheUserChanged)
{
    CDirectoryCache cache;
    cache.AddProject("$/", "P");
    // Gives the project a working folder, so the untouched run has a source path to resolve before
    // "/elsewhere/in" is typed.
    cache.SetWorkingFolder("$/P", "/w/p");
    const QString preset = QStringLiteral("Fixed a defect.");
    CCheckInDialogValues values;
    values.mode = 2;
    values.itemPath = "$/P";
    // Starts at 1 so that the toggle has something to clear; Remove local copy is toggled later
    // and excludes it as well.
    values.keepCheckedOut = 1;
    using V = CCheckInDialogValues;
    ExpectEveryChangeGivenBack<CDialogCheckIn, V>(
        [&] {
            // Built anew for each opening because it is moved into the dialog; the cache is only
            // pointed to and must outlive both dialogs.
            CCheckInDialogServices services;
            services.items = Services();
            services.cache = &cache;
            services.presets = {{"Fix", preset}};
            services.ensureWorkingFolder = [](const QString&) { return true; };
            return std::make_unique<CDialogCheckIn>(values, std::move(services), nullptr);
        },
        [](CDialogCheckIn& d) {
            // The path is resolved by GetLocalPath and written over the one in the copied values,
            // so the From row compares the resolved source.
            V given = d.Values();
            EXPECT_TRUE(d.GetLocalPath(given.localPath));
            return given;
        },
        {
            {"c1160 From", TypeLine(1160, "/elsewhere/in"), [](const V& v) { return v.localPath; },
                "/elsewhere/in"},
            {"c1043 Recursive", Toggle(1043), [](const V& v) { return Number(v.recursive); }, "1"},
            {"c1159 Override working folders", Toggle(1159),
                [](const V& v) { return Number(v.overrideWorkingFolders); }, "1"},
            {"c1019 Keep checked out", Toggle(1019), [](const V& v) { return Number(v.keepCheckedOut); },
                "0"},
            {"c1020 Remove local copy", Toggle(1020), [](const V& v) { return Number(v.removeLocalCopy); },
                "1"},
            {"c1525 Preset comment", Pick(1525, 0), [&](const V& v) { return v.comment.left(preset.size()); },
                preset},
            {"c1157 Comment",
                [](QWidget& dialog) {
                    auto* comment = qobject_cast<QPlainTextEdit*>(ShownControl(dialog, 1157));
                    // Leaves only this lambda when the control is missing; the OK and the
                    // comparison of the rows still follow.
                    ASSERT_NE(comment, nullptr);
                    // The text must land behind the preset wherever the cursor stood. The preset
                    // row then compares just the first preset.size() characters, since the comment
                    // has grown by the time it is read.
                    comment->moveCursor(QTextCursor::End);
                    QTest::keyClicks(comment, " And one more.");
                },
                [](const V& v) { return v.comment; }, preset + " And one more."},
        });
}

// There is no Advanced step here: the four controls must be reachable as soon as the dialog opens.
TEST_F(ItemDialogsTest, UndoCheckOutGivesBackEveryControlTheUserChanged)
{
    CUndoCheckOutDialogValues values;
    values.mode = 2;
    values.itemPath = "$/P";
    using V = CUndoCheckOutDialogValues;
    ExpectEveryChangeGivenBack<CDialogUndoCheckout, V>(
        [&] { return std::make_unique<CDialogUndoCheckout>(values, Services(), nullptr); },
        [](CDialogUndoCheckout& d) { return d.Values(); },
        {
            {"c1043 Recursive", Toggle(1043), [](const V& v) { return Number(v.recursive); }, "1"},
            {"c1159 Override working folders", Toggle(1159),
                [](const V& v) { return Number(v.overrideWorkingFolders); }, "1"},
            {"c1415 Local copy", Pick(1415, 2), [](const V& v) { return Number(v.localCopy); }, "2"},
            {"c1162 Only show with Shift", Toggle(1162), [](const V& v) { return Number(v.showAlways); },
                "0"},
        });
}

TEST_F(ItemDialogsTest, ListsCrossInTheOptionsScalesAndAdvancedGrowsOnce)
{
    // 4 is the entry "Merge". 0 has no entry, so the list shows nothing, and OK must still give
    // back 0 and not the value of some entry.
    for (const int replace : {4, 0}) {
        CGetDialogValues values;
        values.mode = 2;
        values.itemPath = "$/P";
        values.defaultFolder = "/w";
        values.replaceWritable = replace;
        values.setFileTime = 2;
        values.endOfLine = 3;
        CDialogGet dialog(values, Services(), nullptr);
        EXPECT_EQ(Control<QComboBox>(dialog, 1402)->currentText(), replace == 4 ? "Merge" : "");
        const int before = dialog.height();
        Click(dialog, 4);
        const int grown = dialog.height();
        EXPECT_GT(grown, before);
        // Tests isHidden because this dialog is never shown: isVisible would be false for any
        // control in it.
        EXPECT_TRUE(Control<QPushButton>(dialog, 4)->isHidden());
        // A second click on the button, now hidden, must not add the height again.
        Click(dialog, 4);
        EXPECT_EQ(dialog.height(), grown);
        Click(dialog, 1134);
        EXPECT_EQ(dialog.Values().replaceWritable, replace);
        EXPECT_EQ(dialog.Values().setFileTime, 2);
        EXPECT_EQ(dialog.Values().endOfLine, 3);
        EXPECT_EQ(dialog.Values().localPath, "/w");
    }
    // The To edit and Browse are disabled when fixed.
    CCheckOutDialogValues fixed;
    fixed.itemPath = "$/P";
    fixed.fileName = "a.txt";
    fixed.targetFixed = true;
    fixed.disableNoLocalCopy = 1;
    CDialogCheckOut dialog(fixed, Services(), nullptr);
    EXPECT_FALSE(Control<QLineEdit>(dialog, 1161)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(dialog, 1156)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1014)->isEnabled());
}

TEST_F(ItemDialogsTest, EachOpeningStartsCollapsedAfterAdvancedWasUsed)
{
    CGetDialogValues get;
    get.mode = 2;
    get.itemPath = "$/P";
    CCheckOutDialogValues checkOut;
    checkOut.mode = 2;
    checkOut.itemPath = "$/P";
    const std::function<std::unique_ptr<CKVDialog>()> makers[]
        = {[&] { return std::make_unique<CDialogGet>(get, Services(), nullptr); },
            [&] { return std::make_unique<CDialogCheckOut>(checkOut, Services(), nullptr); }};
    for (const auto& make : makers) {
        // Both heights are taken at the first opening and compared at the next two. Nothing is
        // reset in between, so an expanded height carried over from the opening before would fail
        // here.
        int collapsed = 0;
        int expanded = 0;
        for (int opening = 0; opening < 3; ++opening) {
            SCOPED_TRACE(opening);
            const std::unique_ptr<CKVDialog> dialog = make();
            // Needed for the isVisible check below, which is true only in a dialog that is on
            // screen.
            dialog->show();
            if (opening == 0)
                collapsed = dialog->height();
            EXPECT_EQ(dialog->height(), collapsed);
            EXPECT_TRUE(Control<QPushButton>(*dialog, 4)->isVisible());
            Click(*dialog, 4);
            if (opening == 0)
                expanded = dialog->height();
            EXPECT_EQ(dialog->height(), expanded);
            EXPECT_GT(expanded, collapsed);
            Click(*dialog, 1135);
        }
    }
}

// The proposed source of a check in: a check-out folder only when it is this user's own on this computer
// (a record of several users' check outs is nobody's own) and lies inside the working folder; otherwise
// the working folder.
TEST(CheckInSourceTest, ACheckOutFolderIsProposedOnlyWhenHeldHere)
{
    // The folders lie below a folder of the test's own: "/w/p" is the working folder, "/co/..." and
    // "/CO/..." check-out folders outside it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Moves just the paths under "/w/", "/co/" and "/CO/" into the temporary folder; "/fixed",
    // "/home/me/.ssh" and an empty string pass through unchanged. Expected values go through it
    // too, so both sides of a comparison carry the same prefix.
    const auto at = [&](const QString& path) {
        const bool local = path.startsWith("/w/") || path.startsWith("/co/") || path.startsWith("/CO/");
        return local ? dir.path() + path : path;
    };
    CDirectoryCache cache;
    cache.SetCacheFilePath(dir.filePath("cache/S_R_me.KV"));
    cache.AddProject("$/", "P");
    // Has no working folder on purpose, for the cases that must fall back or give nothing.
    cache.AddProject("$/", "Bare");
    cache.SetWorkingFolder("$/P", at("/w/p"));
    uint64_t lastId = 0;
    // Makes the cached record only, with the next id. A file added this way has no trace of a
    // check out made here, which is what keeps "outside.txt" from being proposed.
    const auto add = [&](const char* name, const char* users, const char* machine, const char* folder) {
        CCachedFileInfo record;
        record.name = name;
        record.itemId = ++lastId;
        record.SetCheckOutUsers(users);
        record.SetCheckOutMachine(machine);
        record.SetCheckOutFolder(at(folder));
        cache.SetFileRecord("$/P", record.name, record);
    };
    // A check out into each folder: what it leaves there and in the client's records.
    const auto addCheckedOut
        = [&](const char* name, const char* users, const char* machine, const char* folder) {
              // Must run first: it raises lastId to this file's id, which the next call passes on.
              add(name, users, machine, folder);
              RecordChosenFolderCheckOut(cache, at(folder) + u'/' + QString::fromUtf8(name), lastId);
          };
    addCheckedOut("here.txt", "me", "HOST", "/co/one");
    // Differs from "here.txt" only in case, in user, computer and folder. Selected together the
    // two must count as one folder, proposed in the first file's spelling, "/co/one".
    addCheckedOut("here2.txt", "ME", "host", "/CO/ONE");
    // Right user on another computer, and below it another user on this computer; each misses one
    // half of the holder, so both fall back to the working folder although their check outs were
    // recorded.
    addCheckedOut("there.txt", "me", "OTHER", "/co/other");
    addCheckedOut("someone.txt", "bob", "HOST", "/co/bob");
    addCheckedOut("here3.txt", "me", "HOST", "/co/three");
    add("plain.txt", "", "", "");
    // A second user on this computer: the record's one folder is the first user's.
    add("shared.txt", "admin,me", "HOST", "/w/p/co/admin");
    // The server's record of a place outside the working folder that no check out here recorded.
    add("outside.txt", "me", "HOST", "/home/me/.ssh");
    const CCheckOutHolder holder {"me", "HOST"};
    QString program;
    QString programName;
    CGlobalFunctions::GetProgramFolder(program, programName);
    struct Case
    {
        int mode;
        QString itemPath;
        QStringList names;
        // Matters in mode 2 when the project has no working folder: "$/P" ignores "/fixed",
        // "$/Bare" takes it, and with it empty the program folder is the last resort.
        QString fixed;
        QString expected;
    };
    // In mode 1 the files without a folder of their own have no say: "plain.txt" and "there.txt"
    // don't keep "here.txt" from deciding for "/co/one". Two different folders, as of "here.txt"
    // and "here3.txt", give an empty proposal, not the working folder. Unknown files and projects
    // give an empty one too.
    const Case cases[] = {
        {0, "$/P", {"here.txt"}, "", "/co/one/here.txt"},
        {0, "$/P", {"there.txt"}, "", "/w/p/there.txt"},
        {0, "$/P", {"someone.txt"}, "", "/w/p/someone.txt"},
        {0, "$/P", {"shared.txt"}, "", "/w/p/shared.txt"},
        {0, "$/P", {"outside.txt"}, "", "/w/p/outside.txt"},
        {1, "$/P", {"shared.txt", "outside.txt"}, "", "/w/p"},
        {0, "$/P", {"missing.txt"}, "", ""},
        {0, "$/Bare", {"x"}, "", ""},
        {1, "$/P", {"plain.txt", "here.txt", "there.txt", "here2.txt"}, "", "/co/one"},
        {1, "$/P", {"here.txt", "here3.txt"}, "", ""},
        {1, "$/P", {"plain.txt", "there.txt"}, "", "/w/p"},
        {1, "$/Missing", {"a"}, "", ""},
        {2, "$/P", {}, "/fixed", "/w/p"},
        {2, "$/Bare", {}, "/fixed", "/fixed"},
        {2, "$/Bare", {}, "", program},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultCheckInSource(cache, c.mode, c.itemPath, c.names, c.fixed, holder), at(c.expected))
            << c.mode << " " << c.names.join(',').toStdString();

    // The typed source: relative below the working folder, empty the working folder; no folder asked for
    // when refused.
    QString path;
    const auto yes = [](const QString&) { return true; };
    // The typed "sub/" is joined to the working folder and loses its slash. In mode 0 below, an
    // empty text still ends in the file name.
    EXPECT_TRUE(ResolveCheckInSource(cache, 1, "sub/", "$/P", "", yes, path));
    EXPECT_EQ(path, at("/w/p/sub"));
    EXPECT_TRUE(ResolveCheckInSource(cache, 0, "", "$/P", "a.txt", yes, path));
    EXPECT_EQ(path, at("/w/p/a.txt"));
    // The project has no working folder and the callback declines to provide one, so the call must
    // report failure.
    EXPECT_FALSE(ResolveCheckInSource(
        cache, 2, "", "$/Bare", "", [](const QString&) { return false; }, path));
}

TEST(CheckInDialogTest, KeepAndRemoveExcludeEachOtherAndAPresetReplacesTheComment)
{
    CDirectoryCache cache;
    CCheckInDialogServices services;
    services.cache = &cache;
    services.presets = {{"Fix", "Fixed a defect."}, {"Feature", "Added a feature."}};
    CCheckInDialogValues values;
    values.mode = 2;
    values.itemPath = "$/";
    // Both options are set although they exclude each other, to see which one the dialog lets win
    // at opening.
    values.keepCheckedOut = 1;
    values.removeLocalCopy = 1;
    CDialogCheckIn dialog(values, services, nullptr);
    auto* keep = Control<QCheckBox>(dialog, 1019);
    auto* remove = Control<QCheckBox>(dialog, 1020);
    EXPECT_TRUE(keep->isChecked());
    EXPECT_FALSE(remove->isChecked()) << "both asked for: only Keep checked out";
    // click() acts as a user would and emits clicked, which setChecked doesn't.
    remove->click();
    EXPECT_FALSE(keep->isChecked());
    keep->click();
    EXPECT_FALSE(remove->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1159)->isHidden()) << "Override shows only while Recursive is on";
    Control<QCheckBox>(dialog, 1043)->click();
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1159)->isHidden());

    auto* presets = Control<QComboBox>(dialog, 1525);
    ASSERT_EQ(presets->count(), 2);
    EXPECT_EQ(presets->itemText(0), "Feature") << "sorted";
    Control<QPlainTextEdit>(dialog, 1157)->setPlainText("typed");
    // Position 1 is "Fix" once the presets are sorted, though it was given first. Setting the
    // index from code doesn't emit activated, the signal for a user's choice, so it is emitted by
    // hand.
    presets->setCurrentIndex(1);
    emit presets->activated(1);
    Click(dialog, 1134);
    EXPECT_EQ(dialog.Values().comment, "Fixed a defect.");
    // Keep checked out was cleared by the click on Remove and set again by its own, so 1 is the
    // outcome of the clicks and not just the starting value.
    EXPECT_EQ(dialog.Values().keepCheckedOut, 1);
    EXPECT_EQ(dialog.Values().recursive, 1);
}

} // namespace
