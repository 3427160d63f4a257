#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "dialogs/labels/label_helper.h"
#include "foundation/shared_records.h"

#include <map>
#include <memory>

class CDirectoryCache;
class CSortListCtrl;
class CTipStatic;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

// The commands of the Label Promotion window.
namespace LabelPromotionCommand {
inline constexpr int Add = 32984;
inline constexpr int Delete = 32985;
inline constexpr int ChangeVersion = 32986;
inline constexpr int ViewFile = 32972;
inline constexpr int Refresh = 32987;
inline constexpr int Exit = 32988;
inline constexpr int Contents = 32989;
} // namespace LabelPromotionCommand

// Label Promotion: what a project label holds, as a project tree on the left and the selected project's
// labelled files on the right. In its editing form it adds the server's items to the label, removes
// projects or files from it and moves a file to another of its versions, and lets the user edit the
// label's name (the opener renames the label afterwards when the name changed); in its view-only form
// ("View Label Structure") it only views a labelled file.
//
// Every change goes to the server first; the tree and the list follow only on success. A refresh reads
// the label into a new tree and shows it only when the read succeeded, so a failed refresh leaves the
// last good contents in place. Commands are enabled by the control holding the keyboard focus (or the
// one right-clicked), worked out each time a menu opens or a key is pressed. User-interface thread.
class CDialogLabelPromotion : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 172;
    static constexpr int MaxNameLength = 255;

    // rootName: the label tree's root path (the labelled project's name).
    CDialogLabelPromotion(const QString& rootName, bool readOnly, QWidget* parent);
    ~CDialogLabelPromotion() override;

    // The label and its tree (filled by CLabelHelper::GetLabelContents); both must outlive the window.
    void SetLabel(const CLabelRecord& record, CDirectoryCache& tree);
    // The name as the user left it, whichever way the window was closed.
    QString LabelName() const { return m_labelName; }

    int exec() override;
    // 0 nowhere, 1 the tree, 2 the list.
    int FocusContext() const;
    bool IsCommandEnabled(int command, int context);
    void RunCommand(int command, int context);
    CDirectoryCache& Tree() { return *m_tree; }

protected:
    int HelpPage() const override { return m_readOnly ? 1 : 0; }
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* AddCommand(QMenu* menu, int command, const QString& text);
    void BuildMenuBar();
    void UpdateStates(int context);
    void Execute(int command);
    void OnContextMenu(int context, const QPoint& at);

    QString TreeItemPath(QTreeWidgetItem* item) const;
    void FillLabelTree();
    void AddTreeChildren(QTreeWidgetItem* parent, const QString& path);
    QTreeWidgetItem* FindTreeItem(const QString& path) const;
    void OnTreeSelectionChanged();
    void FillFileList();
    bool SelectedFile(QString& treePath, QString& serverPath, CCachedFileInfo& record);
    QString ServerPathOf(const QString& treePath) const;

    void OnAdd();
    void OnDelete();
    void DeleteProject();
    void DeleteFiles();
    void OnChangeVersion();
    void OnViewFile();
    void OnRefresh();
    void OnLabelNameChanged();
    void OnRevert();

    CTipStatic* m_projectText = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_revert = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_treeView = nullptr;
    CSortListCtrl* m_list = nullptr;
    QMenuBar* m_menuBar = nullptr;
    std::vector<QAction*> m_barActions;
    CLabelHelper m_helper;
    CDirectoryCache* m_tree = nullptr;
    std::unique_ptr<CDirectoryCache> m_refreshedTree;
    const CLabelRecord* m_record = nullptr;
    QString m_projectPath = QStringLiteral("$/");
    QString m_labelName;
    QString m_rootName;
    bool m_readOnly = false;
    int m_context = 0;
    std::map<int, bool> m_enabled;
};
