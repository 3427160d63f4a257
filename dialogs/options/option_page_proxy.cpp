/*
 * Lets the user edit one proxy setting while remembering what was entered for the other proxy
 * types. The controls and m_values describe the selected type, and m_entries keeps a copy per type
 * that outlives a switch. An edit travels from the controls through ReadControls into m_values and
 * on into the entry; a type change goes the other way, from the entry into m_values and out
 * through WriteControls. A password may arrive later through PasswordArrived, where passwordTyped
 * decides whether it is still taken.
 */
#include "dialogs/options/option_page_proxy.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

COptionPageProxy::COptionPageProxy(COptionProxyValues& values, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("Proxy"), parent)
    , m_values(values)
{
    Add<QLabel>(0, 7, 9, 60, 8, QStringLiteral("&Proxy type:"));
    m_type = Add<QComboBox>(1104, 70, 7, 100, 13);
    m_type->addItems({"None", "Socks4", "Socks5", "Http"});
    m_labels[0] = Add<QLabel>(1178, 7, 29, 60, 8, QStringLiteral("&Server name:"));
    m_server = Add<QLineEdit>(1011, 70, 27, 170, 13);
    m_labels[1] = Add<QLabel>(1179, 7, 47, 60, 8, QStringLiteral("Por&t:"));
    m_port = Add<QLineEdit>(1101, 70, 45, 60, 13);
    m_labels[2] = Add<QLabel>(1180, 7, 65, 60, 8, QStringLiteral("User &name:"));
    m_user = Add<QLineEdit>(1102, 70, 63, 170, 13);
    m_labels[3] = Add<QLabel>(1181, 7, 83, 60, 8, QStringLiteral("Pass&word:"));
    m_password = Add<QLineEdit>(1103, 70, 81, 170, 13);
    m_password->setEchoMode(QLineEdit::Password);

    // Only types 1 to 3 have an entry: Http, index 3, uses m_entries[2]. A password already known
    // is marked as typed, so a late answer can't replace it.
    if (m_values.type > 0 && m_values.type <= 3) {
        Entry& entry = m_entries[static_cast<size_t>(m_values.type - 1)];
        entry = {m_values.server, m_values.port, m_values.user, m_values.password, m_values.passwordKnown};
    }
    m_type->setCurrentIndex(m_values.type);
    WriteControls();
    EnableFields();
    // Connected after the first fill; otherwise setting the index above could run OnTypeChange
    // before the edits hold their text.
    connect(m_type, &QComboBox::currentIndexChanged, this, &COptionPageProxy::OnTypeChange);
    for (QLineEdit* edit : {m_server, m_port, m_user, m_password})
        connect(edit, &QLineEdit::textEdited, this, &COptionPageProxy::OnFieldEdited);
}

void COptionPageProxy::WriteControls()
{
    // Without the blocker a changed index would call OnTypeChange from inside this method.
    const QSignalBlocker blocker(m_type);
    m_type->setCurrentIndex(m_values.type);
    // setText doesn't raise textEdited, so filling the edits never comes back through
    // OnFieldEdited.
    m_server->setText(m_values.server);
    m_port->setText(m_values.port);
    m_user->setText(m_values.user);
    m_password->setText(m_values.password);
}

void COptionPageProxy::ReadControls()
{
    // The index is -1 when nothing is selected; that counts as None.
    m_values.type = std::max(0, m_type->currentIndex());
    m_values.server = m_server->text();
    m_values.port = m_port->text();
    m_values.user = m_user->text();
    m_values.password = m_password->text();
}

void COptionPageProxy::EnableFields()
{
    const int type = m_type->currentIndex();
    const bool address = type > 0;
    const bool credentials = type >= 2;
    m_labels[0]->setEnabled(address);
    m_labels[1]->setEnabled(address);
    m_server->setEnabled(address);
    m_port->setEnabled(address);
    m_labels[2]->setEnabled(credentials);
    m_labels[3]->setEnabled(credentials);
    m_user->setEnabled(credentials);
    m_password->setEnabled(credentials);
}

void COptionPageProxy::OnTypeChange()
{
    // The combo box has already moved on, but the edits still show the previous type's text.
    const QString server = m_server->text();
    const QString port = m_port->text();
    const QString user = m_user->text();
    const QString password = m_password->text();
    m_values.type = std::max(0, m_type->currentIndex());
    EnableFields();
    // None empties only the shown values. The entries stay, so a later switch back brings them up
    // again.
    if (m_values.type == 0) {
        m_values.server.clear();
        m_values.port.clear();
        m_values.user.clear();
        m_values.password.clear();
        WriteControls();
        return;
    }
    // A type the user has not filled yet starts from what the fields show; one filled before shows
    // its own values again.
    Entry& entry = m_entries[static_cast<size_t>(m_values.type - 1)];
    // Decided field by field: an entry with a port but no server keeps its port and takes the
    // shown server.
    auto take = [](QString& kept, const QString& shown) {
        if (kept.isEmpty())
            kept = shown;
    };
    take(entry.server, server);
    take(entry.port, port);
    take(entry.user, user);
    take(entry.password, password);
    m_values.server = entry.server;
    m_values.port = entry.port;
    m_values.user = entry.user;
    m_values.password = entry.password;
    WriteControls();
}

void COptionPageProxy::OnFieldEdited()
{
    ReadControls();
    if (m_values.type <= 0 || m_values.type > 3)
        return;
    Entry& entry = m_entries[static_cast<size_t>(m_values.type - 1)];
    // Must be compared before the entry is overwritten below. Editing only the port leaves
    // passwordTyped as it was.
    if (entry.password != m_values.password) {
        entry.passwordTyped = true;
        m_values.passwordKnown = true;
    }
    entry = {m_values.server, m_values.port, m_values.user, m_values.password, entry.passwordTyped};
}

void COptionPageProxy::PasswordArrived(int type, const QString& password)
{
    if (type <= 0 || type > 3)
        return;
    Entry& entry = m_entries[static_cast<size_t>(type - 1)];
    if (entry.passwordTyped)
        return;
    // The entry is filled even while another type is shown, ready for a switch to it.
    entry.password = password;
    if (m_values.type == type && !m_values.passwordKnown) {
        m_values.password = password;
        m_password->setText(password);
    }
    m_values.passwordKnown = true;
}
