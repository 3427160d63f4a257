/*
 * Holds the project tree's nodes and presents them to Qt views as a one-column item model. Every
 * node hangs below an invisible root that maps to the invalid index, which is how Qt names the top
 * level. Rows come in as value trees, are turned into owned nodes inside one begin/end insertion,
 * and carry their own row number and parent pointer, so going from node to index needs no search.
 * That only works while the stored row numbers match the positions in the parent's list, so
 * removal and sorting renumber before they tell the views they are done.
 */
#include "mainwindow/project_tree_model.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

namespace {
// Bits of an image base: 6 is kWeb plus kCloaked, a cloaked web project.
constexpr int kCloaked = 2;
constexpr int kWeb = 4;

QIcon IconForBase(int base)
{
    QStyle* style = QApplication::style();
    // Within 0 to 7 a base of 4 or more is the same as the web bit being set, so 5 gets the
    // network icon and 2 the folder icon.
    const QIcon icon = style->standardIcon(base >= kWeb ? QStyle::SP_DriveNetIcon : QStyle::SP_DirIcon);
    if ((base & kCloaked) == 0)
        return icon;
    // A cloaked project gets the style's disabled rendering of the same icon, fixed at 16 by 16
    // pixels.
    return QIcon(icon.pixmap(16, 16, QIcon::Disabled));
}

// The row setter is passed in because m_row is private to the node and open only to the model; a
// lambda written inside a model method has that access, this free function has not.
void Renumber(std::vector<std::unique_ptr<CProjectTreeNode>>& nodes, size_t from, auto setRow)
{
    for (size_t row = from; row < nodes.size(); ++row)
        setRow(*nodes[row], static_cast<int>(row));
}
} // namespace

// An out-of-range row gives null instead of failing; TopNode relies on this for an empty tree.
CProjectTreeNode* CProjectTreeNode::child(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return m_children[static_cast<size_t>(row)].get();
}

CProjectTreeNode* CProjectTreeNode::parent() const
{
    // The model's invisible root is nobody's parent to callers.
    return m_parent != nullptr && m_parent->m_parent != nullptr ? m_parent : nullptr;
}

QVariant CProjectTreeNode::data(int role) const
{
    return m_model != nullptr ? m_model->data(index(), role) : QVariant();
}

QModelIndex CProjectTreeNode::index() const
{
    // The invisible root has no m_model and so yields the invalid index.
    return m_model != nullptr ? m_model->IndexOf(this) : QModelIndex();
}

CProjectTreeModel::CProjectTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<CProjectTreeNode>())
{ }

CProjectTreeModel::~CProjectTreeModel() = default;

CProjectTreeNode* CProjectTreeModel::TopNode() const
{
    return m_root->child(0);
}

CProjectTreeNode* CProjectTreeModel::NodeFromIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<CProjectTreeNode*>(index.internalPointer());
}

QModelIndex CProjectTreeModel::IndexOf(const CProjectTreeNode* node) const
{
    // Null, the invisible root and a node of another model all give the invalid index. Insertions
    // and removals at the top level depend on this, since it is the parent index Qt expects there.
    if (node == nullptr || node == m_root.get() || node->m_model != this)
        return QModelIndex();
    return createIndex(node->m_row, 0, const_cast<CProjectTreeNode*>(node));
}

// Builds the node for a row and, by recursion, those of the rows below it. It sends no signals:
// the caller's single insertion covers the whole subtree, and the views find the deeper rows when
// they ask for them.
void CProjectTreeModel::Attach(CProjectTreeNode* parent, CProjectTreeRow&& row)
{
    auto node = std::make_unique<CProjectTreeNode>();
    node->m_name = std::move(row.name);
    node->m_imageBase = row.imageBase;
    node->m_colour = row.colour;
    node->m_unread = row.unread;
    // Taken before the node is pushed, so the parent's current count is the position the node is
    // about to get.
    node->m_row = parent->rowCount();
    node->m_parent = parent;
    node->m_model = this;
    CProjectTreeNode* attached = node.get();
    parent->m_children.push_back(std::move(node));
    attached->m_children.reserve(row.children.size());
    for (CProjectTreeRow& child : row.children)
        Attach(attached, std::move(child));
}

CProjectTreeNode* CProjectTreeModel::AppendRows(CProjectTreeNode* parent, std::vector<CProjectTreeRow> rows)
{
    // Qt needs a last row that is not below the first, so an empty insertion must not be
    // announced.
    if (rows.empty())
        return nullptr;
    parent = Parent(parent);
    const int first = parent->rowCount();
    // The last row is inclusive: two rows added after three existing ones are announced as 3 to 4.
    beginInsertRows(IndexOf(parent), first, first + static_cast<int>(rows.size()) - 1);
    parent->m_children.reserve(parent->m_children.size() + rows.size());
    for (CProjectTreeRow& row : rows)
        Attach(parent, std::move(row));
    endInsertRows();
    return parent->child(first);
}

// Deletes the nodes with everything below them, so pointers to them are dead afterwards. A range
// that does not fit entirely is ignored, not cut down.
void CProjectTreeModel::RemoveRows(CProjectTreeNode* parent, int first, int count)
{
    parent = Parent(parent);
    if (count <= 0 || first < 0 || first + count > parent->rowCount())
        return;
    beginRemoveRows(IndexOf(parent), first, first + count - 1);
    auto& children = parent->m_children;
    children.erase(children.begin() + first, children.begin() + first + count);
    // Nodes behind the gap move up: after removing rows 1 and 2 of five, the old rows 3 and 4
    // become 1 and 2. This comes before endRemoveRows because the views ask for indexes again from
    // there.
    Renumber(children, static_cast<size_t>(first), [](CProjectTreeNode& node, int row) { node.m_row = row; });
    endRemoveRows();
}

