#pragma once

#include "dialogs/kit/kv_dialog.h"

class QLineEdit;

// New Name: asks for the name of a shared or branched project, proposing the source's last name;
// OK checks the trimmed name with the project name check and stays open with its message when
// refused. OK is enabled only while the name is not empty.
class CDialogNewName : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 425;

    CDialogNewName(const QString& sourcePath, QWidget* parent);
    // The accepted name, trimmed.
    QString Name() const;

private:
    void OnOk();

    QLineEdit* m_name = nullptr;
};
