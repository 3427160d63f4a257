/*
 * Carries out the shelve, unshelve, add-files and create-project commands as modal dialogs over
 * the main frame. A Run entry gives up while the runner is busy, takes what it needs from the
 * session or the server, and opens its dialog; the Is entries decide from login, target and
 * selection whether the command is offered. After a shelve or unshelve, the pending list is
 * fetched again before the panes are redrawn, because they show what the session holds. The
 * install functions hand the same dialog helpers to the panes as callbacks that keep a reference
 * to the frame, so the frame must outlive them.
 */
#include "dialogs/pending/pending_commands.h"

#include "commands/item_workers.h"

#include "dialogs/pending/add_files_browser.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "dialogs/pending/shelve_dialogs.h"
#include "dialogs/pending/unshelve_dialog.h"
#include "dialogs/structure/create_project_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_interaction.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "mainwindow/pending_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

#include <QSet>

namespace {
const QString kRoot = QStringLiteral("$/");

// The root already ends in '/', so "$/" and "a.txt" give "$/a.txt", while "$/Lib" needs the
// separator to give "$/Lib/a.txt".
QString FilePathInProject(const QString& project, const QString& name)
{
    return project == kRoot ? project + name : project + u'/' + name;
}

} // namespace

CPendingCheckinArray PendingRecordsToCheck(
    const CPendingCheckinArray& all, const QString& project, const CCommandItems& items)
{
    CPendingCheckinArray selected;
    if (items.target == 1) {
        // Lower-cased full paths make the match exact but blind to case. Names that differ only in
        // case fall into one key, so the set's size is the number of distinct files looked for.
        QSet<QString> keys;
        for (const QString& name : items.selectedNames)
            keys.insert(FilePathInProject(project, name).toLower());
        for (const CPendingCheckin& record : all) {
            // Ends the scan once as many records are found as there are keys. With nothing
            // selected this holds on the first pass and the result is empty.
            if (selected.size() == static_cast<size_t>(keys.size()))
                break;
            if (keys.contains(record.serverPath.toLower()))
                selected.push_back(record);
        }
        return selected;
    }
    if (project == kRoot)
        return all;
    // The closing '/' keeps neighbours with the same beginning out: for "$/Lib" the key "$/lib/"
    // is found in "$/Lib/Sub/a.txt" but not in "$/Library/a.txt".
    const QString key = project.toLower() + u'/';
    for (const CPendingCheckin& record : all) {
        if (record.serverPath.toLower().contains(key))
            selected.push_back(record);
    }
    return selected;
}

