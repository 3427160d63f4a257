#pragma once

#include "mainwindow/pane_seams.h"

#include <QLabel>

// Stand-ins for the file list and the project tree until their windows exist: empty, and saying what
// the pane will show.
class CFileListPlaceholder : public QLabel, public IFileListPane
{
    Q_OBJECT
public:
    explicit CFileListPlaceholder(QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    int RowCount() const override { return 0; }
    int SelectedCount() const override { return 0; }
    QStringList SelectedNames() const override { return {}; }
    void SelectAllRows() override { }
    void FocusList() override { setFocus(Qt::OtherFocusReason); }
    std::vector<CFileListColumnWidth> Columns() const override { return {}; }
    int SortColumn() const override { return 0; }
    bool SortAscending() const override { return true; }
    void SetWorkingFolderCaption(const QString&) override { }
};

class CProjectTreePlaceholder : public QLabel, public IProjectTreePane
{
    Q_OBJECT
public:
    explicit CProjectTreePlaceholder(QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    void FocusTree() override { setFocus(Qt::OtherFocusReason); }
};
