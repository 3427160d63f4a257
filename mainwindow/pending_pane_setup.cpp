/*
 * Supplies the Pending Checkins pane with what it needs of the frame, as callbacks bound to that
 * frame, and registers the factory that builds and wires the pane. A check in, undo or compare
 * goes through a callback to the frame's progress runner, with the user's options loaded again for
 * that one call. Session data flows the other way as a copied view, handed out only while the
 * frame is visible and the runner idle. Signals of the frame and the dock drive the refreshes and
 * clears. The callbacks hold the frame by reference, so it must outlive the pane.
 */
#include "mainwindow/pending_pane_setup.h"

#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/command_actions.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/open_with_program.h"
#include "mainwindow/pane_seams.h"
#include "operations/external_tools.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "platform/computer_name.h"
#include "resources/command_ids.h"
#include "workspace/client_options.h"

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>

#include <algorithm>

namespace {

// Sums up the whole batch in one flag for the runner: the ids {12, 0, 7} give 0, because a single
// zero id is enough. An empty list would give 1, but the callers return before asking.
int AllIdsKnown(const std::vector<uint64_t>& ids)
{
    return std::all_of(ids.begin(), ids.end(), [](uint64_t id) { return id != 0; }) ? 1 : 0;
}

// Loads the options anew on each call, so a command works with the settings as they are when it
// runs. The status text is dropped and the caller gets the object as Load left it.
CClientOptions LoadOptions(CMainFrame& frame)
{
    CClientOptions options(frame.UserHive(), frame.Secrets());
    QString status;
    options.Load(status);
    return options;
}

// The icons of the pane's commands, borrowed from the frame's commands of the same meaning.
int FrameCommandForIcon(int paneCommand)
{
    using namespace CommandId;
    switch (paneCommand) {
    case PendingCheckIn:
        return CheckIn;
    case PendingKeepCheckedOut:
        return CheckOut;
    case PendingCompareWithLatest:
        return ShowDifferences;
    case PendingViewLocalFile:
        return ViewFile;
    case PendingUndo:
        return UndoCheckOut;
    case PendingRefresh:
        return Refresh;
    case PendingHelp:
        return HelpContents;
    // An id without a case of its own is looked up in the frame unchanged.
    default:
        return paneCommand;
    }
}

std::optional<CPendingSessionView> ReadSession(CMainFrame& frame)
{
    // An operation under way may be changing the cached list, so nothing is copied until the
    // runner is idle again.
    if (!frame.isVisible() || frame.GetProgressRunner().IsBusy())
        return std::nullopt;
    CInteractiveSession& session = frame.GetSession();
    CPendingSessionView view;
    view.rows = session.GetCacheServices().GetPendingCheckins();
    // The list's generation, not the server's stamp: a list read again after a colleague renamed a
    // project holds other paths at the same stamp.
    view.stamp = session.GetCacheServices().GetPendingCheckinsGeneration();
    session.GetCommentTemplates(view.presets);
    return view;
}

// Both outputs are dropped; whoever wants the outcome has to read the session again afterwards.
void FetchPending(CMainFrame& frame)
{
    int cancelled = 0;
    QString message;
    frame.GetProgressRunner().GetPendingCheckins(cancelled, message);
}

CPendingCheckinsServices MakeServices(CMainFrame& frame, const CPendingPaneDialogs& dialogs)
{
    CPendingCheckinsServices services;
    // The argument is ignored: the rows are copied on each read, whether asked for or not.
    services.readSession = [&frame](bool) { return ReadSession(frame); };
    services.alwaysKeepCheckout = [&frame] { return LoadOptions(frame).GetAlwaysKeepCheckout() != 0; };
    // Taken once when the pane is built, unlike the options, which are loaded whenever a callback
    // needs them.
    services.computerName = GetLocalComputerName();
    services.checkIn = [&frame](const CPendingSelection& rows, const QString& comment, bool keep) {
        return CheckInPendingItems(frame, rows, comment, keep);
    };
    services.undo
        = [&frame](const CPendingSelection& rows) { return UndoCheckOutOfPendingItems(frame, rows); };
    // A worker given by the layer above replaces the direct route set just before. The two are
    // tested separately, so one can be given without the other.
    if (dialogs.checkIn)
        services.checkIn = dialogs.checkIn;
    if (dialogs.undo)
        services.undo = dialogs.undo;
    // These have no direct route to fall back on and stay empty when the layer above gives none.
    services.shelve = dialogs.shelve;
    services.unshelve = dialogs.unshelve;
    // The configured viewer with its argument template, or the desktop's default program.
    services.viewLocalFile = [&frame](const CPendingCheckin& row) {
        const CClientOptions options = LoadOptions(frame);
        if (!OpenWithProgram(frame.Services().launcher, row.localPath, options.GetEditorAndViewer().trimmed(),
                options.GetViewFileArguments()))
            frame.WriteOutputLine(QStringLiteral("Error opening file ") + row.localPath, 0);
    };
    services.compareWithLatest
        = [&frame](const CPendingCheckin& row) { CompareWithLatestVersion(frame, row); };
    services.fetchPending = [&frame] { FetchPending(frame); };
    services.refreshFileList = [&frame] {
        if (IFileListPane* list = frame.GetListFormView())
            list->Refill();
    };
    services.help = [&frame] { frame.ShowHelpForDialog(526, 0); };
    services.icon = [&frame](int commandId) { return PendingCommandIcon(frame, commandId); };
    return services;
}

} // namespace

