// The target pickers through the real main window against the loopback server: their trees read
// unread projects from the server as the user expands them, never offer the cache's placeholder for
// unread sub-projects, and the Move to dialog offers no target inside the moved project or its parent.
#include "dialogs/structure/move_to_dialog.h"
#include "dialogs/structure/project_picker_tree.h"
#include "resources/command_ids.h"
#include "tests/dialogs/structure/structure_road_fixture.h"
#include "workspace/directory_cache.h"

#include <QPushButton>

namespace {

using namespace structureroad;

class ProjectPickersRoadTest : public StructureRoadFixture
{
protected:
    // Every node path of the tree, depth first.
    static QStringList Paths(const CProjectPickerTree& tree, const QModelIndex& parent = QModelIndex())
    {
        QStringList paths;
        for (int row = 0; row < tree.model()->rowCount(parent); ++row) {
            const QModelIndex index = tree.model()->index(row, 0, parent);
            paths << tree.PathOf(index) << Paths(tree, index);
        }
        return paths;
    }
    static bool Offered(CDialogMoveTo& d, const QString& target)
    {
        EXPECT_TRUE(d.findChild<CProjectPickerTree*>()->SelectPath(target)) << target.toStdString();
        return Control<QPushButton>(d, 1134)->isEnabled();
    }
};

TEST_F(ProjectPickersRoadTest, MoveToReachesAnUnreadProjectByExpandingItAndRefusesTheOwnSubtree)
{
    m_seed = [](testserver::Repository& repo) {
        repo.AddProject(QStringLiteral("$/Docs/Drafts"));
        repo.AddProject(QStringLiteral("$/Docs/Drafts/Old"));
        repo.AddProject(QStringLiteral("$/Sample/src/Archive"));
    };
    OpenProject(QStringLiteral("$/Docs"));
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs/Drafts"));
    ASSERT_EQ(Cache().GetCurrentProject(), QStringLiteral("$/Docs/Drafts"));
    ASSERT_FALSE(Cache().ProjectExists(QStringLiteral("$/Sample/src/Archive")));

    m_frame->SetCommandTarget(0);
    bool visited = false;
    OnDialog<CDialogMoveTo>([&](CDialogMoveTo& d) {
        visited = true;
        auto* tree = d.findChild<CProjectPickerTree*>();
        for (const QString& path : Paths(*tree)) {
            EXPECT_FALSE(path.contains(QStringLiteral("$Temp$"), Qt::CaseInsensitive)) << path.toStdString();
            EXPECT_FALSE(tree->model()->data(tree->IndexOfPath(path), Qt::DecorationRole).isNull());
        }
        EXPECT_FALSE(Offered(d, QStringLiteral("$/Docs")));
        EXPECT_FALSE(Offered(d, QStringLiteral("$/Docs/Drafts")));
        EXPECT_FALSE(Offered(d, QStringLiteral("$/Docs/Drafts/Old")));
        EXPECT_TRUE(Offered(d, QStringLiteral("$/Sample")));

        // $/Sample/src/Archive is not in the cache yet: expanding its parents reads them.
        tree->expand(tree->IndexOfPath(QStringLiteral("$/Sample")));
        ASSERT_TRUE(tree->IndexOfPath(QStringLiteral("$/Sample/src")).isValid());
        EXPECT_FALSE(tree->IndexOfPath(QStringLiteral("$/Sample/src/Archive")).isValid());
        tree->expand(tree->IndexOfPath(QStringLiteral("$/Sample/src")));
        ASSERT_TRUE(tree->IndexOfPath(QStringLiteral("$/Sample/src/Archive")).isValid());
        for (const QString& path : Paths(*tree))
            EXPECT_FALSE(path.contains(QStringLiteral("$Temp$"), Qt::CaseInsensitive)) << path.toStdString();
        EXPECT_TRUE(Offered(d, QStringLiteral("$/Sample/src/Archive")));
        Click(d, 1134);
    });
    m_frame->ExecuteCommand(CommandId::Move);
    ASSERT_TRUE(visited);
    ServerItem(QStringLiteral("$/Sample/src/Archive/Drafts/Old"));
    EXPECT_TRUE(Cache().ProjectExists(QStringLiteral("$/Sample/src/Archive/Drafts")));
    EXPECT_FALSE(Cache().ProjectExists(QStringLiteral("$/Docs/Drafts")));
}

} // namespace
