#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "foundation/shared_records.h"

class CTipStatic;
class QLineEdit;

// Label Rename: renames one label of the Show Labels window's list. OK is enabled only for a trimmed
// name that is not empty and differs from the old one other than in case; a label of that name already
// applied at the shown item is refused with a message. The rename runs through a label helper; only
// after it succeeded does the opener's record take the new name and the dialog end with OK. Opened
// without a valid label it ends at once as cancelled. User-interface thread.
class CDialogLabelRename : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 286;
    static constexpr int MaxNameLength = 255;

    explicit CDialogLabelRename(QWidget* parent);

    // Stores nothing when index is outside the list.
    void SetLabel(CLabelRecordArray& labels, int index, const QString& itemPath);

    int exec() override;

private:
    void OnNewNameChanged();
    void OnOK();

    CTipStatic* m_oldName = nullptr;
    QLineEdit* m_newName = nullptr;
    QPushButton* m_ok = nullptr;
    CLabelRecordArray* m_labels = nullptr;
    int m_index = -1;
    QString m_itemPath;
};