void InstallPendingCheckinsPane(CMainFrame& frame, CPendingPaneDialogs dialogs)
{
    // The dialogs are captured by value because the frame calls the factory after this function
    // has returned.
    frame.SetPendingCheckinsFactory([&frame, dialogs](QWidget* parent) -> QWidget* {
        auto* pane = new CPendingCheckins(MakeServices(frame, dialogs), parent);
        // The pane is the context object of these connections, so Qt drops them when it is
        // destroyed and the captured pointer is not used after that.
        QObject::connect(&frame, &CMainFrame::PendingCheckinsRefreshNeeded, pane,
            [&frame, pane] { pane->Refresh(frame.IsLoggedIn()); });
        QObject::connect(&frame, &CMainFrame::SessionLoginChanged, pane, [pane](bool loggedIn) {
            // Clear has to come first: it forgets the stamp, and Refresh rebuilds the list only
            // for a stamp past the pane's own.
            pane->Clear();
            pane->Refresh(loggedIn);
        });
        QObject::connect(&frame, &CMainFrame::SessionPanesCleared, pane, [pane] { pane->Clear(); });
        QObject::connect(&frame, &CMainFrame::SessionStarted, pane,
            [&frame, pane](const QString&) { pane->Refresh(frame.IsLoggedIn()); });
        // Signals sent before the pane existed did not reach it, so it is brought up to date once
        // here.
        pane->Refresh(frame.IsLoggedIn());
        return pane;
    });
    // Activating the pane brings it up to date.
    if (QDockWidget* dock = frame.Pane(PaneId::PendingCheckins)) {
        // The dock can become visible before the factory has run, so the pane is looked up at each
        // signal and may be null.
        QObject::connect(dock, &QDockWidget::visibilityChanged, &frame, [&frame](bool visible) {
            if (CPendingCheckins* pane = FindPendingCheckinsPane(frame); pane != nullptr && visible)
                pane->Refresh(frame.IsLoggedIn());
        });
    }
}

CPendingCheckins* FindPendingCheckinsPane(CMainFrame& frame)
{
    return frame.findChild<CPendingCheckins*>();
}

bool CheckInPendingItems(
    CMainFrame& frame, const CPendingSelection& rows, const QString& comment, bool keepCheckedOut)
{
    // An empty selection counts as not done, and neither the options nor the runner are touched.
    if (rows.IsEmpty())
        return false;
    const CClientOptions options = LoadOptions(frame);
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = frame.GetProgressRunner().CheckInFiles(rows.serverPaths, rows.itemIds,
        AllIdsKnown(rows.itemIds), rows.localPaths, keepCheckedOut ? 1 : 0,
        options.GetRemoveLocalAfterCheckin(), options.GetCompareFilesBy(), options.GetEolStyle(),
        options.GetReadOnlyFlagForNotCheckout(), options.GetSetFileTime(), options.GetCheckInUnchangedFiles(),
        comment, cancelled, message, results);
    return OperationSucceeded(result, cancelled);
}

bool UndoCheckOutOfPendingItems(CMainFrame& frame, const CPendingSelection& rows)
{
    if (rows.IsEmpty())
        return false;
    const CClientOptions options = LoadOptions(frame);
    CGetOptions getOptions;
    getOptions.compareMode = options.GetCompareFilesBy();
    getOptions.eolStyle = options.GetEolStyle();
    getOptions.fileTimeMode = options.GetSetFileTime();
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    // The local copy is set to be replaced. A nonzero option leaves the answer about changed files
    // as NotDecided; with 0 the answer is Yes from the start.
    const int result = frame.GetProgressRunner().UndoCheckOutFiles(rows.serverPaths, rows.itemIds,
        AllIdsKnown(rows.itemIds), rows.localPaths, UndoLocalCopy::Replace,
        options.GetUndoCheckOutChangedFile() != 0 ? Answer::NotDecided : Answer::Yes,
        options.GetReadOnlyFlagForNotCheckout(), getOptions, cancelled, message, results);
    return OperationSucceeded(result, cancelled);
}

void CompareWithLatestVersion(CMainFrame& frame, const CPendingCheckin& row)
{
    const CClientOptions options = LoadOptions(frame);
    const QString tool = GetCompareToolPath(options);
    // isFile is false for an empty path and for a directory too, so both end here before the
    // runner is used.
    if (!QFileInfo(tool).isFile()) {
        frame.WriteOutputLine(QStringLiteral("Diff tool does not exist."), 0);
        CGlobalFunctions::ShowMessageBox(&frame,
            ExternalTool::UnusableToolText(options.GetCompareTool(), tool, false),
            MessageBoxStyle::IconWarning, 0);
        return;
    }
    int messageWanted = 1;
    int identical = 0;
    int cancelled = 0;
    QString message;
    const int result = frame.GetProgressRunner().CompareWithServerVersion(row.localPath, row.serverPath,
        row.itemId, 0, row.itemId != 0 ? 1 : 0, tool, 1, 0, options.GetEolStyle(),
        options.GetCompareFilesBy(), options.GetSetFileTime(), messageWanted, identical, cancelled, message);
    // The message needs a result of 0 and messageWanted still nonzero after the call; identical
    // then picks the text.
    if (result == 0 && messageWanted != 0)
        CGlobalFunctions::ShowMessageBox(&frame,
            identical != 0 ? QStringLiteral("The files are identical.")
                           : QStringLiteral("Binary files differ."),
            MessageBoxStyle::IconInformation, 0);
}

QIcon PendingCommandIcon(CMainFrame& frame, int paneCommand)
{
    // A command for which the frame has no action gets an empty icon.
    QAction* action = frame.Commands().Action(FrameCommandForIcon(paneCommand));
    return action != nullptr ? action->icon() : QIcon();
}
