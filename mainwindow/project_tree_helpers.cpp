/*
 * Keeps a project tree in step with a directory cache and translates between nodes and server
 * paths. FillProjectTree reconciles existing nodes with the cache, recursively, and keeps those
 * that still match. ExpandProjectTreeItem instead discards one node's children and builds two
 * levels again, asking the server first when the cache has not read the project. Both take names
 * from the cache's sub-project lists, where a placeholder entry turns into the parent's unread
 * mark. Node pointers must not be kept across a server read or an expansion, since either can
 * replace nodes.
 */
#include "mainwindow/project_tree_helpers.h"

#include "foundation/global_functions.h"
#include "workspace/directory_cache.h"

#include <QHash>
#include <QTreeView>

namespace {
// The cache's stand-in for the sub-projects of a project it has not read: never a node of its own,
// it makes its parent's node expandable.
const QString kPlaceholderName = QStringLiteral("$Temp$");

bool IsPlaceholder(const QString& name)
{
    return name.compare(kPlaceholderName, Qt::CaseInsensitive) == 0;
}

// The lowest byte is red, then green, then blue: 0xFF8000 gives red 0, green 128 and blue 255.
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

// Sets a flag for the lifetime of the guard.
class FlagGuard
{
public:
    explicit FlagGuard(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    // Writes false rather than the earlier value, so two guards on the same flag must not be
    // nested: the inner one would lower it too soon.
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};
} // namespace

// Only the cache callback is set, so such a tree never asks a server. The reference is captured,
// and the cache must outlive the source.
CProjectTreeSource CProjectTreeSource::OfCache(CDirectoryCache& cache)
{
    CProjectTreeSource source;
    source.cache = [&cache] { return &cache; };
    return source;
}

CProjectTreeHelpers::CProjectTreeHelpers(QTreeView& view, CProjectTreeModel& model, CProjectTreeSource source)
    : m_view(view)
    , m_model(model)
    , m_source(std::move(source))
{ }

QString CProjectTreeHelpers::RootPath() const
{
    CDirectoryCache* cache = Cache();
    return cache != nullptr ? cache->GetRootPath() : QStringLiteral("$/");
}

QString CProjectTreeHelpers::ItemPath(const CProjectTreeNode* item) const
{
    if (item == nullptr)
        return QString();
    QStringList names;
    // The walk stops at the node without a parent, whose name is left out because RootPath already
    // supplies it. The root node itself therefore gives just the root path.
    for (const CProjectTreeNode* walk = item; walk != nullptr && walk->parent() != nullptr;
         walk = walk->parent())
        names.prepend(walk->text());
    QString path = RootPath();
    for (const QString& name : names)
        path = CGlobalFunctions::JoinServerPath(path, name);
    return path;
}

CProjectTreeNode* CProjectTreeHelpers::FindItemByPath(const QString& path, bool ignoreCase) const
{
    CProjectTreeNode* item = RootItem();
    const QString rootPath = RootPath();
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (item == nullptr || !path.startsWith(rootPath, cs))
        return nullptr;
    // With the root "$/", the path "$/A/B" leaves "A/B" and the names A and B. Empty parts are
    // skipped, so a closing slash does no harm and the root path itself yields the root node.
    const QStringList names = path.mid(rootPath.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        item = ChildNamed(item, name, cs);
        if (item == nullptr)
            return nullptr;
    }
    return item;
}

int CProjectTreeHelpers::ImageBaseOf(CDirectoryCache& cache, const QString& path) const
{
    if (!m_source.coloursAndIcons)
        return Plain;
    const CCachedProjectInfo info = cache.GetProjectInfo(path);
    // The two parts are added, so a project that is both cloaked and a web project gets Cloaked +
    // Web.
    return (info.cloaked != 0 ? Cloaked : Plain) + (info.webProjectFlag != 0 ? Web : Plain);
}

std::optional<QColor> CProjectTreeHelpers::ColourOf(CDirectoryCache& cache, const QString& path) const
{
    if (!m_source.coloursAndIcons || !m_source.textColours)
        return std::nullopt;
    const auto [normal, missing] = m_source.textColours();
    // A project without a working folder gets the second colour of the pair.
    return ColourFromColorRef(cache.GetWorkingFolder(path).isEmpty() ? missing : normal);
}

void CProjectTreeHelpers::Decorate(CDirectoryCache& cache, CProjectTreeNode* item, const QString& path)
{
    m_model.SetDecoration(item, ImageBaseOf(cache, path), ColourOf(cache, path));
}

CProjectTreeRow CProjectTreeHelpers::NewProjectRow(
    CDirectoryCache& cache, const QString& parentPath, const QString& name) const
{
    const QString path = CGlobalFunctions::JoinServerPath(parentPath, name);
    return CProjectTreeRow {name, ImageBaseOf(cache, path), ColourOf(cache, path), {}};
}

// Brings the children of item in line with the cache, then does the same for each of them.
// Matching nodes are renamed in place instead of being rebuilt. For rows A, B, C and a cache
// listing B and D, B is marked seen, C and then A are removed, D is appended and the rows are
// sorted.
void CProjectTreeHelpers::SyncTreeChildren(
    CDirectoryCache& cache, const QString& path, CProjectTreeNode* item)
{
    CCachedProjectInfoArray subProjects;
    cache.GetSubProjectList(path, &subProjects);
    std::vector<bool> seen(static_cast<size_t>(item->rowCount()), false);
    // Keys are case-folded, so a project whose name changed only in case keeps its node and takes
    // the new spelling.
    QHash<QString, CProjectTreeNode*> existing;
    for (int row = 0; row < item->rowCount(); ++row)
        existing.insert(item->child(row)->text().toCaseFolded(), item->child(row));
    std::vector<CProjectTreeRow> added;
    QStringList names;
    bool placeholderMet = false;
    for (const CCachedProjectInfo& project : subProjects) {
        if (IsPlaceholder(project.name)) {
            // A placeholder counts only while the cache has not read the project; a leftover one
            // in a project already read is ignored.
            placeholderMet = placeholderMet || cache.IsItemsRead(path) == 0;
            continue;
        }
        names << project.name;
        CProjectTreeNode* child = existing.value(project.name.toCaseFolded(), nullptr);
        if (child == nullptr) {
            added.push_back(NewProjectRow(cache, path, project.name));
            continue;
        }
        // Row numbers still match seen here, because no row is added, removed or sorted until the
        // loop is over.
        seen[static_cast<size_t>(child->row())] = true;
        m_model.SetName(child, project.name);
        Decorate(cache, child, CGlobalFunctions::JoinServerPath(path, project.name));
    }
    if (placeholderMet)
        m_view.collapse(item->index());
    // Going from the last row to the first keeps the lower row numbers valid, and new rows are
    // appended only afterwards because seen has no entry for them.
    for (int row = item->rowCount() - 1; row >= 0; --row) {
        if (!seen[static_cast<size_t>(row)])
            m_model.RemoveRows(item, row, 1);
    }
    m_model.AppendRows(item, std::move(added));
    m_model.SetUnread(item, placeholderMet);
    m_model.SortChildren(item);
    // The map is built again because existing may still point to removed nodes and lacks the added
    // ones.
    QHash<QString, CProjectTreeNode*> byName;
    for (int row = 0; row < item->rowCount(); ++row)
        byName.insert(item->child(row)->text(), item->child(row));
    for (const QString& name : names) {
        if (CProjectTreeNode* child = byName.value(name, nullptr))
            SyncTreeChildren(cache, CGlobalFunctions::JoinServerPath(path, name), child);
    }
}

// An oldPath that differs from path, ignoring case, is a rename; one equal to it only redecorates
// the start node; otherwise the tree is synchronised and opened down to path. A rename whose old
// node is not found is handled as a plain fill.
void CProjectTreeHelpers::FillProjectTree(const QString& path, const QString& oldPath)
{
    CDirectoryCache* cache = Cache();
    if (cache == nullptr)
        return;
    const QString rootPath = cache->GetRootPath();
    if (!oldPath.isEmpty() && oldPath.compare(path, Qt::CaseInsensitive) != 0) {
        if (CProjectTreeNode* renamed = FindItemByPath(oldPath, false)) {
            // Only the last name of path is used, and the node stays under its present parent,
            // which is sorted again.
            m_model.SetName(renamed, CGlobalFunctions::GetItemName(path));
            if (CProjectTreeNode* parent = renamed->parent())
                m_model.SortChildren(parent);
            return;
        }
    }
    QString startPath = path;
    CProjectTreeNode* start = FindItemByPath(path, false);
    // Climbs to the nearest ancestor that has a node: for "$/A/B/C" with only "$/A" in the tree,
    // filling starts at "$/A". An empty tree ends the climb at once, and the root is made below.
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
    // The flag stays up until the function returns, over both the synchronising and the expanding.
    const FlagGuard filling(m_filling);
    SyncTreeChildren(*cache, startPath, start);
    m_view.expand(RootItem()->index());
    QString prefix = rootPath;
    for (const QString& name : path.mid(rootPath.size()).split(u'/', Qt::SkipEmptyParts)) {
        prefix = CGlobalFunctions::JoinServerPath(prefix, name);
        // Each node is looked up from the root again, since expanding the one above may have
        // replaced its children.
        CProjectTreeNode* item = FindItemByPath(prefix, false);
        if (item == nullptr)
            break;
        m_view.expand(item->index());
    }
}

CProjectTreeNode* CProjectTreeHelpers::FindAndExpandTreeItemByPath(const QString& path)
{
    CProjectTreeNode* item = RootItem();
    const QString rootPath = RootPath();
    if (item == nullptr || !path.startsWith(rootPath, Qt::CaseInsensitive))
        return nullptr;
    // From the top down: expanding a node replaces its children, never the node itself, and the
    // next name is looked for among the new children.
    const auto expand = [this](CProjectTreeNode* node) {
        // The persistent index follows the node while expanding changes the model, and the node is
        // then fetched from it afresh.
        const QPersistentModelIndex index(node->index());
        m_view.expand(index);
        return m_model.NodeFromIndex(index);
    };
    item = expand(item);
    for (const QString& name : path.mid(rootPath.size()).split(u'/', Qt::SkipEmptyParts)) {
        item = item != nullptr ? ChildNamed(item, name, Qt::CaseInsensitive) : nullptr;
        // A missing name ends the search with null, but the nodes opened on the way stay open.
        if (item == nullptr)
            return nullptr;
        item = expand(item);
    }
    return item;
}

void CProjectTreeHelpers::SelectTreePath(const QString& path)
{
    if (CProjectTreeNode* item = FindAndExpandTreeItemByPath(path))
        m_view.setCurrentIndex(item->index());
}

// Returns 0 for success, as the caller expects, and 1 when the source has no server to ask. The
// flag is up only during the call.
int CProjectTreeHelpers::ReadFromServer(const QString& path, uint64_t projectId)
{
    if (!m_source.refreshProject)
        return 1;
    const FlagGuard reading(m_readingFromServer);
    return m_source.refreshProject(path, projectId);
}

void CProjectTreeHelpers::ExpandProjectTreeItem(CProjectTreeNode* item)
{
    CDirectoryCache* cache = Cache();
    const QString path = ItemPath(item);
    // ItemPath gives an empty string for a null item, so item can be tested after the path is
    // taken.
    if (cache == nullptr || item == nullptr || !cache->ProjectExists(path))
        return;
    m_expandingPath = path;
    {
        const FlagGuard deleting(m_deletingChildren);
        m_model.RemoveAllChildren(item);
    }
    // A tree on a cache of its own has no server to ask: it shows the cache as it stands.
    if (cache->IsItemsRead(path) == 0 && m_source.refreshProject) {
        // The read runs the event loop; the node is looked up again afterwards.
        const QPersistentModelIndex expanding(item->index());
        if (ReadFromServer(path, cache->GetProjectId(path)) != 0)
            return;
        // The cache is fetched again as well, because it may have gone while events were handled.
        cache = Cache();
        item = m_model.NodeFromIndex(expanding);
        if (cache == nullptr || item == nullptr)
            return;
    }
    CCachedProjectInfoArray subProjects;
    cache->GetSubProjectList(path, &subProjects);
    std::vector<CProjectTreeRow> rows;
    rows.reserve(subProjects.size());
    bool unread = false;
    CCachedProjectInfoArray grandChildren;
    for (const CCachedProjectInfo& project : subProjects) {
        // Still unread (the runner was busy with another operation): it stays expandable.
        if (IsPlaceholder(project.name)) {
            unread = true;
            continue;
        }
        CProjectTreeRow row = NewProjectRow(*cache, path, project.name);
        const QString childPath = CGlobalFunctions::JoinServerPath(path, project.name);
        // The second level is filled now so that a child with sub-projects can be expanded at
        // once. A child whose list holds only the placeholder gets no rows but is marked unread,
        // while one listing X and Y gets two.
        cache->GetSubProjectList(childPath, &grandChildren);
        row.children.reserve(grandChildren.size());
        for (const CCachedProjectInfo& grandChild : grandChildren) {
            if (IsPlaceholder(grandChild.name))
                row.unread = true;
            else
                row.children.push_back(NewProjectRow(*cache, childPath, grandChild.name));
        }
        grandChildren.clear();
        rows.push_back(std::move(row));
    }
    m_model.AppendRows(item, std::move(rows));
    m_model.SetUnread(item, unread);
}
