/*
 * Drives the project tree widget against an in-memory cache and a fake server, and checks what
 * filling, expanding and selecting do to the nodes, the cache and the callbacks. When the tree
 * asks for a project through refreshProject, the fixture counts the read and copies that project's
 * names from m_server into m_cache, where the tree then finds them. The other callbacks supply
 * fixed values or record what they were told. Each test fills the tree itself, because SetUp lists
 * only the root and leaves the tree unfilled.
 */
#include "mainwindow/project_tree_view.h"

#include "workspace/directory_cache.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>

namespace {
// A repository whose listings the fake server hands out: project path -> its sub-project names.
class ProjectTreeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Given in the wrong order so that the tree's sorting shows in the results.
        m_server["$/"] = {"beta", "Alpha"};
        m_server["$/Alpha"] = {"one", "two"};
        m_server["$/Alpha/one"] = {};
        m_server["$/Alpha/two"] = {"deep"};
        m_server["$/beta"] = {};
        // Goes straight to the cache and not through refreshProject, so the root never appears in
        // m_reads.
        List("$/");
        m_cache.SetWorkingFolder("$/Alpha", "/work/alpha");
        m_cache.SetCloaked("$/beta");
        CProjectTreeServices services;
        services.cache = [this] { return &m_cache; };
        services.loggedIn = [] { return true; };
        // Returning 0 reports success to the tree; the second argument plays no part here.
        services.refreshProject = [this](const QString& path, uint64_t) {
            ++m_reads[path];
            List(path);
            return 0;
        };
        // Path and working folder are joined with a bar, so one string comparison checks both.
        services.projectSelected
            = [this](const QString& path, const QString& folder) { m_selected << path + "|" + folder; };
        services.writeOutput = [this](const QString& text, int) { m_output << text; };
        services.showLocation = [this](const QString& path) { m_locations << path; };
        // The first colour is for projects with a working folder, the second for those without:
        // Alpha comes out black and beta 0x808080, which is 128, 128, 128.
        services.textColours = [] { return std::pair {0x000000, 0x808080}; };
        m_tree = std::make_unique<CProjectTreeView>(services);
    }

    // What a listing does to the cache: the sub-projects arrive and the project counts as read.
    void List(const QString& path)
    {
        // The index operator creates an empty entry for an unknown path, so a project missing from
        // m_server reads as one without sub-projects.
        for (const QString& name : m_server[path])
            m_cache.AddProject(path, name);
        m_cache.SetItemsRead(path);
    }

    // The lookup ignores case, and a path that is not found gives an empty list instead of a
    // failure.
    QStringList ChildTexts(const QString& path)
    {
        QStringList texts;
        CProjectTreeNode* item = m_tree->FindItemByPath(path, true);
        for (int row = 0; item != nullptr && row < item->rowCount(); ++row)
            texts << item->child(row)->text();
        return texts;
    }

    CDirectoryCache m_cache {QStringLiteral("$/")};
    std::map<QString, QStringList> m_server;
    std::map<QString, int> m_reads;
    QStringList m_selected;
    QStringList m_output;
    QStringList m_locations;
    // Declared last so that it is destroyed first, while the cache and the lists its callbacks use
    // still exist.
    std::unique_ptr<CProjectTreeView> m_tree;
};
} // namespace

TEST_F(ProjectTreeViewTest, FillBuildsSortedNodesColouredByWorkingFolder)
{
    m_tree->FillProjectTree("$/");
    EXPECT_EQ(ChildTexts("$/"), QStringList({"Alpha", "beta"}));
    CProjectTreeNode* alpha = m_tree->FindItemByPath("$/Alpha", false);
    CProjectTreeNode* beta = m_tree->FindItemByPath("$/beta", false);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(alpha->foreground().color(), QColor(0, 0, 0));
    EXPECT_EQ(beta->foreground().color(), QColor(128, 128, 128));
    EXPECT_EQ(alpha->data(CProjectTreeView::ImageBaseRole).toInt(), CProjectTreeView::Plain);
    EXPECT_EQ(beta->data(CProjectTreeView::ImageBaseRole).toInt(), CProjectTreeView::Cloaked);
    // The second argument says whether case is ignored: "$/alpha" finds nothing with false and the
    // Alpha node with true.
    EXPECT_EQ(m_tree->FindItemByPath("$/alpha", false), nullptr);
    EXPECT_EQ(m_tree->FindItemByPath("$/alpha", true), alpha);
    EXPECT_EQ(m_tree->ItemPath(alpha), "$/Alpha");
}

