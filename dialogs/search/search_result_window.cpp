/*
 * Lists the files a search found and runs the file commands on the selected ones. The rows live in
 * m_rows; each list row carries the index of its record, so the selection can be traced back after
 * sorting. Commands go through the globally installed workers, and afterwards the rows are read
 * again from the directory cache and the buttons set anew. A static map records which windows are
 * open; closing a window merely marks it there, and it is deleted when the next one is created or
 * all are closed.
 */
#include "dialogs/search/search_result_window.h"

#include "dialogs/kit/column_fit.h"
#include "dialogs/search/search_workers.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_rows.h"
#include "mainwindow/list_export.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/sort_list_ctrl.h"
#include "operations/external_tools.h"
#include "operations/interactive_session.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using namespace SearchResultButton;

// Not owned. It is null before installation and after withdrawal, so the commands fetch it at the
// time of use and test it.
ISearchWorkers* g_searchWorkers = nullptr;

constexpr int EdgeMargin = 14;

// Null when there is no main window or while the runner is busy, so the cache is not read in the
// middle of an operation. Callers must handle null as "state unknown".
CDirectoryCache* SessionCache()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (frame == nullptr || frame->GetProgressRunner().IsBusy())
        return nullptr;
    return &frame->GetSession().GetDirectoryCache();
}

QString LoggedInUser()
{
    CMainFrame* frame = CMainFrame::Instance();
    return frame != nullptr ? frame->GetUserName() : QString();
}

bool IsCheckedOutByMe(CDirectoryCache& cache, const QString& path)
{
    int checkedOut = 0, mine = 0;
    CDirectoryCacheFunctions::GetCheckOutState(cache, path, LoggedInUser(), checkedOut, mine);
    return mine != 0;
}

// Types 3 to 8 count as checked out: 2 gives false, 3 and 8 give true, 9 gives false. A path the
// cache does not know is not checked out.
bool IsCheckedOut(CDirectoryCache& cache, const QString& path)
{
    const CCachedFileInfo* file = cache.FindFileByPath(path);
    return file != nullptr && file->type >= 3 && file->type <= 8;
}

} // namespace

ISearchWorkers* SearchWorkers()
{
    return g_searchWorkers;
}

// Replaces the current workers without deleting them; null withdraws them.
void InstallSearchWorkers(ISearchWorkers* workers)
{
    g_searchWorkers = workers;
}

// Tells whether all paths lie in the same project, ignoring case: "$/A/x.txt" and "$/a/y.txt" give
// project "$/A" with the names x.txt and y.txt. On false, names is untouched but project may
// already hold the first path's parent, so neither should be used.
bool SplitIntoOneProject(const QStringList& paths, QString& project, QStringList& names)
{
    if (paths.isEmpty())
        return false;
    project = CGlobalFunctions::GetParentPath(paths.front());
    for (const QString& path : paths)
        if (CGlobalFunctions::GetParentPath(path).compare(project, Qt::CaseInsensitive) != 0)
            return false;
    names.clear();
    for (const QString& path : paths)
        names << CGlobalFunctions::GetItemName(path);
    return true;
}

// Maps each window to 1 while it is open and to 0 once it is closed and waits for deletion. Being
// a local static, the map is created at first use.
std::map<CDialogSearchResult*, char>& CDialogSearchResult::OpenWindows()
{
    static std::map<CDialogSearchResult*, char> windows;
    return windows;
}

