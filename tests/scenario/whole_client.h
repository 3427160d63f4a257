#pragma once

// The program as app/main.cpp puts it together: the main window with every command installed, over a
// settings folder, a keyring and user-interface services the test hands in. A test builds it, drives it
// through the frame's commands and the dialogs' "c<id>" controls, closes it and builds it again on the
// same settings to see what a second start finds.

#include "commands/delta_transfer_command.h"
#include "commands/explore_working_folder_command.h"
#include "commands/export_file_list_command.h"
#include "commands/invert_selection_command.h"
#include "commands/item_commands.h"
#include "commands/merge_branches_command.h"
#include "commands/structure_commands.h"
#include "dialogs/compare/options_command.h"
#include "dialogs/compare/properties_command.h"
#include "dialogs/compare/show_differences_command.h"
#include "dialogs/history/history_command_handlers.h"
#include "dialogs/history/program_history_windows.h"
#include "dialogs/history/program_label_workers.h"
#include "dialogs/history/search_command_handlers.h"
#include "dialogs/operation/command_status_dialog.h"
#include "dialogs/operation/item_command_dialogs.h"
#include "dialogs/operation/login_commands.h"
#include "dialogs/operation/merge_branches_dialog.h"
#include "dialogs/operation/pending_command_handlers.h"
#include "dialogs/operation/pending_commands.h"
#include "dialogs/operation/set_working_folder_command.h"
#include "dialogs/operation/structure_command_dialogs.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "operations/interactive_session.h"

#include <memory>

class CWholeClient
{
public:
    CWholeClient(CRegistryStore& userHive, CRegistryStore& machineHive, CSecretStore& secrets,
        const CUiServices& services)
        : m_frame(MakeFrame(userHive, secrets, services))
        , m_login(*m_frame)
        , m_options(*m_frame, machineHive)
        , m_properties(*m_frame)
        , m_itemDialogs(*m_frame)
        , m_items(*m_frame, m_itemDialogs)
        , m_history(*m_frame, m_items)
        , m_showDifferences(*m_frame, m_items.Workers(), m_itemDialogs)
        , m_structureDialogs(*m_frame)
        , m_structure(*m_frame, m_structureDialogs, m_items, m_items.EnableStates())
        , m_search(*m_frame, m_items, m_history.History(), m_showDifferences.Workers(), m_structure.Viewer())
        , m_labels(*m_frame, m_items, m_showDifferences, m_structure.Viewer())
        , m_mergeBranches(*m_frame, m_mergeBranchesDialog, m_itemDialogs, m_items)
        , m_explore(*m_frame)
        , m_deltaTransfer(*m_frame)
        , m_invertSelection(*m_frame)
        , m_exportFileList(*m_frame)
        , m_setWorkingFolder(*m_frame)
    {
        m_login.Install();
        m_options.Install();
        m_properties.Install();
        InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        m_items.Install();
        InstallPendingAndAddDialogs(*m_frame, &m_items.Workers());
        InstallPendingCommandHandlers(*m_frame);
        m_history.Install();
        m_showDifferences.Install();
        m_showDifferences.SetHistoryCommands(&m_history.History());
        m_structure.Install();
        m_search.Install();
        ConnectHistoryWindows(m_history.ItemWorkers(), m_showDifferences, m_structure.Viewer());
        m_mergeBranches.Install();
        m_explore.Install();
        m_deltaTransfer.Install();
        m_invertSelection.Install();
        m_exportFileList.Install();
        m_setWorkingFolder.Install();
        m_frame->ShowSessionNotStarted();
        m_frame->ShowAtStart();
    }

    // As the program ends: the window goes first, the command objects after it.
    ~CWholeClient()
    {
        m_frame->GetSession().SetPrompter(nullptr);
        m_frame.reset();
    }

    CWholeClient(const CWholeClient&) = delete;
    CWholeClient& operator=(const CWholeClient&) = delete;

    CMainFrame& Frame() { return *m_frame; }

private:
    static std::unique_ptr<CMainFrame> MakeFrame(
        CRegistryStore& userHive, CSecretStore& secrets, const CUiServices& services)
    {
        CMainFrameSetup setup;
        setup.statusViews = CDialogCommandStatus::Factory();
        setup.services = services;
        setup.userHive = &userHive;
        setup.secrets = &secrets;
        return std::make_unique<CMainFrame>(std::move(setup));
    }

    std::unique_ptr<CMainFrame> m_frame;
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
};
