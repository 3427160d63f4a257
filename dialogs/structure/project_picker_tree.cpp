/*
 * Shows a project tree that is there only for choosing one project. The widget holds the model,
 * and the helpers fill it, look up its nodes and move the selection. Fill puts the projects in;
 * opening a node then hands it to the helpers to expand, and a change of selection goes out as the
 * widget's own signal.
 */
#include "dialogs/structure/project_picker_tree.h"

CProjectPickerTree::CProjectPickerTree(CProjectTreeSource source, QWidget* parent)
    : QTreeView(parent)
    , m_helpers(*this, m_model, [&source] {
        // source is this constructor's own copy, so the caller's settings stay as they were.
        source.coloursAndIcons = false;
        return std::move(source);
    }())
{
    setHeaderHidden(true);
    // setModel installs a new selection model, so the connect to selectionModel() has to come
    // after it.
    setModel(&m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // The model holds no drag or drop here: the picker only chooses.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    connect(this, &QTreeView::expanded, this, &CProjectPickerTree::OnExpanded);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CProjectPickerTree::SelectionChanged);
}

void CProjectPickerTree::Fill(const QString& current)
{
    m_helpers.FillProjectTree(current);
    m_helpers.SelectTreePath(current);
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

bool CProjectPickerTree::SelectPath(const QString& path)
{
    m_helpers.SelectTreePath(path);
    // Judged by the node selected afterwards: asking for "$/a" is a success when "$/A" is
    // selected.
    return SelectedPath().compare(path, Qt::CaseInsensitive) == 0;
}

QString CProjectPickerTree::SelectedPath() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : PathOf(selected.front());
}

QModelIndex CProjectPickerTree::IndexOfPath(const QString& path) const
{
    const CProjectTreeNode* node = m_helpers.FindItemByPath(path, false);
    return node != nullptr ? node->index() : QModelIndex();
}

QString CProjectPickerTree::PathOf(const QModelIndex& index) const
{
    return m_helpers.ItemPath(m_model.NodeFromIndex(index));
}

void CProjectPickerTree::OnExpanded(const QModelIndex& index)
{
    // Nodes can also expand while the helpers fill or delete; acting on that would re-enter them.
    if (!m_helpers.FillInProgress() && !m_helpers.DeletingChildren())
        m_helpers.ExpandProjectTreeItem(m_model.NodeFromIndex(index));
}
