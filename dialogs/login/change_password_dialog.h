#pragma once

#include "dialogs/kit/kv_dialog.h"

class CMainFrame;
class QLineEdit;

// Change Password: checks the old password against the frame's (locally: a wrong one never reaches the
// server), sends the new one through the progress runner and, when the server accepted it, makes it the
// frame's password, and the remembered one too while "Remember Password" is set. Ends with OK only
// after the server accepted the change.
class CDialogChangePassword : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 171;
    static constexpr int MaxPasswordLength = 32;

    CDialogChangePassword(CMainFrame& frame, QWidget* parent);

private:
    void OnOK();
    void RememberNewPassword(const QString& password);

    CMainFrame& m_frame;
    QLineEdit* m_old = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_verify = nullptr;
};
