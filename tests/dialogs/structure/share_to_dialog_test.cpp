// The Share to dialog's size: its controls follow the window, and the next dialog of the run opens with
// the last one's rectangle, maximized when that one was.
#include "dialogs/structure/project_picker_tree.h"
#include "dialogs/structure/share_to_dialog.h"
#include "mainwindow/project_tree_helpers.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "workspace/directory_cache.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace dialogdriving;

// Checks how the Share to dialog lays out its controls when resized and how its size and maximized
// state pass from one dialog to the next. Each Open builds a new dialog over the same small cache,
// so what carries over comes from the remembered geometry, which SetUp clears first.
class ShareToDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CKVDialog::ForgetRememberedGeometry();
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("Docs"));
    }
    std::unique_ptr<CDialogShareTo> Open()
    {
        auto dialog = std::make_unique<CDialogShareTo>(
            CProjectTreeSource::OfCache(m_cache), CShareToRequest {QStringLiteral("$/Docs"), false, 0},
            [](const CShareToChoice&) { return true; }, nullptr);
        dialog->show();
        return dialog;
    }
    CDirectoryCache m_cache;
};

TEST_F(ShareToDialogTest, ControlsFollowTheSizeAndTheNextDialogOpensAsTheLastWasLeft)
{
    auto first = Open();
    const QSize design = first->size();
    const QRect tree = first->findChild<CProjectPickerTree*>()->geometry();
    const QRect comment = Control<QPlainTextEdit>(*first, 1157)->geometry();
    const QRect share = Control<QPushButton>(*first, 1033)->geometry();
    first->resize(design + QSize(60, 40));
    EXPECT_EQ(first->findChild<CProjectPickerTree*>()->geometry(), tree.adjusted(0, 0, 60, 40));
    EXPECT_EQ(
        Control<QPlainTextEdit>(*first, 1157)->geometry(), comment.translated(0, 40).adjusted(0, 0, 60, 0));
    EXPECT_EQ(Control<QPushButton>(*first, 1033)->geometry(), share.translated(60, 0));
    first->resize(100, 100);
    EXPECT_EQ(first->size(), QSize(400, 400)) << "the smallest size";
    first->resize(design + QSize(60, 40));
    // The first dialog is rejected but not destroyed before the second opens, so its rectangle
    // must be remembered on closing, not in the destructor.
    first->reject();

    auto second = Open();
    EXPECT_EQ(second->size(), design + QSize(60, 40));
    // The restored size must also reach the controls: the button sits 60 to the right, as after a
    // resize by hand.
    EXPECT_EQ(Control<QPushButton>(*second, 1033)->geometry(), share.translated(60, 0));
    second->setWindowState(Qt::WindowMaximized);
    second->reject();

    auto third = Open();
    EXPECT_TRUE(third->windowState().testFlag(Qt::WindowMaximized));
    third->setWindowState(Qt::WindowNoState);
    third->reject();
    // Leaving the maximized state is remembered too. This dialog is a temporary, destroyed at the
    // end of the statement.
    EXPECT_FALSE(Open()->windowState().testFlag(Qt::WindowMaximized));
}

} // namespace
