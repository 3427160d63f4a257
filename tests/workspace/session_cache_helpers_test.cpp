/*
 * Tests the helpers that bring a session's directory cache in line with what the server reports,
 * along with message forwarding and a map of web projects. The fixture fills a small project tree,
 * a test applies one helper to it, and the cache is then queried for what changed and what stayed.
 * Item lists from the server form a chain of indexes, so much of the attention goes to following
 * that chain and to refusing a broken one before the cache is touched.
 */
#include "workspace/session_cache_helpers.h"

#include "workspace/directory_cache.h"
#include "workspace/server_item_list_check.h"

#include <gtest/gtest.h>

namespace {

// Indexes refer to positions in the list the item is put into: firstFile leads from a project to
// its first file, and next from one file to the following one. The version is ten times the id, so
// the two cannot be confused.
CServerItemInfo Item(const char* name, uint64_t id, int firstFile = 0, int next = 0)
{
    CServerItemInfo item;
    item.name = QString::fromLatin1(name);
    item.itemId = id;
    item.version = id * 10;
    item.firstFileIndex = firstFile;
    item.nextSiblingIndex = next;
    return item;
}

class SessionCacheHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Parents are added before their children, since each call names an existing parent path.
        ASSERT_TRUE(m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("App")));
        ASSERT_TRUE(m_cache.AddProject(QStringLiteral("$/App"), QStringLiteral("Sub")));
        ASSERT_TRUE(m_cache.AddProject(QStringLiteral("$/App/Sub"), QStringLiteral("Deep")));
        ASSERT_TRUE(m_cache.AddFile(QStringLiteral("$/App"), QStringLiteral("old.c")));
    }

    // Sorted, so that the comparisons do not depend on the order in which the cache returns files.
    QStringList FileNames()
    {
        CCachedFileInfoArray files;
        m_cache.GetFileList(QStringLiteral("$/App"), &files);
        QStringList names;
        for (const CCachedFileInfo& file : files)
            names.append(file.name);
        names.sort();
        return names;
    }

    CDirectoryCache m_cache;
};

TEST_F(SessionCacheHelpersTest, ReplacesFilesWithTheListedChain)
{
    // The walk starts at position 0, whose first file is 2 (a.c); that leads to 3 (b.c), where -1
    // ends it. Sub at 1 and unlisted.c at 4 are never reached, so neither becomes a file, and
    // old.c is replaced.
    const CServerItemInfoArray items = {Item("App", 1, 2), Item("Sub", 5), Item("a.c", 2, 0, 3),
        Item("b.c", 3, 0, -1), Item("unlisted.c", 4)};
    QString message;
    EXPECT_TRUE(
        CSessionCacheHelpers::ReplaceCachedFiles(QStringLiteral("$/App"), 0, items, m_cache, message));
    EXPECT_EQ(FileNames(), QStringList({QStringLiteral("a.c"), QStringLiteral("b.c")}));
    EXPECT_EQ(m_cache.GetFile(QStringLiteral("$/App"), QStringLiteral("b.c")).itemId, 3u);
}

TEST_F(SessionCacheHelpersTest, MalformedChainLeavesTheCacheAlone)
{
    // In the first case position 1 leads to 2 and 2 back to 1, which would never end. In the
    // second, position 9 lies outside a list of two.
    const CServerItemInfoArray cases[] = {
        {Item("App", 1, 1), Item("a.c", 2, 0, 2), Item("b.c", 3, 0, 1)}, // loops
        {Item("App", 1, 1), Item("a.c", 2, 0, 9)}, // leaves the list
        {Item("App", 1, 1), Item("..", 2)}, // no file name
    };
    for (const auto& items : cases) {
        QString message;
        EXPECT_FALSE(
            CSessionCacheHelpers::ReplaceCachedFiles(QStringLiteral("$/App"), 0, items, m_cache, message));
        EXPECT_EQ(message, kMalformedItemListText);
        // old.c is still there, so the whole chain is checked before the cached files are
        // replaced.
        EXPECT_EQ(FileNames(), QStringList({QStringLiteral("old.c")}));
    }
    // The start index is checked too: the list has three items, so 3 is one past the end and -1
    // lies before the start.
    QString message;
    EXPECT_FALSE(
        CSessionCacheHelpers::ReplaceCachedFiles(QStringLiteral("$/App"), 3, cases[0], m_cache, message));
    EXPECT_FALSE(
        CSessionCacheHelpers::ReplaceCachedFiles(QStringLiteral("$/App"), -1, cases[0], m_cache, message));
}

