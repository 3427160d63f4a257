/*
 * Lets the user pick a project or a file from a tree that is filled level by level. Selecting a
 * tree item lists its files and shows its path; expanding one adds its child projects. Both go
 * through EnsureItemsRead, which may run a server refresh before the cache is read. Cache access
 * is refused while the runner is busy, so each step asks Cache() again instead of keeping the
 * pointer across a refresh. Which list has the focus decides whether OK can be pressed.
 */
#include "dialogs/differences/items_chooser_dialog.h"

#include "dialogs/kit/resource_icons.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/directory_cache.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace {

// Marks an item whose children were not added yet.
constexpr int ChildrenPendingRole = Qt::UserRole + 1;
// The file list's picture of a plain file.
constexpr int FileIconId = 183;

} // namespace

// The signals are connected before the tree is filled, so selecting the current project there also
// fills the file list and the path box.
CDialogRepositoryItems::CDialogRepositoryItems(bool fileMode, QWidget* parent)
    : CKVDialog(TemplateId, QSize(340, 220), parent)
    , m_fileMode(fileMode)
{
    setWindowTitle(QStringLiteral("Items in Repository"));
    Add<QLabel>(1390, 7, 7, 326, 8,
        fileMode ? QStringLiteral("Please select a file.") : QStringLiteral("Please select a project."));
    Add<QLabel>(0, 7, 21, 40, 8, QStringLiteral("Projects:"));
    m_projectPath = Add<QLineEdit>(1394, 48, 19, 285, 13);
    m_projectPath->setReadOnly(true);
    m_tree = Add<QTreeWidget>(1031, 7, 36, 160, 156);
    m_tree->setHeaderHidden(true);
    Add<QLabel>(0, 173, 36, 40, 8, QStringLiteral("Files:"));
    m_files = Add<QListWidget>(1028, 173, 46, 160, 146);
    m_files->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ok = MakeButton(1273, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1274, QStringLiteral("Cancel"));
    Place(m_ok, 226, 199, 50, 14);
    Place(cancel, 283, 199, 50, 14);
    m_tree->installEventFilter(this);
    m_files->installEventFilter(this);
    connect(
        m_tree, &QTreeWidget::itemSelectionChanged, this, &CDialogRepositoryItems::OnTreeSelectionChanged);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &CDialogRepositoryItems::AddChildren);
    connect(m_files, &QListWidget::itemSelectionChanged, this, &CDialogRepositoryItems::UpdateOkForList);
    connect(m_ok, &QPushButton::clicked, this, &CDialogRepositoryItems::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    CDirectoryCache* cache = Cache();
    FillTree(cache != nullptr ? cache->GetCurrentProject() : QStringLiteral("$/"));
    // Set after the tree is filled, so this is the opening state: a project is already selected,
    // whereas a file still has to be picked.
    m_ok->setEnabled(!m_fileMode);
}

// Null without a main window or while an operation runs, since the cache must not be read during
// one. Callers have to be ready for null.
CDirectoryCache* CDialogRepositoryItems::Cache() const
{
    CMainFrame* frame = CMainFrame::Instance();
    if (frame == nullptr || frame->GetProgressRunner().IsBusy())
        return nullptr;
    return &frame->GetSession().GetDirectoryCache();
}

QString CDialogRepositoryItems::TreeItemPath(const QTreeWidgetItem* item)
{
    QStringList names;
    // The loop stops at the item without a parent, so the root's own text is not added twice.
    // Root, "app", "src" gives "$/app/src"; the root itself, or a null item, gives "$/".
    for (; item != nullptr && item->parent() != nullptr; item = item->parent())
        names.prepend(item->text(0));
    return QStringLiteral("$/") + names.join(QLatin1Char('/'));
}

void CDialogRepositoryItems::FillTree(const QString& currentProject)
{
    auto* root = new QTreeWidgetItem(m_tree, {QStringLiteral("$/")});
    root->setIcon(0, ResourceIcons::ProjectNode());
    root->setData(0, ChildrenPendingRole, true);
    // Without this the root would show no expander, as it has no children yet, and the user could
    // not trigger their loading.
    root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // Walking down to the current project may read each level on the way from the server, while
    // the dialog is still being constructed.
    QTreeWidgetItem* current = FindItem(currentProject.isEmpty() ? QStringLiteral("$/") : currentProject);
    m_tree->setCurrentItem(current != nullptr ? current : root);
}

