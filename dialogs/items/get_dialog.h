#pragma once

#include "dialogs/items/item_options_dialog.h"

class QCheckBox;

// Get Latest Version: the options of a get (target, recursive, make writable, what to do with a
// writable local file, file times, line ends) and whether the dialog shows without Shift. It opens
// with the advanced lists hidden ("&Advanced >>" shows them once). OK stores the Shift choice in the
// show-dialog option of its form (tree for a project, list for files) and gives the values back; Cancel
// changes nothing. User-interface thread.
class CDialogGet : public CItemOptionsDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 131;
    CDialogGet(const CGetDialogValues& values, CItemDialogServices services, QWidget* parent);

    // The values after OK: the user's choices and the local target.
    CGetDialogValues Values() const { return m_values; }

private:
    void OnOK() override;

    CGetDialogValues m_values;
    QCheckBox* m_makeWritable = nullptr;
};