// Removal reaches all levels below the project, so Deep goes along with Sub, while the project's
// own files stay.
TEST_F(SessionCacheHelpersTest, RemovesSubProjectsButKeepsTheProject)
{
    CSessionCacheHelpers::RemoveCachedSubProjects(QStringLiteral("$/App"), m_cache);
    EXPECT_TRUE(m_cache.ProjectExists(QStringLiteral("$/App")));
    EXPECT_FALSE(m_cache.ProjectExists(QStringLiteral("$/App/Sub")));
    EXPECT_FALSE(m_cache.ProjectExists(QStringLiteral("$/App/Sub/Deep")));
    EXPECT_EQ(FileNames(), QStringList({QStringLiteral("old.c")}));
    // A project that the cache does not hold must be tolerated as well.
    CSessionCacheHelpers::RemoveCachedSubProjects(QStringLiteral("$/Missing"), m_cache);
}

TEST_F(SessionCacheHelpersTest, CloakAndParentQuery)
{
    CSessionCacheHelpers::CloakProject(QStringLiteral("$/App/Sub"), m_cache);
    EXPECT_NE(m_cache.GetProjectInfo(QStringLiteral("$/App/Sub")).cloaked, 0);
    CSessionCacheHelpers::UncloakProject(QStringLiteral("$/App/Sub"), m_cache);
    EXPECT_EQ(m_cache.GetProjectInfo(QStringLiteral("$/App/Sub")).cloaked, 0);

    // The record is a copy, so the new id takes effect only once SetProjectInfo stores it.
    CCachedProjectInfo record = m_cache.GetProjectInfo(QStringLiteral("$/App"));
    record.itemId = 77;
    m_cache.SetProjectInfo(QStringLiteral("$/App"), record);
    // The parent of $/App/a.c is $/App, whose known id 77 makes the query go by id. For a parent
    // that is not cached, the id is 0 and byId stays 0, which leaves only the path.
    auto query = CSessionCacheHelpers::GetParentProjectQuery({QStringLiteral("$/App/a.c")}, m_cache);
    EXPECT_EQ(query.projectPath, QStringLiteral("$/App"));
    EXPECT_EQ(query.itemId, 77u);
    EXPECT_EQ(query.byId, 1);
    query = CSessionCacheHelpers::GetParentProjectQuery({QStringLiteral("$/Gone/a.c")}, m_cache);
    EXPECT_EQ(query.itemId, 0u);
    EXPECT_EQ(query.byId, 0);
}

// The kind is turned round on the way: a message with 0 is passed on as 1, and one with 1 as 0.
TEST(SessionOutputTest, TransferMessagesKeepOrderAndKind)
{
    std::vector<std::pair<QString, int>> lines;
    CSessionCacheHelpers::TransferOutputMessages({{0, QStringLiteral("done")}, {1, QStringLiteral("failed")}},
        [&](const QString& text, int kind) { lines.emplace_back(text, kind); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(QStringLiteral("done"), 1));
    EXPECT_EQ(lines[1], std::make_pair(QStringLiteral("failed"), 0));
}

TEST(OwnedObjectMapTest, LooksUpWebProjectsByLowerCasePath)
{
    COwnedObjectMap map;
    auto list = std::make_unique<CWebProjectList>();
    list->entries.push_back({QStringLiteral("$/Web"), 1, QStringLiteral("deploy"), 0});
    // The key is stored in lower case, and the lookup lowers its argument, so $/WEB finds it.
    map.SetObject(QStringLiteral("$/web"), std::move(list));
    map.SetObject(QStringLiteral("null"), nullptr);
    // The array starts with two entries so that the size of 1 afterwards proves that a lookup
    // replaces the content instead of appending.
    CWebProjectEntryArray entries {{}, {}};
    map.LookupArray(QStringLiteral("$/WEB"), entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].deployText, QStringLiteral("deploy"));
    // A miss empties the array, so no entries of the previous project remain for the caller to
    // mistake for a result.
    map.LookupArray(QStringLiteral("$/other"), entries);
    EXPECT_TRUE(entries.empty());
    map.RemoveAllObjects();
    EXPECT_EQ(map.GetCount(), 0u);
}

} // namespace