void CDialogRepositoryItems::AddChildren(QTreeWidgetItem* item)
{
    // Makes repeated calls harmless. FindItem calls this and then expands the item, whose signal
    // calls it again; the second call stops here and adds no duplicates.
    if (!item->data(0, ChildrenPendingRole).toBool())
        return;
    CDirectoryCache* cache = Cache();
    // Leaving early here or after a failed read keeps the pending mark, so expanding the item
    // again makes another attempt.
    if (cache == nullptr)
        return;
    const QString path = TreeItemPath(item);
    if (!EnsureItemsRead(path))
        return;
    // Fetched again because a refresh may have run since. EnsureItemsRead returns true only when
    // the cache was available, so no null check is needed.
    cache = Cache();
    CCachedProjectInfoArray children;
    cache->GetSubProjectList(path, &children);
    item->setData(0, ChildrenPendingRole, false);
    for (const CCachedProjectInfo& child : children) {
        auto* node = new QTreeWidgetItem(item, {child.name});
        node->setIcon(0, ResourceIcons::ProjectNode());
        node->setData(0, ChildrenPendingRole, true);
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // Once the project is known to have no children, the expander that was shown on suspicion is
    // taken away.
    if (children.empty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Follows a server path down the tree, loading and expanding levels as it goes. The first two
// characters, "$/", are cut off, so "$/app/src" is walked as "app", "src". If a name is not found,
// the deepest item reached is returned; the root must already exist.
QTreeWidgetItem* CDialogRepositoryItems::FindItem(const QString& path)
{
    QTreeWidgetItem* item = m_tree->topLevelItem(0);
    const QStringList names = path.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        AddChildren(item);
        item->setExpanded(true);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && next == nullptr; ++i)
            if (item->child(i)->text(0).compare(name, Qt::CaseInsensitive) == 0)
                next = item->child(i);
        if (next == nullptr)
            return item;
        item = next;
    }
    return item;
}

bool CDialogRepositoryItems::EnsureItemsRead(const QString& projectPath)
{
    CDirectoryCache* cache = Cache();
    if (cache == nullptr)
        return false;
    // A project the cache does not know also counts as ready, and no refresh is started for it.
    if (!cache->ProjectExists(projectPath) || cache->GetProjectInfo(projectPath).itemsRead != 0)
        return true;
    const uint64_t id = cache->GetProjectId(projectPath);
    int flag = 0;
    QString message;
    const int result = CMainFrame::Instance()->GetProgressRunner().RefreshProject(
        projectPath, id, id != 0 ? 1 : 0, flag, message);
    // The second test covers a runner that is busy again after the refresh. Callers use the cache
    // right after a true result.
    return OperationSucceeded(result, flag) && Cache() != nullptr;
}

void CDialogRepositoryItems::OnTreeSelectionChanged()
{
    const QString path = TreeItemPath(m_tree->currentItem());
    FillFileList(path);
    m_projectPath->setText(path);
}

void CDialogRepositoryItems::FillFileList(const QString& projectPath)
{
    CDirectoryCache* cache = Cache();
    // Leaves before the list is cleared when the project's files cannot be read.
    if (cache == nullptr || !cache->ProjectExists(projectPath) || !EnsureItemsRead(projectPath))
        return;
    cache = Cache();
    m_files->clear();
    CCachedFileInfoArray files;
    cache->GetFileList(projectPath, &files);
    for (const CCachedFileInfo& file : files)
        new QListWidgetItem(ResourceIcons::Icon(FileIconId), file.name, m_files);
}

void CDialogRepositoryItems::UpdateOkForList()
{
    // In project mode a selection among the files has no say over OK.
    if (m_fileMode)
        m_ok->setEnabled(m_files->selectedItems().size() == 1);
}

bool CDialogRepositoryItems::eventFilter(QObject* watched, QEvent* event)
{
    // OK follows the list that holds the choice: the tree in project mode, the file list in file
    // mode. Focus on the other list disables it. Moving the focus to a button changes nothing, so
    // OK stays usable when it is clicked. The event is still passed on, as the lists need it
    // themselves.
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_tree)
            m_ok->setEnabled(!m_fileMode);
        else if (watched == m_files)
            m_ok->setEnabled(m_fileMode && m_files->selectedItems().size() == 1);
    }
    return CKVDialog::eventFilter(watched, event);
}

void CDialogRepositoryItems::OnOK()
{
    QString path = TreeItemPath(m_tree->currentItem());
    if (!m_fileMode) {
        m_chosen = path;
        accept();
        return;
    }
    const QList<QListWidgetItem*> selected = m_files->selectedItems();
    // Without a selected file the dialog stays open and no path is set.
    if (selected.isEmpty())
        return;
    // The root's path ends in a separator and others do not. "$/" is cut to "$", so file "a.txt"
    // gives "$/a.txt" and not "$//a.txt"; "$/app" gives "$/app/a.txt".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    m_chosen = path + QLatin1Char('/') + selected.front()->text();
    accept();
}
