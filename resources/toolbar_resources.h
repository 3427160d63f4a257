#pragma once

#include <span>

// One slot of a toolbar resource: a button (command id and its image in the menu image list A) or a
// separator (id 0).
struct ToolbarResourceItem
{
    int id = 0;
    int image = -1;

    bool IsSeparator() const { return id == 0; }
};

// Toolbar 128 of the main window: 19 buttons, separators after buttons 4, 10, 12, 15 and 17.
std::span<const ToolbarResourceItem> MainToolbarResource();
