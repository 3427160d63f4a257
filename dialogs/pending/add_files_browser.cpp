/*
 * Lets the user browse the local disk and add files or a whole folder to one target project. The
 * tree and the file list have separate file-system models: choosing a folder moves the file
 * model's root and rebuilds the filter from the chosen type and the project's cached names. OnAdd
 * chooses between files and folder by the pane that last had the focus, which eventFilter records
 * in m_listHasFocus. Nothing is listed or added until the constructor has found the project in the
 * cache and set m_paired. A successful add refreshes the filter, so names now in the cache drop
 * out of the list.
 */
#include "dialogs/pending/add_files_browser.h"

#include "dialogs/pending/add_item_dialogs.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/match_wildcard.h"
#include "mainwindow/pane_seams.h"
#include "operations/local_path_routines.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "resources/icon_resources.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTreeView>

#include <unistd.h>

namespace {
constexpr int IdTree = 1031;
constexpr int IdFiles = 1028;
constexpr int IdTypes = 1183;

const QStringList kControlFiles = {QStringLiteral("vssver.scc"), QStringLiteral("MSSCCPRJ.SCC"),
    QStringLiteral("vssver2.scc"), QStringLiteral("bvtk.scc")};
} // namespace

QStringList TypeFilterPatterns(const QString& filterText)
{
    QString patterns = filterText;
    // The last pair of parentheses counts, so a type name may contain its own: "Web (old)
    // (*.htm;*.html)" gives "*.htm;*.html", and then the two patterns "*.htm" and "*.html".
    const int open = filterText.lastIndexOf(u'(');
    const int close = filterText.lastIndexOf(u')');
    if (open >= 0 && close > open)
        patterns = filterText.mid(open + 1, close - open - 1);
    QStringList list;
    for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts)) {
        // Blank parts are dropped, so "*.c; ;*.h" yields two patterns. A text with no pattern at
        // all yields an empty list, which IsAddableFile matches with no file.
        if (!pattern.trimmed().isEmpty())
            list << pattern.trimmed();
    }
    return list;
}

bool IsAddableFile(
    const QString& name, bool isFolder, const QStringList& patterns, const QSet<QString>& projectFiles)
{
    if (isFolder)
        return false;
    // The two catch-all patterns are compared as plain text, so a name without a dot, such as
    // "Makefile", passes "*.*" whatever MatchWildcard would answer.
    const bool matches = std::any_of(patterns.begin(), patterns.end(), [&name](const QString& pattern) {
        return pattern == QLatin1String("*.*") || pattern == QLatin1String("*")
            || MatchWildcard(pattern, name);
    });
    if (!matches)
        return false;
    if (kControlFiles.contains(name, Qt::CaseInsensitive))
        return false;
    // The set holds lower-cased names, so lowering this one makes the test ignore case:
    // "ReadMe.TXT" is left out when the project has "readme.txt".
    return !projectFiles.contains(name.toLower());
}

void CAddableFileFilter::SetFilter(const QStringList& patterns, QSet<QString> projectFiles)
{
    m_patterns = patterns;
    m_projectFiles = std::move(projectFiles);
    // Comes last because it makes the proxy ask filterAcceptsRow again, which must already see the
    // new patterns and names.
    invalidateFilter();
}

bool CAddableFileFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (model == nullptr)
        return true;
    const QModelIndex index = model->index(sourceRow, 0, sourceParent);
    // Only the shown folder's children are filtered; the folders above it stay to reach it.
    if (sourceParent != model->index(model->rootPath()))
        return true;
    return IsAddableFile(model->fileName(index), model->isDir(index), m_patterns, m_projectFiles);
}

