/*
 * Drives the Branch dialog without a server by giving it a callback that records the comment and
 * the recursive flag and decides whether the branch succeeded. The dialog calls it on button 1134
 * and closes as accepted only when it returns true. After a failure the dialog stays open with its
 * comment, so the user can try again, and button 1135 closes it without any call.
 */
#include "dialogs/kit/comment_box.h"
#include "dialogs/structure/branch_dialog.h"
#include "tests/dialogs/kit/dialog_driving.h"

#include <QCheckBox>

#include <gtest/gtest.h>

using namespace dialogdriving;

namespace {

struct BranchCall
{
    QString comment;
    int recursive;
};

TEST(BranchDialogTest, RecursiveIsDisabledForFilesAndFollowsTheOptionForAProject)
{
    // For a file the box is off and disabled even though the option is 1, and 0 is sent. For a
    // project the option only sets the initial state, and the box stays enabled.
    const struct
    {
        bool project;
        int option;
        bool enabled;
        bool checked;
        int sent;
    } cases[] = {
        {false, 1, false, false, 0},
        {true, 0, true, false, 0},
        {true, 1, true, true, 1},
    };
    for (const auto& c : cases) {
        std::vector<BranchCall> calls;
        CDialogBranch dialog(
            c.project, c.option,
            [&](const QString& comment, int recursive) {
                calls.push_back({comment, recursive});
                return true;
            },
            nullptr);
        auto* recursive = Control<QCheckBox>(dialog, 1043);
        ASSERT_NE(recursive, nullptr);
        EXPECT_EQ(recursive->isEnabled(), c.enabled) << c.project << c.option;
        EXPECT_EQ(recursive->isChecked(), c.checked) << c.project << c.option;
        Click(dialog, 1134);
        // Stops here if the callback did not run once, because calls[0] would not exist.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].recursive, c.sent) << c.project << c.option;
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST(BranchDialogTest, AFailedBranchKeepsTheDialogOpenWithTheComment)
{
    std::vector<BranchCall> calls;
    bool succeed = false;
    CDialogBranch dialog(
        true, 0,
        [&](const QString& comment, int recursive) {
            calls.push_back({comment, recursive});
            return succeed;
        },
        nullptr);
    dialog.show();
    auto* comment = Control<CCommentBox>(dialog, 1157);
    ASSERT_NE(comment, nullptr);
    comment->setPlainText(QStringLiteral("first line\nsecond"));
    Control<QCheckBox>(dialog, 1043)->setChecked(true);
    Click(dialog, 1134);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(comment->Text(), QStringLiteral("first line\nsecond"));
    // The callback holds this variable by reference, so the same dialog succeeds on its second
    // click.
    succeed = true;
    Click(dialog, 1134);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(calls.size(), 2u);
    // The second call must carry the same text and flag without anything being entered again.
    EXPECT_EQ(calls[1].comment, QStringLiteral("first line\nsecond"));
    EXPECT_EQ(calls[1].recursive, 1);
}

TEST(BranchDialogTest, CancelBranchesNothing)
{
    int calls = 0;
    CDialogBranch dialog(
        false, 0,
        [&](const QString&, int) {
            ++calls;
            return true;
        },
        nullptr);
    Click(dialog, 1135);
    // A dialog that was never closed has this result too, so the count below is what shows that
    // nothing was branched.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(calls, 0);
}

} // namespace
