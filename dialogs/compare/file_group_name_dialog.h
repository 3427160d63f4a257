#pragma once

#include "dialogs/kit/kv_dialog.h"

class QLineEdit;
class QPushButton;

// Asks for the name of a new file group ("Add File Group": letters, digits and spaces) or of a file
// type ("Add File Type": letters and digits). OK is enabled while the name is not empty.
class CFileGroupNameDialog : public CKVDialog
{
    Q_OBJECT
public:
    enum class Mode { Group, Type };
    static constexpr int TemplateId = 278;
    CFileGroupNameDialog(Mode mode, QWidget* parent);

    QString Name() const;

private:
    QLineEdit* m_name = nullptr;
    QPushButton* m_ok = nullptr;
};
