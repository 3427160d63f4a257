/*
 * Drives CDirectoryCache, a tree of projects, files and working folders addressed by paths such as
 * "$/A/B", and reads back what each change leaves behind. Most tests start from the small tree
 * built in SetUp, change it, then ask for the result under paths spelled in another letter case.
 * Tests that need a different start build a cache of their own. GoogleTest makes a new fixture
 * object for each test, so no change carries over to the next one. The split test at the end calls
 * only the static path helpers and needs no cache.
 */
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

class DirectoryCacheTest : public ::testing::Test
{
protected:
    // A parent has to be present before its child can be added, so "$/A" comes before "$/A/B".
    // "$/AB" begins with the same characters as "$/A" without lying below it: a remove or rename
    // that picked its subtree by bare text prefix would wrongly take it along.
    void SetUp() override
    {
        ASSERT_TRUE(cache.AddProject("$/", "A"));
        ASSERT_TRUE(cache.AddProject("$/A", "B"));
        ASSERT_TRUE(cache.AddProject("$/", "AB"));
    }

    CDirectoryCache cache;
};

TEST_F(DirectoryCacheTest, LooksProjectsUpWithoutRegardToCaseAndKeepsStoredNames)
{
    EXPECT_TRUE(cache.ProjectExists("$/A/b"));
    EXPECT_TRUE(cache.ProjectExists("$/a/B"));
    // Case is ignored in finding the record, not in storing it: asked for as "b", it still has the
    // name "B" it was added with.
    EXPECT_EQ(cache.GetProjectInfo("$/a/b").name, "B");
    EXPECT_FALSE(cache.AddProject("$/", "a"));
    CCachedProjectInfoArray children;
    ASSERT_TRUE(cache.GetSubProjectList("$/", &children));
    // The two are "A" and "AB". "$/A/B" is a grandchild and not listed, and the refused "a" has
    // added nothing.
    EXPECT_EQ(children.size(), 2u);
    EXPECT_FALSE(cache.AddProject("$/X", "C")) << "parent absent";
    EXPECT_FALSE(cache.AddProject("$/", "x/y")) << "a separator would reach another project's key";
    EXPECT_FALSE(cache.GetSubProjectList("$/", nullptr));
}

// Every letter A-Z is matched in both cases, stored in either: in a name of ASCII letters alone (the
// quick lower-casing) as in one that also holds a letter beyond ASCII.
TEST_F(DirectoryCacheTest, EveryLetterIsFoundInBothCases)
{
    for (const QString& tail : {QString(), QStringLiteral("\u00e9")}) {
        for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
            const QString upper = QStringLiteral("x") + QChar(letter) + tail;
            // The distance between the cases is 32, so 'A' (65) gives 'a' (97). The leading "x" is
            // the same in both names, which leaves the letter under test as their only difference.
            const QString lower = QStringLiteral("x") + QChar(letter + (u'a' - u'A')) + tail;
            SCOPED_TRACE(upper.toStdString());
            for (const auto& [stored, asked] : {std::pair {upper, lower}, std::pair {lower, upper}}) {
                // Each direction needs an empty cache: the pass before has stored the same name in
                // the other case, and AddProject would refuse this one.
                CDirectoryCache letters;
                ASSERT_TRUE(letters.AddProject("$/", stored));
                ASSERT_TRUE(letters.AddFile("$/" + stored, stored + ".txt"));
                EXPECT_TRUE(letters.ProjectExists("$/" + asked));
                EXPECT_FALSE(letters.AddProject("$/", asked)) << "the same name in the other case";
                EXPECT_NE(letters.FindFile("$/" + asked, asked + ".TXT"), nullptr);
                // Here project and file come as one path, so the split into the two has to work
                // with the other case as well.
                EXPECT_NE(letters.FindFileByPath("$/" + asked + "/" + asked + ".txt"), nullptr);
            }
        }
    }
}

