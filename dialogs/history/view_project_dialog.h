#pragma once

#include "dialogs/history/history_window_context.h"
#include "dialogs/kit/kv_dialog.h"
#include "foundation/shared_records.h"

#include <cstdint>
#include <memory>

class CDirectoryCache;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// "View Project": a project as it stood at a version (or as of a label), its sub-projects as a tree
// and the selected one's files with the version, date and size they had then. It builds a directory
// cache of its own from the item list its opener read and never touches the session's cache; the
// private cache's root is the project's name. View, Get and Branch act on the selected file when the
// file list last had the focus, else on the selected project, through the main window's workers.
// User-interface thread only.
class CDialogViewProject : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 346;

    CDialogViewProject(const QString& projectPath, const QString& projectName, uint64_t version,
        CServerItemInfoArray items, const CHistoryWindowContext& context, QWidget* parent);
    ~CDialogViewProject() override;

    void OnView();
    void OnGet();
    void OnBranch();

    // The full server path of a project the private cache names by privatePath.
    QString FullProjectPath(const QString& privatePath) const;
    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidget* List() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FillTreeAndList();
    void AddSubProjects(QTreeWidgetItem* parent, const QString& privatePath);
    void FillFileList(const QString& privatePath);
    QString SelectedProjectPath() const;
    // The selected file's record; false when no row is selected.
    bool SelectedFile(CCachedFileInfo& file, QString& privateProject) const;
    void UpdateViewButton();

    QString m_projectPath;
    QString m_projectName;
    uint64_t m_version;
    CServerItemInfoArray m_items;
    CHistoryWindowContext m_context;
    std::unique_ptr<CDirectoryCache> m_cache;
    bool m_listHasFocus = false;
    bool m_columnsSet = false;
    QLineEdit* m_title = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTreeWidget* m_list = nullptr;
};
