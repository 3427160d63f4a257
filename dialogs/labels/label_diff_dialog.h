#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "foundation/shared_records.h"

class CTipStatic;
class QTreeWidget;

// Diff Against Item's Label: lists an item's labels (its own and those inherited from projects above)
// and hands back the name of the one the user picks. OK is enabled only while exactly one row is
// selected, and the result is that row's label. It never changes the records. User-interface thread.
class CDialogDiffAgainstLabel : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 347;

    CDialogDiffAgainstLabel(const QString& itemPath, const CLabelRecordArray& labels, QWidget* parent);

    // The chosen label's name; empty until OK.
    const QString& LabelName() const { return m_labelName; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList();
    void SizeColumns();
    void OnSelectionChanged();
    void OnOK();

    CTipStatic* m_path = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QString m_itemPath;
    CLabelRecordArray m_labels;
    QString m_labelName;
};
