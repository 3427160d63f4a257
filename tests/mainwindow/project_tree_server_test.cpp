// The project tree against the loopback server: expanding and selecting read each project's listing
// once, and a listing the cache refuses leaves the tree as it was.
#include "mainwindow/project_tree_view.h"
#include "tests/operations/recording_session.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

namespace {
using testserver::Repository;

constexpr int32_t CmdListing = 20;

// Every test starts with an open session, the root listed, the tree filled and the server's record
// emptied, so the counts cover only what the test itself does.
class ProjectTreeServerTest : public OperationSessionFixture<RecordingSession>
{
protected:
    void SetUp() override
    {
        OperationSessionFixture<RecordingSession>::SetUp();
        StartServer();
        // The repository is changed before the session reads the root, so Evil is already in the
        // first listing.
        Server().EditRepository([](Repository& repo) {
            repo.AddProject(QStringLiteral("$/Sample/src/deep"));
            const uint64_t evil = repo.AddProject(QStringLiteral("$/Evil/sub"));
            // The project is added under an ordinary name and then renamed in the repository
            // itself, so the listing of "$/Evil" carries ".." as a child's name.
            repo.Find(evil)->name = QStringLiteral("..");
        });
        OpenByOperations();
        ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
        CProjectTreeServices services;
        services.cache = [this] { return &Session().GetDirectoryCache(); };
        services.loggedIn = [] { return true; };
        services.refreshProject = [this](const QString& path, uint64_t) { return Refresh(path); };
        m_tree = std::make_unique<CProjectTreeView>(services);
        m_tree->FillProjectTree(QStringLiteral("$/"));
        // Refreshing the root has already sent a listing command; without this the counts would
        // not start at zero.
        Server().ClearRecords();
    }

    // Passes on the session's result, where SetUp takes 0 as success; the cancelled flag and the
    // message are dropped.
    int Refresh(const QString& path)
    {
        int cancelled = 0;
        QString message;
        return Session().RefreshProject(path, 0, 0, 0, cancelled, message);
    }

    size_t Listings() const
    {
        const std::vector<int32_t> commands
            = const_cast<ProjectTreeServerTest*>(this)->Server().ReceivedCommands();
        return static_cast<size_t>(std::count(commands.begin(), commands.end(), CmdListing));
    }

    // A path that is not in the tree gives an empty list, just like a project without children.
    QStringList Texts(const QString& path)
    {
        QStringList texts;
        CProjectTreeNode* item = m_tree->FindItemByPath(path, true);
        for (int row = 0; item != nullptr && row < item->rowCount(); ++row)
            texts << item->child(row)->text();
        return texts;
    }

    // The collapse makes sure that the expand is not ignored on a node that is already open. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void Expand(const QString& path)
    {
        CProjectTreeNode* item = m_tree->FindItemByPath(path, true);
        ASSERT_NE(item, nullptr) << path.toStdString();
        m_tree->collapse(item->index());
        m_tree->expand(item->index());
    }

    // The services given to the tree capture the fixture, which therefore has to own the tree and
    // outlive it.
    std::unique_ptr<CProjectTreeView> m_tree;
};
} // namespace

TEST_F(ProjectTreeServerTest, EachProjectIsListedOnceHoweverOftenItExpands)
{
    EXPECT_EQ(Texts(QStringLiteral("$/")), QStringList({"Docs", "Evil", "Sample"}));
    Expand(QStringLiteral("$/Sample"));
    Expand(QStringLiteral("$/Sample"));
    EXPECT_EQ(Listings(), 1U);
    EXPECT_EQ(Texts(QStringLiteral("$/Sample")), QStringList({"src"}));
    Expand(QStringLiteral("$/Sample/src"));
    m_tree->SelectTreePath(QStringLiteral("$/Sample/src"));
    Expand(QStringLiteral("$/Sample/src"));
    // One listing for Sample and one for src: neither the selection nor the repeated expansions
    // add another.
    EXPECT_EQ(Listings(), 2U);
    EXPECT_EQ(Texts(QStringLiteral("$/Sample/src")), QStringList({"deep"}));
}

TEST_F(ProjectTreeServerTest, AListingWithAHostileNameLeavesTheTreeUnchanged)
{
    const QStringList rootBefore = Texts(QStringLiteral("$/"));
    Expand(QStringLiteral("$/Evil"));
    // The request did go out, so it is the answer that was turned down, not the question that was
    // skipped.
    EXPECT_EQ(Listings(), 1U);
    EXPECT_FALSE(Texts(QStringLiteral("$/Evil")).contains(QStringLiteral("..")));
    EXPECT_EQ(Texts(QStringLiteral("$/")), rootBefore);
    EXPECT_EQ(m_tree->FindItemByPath(QStringLiteral("$/"), false)->rowCount(), 3);
}