CDialogAddFiles::CDialogAddFiles(CMainFrame& frame, const QString& targetProject, QWidget* parent)
    : CKVDialog(TemplateId, QSize(470, 239), parent)
    , m_frame(frame)
    , m_target(targetProject)
{
    setWindowTitle(QStringLiteral("Add Files to %1").arg(targetProject));
    setWindowIcon(QIcon(IconResourcePath(429)));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    auto* foldersLabel = Add<QLabel>(1272, 7, 7, 150, 8, QStringLiteral("&Folders:"));
    m_tree = Add<QTreeView>(IdTree, 7, 18, 150, 214);
    foldersLabel->setBuddy(m_tree);
    auto* filesLabel = Add<QLabel>(1203, 164, 7, 240, 8, QStringLiteral("F&iles:"));
    m_files = Add<QListView>(IdFiles, 164, 18, 240, 180);
    filesLabel->setBuddy(m_files);
    auto* typeLabel = Add<QLabel>(1266, 164, 204, 240, 8, QStringLiteral("List files of &type:"));
    m_types = Add<QComboBox>(IdTypes, 164, 215, 240, 12);
    typeLabel->setBuddy(m_types);
    auto* close = MakeButton(1184, QStringLiteral("Close"));
    auto* add = MakeButton(1084, QStringLiteral("&Add"), true);
    auto* help = MakeButton(1186, QStringLiteral("&Help"));
    Place(close, 413, 18, 50, 14);
    Place(add, 413, 36, 50, 14);
    Place(help, 413, 54, 50, 14);

    // Two models are needed because a QFileSystemModel has a single filter and a single root: this
    // one shows folders from the disk's root, the other shows the files of one folder and moves
    // with the selection.
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_folders->setRootPath(QDir::rootPath());
    m_tree->setModel(m_folders);
    // Column 0 is the name; the model's size, type and date columns are hidden.
    for (int column = 1; column < m_folders->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();
    m_fileModel = new QFileSystemModel(this);
    m_fileModel->setFilter(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    m_filter = new CAddableFileFilter(this);
    m_filter->setSourceModel(m_fileModel);
    m_filter->setSortCaseSensitivity(Qt::CaseInsensitive);
    // One call is enough: the proxy sorts dynamically by default, so rows that the file model
    // loads later are put in order too.
    m_filter->sort(0);
    m_files->setModel(m_filter);
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_files->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Filled before currentIndexChanged is connected below, so building the entries does not run
    // RefreshFilter.
    FillTypeFilter();
    m_tree->installEventFilter(this);
    m_files->installEventFilter(this);
    m_files->viewport()->installEventFilter(this);
    connect(m_types, &QComboBox::currentIndexChanged, this, &CDialogAddFiles::RefreshFilter);
    connect(add, &QPushButton::clicked, this, &CDialogAddFiles::OnAdd);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogAddFiles::RequestHelp);
    // Both conditions are tested here because OnAdd, when it finds no selected file, goes on to
    // add the whole folder, which a double-click in the list must not start.
    connect(m_files, &QListView::doubleClicked, this, [this] {
        if (m_listHasFocus && m_files->selectionModel()->hasSelection())
            OnAdd();
    });

    // When either test fails the dialog still opens, but m_paired stays false, so ShowFolderFiles
    // and OnAdd return at once and choosing a folder lists nothing.
    CDirectoryCache* cache = m_frame.IdleDirectoryCache();
    if (cache == nullptr || !cache->ProjectExists(m_target)) {
        m_frame.WriteOutputLine(QStringLiteral("File or project not found"), 0);
        return;
    }
    // Must be set before SelectFolder runs, since that ends in ShowFolderFiles, which does nothing
    // while the flag is false.
    m_paired = true;
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &CDialogAddFiles::ShowFolderFiles);
    // Gives the filter its patterns and names even if there is no usable working folder and
    // SelectFolder is skipped.
    RefreshFilter();
    const QString workingFolder = cache->GetWorkingFolder(m_target);
    if (!workingFolder.isEmpty() && QFileInfo(workingFolder).isDir())
        SelectFolder(workingFolder);
    m_tree->setFocus(Qt::OtherFocusReason);
}

