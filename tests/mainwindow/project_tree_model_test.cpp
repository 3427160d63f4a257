// The project tree's model: an expansion's children arrive in one insertion, sorting keeps the views'
// persistent indexes on their nodes, and removals renumber what follows.
#include "mainwindow/project_tree_model.h"
#include "mainwindow/project_tree_view.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

namespace {
// Each name becomes a plain row with image base 0, no colour and no children; a test that needs
// more sets those fields on the returned rows before passing them to AppendRows.
std::vector<CProjectTreeRow> Rows(const QStringList& names)
{
    std::vector<CProjectTreeRow> rows;
    for (const QString& name : names)
        rows.push_back(CProjectTreeRow {name, 0, std::nullopt, {}});
    return rows;
}

// Reads the children by row number, so a comparison with the result checks their order as well as
// their names.
QStringList Texts(const CProjectTreeNode* node)
{
    QStringList texts;
    for (int row = 0; row < node->rowCount(); ++row)
        texts << node->child(row)->text();
    return texts;
}
} // namespace

TEST(ProjectTreeModelTest, ChildrenWithTheirSubProjectsArriveInOneInsertion)
{
    CProjectTreeModel model;
    CProjectTreeNode* top = model.AppendRows(nullptr, Rows({"$/"}));
    std::vector<std::pair<int, int>> inserted;
    // Connected only after the top node went in, so that node's own insertion is not recorded.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
        [&inserted](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
    std::vector<CProjectTreeRow> rows = Rows({"a", "b", "c"});
    rows[1].children = Rows({"b1", "b2"});
    rows[1].imageBase = 6;
    rows[1].colour = QColor(1, 2, 3);
    model.AppendRows(top, std::move(rows));
    // Five nodes arrive, but only rows 0 to 2 under the top node are announced: b1 and b2 already
    // hang below b when it is inserted and get no signal of their own.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>> {{0, 2}}));
    const CProjectTreeNode* b = top->child(1);
    EXPECT_EQ(Texts(b), QStringList({"b1", "b2"}));
    EXPECT_EQ(b->child(1)->parent(), b);
    EXPECT_EQ(top->parent(), nullptr);
    EXPECT_EQ(model.parent(b->child(0)->index()), b->index());
    EXPECT_EQ(b->data(CProjectTreeModel::ImageBaseRole).toInt(), 6);
    EXPECT_EQ(b->foreground().color(), QColor(1, 2, 3));
    // Row "a" was given no colour, so the role must give an invalid value rather than some default
    // colour.
    EXPECT_FALSE(top->child(0)->data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(b->data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST(ProjectTreeModelTest, SortingIsStableByFoldedNameAndKeepsPersistentIndexes)
{
    CProjectTreeModel model;
    CProjectTreeNode* top = model.AppendRows(nullptr, Rows({"$/"}));
    // "Alpha" and "ALPHA" are equal once case is folded, so only a stable sort is sure to keep
    // them in this order; a case-sensitive one would put "ALPHA" first.
    model.AppendRows(top, Rows({"beta", "Alpha", "gamma", "ALPHA"}));
    model.AppendRows(top->child(0), Rows({"inner"}));
    // Taken before the sort on purpose: a persistent index follows its node only if the model
    // updates it when the rows move.
    const QPersistentModelIndex beta(top->child(0)->index());
    const QPersistentModelIndex inner(top->child(0)->child(0)->index());
    model.SortChildren(top);
    EXPECT_EQ(Texts(top), QStringList({"Alpha", "ALPHA", "beta", "gamma"}));
    // Both alphas move ahead of beta, which goes from row 0 to row 2.
    EXPECT_EQ(beta.row(), 2);
    EXPECT_EQ(model.NodeFromIndex(beta)->text(), "beta");
    // The inner node keeps its own row; what has to follow is its parent, now found at row 2.
    EXPECT_EQ(model.NodeFromIndex(inner.parent()), top->child(2));
    for (int row = 0; row < top->rowCount(); ++row)
        EXPECT_EQ(top->child(row)->row(), row);
}

TEST(ProjectTreeModelTest, RemovalsRenumberTheFollowingRowsAndClearEmpties)
{
    CProjectTreeModel model;
    CProjectTreeNode* top = model.AppendRows(nullptr, Rows({"$/"}));
    model.AppendRows(top, Rows({"a", "b", "c", "d"}));
    // Takes out b and c, so d moves up from row 3 to row 1 and must report the new number.
    model.RemoveRows(top, 1, 2);
    EXPECT_EQ(Texts(top), QStringList({"a", "d"}));
    EXPECT_EQ(top->child(1)->row(), 1);
    EXPECT_EQ(model.index(1, 0, top->index()).data().toString(), "d");
    // Only a and d are left here; the range is refused as a whole rather than cut down to the rows
    // that exist, so d stays.
    model.RemoveRows(top, 1, 5);
    EXPECT_EQ(top->rowCount(), 2) << "a range past the end changes nothing";
    model.RemoveAllChildren(top);
    EXPECT_EQ(top->rowCount(), 0);
    // Unlike RemoveAllChildren, which left the top node standing, this removes the top node too.
    model.Clear();
    EXPECT_EQ(model.TopNode(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ProjectTreeModelTest, ExpandingAProjectInsertsItsChildrenOnce)
{
    CDirectoryCache cache(QStringLiteral("$/"));
    cache.AddProject(QStringLiteral("$/"), QStringLiteral("Big"));
    // The services below have no refreshProject, so the listings of "$/" and "$/Big" must both
    // count as read already.
    cache.SetItemsRead(QStringLiteral("$/"));
    // Padding to three digits makes name order equal number order, so p007 is sure to sit in row
    // 7.
    for (int i = 0; i < 300; ++i)
        cache.AddProject(QStringLiteral("$/Big"), QStringLiteral("p%1").arg(i, 3, 10, QChar(u'0')));
    cache.AddProject(QStringLiteral("$/Big/p007"), QStringLiteral("inner"));
    cache.SetItemsRead(QStringLiteral("$/Big"));
    CProjectTreeServices services;
    services.cache = [&cache] { return &cache; };
    services.loggedIn = [] { return true; };
    CProjectTreeView tree(services);
    tree.FillProjectTree(QStringLiteral("$/"));
    CProjectTreeNode* big = tree.FindItemByPath(QStringLiteral("$/Big"), false);
    ASSERT_NE(big, nullptr);
    // QTreeView ignores expand on a node that is already open, so the node is closed first to make
    // the call below do its work.
    tree.collapse(big->index());
    int insertions = 0;
    QObject::connect(&tree.Model(), &QAbstractItemModel::rowsInserted, [&insertions] { ++insertions; });
    tree.expand(big->index());
    EXPECT_EQ(insertions, 1);
    ASSERT_EQ(big->rowCount(), 300);
    EXPECT_EQ(big->child(7)->rowCount(), 1) << "a child's sub-projects come with it";
    EXPECT_EQ(tree.ItemPath(big->child(7)->child(0)), "$/Big/p007/inner");
}
