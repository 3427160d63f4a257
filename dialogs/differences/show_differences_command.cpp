/*
 * Connects the Show Differences command to the main frame and supplies the windows behind it with
 * what they need. The installed handler collects the selection and passes it to m_workers, which
 * was given this object as its dialog opener. OpenShowDifferences runs the dialog with callbacks
 * from Environment, and one of these leads to OpenProjectDifference, which compares two projects
 * and shows the result window. That window calls back for comparing rows, reconciling and
 * refreshing. The callbacks capture this object or the frame, so both must outlive them.
 */
#include "dialogs/differences/show_differences_command.h"

#include "commands/item_workers.h"
#include "dialogs/differences/difference_item_operations.h"
#include "dialogs/differences/items_chooser_dialog.h"
#include "dialogs/differences/project_difference_window.h"
#include "dialogs/differences/reconcile_dialog.h"
#include "dialogs/differences/reconcile_runner_steps.h"
#include "dialogs/history/history_commands.h"
#include "dialogs/history/version_browser_dialog.h"
#include "dialogs/labels/label_diff_dialog.h"
#include "dialogs/properties/properties_command.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "mainwindow/ui_services.h"
#include "operations/compare_side_loading.h"
#include "operations/external_tools.h"
#include "operations/interactive_session.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "platform/computer_name.h"
#include "resources/command_ids.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// The Show Differences dialog's template, which names its help topic.
constexpr int ShowDifferencesDialogId = 260;

// The frame's per-item workers with the target folder fixed by the difference window.
class CFixedTargetItemWorkers : public IDifferenceItemWorkers
{
public:
    // Keeps a reference only, so the item workers must outlive the adapter.
    explicit CFixedTargetItemWorkers(CItemWorkers& workers)
        : m_workers(workers)
    { }
    // The difference window's interface has no parameter for the fixed target, so the adapter adds
    // the true itself. Its position differs between the worker methods, so check it when a call
    // changes.
    bool GetLatestVersionOfFiles(const QString& project, const QStringList& names, QWidget* parent) override
    {
        return m_workers.GetLatestVersionOfFiles(project, names, true, parent);
    }
    bool GetLatestVersionOfItems(const QStringList& paths, QWidget* parent) override
    {
        return m_workers.GetLatestVersionOfItems(paths, true, parent);
    }
    bool GetLatestVersionOfProject(const QString& project, QWidget* parent) override
    {
        return m_workers.GetLatestVersionOfProject(project, true, parent);
    }
    bool GetFilesAtVersions(const QString& caption, const QStringList& paths, const QStringList& names,
        const std::vector<uint64_t>& ids, const std::vector<uint64_t>& versions, QWidget* parent) override
    {
        return m_workers.GetFilesAtVersions(caption, paths, names, ids, versions, true, parent);
    }
    bool GetItemsAtVersions(const QStringList& paths, const std::vector<uint64_t>& ids,
        const std::vector<uint64_t>& versions, QWidget* parent) override
    {
        return m_workers.GetItemsAtVersions(paths, ids, versions, true, parent);
    }
    bool GetProjectAtVersion(const QString& project, uint64_t id, uint64_t version, QWidget* parent) override
    {
        return m_workers.GetProjectAtVersion(project, id, version, true, parent);
    }
    bool GetProjectAtLabel(
        const QString& project, uint64_t id, uint64_t labelId, uint64_t labelValue, QWidget* parent) override
    {
        // The item workers take the root value first, then the label id, as the project-by-label get does.
        return m_workers.GetProjectAtLabel(project, id, labelValue, labelId, true, parent);
    }
    bool CheckOutFiles(const QString& project, const QStringList& names, QWidget* parent) override
    {
        // The worker call fills a result array that this interface does not return; it ends with
        // the call, and the caller learns just the bool.
        COperationResultArray results;
        return m_workers.CheckOutFiles(project, names, results, false, true, parent);
    }
    bool CheckOutItems(const QStringList& paths, QWidget* parent) override
    {
        COperationResultArray results;
        return m_workers.CheckOutItems(paths, results, false, true, parent);
    }
    bool CheckOutProject(const QString& project, QWidget* parent) override
    {
        return m_workers.CheckOutProject(project, true, parent);
    }
    bool CheckInFiles(const QString& project, const QStringList& names, QWidget* parent) override
    {
        return m_workers.CheckInFiles(project, names, true, parent);
    }
    bool CheckInItems(const QStringList& paths, QWidget* parent) override
    {
        return m_workers.CheckInItems(paths, true, parent);
    }
    bool CheckInProject(const QString& project, const QString& localFolder, QWidget* parent) override
    {
        // The flag comes before the local folder here, unlike the other check-in calls, where it
        // follows the items directly and only the parent comes after it.
        return m_workers.CheckInProject(project, true, localFolder, parent);
    }
    bool UndoCheckOutOfFiles(const QString& project, const QStringList& names, QWidget* parent) override
    {
        // The undo calls take no fixed-target flag, so the arguments pass through as they are.
        return m_workers.UndoCheckOutOfFiles(project, names, parent);
    }
    bool UndoCheckOutOfItems(const QStringList& paths, QWidget* parent) override
    {
        return m_workers.UndoCheckOutOfItems(paths, parent);
    }
    bool UndoCheckOutOfProject(const QString& project, QWidget* parent) override
    {
        return m_workers.UndoCheckOutOfProject(project, parent);
    }

private:
    CItemWorkers& m_workers;
};

