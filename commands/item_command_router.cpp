/*
 * Runs the worker form that fits the command target, then refreshes the views by its result.
 */
#include "commands/item_command_router.h"

bool RouteItemCommand(const CItemSelection& selection, const CItemCommandRoute& route, IItemViews& views)
{
    if (selection.commandTarget == 1) {
        const bool done = route.fileForm(selection.project, selection.names);
        if (done || route.listReload == CItemCommandRoute::ListReload::Always)
            views.RefreshFileList();
        return done;
    }
    const bool done = route.projectForm(selection.project);
    if (done) {
        // The tree selection comes first because the file list follows it; the reload then shows
        // that project.
        views.SelectProjectInTree(selection.project);
        views.RefreshFileList();
    }
    return done;
}
