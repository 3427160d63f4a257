#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

// One column of the file list as the main window saves it on close.
struct CFileListColumnWidth
{
    QString header;
    int width = 0;
};

// The file list view in the main window's client area, as the frame and its commands see it. The file
// list's own window implements it; until then CFileListPlaceholder stands in.
class IFileListPane
{
public:
    virtual ~IFileListPane() = default;
    virtual QWidget* Widget() = 0;
    virtual int RowCount() const = 0;
    virtual int SelectedCount() const = 0;
    // The first-column text of every selected row, in list order.
    virtual QStringList SelectedNames() const = 0;
    virtual void SelectAllRows() = 0;
    virtual void FocusList() = 0;
    // The widths the user gave the columns; the last column, stretched to the list's width, is left out.
    virtual std::vector<CFileListColumnWidth> Columns() const = 0;
    virtual int SortColumn() const = 0;
    virtual bool SortAscending() const = 0;
    virtual void SetWorkingFolderCaption(const QString& folder) = 0;
    // Reads the current project's files anew (between operations).
    virtual void Refill() { }
    // Forgets the remembered selection and empties the list (a new login).
    virtual void Reset() { }
    // The saved sort (any of the ten columns; one outside the shown columns sorts by the first).
    virtual void SetSortState(int column, bool ascending) { (void)column, (void)ascending; }
};

// The project tree inside the "Project Tree" pane.
class IProjectTreePane
{
public:
    virtual ~IProjectTreePane() = default;
    virtual QWidget* Widget() = 0;
    virtual void FocusTree() = 0;
    // Empties the tree, keeping the directory cache's current project (before a session fills it).
    virtual void ClearTree() { }
    // Fills the tree from the directory cache down to the project and selects it (between operations).
    virtual void SelectProjectInTree(const QString& path) { (void)path; }
};