// Takes the text first and the parent second so that it can serve directly as the context's inform
// callback; ShowMessageBox wants them the other way round.
void Inform(const QString& text, QWidget* parent)
{
    CGlobalFunctions::ShowMessageBox(parent, text, MessageBoxStyle::IconInformation, 0);
}

} // namespace

// This method and the three below forward to the progress runner without changing arguments or
// results. The reference parameters go straight through, so the runner writes into the caller's
// variables.
int CProgressDiffRunner::CompareServerVersions(const QString& firstPath, uint64_t firstId,
    uint64_t firstVersion, const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int idsKnown,
    const QString& program, int files, int recursive, int eolStyle, int fileTimeMode, int& settled,
    int& identical, int& cancelled, QString& message)
{
    return m_runner.CompareServerVersions(firstPath, firstId, firstVersion, secondPath, secondId,
        secondVersion, idsKnown, program, files, recursive, eolStyle, fileTimeMode, settled, identical,
        cancelled, message);
}

int CProgressDiffRunner::CompareLocalItems(
    const QString& firstPath, const QString& secondPath, const QString& program, int files, QString& message)
{
    return m_runner.CompareLocalItems(firstPath, secondPath, program, files, message);
}

int CProgressDiffRunner::CompareWithServerVersion(const QString& localPath, const QString& serverPath,
    uint64_t itemId, uint64_t version, int idsKnown, const QString& program, int files, int recursive,
    int eolStyle, int compareMode, int fileTimeMode, int& settled, int& identical, int& cancelled,
    QString& message)
{
    return m_runner.CompareWithServerVersion(localPath, serverPath, itemId, version, idsKnown, program, files,
        recursive, eolStyle, compareMode, fileTimeMode, settled, identical, cancelled, message);
}

int CProgressDiffRunner::GetItemLabels(const QString& path, uint64_t itemId, int idKnown,
    CLabelRecordArray& labels, int& cancelled, QString& message)
{
    return m_runner.GetItemLabels(path, itemId, idKnown, labels, cancelled, message);
}

// The item workers serve two purposes: wrapped in the adapter for the difference window, and
// directly for deploying files after a reconcile check in.
CShowDifferencesCommand::CShowDifferencesCommand(
    CMainFrame& frame, CItemWorkers& itemWorkers, IItemCommandDialogs& itemDialogs)
    : m_frame(frame)
    , m_itemDialogs(itemDialogs)
    , m_runner(frame.GetProgressRunner())
    , m_itemWorkers(std::make_unique<CFixedTargetItemWorkers>(itemWorkers))
    , m_checkInWorkers(itemWorkers)
{
    CShowDifferencesContext context;
    // Asked for on each call instead of being stored, so the workers do not hold on to an old
    // cache pointer.
    context.cache = [&frame] { return frame.IdleDirectoryCache(); };
    // The context keeps the address of a member and of this object, so the command must stay at
    // one place in memory while the workers exist.
    context.runner = &m_runner;
    context.dialog = this;
    // Each call reads the options anew, so a change saved in the meantime takes effect. The status
    // text of the load is dropped.
    context.loadOptions = [&frame] {
        CClientOptions options(frame.UserHive(), frame.Secrets());
        QString status;
        options.Load(status);
        return options;
    };
    context.fileExists = [](const QString& path) { return QFileInfo(path).isFile(); };
    context.writeOutput = [&frame](const QString& text, int kind) { frame.WriteOutputLine(text, kind); };
    context.inform = Inform;
    context.mainWindow = &frame;
    m_workers = std::make_unique<CShowDifferencesWorkers>(std::move(context));
}

