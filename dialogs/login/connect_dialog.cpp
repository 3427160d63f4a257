/*
 * Collects server, login and proxy data, connects through the frame's progress runner and then
 * logs in, staying open until the login succeeds or the user closes it. Values live twice, in the
 * controls and in the members: ReadControls copies one way, WriteControls the other, and whoever
 * changes one side must call the matching copy before the other side is used. While m_syncing is
 * set, the change handlers know that the code, not the user, is changing fields. Remembered
 * passwords arrive asynchronously and are matched against the account on display before they are
 * used. OnConnect drives ConnectToServer and LogIn, which write proxy, recent logins and password
 * to the settings only after their step succeeded.
 */
#include "dialogs/login/connect_dialog.h"

#include "connection/protocol_constants.h"
#include "dialogs/kit/dialog_units.h"
#include "dialogs/login/connect_failure_dialog.h"
#include "dialogs/login/keyring_notice.h"
#include "foundation/message_service.h"
#include "foundation/registry_helpers.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "platform/registry_store.h"
#include "workspace/blowfish_user_key_store.h"
#include "workspace/client_options.h"
#include "workspace/client_registry_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace {

constexpr int kHelpTopicConnectFailure = 701;
// Where the servers are kept to which the user agreed to send a password unencrypted.
const QString kUnencryptedLoginKey = ExplorerSettingsKey + QStringLiteral("\\Unencrypted Logins");

// These captions are also the state of the proxy part: HelpPage, showEvent and OnOption compare
// the button's text with them, so no separate flag has to be kept in step.
const QString kOptionShow = QStringLiteral("Option >>");
const QString kOptionHide = QStringLiteral("Option <<");

// Dialog-unit heights of the window, the tops of the status line and of the buttons with the proxy
// part hidden and shown. The status line (two lines high) sits between the last group and the buttons.
constexpr int kHiddenHeight = 202;
// Each shown value is its hidden twin plus 75 units: 277 - 202, 233 - 158 and 256 - 181. Change
// them together, or the gap between status line, buttons and lower edge will differ between the
// two states.
constexpr int kShownHeight = 277;
constexpr int kHiddenStatusTop = 158;
constexpr int kShownStatusTop = 233;
// The status line fits between its neighbours in both states: hidden it runs from 158 to 178,
// below the login group that ends at 156 and above the buttons at 181; shown it runs from 233 to
// 253, below the proxy group that ends at 230 and above the buttons at 256.
constexpr int kStatusHeight = 20;
constexpr int kHiddenButtonTop = 181;
constexpr int kShownButtonTop = 256;

// Completes the messages in CheckUserKey, which end in "in "; the closing word and full stop are
// part of this text.
QString KeyMenuPath()
{
    return QStringLiteral("\"Tools|Import Blowfish User Key\" menu.");
}