void CDialogAddFiles::FillTypeFilter()
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    QStringList names;
    QStringList patterns;
    for (int i = 0; i < options.GetFileTypeGroupCount(); ++i) {
        QString name;
        QString list;
        options.GetFileTypeGroup(i, name, list);
        names << name;
        patterns << list;
    }
    // The first entry has to be "All Files". If the stored groups are empty or start with another
    // name, all of them are replaced by the single entry "All Files (*.*)".
    if (names.isEmpty() || names.front().compare(QLatin1String("All Files"), Qt::CaseInsensitive) != 0) {
        names = QStringList {QStringLiteral("All Files")};
        patterns = QStringList {QStringLiteral("*.*")};
    }
    for (int i = 0; i < names.size(); ++i) {
        QString list = patterns[i];
        // Trailing semicolons are cut for display: the list "*.c;*.h;;" under the name "Sources"
        // becomes "Sources (*.c;*.h)", the form that TypeFilterPatterns takes apart again.
        while (list.endsWith(u';'))
            list.chop(1);
        m_types->addItem(QStringLiteral("%1 (%2)").arg(names[i], list));
    }
    m_types->setCurrentIndex(0);
}

void CDialogAddFiles::RefreshFilter()
{
    QSet<QString> projectFiles;
    // The cache is read only while no operation is running, because a running one may be using it.
    // If the runner is busy or the project is not cached, the set stays empty and no name is held
    // back as already present.
    if (!m_frame.GetProgressRunner().IsBusy()) {
        CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
        CCachedFileInfoArray files;
        if (cache.ProjectExists(m_target) && cache.GetFileList(m_target, &files)) {
            for (const CCachedFileInfo& file : files)
                projectFiles.insert(file.name.toLower());
        }
    }
    m_filter->SetFilter(TypeFilterPatterns(m_types->currentText()), std::move(projectFiles));
}

void CDialogAddFiles::SelectFolder(const QString& folder)
{
    const QModelIndex index = m_folders->index(folder);
    // A path the model cannot resolve leaves the present selection and file list as they are.
    if (!index.isValid())
        return;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
    // The model lists folders in the background: siblings listed later above the chosen folder push
    // it out of sight, so each listing of one of its ancestors brings it back into view.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        const QString current = SelectedFolder();
        // The added slash limits the match to real ancestors: with "/src/app" loaded,
        // "/src/app/ui" matches but "/src/apple" does not. The root "/" already ends in a slash
        // and is used unchanged.
        const QString prefix = loaded.endsWith(u'/') ? loaded : loaded + u'/';
        if (current == loaded || current.startsWith(prefix))
            m_tree->scrollTo(m_tree->currentIndex());
    });
    // Called directly as well, because setCurrentIndex sends no currentChanged signal when the
    // folder is already the current one.
    ShowFolderFiles();
}

QString CDialogAddFiles::SelectedFolder() const
{
    // Without a current index the path is empty; ShowFolderFiles then does nothing, and
    // CheckSelectedFolder refuses it as too short.
    const QModelIndex index = m_tree->currentIndex();
    return index.isValid() ? m_folders->filePath(index) : QString();
}

void CDialogAddFiles::ShowFolderFiles()
{
    if (!m_paired)
        return;
    const QString folder = SelectedFolder();
    if (folder.isEmpty())
        return;
    // The model's root moves before the filter is refreshed, because filterAcceptsRow recognises
    // the shown folder by comparing with the model's root path.
    const QModelIndex root = m_fileModel->setRootPath(folder);
    m_files->setRootIndex(m_filter->mapFromSource(root));
    RefreshFilter();
}