TEST_F(DirectoryCacheTest, SortsSubProjectsByNameIgnoringCase)
{
    CDirectoryCache tree;
    // The names go in against their sorted order, so a list in order of insertion fails. A
    // comparison by character code fails too, as it puts "Beta" before "alpha".
    for (const char* name : {"gamma", "Beta", "alpha"})
        tree.AddProject("$/", name);
    tree.SetItemsRead("$/");
    // The list starts with one blank record. A size of 3 and not 4 afterwards shows that
    // GetSubProjectList empties the array first, unlike GetFileList, which appends.
    CCachedProjectInfoArray list {CCachedProjectInfo {}};
    int itemsRead = 0;
    ASSERT_TRUE(tree.GetSubProjectList("$/", &list, &itemsRead));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "alpha");
    EXPECT_EQ(list[1].name, "Beta");
    EXPECT_EQ(list[2].name, "gamma");
    EXPECT_EQ(itemsRead, 1);
}

TEST_F(DirectoryCacheTest, RemovingAProjectTakesItsSubtreeAndWorkingFolders)
{
    ASSERT_TRUE(cache.SetWorkingFolder("$/A", "/w/a"));
    ASSERT_TRUE(cache.SetWorkingFolder("$/A/B", "/w/b"));
    ASSERT_TRUE(cache.AddFile("$/A/B", "f.txt"));
    // The root cannot be removed, and the refusal has to leave the tree whole for the steps below.
    EXPECT_FALSE(cache.RemoveProject("$/"));
    EXPECT_TRUE(cache.RemoveProject("$/X")) << "absent child of a present parent";
    EXPECT_FALSE(cache.RemoveProject("$/X/Y")) << "absent parent";
    ASSERT_TRUE(cache.RemoveProject("$/a"));
    EXPECT_FALSE(cache.ProjectExists("$/A"));
    EXPECT_FALSE(cache.ProjectExists("$/A/B"));
    EXPECT_EQ(cache.FindFileByPath("$/A/B/f.txt"), nullptr);
    // Nothing is mapped on "$/", so once the folder of "$/A" is gone there is none to inherit and
    // the answer is empty.
    EXPECT_TRUE(cache.GetWorkingFolder("$/A").isEmpty());
    // A mapping that goes with its project is remembered as removed, for the project itself and
    // for each mapped project below it.
    EXPECT_TRUE(cache.IsRemovedWorkingFolder("$/a"));
    EXPECT_TRUE(cache.IsRemovedWorkingFolder("$/a/b"));
    EXPECT_TRUE(cache.ProjectExists("$/AB"));
}

TEST_F(DirectoryCacheTest, RenamingReKeysTheSubtreeAndItsWorkingFoldersButNotSiblings)
{
    ASSERT_TRUE(cache.SetWorkingFolder("$/A", "/w/a"));
    ASSERT_TRUE(cache.SetWorkingFolder("$/A/B", "/w/b"));
    ASSERT_TRUE(cache.SetWorkingFolder("$/AB", "/w/ab"));
    // The record is a copy, so editing it changes nothing in the cache until SetProjectInfo stores
    // it. The path still gives the old name; the differing name in the record makes the call a
    // rename, and "$/A/B" becomes "$/C/B".
    CCachedProjectInfo record = cache.GetProjectInfo("$/A");
    record.name = "C";
    record.itemId = 7;
    ASSERT_TRUE(cache.SetProjectInfo("$/A", record));
    EXPECT_FALSE(cache.ProjectExists("$/A"));
    EXPECT_FALSE(cache.ProjectExists("$/A/B"));
    EXPECT_TRUE(cache.ProjectExists("$/C/B"));
    EXPECT_EQ(cache.GetProjectId("$/c"), 7u);
    EXPECT_EQ(cache.GetWorkingFolder("$/c"), "/w/a");
    EXPECT_EQ(cache.GetWorkingFolder("$/c/b"), "/w/b");
    // The folders now answer under the new paths, while the old paths count as removed mappings,
    // just as after RemoveProject.
    EXPECT_TRUE(cache.IsRemovedWorkingFolder("$/a"));
    EXPECT_TRUE(cache.IsRemovedWorkingFolder("$/a/b"));
    EXPECT_EQ(cache.GetWorkingFolder("$/AB"), "/w/ab");
    EXPECT_TRUE(cache.ProjectExists("$/AB"));

    record = cache.GetProjectInfo("$/C");
    // "ab" equals the sibling "AB" once case is ignored. The refused call must leave "$/C" and its
    // subtree under their present keys.
    record.name = "ab";
    EXPECT_FALSE(cache.SetProjectInfo("$/C", record)) << "name taken by a sibling";
    EXPECT_TRUE(cache.ProjectExists("$/C/B"));
}

