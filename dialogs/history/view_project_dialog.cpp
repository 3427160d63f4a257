/*
 * Shows a project's tree and files from a private directory cache filled once from the item list.
 * Each tree item carries its path in that cache; selecting one refills the file list, and
 * FullProjectPath turns the private path into a server path before a command is passed to the
 * workers. The event filter records which of the two views last took the focus, and View, Get and
 * Branch read that flag to choose their target. FillTreeAndList must run before the commands can
 * find anything.
 */
#include "dialogs/history/view_project_dialog.h"

#include "dialogs/history/history_services.h"
#include "foundation/global_functions.h"
#include "mainwindow/plain_text.h"
#include "resources/icon_resources.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The item's path in the private cache. A sub-project's label holds just its name, so the path
// can't be read back from the text.
constexpr int kPathRole = Qt::UserRole;

} // namespace

CDialogViewProject::CDialogViewProject(const QString& projectPath, const QString& projectName,
    uint64_t version, CServerItemInfoArray items, const CHistoryWindowContext& context, QWidget* parent)
    : CKVDialog(TemplateId, QSize(400, 230), parent)
    , m_projectPath(projectPath)
    , m_projectName(projectName)
    , m_version(version)
    , m_items(std::move(items))
    , m_context(context)
    , m_cache(std::make_unique<CDirectoryCache>(projectName))
{
    setWindowTitle(QStringLiteral("View Project"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setMinimumSize(400, 300);
    m_title = new QLineEdit(this);
    NameControl(m_title, 1407);
    m_title->setReadOnly(true);
    m_tree = new QTreeWidget(this);
    NameControl(m_tree, 1031);
    m_tree->setHeaderHidden(true);
    m_list = new QTreeWidget(this);
    NameControl(m_list, 1028);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({"Name", "Version", "Date", "Size"});
    m_list->header()->setSectionsClickable(false);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    NameControl(splitter, 1410);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_list);
    splitter->setHandleWidth(5);
    splitter->setStretchFactor(1, 1);

    QPushButton* close = MakeButton(1155, QStringLiteral("Close"), true);
    QPushButton* view = MakeButton(1201, QStringLiteral("&View"));
    QPushButton* get = MakeButton(1076, QStringLiteral("&Get"));
    QPushButton* branch = MakeButton(1202, QStringLiteral("&Branch"));
    QPushButton* help = MakeButton(1048, QStringLiteral("Help"));
    auto* column = new QVBoxLayout;
    for (QPushButton* button : {close, get, view, branch, help})
        column->addWidget(button);
    column->addStretch(1);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(view, &QPushButton::clicked, this, &CDialogViewProject::OnView);
    connect(get, &QPushButton::clicked, this, &CDialogViewProject::OnGet);
    connect(branch, &QPushButton::clicked, this, &CDialogViewProject::OnBranch);
    connect(help, &QPushButton::clicked, this, [this] { RequestHelp(); });

    auto* left = new QVBoxLayout;
    left->addWidget(m_title);
    left->addWidget(splitter, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addLayout(left, 1);
    layout->addLayout(column);

    // Both texts go into one arg call, so a "%2" inside the project path is not taken for a
    // placeholder. The version is shown as a signed number, so a value with all 64 bits set would
    // read -1.
    m_title->setText(QStringLiteral("Project %1 at version %2 :")
                         .arg(m_projectPath, QString::number(static_cast<int64_t>(m_version))));
    m_title->setToolTip(PlainToolTip(m_title->text()));
    FillTreeAndList();
    view->setEnabled(false);
    // The filters let eventFilter see the focus move between tree and list. The buttons are not
    // watched, so clicking one leaves the remembered view as it was.
    m_tree->installEventFilter(this);
    m_list->installEventFilter(this);
    // Another project replaces the rows, and with them the selected file, so View is disabled
    // until a row is selected again. With no current item the list just stays empty.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        m_list->clear();
        if (current != nullptr)
            FillFileList(current->data(0, kPathRole).toString());
        findChild<QPushButton*>(ControlName(1201))->setEnabled(false);
    });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateViewButton(); });
    m_tree->setFocus();
}

