/*
 * Shows the projects as a tree and turns what the user does there into calls to the services it
 * was given. A selection becomes the cache's current project, is read from the server if the cache
 * has not read it, and is then passed on to the file list. Filling and expanding are left to the
 * helpers, whose state flags tell the handlers whether a signal comes from the user or from the
 * program's own changes. The context menu and file drops build on the same current project and
 * cache, which can be unavailable at any time while an operation runs.
 */
#include "mainwindow/project_tree_view.h"

#include <QHeaderView>

#include "foundation/global_functions.h"
#include "mainwindow/project_tree_menu.h"
#include "resources/command_ids.h"
#include "resources/menu_resources.h"
#include "workspace/directory_cache.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>

namespace {
void SaveCache(CDirectoryCache& cache)
{
    QString message;
    cache.SaveToFile(message, true);
}
} // namespace

// The helpers' source is copied from m_services, so m_services has to be declared ahead of
// m_helpers: members are initialised in declaration order.
CProjectTreeView::CProjectTreeView(CProjectTreeServices services, QWidget* parent)
    : QTreeView(parent)
    , m_services(std::move(services))
    , m_helpers(*this, m_model,
          CProjectTreeSource {m_services.cache, m_services.refreshProject, true, m_services.textColours})
{
    setObjectName(QStringLiteral("c1001"));
    setHeaderHidden(true);
    // Has to come before the header's section 0 is set up, which exists only with a model, and
    // before the selection model is connected, because setModel installs a new one.
    setModel(&m_model);
    // Deep names are shown whole: the one column is as wide as its widest shown node, and the pane
    // scrolls sideways when that is wider than the pane.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setTextElideMode(Qt::ElideNone);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row instead of each, which matters for projects with very many
    // sub-projects.
    setUniformRowHeights(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    connect(this, &QTreeView::expanded, this, &CProjectTreeView::OnExpanded);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { OnCurrentChanged(current); });
}

void CProjectTreeView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    if (m_services.selectionStateChanged)
        m_services.selectionStateChanged();
}

void CProjectTreeView::FillProjectTree(const QString& path, const QString& oldPath)
{
    m_helpers.FillProjectTree(path, oldPath);
}

void CProjectTreeView::SelectTreePath(const QString& path)
{
    m_helpers.SelectTreePath(path);
}

void CProjectTreeView::SelectProjectInTree(const QString& path)
{
    // The fill comes first, because selecting finds only nodes the tree already holds.
    FillProjectTree(path);
    SelectTreePath(path);
}

void CProjectTreeView::ClearTree()
{
    CDirectoryCache* cache = Cache();
    // Kept aside so that the current project can be put back after clearing; emptying the tree is
    // not meant to change it. m_suppressSelection makes OnCurrentChanged ignore changes of the
    // current node meanwhile.
    const QString current = cache != nullptr ? cache->GetCurrentProject() : QString();
    m_suppressSelection = true;
    m_model.Clear();
    m_suppressSelection = false;
    if (cache != nullptr && !current.isEmpty()) {
        cache->SetCurrentProject(current);
        SaveCache(*cache);
    }
}

void CProjectTreeView::ProjectListingsChanged(const QStringList& projectPaths)
{
    // Listings announced during this tree's own server read are skipped, since the code that
    // started the read brings the tree up to date itself.
    if (m_helpers.ReadingFromServer() || Cache() == nullptr)
        return;
    for (const QString& path : projectPaths) {
        // Projects the tree does not show are passed over. The path is rebuilt from the node, so
        // the fill gets the tree's own spelling even if the announced one differs in case.
        if (CProjectTreeNode* item = FindItemByPath(path, true))
            FillProjectTree(ItemPath(item));
    }
}

void CProjectTreeView::OnExpanded(const QModelIndex& index)
{
    // Nodes opened by a fill already get their rows from it, and one whose old children are being
    // deleted is in the middle of its expansion; loading again would interfere with both.
    if (!m_helpers.FillInProgress() && !m_helpers.DeletingChildren())
        m_helpers.ExpandProjectTreeItem(m_model.NodeFromIndex(index));
}