QStringList CDialogAddFiles::SelectedFilePaths() const
{
    const QString folder = SelectedFolder();
    QModelIndexList rows = m_files->selectionModel()->selectedIndexes();
    // selectedIndexes promises no row order, for instance after Ctrl-clicks from bottom to top, so
    // the rows are sorted to follow the list.
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& row : rows) {
        // The view's rows belong to the sorted and filtered proxy and must be mapped back before
        // the file model can name them.
        const QString name = m_fileModel->fileName(m_filter->mapToSource(row));
        QString path;
        if (JoinServerNameToLocalFolder(folder, name, path))
            paths << path;
        else
            m_frame.WriteOutputLine(QStringLiteral("The file name %1 cannot be used.").arg(name), 0);
    }
    return paths;
}

// The tests run in order and the first that applies sets the text; an empty text means the folder
// passed. The last one asks for read permission, needed to list the folder, together with search
// permission, needed to reach what is inside.
bool CDialogAddFiles::CheckSelectedFolder(const QString& folder)
{
    QString message;
    // The root is tested first: "/" is only one character long and would otherwise be reported as
    // an invalid path.
    if (folder == QDir::rootPath())
        message = QStringLiteral("%1:%2.").arg(QStringLiteral("You can not add the root folder"), folder);
    else if (folder.size() < 2)
        message = QStringLiteral("%1:%2").arg(QStringLiteral("Invalid path"), folder);
    else if (::access(QFile::encodeName(folder).constData(), R_OK | X_OK) != 0)
        message = QStringLiteral("Access to the folder %1 denied").arg(folder);
    if (message.isEmpty())
        return true;
    ShowMessage(message, MessageBoxStyle::IconError);
    return false;
}

void CDialogAddFiles::OnAdd()
{
    if (!m_paired || m_frame.GetProgressRunner().IsBusy())
        return;
    // With no file selected, the add falls back to the tree's folder. The flag itself is cleared,
    // so later calls also take the folder until the list gets the focus again or SetListHasFocus
    // sets it.
    if (m_listHasFocus && !m_files->selectionModel()->hasSelection())
        m_listHasFocus = false;
    if (m_listHasFocus)
        AddFiles();
    else
        AddFolder(SelectedFolder());
}

void CDialogAddFiles::AddFiles()
{
    CDialogAddFile ask(this);
    if (ask.exec() != QDialog::Accepted)
        return;
    const QStringList paths = SelectedFilePaths();
    // Empty when every selected name was refused by the join check; no operation is started then.
    if (paths.isEmpty())
        return;
    // Loaded anew for each add, so options saved while the browser stays open take effect.
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    const QString project = cache.GetCurrentProject();
    const uint64_t projectId = cache.GetProjectId(m_target);
    int cancelled = 0;
    QString message;
    const int result = m_frame.GetProgressRunner().AddFiles(project, projectId, projectId != 0 ? 1 : 0, paths,
        ask.FileType(), options.GetReadOnlyFlagForNotCheckout(), ask.Comment(), options.GetCompareFilesBy(),
        options.GetSetFileTime(), options.GetRemoveLocalAfterCheckin(), cancelled, message);
    // After a success the focus goes to the tree, which makes the folder the subject of the next
    // Add. After a failure it returns to the list, so the files can be tried again.
    if (OperationSucceeded(result, cancelled)) {
        if (IFileListPane* list = m_frame.GetListFormView())
            list->Refill();
        RefreshFilter();
        m_tree->setFocus(Qt::OtherFocusReason);
    } else {
        m_files->setFocus(Qt::OtherFocusReason);
    }
}

