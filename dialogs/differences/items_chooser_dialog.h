#pragma once

#include "dialogs/kit/kv_dialog.h"

class CDirectoryCache;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

// Items in Repository: picks a server project or file from the session's project tree. The tree opens
// at the main window's current project; a project's items are read from the server (through the
// runner) the first time it is shown and not yet read. In project mode OK takes the selected project
// while the tree has the focus; in file mode it takes the one selected file. User-interface thread.
class CDialogRepositoryItems : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 285;

    // fileMode: a file is to be chosen (else a project).
    CDialogRepositoryItems(bool fileMode, QWidget* parent);

    // The full server path chosen; empty until OK.
    const QString& ChosenPath() const { return m_chosen; }
    // The server path of a tree item: the texts from the root down joined with '/' under "$/".
    static QString TreeItemPath(const QTreeWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDirectoryCache* Cache() const;
    void FillTree(const QString& currentProject);
    void AddChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* FindItem(const QString& path);
    void OnTreeSelectionChanged();
    // Reads the project's items from the server once; false when that failed.
    bool EnsureItemsRead(const QString& projectPath);
    void FillFileList(const QString& projectPath);
    void UpdateOkForList();
    void OnOK();

    bool m_fileMode = false;
    QString m_chosen;
    QLineEdit* m_projectPath = nullptr;
    QTreeWidget* m_tree = nullptr;
    QListWidget* m_files = nullptr;
    QPushButton* m_ok = nullptr;
};