void CProjectTreeModel::RemoveAllChildren(CProjectTreeNode* parent)
{
    RemoveRows(parent, 0, Parent(parent)->rowCount());
}

void CProjectTreeModel::Clear()
{
    beginResetModel();
    m_root->m_children.clear();
    endResetModel();
}

// The node keeps its row even if the new name belongs elsewhere in the order; SortChildren is a
// separate call.
void CProjectTreeModel::SetName(CProjectTreeNode* node, const QString& name)
{
    if (node == nullptr || node->m_name == name)
        return;
    node->m_name = name;
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::DisplayRole});
}

void CProjectTreeModel::SetDecoration(CProjectTreeNode* node, int imageBase, std::optional<QColor> colour)
{
    if (node == nullptr || (node->m_imageBase == imageBase && node->m_colour == colour))
        return;
    node->m_imageBase = imageBase;
    node->m_colour = colour;
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::DecorationRole, Qt::ForegroundRole, ImageBaseRole});
}

void CProjectTreeModel::SetUnread(CProjectTreeNode* node, bool unread)
{
    if (node == nullptr || node->m_unread == unread)
        return;
    // The views ask for the expand button only when rows come or go: tell them as a layout change.
    const QPersistentModelIndex index(IndexOf(node));
    emit layoutAboutToBeChanged({index});
    node->m_unread = unread;
    emit layoutChanged({index});
}

// Sorts one level only. The folded keys are made once per child instead of in each comparison, and
// a list already in order returns before any signal, so views are not disturbed.
void CProjectTreeModel::SortChildren(CProjectTreeNode* parent)
{
    parent = Parent(parent);
    auto& children = parent->m_children;
    std::vector<std::pair<QString, std::unique_ptr<CProjectTreeNode>>> entries;
    entries.reserve(children.size());
    for (const auto& child : children)
        entries.emplace_back(child->m_name.toCaseFolded(), nullptr);
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (std::is_sorted(entries.begin(), entries.end(), byKey))
        return;
    const QPersistentModelIndex parentIndex(IndexOf(parent));
    emit layoutAboutToBeChanged({parentIndex}, QAbstractItemModel::VerticalSortHint);
    // Read after the announcement, because views and selection models may create persistent
    // indexes in answer to it, and those have to be remapped too.
    const QModelIndexList before = persistentIndexList();
    for (size_t row = 0; row < children.size(); ++row)
        entries[row].second = std::move(children[row]);
    // Names that differ only in case have equal keys, so "Beta" and "beta" keep the order they
    // had.
    std::stable_sort(entries.begin(), entries.end(), byKey);
    for (size_t row = 0; row < entries.size(); ++row) {
        children[row] = std::move(entries[row].second);
        children[row]->m_row = static_cast<int>(row);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        // Sorting moved the owning pointers, not the nodes, so the pointer inside an old index is
        // still good and its m_row is already the new row. Nodes of other levels map to
        // themselves.
        auto* node = static_cast<CProjectTreeNode*>(index.internalPointer());
        after.append(createIndex(node->m_row, index.column(), node));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({parentIndex}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex CProjectTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0)
        return QModelIndex();
    const CProjectTreeNode* owner = parent.isValid() ? NodeFromIndex(parent) : m_root.get();
    CProjectTreeNode* node = owner != nullptr ? owner->child(row) : nullptr;
    return node != nullptr ? createIndex(row, 0, node) : QModelIndex();
}

QModelIndex CProjectTreeModel::parent(const QModelIndex& child) const
{
    const CProjectTreeNode* node = NodeFromIndex(child);
    // For a top-level node m_parent is the invisible root, which IndexOf turns into the invalid
    // index.
    return node != nullptr ? IndexOf(node->m_parent) : QModelIndex();
}

int CProjectTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const CProjectTreeNode* node = parent.isValid() ? NodeFromIndex(parent) : m_root.get();
    return node != nullptr ? node->rowCount() : 0;
}

bool CProjectTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    const CProjectTreeNode* node = parent.isValid() ? NodeFromIndex(parent) : m_root.get();
    // An unread node claims children while rowCount is still 0; that is what makes the view draw
    // the expand button.
    return node != nullptr && (node->rowCount() > 0 || node->m_unread);
}

int CProjectTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CProjectTreeModel::data(const QModelIndex& index, int role) const
{
    const CProjectTreeNode* node = NodeFromIndex(index);
    if (node == nullptr)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return node->m_name;
    case Qt::DecorationRole:
        return IconFor(node->m_imageBase);
    case Qt::ForegroundRole:
        return node->m_colour ? QVariant(QBrush(*node->m_colour)) : QVariant();
    case ImageBaseRole:
        return node->m_imageBase;
    default:
        return QVariant();
    }
}

Qt::ItemFlags CProjectTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

const QIcon& CProjectTreeModel::IconFor(int imageBase) const
{
    // Each icon is made on first use and then shared by all nodes with that base, so a large tree
    // does not build one per row.
    QIcon& icon = m_icons[static_cast<size_t>(std::clamp(imageBase, 0, 7))];
    if (icon.isNull())
        icon = IconForBase(imageBase);
    return icon;
}