namespace {

// Fetches first and redraws second, since the panes would otherwise show the old list. The outcome
// of the fetch is not looked at: after a cancel or failure the panes are still redrawn. The
// pending pane and the file list may be absent.
void RefreshAfterPendingChange(CMainFrame& frame, CProgressRunner& runner)
{
    int cancelled = 0;
    QString message;
    runner.GetPendingCheckins(cancelled, message);
    frame.RefreshPanes();
    if (CPendingCheckins* pane = FindPendingCheckinsPane(frame))
        pane->Refresh(frame.IsLoggedIn());
    if (IFileListPane* list = frame.GetListFormView())
        list->Refill();
}

// Returns no answer when the user cancels, which is distinct from an accepted dialog with an empty
// comment. The client options only preset the recursive box, so the dialog opens even if they fail
// to load.
std::optional<CAddFolderAnswer> AskFolder(
    CMainFrame& frame, QWidget* parent, const QString& target, const QString& folder)
{
    CClientOptions options(frame.UserHive(), frame.Secrets());
    QString status;
    options.Load(status);
    CDialogAddFolder dialog(target, folder, options.GetRecursive() != 0, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return CAddFolderAnswer {dialog.Comment(), dialog.Recursive(), dialog.FileType()};
}

std::optional<CAddFileAnswer> AskFile(QWidget* parent)
{
    CDialogAddFile dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return CAddFileAnswer {dialog.Comment(), dialog.FileType()};
}

// The callbacks run later, at the time of a drop, so both the frame and the parent widget must
// still exist then. The file question needs neither the target nor the dropped path and ignores
// both.
CDropDialogs DropDialogs(CMainFrame& frame, QWidget* parent)
{
    CDropDialogs dialogs;
    dialogs.askFolder = [&frame, parent](const QString& target, const QString& folder) {
        return AskFolder(frame, parent, target, folder);
    };
    dialogs.askFile = [parent](const QString&, const QString&) { return AskFile(parent); };
    return dialogs;
}

void OpenShelveDialog(CMainFrame& frame, QWidget* parent, const CPendingCheckinArray& all,
    const CPendingCheckinArray& checked, const QString& comment)
{
    CDialogShelve dialog(frame, parent);
    dialog.SetRecords(all, checked, comment);
    dialog.exec();
}

// False covers three cases: the fetch failed, it was cancelled, or the dialog was closed without
// an unshelve. True means the dialog was accepted, so a caller can use it as the sign that a
// refresh is due.
bool OpenUnshelveDialog(CMainFrame& frame, CProgressRunner& runner, QWidget* parent)
{
    CShelvesetRecordArray shelvesets;
    int cancelled = 0;
    QString message;
    if (!OperationSucceeded(
            runner.GetShelvesets(frame.GetUserName(), shelvesets, cancelled, message), cancelled))
        return false;
    CDialogUnshelve dialog(frame, parent);
    dialog.SetShelvesets(frame.GetUserName(), shelvesets);
    return dialog.exec() == QDialog::Accepted;
}
} // namespace

void RunShelvePendingCheckins(CMainFrame& frame, CProgressRunner& runner, const CCommandItems& items)
{
    if (runner.IsBusy())
        return;
    // Held by value: the Refresh button in the dialog can make the session fetch its list again
    // while this one is still in use.
    const CPendingCheckinArray all = frame.GetSession().GetCacheServices().GetPendingCheckins();
    const QString project = frame.GetSession().GetDirectoryCache().GetCurrentProject();
    const CPendingCheckinArray selected = PendingRecordsToCheck(all, project, items);
    // Tests the chosen records, not the whole list, so the message also appears when check-ins are
    // pending only outside the current project or selection.
    if (selected.empty()) {
        CGlobalFunctions::ShowMessageBox(
            nullptr, QStringLiteral("No pending checkins."), MessageBoxStyle::IconInformation, 0);
        return;
    }
    CPendingCheckins* pane = FindPendingCheckinsPane(frame);
    // The comment typed in the pending pane is carried over; without a pane the dialog starts with
    // an empty one.
    OpenShelveDialog(frame, &frame, all, selected, pane != nullptr ? pane->Comment() : QString());
    RefreshAfterPendingChange(frame, runner);
}

// For the tree, login alone is enough. For the file list the runner must also be idle and at least
// one selected file must be checked out by this user; an empty selection gives false.
bool IsShelvePendingCheckinsEnabled(CMainFrame& frame, const CCommandItems& items)
{
    if (!frame.IsLoggedIn())
        return false;
    if (items.target == 0)
        return true;
    if (frame.GetProgressRunner().IsBusy())
        return false;
    CDirectoryCache& cache = frame.GetSession().GetDirectoryCache();
    const QString project = cache.GetCurrentProject();
    for (const QString& name : items.selectedNames) {
        int checkedOut = 0;
        int mine = 0;
        CDirectoryCacheFunctions::GetCheckOutState(
            cache, FilePathInProject(project, name), frame.GetUserName(), checkedOut, mine);
        // One such file is enough for a mixed selection. The others do no harm, because
        // PendingRecordsToCheck picks only names that have a pending record.
        if (mine != 0)
            return true;
    }
    return false;
}

void RunUnshelvePendingCheckins(CMainFrame& frame, CProgressRunner& runner, const CCommandItems&)
{
    if (runner.IsBusy())
        return;
    if (OpenUnshelveDialog(frame, runner, &frame))
        RefreshAfterPendingChange(frame, runner);
}

// An empty file list selection disables the command, although the run entry itself does not use
// the items.
bool IsUnshelvePendingCheckinsEnabled(CMainFrame& frame, const CCommandItems& items)
{
    return frame.IsLoggedIn() && (items.target == 0 || !items.selectedNames.isEmpty());
}

void RunAddFiles(CMainFrame& frame, CProgressRunner& runner, const CCommandItems&)
{
    if (runner.IsBusy())
        return;
    const QString project = frame.GetSession().GetDirectoryCache().GetCurrentProject();
    CDialogAddFiles browser(frame, project, &frame);
    browser.exec();
}

// A busy runner does not grey the command out; RunAddFiles makes that check when it is called.
bool IsAddFilesEnabled(CMainFrame& frame, const CCommandItems&)
{
    return frame.IsLoggedIn();
}

void RunCreateProject(CMainFrame& frame, CProgressRunner& runner, const CCommandItems& items)
{
    // Repeats the target rule of IsCreateProjectEnabled, so a call that arrives for the file list
    // without asking it still does nothing.
    if (items.target == 1 || runner.IsBusy())
        return;
    CDialogCreateProject dialog(frame, &frame);
    dialog.exec();
}

bool IsCreateProjectEnabled(CMainFrame& frame, const CCommandItems& items)
{
    return frame.IsLoggedIn() && items.target == 0;
}

void InstallPendingAndAddDialogs(CMainFrame& frame)
{
    InstallPendingAndAddDialogs(frame, nullptr);
}

// With null workers the pane's check-in and undo callbacks stay unset, while shelve, unshelve and
// the drops are wired all the same. Workers that are passed are captured as a plain pointer and
// must live as long as the pane can call them.
void InstallPendingAndAddDialogs(CMainFrame& frame, CItemWorkers* workers)
{
    CPendingPaneDialogs dialogs;
    dialogs.shelve = [&frame](const CPendingCheckinArray& all, const CPendingCheckinArray& checked,
                         const QString& comment) { OpenShelveDialog(frame, nullptr, all, checked, comment); };
    dialogs.unshelve = [&frame] { return OpenUnshelveDialog(frame, frame.GetProgressRunner(), nullptr); };
    if (workers != nullptr) {
        dialogs.checkIn = [workers, &frame](const CPendingSelection& rows, const QString& comment, bool keep) {
            return workers->CheckInPendingItems(
                rows.serverPaths, rows.itemIds, rows.localPaths, comment, keep, &frame);
        };
        dialogs.undo = [workers, &frame](const CPendingSelection& rows) {
            return workers->UndoCheckOutOfPendingItems(rows.serverPaths, rows.itemIds, rows.localPaths, &frame);
        };
    }
    InstallPendingCheckinsPane(frame, std::move(dialogs));
    // Drops are wired only when the frame's tree and list are these concrete classes; with another
    // implementation, or none installed yet, the cast yields null and that part is skipped.
    if (auto* tree = dynamic_cast<CProjectTreeView*>(frame.GetTreeView())) {
        tree->SetDropHandlers(DropDialogs(frame, tree),
            [&frame](const QString& target, uint64_t targetId, const CDropPlan& plan) {
                AddDroppedPlan(frame, target, targetId, plan);
            });
    }
    if (auto* list = dynamic_cast<CListFormView*>(frame.GetListFormView()))
        InstallFileListInteraction(frame, *list, DropDialogs(frame, list));
}
