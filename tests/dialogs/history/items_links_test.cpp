// The Items in Repository chooser against the loopback server, and the Links dialog.
#include "dialogs/differences/items_chooser_dialog.h"
#include "dialogs/history/links_dialog.h"
#include "tests/dialogs/labels/label_session_fixture.h"

#include <QListWidget>
#include <QTreeWidget>

namespace {

using namespace dialogdriving;

// The command number that Listings counts among those the server received.
constexpr int32_t CmdListing = 20;

// Adds a file directly in the root to the session fixture's repository, so paths can be checked
// both at the root and below it.
class ItemsChooserTest : public LabelSessionFixture
{
protected:
    void SetUp() override
    {
        LabelSessionFixture::SetUp();
        Server().EditRepository(
            [](testserver::Repository& repo) { repo.AddFile(QStringLiteral("$/top.txt"), "top\r\n"); });
        // Order matters: the file is added first so the refreshed root shows it, and the records
        // are cleared last so Listings starts at 0.
        Refresh(QStringLiteral("$/"));
        Server().ClearRecords();
    }

    size_t Listings()
    {
        const std::vector<int32_t> commands = Server().ReceivedCommands();
        return static_cast<size_t>(std::count(commands.begin(), commands.end(), CmdListing));
    }

    // Needs exactly one row of that name. A failed assertion leaves only this helper, and the
    // caller's click still runs.
    static void SelectFile(QWidget& dialog, const QString& name)
    {
        auto* files = Control<QListWidget>(dialog, 1028);
        const QList<QListWidgetItem*> found = files->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        files->setCurrentItem(found.front());
    }
};

TEST_F(ItemsChooserTest, FileModeReturnsTheSelectedFileAndReadsAProjectOnce)
{
    // The chooser opens on the cache's current project, so this has to be set before it is
    // constructed.
    Cache().SetCurrentProject(QStringLiteral("$/Sample"));
    CDialogRepositoryItems chooser(true, nullptr);
    EXPECT_EQ(Control<QLineEdit>(chooser, 1394)->text(), QStringLiteral("$/Sample"));
    EXPECT_EQ(Listings(), 1U) << "the project's items were not read yet";
    // In file mode the button waits for a file; a project alone is not enough.
    EXPECT_FALSE(Control<QPushButton>(chooser, 1273)->isEnabled());
    auto* tree = Control<QTreeWidget>(chooser, 1031);
    // Leaving for the root and coming back must be served from the cache, so the count stays at 1.
    tree->setCurrentItem(tree->topLevelItem(0));
    tree->setCurrentItem(tree->topLevelItem(0)->child(1)); // Sample again
    EXPECT_EQ(Listings(), 1U);

    OnDialog<CDialogRepositoryItems>([](CDialogRepositoryItems& d) {
        SelectFile(d, QStringLiteral("README.txt"));
        Click(d, 1273);
    });
    ASSERT_EQ(chooser.exec(), QDialog::Accepted);
    EXPECT_EQ(chooser.ChosenPath(), QStringLiteral("$/Sample/README.txt"));
}

TEST_F(ItemsChooserTest, AFileOfTheRootHasOneSlashAndProjectModeTakesTheProject)
{
    Cache().SetCurrentProject(QStringLiteral("$/"));
    CDialogRepositoryItems file(true, nullptr);
    OnDialog<CDialogRepositoryItems>([](CDialogRepositoryItems& d) {
        SelectFile(d, QStringLiteral("top.txt"));
        Click(d, 1273);
    });
    ASSERT_EQ(file.exec(), QDialog::Accepted);
    // The root already ends in a slash, so joining must give $/top.txt and not $//top.txt.
    EXPECT_EQ(file.ChosenPath(), QStringLiteral("$/top.txt"));

    Cache().SetCurrentProject(QStringLiteral("$/Docs"));
    CDialogRepositoryItems project(false, nullptr);
    // In project mode the project itself is the answer, so the button is enabled with no file
    // selected.
    EXPECT_TRUE(Control<QPushButton>(project, 1273)->isEnabled());
    OnDialog<CDialogRepositoryItems>([](CDialogRepositoryItems& d) { Click(d, 1273); });
    ASSERT_EQ(project.exec(), QDialog::Accepted);
    EXPECT_EQ(project.ChosenPath(), QStringLiteral("$/Docs"));
}

TEST(LinksDialogTest, ListsTheSharingProjectsSortedOrTheItemsOwnProject)
{
    // Given in the order b, a, root, to show that the dialog sorts. The link whose last value is 1
    // is the one marked as deleted.
    const CShareLinkArray links {{QStringLiteral("$/b/x.txt"), 1, 0}, {QStringLiteral("$/a/x.txt"), 2, 1},
        {QStringLiteral("$/x.txt"), 3, 0}};
    CDialogLinks dialog(QStringLiteral("$/b/x.txt"), links, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Links for $/b/x.txt"));
    EXPECT_EQ(dialog.Lines(), QStringList({"$/", "$/a  (Deleted in this project)", "$/b"}));
    // With no links the dialog falls back to the project part of the path, here $/b from
    // $/b/x.txt.
    CDialogLinks none(QStringLiteral("$/b/x.txt"), {}, nullptr);
    EXPECT_EQ(none.Lines(), QStringList({"$/b"}));
}

} // namespace
