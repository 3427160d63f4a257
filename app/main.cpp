#include "dialogs/program/program_commands.h"
#include "dialogs/progress/command_status_dialog.h"
#include "foundation/help_service.h"
#include "foundation/message_service.h"
#include "mainwindow/help_pages_service.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/qt_ui_services.h"
#include "operations/interactive_session.h"
#include "platform/app_folders.h"
#include "resources/command_ids.h"
#include "resources/icon_resources.h"

#include <QApplication>
#include <QIcon>

#include <memory>

namespace {

// The program's services, installed for the whole run and removed again before they go.
class CProgramServices
{
public:
    CProgramServices()
    {
        SetMessageService(&m_messages);
        SetHelpService(&m_help);
    }
    ~CProgramServices()
    {
        SetHelpService(nullptr);
        SetMessageService(nullptr);
    }
    CProgramServices(const CProgramServices&) = delete;
    CProgramServices& operator=(const CProgramServices&) = delete;

    CUiServices Services() { return {&m_messages, &m_fileDialogs, &m_launcher, &m_keyboard, &m_help}; }

private:
    CQtMessageService m_messages;
    CQtFileDialogs m_fileDialogs;
    CQtLauncher m_launcher;
    CQtKeyboardState m_keyboard;
    CHelpPagesService m_help;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InitAppIdentity();
    QApplication::setWindowIcon(QIcon(IconResourcePath(IconId::Application)));

    CProgramServices services;
    CMainFrameSetup setup;
    setup.statusViews = CDialogCommandStatus::Factory();
    setup.services = services.Services();
    auto frame = std::make_unique<CMainFrame>(std::move(setup));
    CProgramCommands commands(*frame);

    // The session starts not logged in; the login road runs before the first event is handled, and
    // whatever it ends with, the window stays open.
    frame->ShowSessionNotStarted();
    frame->ShowAtStart();
    frame->ExecuteCommand(CommandId::Login);

    const int result = QApplication::exec();
    frame->GetSession().SetPrompter(nullptr);
    frame.reset();
    return result;
}
