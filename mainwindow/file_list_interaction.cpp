/*
 * Turns right clicks and drops on the file list into frame commands and add operations. An event
 * filter on the viewport catches the events: a right click builds a menu from the current
 * selection, and a drop is turned into a plan by the dialogs, which AddDroppedPlan then runs
 * through the progress runner. The filter object keeps references to the frame and the view, so
 * both must outlive its use.
 */
#include "mainwindow/file_list_interaction.h"

#include "mainwindow/command_actions.h"
#include "mainwindow/file_list_menu.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>

namespace {

// URLs that are not local files are left out, so a mixed drop keeps its local part. An empty
// result means there is nothing here that can be added.
QStringList LocalPaths(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

// The file list's right click and drops, watched on the list's viewport.
class CFileListInteraction : public QObject
{
public:
    // The view becomes the QObject parent and deletes this object, which is why the installer
    // keeps no pointer to it.
    CFileListInteraction(CMainFrame& frame, CListFormView& view, CDropDialogs dialogs)
        : QObject(&view)
        , m_frame(frame)
        , m_view(view)
        , m_dialogs(std::move(dialogs))
    {
        view.List()->setAcceptDrops(true);
        view.List()->setDropIndicatorShown(false);
        // Item views receive mouse, context menu and drag events on their viewport, so a filter on
        // the list itself would not see them.
        view.List()->viewport()->installEventFilter(this);
    }

protected:
    // Returning true keeps the handled events from the tree view's own drag and menu code;
    // anything else passes through unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        (void)watched;
        switch (event->type()) {
        case QEvent::ContextMenu:
            ShowMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (LocalPaths(drag->mimeData()).isEmpty()) {
                drag->ignore();
            } else {
                // Copy is forced whatever action the source proposes, so that a source offering a
                // move is not told to remove its files.
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            DropLocalPaths(LocalPaths(drop->mimeData()));
            return true;
        }
        default:
            return false;
        }
    }

private:
    void ShowMenu(const QPoint& globalPosition)
    {
        // The target is set before the command update is scheduled, so that the enable rules judge
        // the commands against the list rather than the tree.
        m_frame.SetCommandTarget(1);
        m_view.RememberSelection();
        m_frame.ScheduleCommandUpdate();
        // The cache pointer may be null; ReadFileListMenuState then still counts the selected rows
        // but reads no check-out state.
        CDirectoryCache* cache = m_frame.IdleDirectoryCache();
        const CFileListMenuState state = ReadFileListMenuState(
            cache, m_frame.IsLoggedIn(), m_view.RowCount(), m_view.SelectedNames(), m_frame.GetUserName());
        CMainFrame& frame = m_frame;
        std::unique_ptr<QMenu> menu = BuildFileListMenu(
            state, m_view.List(),
            [&frame](int commandId) {
                // The target is set again when an item is chosen, so the command acts on the list
                // even if the target changed while the menu was open.
                frame.SetCommandTarget(1);
                frame.ExecuteCommand(commandId);
            },
            [&frame](int commandId) {
                QAction* action = frame.Commands().Action(commandId);
                return action != nullptr ? action->icon() : QIcon();
            });
        // exec runs its own event loop and returns once the menu has closed; only then does the
        // unique_ptr delete the menu.
        if (menu != nullptr)
            menu->exec(globalPosition);
    }

    void DropLocalPaths(const QStringList& paths)
    {
        // The busy check comes before the directory cache is touched, because the caches belong to
        // the worker while an operation runs.
        if (paths.isEmpty() || !m_frame.IsLoggedIn() || m_frame.GetProgressRunner().IsBusy())
            return;
        CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
        // The target and its id are read before the dialogs open, so the plan goes to the project
        // that was current at the drop.
        const QString target = cache.GetCurrentProject();
        const uint64_t targetId = cache.GetProjectId(target);
        CMainFrame& frame = m_frame;
        const CDropPlan plan = CollectDroppedPaths(target, paths, m_dialogs,
            [&frame](const QString& text, int kind) { frame.WriteOutputLine(text, kind); });
        // A plan can come back empty, and then neither the options are loaded nor the list
        // refilled.
        if (!plan.folders.isEmpty() || !plan.files.isEmpty())
            AddDroppedPlan(m_frame, target, targetId, plan);
    }

    CMainFrame& m_frame;
    CListFormView& m_view;
    CDropDialogs m_dialogs;
};

} // namespace

void AddDroppedPlan(CMainFrame& frame, const QString& target, uint64_t targetId, const CDropPlan& plan)
{
    CClientOptions options(frame.UserHive(), frame.Secrets());
    QString status;
    options.Load(status);
    // A project id of 0 means that the id is not known, and the operations are told so by this
    // flag next to the id.
    const int idKnown = targetId != 0 ? 1 : 0;
    CProgressRunner& runner = frame.GetProgressRunner();
    // Each folder is an operation of its own with its own results, while the files further down go
    // together in one.
    for (const QString& folder : plan.folders) {
        int cancelled = 0;
        QString message;
        COperationResultArray results;
        const int result
            = runner.AddFolders(target, targetId, idKnown, folder, plan.recursive ? 1 : 0, plan.folderComment,
                options.GetReadOnlyFlagForNotCheckout(), plan.fileType, options.GetCompareFilesBy(),
                options.GetSetFileTime(), options.GetRemoveLocalAfterCheckin(), cancelled, message, results);
        // Cancelling, or a thread that did not start, ends the folder loop; any other failure lets
        // the next folder be tried. With three folders and a cancel in the second, the third is
        // not sent.
        if (cancelled != 0 || result == CProgressRunner::ThreadNotStarted)
            break;
    }
    if (!plan.folders.isEmpty()) {
        // Either pane may be absent, so each pointer is tested before use, here and for the file
        // list below.
        if (IProjectTreePane* tree = frame.GetTreeView())
            tree->SelectProjectInTree(target);
    }
    if (!plan.files.isEmpty()) {
        int cancelled = 0;
        QString message;
        runner.AddFiles(target, targetId, idKnown, plan.files, plan.fileType,
            options.GetReadOnlyFlagForNotCheckout(), plan.fileComment, options.GetCompareFilesBy(),
            options.GetSetFileTime(), options.GetRemoveLocalAfterCheckin(), cancelled, message);
    }
    // The list is reloaded whatever the outcome, since folders added before a cancel or a failure
    // may already have changed the project.
    if (IFileListPane* list = frame.GetListFormView())
        list->Refill();
}

void InstallFileListInteraction(CMainFrame& frame, CListFormView& view, CDropDialogs dialogs)
{
    new CFileListInteraction(frame, view, std::move(dialogs));
}
