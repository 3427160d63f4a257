/*
 * Applies server listings to a cached project tree and checks that the tree ends up matching them,
 * at three depths, and that a listing with broken links or names is refused whole. A listing is
 * one flat array linked by indexes. ListingBuilder lays it out, and a test either hands it to
 * SyncProjectTree or puts it in FakeServices, where RefreshProject fetches it. Tests fill a cache,
 * run the sync, then query paths, return codes, message texts and status lines.
 */
#include "workspace/cache_tree_sync.h"

#include "workspace/directory_cache.h"
#include "workspace/server_item_list_check.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Builds a listing: entry 0 is the project, children hang from it through the three indexes.
class ListingBuilder
{
public:
    // The project itself takes index 0, so no child or sibling link can point there, and 0 is free
    // to mean that a link is not set.
    explicit ListingBuilder(const QString& name, uint64_t id = 1)
    {
        CServerItemInfo root;
        root.name = name;
        root.itemId = id;
        m_items.push_back(root);
    }

    // Adds a file or project under parent; returns its index.
    int32_t Add(int32_t parent, const QString& name, bool project, uint64_t id = 0, int32_t firstProject = 0)
    {
        CServerItemInfo item;
        item.name = name;
        item.itemId = id;
        // A first project index of -1 marks a project whose children were not listed, while 0
        // marks one listed as having none.
        item.firstProjectIndex = firstProject;
        const auto index = static_cast<int32_t>(m_items.size());
        m_items.push_back(item);
        // push_back may move the elements, so this reference into the parent is taken only after
        // the new item is in the array.
        int32_t& first = project ? m_items[parent].firstProjectIndex : m_items[parent].firstFileIndex;
        if (first <= 0) {
            first = index;
        } else {
            // Later children go to the tail of the sibling chain, which keeps them in the order
            // they were added. Adding a.txt and then b.txt under the root gives firstFileIndex 1
            // on item 0 and nextSiblingIndex 2 on item 1.
            int32_t last = first;
            while (m_items[last].nextSiblingIndex > 0)
                last = m_items[last].nextSiblingIndex;
            m_items[last].nextSiblingIndex = index;
        }
        return index;
    }

    CServerItemInfoArray& Items() { return m_items; }

private:
    CServerItemInfoArray m_items;
};

// Answers for the server from plain fields: a test sets listing or result before a call and reads
// the request, the counters and the status lines afterwards.
class FakeServices : public ICacheSyncServices
{
public:
    void OutputStatusLine(const QString& text, int kind) override { lines.emplace_back(text, kind); }
    int LookupItemId(const QString&, uint64_t& itemId, QString&) override
    {
        // The id is fixed at 42, which none of the listings use, so a request carrying 42 must
        // have got it from this lookup.
        ++lookups;
        itemId = 42;
        return 0;
    }
    int GetSubItems(const QString& path, uint64_t itemId, bool byId, bool option1, bool option2,
        CServerItemInfoArray& items, int& existsOut, int& deletedOut, int& cancelled,
        QString& message) override
    {
        requested = {path, itemId, byId, option1, option2};
        if (result != 0) {
            message = "server says no";
            return result;
        }
        items = listing;
        existsOut = exists;
        deletedOut = deleted;
        cancelled = 0;
        return 0;
    }
    void CheckPendingCheckins(bool) override { ++pendingChecks; }
    void LookupWebProjects(const QString& path, CWebProjectEntryArray& entries) override
    {
        entries.clear();
        if (path.compare("$/Web", Qt::CaseInsensitive) == 0)
            entries.push_back({"$/Web", 1, "deploy", 0});
    }

    struct Request
    {
        QString path;
        uint64_t id = 0;
        bool byId = false, option1 = false, option2 = false;
    } requested;
    CServerItemInfoArray listing;
    int exists = 1, deleted = 0, result = 0, lookups = 0, pendingChecks = 0;
    std::vector<std::pair<QString, int>> lines;
};

class CacheTreeSyncTest : public ::testing::Test
{
protected:
    FakeServices services;
    CDirectoryCache cache;
    // Must stay below services and cache: members are built in the order they are declared, and
    // sync is built from both.
    CCacheTreeSync sync {services, cache};
    QString message;
};

