/*
 * Connects the project tree to the main frame. The tree knows only a set of callbacks; here each
 * is bound to the frame, and the frame's session signals are bound back to the tree. Selection,
 * output and commands thus flow from tree to frame, while login, listing and working-folder
 * changes flow the other way.
 */
#include "mainwindow/project_tree_pane_setup.h"

#include "mainwindow/command_actions.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/project_tree_view.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"

#include <QAction>

CProjectTreeSource ProjectTreeSourceOf(CMainFrame& frame)
{
    CProjectTreeSource source;
    // Asked anew on each call and not stored, so a running operation is noticed. The callbacks
    // hold the frame by reference, so they must not be called after it is gone.
    source.cache = [&frame] { return frame.IdleDirectoryCache(); };
    source.refreshProject = [&frame](const QString& path, uint64_t projectId) {
        int cancelled = 0;
        QString message;
        const int result = frame.GetProgressRunner().RefreshProject(
            path, projectId, projectId != 0 ? 1 : 0, cancelled, message);
        // Callers test only for 0, so a read that did not succeed must never return it: a result
        // of 5 stays 5, while a result of 0 that still does not count as success becomes 1.
        return OperationSucceeded(result, cancelled) ? 0 : (result != 0 ? result : 1);
    };
    return source;
}

CProjectTreeView* InstallProjectTreeView(CMainFrame& frame)
{
    CProjectTreeSource source = ProjectTreeSourceOf(frame);
    CProjectTreeServices services;
    services.cache = std::move(source.cache);
    services.loggedIn = [&frame] { return frame.IsLoggedIn(); };
    services.refreshProject = std::move(source.refreshProject);
    services.projectSelected = [&frame](const QString& path, const QString& workingFolder) {
        if (IFileListPane* list = frame.GetListFormView()) {
            list->Refill();
            list->SetWorkingFolderCaption(workingFolder);
        }
        frame.SetLocationText(path.trimmed());
    };
    services.showLocation = [&frame](const QString& path) { frame.SetLocationText(path.trimmed()); };
    services.showWorkingFolder = [&frame](const QString& workingFolder) {
        if (IFileListPane* list = frame.GetListFormView())
            list->SetWorkingFolderCaption(workingFolder);
    };
    services.selectionStateChanged = [&frame] { frame.ScheduleCommandUpdate(); };
    services.writeOutput = [&frame](const QString& text, int kind) { frame.WriteOutputLine(text, kind); };
    // The options are loaded on each call, so changed colours are picked up the next time the tree
    // asks.
    services.textColours = [&frame] {
        CClientOptions options(frame.UserHive(), frame.Secrets());
        QString status;
        options.Load(status);
        return std::pair {options.GetNormalTextColor(), options.GetMissingTextColor()};
    };
    services.becameCommandTarget = [&frame] { frame.SetCommandTarget(0); };
    services.runCommand = [&frame](int commandId) {
        // The target is set before the command runs, so that the command finds the tree as its
        // target.
        frame.SetCommandTarget(0);
        frame.ExecuteCommand(commandId);
    };
    services.commandIcon = [&frame](int commandId) {
        QAction* action = frame.Commands().Action(commandId);
        return action != nullptr ? action->icon() : QIcon();
    };
    auto* tree = new CProjectTreeView(std::move(services));
    // The tree is the context object of these connections, so Qt drops them when it is destroyed
    // and the captured pointer is not used after that.
    QObject::connect(&frame, &CMainFrame::ProjectListingsRefreshNeeded, tree,
        [tree](const QStringList& paths) { tree->ProjectListingsChanged(paths); });
    QObject::connect(&frame, &CMainFrame::SessionLoginChanged, tree, [tree](bool loggedIn) {
        // Logging out just empties the rows, unlike ClearTree, which also writes the current
        // project back to the cache.
        if (!loggedIn)
            tree->Model().Clear();
    });
    // The login road announces a new session and a changed working folder; the tree shows them.
    QObject::connect(&frame, &CMainFrame::SessionPanesCleared, tree, [tree] { tree->ClearTree(); });
    QObject::connect(&frame, &CMainFrame::SessionStarted, tree,
        [tree](const QString& currentProject) { tree->SelectProjectInTree(currentProject); });
    QObject::connect(&frame, &CMainFrame::WorkingFolderChanged, tree,
        [tree](const QString& projectPath) { tree->SelectProjectInTree(projectPath); });
    frame.InstallProjectTreePane(tree);
    return tree;
}
