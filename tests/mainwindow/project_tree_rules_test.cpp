/*
 * Checks the rules behind the project tree's context menu and its drag and drop, without creating
 * a tree widget. For the menu, a current project is set in a directory cache, a state is read from
 * that cache, and the state decides whether a command id is enabled. For drops, real temporary
 * files and folders go through CollectDroppedPaths with scripted dialogs, and the resulting plan,
 * the output lines and the number of questions are compared.
 */
#include "mainwindow/project_tree_drop.h"
#include "mainwindow/project_tree_menu.h"
#include "workspace/directory_cache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

TEST(ProjectTreeMenuTest, EnableRulesFollowLoginRootCacheAndWebProjects)
{
    CDirectoryCache cache(QStringLiteral("$/"));
    cache.AddProject("$/", "web");
    cache.AddProject("$/web", "inner");
    cache.AddProject("$/", "plain");
    // The flag is changed on a local object, so it has no effect until SetProjectInfo stores it
    // back.
    CCachedProjectInfo web = cache.GetProjectInfo("$/web");
    web.webProjectFlag = 1;
    cache.SetProjectInfo("$/web", web);

    // The cases share one cache, so each sets its own current project just before the state is
    // read.
    auto state = [&](const char* current, bool loggedIn = true) {
        cache.SetCurrentProject(QString::fromLatin1(current));
        return ReadProjectTreeMenuState(&cache, loggedIn);
    };
    // The project "$/web/inner" has no web flag of its own, yet 33038 is enabled there because its
    // parent has one. "$/web/gone" was never added to the cache, so the same parent does not help
    // it.
    const struct
    {
        const char* current;
        bool loggedIn;
        int id;
        bool enabled;
    } cases[] = {
        {"$/plain", true, 32804, true},
        {"$/plain", false, 32804, false},
        {"$/plain", false, 32971, true},
        {"$/plain", false, 33073, true},
        {"$/", true, 32815, false},
        {"$/", true, 32816, false},
        {"$/plain", true, 32816, true},
        {"$/web/inner", true, 33038, true},
        {"$/web", true, 33038, true},
        {"$/plain", true, 33038, false},
        {"$/web/gone", true, 33038, false},
        {"$/web/gone", true, 32814, false},
        {"$/plain", true, 32814, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsProjectTreeMenuItemEnabled(c.id, state(c.current, c.loggedIn)), c.enabled)
            << c.current << " " << c.id;
}

TEST(ProjectTreeDropTest, DialogsAskOnceAndTheLastAnswerDecidesTheFileType)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("one");
    QDir(folder.path()).mkdir("two");
    QFile(folder.filePath("a.txt")).open(QIODevice::WriteOnly);
    int folderAsks = 0;
    int fileAsks = 0;
    CDropDialogs dialogs;
    // The folder answer ends in 0 and the file answer in 1. The file is dropped after the first
    // folder, so a fileType of 1 in the plan must come from the later answer.
    dialogs.askFolder = [&](const QString&, const QString&) {
        ++folderAsks;
        return std::optional<CAddFolderAnswer>({"folders", true, 0});
    };
    dialogs.askFile = [&](const QString&, const QString&) {
        ++fileAsks;
        return std::optional<CAddFileAnswer>({"files", 1});
    };
    QStringList output;
    // Folder "two" comes after the file and still raises no second question; "none" was never
    // created on disk.
    const CDropPlan plan = CollectDroppedPaths("$/p",
        {folder.filePath("one"), "/", folder.filePath("a.txt"), folder.filePath("two"),
            folder.filePath("none")},
        dialogs, [&](const QString& text, int) { output << text; });
    EXPECT_EQ(folderAsks, 1);
    EXPECT_EQ(fileAsks, 1);
    EXPECT_EQ(plan.folders, QStringList({folder.filePath("one"), folder.filePath("two")}));
    EXPECT_EQ(plan.files, QStringList({folder.filePath("a.txt")}));
    EXPECT_EQ(plan.fileType, 1);
    EXPECT_TRUE(plan.recursive);
    EXPECT_EQ(output,
        QStringList({"You can not add the root folder: /",
            "The length of path \"" + folder.filePath("none") + "\" is too long."}))
        << "a path whose attributes cannot be read is refused with its line, the others go on";
    output.clear();
    // The name alone has PATH_MAX characters, so with the folder in front the path is over the
    // system's limit.
    const QString tooLong = folder.filePath(QString(PATH_MAX, QLatin1Char('x')));
    const CDropPlan longPath = CollectDroppedPaths("$/p", {tooLong, folder.filePath("a.txt")}, dialogs,
        [&](const QString& text, int) { output << text; });
    EXPECT_EQ(longPath.files, QStringList({folder.filePath("a.txt")}));
    EXPECT_EQ(output, QStringList({"The length of path \"" + tooLong + "\" is too long."}));

    // An empty optional stands for a cancelled dialog. Folder "one", accepted before it, stays in
    // the plan, while the file and the folder after it are left out.
    dialogs.askFile = [](const QString&, const QString&) { return std::optional<CAddFileAnswer>(); };
    const CDropPlan cancelled = CollectDroppedPaths("$/p",
        {folder.filePath("one"), folder.filePath("a.txt"), folder.filePath("two")}, dialogs,
        [](auto, auto) {});
    EXPECT_EQ(cancelled.folders, QStringList({folder.filePath("one")}));
    EXPECT_TRUE(cancelled.files.isEmpty());
}
