// The Deploy dialog and the FTP login dialog driven offscreen: group checking of selected rows, OK
// only while a row is checked, the captions, the Shift option written on OK only, and the anonymous
// login.
#include "dialogs/deploy/deploy_dialog.h"
#include "dialogs/login/login_ftp_server_dialog.h"
#include "mainwindow/check_list_ctrl.h"
#include "platform/registry_store.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace dialogdriving;

// Rows 0 and 1 are local targets and rows 2 and 3 are FTP targets; the tests address them by these
// positions. The flag is 1 for a path that starts with a slash.
CDeployTargetArray Targets()
{
    CDeployTargetArray targets;
    for (const char* target : {"/srv/www/a.txt", "/srv/www/b.txt", "ftp.test/a.txt", "ftp.test/b.txt"})
        targets.push_back(
            {0, QStringLiteral("$/Web"), QString::fromUtf8(target), QStringLiteral("$/Web/a.txt"),
                QString::fromUtf8(target).startsWith(u'/') ? 1 : 0, QStringLiteral("d"), 0});
    return targets;
}

std::vector<bool> Checks(const CCheckListCtrl& list)
{
    std::vector<bool> checks;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        checks.push_back(list.IsChecked(row));
    return checks;
}

// Sends a press and a release straight to the viewport, at the centre of the row's check box. The
// list needs a layout first, so show the dialog before calling this; an empty box fails the
// assertion, which leaves this helper but not the calling test.
void ClickBox(CCheckListCtrl& list, int row)
{
    const QRect box = list.CheckBoxRect(row);
    ASSERT_FALSE(box.isEmpty()) << row;
    const QPointF point(box.center());
    const QPointF global = list.viewport()->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(list.viewport(), &press);
    // The button argument names what changed and the next one what is still held, hence NoButton
    // on release.
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(list.viewport(), &release);
}

// Gives each test its own settings store in a temporary folder, so no option carries over from one
// test to the next. m_dir must stay declared before m_hive, whose initializer uses its path.
class DeployDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The remembered geometry is not part of the temporary store and has to be cleared
        // separately.
        CKVDialog::ForgetRememberedGeometry();
    }

    void SetTreeDeployOption(int value)
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        // The deploy option is the last of the four values; the other three are set to 1 and play
        // no part in these tests.
        options.SetTreeCommandDialogs({1, 1, 1, value});
        options.Save(status);
    }

    int TreeDeployOption()
    {
        // Builds a new options object on each call, so the value comes from the store and not from
        // a copy that a dialog changed.
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        return options.GetTreeCommandDialogs()[3];
    }

    QTemporaryDir m_dir;
    CRegistryStore m_hive {m_dir.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
};

TEST_F(DeployDialogTest, SelectedRowsFollowAClickedBoxAndOkNeedsACheckedRow)
{
    // The 1 sets the initial state of check box 1007, whose value MakeWritable() returns after OK.
    CDialogDeploy dialog(Targets(), {QStringLiteral("$/Web/a.txt")}, 1, m_hive, m_secrets, nullptr);
    dialog.show();
    auto* list = Control<CCheckListCtrl>(dialog, 1417);
    auto* ok = Control<QPushButton>(dialog, 1134);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Deploy $/Web/a.txt"));
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Local"));
    EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("FTP"));
    EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("ftp.test/a.txt"));
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1007)->isChecked());
    EXPECT_EQ(Checks(*list), (std::vector<bool> {true, true, true, true}));

    // Three selected rows: unchecking one unchecks all three; the fourth keeps its box.
    for (int row : {0, 1, 2})
        list->topLevelItem(row)->setSelected(true);
    ClickBox(*list, 1);
    EXPECT_EQ(Checks(*list), (std::vector<bool> {false, false, false, true}));
    // Row 3 is still checked, which is enough for OK.
    EXPECT_TRUE(ok->isEnabled());
    // With the selection gone, each click below changes its own row only: row 3 goes off and
    // leaves nothing checked, then row 2 comes on and ends up as the one chosen target.
    list->clearSelection();
    ClickBox(*list, 3);
    EXPECT_FALSE(ok->isEnabled());
    ClickBox(*list, 2);
    EXPECT_TRUE(ok->isEnabled());

    Control<QCheckBox>(dialog, 1007)->setChecked(false);
    Click(dialog, 1134);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.ChosenTargets().size(), 1u);
    EXPECT_EQ(dialog.ChosenTargets().front().target, QStringLiteral("ftp.test/a.txt"));
    EXPECT_EQ(dialog.MakeWritable(), 0);
}

