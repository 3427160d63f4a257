/*
 * Checks how a directory cache gets its file name, is opened from a folder, is searched by item id
 * and is updated from a server listing. The open tests work on real files in a temporary folder,
 * while the others build small project trees in memory. Calls report success as 1 and refusal or
 * no match as 0, with details in output arguments. Those arguments often start at values such as
 * -1 or "unchanged", so an assertion can tell a written result from an untouched one.
 */
#include "workspace/directory_cache_functions.h"

#include "foundation/message_service.h"
#include "workspace/directory_cache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Answers every box with Ok at once and keeps only the latest text and style, so a test can check
// what the user would have been told.
class RecordingMessages : public IMessageService
{
public:
    int ShowMessageBox(QObject*, const QString&, const QString& text, unsigned style, int) override
    {
        last = text;
        lastStyle = style;
        return MessageBoxResult::Ok;
    }
    QString last;
    unsigned lastStyle = 0;
};

TEST(DirectoryCacheFunctionsTest, CacheFileNamesStayPlainNamesInTheirFolder)
{
    EXPECT_EQ(CDirectoryCacheFunctions::CacheFileName("S", "7777", "R", "U"), "S_7777_R_U.KV");
    EXPECT_EQ(CDirectoryCacheFunctions::CacheFileName("build.example.org", "7777", "Main repo", "ann"),
        "build.example.org_7777_Main repo_ann.KV");
    // Only the leading dot of "../x" is escaped, giving "%2E.%2Fx": the second dot is harmless
    // once the name no longer starts with one and the slash is gone.
    EXPECT_EQ(CDirectoryCacheFunctions::CacheFileName("../x", "1", "a/b", "c\\d:e"),
        "%2E.%2Fx_1_a%2Fb_c%5Cd%3Ae.KV");
    EXPECT_EQ(CDirectoryCacheFunctions::EscapeCacheFileNamePart(QString("a") + QChar(0) + "%"), "a%00%25");
    // The percent sign is itself escaped, so "a%2Fb" becomes "a%252Fb" while "a/b" becomes
    // "a%2Fb". Without that, two different repositories would share one cache file.
    EXPECT_NE(CDirectoryCacheFunctions::CacheFileName("a%2Fb", "1", "r", "u"),
        CDirectoryCacheFunctions::CacheFileName("a/b", "1", "r", "u"));
}

TEST(DirectoryCacheFunctionsTest, OpeningBindsTheCacheAndFindsTheSameFileAgain)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("product");
    int created = -1;
    QString message;
    {
        // The inner scope ends this cache's life before the second open, because the file is first
        // written by its destructor.
        CDirectoryCache cache;
        ASSERT_EQ(CDirectoryCacheFunctions::OpenDirectoryCacheIn(
                      folder, cache, "S", "7777", "R", "U", created, message),
            1);
        EXPECT_EQ(created, 1);
        EXPECT_EQ(cache.GetCacheFilePath(), folder + "/S_7777_R_U.KV");
        EXPECT_FALSE(QFile::exists(cache.GetCacheFilePath())) << "not written at the start";
        cache.AddProject("$/", "Kept");
        cache.SetCurrentProject("$/Kept");
    } // the destructor saves
    CDirectoryCache cache;
    ASSERT_EQ(CDirectoryCacheFunctions::OpenDirectoryCacheIn(
                  folder, cache, "S", "7777", "R", "U", created, message),
        1);
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(cache.ProjectExists("$/Kept"));
    EXPECT_EQ(cache.GetCurrentProject(), "$/Kept");

    // A damaged file leaves an empty cache.
    QFile damaged(cache.GetCacheFilePath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("junk");
    damaged.close();
    ASSERT_EQ(CDirectoryCacheFunctions::OpenDirectoryCacheIn(
                  folder, cache, "S", "7777", "R", "U", created, message),
        1);
    // Unreadable content counts as a newly created cache, and what the same object held before the
    // call is dropped too, leaving the current project at the root.
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(cache.ProjectExists("$/Kept"));
    EXPECT_EQ(cache.GetCurrentProject(), "$/");
    // Clears the path before the destructor's save, so that save no longer has the damaged file as
    // its target.
    cache.SetCacheFilePath(QString());
}

