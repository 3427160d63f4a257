/*
 * Builds the form in the constructor and copies the entered login into the members only when OK is
 * pressed, so after Close the getters still return their initial values. The server edit is
 * read-only and just names the location the login is for.
 */
#include "dialogs/login/login_ftp_server_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogLoginFtpServer::CDialogLoginFtpServer(const QString& server, QWidget* parent)
    : CKVDialog(TemplateId, QSize(282, 84), parent)
{
    setWindowTitle(QStringLiteral("Login FTP Server"));
    Add<QLabel>(0, 7, 9, 50, 8, QStringLiteral("FTP Server:"));
    auto* serverEdit = Add<QLineEdit>(1476, 60, 7, 160, 13);
    serverEdit->setText(server);
    serverEdit->setReadOnly(true);
    m_anonymousBox = Add<QCheckBox>(1477, 60, 25, 100, 10, QStringLiteral("A&nonymous"));
    auto* userLabel = Add<QLabel>(0, 7, 43, 50, 8, QStringLiteral("&Username:"));
    m_userEdit = Add<QLineEdit>(1478, 60, 41, 160, 13);
    userLabel->setBuddy(m_userEdit);
    auto* passwordLabel = Add<QLabel>(0, 7, 61, 50, 8, QStringLiteral("&Password:"));
    m_passwordEdit = Add<QLineEdit>(1479, 60, 59, 160, 13);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(m_passwordEdit);
    auto* ok = MakeButton(1, QStringLiteral("OK"), true);
    auto* close = MakeButton(2, QStringLiteral("Close"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 225, 7, 50, 14);
    Place(close, 225, 24, 50, 14);
    Place(help, 225, 41, 50, 14);
    // The clicked signal is not sent by setChecked, so code that checks the box itself must also
    // call OnAnonymous to bring the edits in line.
    connect(m_anonymousBox, &QCheckBox::clicked, this, &CDialogLoginFtpServer::OnAnonymous);
    connect(ok, &QPushButton::clicked, this, &CDialogLoginFtpServer::OnOk);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogLoginFtpServer::RequestHelp);
}

// Disabling the edits keeps their text, so unchecking the box brings back what was typed.
void CDialogLoginFtpServer::OnAnonymous()
{
    const bool named = !m_anonymousBox->isChecked();
    m_userEdit->setEnabled(named);
    m_passwordEdit->setEnabled(named);
}

void CDialogLoginFtpServer::OnOk()
{
    m_anonymous = m_anonymousBox->isChecked() ? 1 : 0;
    // The disabled edits may still hold a login typed before Anonymous was checked, so the flag
    // decides here and that text is not handed back.
    m_userName = m_anonymous != 0 ? QString() : m_userEdit->text();
    m_password = m_anonymous != 0 ? QString() : m_passwordEdit->text();
    accept();
}
