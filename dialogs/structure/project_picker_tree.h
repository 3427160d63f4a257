#pragma once

#include "mainwindow/project_tree_helpers.h"
#include "mainwindow/project_tree_model.h"

#include <QTreeView>

// The project tree of the dialogs that ask for a target project: the main tree's helpers on a model
// of its own, with the plain project icon and no colours. A project the cache has not read is read
// from the server when the user expands it. User-interface thread, between operations.
class CProjectPickerTree : public QTreeView
{
    Q_OBJECT
public:
    CProjectPickerTree(CProjectTreeSource source, QWidget* parent);

    // Fills the tree from the cache down to the project and selects it.
    void Fill(const QString& current);
    // Selects the node of path (case ignored), expanding its parents; false when it is not there.
    bool SelectPath(const QString& path);
    // The server path of the selected node; empty when none is selected.
    QString SelectedPath() const;
    // The node of path (exact case), invalid when the tree does not hold it.
    QModelIndex IndexOfPath(const QString& path) const;
    QString PathOf(const QModelIndex& index) const;

signals:
    void SelectionChanged();

private:
    void OnExpanded(const QModelIndex& index);

    CProjectTreeModel m_model;
    CProjectTreeHelpers m_helpers;
};