// Handles a new current node in three ways: during a fill only the working-folder caption is
// refreshed, when an expansion deleted the selected child little more than the location follows,
// and a choice by the user goes the whole way to projectSelected.
void CProjectTreeView::OnCurrentChanged(const QModelIndex& current)
{
    CDirectoryCache* cache = Cache();
    if (m_helpers.FillInProgress()) {
        if (cache != nullptr && m_services.showWorkingFolder)
            m_services.showWorkingFolder(cache->GetWorkingFolder(cache->GetCurrentProject()));
        return;
    }
    if (m_suppressSelection)
        return;
    if (m_services.selectionStateChanged)
        m_services.selectionStateChanged();
    // A missing loggedIn callback counts as logged in here, so a selection works without one; the
    // menu and drops take it as not logged in.
    if (!current.isValid() || (m_services.loggedIn && !m_services.loggedIn()) || cache == nullptr)
        return;
    const QString path = ItemPath(m_model.NodeFromIndex(current));
    if (path.isEmpty())
        return;
    if (!cache->ProjectExists(path)) {
        if (m_services.writeOutput)
            m_services.writeOutput(QStringLiteral("Project %1 does not exist").arg(path), 0);
        return;
    }
    // When an expansion deletes the selected child, Qt moves the current node elsewhere. If it
    // lands on the node being expanded, that becomes the current project and is saved; any other
    // node was not chosen by the user.
    const bool byExpansion = m_helpers.DeletingChildren();
    if (byExpansion && path.compare(m_helpers.ExpandingPath(), Qt::CaseInsensitive) != 0) {
        // The selection moved off a deleted child to another node: only the location follows.
        if (m_services.showLocation)
            m_services.showLocation(path);
        return;
    }
    cache->SetCurrentProject(path);
    if (byExpansion)
        SaveCache(*cache);
    // Fetched before the server read below, so the cache is not needed again after it.
    const QString workingFolder = cache->GetWorkingFolder(path);
    if (cache->IsItemsRead(path) == 0) {
        const int result = m_helpers.ReadFromServer(path, cache->GetProjectId(path));
        // In the middle of an expansion a failed read ends here and the tree is not refilled, as
        // the expansion is still replacing the children. Otherwise the tree is refilled and the
        // file list told, whatever the read returned.
        if (byExpansion && result != 0)
            return;
        if (!byExpansion)
            SelectProjectInTree(path);
    }
    if (m_services.projectSelected)
        m_services.projectSelected(path, workingFolder);
}

void CProjectTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
    if (m_services.becameCommandTarget)
        m_services.becameCommandTarget();
}

// Returns null when no node is current or the menu resource is empty. The caller owns the menu.
std::unique_ptr<QMenu> CProjectTreeView::BuildContextMenu()
{
    if (!currentIndex().isValid())
        return nullptr;
    const MenuResourceItem& resource = MenuResource(ResourceId::ProjectTreeMenu);
    if (resource.items.empty())
        return nullptr;
    const CProjectTreeMenuState state
        = ReadProjectTreeMenuState(Cache(), m_services.loggedIn && m_services.loggedIn());
    auto menu = std::make_unique<QMenu>(this);
    for (const MenuResourceItem& item : resource.items.front().items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        // An item has two ids: its own decides whether it is enabled and names the action, such as
        // "m32815", while the forwarded one picks the icon and is what runs.
        const int commandId = ForwardedCommandId(item.id);
        QAction* action = menu->addAction(item.text);
        action->setObjectName(QStringLiteral("m%1").arg(item.id));
        if (m_services.commandIcon)
            action->setIcon(m_services.commandIcon(commandId));
        action->setEnabled(IsProjectTreeMenuItemEnabled(item.id, state));
        connect(action, &QAction::triggered, this, [this, commandId] {
            if (m_services.runCommand)
                m_services.runCommand(commandId);
        });
    }
    return menu;
}

void CProjectTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_services.becameCommandTarget)
        m_services.becameCommandTarget();
    const QModelIndex hit = indexAt(event->pos());
    // Done before the menu is built, because the change of current node sets the cache's current
    // project, from which the menu's state is read.
    if (hit.isValid())
        setCurrentIndex(hit);
    const QRect row = visualRect(currentIndex());
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (menu == nullptr || row.isEmpty())
        return;
    const QRect rowOnScreen(viewport()->mapToGlobal(row.topLeft()), row.size());
    const QPoint cursor = QCursor::pos();
    // The menu opens at the cursor if that is over the row, and otherwise at the row's top edge,
    // as when the keyboard asked for it.
    menu->exec(rowOnScreen.contains(cursor) ? cursor : QPoint(rowOnScreen.right() / 2, rowOnScreen.top()));
}

namespace {
// Keeps the local files and folders of a drag and leaves out other URLs; an empty list makes the
// drag handlers refuse it.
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
} // namespace

void CProjectTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (LocalPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Copy is forced whatever the source proposes, since after a move the source may delete its
    // originals.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CProjectTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    // Unlike on entering, a row must be under the cursor, because the drop needs a target project.
    if (!hit.isValid() || LocalPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CProjectTreeView::dropEvent(QDropEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (!hit.isValid()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    DropLocalPaths(m_model.NodeFromIndex(hit), LocalPaths(event->mimeData()));
}

void CProjectTreeView::DropLocalPaths(CProjectTreeNode* item, const QStringList& paths)
{
    if (item == nullptr)
        return;
    // Expanding can start a server read through OnExpanded, so the cache is asked for only
    // afterwards. The read replaces the node's children, not the node, so item stays usable.
    expand(item->index());
    CDirectoryCache* cache = Cache();
    if (cache == nullptr || paths.isEmpty() || !(m_services.loggedIn && m_services.loggedIn()))
        return;
    const QString target = ItemPath(item);
    // Path and id are taken before the paths are collected, which can involve dialogs; the cache
    // is not used after that.
    const uint64_t targetId = cache->GetProjectId(target);
    const auto output = [this](const QString& text, int kind) {
        if (m_services.writeOutput)
            m_services.writeOutput(text, kind);
    };
    const CDropPlan plan = CollectDroppedPaths(target, paths, m_services.dropDialogs, output);
    // A plan without folders and files, for instance from a drop that yielded nothing to add, ends
    // here.
    if ((!plan.folders.isEmpty() || !plan.files.isEmpty()) && m_services.addDropped)
        m_services.addDropped(target, targetId, plan);
}