// Defined here, where CDirectoryCache is a complete type. The header only declares it, and the
// unique_ptr needs the full type to delete it.
CDialogViewProject::~CDialogViewProject() = default;

void CDialogViewProject::showEvent(QShowEvent* event)
{
    CKVDialog::showEvent(event);
    // The widths are set on the first show only, so columns the user has resized keep their widths
    // if the window is shown again.
    if (m_columnsSet)
        return;
    m_columnsSet = true;
    // Each column as wide as its title and the cells shown first; the room left is shared out as the
    // design shares the list. The window grows (within the screen) when the columns need more.
    const int width = m_list->viewport()->width();
    const int shares[] = {30, 20, 35, 15};
    int contents[4] = {};
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        // Called through the base class because QTreeView makes its override of sizeHintForColumn
        // protected.
        const int cells = static_cast<const QAbstractItemView*>(m_list)->sizeHintForColumn(i);
        contents[i] = std::max(cells, m_list->header()->sectionSizeHint(i));
        total += contents[i];
    }
    // With a list 500 wide and contents of 400, the spare 100 is shared as 30, 20, 35 and 15. When
    // the contents need more than the width, spare is 0 and each column gets just its content
    // width.
    const int spare = std::max(0, width - total);
    for (int i = 0; i < 4; ++i)
        m_list->setColumnWidth(i, contents[i] + spare * shares[i] / 100);
    const int missing = total - width;
    const QScreen* shown = screen();
    // The window grows by what is missing, up to nine tenths of the screen's available width: 600
    // with 80 missing becomes 680, but 630 where 700 is available.
    if (missing > 0 && shown != nullptr)
        resize(std::min(this->width() + missing, shown->availableGeometry().width() * 9 / 10), height());
}

void CDialogViewProject::FillTreeAndList()
{
    QString message;
    // Zero means the cache could not be filled. Tree and list then stay empty, and Get and Branch
    // end in their "not found" line because no project is selected.
    if (CDirectoryCacheFunctions::UpdateCacheFromItemList(m_items, m_projectName, *m_cache, message) == 0)
        return;
    auto* root = new QTreeWidgetItem(m_tree, {m_cache->GetRootPath()});
    root->setData(0, kPathRole, m_cache->GetRootPath());
    root->setIcon(0, QIcon(IconResourcePath(185)));
    AddSubProjects(root, m_cache->GetRootPath());
    root->setExpanded(true);
    m_tree->setCurrentItem(root);
    // The constructor connects currentItemChanged only after this method has run, so setting the
    // current item does not fill the list by itself.
    FillFileList(m_cache->GetRootPath());
}

