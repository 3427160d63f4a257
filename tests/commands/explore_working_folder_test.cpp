// Explore Working Folder: enabled only for a cached current project whose working folder exists on
// disk, and it hands that folder to the launcher.
#include "commands/explore_working_folder_command.h"
#include "mainwindow/help_pages_service.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "platform/registry_store.h"
#include "resources/command_ids.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/directory_cache.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ExploreWorkingFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        CMainFrameSetup setup;
        setup.services = {nullptr, &m_fileDialogs, &m_launcher, &m_keyboard, &m_help};
        setup.userHive = &m_hive;
        setup.secrets = &m_secrets;
        m_frame = std::make_unique<CMainFrame>(std::move(setup));
        m_command = std::make_unique<CExploreWorkingFolderCommand>(*m_frame);
        m_command->Install();
        CDirectoryCache& cache = Cache();
        cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        cache.AddProject(QStringLiteral("$/P"), QStringLiteral("S"));
        cache.SetCurrentProject(QStringLiteral("$/P/S"));
        m_frame->SetLoggedIn(true);
    }

    CDirectoryCache& Cache() { return m_frame->GetSession().GetDirectoryCache(); }
    bool Enabled() { return m_frame->IsCommandEnabled(CommandId::ExploreWorkingFolder); }

    QTemporaryDir m_folder;
    CRegistryStore m_hive {m_folder.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    CHelpPagesService m_help {QString(), m_launcher, [](const QString&, int) {}};
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CExploreWorkingFolderCommand> m_command;
};

TEST_F(ExploreWorkingFolderTest, EnabledOnlyForAnExistingFolder)
{
    EXPECT_FALSE(Enabled()); // no working folder
    Cache().SetWorkingFolder(QStringLiteral("$/P"), m_folder.filePath("work"));
    EXPECT_FALSE(Enabled()); // set, but not on disk
    ASSERT_TRUE(QDir().mkpath(m_folder.filePath("work/S")));
    EXPECT_TRUE(Enabled()); // inherited from $/P
    m_frame->SetLoggedIn(false);
    EXPECT_FALSE(Enabled());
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
    EXPECT_EQ(m_launcher.opened.front().toLocalFile(), m_folder.filePath("work/S"));
}

} // namespace
