#pragma once

class CItemHistoryWorkers;
class CShowDifferencesCommand;
class CViewFileWorker;

// Lets the history windows' workers open the program's View File, Show Differences and Project
// Difference windows. The command and the viewer must outlive the workers' use of them.
void ConnectHistoryWindows(
    CItemHistoryWorkers& workers, CShowDifferencesCommand& differences, CViewFileWorker& viewer);