// The cache starts with a project the listing lacks at the top (Old), another one level down
// (Gone), a project that differs only in case (keep) and a file the listing lacks (stale.txt). One
// sync has to settle them all.
TEST_F(CacheTreeSyncTest, WholeTreeSyncAddsRemovesAndRenamesProjectsAndFiles)
{
    cache.AddProject("$/", "Old");
    cache.AddProject("$/", "keep");
    cache.AddProject("$/keep", "Gone");
    cache.SetWorkingFolder("$/Old", "/w/old");
    cache.AddFile("$/", "stale.txt");

    // The array comes out as 0 $/, 1 a.txt, 2 Keep, 3 inner.c, 4 New, 5 deep.h, 6 Web. The root's
    // first project is 2, and Web is reached through Keep's nextSiblingIndex, 6.
    ListingBuilder list("$/");
    list.Add(0, "a.txt", false, 11);
    const int32_t keep = list.Add(0, "Keep", true, 20);
    list.Add(keep, "inner.c", false, 21);
    const int32_t fresh = list.Add(keep, "New", true, 22);
    list.Add(fresh, "deep.h", false, 23);
    list.Add(0, "Web", true, 30);

    ASSERT_EQ(sync.SyncProjectTree(list.Items(), "$/", CTreeSyncScope::WholeTree, cache, message), 0);
    EXPECT_EQ(message, "Completed");
    EXPECT_FALSE(cache.ProjectExists("$/Old"));
    EXPECT_TRUE(cache.IsRemovedWorkingFolder("$/old")) << "its working folder went with it";
    EXPECT_FALSE(cache.ProjectExists("$/Keep/Gone"));
    EXPECT_EQ(cache.GetProjectInfo("$/keep").name, "Keep") << "the server's spelling wins";
    EXPECT_EQ(cache.GetProjectId("$/Keep"), 20u);
    EXPECT_EQ(cache.GetProjectId("$/Keep/New"), 22u);
    EXPECT_EQ(cache.GetFileId("$/Keep/New/deep.h"), 23u);
    EXPECT_EQ(cache.GetFileId("$/a.txt"), 11u);
    EXPECT_EQ(cache.FindFile("$/", "stale.txt"), nullptr);
    // The listing carries no web data; the single entry matches what
    // FakeServices::LookupWebProjects gives for this path.
    const CCachedProjectInfo web = cache.GetProjectInfo("$/Web");
    EXPECT_EQ(web.webProjectFlag, 1);
    ASSERT_EQ(web.webProjects.size(), 1u);
}

// The listing holds no projects, which at the other two scopes would remove Sub; with FilesOnly
// their absence has no effect.
TEST_F(CacheTreeSyncTest, FilesOnlyLeavesSubProjectsAlone)
{
    cache.AddProject("$/", "Sub");
    ListingBuilder list("$/");
    list.Add(0, "f.txt", false, 3);
    ASSERT_EQ(sync.SyncProjectTree(list.Items(), "$/", CTreeSyncScope::FilesOnly, cache, message), 0);
    EXPECT_TRUE(cache.ProjectExists("$/Sub"));
    EXPECT_EQ(cache.GetFileId("$/f.txt"), 3u);
}

TEST_F(CacheTreeSyncTest, OneLevelGivesUnopenedProjectsAPlaceholderUntilTheyAreListed)
{
    cache.AddProject("$/", "A");
    ListingBuilder top("A", 5);
    // B's -1 means its contents are not known, so it gets the child $Temp$ and counts as unread.
    // C's 0 means it is known to be empty, so the cached Old below it has to go.
    top.Add(0, "B", true, 6, -1);
    const int32_t c = top.Add(0, "C", true, 7, 0);
    (void)c;
    cache.AddProject("$/A", "C");
    cache.AddProject("$/A/C", "Old");
    ASSERT_EQ(sync.SyncProjectTree(top.Items(), "$/A", CTreeSyncScope::OneLevel, cache, message), 0);
    EXPECT_TRUE(cache.ProjectExists("$/A/B/$Temp$"));
    EXPECT_EQ(cache.IsItemsRead("$/A/B"), 0);
    EXPECT_FALSE(cache.ProjectExists("$/A/C/Old")) << "first project and first file index 0: emptied";

    ListingBuilder inner("B", 6);
    inner.Add(0, "Real", true, 8);
    services.listing = inner.Items();
    int cancelled = 0;
    ASSERT_EQ(sync.RefreshProject("$/A/B", 6, false, false, cancelled, message), 0);
    EXPECT_FALSE(cache.ProjectExists("$/A/B/$Temp$"));
    EXPECT_TRUE(cache.ProjectExists("$/A/B/Real"));
    EXPECT_EQ(cache.IsItemsRead("$/A/B"), 1);
}

// One listing is applied twice. With true, false its project P is ignored and Sub stays; with
// false, true Sub goes and P arrives with a placeholder, because its first project index is -1.
TEST_F(CacheTreeSyncTest, TheTwoFlagFormMeansFilesOnlyThenOneLevel)
{
    cache.AddProject("$/", "Sub");
    ListingBuilder list("$/");
    list.Add(0, "P", true, 2, -1);
    ASSERT_EQ(sync.SyncProjectTree(list.Items(), "$/", true, false, cache, message), 0);
    EXPECT_TRUE(cache.ProjectExists("$/Sub"));
    EXPECT_FALSE(cache.ProjectExists("$/P"));
    ASSERT_EQ(sync.SyncProjectTree(list.Items(), "$/", false, true, cache, message), 0);
    EXPECT_FALSE(cache.ProjectExists("$/Sub"));
    EXPECT_TRUE(cache.ProjectExists("$/P/$Temp$"));
    EXPECT_EQ(TreeSyncScopeFor(true), CTreeSyncScope::WholeTree);
    EXPECT_EQ(TreeSyncScopeFor(false), CTreeSyncScope::OneLevel);
}

