#include "mainwindow/project_tree_view.h"

#include "foundation/global_functions.h"
#include "mainwindow/project_tree_menu.h"
#include "resources/command_ids.h"
#include "resources/menu_resources.h"
#include "workspace/directory_cache.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHash>
#include <QMenu>
#include <QMimeData>

namespace {
const QString kPlaceholderName = QStringLiteral("$Temp$");

QColor ColourFromColorRef(int colorRef)
{
    return QColor(colorRef & 0xff, (colorRef >> 8) & 0xff, (colorRef >> 16) & 0xff);
}

CProjectTreeNode* ChildNamed(const CProjectTreeNode* parent, const QString& name, Qt::CaseSensitivity cs)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        if (parent->child(row)->text().compare(name, cs) == 0)
            return parent->child(row);
    }
    return nullptr;
}

void SaveCache(CDirectoryCache& cache)
{
    QString message;
    cache.SaveToFile(message, true);
}
} // namespace

CProjectTreeView::CProjectTreeView(CProjectTreeServices services, QWidget* parent)
    : QTreeView(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("c1001"));
    setHeaderHidden(true);
    setModel(&m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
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

QString CProjectTreeView::ItemPath(const CProjectTreeNode* item) const
{
    if (item == nullptr)
        return QString();
    CDirectoryCache* cache = Cache();
    const QString rootPath = cache != nullptr ? cache->GetRootPath() : QStringLiteral("$/");
    QStringList names;
    for (const CProjectTreeNode* walk = item; walk != nullptr && walk->parent() != nullptr;
         walk = walk->parent())
        names.prepend(walk->text());
    QString path = rootPath;
    for (const QString& name : names)
        path = CGlobalFunctions::JoinServerPath(path, name);
    return path;
}

CProjectTreeNode* CProjectTreeView::FindItemByPath(const QString& path, bool ignoreCase) const
{
    CProjectTreeNode* item = RootItem();
    CDirectoryCache* cache = Cache();
    const QString rootPath = cache != nullptr ? cache->GetRootPath() : QStringLiteral("$/");
    if (item == nullptr || !path.startsWith(rootPath, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive))
        return nullptr;
    const QStringList names = path.mid(rootPath.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        item = ChildNamed(item, name, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
        if (item == nullptr)
            return nullptr;
    }
    return item;
}

int CProjectTreeView::ImageBaseOf(CDirectoryCache& cache, const QString& path) const
{
    const CCachedProjectInfo info = cache.GetProjectInfo(path);
    return (info.cloaked != 0 ? Cloaked : Plain) + (info.webProjectFlag != 0 ? Web : Plain);
}

std::optional<QColor> CProjectTreeView::ColourOf(CDirectoryCache& cache, const QString& path) const
{
    if (!m_services.textColours)
        return std::nullopt;
    const auto [normal, missing] = m_services.textColours();
    return ColourFromColorRef(cache.GetWorkingFolder(path).isEmpty() ? missing : normal);
}

void CProjectTreeView::Decorate(CDirectoryCache& cache, CProjectTreeNode* item, const QString& path)
{
    m_model.SetDecoration(item, ImageBaseOf(cache, path), ColourOf(cache, path));
}

CProjectTreeRow CProjectTreeView::NewProjectRow(
    CDirectoryCache& cache, const QString& parentPath, const QString& name)
{
    const QString path = CGlobalFunctions::JoinServerPath(parentPath, name);
    return CProjectTreeRow {name, ImageBaseOf(cache, path), ColourOf(cache, path), {}};
}

void CProjectTreeView::SyncTreeChildren(CDirectoryCache& cache, const QString& path, CProjectTreeNode* item)
{
    CCachedProjectInfoArray subProjects;
    cache.GetSubProjectList(path, &subProjects);
    const bool itemsRead = cache.IsItemsRead(path) != 0;
    std::vector<bool> seen(static_cast<size_t>(item->rowCount()), false);
    QHash<QString, CProjectTreeNode*> existing;
    for (int row = 0; row < item->rowCount(); ++row)
        existing.insert(item->child(row)->text().toCaseFolded(), item->child(row));
    std::vector<CProjectTreeRow> added;
    QStringList names;
    bool placeholderMet = false;
    for (const CCachedProjectInfo& project : subProjects) {
        const bool placeholder = project.name.compare(kPlaceholderName, Qt::CaseInsensitive) == 0;
        if (placeholder && itemsRead)
            continue;
        placeholderMet = placeholderMet || placeholder;
        names << project.name;
        CProjectTreeNode* child = existing.value(project.name.toCaseFolded(), nullptr);
        if (child == nullptr) {
            added.push_back(NewProjectRow(cache, path, project.name));
            continue;
        }
        seen[static_cast<size_t>(child->row())] = true;
        m_model.SetName(child, project.name);
        Decorate(cache, child, CGlobalFunctions::JoinServerPath(path, project.name));
    }
    if (placeholderMet)
        collapse(item->index());
    for (int row = item->rowCount() - 1; row >= 0; --row) {
        if (!seen[static_cast<size_t>(row)])
            m_model.RemoveRows(item, row, 1);
    }
    m_model.AppendRows(item, std::move(added));
    m_model.SortChildren(item);
    QHash<QString, CProjectTreeNode*> byName;
    for (int row = 0; row < item->rowCount(); ++row)
        byName.insert(item->child(row)->text(), item->child(row));
    for (const QString& name : names) {
        if (CProjectTreeNode* child = byName.value(name, nullptr))
            SyncTreeChildren(cache, CGlobalFunctions::JoinServerPath(path, name), child);
    }
}

void CProjectTreeView::FillProjectTree(const QString& path, const QString& oldPath)
{
    CDirectoryCache* cache = Cache();
    if (cache == nullptr)
        return;
    const QString rootPath = cache->GetRootPath();
    if (!oldPath.isEmpty() && oldPath.compare(path, Qt::CaseInsensitive) != 0) {
        if (CProjectTreeNode* renamed = FindItemByPath(oldPath, false)) {
            m_model.SetName(renamed, CGlobalFunctions::GetItemName(path));
            if (CProjectTreeNode* parent = renamed->parent())
                m_model.SortChildren(parent);
            return;
        }
    }
    QString startPath = path;
    CProjectTreeNode* start = FindItemByPath(path, false);
    while (start == nullptr && startPath != rootPath && RootItem() != nullptr) {
        startPath = CGlobalFunctions::GetParentPath(startPath);
        start = FindItemByPath(startPath, false);
    }
    if (start == nullptr) {
        startPath = rootPath;
        start = RootItem();
        if (start == nullptr) {
            std::vector<CProjectTreeRow> top;
            top.push_back(CProjectTreeRow {rootPath, Plain, std::nullopt, {}});
            start = m_model.AppendRows(nullptr, std::move(top));
        }
    }
    Decorate(*cache, start, startPath);
    if (!path.isEmpty() && path.compare(oldPath, Qt::CaseInsensitive) == 0)
        return;
    m_handleSelection = false;
    SyncTreeChildren(*cache, startPath, start);
    expand(RootItem()->index());
    QString prefix = rootPath;
    for (const QString& name : path.mid(rootPath.size()).split(u'/', Qt::SkipEmptyParts)) {
        prefix = CGlobalFunctions::JoinServerPath(prefix, name);
        CProjectTreeNode* item = FindItemByPath(prefix, false);
        if (item == nullptr)
            break;
        expand(item->index());
    }
    m_handleSelection = true;
}

void CProjectTreeView::SelectTreePath(const QString& path)
{
    CProjectTreeNode* item = FindItemByPath(path, true);
    for (CProjectTreeNode* walk = item; walk != nullptr; walk = walk->parent())
        expand(walk->index());
    if (item != nullptr)
        setCurrentIndex(item->index());
}

void CProjectTreeView::SelectProjectInTree(const QString& path)
{
    FillProjectTree(path);
    SelectTreePath(path);
}

void CProjectTreeView::ClearTree()
{
    CDirectoryCache* cache = Cache();
    const QString current = cache != nullptr ? cache->GetCurrentProject() : QString();
    m_suppressSelection = true;
    m_model.Clear();
    m_suppressSelection = false;
    if (cache != nullptr && !current.isEmpty()) {
        cache->SetCurrentProject(current);
        SaveCache(*cache);
    }
}

int CProjectTreeView::ReadFromServer(const QString& path, uint64_t projectId)
{
    if (!m_services.refreshProject)
        return 1;
    m_readingFromServer = true;
    const int result = m_services.refreshProject(path, projectId);
    m_readingFromServer = false;
    return result;
}

void CProjectTreeView::ProjectListingsChanged(const QStringList& projectPaths)
{
    if (m_readingFromServer || Cache() == nullptr)
        return;
    for (const QString& path : projectPaths) {
        if (CProjectTreeNode* item = FindItemByPath(path, true))
            FillProjectTree(ItemPath(item));
    }
}

void CProjectTreeView::OnExpanded(const QModelIndex& index)
{
    if (m_handleSelection && !m_expandingChildren)
        ExpandProjectTreeItem(m_model.NodeFromIndex(index));
}

void CProjectTreeView::ExpandProjectTreeItem(CProjectTreeNode* item)
{
    CDirectoryCache* cache = Cache();
    const QString path = ItemPath(item);
    if (cache == nullptr || item == nullptr || !cache->ProjectExists(path))
        return;
    m_expandingPath = path;
    m_expandingChildren = true;
    m_model.RemoveAllChildren(item);
    m_expandingChildren = false;
    if (cache->IsItemsRead(path) == 0) {
        // The read runs the event loop; the node is looked up again afterwards.
        const QPersistentModelIndex expanding(item->index());
        if (ReadFromServer(path, cache->GetProjectId(path)) != 0)
            return;
        cache = Cache();
        item = m_model.NodeFromIndex(expanding);
        if (cache == nullptr || item == nullptr)
            return;
    }
    CCachedProjectInfoArray subProjects;
    cache->GetSubProjectList(path, &subProjects);
    std::vector<CProjectTreeRow> rows;
    rows.reserve(subProjects.size());
    CCachedProjectInfoArray grandChildren;
    for (const CCachedProjectInfo& project : subProjects) {
        CProjectTreeRow row = NewProjectRow(*cache, path, project.name);
        const QString childPath = CGlobalFunctions::JoinServerPath(path, project.name);
        cache->GetSubProjectList(childPath, &grandChildren);
        row.children.reserve(grandChildren.size());
        for (const CCachedProjectInfo& grandChild : grandChildren)
            row.children.push_back(NewProjectRow(*cache, childPath, grandChild.name));
        grandChildren.clear();
        rows.push_back(std::move(row));
    }
    m_model.AppendRows(item, std::move(rows));
}

void CProjectTreeView::OnCurrentChanged(const QModelIndex& current)
{
    CDirectoryCache* cache = Cache();
    if (!m_handleSelection) {
        if (cache != nullptr && m_services.showWorkingFolder)
            m_services.showWorkingFolder(cache->GetWorkingFolder(cache->GetCurrentProject()));
        return;
    }
    if (m_suppressSelection)
        return;
    if (m_services.selectionStateChanged)
        m_services.selectionStateChanged();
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
    const bool byExpansion = m_expandingChildren;
    if (byExpansion && path.compare(m_expandingPath, Qt::CaseInsensitive) != 0) {
        // The selection moved off a deleted child to another node: only the location follows.
        if (m_services.showLocation)
            m_services.showLocation(path);
        return;
    }
    cache->SetCurrentProject(path);
    if (byExpansion)
        SaveCache(*cache);
    const QString workingFolder = cache->GetWorkingFolder(path);
    if (cache->IsItemsRead(path) == 0) {
        const int result = ReadFromServer(path, cache->GetProjectId(path));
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
    if (hit.isValid())
        setCurrentIndex(hit);
    const QRect row = visualRect(currentIndex());
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (menu == nullptr || row.isEmpty())
        return;
    const QRect rowOnScreen(viewport()->mapToGlobal(row.topLeft()), row.size());
    const QPoint cursor = QCursor::pos();
    menu->exec(rowOnScreen.contains(cursor) ? cursor : QPoint(rowOnScreen.right() / 2, rowOnScreen.top()));
}

namespace {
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
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CProjectTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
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
    expand(item->index());
    CDirectoryCache* cache = Cache();
    if (cache == nullptr || paths.isEmpty() || !(m_services.loggedIn && m_services.loggedIn()))
        return;
    const QString target = ItemPath(item);
    const uint64_t targetId = cache->GetProjectId(target);
    const auto output = [this](const QString& text, int kind) {
        if (m_services.writeOutput)
            m_services.writeOutput(text, kind);
    };
    const CDropPlan plan = CollectDroppedPaths(target, paths, m_services.dropDialogs, output);
    if ((!plan.folders.isEmpty() || !plan.files.isEmpty()) && m_services.addDropped)
        m_services.addDropped(target, targetId, plan);
}
