/*
 * Works out which entries of the project tree's context menu can be used. The cache's current
 * project is boiled down to a few flags first, and the enable rules then look at those flags
 * alone, without touching the cache.
 */
#include "mainwindow/project_tree_menu.h"

#include "foundation/global_functions.h"
#include "workspace/directory_cache.h"

namespace {
const QString kRootPath = QStringLiteral("$/");

// A project not in the cache on the way up ends the search.
bool IsUnderWebProject(CDirectoryCache& cache, QString path)
{
    // The flag is tested before the root check, so "$/" itself can count; the root check keeps the
    // walk from asking for a parent of "$/".
    while (cache.ProjectExists(path)) {
        if (cache.GetProjectInfo(path).webProjectFlag != 0)
            return true;
        if (path.compare(kRootPath, Qt::CaseInsensitive) == 0)
            return false;
        path = CGlobalFunctions::GetParentPath(path);
    }
    return false;
}
} // namespace

CProjectTreeMenuState ReadProjectTreeMenuState(CDirectoryCache* cache, bool loggedIn)
{
    CProjectTreeMenuState state;
    state.loggedIn = loggedIn;
    // The defaults stand without a cache: atRoot stays true, which keeps Delete and Rename
    // disabled even when logged in.
    if (cache == nullptr)
        return state;
    const QString current = cache->GetCurrentProject();
    state.atRoot = current == kRootPath;
    state.currentCached = cache->ProjectExists(current);
    state.underWebProject = IsUnderWebProject(*cache, current);
    return state;
}

bool IsProjectTreeMenuItemEnabled(int contextId, const CProjectTreeMenuState& state)
{
    switch (contextId) {
    case 32971: // Show Labels
    case 33073: // Shelve Pending Checkins
    case 33074: // Unshelve Pending Checkins
        return true;
    case 32815: // Delete
    case 32816: // Rename
        return state.loggedIn && !state.atRoot;
    case 32814: // Show Difference
        return state.loggedIn && state.currentCached;
    case 33038: // Web Deploy
        return state.loggedIn && state.underWebProject;
    default:
        return state.loggedIn;
    }
}