// Keep is in none of these listings, so a whole tree sync that went ahead would remove it. Its
// survival shows that checking comes before changing.
TEST_F(CacheTreeSyncTest, MalformedListingsAreRefusedBeforeAnythingChanges)
{
    cache.AddProject("$/", "Keep");
    // Each case starts from the same four items, 0 $/, 1 a.txt, 2 b.txt, 3 P, and spoils one
    // field. With size 4 the highest usable index is 3, so 4 tests the edge and 99 lies well past
    // it.
    const auto malformed = [](auto change) {
        ListingBuilder list("$/");
        list.Add(0, "a.txt", false);
        list.Add(0, "b.txt", false);
        list.Add(0, "P", true);
        change(list.Items());
        return list.Items();
    };
    // A bad name is named in the text, with the project it lies under.
    const auto badName = [](const QString& shown) {
        return kMalformedItemListText + QStringLiteral(": the name ") + shown
            + QStringLiteral(" under $/ cannot be a file or project name");
    };
    struct Case
    {
        const char* what;
        CServerItemInfoArray items;
        QString text;
    };
    // Giving item 2 the sibling 1 makes the loop 1, 2, 1, and giving it 3 leads a chain of files
    // into project P. Making 3 its own first project has P reached from the root and again from
    // itself.
    const std::vector<Case> cases = {
        {"empty", {}, kMalformedItemListText},
        {"index past the end", malformed([](auto& items) { items[0].firstFileIndex = 99; }),
            kMalformedItemListText},
        {"sibling index equal to the size", malformed([](auto& items) { items[2].nextSiblingIndex = 4; }),
            kMalformedItemListText},
        {"first project index equal to the size",
            malformed([](auto& items) { items[0].firstProjectIndex = 4; }), kMalformedItemListText},
        {"child index equal to the size", malformed([](auto& items) { items[3].firstFileIndex = 4; }),
            kMalformedItemListText},
        {"sibling loop", malformed([](auto& items) { items[2].nextSiblingIndex = 1; }),
            kMalformedItemListText},
        {"self loop", malformed([](auto& items) { items[1].nextSiblingIndex = 1; }), kMalformedItemListText},
        {"project reached twice", malformed([](auto& items) { items[3].firstProjectIndex = 3; }),
            kMalformedItemListText},
        {"file chain into a project", malformed([](auto& items) { items[2].nextSiblingIndex = 3; }),
            kMalformedItemListText},
        {"dot-dot name", malformed([](auto& items) { items[3].name = ".."; }), badName("\"..\"")},
        {"separator in name", malformed([](auto& items) { items[1].name = "x/y"; }), badName("\"x/y\"")},
        {"backslash in name", malformed([](auto& items) { items[1].name = "x\\y"; }), badName("\"x\\y\"")},
        {"NUL in name", malformed([](auto& items) { items[1].name = QString("x") + QChar(0); }),
            badName("\"x\\0\"")},
        {"empty name", malformed([](auto& items) { items[3].name.clear(); }), badName("\"\"")},
    };
    for (const auto& [what, items, text] : cases) {
        EXPECT_EQ(sync.SyncProjectTree(items, "$/", CTreeSyncScope::WholeTree, cache, message), 30002)
            << what;
        EXPECT_EQ(message, text) << what;
        EXPECT_TRUE(cache.ProjectExists("$/Keep")) << what;
    }
}

TEST_F(CacheTreeSyncTest, RefreshAsksTheServerAsTheCallerSays)
{
    cache.AddProject("$/", "A");
    ListingBuilder root("$/");
    root.Add(0, "A", true, 9);
    services.listing = root.Items();
    int cancelled = 0;
    // Both refreshes in this test pass 0 as the id. For the root that leads to a request that is
    // not by id, with no lookup; for $/A it leads to one lookup, whose id is then sent.
    ASSERT_EQ(sync.RefreshProject("$/", 0, true, false, cancelled, message), 0);
    EXPECT_EQ(services.lookups, 0) << "the root's id is never looked up";
    EXPECT_EQ(services.requested.path, "$/");
    EXPECT_FALSE(services.requested.byId);
    EXPECT_FALSE(services.requested.option1);
    EXPECT_EQ(services.pendingChecks, 1);
    ASSERT_GE(services.lines.size(), 2u);
    EXPECT_EQ(services.lines.front().first, "Updating $/ ...");
    EXPECT_EQ(services.lines.back(), std::make_pair(QString("Completed"), 1));

    ListingBuilder a("A", 9);
    services.listing = a.Items();
    ASSERT_EQ(sync.RefreshProject("$/A", 0, true, true, cancelled, message), 0);
    EXPECT_EQ(services.lookups, 1);
    // The earlier listing gave A the id 9, yet the request carries 42: when 0 is passed, the
    // lookup decides.
    EXPECT_EQ(services.requested.id, 42u);
    EXPECT_TRUE(services.requested.option1);
    EXPECT_TRUE(services.requested.option2);
}

