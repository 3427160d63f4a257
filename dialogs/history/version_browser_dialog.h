#pragma once

#include "dialogs/history/history_window_context.h"
#include "dialogs/kit/kv_dialog.h"
#include "foundation/shared_records.h"

class QTreeWidget;

// "Select Version": the history entries of one file or project, from which the user picks a version
// (OK hands back its number as text). From the list the user can also view a version and open the
// details of its change set; a saved comment reads the history again. A file's list shows only the
// entries that made a version (add, check in, rename, rollback). Modal. User-interface thread only.
class CDialogBrowseVersion : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 505;

    CDialogBrowseVersion(CHistoryEntryArray entries, int fileMode, const QString& itemPath, uint64_t itemId,
        const CHistoryWindowContext& context, QWidget* parent);

    QString VersionText() const { return m_versionText; }
    QTreeWidget* List() const { return m_list; }

    void OnOK();
    void OnView();
    void OnDetails();
    bool Requery();

private:
    void FillList();
    void UpdateButtons();
    CHistoryEntryArray GetSelectedEntries() const;

    CHistoryEntryArray m_entries;
    int m_fileMode;
    QString m_itemPath;
    uint64_t m_itemId;
    CHistoryWindowContext m_context;
    QString m_versionText;
    QTreeWidget* m_list = nullptr;
};
