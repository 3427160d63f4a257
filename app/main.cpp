#include "commands/delta_transfer_command.h"
#include "commands/explore_working_folder_command.h"
#include "commands/export_file_list_command.h"
#include "commands/invert_selection_command.h"
#include "commands/item_commands.h"
#include "commands/merge_branches_command.h"
#include "commands/structure_commands.h"
#include "commands/web_deploy_command.h"
#include "dialogs/compare/options_command.h"
#include "dialogs/compare/properties_command.h"
#include "dialogs/compare/show_differences_command.h"
#include "dialogs/history/history_command_handlers.h"
#include "dialogs/history/program_history_windows.h"
#include "dialogs/history/program_label_workers.h"
#include "dialogs/history/search_command_handlers.h"
#include "dialogs/operation/command_status_dialog.h"
#include "dialogs/operation/deploy_dialogs.h"
#include "dialogs/operation/item_command_dialogs.h"
#include "dialogs/operation/login_commands.h"
#include "dialogs/operation/merge_branches_dialog.h"
#include "dialogs/operation/pending_command_handlers.h"
#include "dialogs/operation/pending_commands.h"
#include "dialogs/operation/set_working_folder_command.h"
#include "dialogs/operation/structure_command_dialogs.h"
#include "foundation/help_service.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/help_pages_service.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/project_tree_pane_setup.h"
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
        : m_help(CHelpPagesService::InstalledHelpFolder(), m_launcher, [](const QString& text, int kind) {
            if (CMainFrame* frame = CMainFrame::Instance())
                frame->WriteOutputLine(text, kind);
        })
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
    CLoginCommands loginCommands(*frame);
    loginCommands.Install();
    COptionsCommand optionsCommand(*frame);
    optionsCommand.Install();
    CPropertiesCommand propertiesCommand(*frame);
    propertiesCommand.Install();
    InstallFileListView(*frame);
    InstallProjectTreeView(*frame);
    CItemCommandDialogs itemDialogs(*frame);
    CItemCommands itemCommands(*frame, itemDialogs);
    itemCommands.Install();
    InstallPendingAndAddDialogs(*frame, &itemCommands.Workers());
    InstallPendingCommandHandlers(*frame);
    CHistoryCommandHandlers historyCommands(*frame, itemCommands);
    historyCommands.Install();
    CShowDifferencesCommand showDifferences(*frame, itemCommands.Workers(), itemDialogs);
    showDifferences.Install();
    showDifferences.SetHistoryCommands(&historyCommands.History());
    CStructureCommandDialogs structureDialogs(*frame);
    CStructureCommands structureCommands(*frame, structureDialogs, itemCommands, itemCommands.EnableStates());
    structureCommands.Install();
    CSearchCommandHandlers searchCommands(*frame, itemCommands, historyCommands.History(),
        showDifferences.Workers(), structureCommands.Viewer());
    searchCommands.Install();
    CProgramLabelWorkers labelWorkers(*frame, itemCommands, showDifferences, structureCommands.Viewer());
    ConnectHistoryWindows(historyCommands.ItemWorkers(), showDifferences, structureCommands.Viewer());
    structureCommands.ConnectEditFile(itemCommands.Workers());
    historyCommands.ItemWorkers().SetBranchWorkers(&structureCommands.Branches());
    labelWorkers.SetBranchWorkers(structureCommands.Branches());
    CMergeBranchesDialogRunner mergeBranchesDialog;
    CMergeBranchesCommand mergeBranches(*frame, mergeBranchesDialog, itemDialogs, itemCommands);
    mergeBranches.Install();
    CExploreWorkingFolderCommand exploreWorkingFolder(*frame);
    exploreWorkingFolder.Install();
    CDeltaTransferCommand deltaTransfer(*frame);
    deltaTransfer.Install();
    CInvertSelectionCommand invertSelection(*frame);
    invertSelection.Install();
    CExportFileListCommand exportFileList(*frame);
    exportFileList.Install();
    CSetWorkingFolderCommand setWorkingFolder(*frame);
    setWorkingFolder.Install();
    CDeployDialogs deployDialogs(*frame);
    CWebDeployCommand webDeploy(*frame, deployDialogs);
    webDeploy.Install();
    itemCommands.Workers().SetDeployCheckedInFiles(
        [&webDeploy](const COperationResultArray& results, QWidget* parent) {
            webDeploy.Worker().DeployCheckedInFiles(results, parent);
        });
    searchCommands.SetDeployFiles([&webDeploy](const QStringList& paths, QWidget* parent) {
        webDeploy.Worker().DeployFiles(paths, parent);
    });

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