CShowDifferencesCommand::~CShowDifferencesCommand() = default;

void CShowDifferencesCommand::Install()
{
    // Registers two callbacks: the first runs the command, the second reports whether it is
    // available. Both capture this object.
    m_frame.SetCommandHandler(
        CommandId::ShowDifferences,
        [this] {
            CItemSelection selection;
            selection.commandTarget = m_frame.GetCommandTarget();
            selection.project = m_frame.GetSession().GetDirectoryCache().GetCurrentProject();
            // Names are collected only for command target 1 with a list view present. Otherwise
            // they stay empty and the selection carries just the current project.
            if (selection.commandTarget == 1 && m_frame.GetListFormView() != nullptr)
                selection.names = m_frame.GetListFormView()->SelectedNames();
            m_workers->OnShowDifferences(selection);
        },
        [this] {
            CCommandUpdater::CommandState state;
            state.enabled = Enabled();
            return state;
        });
}

bool CShowDifferencesCommand::Enabled() const
{
    // Login and a free runner are tested first, so the session's cache is not consulted without a
    // login or while an operation is running.
    if (!m_frame.IsLoggedIn() || m_frame.GetProgressRunner().IsBusy())
        return false;
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    const QString project = cache.GetCurrentProject();
    if (project.isEmpty() || !cache.ProjectExists(project))
        return false;
    // Target 0 needs no selected items; the existing current project is enough.
    if (m_frame.GetCommandTarget() == 0)
        return true;
    // A missing list view counts as nothing selected and so disables the command. One or two
    // selected names enable it, three do not.
    const qsizetype selected
        = m_frame.GetListFormView() != nullptr ? m_frame.GetListFormView()->SelectedNames().size() : 0;
    return selected == 1 || selected == 2;
}

// Builds the callbacks for one Show Differences dialog. They reach the frame through this object
// at the time of each call, and the choosers return an empty string when the user cancels.
CShowDifferencesEnvironment CShowDifferencesCommand::Environment()
{
    CShowDifferencesEnvironment environment;
    environment.runner = &m_runner;
    // The lambda fetches the cache from the session on each use, so the dialog need not keep a
    // pointer of its own.
    environment.cache = [this] { return &m_frame.GetSession().GetDirectoryCache(); };
    environment.loadOptions = [this] {
        CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
        QString status;
        options.Load(status);
        return options;
    };
    environment.fileExists = [](const QString& path) { return QFileInfo(path).isFile(); };
    environment.writeOutput = [this](const QString& text, int kind) { m_frame.WriteOutputLine(text, kind); };
    environment.openProjectDifference
        = [this](CProjectDifferenceSetup& setup, QWidget* parent) { OpenProjectDifference(setup, parent); };
    environment.chooseServerPath = [](bool fileMode, QWidget* parent) {
        CDialogRepositoryItems chooser(fileMode, parent);
        return chooser.exec() == QDialog::Accepted ? chooser.ChosenPath() : QString();
    };
    environment.chooseLocalFile = [this](const CLocalFileBox& box, QWidget* parent) {
        IFileDialogs* dialogs = m_frame.Services().fileDialogs;
        // Without a file dialog service the result is the same as a cancelled choice. Qt separates
        // name filters by ";;", so two filters become "A (*.a);;B (*.b)".
        return dialogs == nullptr
            ? QString()
            : dialogs->GetOpenFileName(parent, QString(), QString(), box.filters.join(u";;"));
    };
    environment.showHelp = [this] { m_frame.ShowHelpForDialog(ShowDifferencesDialogId, 0); };
    environment.chooseLocalFolder = [](const QString& startFolder, QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent, QString(), startFolder);
    };
    // PickVersion dereferences m_history, so the callback is set only when a history object is
    // there. It has to be provided before the dialog is opened.
    if (m_history != nullptr) {
        environment.pickVersion = [this](const QString& path, bool fileMode, QWidget* parent) {
            return PickVersion(path, fileMode, parent);
        };
    }
    environment.pickLabel = [](const QString& path, const CLabelRecordArray& labels, QWidget* parent) {
        CDialogDiffAgainstLabel picker(path, labels, parent);
        return picker.exec() == QDialog::Accepted ? picker.LabelName() : QString();
    };
    return environment;
}