TEST_F(CacheTreeSyncTest, RefreshFailures)
{
    int cancelled = 0;
    // A failure's message says what failed, never the "Completed" of a step before it.
    message = QStringLiteral("Completed");
    EXPECT_EQ(sync.RefreshProject("$/Nope", 0, false, false, cancelled, message), 30002);
    EXPECT_EQ(services.lines.back(), std::make_pair(QString("Project not found"), 0));
    EXPECT_EQ(message, QStringLiteral("Project not found"));

    cache.AddProject("$/", "A");
    cache.AddProject("$/A", "Child");
    ListingBuilder other("Different");
    // The fake reports success here; the refresh fails because the listing's root is called
    // Different while the path ends in A.
    services.listing = other.Items();
    EXPECT_EQ(sync.RefreshProject("$/A", 0, false, false, cancelled, message), 30002);
    EXPECT_EQ(services.lines.back(), std::make_pair(QString("Project $/A does not exist"), 0));
    EXPECT_EQ(message, QStringLiteral("Project $/A does not exist"));
    // Only what lay under A is dropped. A itself stays, so the next refresh gets as far as the
    // server call and returns its 500 unchanged.
    EXPECT_FALSE(cache.ProjectExists("$/A/Child"));
    EXPECT_TRUE(cache.ProjectExists("$/A"));
    EXPECT_EQ(cache.IsItemsRead("$/A"), 1) << "stays set after a failure";

    services.result = 500;
    EXPECT_EQ(sync.RefreshProject("$/A", 0, false, false, cancelled, message), 500);
    EXPECT_EQ(services.lines.back(), std::make_pair(QString("server says no"), 0));
}

// sync was built with the fixture's cache but is told here to apply to bound, so the file written
// must be the one bound names. A second cache loads it to show that the new project reached the
// disk.
TEST_F(CacheTreeSyncTest, SyncSavesTheCacheFileOfTheCacheItApplies)
{
    QTemporaryDir dir;
    CDirectoryCache bound;
    bound.SetCacheFilePath(dir.filePath("c.KV"));
    ListingBuilder list("$/");
    list.Add(0, "P", true, 2);
    ASSERT_EQ(sync.SyncProjectTree(list.Items(), "$/", CTreeSyncScope::WholeTree, bound, message), 0);
    CDirectoryCache reader;
    reader.SetCacheFilePath(dir.filePath("c.KV"));
    ASSERT_TRUE(reader.LoadFromFile(message));
    EXPECT_TRUE(reader.ProjectExists("$/P"));
    reader.SetCacheFilePath(QString());
}

TEST_F(CacheTreeSyncTest, SharingCopiesTheSubtreeWithoutIdsAndStopsAtTheTarget)
{
    cache.AddProject("$/", "A");
    cache.AddProject("$/A", "B");
    cache.AddProject("$/A/B", "C");
    cache.AddProject("$/", "T");
    cache.AddFile("$/A", "f.txt");
    CCachedProjectInfo record = cache.GetProjectInfo("$/A/B");
    // The id and the cloaked flag are set to values other than 0 so that their loss in the copy
    // can be seen.
    record.itemId = 77;
    record.cloaked = 1;
    cache.SetProjectInfo("$/A/B", record);

    sync.CopySharedProjectNode("$/A", "$/T", "A", true);
    EXPECT_TRUE(cache.ProjectExists("$/T/A/B/C"));
    EXPECT_EQ(cache.GetProjectId("$/T/A/B"), 0u);
    EXPECT_EQ(cache.GetProjectInfo("$/T/A/B").cloaked, 0);
    EXPECT_EQ(cache.FindFile("$/T/A", "f.txt"), nullptr);

    // A share into the source's own subtree ends.
    sync.CopySharedProjectNode("$/A", "$/A/B", "Copy", true);
    // The copy lands in $/A/B, which is itself being copied, so B now has Copy among its children.
    // Copying that too would add another Copy at each level without end; the walk leaves it out
    // and takes only C.
    EXPECT_TRUE(cache.ProjectExists("$/A/B/Copy/B/C"));
    EXPECT_FALSE(cache.ProjectExists("$/A/B/Copy/B/Copy"));
}

} // namespace
