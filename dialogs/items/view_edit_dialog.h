#pragma once

#include "commands/structure_dialogs.h"
#include "dialogs/kit/kv_dialog.h"

class CRegistryStore;
class IFileDialogs;
class CSecretStore;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// View or Edit: whether to view the server's copy or check the file out and edit it, and with which
// program (Browse picks one through the file dialogs). OK stores "Command On List Edit And View" from the
// Shift box. The window shows the icon of the action offered first.
class CDialogViewEditFile : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 201;

    CDialogViewEditFile(const CViewEditChoice& choice, CRegistryStore* hive, CSecretStore* secrets,
        IFileDialogs* fileDialogs, QWidget* parent);
    // The choice as opened, with the user's answers.
    CViewEditChoice Choice() const;

protected:
    int HelpPage() const override { return m_choice.viewByDefault ? 1 : 2; }

private:
    void OnProgramChoice();
    void OnBrowse();
    void OnOk();

    CViewEditChoice m_choice;
    CRegistryStore* m_hive;
    CSecretStore* m_secrets;
    IFileDialogs* m_fileDialogs;
    QRadioButton* m_view = nullptr;
    QRadioButton* m_edit = nullptr;
    QRadioButton* m_default = nullptr;
    QRadioButton* m_application = nullptr;
    QLineEdit* m_program = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_arguments = nullptr;
    QCheckBox* m_onlyWithShift = nullptr;
};
