#pragma once

#include "connection/repository_info.h"
#include "dialogs/kit/kv_dialog.h"

#include <QString>

#include <array>

class CMainFrame;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Connect to Server: takes the server, the user's credentials and optional proxy settings, connects
// and logs in through the frame's progress runner, checks the Blowfish user key on the Blowfish port
// and remembers what worked (proxy options, recent logins, last user and password). It ends with OK
// only after a successful login; every failure keeps it open for another try, with the reason in a red
// line of its own and the server and user name as typed.
//
// Recent servers are matched exactly (ignoring case), never by prefix, so "10.0.0.1" and "10.0.0.10"
// are two entries with their own ports. Before a user name and password go out over an unencrypted
// connection the user is told so, once per server and port. A remembered password is filled in only
// for the server, port and user name it was remembered with, and goes when one of them changes; so
// is the remembered proxy password, for its proxy type, host, port and user name.
//
// It opens on the first field to fill in: the server, port or user name when one is empty, else the
// password; a remembered text where the focus lands is selected, so typing replaces it.
class CDialogConnect : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 160;

    CDialogConnect(CMainFrame& frame, QWidget* parent);

    // What the login road reads after the dialog.
    bool Succeeded() const { return m_success; }
    bool WasClosed() const { return m_closed; }
    QString ServerName() const { return m_serverName; }
    QString PortText() const { return m_portText; }
    QString EncryptionText() const { return m_encryptionText; }
    const CRepositoryInfoArray& Repositories() const { return m_repositories; }

    // The red line above the buttons that says why the last attempt failed; empty while there is none.
    void ShowStatus(const QString& text);
    QString StatusText() const;

    static QString EncryptionTextOf(int mode);
    // A port as typed: digits only, 1 to 65535; 0 for anything else.
    static int ParsePort(const QString& text);

protected:
    int HelpPage() const override;
    // The remembered rectangle gives the place and width; the height follows the proxy part.
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void LoadProxySettings();
    void LoadLoginSettings();
    // The keyring entry of the server, port and user name shown; empty while one of them is.
    QString ShownAccount() const;
    // Fills in the password remembered for exactly the account shown, once per change of account.
    void RefillRememberedPassword();
    void FillRecentLogins();
    // The dialog opens on the first of server, port and user name left empty, else on the password,
    // with a remembered text there selected.
    void OpenOnFirstEmptyField();
    void ReadControls();
    void WriteControls();
    void UpdateConnectButton();
    void UpdateProxyFields();
    void SetProxyPartVisible(bool visible);
    void OnServerSelChange(int index);
    void OnServerEditChange(const QString& text);
    void OnProxyTypeChange(int index);
    void OnProxyFieldChange();
    // The keyring entry of the proxy a type's fields name.
    QString ProxySlotAccount(int type) const;
    void OnOption();
    void OnConnect();
    bool ConnectToServer(int port, int proxyPort);
    void LogIn();
    bool ConfirmUnencryptedLogin();
    bool CheckUserKey(std::array<uint8_t, 16>& key, QString& message);
    void SaveProxySettings();

    CMainFrame& m_frame;

    QComboBox* m_serverCombo = nullptr;
    QComboBox* m_portCombo = nullptr;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QCheckBox* m_rememberCheck = nullptr;
    QComboBox* m_proxyTypeCombo = nullptr;
    QLineEdit* m_proxyServerEdit = nullptr;
    QLineEdit* m_proxyPortEdit = nullptr;
    QLineEdit* m_proxyUserEdit = nullptr;
    QLineEdit* m_proxyPasswordEdit = nullptr;
    QLabel* m_proxyServerLabel = nullptr;
    QLabel* m_proxyPortLabel = nullptr;
    QLabel* m_proxyUserLabel = nullptr;
    QLabel* m_proxyPasswordLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_optionButton = nullptr;
    std::vector<QWidget*> m_proxyPart;
    std::vector<QPushButton*> m_buttons;

    QString m_serverName;
    QString m_portText;
    QString m_userName;
    QString m_password;
    bool m_rememberPassword = false;
    int m_proxyType = 0;
    QString m_proxyServer;
    QString m_proxyPort;
    QString m_proxyUser;
    QString m_proxyPassword;
    // One slot per proxy type 1 to 3 (index 0 unused), so each type keeps its own values.
    std::array<std::array<QString, 4>, 4> m_proxySlots;
    std::array<bool, 4> m_proxyPasswordTyped {}; // per type: the password shown is the user's own
    bool m_success = false;
    bool m_closed = true;
    QString m_encryptionText;
    CRepositoryInfoArray m_repositories;
    QString m_databaseServer;
    QString m_databaseName;
    bool m_syncing = false;
    QString m_filledAccount; // the account the password field was last filled for
    QString m_filledPassword; // what was filled in, to tell it from what the user typed
};
