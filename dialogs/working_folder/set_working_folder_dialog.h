#pragma once

#include "dialogs/kit/kv_dialog.h"

class CMainFrame;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QTreeView;

// Set Working Folder: maps one server project to a local folder, changes the mapping or removes it
// (an empty name). The user picks a folder in the tree of the local file system or types a path,
// absolute or relative to the folder selected in the tree; a missing folder is created on request.
// OK stores the mapping in the session's directory cache under its lock; when the lock or the save
// fails, the dialog stays open with the error and the project keeps the mapping it had. After a change the
// frame announces it (CMainFrame::WorkingFolderChanged) so that the tree recolours the project's node,
// found by its path, and the file list reloads.
//
// User-interface thread only, while no operation runs (it reads and writes the session's cache).
class CDialogSetWorkingFolder : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 157;

    CDialogSetWorkingFolder(CMainFrame& frame, const QString& projectPath, QWidget* parent);

    // The folder shown as selected in the tree (full path).
    QString FolderText() const { return m_folderText; }

private:
    void Initialise();
    void SelectFolderInTree(const QString& folder);
    void OnFolderSelected();
    void OnNewFolder();
    void ValidateWorkingFolder();
    // Checks and normalises the typed path; false after telling the user why not.
    bool CheckPath(QString& path);
    bool StoreMapping(const QString& path);
    void ShowTexts();

    CMainFrame& m_frame;
    QString m_projectPath;
    QString m_folderText;
    QString m_nameText;
    QLineEdit* m_nameEdit = nullptr;
    QLabel* m_folderLabel = nullptr;
    QTreeView* m_tree = nullptr;
    QFileSystemModel* m_model = nullptr;
    bool m_initialising = true;
};
