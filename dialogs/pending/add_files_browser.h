#pragma once

#include "dialogs/kit/kv_dialog.h"

#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>

class CMainFrame;
class QComboBox;
class QFileSystemModel;
class QListView;
class QTreeView;

// The patterns of a type filter entry "Name (pattern;pattern)"; a text without parentheses is itself
// the pattern list.
QStringList TypeFilterPatterns(const QString& filterText);

// Whether the Add Files browser lists a local item: never a folder (folders are chosen in the tree),
// only names matching one of the patterns ("*.*" and "*" match every name), never the version-control
// files "vssver.scc", "MSSCCPRJ.SCC", "vssver2.scc" and "bvtk.scc", and never a name the target project
// already holds (projectFiles: lower-cased names; empty when the project is not cached).
bool IsAddableFile(
    const QString& name, bool isFolder, const QStringList& patterns, const QSet<QString>& projectFiles);

// The browser's file list: the files of the selected folder that can still be added.
class CAddableFileFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetFilter(const QStringList& patterns, QSet<QString> projectFiles);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QStringList m_patterns {QStringLiteral("*.*")};
    QSet<QString> m_projectFiles;
};

// Add Files: walks the local disk in a folder tree and lists the selected folder's addable files,
// filtered by type. Add adds the selected files (list focused) or the selected folder as a new project
// (tree focused) to the target project through the progress runner, after the Add File or Add Folder
// dialog; the browser stays open until Close. Local paths are joined from the folder and the listed
// names only through the name checks, and a folder's access is probed without changing the process's
// current folder (the transfer threads share it).
class CDialogAddFiles : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 190;

    CDialogAddFiles(CMainFrame& frame, const QString& targetProject, QWidget* parent);

    // Opens the tree at the folder and selects it.
    void SelectFolder(const QString& folder);
    QString SelectedFolder() const;
    // The full local paths of the selected files, in list order; a name failing the checks is left out
    // with an error line.
    QStringList SelectedFilePaths() const;
    void SetListHasFocus(bool listHasFocus) { m_listHasFocus = listHasFocus; }
    void OnAdd();
    // Refuses the root, a too short path and a folder that cannot be entered (message box); true to go on.
    bool CheckSelectedFolder(const QString& folder);

    QTreeView* Tree() const { return m_tree; }
    QListView* Files() const { return m_files; }
    QComboBox* TypeBox() const { return m_types; }
    CAddableFileFilter& Filter() { return *m_filter; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillTypeFilter();
    void RefreshFilter();
    void ShowFolderFiles();
    void AddFiles();
    void AddFolder(const QString& folder);

    CMainFrame& m_frame;
    QString m_target;
    bool m_listHasFocus = false;
    bool m_paired = false;
    QStringList m_patternLists;
    QFileSystemModel* m_folders = nullptr;
    QFileSystemModel* m_fileModel = nullptr;
    CAddableFileFilter* m_filter = nullptr;
    QTreeView* m_tree = nullptr;
    QListView* m_files = nullptr;
    QComboBox* m_types = nullptr;
};