CDialogSearchResult::CDialogSearchResult(const CSearchResultItemArray& rows, QWidget* parent)
    : CKVDialog(TemplateId, QSize(420, 220), parent)
    , m_rows(rows)
{
    setWindowTitle(QStringLiteral("Search Result"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    m_list = new CSortListCtrl(this);
    NameControl(m_list, 1028);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* buttons = new QVBoxLayout;
    // The order of this table is the order of the buttons from top to bottom.
    for (const auto& [id, text] : std::vector<std::pair<int, QString>> {{Close, QStringLiteral("&Close")},
             {View, QStringLiteral("Vie&w")}, {Get, QStringLiteral("&Get Latest Version")},
             {CheckOut, QStringLiteral("Check &Out")}, {CheckIn, QStringLiteral("Check &In")},
             {UndoCheckOut, QStringLiteral("Undo C&heck Out")},
             {ShowDifferences, QStringLiteral("&Show Differences")},
             {ShowHistory, QStringLiteral("Show His&tory")}, {Export, QStringLiteral("&Export")},
             {WebDeploy, QStringLiteral("Web &Deploy")}, {Help, QStringLiteral("He&lp")}}) {
        QPushButton* button = MakeButton(id, text);
        m_buttons[id] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(EdgeMargin, EdgeMargin, EdgeMargin, EdgeMargin);
    layout->setSpacing(EdgeMargin);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_buttons[Close], &QPushButton::clicked, this, &QDialog::reject);
    connect(m_buttons[View], &QPushButton::clicked, this, &CDialogSearchResult::OnView);
    // The four commands share one handler; family is captured by value, so each button keeps its
    // own id after the loop ends.
    for (int family : {Get, CheckOut, CheckIn, UndoCheckOut})
        connect(m_buttons[family], &QPushButton::clicked, this, [this, family] { RunFileCommand(family); });
    connect(m_buttons[ShowDifferences], &QPushButton::clicked, this, &CDialogSearchResult::OnShowDifferences);
    connect(m_buttons[ShowHistory], &QPushButton::clicked, this, &CDialogSearchResult::OnShowHistory);
    connect(m_buttons[Export], &QPushButton::clicked, this, &CDialogSearchResult::OnExport);
    connect(m_buttons[WebDeploy], &QPushButton::clicked, this, &CDialogSearchResult::OnWebDeploy);
    connect(m_buttons[Help], &QPushButton::clicked, this, &CDialogSearchResult::RequestHelp);

    // The columns must exist before the rows are filled in. The selection signal is connected
    // after the filling, so building the list does not trigger it, and the first UpdateButtons is
    // called by hand.
    SetupColumns();
    FillList();
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CDialogSearchResult::UpdateButtons);
    UpdateButtons();
    // Windows closed earlier are deleted now, before this one enters the map as open.
    PurgeClosedWindows();
    OpenWindows()[this] = 1;
}

CDialogSearchResult::~CDialogSearchResult()
{
    // Leaves no dangling key behind, whichever way the window was deleted.
    OpenWindows().erase(this);
}

void CDialogSearchResult::PurgeClosedWindows()
{
    // Collected first and deleted afterwards, because each destructor erases its entry and would
    // invalidate the iterator of a loop over the map.
    std::vector<CDialogSearchResult*> closed;
    for (const auto& [window, open] : OpenWindows())
        if (open == 0)
            closed.push_back(window);
    for (CDialogSearchResult* window : closed)
        delete window;
}

// Ends every window in the map, including those already closed but not yet deleted. Calling close
// inside the loop changes just the value of an existing key, so the iteration stays valid; the
// deletes, which remove keys, wait for the second loop.
void CDialogSearchResult::CloseAll()
{
    std::vector<CDialogSearchResult*> windows;
    for (const auto& [window, open] : OpenWindows()) {
        if (open != 0)
            window->close();
        windows.push_back(window);
    }
    for (CDialogSearchResult* window : windows)
        delete window;
}

void CDialogSearchResult::closeEvent(QCloseEvent* event)
{
    // Marks the window instead of deleting it, since its own event handler is still running.
    OpenWindows()[this] = 0;
    CKVDialog::closeEvent(event);
}

void CDialogSearchResult::done(int result)
{
    // The Close button comes here through reject without needing a close event, so this way out
    // has to mark the window too. If both handlers run, the second writes the same 0.
    OpenWindows()[this] = 0;
    CKVDialog::done(result);
}

// --- the list

void CDialogSearchResult::SetupColumns()
{
    CSortListModel& model = m_list->Model();
    // The sort type decides how a column is ordered: dates and sizes must not be compared as text,
    // where "10" would come before "9".
    model.InsertTypedColumn(0, QStringLiteral("Name"), static_cast<int>(ESortType::Text));
    model.InsertTypedColumn(1, QStringLiteral("Path"), static_cast<int>(ESortType::Text));
    model.InsertTypedColumn(2, QStringLiteral("User"), static_cast<int>(ESortType::Text));
    model.InsertTypedColumn(3, QStringLiteral("Check In Date"), static_cast<int>(ESortType::DateTime));
    model.InsertTypedColumn(4, QStringLiteral("Check Out Folder"), static_cast<int>(ESortType::Text));
    model.InsertTypedColumn(5, QStringLiteral("Remote Size"), static_cast<int>(ESortType::Size));
}

void CDialogSearchResult::showEvent(QShowEvent* event)
{
    CKVDialog::showEvent(event);
    // The widths are set on the first show alone, so columns the user has resized keep their width
    // when the window is shown again.
    if (m_columnsSized)
        return;
    // Shares of the list's width as it first shows; together wider than the list, which scrolls sideways.
    m_columnsSized = true;
    MarkScrollsSideways(*m_list);
    // Measured here rather than in the constructor, because the viewport gets its real width from
    // the layout by the time the window shows.
    const int width = m_list->viewport()->width();
    // Adds up to 170 percent: a viewport of 400 pixels gives widths of 160, 160, 80, 120, 80 and
    // 80, together 680.
    const int percents[] = {40, 40, 20, 30, 20, 20};
    for (int column = 0; column < 6; ++column)
        m_list->setColumnWidth(column, width * percents[column] / 100);
}

// Rebuilds the whole list from m_rows. It serves both the first display and each refresh after a
// command.
void CDialogSearchResult::FillList()
{
    CSortListModel& model = m_list->Model();
    model.DeleteAllRows();
    model.SetRowCount(static_cast<int>(m_rows.size()));
    const QString me = LoggedInUser();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const CSearchResultItem& r = m_rows[i];
        QString users = r.checkOutUsers;
        // Converted to test its validity; a time that gives no valid date leaves the cell blank.
        const QDateTime date = CGlobalFunctions::FileTimeToLocalDateTime(r.checkInTime);
        model.InsertRow(static_cast<int>(i),
            {CGlobalFunctions::GetItemName(r.path), CGlobalFunctions::GetParentPath(r.path),
                FileListRows::BuildCheckOutUserText(users, me),
                date.isValid() ? CGlobalFunctions::FormatLocalDateTime(r.checkInTime) : QString(),
                r.checkOutFolder, QString::number(r.size)},
            r.state);
        // Ties the row to its record. After sorting, the position in the list no longer matches
        // the position in m_rows, and GetSelectedPaths relies on this value.
        model.SetRowValue(static_cast<int>(i), static_cast<int>(i));
    }
    // Every refill returns to ascending order by name, and the header arrow is set to agree with
    // it.
    model.SortByColumn(0, true);
    m_list->header()->setSortIndicator(0, Qt::AscendingOrder);
}

