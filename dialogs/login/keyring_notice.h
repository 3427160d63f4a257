#pragma once

#include <QString>

class CMainFrame;

// Tells the user in the Output pane, once per window, that no keyring answered and passwords are not
// remembered. Empty messages (the keyring answered) are ignored.
void ReportKeyringProblem(CMainFrame& frame, const QString& message);