namespace {

// A local calendar day as a UTC file time (100-nanosecond units since 1601).
uint64_t LocalDayAsFileTime(int year, int month, int day)
{
    // The gap between the two epochs is 134774 days of 86400000 milliseconds.
    constexpr qint64 msecsFrom1601To1970 = 11644473600000;
    const QDateTime local(QDate(year, month, day), QTime(0, 0));
    // Milliseconds times 10000 give units of 100 nanoseconds. With a UTC local zone, 1 January
    // 1973 is 94694400000 ms after 1970, which becomes 117391680000000000. Even the year 9999
    // gives about 2.65e18, which fits in 64 bits.
    return uint64_t(local.toMSecsSinceEpoch() + msecsFrom1601To1970) * 10000;
}

} // namespace

// Fetches the history of a file or project and lets the user pick a version from it. An unknown
// path, a failed or cancelled fetch and a cancelled browser all give an empty string, so the
// caller cannot tell them apart. m_history must be set.
QString CShowDifferencesCommand::PickVersion(const QString& path, bool fileMode, QWidget* parent)
{
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    // Files and projects are looked up by different cache calls, so fileMode has to match what the
    // path names.
    if (fileMode ? cache.FindFileByPath(path) == nullptr : !cache.ProjectExists(path))
        return {};
    const uint64_t itemId = fileMode ? cache.GetFileId(path) : cache.GetProjectId(path);
    constexpr int addCheckInRenameRollback = 0x819;
    const uint64_t from = LocalDayAsFileTime(1973, 1, 1);
    // The bounds are wide so that the date range does not narrow the list in practice; the end is
    // the start of that day.
    const uint64_t to = LocalDayAsFileTime(9999, 12, 31);
    CHistoryEntryArray entries;
    int cancelled = 0;
    QString message;
    CProgressRunner& runner = m_frame.GetProgressRunner();
    // The mask goes to the file history alone; the project call takes the date range without it.
    const int result = fileMode ? runner.GetFileHistory(path, itemId, itemId != 0 ? 1 : 0, {},
                           addCheckInRenameRollback, 0, {}, {}, from, to, entries, cancelled, message)
                                : runner.GetProjectHistoryByDate(path, itemId, itemId != 0 ? 1 : 0, from, to,
                                    0, entries, cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return {};
    // The entries are moved into the browser, so the local array must not be read after this.
    CDialogBrowseVersion browser(
        std::move(entries), fileMode ? 1 : 0, path, itemId, m_history->Context(), parent);
    return browser.exec() == QDialog::Accepted ? browser.VersionText() : QString();
}

// exec blocks until the dialog closes, so the environment's callbacks are used while this object
// is still in the call.
void CShowDifferencesCommand::OpenShowDifferences(const CShowDifferencesRequest& request, QWidget* parent)
{
    CShowDifferencesDialog dialog(request, Environment(), parent);
    dialog.exec();
}

// Runs the comparison first and opens the window only if that succeeds; on failure the error is
// shown and setup.engine is not set.
void CShowDifferencesCommand::OpenProjectDifference(CProjectDifferenceSetup& setup, QWidget* parent)
{
    CProjectCompare engine(setup.compareSide, setup.toSide, setup.recursive, setup.onlyInCompare,
        setup.onlyInTo, setup.differentInBoth, setup.sameInBoth,
        std::make_unique<CRunnerCompareSideLoader>(m_frame.GetProgressRunner()));
    QString error;
    if (engine.Compare(error) != 0) {
        CGlobalFunctions::ShowMessageBox(parent, error, MessageBoxStyle::IconError, 0);
        return;
    }
    // The engine is a local object, so this pointer is valid only until the method returns. The
    // window therefore has to run inside this call.
    setup.engine = &engine;
    CProjectDifferenceServices services;
    services.userName = m_frame.GetUserName();
    services.computerName = GetLocalComputerName();
    // The window borrows the adapter; ownership stays with this command.
    services.workers = m_itemWorkers.get();
    services.writeOutput = [this](const QString& text, int kind) { m_frame.WriteOutputLine(text, kind); };
    services.showDifference
        = [this](const CDifferenceSelection& selection, QWidget* owner) { CompareRows(selection, owner); };
    services.properties = [this](const QString& path, bool isFile, QWidget* owner) {
        // The return value comes from the project dialog's recovered flag. The file dialog reports
        // nothing of the kind, so that branch returns false.
        if (isFile) {
            ShowFileProperties(m_frame, m_frame.GetProgressRunner(), path, owner);
            return false;
        }
        return ShowProjectProperties(m_frame, m_frame.GetProgressRunner(), path, owner, false).recovered;
    };
    services.reconcile
        = [this](const CReconcileRows& rows, QWidget* owner) { return Reconcile(rows, owner); };
    services.askReportPath = [this](QWidget* owner) {
        IFileDialogs* dialogs = m_frame.Services().fileDialogs;
        // An empty path stands for a missing dialog service; otherwise the user is offered the
        // name "ProjectDifference" with the suffix "txt".
        return dialogs == nullptr
            ? QString()
            : dialogs->GetSaveFileNameWithSuffix(owner, QString(), QStringLiteral("ProjectDifference"),
                QStringLiteral("Text files (*.txt);;All files (*)"), QStringLiteral("txt"));
    };
    services.addItems
        = [this](const CDifferenceSelection& selection, const QString& project, QWidget* owner) {
              return AddDifferenceItems(m_frame, selection, project, owner);
          };
    services.deleteServerItems = [this](const CDifferenceSelection& selection, QWidget* owner) {
        return DeleteDifferenceServerItems(m_frame, selection, owner);
    };
    services.cache = [this] { return &m_frame.GetSession().GetDirectoryCache(); };
    services.readServerDigests = [this](CItemVersionRecordArray& records) {
        int cancelled = 0;
        QString message;
        // Run passes its operation client to the lambda, which works on the caller's records by
        // reference. cancelled has to be read after Run, since the lambda sets it, and both it and
        // the result decide success. The message text is not passed on.
        const int result = m_frame.GetProgressRunner().Run([&](COperationClient& session) {
            return session.GetItemsVersionInfo(records, cancelled, message);
        });
        return OperationSucceeded(result, cancelled);
    };
    services.refreshMainWindow = [this](const QString& project) { RefreshMainWindow(project); };
    services.help = [this] { m_frame.ShowHelpForDialog(CProjectDifferenceWindow::HelpDialogId, 0); };
    // Set only when there is a history object, because the lambda dereferences m_history.
    if (m_history != nullptr) {
        services.showHistory = [this](const QString& path, uint64_t itemId, bool isFile, QWidget* owner) {
            m_history->ShowHistory(path, itemId, isFile ? 1 : 0, owner);
        };
    }
    CProjectDifferenceWindow window(setup, services, parent);
    window.exec();
}

// Opens the compare tool on the selected rows. It expects one index, compared across the two
// sides, or two, both taken from the active side. The side types then choose one of three runner
// calls: local with local, local with server, or server with server.
void CShowDifferencesCommand::CompareRows(const CDifferenceSelection& selection, QWidget* owner)
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    const QString tool = GetCompareToolPath(options);
    // Tested before anything is compared, so that a wrong tool path is reported both in the output
    // pane and in a box, and no operation starts.
    if (!QFileInfo(tool).isFile()) {
        m_frame.WriteOutputLine(QStringLiteral("Diff tool does not exist."), 0);
        CGlobalFunctions::ShowMessageBox(owner,
            ExternalTool::UnusableToolText(options.GetCompareTool(), tool, false),
            MessageBoxStyle::IconWarning, 0);
        return;
    }
    // With row 5 alone selected, its active side is compared with its other side. With rows 5 and
    // 8 selected, the active side of 5 is compared with that of 8.
    const bool pair = selection.indexes.size() == 1;
    const CFileRecord& first = selection.ActiveRow(0).record;
    const CFileRecord& second = pair ? selection.OtherRow(0).record : selection.ActiveRow(1).record;
    const bool firstLocal = selection.ActiveType() == DiffSideType::Local;
    // Two rows of the active side share its type, so the second item takes over the first one's
    // flag.
    const bool secondLocal = pair ? selection.OtherType() == DiffSideType::Local : firstLocal;
    const bool firstHistorical = selection.ActiveType() == DiffSideType::Historical;
    const bool secondHistorical = pair ? selection.OtherType() == DiffSideType::Historical : firstHistorical;
    int settled = 0;
    int identical = 0;
    int cancelled = 0;
    QString message;
    // Two local files need no ids, versions or options. This returns before the message at the
    // end, because the call does not report through settled or identical.
    if (firstLocal && secondLocal) {
        m_runner.CompareLocalItems(first.path, second.path, tool, 1, message);
        return;
    }
    if (firstLocal != secondLocal) {
        // The runner takes the local file first, so the two are put in that order whichever side
        // was active.
        const CFileRecord& local = firstLocal ? first : second;
        const CFileRecord& server = firstLocal ? second : first;
        const bool historical = firstLocal ? secondHistorical : firstHistorical;
        m_runner.CompareWithServerVersion(local.path, server.path, server.itemId,
            historical ? server.version : 0, server.itemId != 0 ? 1 : 0, tool, 1, 0, options.GetEolStyle(),
            options.GetCompareFilesBy(), options.GetSetFileTime(), settled, identical, cancelled, message);
    } else {
        // One flag covers both ids, so it is 1 only if neither is zero: ids 12 and 0 give 0.
        const int result = m_runner.CompareServerVersions(first.path, first.itemId,
            firstHistorical ? first.version : 0, second.path, second.itemId,
            secondHistorical ? second.version : 0, first.itemId != 0 && second.itemId != 0 ? 1 : 0, tool, 1,
            0, options.GetEolStyle(), options.GetSetFileTime(), settled, identical, cancelled, message);
        // A failed or cancelled comparison ends here without the message box below.
        if (result != 0 || cancelled == 1)
            return;
    }
    // settled starts at 0, so the box appears only if the runner has set it. identical then
    // chooses between the two texts.
    if (settled != 0)
        Inform(identical != 0 ? QStringLiteral("The files are identical.")
                              : QStringLiteral("Binary files differ."),
            owner);
}

