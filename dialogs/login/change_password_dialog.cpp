/*
 * Lays out three masked password fields and three buttons, then runs a click on OK through a chain
 * of checks in OnOK. Each check that fails returns early and leaves the dialog open, so the server
 * call, the frame's password and the stored password are reached only in that order and only after
 * the step before succeeded. RememberNewPassword does the last step, just before the dialog
 * accepts.
 */
#include "dialogs/login/change_password_dialog.h"

#include "dialogs/login/keyring_notice.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "platform/app_folders.h"
#include "workspace/client_registry_settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogChangePassword::CDialogChangePassword(CMainFrame& frame, QWidget* parent)
    : CKVDialog(TemplateId, QSize(187, 65), parent)
    , m_frame(frame)
{
    setWindowTitle(QStringLiteral("Change Password"));
    // The label sits one dialog unit below its edit's top so that the two texts line up, and the
    // buddy link lets the label's Alt key move the focus to the edit.
    auto makeEdit = [this](int id, const QString& label, int labelWidth, int y) {
        auto* text = Add<QLabel>(0, 7, y + 1, labelWidth, 8, label);
        auto* edit = Add<QLineEdit>(id, 38, y, 92, 13);
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(MaxPasswordLength);
        text->setBuddy(edit);
        return edit;
    };
    m_old = makeEdit(1010, QStringLiteral("&Old:"), 28, 7);
    m_new = makeEdit(1011, QStringLiteral("&New:"), 28, 26);
    m_verify = makeEdit(1101, QStringLiteral("&Verify:"), 30, 45);
    auto* ok = MakeButton(1273, QStringLiteral("OK"), true);
    auto* close = MakeButton(1274, QStringLiteral("Close"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 135, 7, 45, 14);
    Place(close, 135, 25, 45, 14);
    Place(help, 135, 43, 45, 14);
    connect(ok, &QPushButton::clicked, this, &CDialogChangePassword::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogChangePassword::RequestHelp);
}

void CDialogChangePassword::OnOK()
{
    if (m_old->text() != m_frame.GetPassword()) {
        ShowMessage(QStringLiteral("Invalid old password"), MessageBoxStyle::IconError);
        m_old->clear();
        m_new->clear();
        m_verify->clear();
        return;
    }
    if (m_new->text() != m_verify->text()) {
        ShowMessage(QStringLiteral("The passwords don't match."), MessageBoxStyle::IconError);
        m_new->clear();
        m_verify->clear();
        return;
    }
    const QString password = m_new->text();
    // An empty password is allowed, but only after OK on this warning; any other answer returns
    // before the server is called.
    if (password.isEmpty()) {
        const QString warning
            = QStringLiteral("WARNING: If you do not use a password, others will be able to "
                             "log into this %1 with this account.\nProceed with no password?")
                  .arg(QString::fromLatin1(AppIdentity::MessageCaption));
        if (ShowMessage(warning, MessageBoxStyle::OkCancel | MessageBoxStyle::IconWarning)
            != MessageBoxResult::Ok)
            return;
    }
    int cancelled = 0;
    QString message;
    const int result = m_frame.GetProgressRunner().ChangePassword(password, cancelled, message);
    // On failure or cancel the frame and the stored settings keep the old password, and the typed
    // fields stay for another try.
    if (!OperationSucceeded(result, cancelled))
        return;
    // The frame must hold the new password from here on, because the next change compares its
    // old-password field with it.
    m_frame.SetPassword(password);
    RememberNewPassword(password);
    accept();
}

void CDialogChangePassword::RememberNewPassword(const QString& password)
{
    CClientRegistrySettings settings(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    settings.LoadSettings(status);
    if (settings.m_rememberPassword != 1)
        return;
    // The account is named before the password is handed over, so that it is kept for this server,
    // port and user.
    settings.SetPasswordAccount(m_frame.GetServerName(), m_frame.GetPortText(), m_frame.GetUserName());
    settings.SetPassword(password);
    settings.SaveSettings(status);
    ReportKeyringProblem(m_frame, settings.GetKeyringMessage());
}