TEST_F(DirectoryCacheTest, WorkingFoldersAreInheritedBelowTheNearestMappedAncestor)
{
    EXPECT_TRUE(cache.GetWorkingFolder("$/A/B").isEmpty());
    // The slash at the end is not doubled when the rest of the path is added: "/src/" and "A/B"
    // give "/src/A/B".
    ASSERT_TRUE(cache.SetWorkingFolder("$/", "/src/"));
    EXPECT_EQ(cache.GetWorkingFolder("$/A/B"), "/src/A/B");
    // Blanks around the folder are trimmed. The nearest mapping wins, so "$/A/B" now takes
    // "/work/a" and only the rest "B", no longer "/src" and "A/B".
    ASSERT_TRUE(cache.SetWorkingFolder("$/A", "  /work/a  "));
    EXPECT_EQ(cache.GetWorkingFolder("$/A/B"), "/work/a/B");
    EXPECT_EQ(cache.GetWorkingFolder("$/a/b"), "/work/a/b") << "the rest is taken as passed in";
    // A folder of blanks alone trims to nothing and clears the mapping, after which "$/A/B"
    // inherits from "$/" again.
    ASSERT_TRUE(cache.SetWorkingFolder("$/A", "   "));
    EXPECT_EQ(cache.GetWorkingFolder("$/A/B"), "/src/A/B");
    EXPECT_FALSE(cache.SetWorkingFolder("$/Nope", "/x"));
    EXPECT_FALSE(cache.SetWorkingFolder("$/A", "/two\nlines")) << "the cache file keeps one folder per line";
    EXPECT_EQ(cache.GetWorkingFolder("$/A"), "/src/A");
    // "$/" is still mapped here, but a path without a separator has no parent to inherit from, so
    // the answer is empty.
    EXPECT_TRUE(cache.GetWorkingFolder("no-slash").isEmpty());
    EXPECT_TRUE(cache.GetWorkingFolder("").isEmpty());
}

TEST_F(DirectoryCacheTest, InheritedWorkingFolderNeverClimbsOutOfTheMappedFolder)
{
    ASSERT_TRUE(cache.SetWorkingFolder("$/", "/src"));
    // AddProject accepts the name ".."; it is the folder lookup that refuses it. Joined on, it
    // would give "/src/A/..", which a file system reads as "/src", and files of this project would
    // land among those of its ancestor.
    ASSERT_TRUE(cache.AddProject("$/A", ".."));
    EXPECT_TRUE(cache.GetWorkingFolder("$/A/..").isEmpty());
    // A backslash separates folders on Windows, so this single name could stand for two levels
    // there. It too can be stored but gets no inherited folder.
    ASSERT_TRUE(cache.AddProject("$/A", "x\\y"));
    EXPECT_TRUE(cache.GetWorkingFolder("$/A/x\\y").isEmpty());
}