// The index of the entry that equals text ignoring case; -1 when none does.
int FindExact(const QComboBox& combo, const QString& text)
{
    for (int i = 0; i < combo.count(); ++i)
        if (combo.itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// The order matters because several steps end by reading the controls back into the members. The
// proxy settings come first, since UpdateProxyFields reads all controls and would overwrite a user
// name loaded earlier with the still empty field. WriteControls must then run before
// FillRecentLogins, which reads the controls again. The remembered password is looked up last,
// once server, port and user name are all on display.
CDialogConnect::CDialogConnect(CMainFrame& frame, QWidget* parent)
    : CKVDialog(TemplateId, QSize(253, kHiddenHeight), parent)
    , m_frame(frame)
{
    setWindowTitle(QStringLiteral("Connect to Server"));
    CreateControls();
    SetProxyPartVisible(false);
    LoadProxySettings();
    UpdateProxyFields();
    LoadLoginSettings();
    m_encryptionText = EncryptionTextOf(m_frame.GetEncryptionMode());
    WriteControls();
    FillRecentLogins();
    UpdateConnectButton();
    RefillRememberedPassword();
    OpenOnFirstEmptyField();
}

void CDialogConnect::OpenOnFirstEmptyField()
{
    const std::pair<QWidget*, QString> fields[] = {{m_serverCombo, m_serverCombo->currentText()},
        {m_portCombo, m_portCombo->currentText()}, {m_userEdit, m_userEdit->text()}};
    for (const auto& [field, text] : fields) {
        if (text.trimmed().isEmpty()) {
            OpenOnField(field);
            return;
        }
    }
    OpenOnField(m_passwordEdit);
}

// Any mode other than the two named reads as unencrypted. LogIn compares these texts to find out
// whether a Blowfish key is needed, so no two modes may share a text.
QString CDialogConnect::EncryptionTextOf(int mode)
{
    switch (mode) {
    case Protocol::Blowfish:
        return QStringLiteral("Blowfish encrypted");
    case Protocol::Ssl:
        return QStringLiteral("SSL encrypted");
    default:
        return QStringLiteral("Unencrypted");
    }
}

// Returns 0 for anything that is not a port, which works as a mark because port 0 is itself
// refused. "00080" gives 80; "70000" is out of range, "+80" has a character that is no digit, and
// "007777" is too long, so these give 0. Blanks are refused too, so callers trim first.
int CDialogConnect::ParsePort(const QString& text)
{
    // Five digits are enough for 65535 and keep the number far below what an int can hold.
    if (text.isEmpty() || text.size() > 5)
        return 0;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return 0;
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? port : 0;
}

// Page 1 while the proxy part is hidden, page 2 while it is shown.
int CDialogConnect::HelpPage() const
{
    return m_optionButton->text().compare(kOptionShow, Qt::CaseInsensitive) == 0 ? 1 : 2;
}

// Sets the height again after the base class has handled the event, using the font in force now.
// The constructor passes the hidden height to the base class, so a dialog with the proxy part open
// needs the larger one restored here.
void CDialogConnect::showEvent(QShowEvent* event)
{
    CKVDialog::showEvent(event);
    const bool shown = m_optionButton->text() == kOptionHide;
    resize(width(), MapDialogSize(font(), QSize(253, shown ? kShownHeight : kHiddenHeight)).height());
}

void CDialogConnect::CreateControls()
{
    auto* banner = Add<QLabel>(1242, 0, 0, 253, 41, QStringLiteral("Vortelian Brimvault Keystead"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setAutoFillBackground(true);
    banner->setStyleSheet(QStringLiteral("QLabel { background: #1f4e79; color: white; font-size: 15pt; "
                                         "font-weight: bold; }"));
    Add<QGroupBox>(1524, 5, 44, 242, 45, QStringLiteral("Vortelian Brimvault Keystead Server"));
    auto* serverLabel = Add<QLabel>(1251, 13, 54, 31, 11, QStringLiteral("&Server:"));
    m_serverCombo = Add<QComboBox>(1163, 65, 52, 145, 13);
    m_serverCombo->setEditable(true);
    auto* portLabel = Add<QLabel>(1252, 13, 72, 24, 8, QStringLiteral("&Port:"));
    m_portCombo = Add<QComboBox>(1132, 65, 70, 145, 13);
    m_portCombo->setEditable(true);
    serverLabel->setBuddy(m_serverCombo);
    portLabel->setBuddy(m_portCombo);

    Add<QGroupBox>(1525, 5, 95, 242, 61, QStringLiteral("Login Information"));
    auto* userLabel = Add<QLabel>(0, 13, 107, 48, 8, QStringLiteral("&User name:"));
    m_userEdit = Add<QLineEdit>(1167, 65, 105, 142, 13);
    auto* passwordLabel = Add<QLabel>(0, 13, 125, 48, 8, QStringLiteral("Pass&word:"));
    m_passwordEdit = Add<QLineEdit>(1168, 65, 123, 142, 13);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_rememberCheck = Add<QCheckBox>(1483, 65, 140, 143, 10, QStringLiteral("&Remember Password"));
    userLabel->setBuddy(m_userEdit);
    passwordLabel->setBuddy(m_passwordEdit);

    auto* proxyGroup = Add<QGroupBox>(1269, 5, 163, 242, 67, QStringLiteral("Proxy Information"));
    auto* typeLabel = Add<QLabel>(1270, 13, 175, 48, 8, QStringLiteral("Pro&xy type:"));
    m_proxyTypeCombo = Add<QComboBox>(1104, 65, 173, 101, 13);
    m_proxyTypeCombo->addItems({"None", "Socks4", "Socks5", "Http"});
    m_proxyServerLabel = Add<QLabel>(1178, 13, 192, 50, 8, QStringLiteral("Server &name:"));
    m_proxyServerEdit = Add<QLineEdit>(1011, 65, 189, 69, 13);
    m_proxyPortLabel = Add<QLabel>(1179, 145, 192, 27, 8, QStringLiteral("Por&t:"));
    m_proxyPortEdit = Add<QLineEdit>(1101, 183, 189, 54, 13);
    m_proxyUserLabel = Add<QLabel>(1180, 13, 208, 48, 8, QStringLiteral("Us&er name:"));
    m_proxyUserEdit = Add<QLineEdit>(1102, 65, 207, 69, 13);
    m_proxyPasswordLabel = Add<QLabel>(1181, 145, 208, 38, 8, QStringLiteral("Passw&ord:"));
    m_proxyPasswordEdit = Add<QLineEdit>(1103, 183, 207, 54, 13);
    m_proxyPasswordEdit->setEchoMode(QLineEdit::Password);
    typeLabel->setBuddy(m_proxyTypeCombo);
    m_proxyServerLabel->setBuddy(m_proxyServerEdit);
    m_proxyPortLabel->setBuddy(m_proxyPortEdit);
    m_proxyUserLabel->setBuddy(m_proxyUserEdit);
    m_proxyPasswordLabel->setBuddy(m_proxyPasswordEdit);
    // SetProxyPartVisible shows and hides exactly these widgets, so a new proxy control has to be
    // listed here as well.
    m_proxyPart
        = {proxyGroup, typeLabel, m_proxyTypeCombo, m_proxyServerLabel, m_proxyServerEdit, m_proxyPortLabel,
            m_proxyPortEdit, m_proxyUserLabel, m_proxyUserEdit, m_proxyPasswordLabel, m_proxyPasswordEdit};

    // The label gets no position here; SetProxyPartVisible places it, as it does the buttons.
    // Plain text makes a message from the server appear literally, even if it contains markup.
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("loginStatus"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_statusLabel->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));

    m_connectButton = MakeButton(1164, QStringLiteral("&Connect"), true);
    auto* closeButton = MakeButton(1135, QStringLiteral("Close"));
    auto* helpButton = MakeButton(1048, QStringLiteral("&Help"));
    m_optionButton = MakeButton(1201, kOptionShow);
    // SetProxyPartVisible places the buttons by their index in this list, so the order decides
    // which one stands where.
    m_buttons = {m_connectButton, closeButton, helpButton, m_optionButton};

    connect(m_connectButton, &QPushButton::clicked, this, &CDialogConnect::OnConnect);
    connect(closeButton, &QPushButton::clicked, this, [this] {
        m_success = false;
        m_closed = true;
        reject();
    });
    connect(helpButton, &QPushButton::clicked, this, &CDialogConnect::RequestHelp);
    connect(m_optionButton, &QPushButton::clicked, this, &CDialogConnect::OnOption);
    connect(m_serverCombo, &QComboBox::activated, this, &CDialogConnect::OnServerSelChange);
    // Unlike activated, which reports only the user's choice from the list, editTextChanged also
    // fires when the code changes the text. The handlers for the server, port and user name
    // therefore check m_syncing.
    connect(m_serverCombo, &QComboBox::editTextChanged, this, &CDialogConnect::OnServerEditChange);
    connect(m_portCombo, &QComboBox::editTextChanged, this, [this] {
        ReadControls();
        UpdateConnectButton();
        if (!m_syncing)
            RefillRememberedPassword();
    });
    connect(m_userEdit, &QLineEdit::textChanged, this, [this] {
        if (m_syncing)
            return;
        ReadControls();
        UpdateConnectButton();
        RefillRememberedPassword();
    });
    // activated and textEdited fire only for the user's own input. WriteControls and the late
    // arrival of a keyring password can thus set the proxy fields without the password being
    // marked as typed.
    connect(m_proxyTypeCombo, &QComboBox::activated, this, &CDialogConnect::OnProxyTypeChange);
    for (QLineEdit* edit : {m_proxyServerEdit, m_proxyPortEdit, m_proxyUserEdit, m_proxyPasswordEdit})
        connect(edit, &QLineEdit::textEdited, this, &CDialogConnect::OnProxyFieldChange);
}

void CDialogConnect::LoadProxySettings()
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    // A stored type outside the table has no slot: it reads as no proxy.
    const int type = options.GetProxyType();
    m_proxyType = type >= 1 && type <= 3 ? type : 0;
    if (m_proxyType > 0) {
        m_proxyServer = options.GetProxyServer();
        m_proxyPort = QString::number(options.GetProxyPort());
        m_proxyUser = options.GetProxyUser();
        // A slot holds server, port, user name and password of one proxy type, in that order. Only
        // the stored type's slot is filled here, and its password stays empty until the keyring
        // answers. The slot must be set before ProxySlotAccount is called below, since the account
        // name is built from it.
        m_proxySlots[m_proxyType] = {m_proxyServer, m_proxyPort, m_proxyUser, QString()};
        // The keyring may wait for the user to unlock it: the password arrives later, and is taken
        // only while the type's fields still name the proxy it was remembered for and the user has
        // typed no password for it.
        const int type = m_proxyType;
        const QString account = ProxySlotAccount(type);
        options.ReadProxyPasswordAsync(
            this, [this, type, account](const QString& password, const QString& keyringMessage) {
                ReportKeyringProblem(m_frame, keyringMessage);
                if (m_proxyPasswordTyped[type] || ProxySlotAccount(type) != account)
                    return;
                m_proxySlots[type][3] = password;
                // If another type is selected by now, the password only waits in its slot, and
                // OnProxyTypeChange shows it when the user returns to that type.
                if (m_proxyTypeCombo->currentIndex() == type)
                    m_proxyPasswordEdit->setText(password);
            });
    }
    // UpdateProxyFields, which the constructor calls next, starts by reading the controls, so the
    // loaded values must be in them by then.
    WriteControls();
}

void CDialogConnect::LoadLoginSettings()
{
    CClientRegistrySettings settings(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    settings.LoadSettings(status);
    m_userName = settings.m_lastUserName;
    m_rememberPassword = settings.m_rememberPassword == 1;
    // The password is not loaded here: RefillRememberedPassword fetches it once the whole account
    // is known.
    m_password.clear();
}

// Returns the name under which the password of the account on display is kept, or an empty string
// while server, port or user name is blank. Surrounding blanks are trimmed, so typing a space
// after the user name does not count as a new account.
QString CDialogConnect::ShownAccount() const
{
    const QString server = m_serverCombo->currentText().trimmed();
    const QString port = m_portCombo->currentText().trimmed();
    const QString user = m_userEdit->text().trimmed();
    if (server.isEmpty() || port.isEmpty() || user.isEmpty())
        return {};
    return CClientRegistrySettings::PasswordSecretName(server, port, user);
}

// Called after each change to server, port or user name. m_filledAccount is the account last
// looked up and m_filledPassword the text this method put into the field; together they tell a
// filled-in password from a typed one. When the user name changes from "ann" to "anna", ann's
// filled-in password is removed and a read for anna begins; an answer for ann that comes later no
// longer matches m_filledAccount and is dropped.
void CDialogConnect::RefillRememberedPassword()
{
    const QString account = ShownAccount();
    if (account == m_filledAccount)
        return;
    m_filledAccount = account;
    // A password filled in for another account goes; one the user typed stays.
    if (!m_filledPassword.isEmpty() && m_passwordEdit->text() == m_filledPassword) {
        m_passwordEdit->clear();
        m_password.clear();
    }
    m_filledPassword.clear();
    if (account.isEmpty())
        return;
    CClientRegistrySettings settings(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    settings.LoadSettings(status);
    settings.SetPasswordAccount(m_serverCombo->currentText(), m_portCombo->currentText(), m_userEdit->text());
    // The keyring may wait for the user to unlock it: the password arrives later, and only while the
    // same account is shown and the user has typed no password meanwhile.
    settings.ReadPasswordAsync(this, [this, account](const QString& password, const QString& keyringMessage) {
        ReportKeyringProblem(m_frame, keyringMessage);
        if (account != m_filledAccount || password.isEmpty() || !m_passwordEdit->text().isEmpty())
            return;
        m_filledPassword = password;
        m_password = password;
        m_passwordEdit->setText(password);
        // Typed where the focus is, a new password replaces the remembered one.
        m_passwordEdit->selectAll();
    });
}

// Fills both lists in pairs, so that row i of the port list belongs to row i of the server list;
// the two selection handlers depend on this. A server is listed once, ignoring case, with the port
// of its first entry: from a:1, b:2 and A:3 come the rows a/1 and b/2, and the last row, b/2, is
// selected. Only when no complete entry is stored does the local default appear.
void CDialogConnect::FillRecentLogins()
{
    CClientRegistrySettings settings(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    settings.LoadSettings(status);
    // An empty stored list still reads as one blank entry: only complete entries count.
    int held = 0;
    // Adding and selecting rows changes the edit texts. Without this flag the server handler would
    // clear or reselect the port while the lists are half filled, and a password lookup would
    // start for each passing combination.
    m_syncing = true;
    for (int i = 0; i < settings.GetRecentLoginCount(); ++i) {
        const QString server = settings.GetRecentLoginServer(i);
        const QString port = settings.GetRecentLoginPort(i);
        if (server.isEmpty() || port.isEmpty())
            continue;
        ++held;
        if (FindExact(*m_serverCombo, server) >= 0)
            continue;
        m_serverCombo->addItem(server);
        m_portCombo->addItem(port);
    }
    const int count = held;
    if (count > 0 && m_serverCombo->count() > 0) {
        m_serverCombo->setCurrentIndex(m_serverCombo->count() - 1);
        m_portCombo->setCurrentIndex(m_portCombo->count() - 1);
    } else if (count == 0 && m_serverCombo->count() == 0) {
        m_serverCombo->addItem(QStringLiteral("127.0.0.1"));
        m_portCombo->addItem(QStringLiteral("7777"));
        m_serverCombo->setCurrentIndex(0);
        m_portCombo->setCurrentIndex(0);
    }
    m_syncing = false;
    ReadControls();
}

void CDialogConnect::ReadControls()
{
    m_serverName = m_serverCombo->currentText();
    m_portText = m_portCombo->currentText();
    m_userName = m_userEdit->text();
    m_password = m_passwordEdit->text();
    m_rememberPassword = m_rememberCheck->isChecked();
    // An index of -1 means that nothing is selected and is read as type 0, no proxy, so the type
    // can always index the slots.
    m_proxyType = m_proxyTypeCombo->currentIndex() < 0 ? 0 : m_proxyTypeCombo->currentIndex();
    m_proxyServer = m_proxyServerEdit->text();
    m_proxyPort = m_proxyPortEdit->text();
    m_proxyUser = m_proxyUserEdit->text();
    m_proxyPassword = m_proxyPasswordEdit->text();
}

void CDialogConnect::WriteControls()
{
    // The user name is written first, and its change handler would otherwise call ReadControls at
    // once, replacing the members not yet written with the old contents of their fields.
    m_syncing = true;
    m_userEdit->setText(m_userName);
    m_passwordEdit->setText(m_password);
    m_rememberCheck->setChecked(m_rememberPassword);
    m_proxyTypeCombo->setCurrentIndex(m_proxyType);
    m_proxyServerEdit->setText(m_proxyServer);
    m_proxyPortEdit->setText(m_proxyPort);
    m_proxyUserEdit->setText(m_proxyUser);
    m_proxyPasswordEdit->setText(m_proxyPassword);
    m_syncing = false;
}

// The password is not required, because an account may have none. A blank server or port member is
// first filled from the selected row.
void CDialogConnect::UpdateConnectButton()
{
    if (m_serverName.isEmpty() && m_serverCombo->currentIndex() >= 0)
        m_serverName = m_serverCombo->currentText();
    if (m_portText.isEmpty() && m_portCombo->currentIndex() >= 0)
        m_portText = m_portCombo->currentText();
    m_connectButton->setEnabled(!m_serverName.trimmed().isEmpty() && !m_portText.trimmed().isEmpty()
        && !m_userName.trimmed().isEmpty());
}

void CDialogConnect::OnServerSelChange(int index)
{
    ReadControls();
    m_serverName = m_serverCombo->itemText(index);
    // Holds back the port handler's password lookup, which would run before the rest of this
    // method; one lookup follows at the end, when server and port belong together.
    m_syncing = true;
    m_portCombo->setCurrentIndex(index);
    m_syncing = false;
    ReadControls();
    UpdateConnectButton();
    RefillRememberedPassword();
}

void CDialogConnect::OnServerEditChange(const QString& text)
{
    if (m_syncing)
        return;
    ReadControls();
    const int found = FindExact(*m_serverCombo, text.trimmed());
    m_syncing = true;
    if (found >= 0) {
        m_portCombo->setCurrentIndex(found);
    } else {
        m_portCombo->setCurrentIndex(-1);
        m_portCombo->setEditText(QString());
    }
    m_syncing = false;
    ReadControls();
    UpdateConnectButton();
    RefillRememberedPassword();
}

// The fields of the type being left need no saving here, as OnProxyFieldChange stores each edit in
// its slot. Going from Socks5 to None and back therefore brings the Socks5 values back: None
// empties the fields but leaves the slots alone.
void CDialogConnect::OnProxyTypeChange(int index)
{
    ReadControls();
    m_proxyType = index;
    if (m_proxyType > 0) {
        const auto& slot = m_proxySlots[m_proxyType];
        m_proxyServer = slot[0];
        m_proxyPort = slot[1];
        m_proxyUser = slot[2];
        m_proxyPassword = slot[3];
    }
    WriteControls();
    UpdateProxyFields();
}

void CDialogConnect::OnProxyFieldChange()
{
    ReadControls();
    if (m_proxyType <= 0)
        return;
    auto& slot = m_proxySlots[m_proxyType];
    // Both the old account name and the password comparison need the slot as it was before this
    // edit, so they come before the slot is overwritten.
    const QString before = ProxySlotAccount(m_proxyType);
    // Once set, the mark stays for this type: later changes to the server or user name no longer
    // clear the password, and a late keyring answer no longer replaces it.
    if (m_proxyPassword != slot[3])
        m_proxyPasswordTyped[m_proxyType] = true;
    slot = {m_proxyServer, m_proxyPort, m_proxyUser, m_proxyPassword};
    // A remembered password goes with the proxy it was remembered for; one the user typed stays.
    if (!m_proxyPasswordTyped[m_proxyType] && ProxySlotAccount(m_proxyType) != before) {
        slot[3].clear();
        m_proxyPassword.clear();
        m_proxyPasswordEdit->clear();
    }
}

// Names the account a proxy password is remembered for. The port goes in as a number, so "1080"
// and "01080" name the same account, and text that is no port counts as 0.
QString CDialogConnect::ProxySlotAccount(int type) const
{
    const auto& slot = m_proxySlots[static_cast<size_t>(type)];
    return CClientOptions::ProxyPasswordSecretName(type, slot[0], ParsePort(slot[1].trimmed()), slot[2]);
}

void CDialogConnect::UpdateProxyFields()
{
    ReadControls();
    // None enables nothing, Socks4 (1) only server and port, and Socks5 (2) and Http (3) the user
    // name and password as well. These tests rely on the order of the entries in the type list.
    const bool address = m_proxyType > 0;
    const bool credentials = m_proxyType >= 2;
    for (QWidget* w : std::initializer_list<QWidget*> {
             m_proxyServerLabel, m_proxyServerEdit, m_proxyPortLabel, m_proxyPortEdit})
        w->setEnabled(address);
    for (QWidget* w : std::initializer_list<QWidget*> {
             m_proxyUserLabel, m_proxyUserEdit, m_proxyPasswordLabel, m_proxyPasswordEdit})
        w->setEnabled(credentials);
    if (m_proxyType == 0) {
        m_proxyServer.clear();
        m_proxyPort.clear();
        m_proxyUser.clear();
        m_proxyPassword.clear();
    } else {
        m_proxySlots[m_proxyType] = {m_proxyServer, m_proxyPort, m_proxyUser, m_proxyPassword};
    }
    WriteControls();
}

void CDialogConnect::OnOption()
{
    const bool show = m_optionButton->text().compare(kOptionShow, Qt::CaseInsensitive) == 0;
    SetProxyPartVisible(show);
    if (show)
        UpdateProxyFields();
}

void CDialogConnect::SetProxyPartVisible(bool visible)
{
    for (QWidget* w : m_proxyPart)
        w->setVisible(visible);
    // The proxy group covers units 163 to 230, where the buttons stand while it is hidden, so the
    // status line and the buttons have to move with every switch.
    Place(m_statusLabel, 7, visible ? kShownStatusTop : kHiddenStatusTop, 240, kStatusHeight);
    const int top = visible ? kShownButtonTop : kHiddenButtonTop;
    Place(m_buttons[0], 46, top, 45, 14);
    Place(m_buttons[1], 96, top, 45, 14);
    Place(m_buttons[2], 146, top, 46, 14);
    Place(m_buttons[3], 197, top, 50, 14);
    const QSize size = MapDialogSize(font(), QSize(253, visible ? kShownHeight : kHiddenHeight));
    resize(width(), size.height());
    m_optionButton->setText(visible ? kOptionHide : kOptionShow);
}

void CDialogConnect::ShowStatus(const QString& text)
{
    m_statusLabel->setText(text);
}

QString CDialogConnect::StatusText() const
{
    return m_statusLabel->text();
}

// Checks all input before touching the session: the panes are cleared only when the ports are
// valid. The dialog stays open if either step fails, and the next click runs both again from the
// start. The trimmed server and port stay in the members for the steps that follow.
void CDialogConnect::OnConnect()
{
    ShowStatus(QString());
    ReadControls();
    m_serverName = m_serverName.trimmed();
    m_portText = m_portText.trimmed();
    if (m_serverName.isEmpty() || m_portText.isEmpty())
        return;
    const int port = ParsePort(m_portText);
    if (port == 0) {
        ShowMessage(
            QStringLiteral("The port number must be between 1 and 65535."), MessageBoxStyle::IconWarning);
        return;
    }
    // Stays 0 without a proxy; the proxy port is checked only when a type is selected.
    int proxyPort = 0;
    if (m_proxyType != 0) {
        proxyPort = ParsePort(m_proxyPort.trimmed());
        if (proxyPort == 0) {
            ShowMessage(QStringLiteral("The proxy port number must be between 1 and 65535."),
                MessageBoxStyle::IconWarning);
            return;
        }
    }
    m_frame.ClearSessionPanes();
    if (!ConnectToServer(port, proxyPort))
        return;
    LogIn();
}

// Opens the connection and returns true only when it stands. The casts to 16 bits lose nothing,
// because ParsePort lets no more than 65535 through. The credentials flag is 1 only if a proxy
// user name was entered.
bool CDialogConnect::ConnectToServer(int port, int proxyPort)
{
    int transportMode = 0;
    int value11 = 0;
    int value13 = 0;
    int keyRequired = 0;
    int cancelled = 0;
    QString message;
    const int noCaFile = 0;
    const int result = m_frame.GetProgressRunner().Connect(m_serverName, static_cast<uint16_t>(port),
        transportMode, value11, value13, keyRequired, m_databaseServer, m_databaseName, cancelled, message, 0,
        QString(), m_proxyType, m_proxyServer.trimmed(), static_cast<uint16_t>(proxyPort),
        m_proxyUser.isEmpty() ? 0 : 1, m_proxyUser, m_proxyPassword, &noCaFile);
    if (!OperationSucceeded(result, cancelled)) {
        m_frame.SetConnected(false);
        m_success = false;
        m_closed = true;
        // A cancel gets only the status line; the failure dialog is for real errors, with a
        // message built here if the runner gave none.
        if (cancelled != 0) {
            ShowStatus(QStringLiteral("The connection was cancelled."));
            return false;
        }
        if (message.isEmpty())
            message = QStringLiteral("Could not connect to %1:%2.").arg(m_serverName, m_portText);
        ShowStatus(message);
        CDlgFaq faq(this);
        faq.SetMessage(message, kHelpTopicConnectFailure);
        faq.exec();
        return false;
    }
    // The mode the connection reported decides in LogIn whether a user key is looked up or the
    // user is asked about an unencrypted login, so it must be set before LogIn runs.
    m_frame.SetEncryptionMode(transportMode);
    m_encryptionText = EncryptionTextOf(transportMode);
    m_frame.SetUserKeyRequired(keyRequired != 0);
    // Proxy values are saved only after they led to a connection, so a failed try leaves the
    // stored ones alone. The same goes for the recent login, which is kept even if the login
    // itself fails afterwards.
    SaveProxySettings();
    m_success = true;
    m_closed = false;
    CClientRegistrySettings settings(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    settings.LoadSettings(status);
    settings.AddRecentLogin(m_serverName, m_portText);
    settings.SaveSettings(status);
    return true;
}

void CDialogConnect::SaveProxySettings()
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    options.SetProxyServer(m_proxyServer);
    options.SetProxyPassword(m_proxyPassword);
    options.SetProxyPort(ParsePort(m_proxyPort.trimmed()));
    options.SetProxyUser(m_proxyUser);
    options.SetProxyType(m_proxyType);
    options.Save(status);
}

// Runs on an open connection. The key check and the unencrypted warning both come before Login, so
// that neither user name nor password is sent if one of them stops the login.
void CDialogConnect::LogIn()
{
    m_userName = m_userName.trimmed();
    if (m_userName.isEmpty())
        return;
    StreamKey key {};
    if (m_encryptionText.compare(EncryptionTextOf(Protocol::Blowfish), Qt::CaseInsensitive) == 0) {
        QString message;
        // The password stays: it was not tried, and a remembered one must survive a missing key.
        if (!CheckUserKey(key, message)) {
            ShowStatus(message);
            ShowMessage(message, MessageBoxStyle::IconError);
            m_passwordEdit->setFocus();
            return;
        }
    }
    if (m_frame.GetEncryptionMode() == Protocol::Plain && !ConfirmUnencryptedLogin()) {
        ShowStatus(QStringLiteral("Not logged in: the password was not sent."));
        return;
    }

    int firstLogin = 0;
    int16_t passwordDays = 0;
    int cancelled = 0;
    QString message;
    const int result = m_frame.GetProgressRunner().Login(
        m_userName, m_password, key, firstLogin, passwordDays, m_repositories, cancelled, message);
    if (!OperationSucceeded(result, cancelled)) {
        if (cancelled != 0)
            message = QStringLiteral("The login was cancelled.");
        else if (message.isEmpty())
            message = QStringLiteral("The server refused the login.");
        ShowStatus(message);
        // WriteControls carries the empty password into the field. The account on display has not
        // changed, so RefillRememberedPassword starts no new lookup that would bring the refused
        // password back.
        m_password.clear();
        m_frame.SetConnected(false);
        WriteControls();
        m_passwordEdit->setFocus();
        return;
    }
    m_frame.SetConnected(true);
    CClientRegistrySettings settings(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    // The settings are loaded afresh so that saving them keeps the recent login that
    // ConnectToServer has just added.
    settings.LoadSettings(status);
    m_frame.SetLoginInfo(firstLogin, passwordDays, m_userName, m_password, settings.m_lastRepository);
    settings.m_lastUserName = m_userName;
    settings.m_rememberPassword = m_rememberPassword ? 1 : 0;
    // The account is set before the password, which belongs to this server, port and user. With
    // the box off an empty string is passed, so the password just used is not stored.
    settings.SetPasswordAccount(m_serverName, m_portText, m_userName);
    settings.SetPassword(m_rememberPassword ? m_password : QString());
    settings.SaveSettings(status);
    ReportKeyringProblem(m_frame, settings.GetKeyringMessage());
    accept();
}

bool CDialogConnect::ConfirmUnencryptedLogin()
{
    // The consent is kept per server and port, ignoring case: "Vault" with port 7777 becomes
    // "vault:7777", and the same server on another port asks again. Only the presence of the value
    // counts, not its content. Cancel stores nothing, so the question returns next time.
    const QString server = m_serverName.toLower() + u':' + m_portText;
    CRegistryStore& hive = m_frame.UserHive();
    if (hive.ReadValue(kUnencryptedLoginKey, server).has_value())
        return true;
    const int answer = ShowMessage(
        QStringLiteral("The connection to %1 is not encrypted: your user name and password will be sent "
                       "in the clear.\nLog in anyway?")
            .arg(m_serverName),
        MessageBoxStyle::OkCancel | MessageBoxStyle::IconWarning);
    if (answer != MessageBoxResult::Ok)
        return false;
    hive.WriteValue(kUnencryptedLoginKey, server, RegistryValue::FromDword(1));
    return true;
}

// Finds the user's Blowfish key by user name and database server. key is written only on success;
// on failure message says whether the key is absent or expired, and how to import one.
bool CDialogConnect::CheckUserKey(std::array<uint8_t, 16>& key, QString& message)
{
    // The flag the server sent with the connection chooses the kind of key to look for and the
    // wording of the message: no required user key means the cache server.
    const bool cacheServer = !m_frame.IsUserKeyRequired();
    CBlowfishUserKeyStore store(0);
    CBlowfishUserKeyStore::UserKey found {};
    int keyLength = 0;
    int neverExpires = 0;
    QDate expiry;
    QString storeMessage;
    if (!store.GetUserKey(cacheServer, m_userName, m_databaseServer, found, keyLength, neverExpires, expiry,
            storeMessage)) {
        message = cacheServer
            ? QStringLiteral(
                  "A Blowfish user key file is required to login into the cache server through the "
                  "Blowfish port.")
                + QStringLiteral("\nThe Blowfish user key can be issued on the cache server side with Cache "
                                 "Server Manager and imported into the client side in ")
            : QStringLiteral("A Blowfish user key file is required to login into the server through the "
                             "Blowfish port.")
                + QStringLiteral("\nThe Blowfish user key can be issued on the server side with Server "
                                 "Manager and imported into the client side in ");
        message += KeyMenuPath();
        return false;
    }
    if (CBlowfishUserKeyStore::IsUserKeyExpired(neverExpires, expiry, QDateTime::currentDateTime())) {
        message
            = QStringLiteral("The Blowfish user key has expired. Please let your system administrator issue "
                             "another Blowfish user key file for you, and you can import the Blowfish "
                             "user key file in ")
            + KeyMenuPath();
        return false;
    }
    key = found;
    return true;
}
