/*
 * Gathers the program's command objects into the service record the label workers run on, and
 * keeps those workers installed from the object's construction until its destruction.
 */
#include "dialogs/labels/program_label_workers.h"

#include "commands/item_commands.h"
#include "dialogs/differences/show_differences_command.h"
#include "mainwindow/main_frame.h"

namespace {

CFrameLabelServices ProgramServices(
    CMainFrame& frame, CItemCommands& items, CShowDifferencesCommand& differences, CViewFileWorker& viewer)
{
    CFrameLabelServices services;
    services.items = &items.Workers();
    services.views = &items;
    services.differences = &differences.Workers();
    services.viewer = &viewer;
    // The lambda holds the command by reference and runs long after this function has returned, so
    // it relies on the caller's object, not on a copy.
    services.projectDifference = [&differences](const CCompareSide& compareSide, const QString& compareLabel,
                                     const CCompareSide& toSide, const QString& toLabel, QWidget* parent) {
        differences.ShowProjectDifference(compareSide, compareLabel, toSide, toLabel, parent);
    };
    services.writeOutput = [&frame](const QString& text, int kind) { frame.WriteOutputLine(text, kind); };
    return services;
}

} // namespace

CProgramLabelWorkers::CProgramLabelWorkers(
    CMainFrame& frame, CItemCommands& items, CShowDifferencesCommand& differences, CViewFileWorker& viewer)
    : m_workers(ProgramServices(frame, items, differences, viewer))
{
    InstallLabelWorkers(&m_workers);
}

CProgramLabelWorkers::~CProgramLabelWorkers()
{
    // Removes only its own workers; if another object has installed others since, those stay in
    // place.
    if (LabelWorkers() == &m_workers)
        InstallLabelWorkers(nullptr);
}
