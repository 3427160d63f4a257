#pragma once

#include "dialogs/kit/kv_dialog.h"

#include <functional>

class QLineEdit;
class QPushButton;

// Rename: asks for the new name of a file or of the current project; OK hands the trimmed name to
// the rename action and closes only when the action reports success. OK is enabled only while the
// name is not blank.
class CDialogRename : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 155;

    CDialogRename(const QString& name, std::function<bool(const QString&)> rename, QWidget* parent);

private:
    void OnOk();

    std::function<bool(const QString&)> m_rename;
    QLineEdit* m_name = nullptr;
};
