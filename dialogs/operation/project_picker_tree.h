#pragma once

#include <QTreeWidget>

class CDirectoryCache;

// A tree of the projects the directory cache holds, for the dialogs that ask for a target project;
// each node carries its server path. User-interface thread, between operations.
class CProjectPickerTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CProjectPickerTree(QWidget* parent);

    // Fills the tree from the cache and selects the project (the root when it is not there).
    void Fill(CDirectoryCache& cache, const QString& current);
    // The server path of the selected node; empty when none is selected.
    QString SelectedPath() const;

private:
    void AddChildren(CDirectoryCache& cache, QTreeWidgetItem& parent, const QString& path, int depth);
};
