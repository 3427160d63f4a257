/*
 * Gathers the three windows in one CHistoryWindowServices and hands it to the workers, replacing
 * the whole set they had before.
 */
#include "dialogs/history/program_history_windows.h"

#include "dialogs/differences/show_differences_command.h"
#include "dialogs/history/item_history_workers.h"

void ConnectHistoryWindows(
    CItemHistoryWorkers& workers, CShowDifferencesCommand& differences, CViewFileWorker& viewer)
{
    CHistoryWindowServices windows;
    windows.viewer = &viewer;
    windows.differences = &differences.Workers();
    // The lambda holds a reference to differences, not a copy, and is called long after this
    // function has returned.
    windows.projectDifference = [&differences](const CCompareSide& compareSide, const QString& compareLabel,
                                    const CCompareSide& toSide, const QString& toLabel, QWidget* parent) {
        differences.ShowProjectDifference(compareSide, compareLabel, toSide, toLabel, parent);
    };
    workers.SetWindowServices(std::move(windows));
}