// Returns the selected files from top to bottom as displayed. Qt does not promise an order for the
// selected rows, so they are sorted: clicking row 3 and then row 1 still puts row 1 first. That
// decides which file is the first one in a comparison.
QStringList CDialogSearchResult::GetSelectedPaths() const
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& index : rows) {
        const int row = m_list->Model().GetRowValue(index.row());
        // The sign is tested before the cast, since a negative value would turn into a huge
        // unsigned one.
        if (row >= 0 && static_cast<size_t>(row) < m_rows.size())
            paths << m_rows[static_cast<size_t>(row)].path;
    }
    return paths;
}

void CDialogSearchResult::RefreshRowsFromCache()
{
    // Rows whose file is no longer in the cache keep their earlier values. Without a cache the
    // list is still rebuilt from the rows as they are.
    if (CDirectoryCache* cache = SessionCache())
        for (CSearchResultItem& row : m_rows)
            if (const CCachedFileInfo* file = cache->FindFileByPath(row.path)) {
                row.checkOutUsers = file->CheckOutUsers();
                row.checkInTime = file->checkInDate;
                row.checkOutFolder = file->CheckOutFolder();
                row.state = file->type;
            }
    FillList();
}

// Enables the buttons according to the number of selected files and their check-out state. Close,
// Export and Help are not touched and stay usable with nothing selected.
void CDialogSearchResult::UpdateButtons()
{
    const QStringList paths = GetSelectedPaths();
    const qsizetype count = paths.size();
    CDirectoryCache* cache = SessionCache();
    // One suitable file is enough. With one file checked out by the user and one free, Check Out,
    // Check In and Undo Check Out are all enabled. The null test comes first, because the tests
    // below dereference the cache; without a cache the answer is false.
    const auto any = [&](auto test) {
        return cache != nullptr
            && std::any_of(paths.begin(), paths.end(), [&](const QString& p) { return test(p); });
    };
    const auto notMine = [&](const QString& p) { return !IsCheckedOutByMe(*cache, p); };
    const auto mine = [&](const QString& p) { return IsCheckedOutByMe(*cache, p); };
    const auto checkedOut = [&](const QString& p) { return IsCheckedOut(*cache, p); };
    m_buttons[View]->setEnabled(count == 1);
    m_buttons[Get]->setEnabled(count >= 1);
    m_buttons[CheckOut]->setEnabled(count >= 1 && any(notMine));
    m_buttons[CheckIn]->setEnabled(count >= 1 && any(mine));
    m_buttons[UndoCheckOut]->setEnabled(count >= 1 && any(checkedOut));
    // Two files can be compared directly. A single file needs its project in the cache, so the
    // button is off for it while the cache is unavailable.
    m_buttons[ShowDifferences]->setEnabled(count == 2
        || (count == 1 && cache != nullptr
            && cache->ProjectExists(CGlobalFunctions::GetParentPath(paths.front()))));
    m_buttons[ShowHistory]->setEnabled(count == 1);
    m_buttons[WebDeploy]->setEnabled(count >= 1);
}

