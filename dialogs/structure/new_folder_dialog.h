#pragma once

#include "dialogs/kit/kv_dialog.h"

class QLineEdit;

// New Folder: asks for the name of a folder to create; OK is enabled only while the name is not blank.
class CDialogNewFolder : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 243;

    explicit CDialogNewFolder(QWidget* parent);
    QString FolderName() const;

private:
    QLineEdit* m_name = nullptr;
};
