/*
 * Copies the cached project hierarchy into tree items, each showing a name and storing its full
 * path under PathRole. Fill rebuilds everything from the root through the recursive AddChildren,
 * then selects the requested project. SelectedPath reads the stored path back, so callers never
 * assemble it from the names.
 */
#include "dialogs/operation/project_picker_tree.h"

#include "workspace/directory_cache.h"

namespace {
constexpr int PathRole = Qt::UserRole;
// Deeper trees than this are not offered; the cache itself holds no cycles, this only bounds the walk.
constexpr int MaxDepth = 64;
} // namespace

CProjectPickerTree::CProjectPickerTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void CProjectPickerTree::Fill(CDirectoryCache& cache, const QString& current)
{
    clear();
    const QString root = QStringLiteral("$/");
    auto* rootItem = new QTreeWidgetItem(this, QStringList {root});
    rootItem->setData(0, PathRole, root);
    AddChildren(cache, *rootItem, root, 0);
    rootItem->setExpanded(true);
    QTreeWidgetItem* chosen = rootItem;
    // Paths are compared without regard to case; if nothing matches, the root chosen above stays
    // selected.
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it)
        if ((*it)->data(0, PathRole).toString().compare(current, Qt::CaseInsensitive) == 0)
            chosen = *it;
    // Opens every ancestor, since a node inside a collapsed branch would not be visible.
    for (QTreeWidgetItem* up = chosen->parent(); up != nullptr; up = up->parent())
        up->setExpanded(true);
    setCurrentItem(chosen);
    scrollToItem(chosen);
}

void CProjectPickerTree::AddChildren(
    CDirectoryCache& cache, QTreeWidgetItem& parent, const QString& path, int depth)
{
    CCachedProjectInfoArray children;
    // The root call has depth 0, so nodes appear down to 64 levels below the root. A project whose
    // list cannot be read simply becomes a leaf.
    if (depth >= MaxDepth || !cache.GetSubProjectList(path, &children))
        return;
    for (const CCachedProjectInfo& child : children) {
        const QString childPath = CDirectoryCache::JoinPath(path, child.name);
        // Passing the parent item attaches the new item and gives the tree ownership, so clear()
        // in Fill frees it.
        auto* item = new QTreeWidgetItem(&parent, QStringList {child.name});
        item->setData(0, PathRole, childPath);
        AddChildren(cache, *item, childPath, depth + 1);
    }
}

QString CProjectPickerTree::SelectedPath() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->data(0, PathRole).toString();
}
