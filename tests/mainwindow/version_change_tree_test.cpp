#include "mainwindow/version_change_tree.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

CBranchLink Row(
    const QString& path, uint64_t from, uint64_t to, int firstChild, int nextSibling, int deleted = 0)
{
    CBranchLink row;
    row.projectPath = path;
    row.value2 = from;
    row.value3 = to;
    row.flag = deleted;
    row.number1 = firstChild;
    row.number2 = nextSibling;
    return row;
}

TEST(VersionChangeTreeTest, NodeTextNamesTheProjectOrTheDeletionAndPrintsEveryVersion)
{
    struct Case
    {
        CBranchLink row;
        const char* text;
    };
    const Case cases[] {
        {Row("$/B1/S/a.txt", 2, 4, 0, 0), "$/B1/S  2->4"},
        {Row("$/a.txt", 1, 12, 0, 0), "$/  1->12"},
        {Row("$/A/b.txt", 0, 7, 0, 0), "$/A  0->7"},
        {Row("a.txt", 3, 0, 0, 0), "  3->0"},
        {Row("$/B5/a.txt", 6, 7, 0, 0, 1), "** deleted **  6->7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionChangeTree::NodeText(c.row), QString::fromUtf8(c.text)) << c.text;
}

TEST(VersionChangeTreeTest, InsertPlacesChildrenBySiblingChainsAndEachRowOnce)
{
    // Row 2's next sibling points back at row 1: the chain ends there instead of looping, and row 4
    // (out of range from row 3) is never read.
    const CBranchLinkArray rows {Row("$/a.txt", 1, 9, 1, 0), Row("$/B1/a.txt", 2, 5, 3, 2),
        Row("$/B2/a.txt", 3, 6, 0, 1), Row("$/B1/C/a.txt", 4, 4, 0, 9)};
    QTreeWidget tree;
    QTreeWidgetItem* root = VersionChangeTree::Insert(rows, &tree);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(root->text(0), QStringLiteral("$/  1->9"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->data(0, Qt::UserRole).toInt(), 1);
    EXPECT_EQ(root->child(1)->data(0, Qt::UserRole).toInt(), 2);
    ASSERT_EQ(root->child(0)->childCount(), 1);
    EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("$/B1/C  4->4"));
    EXPECT_EQ(VersionChangeTree::Insert({}, &tree), nullptr);
}

} // namespace

// A reply that chains each row under the one before (100,000 rows, about 4 MB on the wire) is shown
// whole without a stack frame per row: in the walk, and in the widget that expands and deletes it.
TEST(VersionChangeTreeTest, ALongParentChainIsShownWholeWithoutRecursingPerRow)
{
    constexpr int count = 100000;
    CBranchLinkArray rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.push_back(Row(QStringLiteral("$/B%1/a.txt").arg(i), 1, 2, i + 1 < count ? i + 1 : 0, 0));
    auto tree = std::make_unique<QTreeWidget>();
    QTreeWidgetItem* root = VersionChangeTree::Insert(rows, tree.get());
    ASSERT_NE(root, nullptr);
    tree->expandAll();

    int placed = 0;
    int depth = 0;
    std::vector<QTreeWidgetItem*> pending {root};
    std::vector<int> depths {0};
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.back();
        const int at = depths.back();
        pending.pop_back();
        depths.pop_back();
        ++placed;
        depth = std::max(depth, at);
        for (int i = 0; i < item->childCount(); ++i) {
            pending.push_back(item->child(i));
            depths.push_back(at + 1);
        }
    }
    EXPECT_EQ(placed, count);
    EXPECT_EQ(depth, int(VersionChangeTree::MaxDepth));
    tree.reset();
}