void CDialogAddFiles::AddFolder(const QString& folder)
{
    // Checked before the dialog opens, so no comment is asked for a folder that cannot be added.
    if (!CheckSelectedFolder(folder))
        return;
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    const QString project = cache.GetCurrentProject();
    // The stored option only presets the Recursive box; the value sent below is the box's state
    // when the dialog was accepted.
    CDialogAddFolder ask(project, folder, options.GetRecursive() != 0, this);
    if (ask.exec() != QDialog::Accepted)
        return;
    const uint64_t projectId = cache.GetProjectId(m_target);
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_frame.GetProgressRunner().AddFolders(project, projectId, projectId != 0 ? 1 : 0,
        folder, ask.Recursive() ? 1 : 0, ask.Comment(), options.GetReadOnlyFlagForNotCheckout(),
        ask.FileType(), options.GetCompareFilesBy(), options.GetSetFileTime(),
        options.GetRemoveLocalAfterCheckin(), cancelled, message, results);
    if (!OperationSucceeded(result, cancelled))
        return;
    if (IProjectTreePane* tree = m_frame.GetTreeView())
        tree->SelectProjectInTree(m_target);
    if (IFileListPane* list = m_frame.GetListFormView())
        list->Refill();
    RefreshFilter();
}

bool CDialogAddFiles::eventFilter(QObject* watched, QEvent* event)
{
    // Only the tree and the list change the flag. Moving the focus to the Add button or the type
    // box leaves it alone, so OnAdd still knows which pane was used last.
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_tree)
            m_listHasFocus = false;
        else if (watched == m_files)
            m_listHasFocus = true;
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            // Ctrl+A selects the files even when pressed in the tree. The focus moves to the list
            // as well, so that the flag follows and Add takes the files; returning true keeps the
            // key from the watched widget.
            m_files->setFocus(Qt::ShortcutFocusReason);
            m_files->selectAll();
            return true;
        }
    }
    return CKVDialog::eventFilter(watched, event);
}

void CDialogAddFiles::resizeEvent(QResizeEvent* event)
{
    CKVDialog::resizeEvent(event);
    const QRect frame = rect();
    // Close is created after the tree, the list and the type box, so finding it also means that
    // the pointers used below are set.
    auto* close = findChild<QPushButton*>(ControlName(1184));
    if (close == nullptr)
        return;
    if (frame.width() > 320) {
        const int buttonLeft = frame.right() - 14 - close->width();
        for (const int id : {1184, 1084, 1186}) {
            if (auto* button = findChild<QPushButton*>(ControlName(id)))
                button->move(buttonLeft, button->y());
        }
        // Shares the width left of the buttons, list to tree about 3 to 2. For a frame 800 wide
        // and buttons 80 wide, buttonLeft is 799 - 14 - 80 = 705 and t is 663; the list gets 397
        // from x = 294, and the tree gets 268 from x = 14.
        const int t = buttonLeft - frame.left() - 42;
        if (t > 0) {
            const int listWidth = t * 3 / 5;
            const int listLeft = buttonLeft - 14 - listWidth;
            for (QWidget* control : {static_cast<QWidget*>(m_files), static_cast<QWidget*>(m_types),
                     findChild<QWidget*>(ControlName(1266)), findChild<QWidget*>(ControlName(1203))})
                control->setGeometry(listLeft, control->y(), listWidth, control->height());
            const int treeLeft = frame.left() + 14;
            const int treeWidth = listLeft - 12 - treeLeft;
            for (QWidget* control : {static_cast<QWidget*>(m_tree), findChild<QWidget*>(ControlName(1272))})
                control->setGeometry(treeLeft, control->y(), treeWidth, control->height());
        }
    }
    // Works upwards from the bottom edge, each control placed from the one below it. For a height
    // of 400, treeBottom is 385; a type box 20 high goes to y = 365, a label 16 high to y = 335,
    // and the list ends at 321.
    if (frame.height() > 240) {
        const int treeBottom = frame.bottom() - 14;
        m_tree->setGeometry(m_tree->x(), m_tree->y(), m_tree->width(), treeBottom - m_tree->y());
        m_types->move(m_types->x(), treeBottom - m_types->height());
        QWidget* typeLabel = findChild<QWidget*>(ControlName(1266));
        typeLabel->move(typeLabel->x(), m_types->y() - 14 - typeLabel->height());
        m_files->setGeometry(
            m_files->x(), m_files->y(), m_files->width(), typeLabel->y() - 14 - m_files->y());
    }
}
