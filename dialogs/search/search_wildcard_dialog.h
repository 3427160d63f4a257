#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "dialogs/search/search_walk.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

// Search for Wildcard: the pattern, whether to refresh the file lists first, where to search, and the
// check-in date and size filters. The caller fills it from its remembered settings and reads them back
// after OK; OK refuses a days field that is not an integer or a size that is not a number, keeping the
// dialog open on that field. Only the fields of the chosen filter modes can be edited.
// User-interface thread.
class CDialogWildcardSearch : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 502;

    CDialogWildcardSearch(const CWildcardSearchSettings& settings, QWidget* parent);

    // The values as entered (valid after OK).
    CWildcardSearchSettings Settings() const { return m_settings; }

private:
    void UpdateControls();
    // Reads the controls; false, with a message and the focus on the field, when a number is bad.
    bool ReadControls();
    void OnOK();

    CWildcardSearchSettings m_settings;
    QLineEdit* m_pattern = nullptr;
    QCheckBox* m_refresh = nullptr;
    QButtonGroup* m_area = nullptr;
    QButtonGroup* m_date = nullptr;
    QButtonGroup* m_size = nullptr;
    QLineEdit* m_days = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLineEdit* m_lessThan = nullptr;
    QComboBox* m_lessThanUnit = nullptr;
    QLineEdit* m_above = nullptr;
    QComboBox* m_aboveUnit = nullptr;
};
