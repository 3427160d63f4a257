#pragma once

#include "dialogs/items/item_options_dialog.h"

class QCheckBox;
class QLineEdit;

// Check Out: the options of a check out (comment, target, recursive, whether to get the local copy,
// an exclusive lock, what to do with a writable local file, file times) and whether the dialog shows
// without Shift. It opens with the advanced part hidden. OK stores the Shift choice in the form's
// show-dialog option and gives the values back; Cancel changes nothing. User-interface thread.
class CDialogCheckOut : public CItemOptionsDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 132;
    static constexpr int MaxCommentLength = 1600;
    CDialogCheckOut(const CCheckOutDialogValues& values, CItemDialogServices services, QWidget* parent);

    CCheckOutDialogValues Values() const { return m_values; }

private:
    void OnOK() override;

    CCheckOutDialogValues m_values;
    QLineEdit* m_comment = nullptr;
    QCheckBox* m_dontGetLocalCopy = nullptr;
    QCheckBox* m_exclusive = nullptr;
};
