// The Move to dialog: which targets its OK accepts for a project and for files, and its size.
#include "dialogs/structure/move_to_dialog.h"
#include "dialogs/structure/project_picker_tree.h"
#include "mainwindow/project_tree_helpers.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "workspace/directory_cache.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace dialogdriving;

// Checks which targets the Move to dialog accepts and how its size carries over to the next
// dialog, on a project tree held in memory. Open shows a dialog whose move callback notes the
// target in m_moved and reports success. Offered then picks a target, reads whether OK is enabled
// and clicks it, so the button's state and the resulting call are checked against each other. The
// callback holds the fixture, so a dialog must not outlive its test.
class MoveToDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The remembered rectangle outlives the dialog that left it, so without this a test could
        // open with the size another one left.
        CKVDialog::ForgetRememberedGeometry();
        // Parents stand before their children. $/A/Bc is there because its path begins with the
        // text $/A/B without lying below that project.
        for (const char* path : {"$/A", "$/A/B", "$/A/B/C", "$/A/Bc", "$/X"}) {
            QString parent;
            QString name;
            CDirectoryCache::SplitPath(QString::fromLatin1(path), parent, name);
            m_cache.AddProject(parent, name);
        }
    }
    std::unique_ptr<CDialogMoveTo> Open(bool files, const QString& current)
    {
        auto dialog = std::make_unique<CDialogMoveTo>(
            CProjectTreeSource::OfCache(m_cache), files, current,
            [this](const QString& target, const QString&) {
                m_moved << target;
                return true;
            },
            nullptr);
        dialog->show();
        return dialog;
    }
    // Whether OK is offered for the target, and whether clicking it moves there.
    bool Offered(CDialogMoveTo& dialog, const QString& target)
    {
        // EXPECT rather than ASSERT, which needs a function returning void: a path missing from
        // the tree is reported and the rest still runs.
        EXPECT_TRUE(dialog.findChild<CProjectPickerTree*>()->SelectPath(target)) << target.toStdString();
        const bool enabled = Control<QPushButton>(dialog, 1134)->isEnabled();
        // Drops what an earlier target recorded, so the check below sees this click alone.
        m_moved.clear();
        Click(dialog, 1134);
        EXPECT_EQ(m_moved.isEmpty(), !enabled) << target.toStdString();
        return enabled;
    }
    CDirectoryCache m_cache;
    QStringList m_moved;
};

TEST_F(MoveToDialogTest, AProjectGoesNowhereInsideItselfNorToItsOwnParent)
{
    auto dialog = Open(false, QStringLiteral("$/A/B"));
    EXPECT_FALSE(Control<QPushButton>(*dialog, 1134)->isEnabled()) << "nothing chosen yet";
    const struct
    {
        const char* target;
        bool offered;
    } cases[] = {
        {"$/A/B", false}, // itself
        {"$/A", false}, // its parent
        {"$/A/B/C", false}, // below itself
        {"$/A/Bc", true}, // a sibling whose name begins with its own
        {"$/X", true},
        {"$/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Offered(*dialog, QString::fromLatin1(c.target)), c.offered) << c.target;
}

TEST_F(MoveToDialogTest, TheRootIsNeverMovedAndFilesGoAnywhereButTheirOwnProject)
{
    auto root = Open(false, QStringLiteral("$/"));
    for (const char* target : {"$/", "$/A", "$/X", "$/A/B/C"})
        EXPECT_FALSE(Offered(*root, QString::fromLatin1(target))) << target;
    root.reset();

    // Files held in $/A/B may go to its parent or below it; only the project they are in is
    // refused.
    auto files = Open(true, QStringLiteral("$/A/B"));
    EXPECT_FALSE(Offered(*files, QStringLiteral("$/A/B")));
    for (const char* target : {"$/A", "$/A/B/C", "$/"})
        EXPECT_TRUE(Offered(*files, QString::fromLatin1(target))) << target;
}

TEST_F(MoveToDialogTest, ControlsFollowTheSizeAndTheNextDialogOpensAsTheLastWasLeft)
{
    auto first = Open(false, QStringLiteral("$/A/B"));
    const QSize design = first->size();
    const QRect tree = first->findChild<CProjectPickerTree*>()->geometry();
    const QRect comment = Control<QPlainTextEdit>(*first, 1157)->geometry();
    const QRect ok = Control<QPushButton>(*first, 1134)->geometry();
    first->resize(design + QSize(60, 40));
    EXPECT_EQ(first->findChild<CProjectPickerTree*>()->geometry(), tree.adjusted(0, 0, 60, 40));
    // The comment box moves down by the 40 the tree gained and widens by 60, keeping its height;
    // OK only moves right.
    EXPECT_EQ(
        Control<QPlainTextEdit>(*first, 1157)->geometry(), comment.translated(0, 40).adjusted(0, 0, 60, 0));
    EXPECT_EQ(Control<QPushButton>(*first, 1134)->geometry(), ok.translated(60, 0));
    first->resize(100, 100);
    EXPECT_EQ(first->size(), QSize(400, 400)) << "the smallest size";
    // Replaces the clamped 400 by 400, so the next dialog is checked against a size that is
    // neither the design nor the minimum.
    first->resize(design + QSize(60, 40));
    first->reject();
    first.reset();

    auto second = Open(false, QStringLiteral("$/A/B"));
    EXPECT_EQ(second->size(), design + QSize(60, 40));
    second->setWindowState(Qt::WindowMaximized);
    second->reject();
    second.reset();
    auto third = Open(false, QStringLiteral("$/A/B"));
    EXPECT_TRUE(third->windowState().testFlag(Qt::WindowMaximized));
    third->setWindowState(Qt::WindowNoState);
    third->reject();
}

} // namespace
