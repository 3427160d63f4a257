#pragma once

#include "commands/item_dialogs.h"
#include "dialogs/kit/kv_dialog.h"
#include "dialogs/operation/item_dialog_texts.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// Get Latest Version: the options of a get (target, recursive, make writable, what to do with a
// writable local file, file times, line ends) and whether the dialog shows without Shift. It opens
// with the advanced lists hidden ("&Advanced >>" shows them once). OK stores the Shift choice in the
// show-dialog option of its form (tree for a project, list for files) and gives the values back; Cancel
// changes nothing. User-interface thread.
class CDialogGet : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 131;
    CDialogGet(const CGetDialogValues& values, CItemDialogServices services, QWidget* parent);

    // The values after OK: the user's choices and the local target.
    CGetDialogValues Values() const { return m_values; }

private:
    void OnRecursiveClicked();
    void OnAdvanced();
    void OnBrowse();
    void OnOK();

    CGetDialogValues m_values;
    CItemDialogServices m_services;
    QLineEdit* m_target = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_recursive = nullptr;
    QCheckBox* m_buildTree = nullptr;
    QCheckBox* m_makeWritable = nullptr;
    QCheckBox* m_onlyWithShift = nullptr;
    QComboBox* m_replaceWritable = nullptr;
    QComboBox* m_setFileTime = nullptr;
    QComboBox* m_endOfLine = nullptr;
    QPushButton* m_advanced = nullptr;
    bool m_expanded = false;
};
