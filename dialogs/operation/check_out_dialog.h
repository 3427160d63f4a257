#pragma once

#include "commands/item_dialogs.h"
#include "dialogs/kit/kv_dialog.h"
#include "dialogs/operation/item_dialog_texts.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// Check Out: the options of a check out (comment, target, recursive, whether to get the local copy,
// an exclusive lock, what to do with a writable local file, file times) and whether the dialog shows
// without Shift. It opens with the advanced part hidden. OK stores the Shift choice in the form's
// show-dialog option and gives the values back; Cancel changes nothing. User-interface thread.
class CDialogCheckOut : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 132;
    static constexpr int MaxCommentLength = 1600;
    CDialogCheckOut(const CCheckOutDialogValues& values, CItemDialogServices services, QWidget* parent);

    CCheckOutDialogValues Values() const { return m_values; }

private:
    void OnRecursiveClicked();
    void OnAdvanced();
    void OnBrowse();
    void OnOK();

    CCheckOutDialogValues m_values;
    CItemDialogServices m_services;
    QLineEdit* m_comment = nullptr;
    QLineEdit* m_target = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_recursive = nullptr;
    QCheckBox* m_buildTree = nullptr;
    QCheckBox* m_dontGetLocalCopy = nullptr;
    QCheckBox* m_onlyWithShift = nullptr;
    QCheckBox* m_exclusive = nullptr;
    QComboBox* m_replaceWritable = nullptr;
    QComboBox* m_setFileTime = nullptr;
    QComboBox* m_endOfLine = nullptr;
    QPushButton* m_advanced = nullptr;
    bool m_expanded = false;
};