// --- commands

void CDialogSearchResult::AfterCheckOutChange(const QString& project)
{
    // Brings this window up to date before the main window.
    RefreshRowsFromCache();
    CMainFrame* frame = CMainFrame::Instance();
    CDirectoryCache* cache = SessionCache();
    // If the change was in the project the main window shows, refilling the file list is enough.
    // For another project, or when the cache is unavailable, all panes are refreshed.
    if (cache != nullptr && project.compare(cache->GetCurrentProject(), Qt::CaseInsensitive) == 0) {
        if (ISearchWorkers* workers = SearchWorkers())
            workers->RefreshFileList();
    } else if (frame != nullptr) {
        frame->RefreshPanes();
    }
}

// Runs one of the four file commands on the selection. Files of one project go to the worker as
// project and names, files of several projects as full paths.
void CDialogSearchResult::RunFileCommand(int button)
{
    const QStringList paths = GetSelectedPaths();
    ISearchWorkers* workers = SearchWorkers();
    if (paths.isEmpty() || workers == nullptr)
        return;
    QString project;
    QStringList names;
    const bool oneProject = SplitIntoOneProject(paths, project, names);
    COperationResultArray results;
    int done = 0;
    switch (button) {
    case Get:
        done = oneProject ? workers->GetLatestVersionOfFiles(project, names, 0, this)
                          : workers->GetLatestVersionOfItems(paths, 0, this);
        // Getting files leaves their check-out state alone, so the rows are not read again and the
        // handler ends here.
        UpdateButtons();
        return;
    case CheckOut:
        done = oneProject ? workers->CheckOutFiles(project, names, results, 0, this)
                          : workers->CheckOutItems(paths, results, 0, this);
        break;
    case CheckIn:
        done = oneProject ? workers->CheckInFiles(project, names, 0, this)
                          : workers->CheckInItems(paths, 0, this);
        break;
    case UndoCheckOut:
        done = oneProject ? workers->UndoCheckOutOfFiles(project, names, this)
                          : workers->UndoCheckOutOfItems(paths, this);
        break;
    default:
        return;
    }
    // With one project the main window is refreshed along with the rows. With several there is no
    // single project to hand to AfterCheckOutChange, so the rows of this window alone are read
    // again, and just when the worker reports success.
    if (oneProject) {
        if (done != 0)
            AfterCheckOutChange(project);
        UpdateButtons();
    } else if (done != 0) {
        RefreshRowsFromCache();
        UpdateButtons();
    }
}

void CDialogSearchResult::OnView()
{
    const QStringList paths = GetSelectedPaths();
    CDirectoryCache* cache = SessionCache();
    ISearchWorkers* workers = SearchWorkers();
    // Leaves silently when the cache is unavailable, since the id, digest and times of the file
    // come from it.
    if (paths.isEmpty() || cache == nullptr || workers == nullptr)
        return;
    const CCachedFileInfo* file = cache->FindFileByPath(paths.front());
    if (file == nullptr)
        return;
    // A copy, so the values do not depend on the cache entry while the worker runs and may change
    // the cache.
    const CCachedFileInfo record = *file;
    workers->ViewFile(CGlobalFunctions::GetParentPath(paths.front()),
        CGlobalFunctions::GetItemName(paths.front()), record.itemId, record.digest, record.remoteDate,
        record.checkInDate, this);
    UpdateButtons();
}

