#pragma once

#include "commands/delta_transfer_command.h"
#include "commands/explore_working_folder_command.h"
#include "commands/export_file_list_command.h"
#include "commands/invert_selection_command.h"
#include "commands/item_commands.h"
#include "commands/merge_branches_command.h"
#include "commands/structure_commands.h"
#include "commands/web_deploy_command.h"
#include "dialogs/deploy/deploy_dialogs.h"
#include "dialogs/differences/show_differences_command.h"
#include "dialogs/history/history_command_handlers.h"
#include "dialogs/items/item_command_dialogs.h"
#include "dialogs/labels/program_label_workers.h"
#include "dialogs/login/login_commands.h"
#include "dialogs/options/options_command.h"
#include "dialogs/properties/properties_command.h"
#include "dialogs/search/search_command_handlers.h"
#include "dialogs/structure/merge_branches_dialog.h"
#include "dialogs/structure/structure_command_dialogs.h"
#include "dialogs/working_folder/set_working_folder_command.h"

class CMainFrame;
class CRegistryStore;

// Every command of the program over one main window: builds the command objects with their dialogs,
// installs them in the frame and connects the ones that call on each other (history windows, Edit
// File, branching from the history and label windows, Web Deploy after a check-in or from a search).
// The program and the whole-client test both wire the main window through this one class.
//
// User-interface thread. The frame must live while the user can run a command; when the program ends,
// the owner destroys the frame first and this object after it.
class CProgramCommands
{
public:
    // machineHive: where Options registers the source-control provider.
    CProgramCommands(CMainFrame& frame, CRegistryStore& machineHive);
    explicit CProgramCommands(CMainFrame& frame);
    CProgramCommands(const CProgramCommands&) = delete;
    CProgramCommands& operator=(const CProgramCommands&) = delete;

private:
    void ConnectWebDeploy();

    CLoginCommands m_login;
    COptionsCommand m_options;
    CPropertiesCommand m_properties;
    CItemCommandDialogs m_itemDialogs;
    CItemCommands m_items;
    CHistoryCommandHandlers m_history;
    CShowDifferencesCommand m_showDifferences;
    CStructureCommandDialogs m_structureDialogs;
    CStructureCommands m_structure;
    CSearchCommandHandlers m_search;
    CProgramLabelWorkers m_labels;
    CMergeBranchesDialogRunner m_mergeBranchesDialog;
    CMergeBranchesCommand m_mergeBranches;
    CExploreWorkingFolderCommand m_explore;
    CDeltaTransferCommand m_deltaTransfer;
    CInvertSelectionCommand m_invertSelection;
    CExportFileListCommand m_exportFileList;
    CSetWorkingFolderCommand m_setWorkingFolder;
    CDeployDialogs m_deployDialogs;
    CWebDeployCommand m_webDeploy;
};
