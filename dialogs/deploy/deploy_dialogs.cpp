/*
 * Puts the questions of a deployment to the user through modal dialogs and hands the answers back.
 * The methods return true only when the user agreed, and the reference parameters are written only
 * then.
 */
#include "dialogs/deploy/deploy_dialogs.h"

#include "dialogs/deploy/deploy_dialog.h"
#include "dialogs/login/login_ftp_server_dialog.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "platform/app_folders.h"

CDeployDialogs::CDeployDialogs(CMainFrame& frame)
    : m_frame(frame)
{ }

bool CDeployDialogs::ChooseTargets(const CDeployTargetArray& targets, const QStringList& items,
    int& makeWritable, CDeployTargetArray& chosen, QWidget* parent)
{
    // The writable setting goes both ways: its value on entry presets the check box, and after OK
    // it holds the user's choice. Cancelling leaves it and the chosen list as they were.
    CDialogDeploy dialog(targets, items, makeWritable, m_frame.UserHive(), m_frame.Secrets(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    chosen = dialog.ChosenTargets();
    makeWritable = dialog.MakeWritable();
    return true;
}

bool CDeployDialogs::AskFtpLogin(const QString& server, CFtpLogin& login, QWidget* parent)
{
    CDialogLoginFtpServer dialog(server, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    login.anonymous = dialog.Anonymous();
    login.userName = dialog.UserName();
    login.password = dialog.Password();
    return true;
}

bool CDeployDialogs::ConfirmUnencryptedFtpLogin(const QString& server, QWidget* parent)
{
    const QString text = QStringLiteral(
        "The connection to the server is not encrypted with SSL: the FTP user name and password for %1 "
        "would travel in a form others on the network may read.\n\nSend them anyway?")
                             .arg(server);
    using namespace MessageBoxStyle;
    // The second button, No, is the default, so pressing Enter at once does not send the password.
    // Any result other than Yes counts as a refusal.
    return MessageService().ShowMessageBox(parent, QString::fromUtf8(AppIdentity::MessageCaption), text,
               YesNo | IconWarning | DefaultButton2, 0)
        == MessageBoxResult::Yes;
}
