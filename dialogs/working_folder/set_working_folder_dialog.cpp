/*
 * Lets the user choose a local folder for a server project and stores the pair in the session's
 * directory cache. Initialise loads the present mapping into two texts, the selected folder and
 * the editable name; picking or creating a folder replaces both. OK reads the edit field itself,
 * has CheckPath turn it into an existing absolute folder, then lets StoreMapping save it and tell
 * the rest of the window. Each failure shows a message and leaves the dialog open.
 */
#include "dialogs/working_folder/set_working_folder_dialog.h"

#include "dialogs/structure/new_folder_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/interactive_session.h"
#include "resources/icon_resources.h"
#include "workspace/directory_cache.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <unistd.h>

namespace {

// The root project is taken to exist: both existence checks skip it.
const QString kRoot = QStringLiteral("$/");

// Avoids a double slash under the root: "/" and "a" give "/a", "/home" and "a" give "/home/a".
// CheckPath would refuse "//a".
QString JoinFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

CDialogSetWorkingFolder::CDialogSetWorkingFolder(
    CMainFrame& frame, const QString& projectPath, QWidget* parent)
    : CKVDialog(TemplateId, QSize(287, 261), parent)
    , m_frame(frame)
    , m_projectPath(projectPath)
{
    setWindowTitle(QStringLiteral("Set Working Folder"));
    setWindowIcon(QIcon(IconResourcePath(454)));
    auto* nameLabel = Add<QLabel>(0, 7, 9, 30, 8, QStringLiteral("N&ame:"));
    m_nameEdit = Add<QLineEdit>(1172, 40, 7, 180, 13);
    nameLabel->setBuddy(m_nameEdit);
    Add<QLabel>(0, 7, 26, 30, 8, QStringLiteral("Folder:"));
    m_folderLabel = Add<QLabel>(1187, 40, 26, 180, 8, QString());
    // Folder names are free text, so one that looks like markup must not be rendered as such.
    m_folderLabel->setTextFormat(Qt::PlainText);
    auto* treeLabel = Add<QLabel>(0, 7, 40, 40, 8, QStringLiteral("&Folders:"));
    m_tree = Add<QTreeView>(1083, 7, 51, 213, 203);
    treeLabel->setBuddy(m_tree);
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_model->setRootPath(QStringLiteral("/"));
    m_tree->setModel(m_model);
    // The model lists folders in the background: siblings listed later above the chosen folder push
    // it out of sight, so each listing of one of its ancestors brings it back into view.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        const QString current = m_model->filePath(m_tree->currentIndex());
        // The closing slash keeps a sibling from passing for an ancestor: "/home/a" must not match
        // "/home/ab". The root already ends with one.
        const QString prefix = loaded.endsWith(u'/') ? loaded : loaded + u'/';
        if (!current.isEmpty() && (current == loaded || current.startsWith(prefix)))
            m_tree->scrollTo(m_tree->currentIndex());
    });
    // Leaves just the name column of the file system model.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);

    auto* ok = MakeButton(1273, QStringLiteral("OK"), true);
    auto* close = MakeButton(1135, QStringLiteral("Close"));
    auto* newFolder = MakeButton(1201, QStringLiteral("&New Folder"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 230, 7, 50, 14);
    Place(close, 230, 24, 50, 14);
    Place(newFolder, 230, 51, 50, 14);
    Place(help, 230, 68, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDialogSetWorkingFolder::ValidateWorkingFolder);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(newFolder, &QPushButton::clicked, this, &CDialogSetWorkingFolder::OnNewFolder);
    connect(help, &QPushButton::clicked, this, &CDialogSetWorkingFolder::RequestHelp);
    // Needs the selection model made by setModel. Initialise, called next, triggers this signal
    // too, and m_initialising makes the slot ignore it.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &CDialogSetWorkingFolder::OnFolderSelected);
    Initialise();
}

void CDialogSetWorkingFolder::Initialise()
{
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    if (m_projectPath != kRoot && !cache.ProjectExists(m_projectPath)) {
        ShowMessage(QStringLiteral("Project ") + m_projectPath + QStringLiteral(" not found."),
            MessageBoxStyle::IconError);
        // Cleared on this path as well, or later clicks in the tree would be ignored. The dialog
        // still opens, with empty texts.
        m_initialising = false;
        return;
    }
    const QString folder = cache.GetWorkingFolder(m_projectPath);
    // Without a mapping the home folder is proposed; nothing is stored until OK.
    m_folderText = folder.isEmpty() ? QDir::homePath() : folder;
    m_nameText = m_folderText;
    // If the mapped folder no longer exists, the tree may select nothing, but the texts still show
    // the stored path.
    SelectFolderInTree(m_folderText);
    ShowTexts();
    m_initialising = false;
}

void CDialogSetWorkingFolder::SelectFolderInTree(const QString& folder)
{
    const QModelIndex index = m_model->index(folder);
    // A path the model cannot find leaves the selection unchanged.
    if (!index.isValid())
        return;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
}

void CDialogSetWorkingFolder::OnFolderSelected()
{
    // Keeps the mapping as stored in the cache from being replaced by the model's spelling of the
    // path while the dialog is set up.
    if (m_initialising)
        return;
    const QModelIndex index = m_tree->currentIndex();
    if (!index.isValid())
        return;
    // Picking a folder overwrites what was typed in the name field.
    m_folderText = m_model->filePath(index);
    m_nameText = m_folderText;
    ShowTexts();
}

void CDialogSetWorkingFolder::ShowTexts()
{
    m_folderLabel->setText(m_folderText);
    m_nameEdit->setText(m_nameText);
}

