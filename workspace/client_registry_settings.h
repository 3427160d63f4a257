#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CRegistryStore;
class CSecretStore;
class QObject;

// What the client remembers about its window and its last logins, beside the options under the
// settings key of the user hive. Built on the stack for one use: LoadSettings, read or change the
// members, SaveSettings.
//
// The remembered login password is kept in the desktop keyring, never in the settings file; the
// "Remember Password" flag and the recent logins stay in the settings. A password belongs to one
// account, a server, port and user name (SetPasswordAccount), and is read and kept for that account
// only, so it never goes out to another server. GetPassword asks the keyring on first use (only while
// "Remember Password" is set), SaveSettings stores a changed password there or removes it when the flag
// is off. When no keyring answers, the password is not remembered and GetKeyringMessage gives the line
// to show the user. A keyring may wait for the user to unlock it, so the user-interface thread reads the
// password with ReadPasswordAsync.
//
// A password remembered before passwords were kept per account belongs to the last login's account as
// loaded (the newest recent login and the last user name): it is read for that account alone and moves
// to that account's entry when it is first read (from the keyring) or saved (from the settings file).
class CClientRegistrySettings
{
public:
    CClientRegistrySettings();
    // Tests and tools pass their own hive and keyring.
    CClientRegistrySettings(CRegistryStore& root, CSecretStore& secrets);
    virtual ~CClientRegistrySettings();
    CClientRegistrySettings(const CClientRegistrySettings&) = default;
    CClientRegistrySettings& operator=(const CClientRegistrySettings&) = default;

    // 1 and "Completed" when every value was read, else 0 and "Not all registry values are read".
    int LoadSettings(QString& status);
    // 1 and "Completed" when every value was written, else 0 and "Not all registry values are written".
    int SaveSettings(QString& status);

    // Records a successful connection: the newest entry; an entry of the same server (case counts) is
    // replaced, else the oldest goes when there are five.
    void AddRecentLogin(const QString& server, const QString& port);
    int GetRecentLoginCount() const { return static_cast<int>(m_recentServers.size()); }
    // Empty for an index of 5 or more; std::out_of_range for any other index outside the list.
    QString GetRecentLoginServer(int index) const;
    QString GetRecentLoginPort(int index) const;

    // The primary screen's size for the default window rectangle; 640x480 when unknown or empty.
    void SetScreenSize(const QSize& size) { m_screenSize = size; }
    void GetDefaultWindowRect(QRect& rect) const;

    // The account whose password GetPassword, ReadPasswordAsync and SaveSettings read and keep. The
    // server compares without regard to case, the port and user name as given; without an account no
    // password is read and none is kept.
    void SetPasswordAccount(const QString& server, const QString& port, const QString& userName);
    // The keyring entry of an account's password.
    static QString PasswordSecretName(const QString& server, const QString& port, const QString& userName);

    QString GetPassword() const;
    // GetPassword without blocking: done gets the password and the keyring's line (empty when it
    // answered) on the thread of context, and is dropped when context goes first. It needs nothing of
    // this object once called.
    using PasswordCallback = std::function<void(const QString& password, const QString& keyringMessage)>;
    void ReadPasswordAsync(QObject* context, PasswordCallback done) const;
    void SetPassword(const QString& password);
    QString GetKeyringMessage() const { return m_keyringMessage; }

    // The key that enciphered remembered passwords in settings written before the keyring kept them;
    // used only to read such a value once, so that it can move to the keyring. A setting of its own,
    // "Remembered Password Key", with the built-in text as its default.
    static QString BuiltInPasswordKey();
    static QString EncryptPassword(const QString& password, const QString& key);
    static QString DecryptPassword(const QString& hex, const QString& key);
    static QString BytesToHex(const QByteArray& bytes);
    static QByteArray HexToBytes(const QString& hex);

    // Recent logins, oldest first; a server and its port at the same index form one entry.
    QStringList m_recentServers;
    QStringList m_recentPorts;
    int m_connectAutomatically = 0;
    QString m_lastUserName;
    int m_rememberPassword = 0;
    QString m_lastRepository;
    int m_columnFileWidth = 200;
    int m_columnUserWidth = 50;
    int m_columnDateWidth = 120;
    int m_columnCheckOutDirWidth = 200;
    int m_columnCheckinDateWidth = 200;
    int m_columnRemoteVersionWidth = 200;
    int m_columnRemoteSizeWidth = 200;
    int m_columnExtensionWidth = 200;
    int m_columnLocalVersionWidth = 200;
    int m_columnStatusWidth = 200;
    int m_windowLeft = 0;
    int m_windowTop = 0;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    int m_projectTreeWidth = 300;
    int m_projectTreeHeight = 480;
    int m_fileListSortedBy = 0;
    int m_maxWindow = 1;
    int m_sortAscending = 1;

private:
    void LoadRecentLogins();
    void SaveRecentLogins();
    int LoadLegacyPassword();
    int SavePassword();
    void MoveLegacyFilePassword();
    QString LastLoginAccountSecret() const;

    CRegistryStore* m_root;
    CSecretStore* m_secrets;
    QSize m_screenSize;

    QString m_accountSecret; // the keyring entry of the account's password; empty: no account
    QString m_legacyFilePassword; // deciphered from the settings of an older setup, not yet moved
    QString m_legacyAccountSecret; // the last login's account as loaded: an older setup's password is its
    mutable QString m_password;
    mutable bool m_passwordKnown = false;
    bool m_passwordChanged = false;
    int m_loadedRememberPassword = -1; // the flag as loaded; -1 before LoadSettings
    mutable QString m_keyringMessage;
};
