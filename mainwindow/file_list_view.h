#pragma once

#include "mainwindow/file_list_model.h"
#include "mainwindow/pane_seams.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class CHyperLinkStatic;
class CRegistryStore;
class CSecretStore;
class QLabel;
class QTimer;
class QTreeView;

// What the file list shows of the current project, read while no operation runs.
struct CFileListContent
{
    QString projectPath;
    QString workingFolder;
    std::vector<CFileListRow> rows;
};

// The file list view in the main window's client area: the working-folder caption, the folder as a link,
// and the list of the current project's files with the columns the user chose. The list keeps its own
// copy of the rows (CFileListModel); Refill reads them anew through the content reader, which the
// frame gives access to the session between operations. What an operation changed asks for a refill
// with ScheduleRefill: the requests of one pass of the event loop become one refill, and a Refill made
// meanwhile (a command reloading the list after its operation) answers them all, so the list is filled
// once after each operation. A refill asked for while an operation runs waits for its end. A column click
// sorts; the sort column, a dragged column's new place and a resized column's width are stored in the
// client's settings. The remembered selection (the names of the rows selected last) survives refills.
// User-interface thread.
class CListFormView : public QWidget, public IFileListPane
{
    Q_OBJECT
public:
    // Nothing while an operation runs and the session cannot be read.
    using ContentReader = std::function<std::optional<CFileListContent>()>;

    CListFormView(CRegistryStore& userHive, CSecretStore& secrets, QWidget* parent = nullptr);
    ~CListFormView() override;

    void SetContentReader(ContentReader reader) { m_reader = std::move(reader); }
    // Rebuilds columns and rows, sorts by the remembered column and re-selects the remembered rows; while
    // an operation runs, keeps the rows and refills once it has ended.
    void Refill() override;
    // Refills once the event loop runs again, unless a Refill comes first.
    void ScheduleRefill();
    // Forgets the remembered selection and empties the list (a new login).
    void Reset() override;
    // Any shown column; a column outside them sorts by the first.
    void SetSortState(int column, bool ascending) override;
    // Clicking a header: the same column reverses the direction, another sorts ascending.
    void OnColumnClick(int column);
    void SetRememberedSelection(const QString& names) { m_rememberedSelection = names; }
    QString RememberedSelection() const { return m_rememberedSelection; }
    // With rows selected, remembers their names; with none, selects the remembered rows (the first row
    // when none of them is listed).
    void RememberSelection();
    int ExportList(const QString& path, bool csv, QString& message) const;

    QTreeView* List() const { return m_list; }
    CFileListModel& Model() { return m_model; }
    QLabel* Caption() const { return m_caption; }
    CHyperLinkStatic* Link() const { return m_link; }
    QString WorkingFolder() const { return m_workingFolder; }
    QString ProjectPath() const { return m_projectPath; }

    // IFileListPane
    QWidget* Widget() override { return this; }
    int RowCount() const override;
    int SelectedCount() const override;
    QStringList SelectedNames() const override;
    void SelectAllRows() override;
    void FocusList() override;
    std::vector<CFileListColumnWidth> Columns() const override;
    int SortColumn() const override { return m_sortColumn; }
    bool SortAscending() const override { return m_sortAscending; }
    void SetWorkingFolderCaption(const QString& folder) override;

signals:
    void FileCountChanged(int count);
    void SortTextChanged(const QString& title);
    // A row was double-clicked: the first selected name.
    void FileDoubleClicked(const QString& name);
    // A click made the list the command target.
    void CommandTargetRequested();
    // Focus or selection changed: the cached enable states are stale.
    void SelectionStateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<CFileListColumnSpec> LoadColumns(std::vector<CFileListColumn>& table);
    void ApplyColumnWidths();
    void SortBy(int column, bool ascending);
    void OnSectionMoved(int logical, int from, int to);
    void OnSectionResized(int logical, int oldSize, int newSize);
    void SavePendingWidths();
    void RestoreRememberedRows();

    CRegistryStore& m_userHive;
    CSecretStore& m_secrets;
    CFileListModel m_model;
    QLabel* m_caption = nullptr;
    CHyperLinkStatic* m_link = nullptr;
    QTreeView* m_list = nullptr;
    QTimer* m_widthTimer = nullptr;
    QTimer* m_refillTimer = nullptr;
    ContentReader m_reader;
    QString m_workingFolder;
    QString m_projectPath;
    QString m_rememberedSelection;
    int m_sortColumn = 0;
    int m_tieColumn = 0;
    bool m_sortAscending = true;
    bool m_filling = false;
    std::map<QString, int> m_pendingWidths;
};