TEST_F(ProjectTreeViewTest, ExpandingReadsEachProjectFromTheServerOnce)
{
    m_tree->FillProjectTree("$/");
    CProjectTreeNode* alpha = m_tree->FindItemByPath("$/Alpha", false);
    m_tree->expand(alpha->index());
    EXPECT_EQ(ChildTexts("$/Alpha"), QStringList({"one", "two"}));
    m_tree->collapse(alpha->index());
    m_tree->expand(alpha->index());
    // The second expansion is served from the cache, because the first read marked the project as
    // read.
    EXPECT_EQ(m_reads["$/Alpha"], 1);
    m_tree->expand(m_tree->FindItemByPath("$/Alpha/two", false)->index());
    EXPECT_EQ(m_reads["$/Alpha/two"], 1);
    EXPECT_EQ(ChildTexts("$/Alpha/two"), QStringList({"deep"}));
    // Only Alpha and two were read, not their sibling one. Looking up any other path with the
    // index operator before this line would add an entry and spoil the count.
    EXPECT_EQ(m_reads.size(), 2U);
}

TEST_F(ProjectTreeViewTest, SelectingMakesTheProjectCurrentAndReadsItOnce)
{
    m_tree->FillProjectTree("$/");
    // Spelled in lower case on purpose: the node is found all the same, and the cache receives the
    // project's own spelling.
    m_tree->SelectTreePath("$/alpha");
    EXPECT_EQ(m_cache.GetCurrentProject(), "$/Alpha");
    ASSERT_FALSE(m_selected.isEmpty());
    EXPECT_EQ(m_selected.last(), "$/Alpha|/work/alpha");
    EXPECT_EQ(m_reads["$/Alpha"], 1);
    // Leaves Alpha and comes back, which must not read it a second time.
    m_tree->SelectTreePath("$/beta");
    m_tree->SelectTreePath("$/Alpha");
    EXPECT_EQ(m_reads["$/Alpha"], 1);
}

TEST_F(ProjectTreeViewTest, FillWithAnOldPathRenamesInPlace)
{
    m_tree->FillProjectTree("$/");
    CProjectTreeNode* beta = m_tree->FindItemByPath("$/beta", false);
    // The second argument names the node to rename. The pointer taken before is still used
    // afterwards, which shows that the node was kept and not replaced, and the new name is sorted
    // ahead of Alpha.
    m_tree->FillProjectTree("$/Aardvark", "$/beta");
    EXPECT_EQ(beta->text(), "Aardvark");
    EXPECT_EQ(ChildTexts("$/"), QStringList({"Aardvark", "Alpha"}));
}

TEST_F(ProjectTreeViewTest, AProjectGoneFromTheCacheLosesItsNodeAtTheNextFill)
{
    m_tree->FillProjectTree("$/");
    // Changes the cache alone; the node goes only when the next fill compares the tree with it.
    m_cache.RemoveProject("$/beta");
    m_tree->FillProjectTree("$/");
    EXPECT_EQ(ChildTexts("$/"), QStringList({"Alpha"}));
}

TEST_F(ProjectTreeViewTest, ContextMenuGreysDeleteAndRenameOnTheRoot)
{
    m_tree->FillProjectTree("$/");
    // Nothing has been selected yet, and without a selected node no menu is built.
    EXPECT_EQ(m_tree->BuildContextMenu(), nullptr);
    m_tree->SelectTreePath("$/");
    // Builds a new menu for each question so that it reflects the latest selection. Actions are
    // found by object name, "m32815" for id 32815. The checks are EXPECT because ASSERT cannot be
    // used in a lambda that returns a value.
    auto enabled = [this](int id) {
        std::unique_ptr<QMenu> menu = m_tree->BuildContextMenu();
        EXPECT_NE(menu, nullptr);
        QAction* action = menu ? menu->findChild<QAction*>(QStringLiteral("m%1").arg(id)) : nullptr;
        EXPECT_NE(action, nullptr) << id;
        return action != nullptr && action->isEnabled();
    };
    EXPECT_FALSE(enabled(32815));
    EXPECT_FALSE(enabled(32816));
    EXPECT_TRUE(enabled(32804));
    m_tree->SelectTreePath("$/Alpha");
    EXPECT_TRUE(enabled(32815));
    EXPECT_TRUE(enabled(32816));
    EXPECT_FALSE(enabled(33038));
}

