/*
 * Builds the program's command objects, installs them in the main window's frame and then joins
 * those that call on one another. The initializer list hands earlier members to later ones; the
 * constructor body then installs them and makes the links that need both sides built. Web Deploy
 * is joined last, through callbacks into its worker.
 */
#include "dialogs/program/program_commands.h"

#include "dialogs/history/program_history_windows.h"
#include "dialogs/pending/pending_command_handlers.h"
#include "dialogs/pending/pending_commands.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "platform/registry_store.h"

// Members are built in the order the header declares them, whatever the order of this list, so a
// member must be declared after those it is given here. For example, m_items goes to m_history,
// m_search and m_labels. m_mergeBranchesDialog is not listed, but its place just before
// m_mergeBranches means it is default-built in time.
CProgramCommands::CProgramCommands(CMainFrame& frame, CRegistryStore& machineHive)
    : m_login(frame)
    , m_options(frame, machineHive)
    , m_properties(frame)
    , m_itemDialogs(frame)
    , m_items(frame, m_itemDialogs)
    , m_history(frame, m_items)
    , m_showDifferences(frame, m_items.Workers(), m_itemDialogs)
    , m_structureDialogs(frame)
    , m_structure(frame, m_structureDialogs, m_items, m_items.EnableStates())
    , m_search(frame, m_items, m_history.History(), m_showDifferences.Workers(), m_structure.Viewer())
    , m_labels(frame, m_items, m_showDifferences, m_structure.Viewer())
    , m_mergeBranches(frame, m_mergeBranchesDialog, m_itemDialogs, m_items)
    , m_explore(frame)
    , m_deltaTransfer(frame)
    , m_invertSelection(frame)
    , m_exportFileList(frame)
    , m_setWorkingFolder(frame)
    , m_deployDialogs(frame)
    , m_webDeploy(frame, m_deployDialogs)
{
    m_login.Install();
    m_options.Install();
    m_properties.Install();
    InstallFileListView(frame);
    InstallProjectTreeView(frame);
    m_items.Install();
    InstallPendingAndAddDialogs(frame, &m_items.Workers());
    InstallPendingCommandHandlers(frame);
    m_history.Install();
    m_showDifferences.Install();
    m_showDifferences.SetHistoryCommands(&m_history.History());
    m_structure.Install();
    m_search.Install();
    ConnectHistoryWindows(m_history.ItemWorkers(), m_showDifferences, m_structure.Viewer());
    m_structure.ConnectEditFile(m_items.Workers());
    m_history.ItemWorkers().SetBranchWorkers(&m_structure.Branches());
    m_labels.SetBranchWorkers(m_structure.Branches());
    m_mergeBranches.Install();
    m_explore.Install();
    m_deltaTransfer.Install();
    m_invertSelection.Install();
    m_exportFileList.Install();
    m_setWorkingFolder.Install();
    m_webDeploy.Install();
    ConnectWebDeploy();
}

// Uses the local machine's registry hive for Options; all else is left to the two-argument
// constructor.
CProgramCommands::CProgramCommands(CMainFrame& frame)
    : CProgramCommands(frame, CRegistryStore::LocalMachine())
{ }

// Check In and Search Results offer to deploy what they touched; both go through the Web Deploy worker.
void CProgramCommands::ConnectWebDeploy()
{
    // Both callbacks capture this object and fetch the worker at each call, so they may run only
    // while this object lives. The deleted copy operations keep the captured pointer from standing
    // for a second instance.
    m_items.Workers().SetDeployCheckedInFiles([this](const COperationResultArray& results, QWidget* parent) {
        m_webDeploy.Worker().DeployCheckedInFiles(results, parent);
    });
    m_search.SetDeployFiles([this](const QStringList& paths, QWidget* parent) {
        m_webDeploy.Worker().DeployFiles(paths, parent);
    });
}
