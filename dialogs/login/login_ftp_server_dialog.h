#pragma once

#include "dialogs/kit/kv_dialog.h"

class QCheckBox;
class QLineEdit;

// Login FTP Server: asks the login of one FTP deploy location. Anonymous disables the user name and
// password edits; OK with Anonymous checked hands back an empty user name and password. The password
// edit never shows what is typed. User-interface thread, modal.
class CDialogLoginFtpServer : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 478;

    CDialogLoginFtpServer(const QString& server, QWidget* parent);

    int Anonymous() const { return m_anonymous; }
    QString UserName() const { return m_userName; }
    QString Password() const { return m_password; }

private:
    void OnAnonymous();
    void OnOk();

    int m_anonymous = 0;
    QString m_userName;
    QString m_password;
    QCheckBox* m_anonymousBox = nullptr;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
};
