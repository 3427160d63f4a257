// The View or Edit dialog driven offscreen: its program choice, the greyed edit choice, Browse and
// the Shift option it stores on OK.
#include "dialogs/items/view_edit_dialog.h"
#include "platform/registry_store.h"
#include "resources/icon_resources.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"

#include <QCheckBox>
#include <QIcon>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace dialogdriving;

// Fixture for the dialog's tests: each test gets its own hive in a temporary folder, so an option
// stored by one test is not there for the next.
class ViewEditDialogTest : public ::testing::Test
{
protected:
    // The geometry is forgotten through a static call, so it outlives a single dialog and has to
    // be cleared before each test.
    void SetUp() override { CKVDialog::ForgetRememberedGeometry(); }

    CViewEditChoice Choice(bool viewByDefault, const QString& program, bool disableEdit = false)
    {
        CViewEditChoice choice;
        choice.itemPath = QStringLiteral("$/p/a.txt");
        choice.viewByDefault = viewByDefault;
        choice.program = program;
        choice.arguments = QStringLiteral("-n");
        choice.disableEdit = disableEdit;
        return choice;
    }

    // Reads the option back through a fresh CClientOptions loaded from the hive, so it reports
    // what was really stored and not what a dialog still holds in memory. Entry 3 of the list is
    // the one this dialog's check box changes.
    int StoredShowAlways()
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        return options.GetListCommandDialogs()[3];
    }

    // Declared before m_hive, which takes its path while being constructed; members are built in
    // this order and destroyed in reverse.
    QTemporaryDir m_folder;
    CRegistryStore m_hive {m_folder.path(), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    ScriptedFileDialogs m_fileDialogs;
};

TEST_F(ViewEditDialogTest, OpensWithTheActionAndProgramItWasGiven)
{
    struct Case
    {
        const char* name;
        bool viewByDefault;
        bool disableEdit;
        const char* program;
        bool viewChecked;
        int icon;
    };
    // The icon follows viewByDefault and not the checked button: in the last row edit is the
    // default but disabled, so view is checked while the icon stays 446.
    const Case cases[] = {
        {"view, default application", true, false, "", true, 445},
        {"edit, own application", false, false, "/usr/bin/ed", false, 446},
        {"edit disabled forces view", false, true, "", true, 446},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogViewEditFile dialog(Choice(c.viewByDefault, QString::fromLatin1(c.program), c.disableEdit),
            nullptr, nullptr, &m_fileDialogs, nullptr);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("File $/p/a.txt"));
        // QIcon has no equality operator, so both icons are rendered at 16 pixels and compared as
        // images.
        EXPECT_EQ(
            dialog.windowIcon().pixmap(16).toImage(), QIcon(IconResourcePath(c.icon)).pixmap(16).toImage());
        EXPECT_EQ(Control<QRadioButton>(dialog, 1246)->isChecked(), c.viewChecked);
        EXPECT_EQ(Control<QRadioButton>(dialog, 1247)->isEnabled(), !c.disableEdit);
        // An empty program means the default application, which leaves the controls for an own
        // application greyed.
        const bool application = c.program[0] != '\0';
        EXPECT_EQ(Control<QRadioButton>(dialog, 1250)->isChecked(), application);
        for (const int id : {1406, 1480, 1156})
            EXPECT_EQ(Control<QWidget>(dialog, id)->isEnabled(), application) << id;
        EXPECT_EQ(dialog.Choice().view, c.viewChecked);
    }
}

TEST_F(ViewEditDialogTest, BrowseFillsTheApplicationAndTheDefaultApplicationGivesNone)
{
    CDialogViewEditFile dialog(Choice(true, QString()), nullptr, nullptr, &m_fileDialogs, nullptr);
    dialog.show();
    Control<QRadioButton>(dialog, 1250)->click();
    ASSERT_TRUE(Control<QPushButton>(dialog, 1156)->isEnabled());
    m_fileDialogs.choice = {QStringLiteral("/opt/editor/bin/edit")};
    Click(dialog, 1156);
    EXPECT_EQ(m_fileDialogs.captions.size(), 1);
    EXPECT_EQ(dialog.Choice().program, QStringLiteral("/opt/editor/bin/edit"));
    // An empty choice plays the user cancelling the file dialog.
    m_fileDialogs.choice.clear();
    Click(dialog, 1156);
    EXPECT_EQ(dialog.Choice().program, QStringLiteral("/opt/editor/bin/edit")) << "Cancel changes nothing";
    // Type clears the edit first, then the blanks around the path are expected to be trimmed from
    // the result.
    Type(dialog, 1406, QStringLiteral("  /usr/bin/vi  "));
    EXPECT_EQ(dialog.Choice().program, QStringLiteral("/usr/bin/vi"));

    Control<QRadioButton>(dialog, 1249)->click();
    EXPECT_TRUE(dialog.Choice().program.isEmpty()) << "the default application has no program";
    EXPECT_FALSE(Control<QPushButton>(dialog, 1156)->isEnabled());
}

TEST_F(ViewEditDialogTest, OkStoresTheShiftChoiceAndCancelLeavesIt)
{
    {
        // Each dialog lives in its own block, so it is destroyed before the stored option is read.
        CDialogViewEditFile dialog(Choice(true, QString()), &m_hive, &m_secrets, &m_fileDialogs, nullptr);
        dialog.show();
        Control<QCheckBox>(dialog, 1162)->click();
        Click(dialog, 1135);
    }
    EXPECT_NE(StoredShowAlways(), 0) << "Cancel keeps the dialog shown always";
    {
        CDialogViewEditFile dialog(Choice(true, QString()), &m_hive, &m_secrets, &m_fileDialogs, nullptr);
        dialog.show();
        // The cancelled click stored nothing, so this dialog starts from the same state and the
        // same single click now leads to a stored 0.
        Control<QCheckBox>(dialog, 1162)->click();
        Click(dialog, 1273);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(StoredShowAlways(), 0);
}

} // namespace
