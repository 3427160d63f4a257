// The working-folder helpers every command shares: the local folder of an item that may have moved,
// the nearest cached project, the working-folder question and local folder creation.
#include "commands/item_local_folders.h"
#include "commands/working_folder_check.h"
#include "foundation/message_service.h"
#include "tests/commands/item_command_fakes.h"
#include "workspace/directory_cache.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace {

using itemfakes::ScriptedBoxes;

// $/P (id 5, working folder "/w/p/") holding a.txt (id 11); $/Q (working folder "/"); $/R without one.
class WorkingFolderHelpersTest : public ::testing::Test
{
protected:
    // P's record is read, given its id and written back whole, so its other fields stay as
    // AddProject left them; a.txt gets its id the same way.
    void SetUp() override
    {
        // The service keeps a pointer to a fixture member, so TearDown must clear it before
        // m_boxes is destroyed.
        SetMessageService(&m_boxes);
        for (const char* name : {"P", "Q", "R"})
            m_cache.AddProject(QStringLiteral("$/"), QString::fromLatin1(name));
        CCachedProjectInfo p = m_cache.GetProjectInfo(QStringLiteral("$/P"));
        p.itemId = 5;
        m_cache.SetProjectInfo(QStringLiteral("$/P"), p);
        m_cache.AddFile(QStringLiteral("$/P"), QStringLiteral("a.txt"));
        CCachedFileInfo a = m_cache.GetFileByPath(QStringLiteral("$/P/a.txt"));
        a.itemId = 11;
        m_cache.SetFileRecordByPath(QStringLiteral("$/P/a.txt"), a);
        // The slash at the end matters: joining "gone/deeper" to it must not give
        // "/w/p//gone/deeper".
        m_cache.SetWorkingFolder(QStringLiteral("$/P"), QStringLiteral("/w/p/"));
        m_cache.SetWorkingFolder(QStringLiteral("$/Q"), QStringLiteral("/"));
    }
    void TearDown() override { SetMessageService(nullptr); }

    CDirectoryCache m_cache;
    ScriptedBoxes m_boxes;
};

TEST_F(WorkingFolderHelpersTest, ItemLocalFolderByIdOrUnderTheNearestCachedProject)
{
    // Ids 11 and 5 are cached, so the outdated path beside them is ignored. Id 999 is unknown,
    // which forces the search by path: for "$/P/gone/deeper/x.txt" the nearest cached project is
    // "$/P", and "gone/deeper" is added to its folder.
    const struct
    {
        const char* path;
        uint64_t id;
        bool isFile;
        // For a file this is the folder that holds it, for a project the project's own folder,
        // which is why "$/P/Gone" keeps its last part and "$/P/x.txt" does not.
        const char* folder;
    } cases[] = {
        {"$/Old/a.txt", 11, true, "/w/p/"}, // found by id where it is now
        {"$/Old/P", 5, false, "/w/p/"},
        {"$/P/gone/deeper/x.txt", 999, true, "/w/p/gone/deeper"},
        {"$/P/Gone", 999, false, "/w/p/Gone"},
        {"$/P/x.txt", 999, true, "/w/p/"}, // nothing below the anchor: its folder with one "/"
        {"$/Q/x.txt", 999, true, "/"}, // under a working folder of "/"
        {"$/Q/d/x.txt", 999, true, "/d"},
    };
    // Stands in for the working-folder question and lets the lookup go on.
    const WorkingFolderGuard haveOne = [](const QString&) { return true; };
    for (const auto& c : cases) {
        QString folder;
        EXPECT_TRUE(
            ResolveItemLocalFolder(m_cache, QString::fromLatin1(c.path), c.id, c.isFile, haveOne, folder))
            << c.path;
        EXPECT_EQ(folder, QString::fromLatin1(c.folder)) << c.path;
    }
    QString folder;
    // A guard that answers false makes the whole lookup fail, here for the project without a
    // working folder.
    EXPECT_FALSE(ResolveItemLocalFolder(
        m_cache, QStringLiteral("$/R/x.txt"), 999, true, [](const QString&) { return false; }, folder));

    // The search drops one part at a time: "$/P/none" is not cached, "$/P" is. It ends at "$/",
    // which is also the answer for a path that does not start there.
    EXPECT_EQ(FindNearestCachedProject(m_cache, QStringLiteral("$/P/none/x")), QStringLiteral("$/P"));
    EXPECT_EQ(FindNearestCachedProject(m_cache, QStringLiteral("$/none")), QStringLiteral("$/"));
    EXPECT_EQ(FindNearestCachedProject(m_cache, QStringLiteral("P")), QStringLiteral("$/"));
}

TEST_F(WorkingFolderHelpersTest, AMissingWorkingFolderIsAskedForAndLocalFoldersAreCreated)
{
    QStringList shown;
    // Records the project it is called for but leaves the cache unchanged, like a dialog closed
    // without a choice.
    const SetWorkingFolderDialog setNothing = [&](const QString& project, QWidget*) { shown << project; };
    const QString project = QStringLiteral("$/R");

    // Cancel ends the check before the dialog is opened.
    m_boxes.answers = {MessageBoxResult::Cancel};
    EXPECT_FALSE(EnsureWorkingFolder(m_cache, project, setNothing, nullptr));
    EXPECT_TRUE(shown.isEmpty());
    // Ok alone is not enough: the result depends on whether the project has a working folder after
    // the dialog returns.
    m_boxes.answers = {MessageBoxResult::Ok};
    EXPECT_FALSE(EnsureWorkingFolder(m_cache, project, setNothing, nullptr)) << "the dialog set none";
    EXPECT_EQ(shown, QStringList {project});
    m_boxes.answers = {MessageBoxResult::Ok};
    EXPECT_TRUE(EnsureWorkingFolder(
        m_cache, project,
        [&](const QString& p, QWidget*) { m_cache.SetWorkingFolder(p, QStringLiteral("/w/r")); }, nullptr));
    // One question for each of the three calls so far.
    EXPECT_EQ(m_boxes.texts.size(), 3);
    EXPECT_TRUE(EnsureWorkingFolder(m_cache, project, setNothing, nullptr));
    EXPECT_EQ(m_boxes.texts.size(), 3) << "no question once it has one";

    QTemporaryDir dir;
    QStringList lines;
    const auto output = [&](const QString& text, int) { lines << text; };
    // Taken as a file, a bare name has no folder part to create, so the call fails and writes one
    // line.
    EXPECT_FALSE(CreateLocalFolder(QStringLiteral("bare.txt"), true, output));
    EXPECT_EQ(lines, QStringList {QStringLiteral("Error creating local folder bare.txt")});
    // With true the last part is a file name and the folders above it are made; with false, as for
    // "own" below, the path itself becomes a folder.
    EXPECT_TRUE(CreateLocalFolder(dir.filePath("made/deep/file.txt"), true, output));
    EXPECT_TRUE(QFileInfo(dir.filePath("made/deep")).isDir());
    EXPECT_TRUE(CreateLocalFolder(dir.filePath("own"), false, output));
    EXPECT_TRUE(QFileInfo(dir.filePath("own")).isDir());
    // Still the one line from the failure: creating folders writes nothing.
    EXPECT_EQ(lines.size(), 1);
}

} // namespace
