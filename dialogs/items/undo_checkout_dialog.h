#pragma once

#include "commands/item_dialogs.h"
#include "dialogs/items/item_dialog_texts.h"
#include "dialogs/kit/kv_dialog.h"

class QCheckBox;
class QComboBox;

// Undo Check Out: what becomes of the local copy (Leave, Replace, Delete), recursive for a project,
// and whether the dialog shows without Shift. OK stores the Shift choice in the form's show-dialog
// option and gives the values back; Cancel changes nothing. User-interface thread.
class CDialogUndoCheckout : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 134;
    CDialogUndoCheckout(
        const CUndoCheckOutDialogValues& values, CItemDialogServices services, QWidget* parent);

    CUndoCheckOutDialogValues Values() const { return m_values; }

private:
    void OnRecursiveClicked();
    void OnOK();

    CUndoCheckOutDialogValues m_values;
    CItemDialogServices m_services;
    QCheckBox* m_recursive = nullptr;
    QCheckBox* m_override = nullptr;
    QComboBox* m_localCopy = nullptr;
    QCheckBox* m_onlyWithShift = nullptr;
};