void CDialogSetWorkingFolder::OnNewFolder()
{
    CDialogNewFolder dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.FolderName().trimmed();
    // Refusing the slash keeps the name a single folder below the selected one; "a/b" and "a:b"
    // are both rejected.
    static const QString forbidden = QStringLiteral("\\/:*?<>|\"");
    for (const QChar c : name) {
        if (forbidden.contains(c) || c == QChar(0)) {
            ShowMessage(QStringLiteral("Invalid folder name %1").arg(name), MessageBoxStyle::IconError);
            return;
        }
    }
    // The tree's current folder is the parent; with none, the last known folder text serves.
    if (m_tree->currentIndex().isValid())
        m_folderText = m_model->filePath(m_tree->currentIndex());
    const QString path = JoinFolder(m_folderText, name);
    // mkdir creates one level only and also fails when the folder is already there.
    if (!QDir().mkdir(path)) {
        ShowMessage(QStringLiteral("Error creating local directory."), MessageBoxStyle::IconError);
        return;
    }
    // A successful selection already updates the texts through OnFolderSelected. They are set
    // again below in case the model has no index for the path.
    SelectFolderInTree(path);
    m_folderText = path;
    m_nameText = path;
    ShowTexts();
}

// Works in steps that build on each other: make the path absolute, reject malformed ones, strip
// closing slashes, then make sure a folder is there and can be entered. path is changed in place,
// even when the result is false.
bool CDialogSetWorkingFolder::CheckPath(QString& path)
{
    const auto invalid = [this](const QString& p) {
        ShowMessage(QStringLiteral("Invalid path: %1").arg(p), MessageBoxStyle::IconError);
        return false;
    };
    if (CGlobalFunctions::IsAbsoluteLocalPath(path) == 0) {
        // With "/home/u" selected, "src/" loses its slash and becomes "/home/u/src".
        QString relative = path;
        while (relative.startsWith(u'/'))
            relative.remove(0, 1);
        while (relative.endsWith(u'/'))
            relative.chop(1);
        path = JoinFolder(m_folderText, relative);
    }
    // Tested before the closing slashes are stripped, so "/a//" is refused while "/a/" becomes
    // "/a".
    if (path.contains(QChar(0)) || path.contains(QStringLiteral("//")))
        return invalid(path);
    // The size test keeps "/" itself from becoming empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QFileInfo info(path);
    if (!info.exists()) {
        const int answer = ShowMessage(QStringLiteral("The folder %1 does not exist,create it?").arg(path),
            MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion);
        if (answer != MessageBoxResult::Yes)
            return false;
        // Unlike New Folder, this is asked to create a chain of directories, so parents may be
        // missing too.
        if (CGlobalFunctions::CreateDirectoryChain(path) == 0) {
            ShowMessage(QStringLiteral("Error creating directory %1.").arg(path), MessageBoxStyle::IconError);
            return false;
        }
    } else if (!info.isDir()) {
        ShowMessage(QStringLiteral("A file with the same file name \"%1\" exists already.").arg(path),
            MessageBoxStyle::IconError);
        return false;
    }
    // The folder must be one the user can enter, as every later command will.
    if (::access(QFile::encodeName(path).constData(), X_OK) != 0) {
        ShowMessage(QStringLiteral("Access to the folder %1 denied.").arg(path), MessageBoxStyle::IconError);
        return false;
    }
    return true;
}

void CDialogSetWorkingFolder::ValidateWorkingFolder()
{
    QString path = m_nameEdit->text();
    // Measured before trimming, so surrounding blanks count towards the length.
    if (path.size() >= kMaxLocalPath) {
        ShowMessage(QStringLiteral("The length of path \"") + path + QStringLiteral("\" is too long."),
            MessageBoxStyle::IconError);
        return;
    }
    path = path.trimmed();
    // An empty name skips the checks and goes on to StoreMapping, where it removes the mapping.
    if (!path.isEmpty() && !CheckPath(path))
        return;
    if (StoreMapping(path))
        accept();
}

bool CDialogSetWorkingFolder::StoreMapping(const QString& path)
{
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    // Checked again at OK, because the dialog also opens for a project that was not found.
    if (m_projectPath != kRoot && !cache.ProjectExists(m_projectPath)) {
        ShowMessage(QStringLiteral("Project %1 not found").arg(m_projectPath), MessageBoxStyle::IconError);
        return false;
    }
    QString message;
    // The store must follow the lock and reload, so that it changes the current contents of the
    // cache and not an older copy.
    if (!cache.LockAndReload(message)) {
        ShowMessage(message, MessageBoxStyle::IconError);
        return false;
    }
    if (!cache.StoreWorkingFolder(m_projectPath, path, message)) {
        ShowMessage(message, MessageBoxStyle::IconError);
        return false;
    }
    // The caption belongs to the current project, so mapping another one leaves it alone. Its text
    // is read back from the cache and not taken from path.
    if (m_projectPath.compare(cache.GetCurrentProject(), Qt::CaseInsensitive) == 0
        && m_frame.GetListFormView() != nullptr)
        m_frame.GetListFormView()->SetWorkingFolderCaption(cache.GetWorkingFolder(m_projectPath));
    CSccCacheFile& folderCache = m_frame.GetSession().FirstSccCache();
    folderCache.SetFolder(path, false);
    QString ignored;
    // The result is dropped on purpose of the order: the mapping is already stored, so a failed
    // load here must not report the whole change as failed.
    folderCache.Load(ignored);
    // Comes last, so that listeners asking the cache find the new mapping.
    m_frame.AnnounceWorkingFolderChanged(m_projectPath);
    return true;
}
