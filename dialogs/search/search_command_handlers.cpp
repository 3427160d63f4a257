/*
 * Connects the two search commands of the main window and supplies the result windows with their
 * workers. The constructor gathers the frame's services into the workers object; Install then
 * publishes that object, adds the close-all hook and registers the command handlers. From then on
 * the result windows find the workers through the global pointer. The destructor closes the
 * windows before it withdraws that pointer.
 */
#include "dialogs/search/search_command_handlers.h"

#include "commands/item_commands.h"
#include "dialogs/history/history_commands.h"
#include "dialogs/labels/label_show_window.h"
#include "dialogs/search/search_result_window.h"
#include "mainwindow/main_frame.h"
#include "operations/external_tools.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "workspace/client_options.h"

namespace {

CFrameSearchServices FrameServices(CMainFrame& frame, CItemCommands& items, CHistoryCommands& history,
    CShowDifferencesWorkers& differences, CViewFileWorker& viewer)
{
    CFrameSearchServices services;
    // The same item commands object serves twice, through its workers and as the item views.
    services.items = &items.Workers();
    services.views = &items;
    services.differences = &differences;
    services.viewer = &viewer;
    // The lambdas here capture by reference and are kept in the workers, so the captured objects
    // must live as long as the workers do.
    services.showHistory = [&history](const QString& path, uint64_t itemId, int isFile, QWidget* parent) {
        return history.ShowHistory(path, itemId, isFile, parent);
    };
    services.compareServerVersions
        = [&frame](const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
              const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int bothIdsKnown,
              const QString& tool, int& settled, int& identical, int& cancelled, QString& message) {
              // The options are loaded anew for each comparison, so a changed end-of-line or
              // file-time setting takes effect with the next one.
              CClientOptions options(frame.UserHive(), frame.Secrets());
              QString status;
              options.Load(status);
              return frame.GetProgressRunner().CompareServerVersions(firstPath, firstId, firstVersion,
                  secondPath, secondId, secondVersion, bothIdsKnown, tool, 1, 0, options.GetEolStyle(),
                  options.GetSetFileTime(), settled, identical, cancelled, message);
          };
    // Works on an options object that was not loaded, so it yields the default rather than the
    // tool the user saved.
    services.defaultCompareTool = [] { return GetCompareToolPath(CClientOptions()); };
    services.writeOutput = [&frame](const QString& text, int kind) { frame.WriteOutputLine(text, kind); };
    return services;
}

} // namespace

CSearchCommandHandlers::CSearchCommandHandlers(CMainFrame& frame, CItemCommands& items,
    CHistoryCommands& history, CShowDifferencesWorkers& differences, CViewFileWorker& viewer)
    : m_frame(frame)
    , m_workers(FrameServices(frame, items, history, differences, viewer))
    , m_searches(frame)
{ }

CSearchCommandHandlers::~CSearchCommandHandlers()
{
    // The windows go first, because they call the workers, which are destroyed together with this
    // object.
    CDialogSearchResult::CloseAll();
    CDialogShowLabels::CloseAll();
    // Clears the global pointer just when it still names these workers, so that workers installed
    // later by someone else stay in place.
    if (SearchWorkers() == &m_workers)
        InstallSearchWorkers(nullptr);
}

bool CSearchCommandHandlers::Idle() const
{
    return !m_frame.GetProgressRunner().IsBusy();
}

void CSearchCommandHandlers::Install()
{
    InstallSearchWorkers(&m_workers);
    // The hook captures nothing and works through static functions, so it does not depend on this
    // object.
    m_frame.AddCloseAllHook([] {
        CDialogSearchResult::CloseAll();
        CDialogShowLabels::CloseAll();
    });
    m_frame.SetCommandHandler(CommandId::StatusSearch, [this] {
        // While the runner is busy the command is dropped without a message, as a search may need
        // to send a request of its own.
        if (Idle())
            m_searches.OnStatusSearch();
    });
    m_frame.SetCommandHandler(CommandId::WildcardSearch, [this] {
        if (Idle())
            m_searches.OnWildcardSearch();
    });
}