TEST(DirectoryCacheFunctionsTest, OpeningRefusesUnusableFolders)
{
    QTemporaryDir dir;
    CDirectoryCache cache;
    int created = -1;
    QString message;
    const QString file = dir.filePath("file");
    // The temporary QFile closes at the end of the statement and leaves an empty file where a
    // folder is wanted.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(
        CDirectoryCacheFunctions::OpenDirectoryCacheIn(file, cache, "S", "1", "R", "U", created, message), 0);
    EXPECT_EQ(message, "A file with the same file name \"" + file + "\" exists already.");
    EXPECT_EQ(CDirectoryCacheFunctions::OpenDirectoryCacheIn(
                  file + "/sub", cache, "S", "1", "R", "U", created, message),
        0);
    EXPECT_EQ(message, "Error creating directory " + file + "/sub for project tree cache file.");

    RecordingMessages messages;
    SetMessageService(&messages);
    message = "unchanged";
    // The name alone has kMaxLocalPath characters, so the folder is too long however short the
    // temporary path is. This refusal goes to the message service and leaves the message argument
    // alone.
    const QString longFolder = dir.path() + "/" + QString(kMaxLocalPath, u'x');
    EXPECT_EQ(CDirectoryCacheFunctions::OpenDirectoryCacheIn(
                  longFolder, cache, "S", "1", "R", "U", created, message),
        0);
    // The service was given a pointer to a local object, so it is reset before that object goes
    // out of scope.
    SetMessageService(nullptr);
    EXPECT_EQ(message, "unchanged");
    EXPECT_TRUE(messages.last.startsWith("The length of local cache directory \""));
    EXPECT_EQ(messages.lastStyle, MessageBoxStyle::IconError);
    // None of the three refused opens may leave the cache bound to a file.
    EXPECT_TRUE(cache.GetCacheFilePath().isEmpty());
}

class CachedTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache.AddProject("$/", "A");
        cache.AddProject("$/A", "B");
        cache.AddProject("$/", "C");
        // The project info is a copy, so the new id reaches the cache only through SetProjectInfo.
        CCachedProjectInfo b = cache.GetProjectInfo("$/A/B");
        b.itemId = 12;
        cache.SetProjectInfo("$/A/B", b);
        CCachedFileInfo file;
        file.itemId = 33;
        file.SetCheckOutUsers("bob,Ann");
        file.SetCheckOutFolder("/w");
        cache.SetFileRecord("$/A/B", "f.txt", file);
        file.itemId = 34;
        // The space after the comma matters: the second entry is " ann", which does not equal
        // "ann".
        file.SetCheckOutUsers("bob, ann");
        cache.SetFileRecord("$/C", "g.txt", file);
        file.SetCheckOutUsers(QString());
        file.itemId = 35;
        cache.SetFileRecord("$/C", "free.txt", file);
    }
    CDirectoryCache cache;
    QString found;
};

TEST_F(CachedTreeTest, FindsPathsByItemId)
{
    EXPECT_EQ(CDirectoryCacheFunctions::FindProjectPathById("$/", 12, cache, found), 1);
    EXPECT_EQ(found, "$/A/B");
    EXPECT_EQ(CDirectoryCacheFunctions::FindFilePathById("$/", 34, cache, found), 1);
    EXPECT_EQ(found, "$/C/g.txt");
    // Id 0 finds nothing, although SetUp gave projects A and C no id of their own.
    EXPECT_EQ(CDirectoryCacheFunctions::FindProjectPathById("$/", 0, cache, found), 0);
    EXPECT_EQ(CDirectoryCacheFunctions::FindFilePathById("$/", 0, cache, found), 0);
    EXPECT_EQ(CDirectoryCacheFunctions::FindFilePathById("$/Nope", 33, cache, found), 0);
}

