/*
 * Checks the path helpers of CGlobalFunctions: splitting, joining and comparing server paths
 * rooted at "$/", joining and recognising local ones, and finding the program's and the user's
 * folders. Most cases are plain string work. The last test steers the base folders through XDG
 * environment variables, which hold for the whole process, so it unsets them when done.
 */
#include "foundation/global_functions.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

namespace {

TEST(RepositoryPathsTest, SplitsServerPaths)
{
    struct Case
    {
        const char* path;
        const char* parent;
        const char* name;
    };
    // The root is its own parent and its own name, and a path without a slash counts as lying in
    // the root. A trailing slash leaves no name after it, so the name is given as "$/" and the
    // parent is the path without that slash.
    const Case cases[] = {
        {"$/A/B", "$/A", "B"},
        {"$/A", "$/", "A"},
        {"$/", "$/", "$/"},
        {"plain", "$/", "plain"},
        {"$/A/B/", "$/A/B", "$/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGlobalFunctions::GetParentPath(c.path), c.parent) << c.path;
        EXPECT_EQ(CGlobalFunctions::GetItemName(c.path), c.name) << c.path;
    }
}

TEST(RepositoryPathsTest, JoinsServerPathsWithoutDoubleSlashAtTheRoot)
{
    // The root already ends in a slash and gets no second one; any deeper folder needs the
    // separator added.
    EXPECT_EQ(CGlobalFunctions::JoinServerPath("$/", "A"), "$/A");
    EXPECT_EQ(CGlobalFunctions::JoinServerPath("$/A", "B"), "$/A/B");
    EXPECT_EQ(CGlobalFunctions::JoinServerPath("$/A/B", "c.txt"), "$/A/B/c.txt");
    // Server paths are compared without regard to case.
    EXPECT_TRUE(CGlobalFunctions::IsSameServerPath("$/Proj/File.TXT", "$/proj/file.txt"));
    EXPECT_FALSE(CGlobalFunctions::IsSameServerPath("$/Proj/a", "$/Proj/b"));
}

TEST(RepositoryPathsTest, JoinsAndRecognisesLocalPaths)
{
    EXPECT_EQ(CGlobalFunctions::JoinLocalPath("/", "etc"), "/etc");
    EXPECT_EQ(CGlobalFunctions::JoinLocalPath("/home/u/", "f"), "/home/u/f");
    EXPECT_EQ(CGlobalFunctions::JoinLocalPath("/home/u", "f"), "/home/u/f");
    EXPECT_EQ(CGlobalFunctions::IsAbsoluteLocalPath("/"), 1);
    EXPECT_EQ(CGlobalFunctions::IsAbsoluteLocalPath("/home/u"), 1);
    EXPECT_EQ(CGlobalFunctions::IsAbsoluteLocalPath("home/u"), 0);
    EXPECT_EQ(CGlobalFunctions::IsAbsoluteLocalPath(""), 0);
}

TEST(RepositoryPathsTest, FindsTheRunningProgram)
{
    QString folder, name;
    CGlobalFunctions::GetProgramFolder(folder, name);
    EXPECT_TRUE(folder.startsWith(u'/'));
    // This is the name of the test executable itself, so renaming that target means changing it
    // here.
    EXPECT_EQ(name, "foundation_tests");
}

TEST(RepositoryPathsTest, PlacesTheProductFoldersUnderTheUsersBaseFolders)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Each variable points to a different subfolder, so a helper that looks at the wrong one gives
    // a visibly wrong path.
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QString folder;
    ASSERT_EQ(CGlobalFunctions::GetAppDataFolder(folder), 1);
    EXPECT_EQ(folder, home.path() + "/data");
    ASSERT_EQ(CGlobalFunctions::GetProductFolder(folder), 1);
    EXPECT_EQ(folder, home.path() + "/data/Vortelian/Brimvault Keystead");
    ASSERT_EQ(CGlobalFunctions::GetConfigFolder(folder), 1);
    EXPECT_EQ(folder, home.path() + "/config/Vortelian/Brimvault Keystead");
    ASSERT_EQ(CGlobalFunctions::GetDefaultTempFolder(folder), 1);
    EXPECT_EQ(folder, home.path() + "/cache/Vortelian/Brimvault Keystead/temp");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace
