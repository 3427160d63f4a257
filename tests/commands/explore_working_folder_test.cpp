// Explore Working Folder: enabled only for a cached current project whose working folder exists on
// disk, and it hands that folder to the launcher.
#include "commands/explore_working_folder_command.h"
#include "resources/command_ids.h"
#include "tests/commands/frame_command_fixture.h"
#include "workspace/directory_cache.h"

#include <QDir>

namespace {

// Builds the tree $/P/S and makes S current, so the tests can give a working folder to P alone and
// see the command resolve it for the child.
class ExploreWorkingFolderTest : public FrameCommandTest
{
protected:
    void SetUp() override
    {
        FrameCommandTest::SetUp();
        m_command = std::make_unique<CExploreWorkingFolderCommand>(*m_frame);
        m_command->Install();
        CDirectoryCache& cache = Cache();
        cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        cache.AddProject(QStringLiteral("$/P"), QStringLiteral("S"));
        cache.SetCurrentProject(QStringLiteral("$/P/S"));
    }

    // Reaches the cache inside the frame's own session, which is the one the command consults, so
    // changes made here show at the next Enabled().
    CDirectoryCache& Cache() { return m_frame->GetSession().GetDirectoryCache(); }
    bool Enabled() { return m_frame->IsCommandEnabled(CommandId::ExploreWorkingFolder); }

    std::unique_ptr<CExploreWorkingFolderCommand> m_command;
};

TEST_F(ExploreWorkingFolderTest, EnabledOnlyForAnExistingFolder)
{
    EXPECT_FALSE(Enabled()); // no working folder
    // Only $/P gets a folder. The current project $/P/S takes its own from it by adding its name,
    // which gives work/S.
    Cache().SetWorkingFolder(QStringLiteral("$/P"), m_folder.filePath("work"));
    EXPECT_FALSE(Enabled()); // set, but not on disk
    // mkpath creates work and work/S together, and the command has to turn on without any change
    // to the cache.
    ASSERT_TRUE(QDir().mkpath(m_folder.filePath("work/S")));
    EXPECT_TRUE(Enabled()); // inherited from $/P
    m_frame->SetLoggedIn(false);
    EXPECT_FALSE(Enabled());
    // Logged in again first, so that the project missing from the cache is the only reason left
    // for the command to be off.
    m_frame->SetLoggedIn(true);
    Cache().SetCurrentProject(QStringLiteral("$/Gone"));
    EXPECT_FALSE(Enabled());
}

TEST_F(ExploreWorkingFolderTest, OpensTheFolderThroughTheLauncher)
{
    ASSERT_TRUE(QDir().mkpath(m_folder.filePath("work/S")));
    Cache().SetWorkingFolder(QStringLiteral("$/P"), m_folder.filePath("work"));
    m_frame->ExecuteCommand(CommandId::ExploreWorkingFolder);
    ASSERT_EQ(m_launcher.opened.size(), 1u);
    // The launcher must get work/S, the folder of the current project, and not the work folder
    // that was set on its parent.
    EXPECT_EQ(m_launcher.opened.front().toLocalFile(), m_folder.filePath("work/S"));
}

} // namespace