void CDialogSearchResult::OnShowDifferences()
{
    const QStringList paths = GetSelectedPaths();
    ISearchWorkers* workers = SearchWorkers();
    CMainFrame* frame = CMainFrame::Instance();
    if (paths.isEmpty() || workers == nullptr || frame == nullptr)
        return;
    // Loaded at each use, so a compare tool changed in the options applies at once.
    CClientOptions options(frame->UserHive(), frame->Secrets());
    QString status;
    options.Load(status);
    QString tool = options.GetCompareTool();
    // The tool set by the user comes first; the default is asked for just when none is set.
    if (tool.isEmpty())
        tool = workers->DefaultCompareTool();
    // Tested before either kind of comparison. An empty path or a folder fails as well, as isFile
    // is true for an existing file alone.
    if (!QFileInfo(tool).isFile()) {
        frame->WriteOutputLine(QStringLiteral("Diff tool does not exist."), 0);
        // Gets both the configured path and the one finally tried, which differ when the default
        // was used.
        CGlobalFunctions::ShowMessageBox(this,
            ExternalTool::UnusableToolText(options.GetCompareTool(), tool, false),
            MessageBoxStyle::IconWarning, 0);
        return;
    }
    if (paths.size() == 1) {
        // The 1 marks the path as a file; the rows of this window are files.
        workers->CompareVersionWithLatest(1, paths.front(), this);
    } else if (paths.size() == 2) {
        CCachedFileInfo first, second;
        // Without a cache both records keep their initial values and the comparison goes by the
        // paths.
        if (CDirectoryCache* cache = SessionCache()) {
            first = cache->GetFileByPath(paths[0]);
            second = cache->GetFileByPath(paths[1]);
        }
        // Ids go to the server as known only when both are.
        const int bothIdsKnown = first.itemId != 0 && second.itemId != 0 ? 1 : 0;
        int settled = 0, identical = 0, getFailed = 0;
        QString message;
        const int result = workers->CompareServerVersions(paths[0], first.itemId, first.serverVersion,
            paths[1], second.itemId, second.serverVersion, bothIdsKnown, tool, settled, identical, getFailed,
            message);
        // The box appears when the request succeeded, was not cancelled and set settled; in the
        // remaining cases nothing is announced here.
        if (result == 0 && getFailed != 1 && settled != 0)
            MessageService().ShowMessageBox(nullptr, QStringLiteral("Vortelian Brimvault Keystead"),
                identical != 0 ? QStringLiteral("The files are identical.")
                               : QStringLiteral("Binary files differ."),
                MessageBoxStyle::IconInformation, 0);
    }
    UpdateButtons();
}

void CDialogSearchResult::OnShowHistory()
{
    const QStringList paths = GetSelectedPaths();
    ISearchWorkers* workers = SearchWorkers();
    if (paths.isEmpty() || workers == nullptr)
        return;
    CDirectoryCache* cache = SessionCache();
    // Without a cache the id is 0, and the history is asked for by path.
    const uint64_t id = cache != nullptr ? cache->GetFileId(paths.front()) : 0;
    workers->ShowHistory(paths.front(), id, 1, this);
    UpdateButtons();
}

void CDialogSearchResult::OnWebDeploy()
{
    const QStringList paths = GetSelectedPaths();
    ISearchWorkers* workers = SearchWorkers();
    if (paths.isEmpty() || workers == nullptr)
        return;
    workers->DeployFiles(paths, this);
    // The deploy may have run for a while, so the buttons are matched to the present state again.
    UpdateButtons();
}

void CDialogSearchResult::OnExport()
{
    CMainFrame* frame = CMainFrame::Instance();
    // The file dialogs are a service of the main window; without it there is no way to ask for a
    // name.
    if (frame == nullptr || frame->Services().fileDialogs == nullptr)
        return;
    QString path = frame->Services().fileDialogs->GetSaveFileName(this, QStringLiteral("Export"),
        QStringLiteral("SearchResult.csv"),
        QStringLiteral("CSV Format File (*.csv);;Text Documents (*.txt);;All Files (*)"));
    // An empty name means the user cancelled.
    if (path.isEmpty())
        return;
    // The ending of the chosen name decides the format, not the filter picked in the dialog:
    // "Result.CSV" is written as CSV, "Result.txt" or a name without an ending is not.
    const bool csv = QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    QString message;
    // 0 reports failure, and message then holds the text to show. The model is exported as it
    // stands, in the current sort order.
    if (ListExport::WriteListToFile(m_list->Model(), path, csv, message) == 0)
        ShowMessage(message, MessageBoxStyle::IconError);
}
