/*
 * Writes a keyring problem to the Output pane and keeps the already-told mark as a dynamic
 * property on the frame.
 */
#include "dialogs/login/keyring_notice.h"

#include "mainwindow/main_frame.h"

namespace {

constexpr const char* kReportedProperty = "keyringProblemReported";

} // namespace

void ReportKeyringProblem(CMainFrame& frame, const QString& message)
{
    if (message.isEmpty() || frame.property(kReportedProperty).toBool())
        return;
    frame.setProperty(kReportedProperty, true);
    frame.WriteOutputLine(message, 0);
}
