// The Merge Branches dialog: its tree built from the branch rows, which buttons the selected branch
// offers, and Merge closing the dialog only when the merge succeeded.
#include "dialogs/structure/merge_branches_dialog.h"
#include "tests/dialogs/kit/dialog_driving.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>

namespace {

using namespace dialogdriving;

// child and sibling are positions in the row list, counted from 0. Position 0 is the root, which
// can be neither, so 0 means none. value2 is id - 9 to give the two numbers in a label different
// values: id 10 is shown as "1->10".
CBranchLink Row(const char* path, uint64_t id, int child, int sibling, int deleted = 0)
{
    CBranchLink row;
    row.projectPath = QString::fromUtf8(path);
    row.value1 = id;
    row.value2 = id - 9;
    row.value3 = id;
    row.flag = deleted;
    row.number1 = child;
    row.number2 = sibling;
    return row;
}

// $/P/a.txt with the branches B1 (and B1/S below it) and the deleted B2; the file is B1's.
CMergeBranchesModel Model()
{
    // The root's child is row 1, whose sibling is row 2 and whose own child is row 3. The file id
    // 11 makes row 1 the branch the file itself is on.
    return MergeBranchTree::MakeModel(QStringLiteral("a.txt"), 11, QStringLiteral("$/B1"),
        {Row("$/P/a.txt", 10, 1, 0), Row("$/B1/a.txt", 11, 3, 2), Row("$/B2/a.txt", 12, 0, 0, 1),
            Row("$/B1/S/a.txt", 13, 0, 0)});
}

TEST(MergeBranchesDialogTest, TreeAndButtonsFollowTheSelectedBranch)
{
    CDialogMergeBranches dialog(
        Model(), [](int) { return true; }, [](int, CShareLinkArray&) { return false; }, nullptr);
    auto* tree = Control<QTreeWidget>(dialog, 1031);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("$/P  1->10"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("$/B1/S  4->13"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("** deleted **  3->12"));
    EXPECT_EQ(dialog.SelectedRow(), 0);

    auto* merge = Control<QPushButton>(dialog, 1303);
    auto* links = Control<QPushButton>(dialog, 1304);
    struct Case
    {
        int row;
        bool merge;
        bool links;
    };
    // Row 1 is the file's own branch, which cannot be merged into itself but still offers its
    // links. Row 2 is deleted and offers neither; the other two offer both.
    for (const Case c :
        {Case {0, true, true}, Case {1, false, true}, Case {2, false, false}, Case {3, true, true}}) {
        dialog.SelectRow(c.row);
        EXPECT_EQ(merge->isEnabled(), c.merge) << c.row;
        EXPECT_EQ(links->isEnabled(), c.links) << c.row;
    }
}

TEST(MergeBranchesDialogTest, MergeClosesOnlyWhenTheMergeSucceeded)
{
    std::vector<int> merged;
    bool succeed = false;
    CDialogMergeBranches dialog(
        Model(),
        [&](int row) {
            merged.push_back(row);
            return succeed;
        },
        [](int, CShareLinkArray&) { return false; }, nullptr);
    dialog.SelectRow(3);
    Click(dialog, 1303);
    // A dialog that is still open has this result as well. The two entries in merged show that the
    // first click did reach the callback.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    succeed = true;
    Click(dialog, 1303);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The callback receives the position in the row list, not the branch's id, and the failed
    // merge left the selection as it was.
    EXPECT_EQ(merged, (std::vector<int> {3, 3}));
}

} // namespace
