#pragma once

class CDirectoryCache;

// What the enable rules of the project tree's context menu look at.
struct CProjectTreeMenuState
{
    bool loggedIn = false;
    bool atRoot = true; // the current project is "$/"
    bool currentCached = false;
    bool underWebProject = false; // the current project or one of its parents is a web project
};

// Reads the state from the cache's current project (cache null: nothing is known).
CProjectTreeMenuState ReadProjectTreeMenuState(CDirectoryCache* cache, bool loggedIn);
// Whether an item of the tree's context menu (by its own id) is enabled.
bool IsProjectTreeMenuItemEnabled(int contextId, const CProjectTreeMenuState& state);
