#pragma once

#include <QString>

#include <vector>

// One item of a menu resource: a command (id and text), a separator (id 0, no text) or a pop-up (its
// items). A text holds the label and, after a tab, the accelerator shown at the right.
struct MenuResourceItem
{
    QString text;
    int id = 0;
    std::vector<MenuResourceItem> items;

    bool IsSeparator() const { return id == 0 && text.isEmpty() && items.empty(); }
    bool IsPopup() const { return !items.empty(); }
};

// The menu resources of the program, by resource id (ResourceId in command_ids.h): 128 the main
// window's menu bar, 168 the project tree's context menu, 170 the file list's, 508 a docking pane's
// caption menu, 553 the Pending Checkins list's. A context menu resource is one pop-up whose items are
// the menu. Empty for an unknown id.
const MenuResourceItem& MenuResource(int resourceId);

// The main-menu command that a context-menu command of the project tree stands for; other ids are
// returned unchanged.
int ForwardedCommandId(int contextCommandId);