TEST_F(DirectoryCacheTest, FileRecordsAreStoredAddedAndRenamed)
{
    ASSERT_TRUE(cache.AddFile("$/A", "x.txt"));
    EXPECT_FALSE(cache.AddFile("$/A", "X.TXT"));
    EXPECT_FALSE(cache.AddFile("$/Nope", "x.txt"));

    CCachedFileInfo record;
    record.name = "x.txt";
    record.itemId = 5;
    record.SetCheckOutMachine("HOST");
    ASSERT_TRUE(cache.SetFileRecordByPath("$/A/X.txt", record));
    EXPECT_EQ(cache.GetFileId("$/a/x.txt"), 5u);
    EXPECT_TRUE(cache.GetFileByPath("$/A/x.txt").CheckOutMachine().isEmpty())
        << "no check-out folder, so no check-out machine";

    // With an empty name in the record, the file takes its name from the argument, here "new.txt".
    record.name.clear();
    record.itemId = 9;
    ASSERT_TRUE(cache.SetFileRecord("$/A", "new.txt", record)) << "a missing file is added";
    EXPECT_EQ(cache.GetFile("$/A", "NEW.txt").name, "new.txt");
    EXPECT_EQ(cache.GetFile("$/A", "new.txt").itemId, 9u);
    EXPECT_FALSE(cache.SetFileRecord("$/Nope", "new.txt", record));

    // A name that differs from the one in the path renames the file: "x.txt" is gone afterwards
    // and "Y.txt" holds the record.
    record.name = "Y.txt";
    ASSERT_TRUE(cache.SetFileRecordByPath("$/A/x.txt", record));
    EXPECT_EQ(cache.FindFile("$/A", "x.txt"), nullptr);
    EXPECT_EQ(cache.GetFile("$/A", "y.txt").name, "Y.txt");
    record.name = "y.txt";
    EXPECT_FALSE(cache.SetFileRecordByPath("$/A/new.txt", record)) << "y.txt exists already";

    // One blank record plus "new.txt" and "Y.txt" make the 3 expected below.
    CCachedFileInfoArray files {CCachedFileInfo {}};
    ASSERT_TRUE(cache.GetFileList("$/A", &files));
    EXPECT_EQ(files.size(), 3u) << "appended, not emptied";
    EXPECT_TRUE(cache.RemoveFile("$/A", "y.txt"));
    // RemoveFile also reports success where the project is absent, whereas RemoveAllFiles reports
    // failure for it.
    EXPECT_TRUE(cache.RemoveFile("$/Nope", "y.txt"));
    EXPECT_TRUE(cache.RemoveAllFiles("$/A"));
    EXPECT_FALSE(cache.RemoveAllFiles("$/Nope"));
    // A file that is not found comes back as a blank record with id 0, so callers cannot tell it
    // from a stored file whose id is 0.
    EXPECT_EQ(cache.GetFileByPath("$/A/new.txt").itemId, 0u);
}