TEST_F(CachedTreeTest, CheckOutStateComparesEachUserExactlyButWithoutCase)
{
    struct Case
    {
        const char* path;
        const char* user;
        int out;
        int mine;
    };
    // In g.txt the file is checked out but not by "ann", as entries are compared whole, without
    // trimming. The last two cases differ in that free.txt has a record without users and "none"
    // has no record; both give 0 and 0.
    for (const Case& c : {Case {"$/A/B/f.txt", "ann", 1, 1}, Case {"$/A/B/f.txt", "BOB", 1, 1},
             Case {"$/C/g.txt", "ann", 1, 0}, Case {"$/C/free.txt", "ann", 0, 0},
             Case {"$/C/none", "ann", 0, 0}}) {
        int out = -1, mine = -1;
        CDirectoryCacheFunctions::GetCheckOutState(cache, c.path, c.user, out, mine);
        EXPECT_EQ(out, c.out) << c.path << " " << c.user;
        EXPECT_EQ(mine, c.mine) << c.path << " " << c.user;
    }
}

TEST(DirectoryCacheFunctionsTest, ApplyingARecursiveListingAddsParentsAndDropsWhatIsGone)
{
    CDirectoryCache cache;
    cache.AddProject("$/", "X");
    cache.AddProject("$/X", "Y");
    cache.AddProject("$/X/Y", "Old");
    cache.AddFile("$/X/Y", "old.txt");
    cache.AddFile("$/X/Y", "keep.txt");
    // The listing is a tree linked by indexes: entry 0 is Y, its files are the chain 1 to 2, and
    // its first subproject is 3.
    CServerItemInfoArray items(4);
    items[0].name = "Y";
    items[0].itemId = 5;
    items[0].firstFileIndex = 1;
    items[0].firstProjectIndex = 3;
    items[1].name = "KEEP.txt";
    items[1].itemId = 6;
    items[1].nextSiblingIndex = 2;
    items[2].name = "new.txt";
    items[2].itemId = 7;
    items[3].name = "Sub";
    items[3].itemId = 8;
    QString message;
    ASSERT_EQ(CDirectoryCacheFunctions::UpdateCacheFromItemList(items, "$/X/Y", cache, message), 1);
    EXPECT_EQ(message, "Completed");
    EXPECT_FALSE(cache.ProjectExists("$/X/Y/Old"));
    EXPECT_EQ(cache.FindFile("$/X/Y", "old.txt"), nullptr);
    // The listing says "KEEP.txt", yet the existing "keep.txt" receives id 6, so names match
    // without regard to case.
    EXPECT_EQ(cache.GetFile("$/X/Y", "keep.txt").itemId, 6u);
    EXPECT_EQ(cache.GetFileId("$/X/Y/new.txt"), 7u);
    EXPECT_EQ(cache.GetProjectId("$/X/Y/Sub"), 8u);
    EXPECT_EQ(cache.GetProjectId("$/X/Y"), 5u);

    CDirectoryCache empty;
    // The cache starts without P or Q, so the parents of the listed project have to be added on
    // the way.
    ASSERT_EQ(CDirectoryCacheFunctions::UpdateCacheFromItemList(items, "$/P/Q/Y", empty, message), 1);
    EXPECT_TRUE(empty.ProjectExists("$/P/Q/Y/Sub"));

    // Entry 2 now points back to entry 1, making the file chain 1, 2, 1 endless; the update must
    // return 0 instead of looping.
    items[2].nextSiblingIndex = 1;
    EXPECT_EQ(CDirectoryCacheFunctions::UpdateCacheFromItemList(items, "$/X/Y", cache, message), 0);

    // This cache is rooted at "$/Lib", so a chain can be made beneath that project but not beside
    // it.
    CDirectoryCache separate("$/Lib");
    EXPECT_EQ(CDirectoryCacheFunctions::EnsureProjectChain("$/Other/Z", separate), 0);
    EXPECT_EQ(CDirectoryCacheFunctions::EnsureProjectChain("$/Lib/Z", separate), 1);
}

} // namespace