void CShowDifferencesCommand::RefreshMainWindow(const QString& project)
{
    const QString current = m_frame.GetSession().GetDirectoryCache().GetCurrentProject();
    IFileListPane* list = m_frame.GetListFormView();
    // The list is refilled only if the project concerned is the current one, compared without
    // regard to case; for an empty project name it is left as it is. The panes are refreshed in
    // either case.
    if (list != nullptr && !project.isEmpty() && project.compare(current, Qt::CaseInsensitive) == 0)
        list->Refill();
    m_frame.RefreshPanes();
}

// Returns a freshly loaded copy on each call, so the reconcile dialog and its steps do not share
// one options object and each sees what was saved last.
CClientOptions CShowDifferencesCommand::LoadOptions() const
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    return options;
}

// Runs the reconcile dialog over the rows and returns whether it was accepted. Cancel gives false,
// and so does OK with all choices on Ignore. True does not mean that each step succeeded, since
// the dialog is accepted whatever its status flag holds.
bool CShowDifferencesCommand::Reconcile(const CReconcileRows& rows, QWidget* owner)
{
    auto load = [this] { return LoadOptions(); };
    // The steps are declared before the dialog because it refers to them. They in turn refer to
    // the caller's rows, which must stay unchanged until exec returns.
    CRunnerReconcileSteps steps(
        rows, m_frame.GetProgressRunner(), m_itemDialogs, load,
        [this](const QString& text, int kind) { m_frame.WriteOutputLine(text, kind); }, owner);
    // Has to be set before exec, because the check in runs inside the dialog's accept.
    steps.SetAfterCheckIn([this](const COperationResultArray& results, QWidget* parent) {
        m_checkInWorkers.DeployCheckedInFiles(results, parent);
    });
    CReconcileDialog dialog(
        rows, m_frame.GetUserName(), steps, load,
        [](CClientOptions& options) {
            // The text that Save leaves in status is not shown or passed on.
            QString status;
            options.Save(status);
        },
        owner);
    return dialog.exec() == QDialog::Accepted;
}
