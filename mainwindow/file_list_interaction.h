#pragma once

#include "mainwindow/project_tree_drop.h"

#include <cstdint>
#include <functional>

class CListFormView;
class CMainFrame;

// Adds the collected plan of a drop on a project: each folder through the add-folders operation, then
// the files through the add-files operation, each with what its dialog answered; then the project is
// selected in the tree again and the file list reloaded. The progress runner reports failures.
void AddDroppedPlan(CMainFrame& frame, const QString& target, uint64_t targetId, const CDropPlan& plan);

// Gives the file list its context menu (the item commands with their enable rules, run by the frame
// with the list as the command target) and lets local files and folders be dropped on it: they go
// through the Add File and Add Folder dialogs into the current project. The dialogs live above this
// layer; the caller hands them in.
void InstallFileListInteraction(CMainFrame& frame, CListFormView& view, CDropDialogs dialogs);
