#pragma once

#include "dialogs/history/history_query.h"
#include "dialogs/history/history_window_context.h"
#include "dialogs/kit/kv_dialog.h"
#include "foundation/shared_records.h"

#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;

// The History Explorer: a modeless top-level window that lists the entries of one history query (a
// file's history, a project's history by item or by version) and acts on the selected versions. Each
// window keeps its query and runs it again on Refresh. Windows are made through Open and belong to the
// class-wide list: Close, the close box, Escape and Enter hide a window and mark it closed; the next
// window that opens deletes the closed ones, and CloseAll (the main window's close) deletes them all.
// A window opens with its first row selected, so that its commands are ready at once.
//
// Server work goes through the context's requests (one progress-runner operation each); a failed
// request leaves the list as it was and shows nothing of its own. Server texts are shown as plain text.
// User-interface thread only.
class CDialogHistory : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 261;

    CDialogHistory(
        CHistoryEntryArray entries, CHistoryExplorerQuery query, const CHistoryWindowContext& context);
    ~CDialogHistory() override;

    // Builds a window on the entries, enters it into the list, shows it and brings it to the top.
    static CDialogHistory& Open(CHistoryEntryArray entries, CHistoryExplorerQuery query,
        const CHistoryWindowContext& context, bool includeInheritedLabels);
    static void CloseAll();
    static std::vector<CDialogHistory*> OpenWindows();

    // Read only when the list is filled: set before the window opens.
    void SetIncludeInheritedLabels(bool include) { m_includeInheritedLabels = include; }

    bool Requery();
    void FillList();
    void UpdateButtons();
    CHistoryEntryArray GetSelectedEntries() const;

    const CHistoryEntryArray& Entries() const { return m_entries; }
    const CHistoryExplorerQuery& Query() const { return m_query; }
    QString ItemCountText() const;
    QTreeWidget* List() const { return m_list; }

    // The buttons' commands.
    void OnView();
    void OnDetails();
    void OnGet();
    void OnDiff();
    void OnLabel();
    void OnBranch();
    void OnPin();
    void OnRollback();
    void OnAnnotate();
    void OnExport();
    void OnRefresh();
    void OnCloseButton();

    // The name shown for an entry (file: its last component; project: from the project's own name on).
    static QString DisplayName(const CHistoryEntry& entry, bool fileHistory, const QString& itemPath);
    // The entry's image: 0 project, 1 file, 2 pinned file, 3 project label, 4 file label.
    static int EntryImage(const CHistoryEntry& entry);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildControls();
    void SetupColumns();
    void SelectFirstRow();
    void SetItemCountText();
    void UpdatePinButton(const CHistoryEntry& entry);
    void RefillAfterRequery();
    bool PinEntry(const CHistoryEntry& entry);
    bool UnpinEntry(const CHistoryEntry& entry);
    bool PinLabelEntry(const CHistoryEntry& entry);
    bool UnpinLabelEntry(const CHistoryEntry& entry);
    // After a pin or unpin: follows the item when it moved and reloads the file list when the file
    // lies directly in the project it shows.
    void AfterPinChange(uint64_t itemId, const QString& pathById, const QString& newPath, bool byLabel);
    void CompareProjectVersions(const CHistoryEntryArray& selected);
    void ViewProjectLabel(const CHistoryEntry& entry);
    QPushButton* Button(int id) const;
    // Whether every entry is of a version the server still holds under its number (View, Get and
    // Diff act on none that a later roll back took away).
    bool AllStillHeld(const CHistoryEntryArray& selected) const;

    CHistoryEntryArray m_entries;
    CHistoryExplorerQuery m_query;
    CHistoryWindowContext m_context;
    bool m_includeInheritedLabels = true;
    QLineEdit* m_countEdit = nullptr;
    QTreeWidget* m_list = nullptr;
    std::vector<QPushButton*> m_buttons;
};
