// The Rollback dialog driven offscreen, and the Share to dialog in the branch form it shares with
// the branch from a version or a label.
#include "dialogs/kit/comment_box.h"
#include "dialogs/structure/rollback_dialog.h"
#include "dialogs/structure/share_to_dialog.h"
#include "mainwindow/project_tree_helpers.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/markup_readings.h"
#include "workspace/directory_cache.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace dialogdriving;

namespace {

// Drives the Rollback dialog through a callback that stands in for the rollback itself: it
// receives the comment, and its result decides whether the dialog closes as accepted or stays open
// for another try. Cancel must end the dialog without reaching the callback, and a file name that
// resembles markup must be shown literally. The last test opens the Share to dialog with
// branchForm set and checks both its looks and the choice it hands to its own callback.
TEST(RollbackDialogTest, ShowsTheVersionAndKeepsTheCommentWhileTheRollbackFails)
{
    QStringList sent;
    bool succeed = false;
    // The callback captures sent and succeed by reference, so changing succeed later lets the
    // second click on the same dialog go through.
    CDialogRollback dialog(
        QStringLiteral("$/p/f.txt"), 12,
        [&](const QString& comment) {
            sent << comment;
            return succeed;
        },
        nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rollback"));
    auto* information = Control<QLineEdit>(dialog, 1445);
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(information->text(), QStringLiteral("File $/p/f.txt at version 12"));
    EXPECT_TRUE(information->isReadOnly());
    auto* comment = Control<CCommentBox>(dialog, 1157);
    ASSERT_NE(comment, nullptr);
    comment->setPlainText(QStringLiteral("back to 12\nbecause"));

    Click(dialog, 1134);
    EXPECT_TRUE(dialog.isVisible()) << "a refused rollback keeps the dialog";
    EXPECT_EQ(comment->Text(), QStringLiteral("back to 12\nbecause"));
    succeed = true;
    Click(dialog, 1134);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Both clicks reached the callback, the refused one too, with the same text and its line break
    // intact.
    EXPECT_EQ(
        sent, QStringList({QStringLiteral("back to 12\nbecause"), QStringLiteral("back to 12\nbecause")}));
}

TEST(RollbackDialogTest, CancelRollsNothingBack)
{
    bool called = false;
    CDialogRollback dialog(
        QStringLiteral("$/p/f.txt"), 3,
        [&](const QString&) {
            called = true;
            return true;
        },
        nullptr);
    dialog.show();
    Click(dialog, 1135);
    EXPECT_FALSE(called);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(RollbackDialogTest, TheInformationTooltipShowsAHostileNameAsItStands)
{
    CDialogRollback dialog(
        QStringLiteral("$/p/") + markup::HostileName, 3, [](const QString&) { return true; }, nullptr);
    dialog.show();
    // Qt renders a tooltip as rich text when it looks like markup, so the test compares what a
    // reader would see, not the raw string.
    const QString tip = Control<QLineEdit>(dialog, 1445)->toolTip();
    EXPECT_EQ(markup::ShownText(tip), QStringLiteral("File $/p/%1 at version 3").arg(markup::HostileName));
    EXPECT_TRUE(markup::MarkupReadings(dialog).isEmpty())
        << markup::MarkupReadings(dialog).join(u'\n').toStdString();
}

TEST(ShareToBranchFormTest, BranchesIntoThePickedProjectWithoutTheShareBoxes)
{
    CDirectoryCache cache;
    cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
    CShareToRequest request;
    request.currentProject = QStringLiteral("$/P");
    request.files = true;
    // Set to 1 so that the 0 expected in the choice shows the branch form does not pass it on.
    request.recursive = 1;
    request.branchForm = true;
    std::vector<CShareToChoice> choices;
    CDialogShareTo dialog(
        CProjectTreeSource::OfCache(cache), request,
        [&](const CShareToChoice& choice) {
            choices.push_back(choice);
            return true;
        },
        nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Branch"));
    auto* action = Control<QPushButton>(dialog, 1033);
    EXPECT_EQ(action->text(), QStringLiteral("Branch"));
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1036)->isVisible());
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1043)->isVisible());
    // A file version may be branched into its own project: the action stays enabled there.
    EXPECT_TRUE(action->isEnabled());
    // A hidden box can still be ticked from code; the choice must report 0 for branchAfterShare
    // all the same.
    Control<QCheckBox>(dialog, 1036)->setChecked(true);
    Click(dialog, 1033);
    ASSERT_EQ(choices.size(), 1u);
    // The test picks nothing in the tree, so the target is the request's current project.
    EXPECT_EQ(choices[0].target, QStringLiteral("$/P"));
    EXPECT_EQ(choices[0].branchAfterShare, 0);
    EXPECT_EQ(choices[0].recursive, 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
