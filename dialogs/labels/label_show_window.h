#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "dialogs/labels/label_helper.h"
#include "foundation/shared_records.h"

#include <QPointer>

#include <map>
#include <vector>

class CDialogLabelsPage;
class CDialogRecursiveLabelsPage;
class CPageTabCtrl;
class CTipStatic;
class QAction;
class QMenu;
class QMenuBar;

// The commands of the Show Labels window's menu bar and context menu.
namespace ShowLabelsCommand {
inline constexpr int Diff = 32971;
inline constexpr int View = 32972;
inline constexpr int Get = 32973;
inline constexpr int Branch = 32974;
inline constexpr int Pin = 32975;
inline constexpr int Unpin = 32976;
inline constexpr int Delete = 32978;
inline constexpr int Promotion = 32979;
inline constexpr int Rename = 32980;
inline constexpr int Exit = 32981;
inline constexpr int Refresh = 32982;
inline constexpr int Contents = 32983;
} // namespace ShowLabelsCommand

// Show Labels: the modeless window listing the labels of one item on two pages ("Labels" and
// "Recursive Labels") and running the label commands on the selected labels through its label helper:
// compare, view, get, branch, pin, unpin, rename, delete and label promotion.
//
// The first page shows the records the opener read; a page whose list is stale is read again when it is
// shown. Which commands are enabled is worked out from the selection of the page shown (menu bar and
// keys, wherever the focus is in the window) or of the page that asked for the context menu, each time
// a menu opens or a key is pressed, so a command never acts on a selection from before a reload. The
// window opens with the focus in the first page's list.
//
// Closing only hides the window; the next window to open deletes the hidden ones, and CloseAll (which
// the main window calls when it closes) closes and deletes them all. User-interface thread only.
class CDialogShowLabels : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 274;

    CDialogShowLabels(
        const QString& itemPath, uint64_t itemId, const CLabelRecordArray& labels, QWidget* parent = nullptr);
    ~CDialogShowLabels() override;

    static void CloseAll();
    static size_t WindowCount() { return OpenWindows().size(); }

    // Enabled state of a command for the given source page (1 Labels, 2 Recursive Labels, 0 none),
    // worked out anew from that page's selection.
    bool IsCommandEnabled(int command, int sourcePage);
    // Runs a command the way the menu bar does: with the states of the page shown.
    void RunCommand(int command, int sourcePage);
    int CurrentTab() const { return m_currentTab; }
    CDialogLabelsPage* LabelsPage() const { return m_labelsPage; }
    CDialogRecursiveLabelsPage* RecursiveLabelsPage() const { return m_recursivePage; }
    const QString& RequestPath() const { return m_requestPath; }
    // The page shown, whose selection the menu bar and the keys act on: 1 Labels, 2 Recursive Labels.
    int ShownPage() const;

protected:
    int HelpPage() const override { return 0; }
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static std::map<CDialogShowLabels*, char>& OpenWindows();
    static void PurgeClosedWindows();

    void BuildMenuBar();
    QMenu* BuildContextMenu();
    QAction* AddCommand(QMenu* menu, int command, const QString& text);
    void UpdateCommandStates(int sourcePage);
    void ApplyStates(QMenu* menu);
    void ShowPage(int tab);
    void Reload();
    void OnSwitchesChanged();
    void OnContextMenu(int templateId);
    void Execute(int command);

    bool OneSelected() const;
    const CLabelRecord& Selected(size_t i) const;
    QString LabelledPath(const CLabelRecord& record) const;
    // The file path a file command works on, split into project and name; false when it has no '/'.
    bool SplitFilePath(const CLabelRecord& record, QString& projectPath, QString& fileName) const;
    bool ReadLabelTree(const QString& path, const CLabelRecord& record, CDirectoryCache& tree);

    void OnDiff();
    void OnView();
    void OnGet();
    void OnBranch();
    void OnPin();
    void OnUnpin();
    void OnDelete();
    void OnPromotion();
    void OnRename();
    void OnContents();

    CTipStatic* m_path = nullptr;
    CPageTabCtrl* m_tabs = nullptr;
    QMenuBar* m_menuBar = nullptr;
    CDialogLabelsPage* m_labelsPage = nullptr;
    CDialogRecursiveLabelsPage* m_recursivePage = nullptr;
    CLabelHelper m_helper;
    QString m_itemPath;
    QString m_requestPath;
    uint64_t m_itemId = 0;
    CLabelRecordArray m_labels;
    CLabelRecordArray m_recursiveLabels;
    CLabelRecordArray* m_current = &m_labels;
    std::vector<int> m_selection;
    bool m_labelsLoaded = false;
    bool m_recursiveLoaded = false;
    int m_currentTab = 0;
    int m_sourcePage = 0;
    std::map<int, bool> m_enabled;
    std::vector<QAction*> m_barActions;
};

// The Show Labels command's entry: reads the item's labels through the runner and, when that
// succeeded, opens a new Show Labels window on them (shown and raised); null when the read failed.
CDialogShowLabels* OpenShowLabels(const QString& itemPath, uint64_t itemId);