// Adds the sub-projects below parent, depth first. Each call extends the private path by one name,
// and the recursion ends where the cache yields no sub-projects.
void CDialogViewProject::AddSubProjects(QTreeWidgetItem* parent, const QString& privatePath)
{
    CCachedProjectInfoArray projects;
    if (!m_cache->GetSubProjectList(privatePath, &projects))
        return;
    std::sort(projects.begin(), projects.end(), [](const CCachedProjectInfo& a, const CCachedProjectInfo& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    for (const CCachedProjectInfo& project : projects) {
        const QString path = CDirectoryCache::JoinPath(privatePath, project.name);
        auto* item = new QTreeWidgetItem(parent, {project.name});
        item->setData(0, kPathRole, path);
        item->setIcon(0, QIcon(IconResourcePath(185)));
        AddSubProjects(item, path);
    }
}

// Column 0 must hold the file's name exactly as the cache has it, because SelectedFile looks the
// record up by that text.
void CDialogViewProject::FillFileList(const QString& privatePath)
{
    m_list->clear();
    CCachedFileInfoArray files;
    m_cache->GetFileList(privatePath, &files);
    for (const CCachedFileInfo& file : files) {
        auto* row = new QTreeWidgetItem(m_list,
            {file.name, QString::number(file.serverVersion),
                CGlobalFunctions::FormatLocalDateTime(file.remoteDate),
                CGlobalFunctions::FormatFileSize(static_cast<int64_t>(file.size))});
        row->setIcon(0, QIcon(IconResourcePath(183)));
    }
}

// The private path starts with the project's name, which is cut off and replaced by the full path.
// With "$/A/B" and the name "B", the private path "B/C" keeps "/C" and gives "$/A/B/C", and the
// root "B" gives "$/A/B". For "$/" the private path is returned unchanged, so it must already be a
// full server path.
QString CDialogViewProject::FullProjectPath(const QString& privatePath) const
{
    if (m_projectPath == QStringLiteral("$/"))
        return privatePath;
    return m_projectPath + privatePath.right(privatePath.size() - m_projectName.size());
}

QString CDialogViewProject::SelectedProjectPath() const
{
    QTreeWidgetItem* current = m_tree->currentItem();
    return current == nullptr ? QString() : current->data(0, kPathRole).toString();
}

bool CDialogViewProject::SelectedFile(CCachedFileInfo& file, QString& privateProject) const
{
    const QList<QTreeWidgetItem*> rows = m_list->selectedItems();
    if (rows.isEmpty())
        return false;
    privateProject = SelectedProjectPath();
    // The list shows the files of the tree's current project, so that project and the row's name
    // together identify the record.
    file = m_cache->GetFile(privateProject, rows.front()->text(0));
    return true;
}

void CDialogViewProject::UpdateViewButton()
{
    // A row that stays selected while the tree has the focus does not enable View, as the commands
    // would then mean the project.
    const bool one = m_listHasFocus && m_list->selectedItems().size() == 1;
    findChild<QPushButton*>(ControlName(1201))->setEnabled(one);
}

// Only notes the focus change; the event still goes on to the base class and the view.
bool CDialogViewProject::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        m_listHasFocus = watched == m_list;
        UpdateViewButton();
    }
    return CKVDialog::eventFilter(watched, event);
}

void CDialogViewProject::OnView()
{
    CCachedFileInfo file;
    QString project;
    // Checked again because this method is public and can be called without the button being
    // enabled.
    if (!m_listHasFocus || !SelectedFile(file, project))
        return;
    m_context.workers->ViewOrEditFile(1, 0, 1, FullProjectPath(project), file.name, file.itemId,
        file.serverVersion, file.digest, file.remoteDate, file.checkInDate, this);
}

void CDialogViewProject::OnGet()
{
    // If the list last had the focus but no row is selected, nothing happens; the command does not
    // fall back to the project.
    if (m_listHasFocus) {
        CCachedFileInfo file;
        QString project;
        if (SelectedFile(file, project))
            m_context.workers->GetFileAtVersion(FullProjectPath(project), file.name, file.serverVersion,
                file.itemId, file.digest, file.remoteDate, file.checkInDate, this, 0);
        return;
    }
    const QString project = SelectedProjectPath();
    if (project.isEmpty() || !m_cache->ProjectExists(project)) {
        m_context.workers->WriteErrorLine(QStringLiteral("File or project not found"));
        return;
    }
    // The id and version are those the cache holds for the selected project, which may be a
    // sub-project, and not m_version, which belongs to the project the dialog was opened for.
    const CCachedProjectInfo info = m_cache->GetProjectInfo(project);
    m_context.workers->GetProjectAtVersion(FullProjectPath(project), info.itemId, info.version, 0, this);
}

void CDialogViewProject::OnBranch()
{
    // The target is chosen as in OnGet, but a file is passed as one joined server path.
    if (m_listHasFocus) {
        CCachedFileInfo file;
        QString project;
        if (SelectedFile(file, project))
            m_context.workers->ShowBranchDialogForFileVersion(
                CGlobalFunctions::JoinServerPath(FullProjectPath(project), file.name), file.itemId,
                file.serverVersion, file.size, file.remoteDate, file.checkInDate, this);
        return;
    }
    const QString project = SelectedProjectPath();
    if (project.isEmpty() || !m_cache->ProjectExists(project)) {
        m_context.workers->WriteErrorLine(QStringLiteral("File or project not found"));
        return;
    }
    const CCachedProjectInfo info = m_cache->GetProjectInfo(project);
    m_context.workers->ShowBranchDialogForProjectVersion(
        FullProjectPath(project), info.itemId, info.version, this);
}
