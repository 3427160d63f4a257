#pragma once

// The real main window for tests that drive the program as its user does: a frame with the program's
// Command Status dialog, scripted message boxes and file dialogs, recorded launches and help, and
// settings, keyring and data in a folder of its own, with the login commands installed. LogIn starts
// the loopback server and logs in through the Connect and Select Repository dialogs.
//
//   class CheckOutRoadTest : public MainFrameRoadFixture
//   {
//   protected:
//       void SetUp() override
//       {
//           MainFrameRoadFixture::SetUp();
//           InstallFileListView(*m_frame); // the panes and commands the test drives
//       }
//   };
//   TEST_F(CheckOutRoadTest, ...) { LogIn(); m_frame->ExecuteCommand(CommandId::CheckOut); ... }
//
// TearDown destroys the frame; what a test built on it goes with the test object afterwards. What
// must go before the frame, a test resets in its own TearDown before calling this one's.

#include "platform/registry_store.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/server/test_server_fixture.h"
#include "tests/workspace/fake_secret_store.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

class CClientOptions;
class CDirectoryCache;
class CLoginCommands;
class CMainFrame;

class MainFrameRoadFixture : public TestServerFixture
{
protected:
    MainFrameRoadFixture();
    ~MainFrameRoadFixture() override;

    void SetUp() override;
    void TearDown() override;

    // Starts the plain loopback server on the sample repository, where every user's password has 30
    // days left and prepare (when given) has made its changes, then logs in as admin/admin through the
    // Connect and Select Repository dialogs. The message boxes shown on the way are forgotten.
    void LogIn(const std::function<void(testserver::Repository&)>& prepare = {});
    // Loads the client options from the test's settings, changes them and saves them.
    void SetOptions(const std::function<void(CClientOptions&)>& change);
    CDirectoryCache& Cache();

    QTemporaryDir m_home;
    CRegistryStore m_hive {m_home.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    dialogdriving::ScriptedMessages m_messages;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    dialogdriving::RecordingHelp m_help;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CLoginCommands> m_login;
};