// The walk's list of a project's records follows every change of its files: each step is followed by
// a walk, which must give the names and contents GetFileList gives, in the same order.
TEST_F(DirectoryCacheTest, TheRecordsWalkedFollowEveryChangeOfTheFiles)
{
    // Gives "name:id" for each record reached through the pointers of FileRecords. A pointer left
    // over from before a change would show up as a wrong name, id or position.
    const auto walked = [&](const QString& project) {
        QStringList names;
        for (const CCachedFileInfo* file : cache.FileRecords(project))
            names << file->name + u':' + QString::number(file->itemId);
        return names;
    };
    // The result of GetFileList is ignored on purpose: for an absent project the array stays
    // empty, and the walk has to be empty as well.
    const auto listed = [&](const QString& project) {
        CCachedFileInfoArray files;
        cache.GetFileList(project, &files);
        QStringList names;
        for (const CCachedFileInfo& file : files)
            names << file.name + u':' + QString::number(file.itemId);
        return names;
    };
    const auto record = [](const QString& name, uint64_t id) {
        CCachedFileInfo file;
        file.name = name;
        file.itemId = id;
        return file;
    };
    // The steps run in this order on one cache, and later ones build on earlier ones: "rename to
    // the front" needs the "z.txt" added before it, and the steps after the project's rename use
    // "$/Q".
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"add", [&] { cache.AddFile("$/A", "m.txt"); }},
        {"add before", [&] { cache.AddFile("$/A", "B.txt"); }},
        {"add after", [&] { cache.SetFileRecord("$/A", "z.txt", record("z.txt", 3)); }},
        {"change contents", [&] { cache.SetFileRecord("$/A", "m.txt", record("", 7)); }},
        {"change through the address", [&] { cache.FindFile("$/A", "b.txt")->itemId = 8; }},
        {"rename to the front", [&] { cache.SetFileRecord("$/A", "z.txt", record("a.txt", 4)); }},
        {"remove", [&] { cache.RemoveFile("$/A", "m.txt"); }},
        {"remove a missing one", [&] { cache.RemoveFile("$/A", "gone.txt"); }},
        {"add to a sub-project", [&] { cache.AddFile("$/A/B", "c.txt"); }},
        {"rename the project",
            [&] {
                CCachedProjectInfo renamed;
                renamed.name = "Q";
                cache.SetProjectInfo("$/A", renamed);
            }},
        {"remove all", [&] { cache.RemoveAllFiles("$/Q"); }},
        {"add after removing all", [&] { cache.AddFile("$/Q", "n.txt"); }},
        {"remove the project", [&] { cache.RemoveProject("$/Q"); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        // All four paths are compared after each step, whether or not they exist at that point.
        // This also catches a list that lives on under "$/A" after the rename, or one that is
        // missing under "$/Q/B".
        for (const QString project : {"$/A", "$/Q", "$/Q/B", "$/A/B"})
            EXPECT_EQ(walked(project), listed(project)) << what << " " << project.toStdString();
    }
    // The comparison above would pass if both sides kept the same old names, so the walk of the
    // removed project is checked to be empty by itself.
    EXPECT_TRUE(cache.FileRecords("$/Q").empty());
}

TEST_F(DirectoryCacheTest, MarksAndResetAndSeparateRoots)
{
    EXPECT_TRUE(cache.SetCloaked("$/A"));
    EXPECT_EQ(cache.GetProjectInfo("$/A").cloaked, 1);
    EXPECT_TRUE(cache.ClearCloaked("$/A"));
    EXPECT_FALSE(cache.SetCloaked("$/Nope"));
    EXPECT_TRUE(cache.SetItemsRead("$/A"));
    EXPECT_EQ(cache.IsItemsRead("$/a"), 1);
    EXPECT_EQ(cache.IsItemsRead("$/Nope"), 0);
    // The current project and the working folder are set so that Reset has something to clear.
    // Afterwards the root alone remains and is the current project.
    cache.SetCurrentProject("$/A/B");
    cache.SetWorkingFolder("$/A", "/w");
    cache.Reset();
    EXPECT_EQ(cache.GetCurrentProject(), "$/");
    EXPECT_FALSE(cache.ProjectExists("$/A"));
    EXPECT_TRUE(cache.ProjectExists("$/"));
    EXPECT_TRUE(cache.GetWorkingFolders().empty());

    // A cache can have another root than "$/". The root exists without being added, and its name
    // is its whole path.
    CDirectoryCache separate("$/Lib");
    EXPECT_TRUE(separate.AddProject("$/Lib", "Src"));
    EXPECT_TRUE(separate.ProjectExists("$/lib/src"));
    EXPECT_EQ(separate.GetProjectInfo("$/Lib").name, "$/Lib");
}

TEST(DirectoryCacheSplitTest, SplitsAtTheLastSeparator)
{
    struct Case
    {
        const char* path;
        const char* parent;
        const char* name;
    };
    for (const Case& c :
        {Case {"$/A/B", "$/A", "B"}, Case {"$/A", "$/", "A"}, Case {"plain", "plain", "plain"}}) {
        QString parent, name;
        CDirectoryCache::SplitPath(c.path, parent, name);
        EXPECT_EQ(parent, c.parent) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
    // The root already ends in a separator, so none is added; otherwise the result would be
    // "$//A".
    EXPECT_EQ(CDirectoryCache::JoinPath("$/", "A"), "$/A");
    EXPECT_EQ(CDirectoryCache::JoinPath("$/A", "B"), "$/A/B");
}

} // namespace
