#pragma once

#include "commands/project_difference_rules.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CMainFrame;
class QWidget;

// What an add from the Project Difference window hands to the runner: the local paths of the selected
// local-side rows, added as files, or one folder row added as a project.
struct CDifferenceAddPlan
{
    QStringList localPaths;
    bool folder = false;
};
CDifferenceAddPlan PlanDifferenceAdd(const CDifferenceSelection& selection);

// What a delete of the selected server-side rows hands to the Delete dialog and the runner: the names
// the dialog lists (a file's name, a project's full path), the server paths and item ids, whether the
// ids are all known, and whether the rows are a project.
struct CDifferenceDeletePlan
{
    QStringList listed;
    QStringList paths;
    std::vector<uint64_t> itemIds;
    bool idsKnown = false;
    bool project = false;
};
CDifferenceDeletePlan PlanDifferenceDelete(const CDifferenceSelection& selection);

// The window's Add Files and server-side Delete through the Add File / Add Folder and Delete dialogs
// and the frame's progress runner, with the options the main window's commands use. Each returns true
// when the operation ran and succeeded; the runner reports failures itself. The root project is never
// deleted: "You can't delete root project." User-interface thread, while no operation runs.
bool AddDifferenceItems(
    CMainFrame& frame, const CDifferenceSelection& selection, const QString& project, QWidget* parent);
bool DeleteDifferenceServerItems(CMainFrame& frame, const CDifferenceSelection& selection, QWidget* parent);