TEST_F(DeployDialogTest, CaptionsByItemCount)
{
    // The caption depends on the selected items, not on the targets, of which there are four in
    // each case. No item leaves the bare prefix with its trailing space.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{}, QStringLiteral("Deploy ")},
        {{QStringLiteral("$/Web")}, QStringLiteral("Deploy $/Web")},
        {{QStringLiteral("$/Web/a.txt"), QStringLiteral("$/Web/b.txt")}, QStringLiteral("Deploy Multiple")},
    };
    for (const auto& [items, caption] : cases) {
        CDialogDeploy dialog(Targets(), items, 0, m_hive, m_secrets, nullptr);
        EXPECT_EQ(dialog.windowTitle(), caption);
    }
}

TEST_F(DeployDialogTest, TheShiftOptionIsWrittenOnOkOnly)
{
    // The stored value is the reverse of the box: 0 shows it checked and 1 unchecked.
    SetTreeDeployOption(0);
    {
        CDialogDeploy dialog(Targets(), {}, 0, m_hive, m_secrets, nullptr);
        auto* shiftOnly = Control<QCheckBox>(dialog, 1264);
        EXPECT_TRUE(shiftOnly->isChecked());
        shiftOnly->setChecked(false);
        // Button 1135 cancels, so the cleared box must not reach the store; the same change
        // followed by OK (1134) turns the stored 0 into 1.
        Click(dialog, 1135);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(TreeDeployOption(), 0);
    {
        CDialogDeploy dialog(Targets(), {}, 0, m_hive, m_secrets, nullptr);
        Control<QCheckBox>(dialog, 1264)->setChecked(false);
        Click(dialog, 1134);
    }
    EXPECT_EQ(TreeDeployOption(), 1);
    // A new dialog has to pick up the stored 1 and start with the box cleared.
    CDialogDeploy again(Targets(), {}, 0, m_hive, m_secrets, nullptr);
    EXPECT_FALSE(Control<QCheckBox>(again, 1264)->isChecked());
}

TEST(FtpLoginDialogTest, AnonymousDisablesTheEditsAndEmptiesTheLogin)
{
    for (const bool anonymous : {true, false}) {
        CDialogLoginFtpServer dialog(QStringLiteral("ftp.test/site"), nullptr);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Login FTP Server"));
        EXPECT_EQ(Control<QLineEdit>(dialog, 1476)->text(), QStringLiteral("ftp.test/site"));
        EXPECT_EQ(Control<QLineEdit>(dialog, 1479)->echoMode(), QLineEdit::Password);
        // The login is typed before the anonymous box is clicked, so that the empty results below
        // show typed text being dropped, not just fields left blank.
        Type(dialog, 1478, QStringLiteral("web"));
        Type(dialog, 1479, QStringLiteral("s3cret"));
        if (anonymous) {
            Control<QCheckBox>(dialog, 1477)->click();
            EXPECT_FALSE(Control<QLineEdit>(dialog, 1478)->isEnabled());
            EXPECT_FALSE(Control<QLineEdit>(dialog, 1479)->isEnabled());
        }
        // Button 1 is OK in this dialog, unlike 1134 in the deploy dialog.
        Click(dialog, 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Anonymous(), anonymous ? 1 : 0);
        EXPECT_EQ(dialog.UserName(), anonymous ? QString() : QStringLiteral("web"));
        EXPECT_EQ(dialog.Password(), anonymous ? QString() : QStringLiteral("s3cret"));
    }
}

} // namespace
