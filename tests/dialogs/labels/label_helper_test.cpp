// The label helper: path resolution, row icons and state, a label's contents and the Add candidates.
#include "dialogs/labels/label_helper.h"
#include "tests/dialogs/labels/label_session_fixture.h"
#include "workspace/directory_cache_functions.h"

namespace {

// Checks the label helper both as plain functions over records and as a reader of the server's
// labels. Path resolution, icons and pin state are static calls fed with hand-made values, while
// label contents and Add candidates are read from the loopback server into a directory cache used
// as the label's tree. The add test runs these in the order they depend on: read the label, set
// the tree's current project, collect the candidates, then turn them into items to add.
class LabelHelperTest : public LabelSessionFixture
{ };

TEST_F(LabelHelperTest, LabelPathsAreTidiedOrFoundByIdInTheCache)
{
    // Both listings are needed: the root listing brings $/Sample into the session's cache and the
    // second brings README.txt, and the lookups by id rely on them.
    Refresh(QStringLiteral("$/"));
    Refresh(QStringLiteral("$/Sample"));
    const uint64_t readme = ItemId(QStringLiteral("$/Sample/README.txt"));
    // With id 0 the path is just tidied: " $  " becomes "$/" and a trailing slash is dropped. With
    // a known id the cache decides, so the outdated $/Old/README.txt comes back as
    // $/Sample/README.txt.
    struct Case
    {
        QString path;
        uint64_t id;
        bool isProject;
        QString expected;
    } cases[] = {
        {QStringLiteral(" $  "), 0, true, QStringLiteral("$/")},
        {QStringLiteral("$/"), 0, true, QStringLiteral("$/")},
        {QStringLiteral("$/Old/name.txt/"), 0, false, QStringLiteral("$/Old/name.txt")},
        {QStringLiteral("$/Old/README.txt"), readme, false, QStringLiteral("$/Sample/README.txt")},
        {QStringLiteral("$/Old/Sample"), ItemId(QStringLiteral("$/Sample")), true,
            QStringLiteral("$/Sample")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLabelHelper::GetLabelItemPathEx(QStringLiteral("$/Sample"), c.path, c.id, c.isProject),
            c.expected)
            << c.path.toStdString();
}

TEST_F(LabelHelperTest, RowIconsAndPinStateFollowOwnProjectAndPinnedFlags)
{
    // A record with none of its flags set counts as inherited, so setting flag3 alone makes it
    // inherited and pinned.
    CLabelRecord inheritedPinnedFile;
    inheritedPinnedFile.flag3 = 1;
    CLabelRecord ownProject;
    ownProject.ownLabel = 1;
    ownProject.flag2 = 1;
    CLabelRecord ownFile;
    ownFile.ownLabel = 1;
    EXPECT_EQ(CLabelHelper::GetLabelIconIndex(inheritedPinnedFile, 0, false), LabelIconKind::InheritedPinned);
    // The same record gives another icon when the last argument is true.
    EXPECT_EQ(CLabelHelper::GetLabelIconIndex(inheritedPinnedFile, 0, true), LabelIconKind::PinnedFile);
    EXPECT_EQ(CLabelHelper::GetLabelIconIndex(CLabelRecord {}, 0, false), LabelIconKind::Inherited);
    EXPECT_EQ(CLabelHelper::GetLabelIconIndex(ownProject, 3, false), LabelIconKind::Project);
    EXPECT_EQ(CLabelHelper::GetLabelIconIndex(ownFile, 3, false), LabelIconKind::File);
    EXPECT_EQ(CLabelHelper::GetLabelIconIndex(ownFile, -1, false), -1);
    // Set to the reverse of the first expected result, so the call has to write both values.
    bool pin = false, unpin = true;
    CLabelHelper::GetLabelRowState(ownFile, pin, unpin);
    EXPECT_TRUE(pin && !unpin);
    // A project can be neither pinned nor unpinned, even with a label of its own.
    CLabelHelper::GetLabelRowState(ownProject, pin, unpin);
    EXPECT_TRUE(!pin && !unpin);
    CLabelHelper::GetLabelRowState(inheritedPinnedFile, pin, unpin);
    EXPECT_TRUE(!pin && unpin);
}

TEST_F(LabelHelperTest, LabelContentsFillTheTreeAndAFailureLeavesItEmpty)
{
    CLabelHelper helper;
    CDirectoryCache tree(QStringLiteral("$/Sample"));
    const uint64_t sample = ItemId(QStringLiteral("$/Sample"));
    ASSERT_EQ(helper.GetLabelContents(1, sample, QStringLiteral("$/Sample"), tree), 1)
        << helper.ResultMessage().toStdString();
    EXPECT_TRUE(tree.FindFile(QStringLiteral("$/Sample"), QStringLiteral("README.txt")) != nullptr);
    EXPECT_TRUE(tree.ProjectExists(QStringLiteral("$/Sample/src")));

    // The tree still holds the contents read above. The failed read has to clear them, or old rows
    // would pass for the contents of label 99.
    EXPECT_EQ(helper.GetLabelContents(99, sample, QStringLiteral("$/Sample"), tree), 0);
    EXPECT_FALSE(tree.FindFile(QStringLiteral("$/Sample"), QStringLiteral("README.txt")) != nullptr);
}

TEST_F(LabelHelperTest, AddCandidatesAreTheServerItemsTheLabelLacksWithTheirLatestVersions)
{
    // Added after the sample label was made, so it is the one item on the server that the label
    // lacks.
    Server().EditRepository(
        [](testserver::Repository& repo) { repo.AddFile(QStringLiteral("$/Sample/NEWS.txt"), "news\r\n"); });
    CLabelHelper helper;
    // The label tree is rooted at the labelled project's name.
    CDirectoryCache tree(QStringLiteral("Sample"));
    ASSERT_EQ(
        helper.GetLabelContents(1, ItemId(QStringLiteral("$/Sample")), QStringLiteral("Sample"), tree), 1);
    // CollectProjectTargets gets the server path but no path within the tree, so the tree's
    // current project is set first.
    tree.SetCurrentProject(QStringLiteral("Sample"));
    CLabelAddCandidateArray candidates;
    ASSERT_EQ(helper.CollectProjectTargets(QStringLiteral("$/Sample"), tree, candidates), 1)
        << helper.ResultMessage().toStdString();
    // README.txt and src are on the server too, but the label holds them, so they are not offered.
    ASSERT_EQ(candidates.size(), 1U);
    EXPECT_EQ(candidates[0].serverPath, QStringLiteral("$/Sample/NEWS.txt"));
    EXPECT_EQ(candidates[0].isProject, 0);
    // The file was just added and has a single version, so its latest is 1.
    EXPECT_EQ(candidates[0].version, 1U);

    CLabelAddItemArray items;
    EXPECT_EQ(CLabelHelper::CollectAddTargets(candidates, items), 1);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].path, QStringLiteral("$/Sample/NEWS.txt"));
    EXPECT_EQ(items[0].idFlag, 1);
}

} // namespace
