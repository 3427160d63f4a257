#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/check_in_source.h"
#include "dialogs/items/check_out_dialog.h"
#include "dialogs/items/get_dialog.h"
#include "dialogs/items/undo_checkout_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/shared_records.h"
#include "platform/registry_store.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using namespace dialogdriving;

TEST(ItemDialogTextsTest, CaptionsAndTheTargetRule)
{
    EXPECT_EQ(ItemDialogCaption("Get", 0, "$/P", "a.txt"), "Get $/P/a.txt");
    EXPECT_EQ(ItemDialogCaption("Get", 0, "$/", "a.txt"), "Get $/a.txt");
    EXPECT_EQ(ItemDialogCaption("Check Out", 1, "$/P", "a.txt"), "Check Out Multiple");
    EXPECT_EQ(ItemDialogCaption("Check In", 2, "$/P", ""), "Check In $/P");
    EXPECT_EQ(ItemDialogCaption("Undo Check Out", 0, "", "$/P/a.txt"), "Undo Check Out $/P/a.txt");

    QTemporaryDir dir;
    const QString base = dir.path();
    ASSERT_TRUE(QDir(base).mkpath("sub"));
    struct Case
    {
        int mode;
        QString typed;
        QString folder;
        QString expected;
    };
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
        CKVDialog::ForgetRememberedGeometry();
        SetFlags({1, 1, 1, 1}, {1, 1, 1, 1});
    }

    void SetFlags(const CCommandDialogFlags& tree, const CCommandDialogFlags& list)
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetTreeCommandDialogs(tree);
        options.SetListCommandDialogs(list);
        options.Save(status);
    }

    std::pair<CCommandDialogFlags, CCommandDialogFlags> Flags()
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        return {options.GetTreeCommandDialogs(), options.GetListCommandDialogs()};
    }

    CItemDialogServices Services() { return {&m_hive, &m_secrets, nullptr}; }

    QTemporaryDir m_dir;
    CRegistryStore m_hive {m_dir.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
};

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
    CDialogUndoCheckout undoAgain(undo, Services(), nullptr);
    Control<QCheckBox>(undoAgain, 1162)->setChecked(true);
    Click(undoAgain, 1134);
    EXPECT_EQ(Flags(), std::make_pair(Flags4 {1, 0, 0, 1}, Flags4 {0, 1, 1, 1}));
}

TEST_F(ItemDialogsTest, ListsCrossInTheOptionsScalesAndAdvancedGrowsOnce)
{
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
        EXPECT_TRUE(Control<QPushButton>(dialog, 4)->isHidden());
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
        int collapsed = 0;
        int expanded = 0;
        for (int opening = 0; opening < 3; ++opening) {
            SCOPED_TRACE(opening);
            const std::unique_ptr<CKVDialog> dialog = make();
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

// The proposed source of a check in: a check-out folder only when this user holds the check out on this
// computer; otherwise the working folder.
TEST(CheckInSourceTest, ACheckOutFolderIsProposedOnlyWhenHeldHere)
{
    CDirectoryCache cache;
    cache.AddProject("$/", "P");
    cache.AddProject("$/", "Bare");
    cache.SetWorkingFolder("$/P", "/w/p");
    const auto add = [&](const char* name, const char* users, const char* machine, const char* folder) {
        CCachedFileInfo record;
        record.name = name;
        record.itemId = 1;
        record.checkOutUsers = users;
        record.checkOutMachine = machine;
        record.checkOutFolder = folder;
        cache.SetFileRecord("$/P", record.name, record);
    };
    add("here.txt", "bob,me", "HOST", "/co/one");
    add("here2.txt", "ME", "host", "/CO/ONE");
    add("there.txt", "me", "OTHER", "/co/other");
    add("someone.txt", "bob", "HOST", "/co/bob");
    add("here3.txt", "me", "HOST", "/co/three");
    add("plain.txt", "", "", "");
    const CCheckOutHolder holder {"me", "HOST"};
    QString program;
    QString programName;
    CGlobalFunctions::GetProgramFolder(program, programName);
    struct Case
    {
        int mode;
        QString itemPath;
        QStringList names;
        QString fixed;
        QString expected;
    };
    const Case cases[] = {
        {0, "$/P", {"here.txt"}, "", "/co/one/here.txt"},
        {0, "$/P", {"there.txt"}, "", "/w/p/there.txt"},
        {0, "$/P", {"someone.txt"}, "", "/w/p/someone.txt"},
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
        EXPECT_EQ(DefaultCheckInSource(cache, c.mode, c.itemPath, c.names, c.fixed, holder), c.expected)
            << c.mode << " " << c.names.join(',').toStdString();

    // The typed source: relative below the working folder, empty the working folder; no folder asked for
    // when refused.
    QString path;
    const auto yes = [](const QString&) { return true; };
    EXPECT_TRUE(ResolveCheckInSource(cache, 1, "sub/", "$/P", "", yes, path));
    EXPECT_EQ(path, "/w/p/sub");
    EXPECT_TRUE(ResolveCheckInSource(cache, 0, "", "$/P", "a.txt", yes, path));
    EXPECT_EQ(path, "/w/p/a.txt");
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
    values.keepCheckedOut = 1;
    values.removeLocalCopy = 1;
    CDialogCheckIn dialog(values, services, nullptr);
    auto* keep = Control<QCheckBox>(dialog, 1019);
    auto* remove = Control<QCheckBox>(dialog, 1020);
    EXPECT_TRUE(keep->isChecked());
    EXPECT_FALSE(remove->isChecked()) << "both asked for: only Keep checked out";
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
    presets->setCurrentIndex(1);
    emit presets->activated(1);
    Click(dialog, 1134);
    EXPECT_EQ(dialog.Values().comment, "Fixed a defect.");
    EXPECT_EQ(dialog.Values().keepCheckedOut, 1);
    EXPECT_EQ(dialog.Values().recursive, 1);
}

} // namespace
