/*
 * Connects three main window commands to the history windows. Install registers the callbacks, and
 * each handler does nothing while the progress runner is busy. Show History and Annotate first
 * turn the current selection into a target, with ids looked up in the session's directory cache,
 * and open nothing when there is none; Login Log needs no selection.
 */
#include "dialogs/history/history_command_handlers.h"

#include "commands/history_targets.h"
#include "commands/item_commands.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "workspace/directory_cache.h"

// m_history is given a reference to m_workers, so m_workers must stay declared before it. The link
// back is set in the body, once both exist.
CHistoryCommandHandlers::CHistoryCommandHandlers(CMainFrame& frame, CItemCommands& items)
    : m_frame(frame)
    , m_items(items)
    , m_workers(items.Workers(), items,
          [&frame](const QString& text, int kind) { frame.WriteOutputLine(text, kind); })
    , m_history(frame, frame.GetProgressRunner(), m_workers)
{
    m_workers.SetHistoryCommands(&m_history);
}

void CHistoryCommandHandlers::Install()
{
    using namespace CommandId;
    m_frame.SetCommandHandler(ShowHistory, [this] { OnShowHistory(); });
    m_frame.SetCommandHandler(Annotate, [this] { OnAnnotate(); });
    m_frame.SetCommandHandler(LoginLog, [this] { OnLoginLog(); });
}

namespace {

CHistoryIdLookup CacheIds(CMainFrame& frame)
{
    // The lookups keep a reference to the session's cache, so use them at once and do not store
    // them.
    CDirectoryCache& cache = frame.GetSession().GetDirectoryCache();
    return {[&cache](const QString& path) { return cache.GetFileId(path); },
        [&cache](const QString& path) { return cache.GetProjectId(path); }};
}

} // namespace

void CHistoryCommandHandlers::OnShowHistory()
{
    if (m_frame.GetProgressRunner().IsBusy())
        return;
    if (const auto target = ShowHistoryTarget(m_items.CurrentSelection(), CacheIds(m_frame)))
        m_history.ShowHistory(target->path, target->itemId, target->isFile ? 1 : 0, &m_frame);
}

void CHistoryCommandHandlers::OnAnnotate()
{
    if (m_frame.GetProgressRunner().IsBusy())
        return;
    if (const auto target = AnnotateTarget(m_items.CurrentSelection(), CacheIds(m_frame)))
        m_history.AnnotateFile(target->path, target->itemId, 0, &m_frame);
}

void CHistoryCommandHandlers::OnLoginLog()
{
    if (!m_frame.GetProgressRunner().IsBusy())
        m_history.ShowLoginLog(&m_frame);
}