TEST_F(ProjectTreeViewTest, ASelectionMovedByAnExpansionFollowsOnlyOntoTheExpandedNode)
{
    m_tree->FillProjectTree("$/");
    // Selecting Alpha reads its listing, which is what makes "$/Alpha/two" available for the next
    // step.
    m_tree->SelectTreePath("$/Alpha");
    m_tree->SelectTreePath("$/Alpha/two");
    ASSERT_EQ(m_cache.GetCurrentProject(), "$/Alpha/two");
    // A plain index is enough here, since rows change only below Alpha and Alpha itself stays
    // where it is.
    const QModelIndex alpha = m_tree->FindItemByPath("$/Alpha", false)->index();
    m_tree->collapse(alpha);
    // Drops what the selections above recorded, so that only the expansion's own notification is
    // compared.
    m_selected.clear();
    // Deleting the old children moves the selection onto the node: it becomes the current project.
    m_tree->expand(alpha);
    EXPECT_EQ(m_tree->currentIndex(), alpha);
    EXPECT_EQ(m_cache.GetCurrentProject(), "$/Alpha");
    EXPECT_EQ(m_selected, QStringList({"$/Alpha|/work/alpha"}));
    EXPECT_TRUE(m_locations.isEmpty());

    // A selection moved anywhere else meanwhile only shows its path in the location bar.
    m_tree->SelectTreePath("$/Alpha/one");
    m_tree->collapse(alpha);
    m_selected.clear();
    // Moves the selection to beta while the expansion is still removing Alpha's old children. The
    // tree is the connection's context object, so the connection ends with it.
    QObject::connect(&m_tree->Model(), &QAbstractItemModel::rowsAboutToBeRemoved, m_tree.get(),
        [this] { m_tree->setCurrentIndex(m_tree->FindItemByPath("$/beta", false)->index()); });
    m_tree->expand(alpha);
    EXPECT_EQ(m_locations, QStringList({"$/beta"}));
    // The location bar went to beta, but the current project and the single notification belong to
    // the expanded Alpha.
    EXPECT_EQ(m_cache.GetCurrentProject(), "$/Alpha");
    EXPECT_EQ(m_selected, QStringList({"$/Alpha|/work/alpha"}));
}

// A deep project's name is shown whole: the tree scrolls sideways rather than cutting it short.
TEST_F(ProjectTreeViewTest, DeepNamesShowWholeAndTheTreeScrollsSideways)
{
    const QString longName = QStringLiteral("a-project-name-far-wider-than-the-pane-it-is-shown-in");
    // Must be set before "$/Alpha/two/deep" is expanded, because a project is read from the server
    // only once.
    m_server["$/Alpha/two/deep"] = {longName};
    m_tree->resize(160, 300);
    m_tree->show();
    m_tree->FillProjectTree("$/");
    // Goes from the top down, since each expansion brings in the node that the next lookup needs.
    for (const char* path : {"$/Alpha", "$/Alpha/two", "$/Alpha/two/deep"})
        m_tree->expand(m_tree->FindItemByPath(QString::fromLatin1(path), false)->index());
    // Lets the pending layout run; the rectangle and the scroll bar's range are not settled before
    // that.
    QApplication::processEvents();
    CProjectTreeNode* node = m_tree->FindItemByPath(QStringLiteral("$/Alpha/two/deep/") + longName, false);
    ASSERT_NE(node, nullptr);
    const QModelIndex index = node->index();
    EXPECT_GE(m_tree->visualRect(index).width(), m_tree->sizeHintForIndex(index).width())
        << "the name is cut short";
    EXPECT_GT(m_tree->horizontalScrollBar()->maximum(), 0);
}
