#pragma once

#include "mainwindow/help_pages_service.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "platform/registry_store.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/workspace/fake_secret_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A real main window over a private user hive and a recording launcher, for the tests of commands
// that the frame runs; logged in from the start.
class FrameCommandTest : public ::testing::Test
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
        m_frame->SetLoggedIn(true);
    }

    QTemporaryDir m_folder;
    CRegistryStore m_hive {m_folder.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    CHelpPagesService m_help;
    std::unique_ptr<CMainFrame> m_frame;
};
