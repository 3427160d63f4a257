/*
 * Loads and saves the window, column and login settings in the registry store, and keeps
 * remembered passwords in the secret store, one per user, server and port. After LoadSettings,
 * SetPasswordAccount chooses the account; GetPassword or ReadPasswordAsync then fetch its password
 * on demand, and SetPassword replaces it in memory until SaveSettings stores or erases it. The
 * flags m_passwordKnown and m_passwordChanged tell whether m_password is settled and whether it
 * still has to be saved. A password left by an older setup is tied to the last login's account as
 * it was at load, and is used only for that account.
 */
#define OPENSSL_SUPPRESS_DEPRECATED // the settings' legacy cipher is Blowfish, a legacy algorithm in OpenSSL
                                    // 3

#include "workspace/client_registry_settings.h"

#include "foundation/blowfish.h"
#include "foundation/completed_message.h"
#include "foundation/registry_helpers.h"
#include "platform/registry_store.h"
#include "platform/secret_store.h"

#include <QMetaObject>

#include <stdexcept>
#include <utility>

namespace {

// Bounds the list when it is loaded and when a login is added.
constexpr int MaxRecentLogins = 5;
// Room for a deciphered password: 299 units and a terminating zero.
constexpr qsizetype MaxPasswordUnits = 299;

// Keyring entry of the one password remembered before passwords were kept per account.
const QString LegacyPasswordSecret = QStringLiteral("Last Success Password");

// Moves the single entry of an older setup to the account it belonged to.
void MoveLegacyKeyringPassword(CSecretStore& secrets, const QString& account, const QString& password)
{
    // The old entry is deleted only once the new one is stored; after a failed store the password
    // is still in its old place for a later try.
    if (secrets.StoreSecret(account, password).status == SecretStatus::Ok)
        secrets.DeleteSecret(LegacyPasswordSecret);
}

// Returns what reading the old entry gave, whatever becomes of the move, so the caller has the
// password even if storing it under the account failed.
SecretResult MoveLegacyKeyringPassword(CSecretStore& secrets, const QString& account)
{
    SecretResult legacy = secrets.ReadSecret(LegacyPasswordSecret);
    if (legacy.status == SecretStatus::Ok)
        MoveLegacyKeyringPassword(secrets, account, legacy.secret);
    return legacy;
}

// Ties a registry value to the field that holds it. LoadSettings and SaveSettings both walk the
// table below, so a further width needs only a row there.
struct WidthValue
{
    const char* name;
    int CClientRegistrySettings::*member;
    int defaultWidth;
};

// The names are the keys of values already stored; under a changed name the user's old width would
// no longer be found.
const WidthValue Widths[] = {
    {"Column File Width", &CClientRegistrySettings::m_columnFileWidth, 200},
    {"Column User Width", &CClientRegistrySettings::m_columnUserWidth, 50},
    {"Column Date Width", &CClientRegistrySettings::m_columnDateWidth, 120},
    {"Column CheckOutDir Width", &CClientRegistrySettings::m_columnCheckOutDirWidth, 200},
    {"Column CheckinDate Width", &CClientRegistrySettings::m_columnCheckinDateWidth, 200},
    {"Column Remote Version Width", &CClientRegistrySettings::m_columnRemoteVersionWidth, 200},
    {"Column Remote Size Width", &CClientRegistrySettings::m_columnRemoteSizeWidth, 200},
    {"Column Extension Width", &CClientRegistrySettings::m_columnExtensionWidth, 200},
    {"Column Local Version Width", &CClientRegistrySettings::m_columnLocalVersionWidth, 200},
    {"Column Status Width", &CClientRegistrySettings::m_columnStatusWidth, 200},
    {"Project Tree Width", &CClientRegistrySettings::m_projectTreeWidth, 300},
    {"Project Tree Height", &CClientRegistrySettings::m_projectTreeHeight, 480},
};

QString Name(const char* name)
{
    return QLatin1String(name);
}

// A number that must not be negative; a negative stored value gives the default.
int ReadSize(CRegistryStore& root, const char* name, int& member, int defaultValue)
{
    uint32_t value = 0;
    const int ok
        = RegReadDword(root, ExplorerSettingsKey, Name(name), value, static_cast<uint32_t>(defaultValue));
    // Values are stored as unsigned 32-bit numbers: a stored 4294967295 is -1 here and gives the
    // default.
    member = static_cast<int>(value) < 0 ? defaultValue : static_cast<int>(value);
    return ok;
}

// Unlike ReadSize this keeps negative values, which a window position can have on a screen left of
// or above the main one: -8 is stored as 4294967288 and comes back as -8.
int ReadNumber(CRegistryStore& root, const char* name, int& member, int defaultValue)
{
    uint32_t value = 0;
    const int ok
        = RegReadDword(root, ExplorerSettingsKey, Name(name), value, static_cast<uint32_t>(defaultValue));
    member = static_cast<int>(value);
    return ok;
}

int WriteNumber(CRegistryStore& root, const char* name, int value)
{
    return RegWriteDword(root, ExplorerSettingsKey, Name(name), static_cast<uint32_t>(value));
}

// Blowfish in ECB mode over whole 8-byte blocks under the remembered-password key.
void BlowfishBlocks(QByteArray& data, const QString& key, bool encipher)
{
    // The data is changed in place and must be a multiple of 8 bytes long; EncryptPassword pads to
    // that and DecryptPassword refuses other lengths. An empty key stands for the built-in one.
    QByteArray keyBytes = key.toLatin1();
    if (keyBytes.isEmpty())
        keyBytes = CClientRegistrySettings::BuiltInPasswordKey().toLatin1();
    CBlowfish cipher;
    cipher.SetKey(
        reinterpret_cast<const uint8_t*>(keyBytes.constData()), static_cast<size_t>(keyBytes.size()));
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    const auto count = static_cast<size_t>(data.size());
    if (encipher)
        cipher.Encrypt(bytes, bytes, count);
    else
        cipher.Decrypt(bytes, bytes, count);
}

// Knows the digits BytesToHex writes, 0 to 9 and upper-case A to F: "B" is 11. Any other character
// counts as 0.
int HexDigitValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - u'0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - u'A' + 10;
    return 0;
}

} // namespace

CClientRegistrySettings::CClientRegistrySettings()
    : CClientRegistrySettings(CRegistryStore::CurrentUser(), CSecretStore::Keyring())
{ }

// Only the addresses of the two stores are kept, so both must outlive this object.
CClientRegistrySettings::CClientRegistrySettings(CRegistryStore& root, CSecretStore& secrets)
    : m_root(&root)
    , m_secrets(&secrets)
{ }

CClientRegistrySettings::~CClientRegistrySettings() = default;

int CClientRegistrySettings::LoadSettings(QString& status)
{
    CRegistryStore& root = *m_root;
    const QString& key = ExplorerSettingsKey;
    int ok = 1;
    // One failure sets ok to 0 for good, but the remaining values are still read.
    auto track = [&ok](int result) {
        if (!result)
            ok = 0;
    };
    track(RegReadBool(root, key, Name("Connect Automatically"), m_connectAutomatically, 0));
    track(RegReadBool(root, key, Name("Sort Ascending"), m_sortAscending, 1));
    for (const WidthValue& width : Widths)
        track(ReadSize(root, width.name, this->*width.member, width.defaultWidth));

    QRect rect;
    // Computed first because its parts are the defaults of the four window values below.
    GetDefaultWindowRect(rect);
    track(ReadSize(root, "Window Height", m_windowHeight, rect.height()));
    track(ReadSize(root, "Window Width", m_windowWidth, rect.width()));
    track(ReadNumber(root, "Window Top", m_windowTop, rect.top()));
    track(ReadNumber(root, "Window left", m_windowLeft, rect.left()));

    track(ReadNumber(root, "File List Sorted By", m_fileListSortedBy, 0));
    track(RegReadBool(root, key, Name("Max Window"), m_maxWindow, 1));
    track(RegReadString(root, key, Name("Last Success Repository"), m_lastRepository, QString()));
    track(RegReadString(root, key, Name("Last Success User Name"), m_lastUserName, QString()));
    track(LoadLegacyPassword());
    track(RegReadBool(root, key, Name("Remember Password"), m_rememberPassword, 0));
    // Kept apart from the setting, which may change before the save: SavePassword needs the state
    // at load to know whether there may be a stored password to erase.
    m_loadedRememberPassword = m_rememberPassword;

    LoadRecentLogins();
    // Has to follow the reading of the user name and the recent logins, from which the name is
    // built. It is kept from here on, so a login added later does not hand the old password to
    // another account.
    m_legacyAccountSecret = LastLoginAccountSecret();
    status = ok ? CompletedMessage() : QStringLiteral("Not all registry values are read");
    return ok;
}

int CClientRegistrySettings::SaveSettings(QString& status)
{
    CRegistryStore& root = *m_root;
    const QString& key = ExplorerSettingsKey;
    int ok = 1;
    auto track = [&ok](int result) {
        if (!result)
            ok = 0;
    };
    track(RegWriteBool(root, key, Name("Connect Automatically"), m_connectAutomatically));
    track(RegWriteBool(root, key, Name("Sort Ascending"), m_sortAscending));
    for (const WidthValue& width : Widths)
        track(WriteNumber(root, width.name, this->*width.member));
    track(WriteNumber(root, "Window Height", m_windowHeight));
    track(WriteNumber(root, "Window Width", m_windowWidth));
    track(WriteNumber(root, "Window Top", m_windowTop));
    track(WriteNumber(root, "Window left", m_windowLeft));
    track(WriteNumber(root, "File List Sorted By", m_fileListSortedBy));
    track(RegWriteBool(root, key, Name("Max Window"), m_maxWindow));
    track(RegWriteString(root, key, Name("Last Success Repository"), m_lastRepository));
    track(RegWriteString(root, key, Name("Last Success User Name"), m_lastUserName));
    track(RegWriteBool(root, key, Name("Remember Password"), m_rememberPassword));
    // Returns only the outcome of the registry write. A password that could not be stored does not
    // lower ok; its text goes to m_keyringMessage.
    track(SavePassword());

    SaveRecentLogins();
    status = ok ? CompletedMessage() : QStringLiteral("Not all registry values are written");
    return ok;
}

int CClientRegistrySettings::LoadLegacyPassword()
{
    // Settings keep this value empty. A non-empty one holds a password enciphered by an older setup:
    // it is read once and moves to the keyring (or is dropped) at the next SaveSettings.
    QString stored;
    const int ok
        = RegReadString(*m_root, ExplorerSettingsKey, Name("Last Success Password"), stored, QString());
    if (!stored.isEmpty()) {
        QString key;
        RegReadString(
            *m_root, ExplorerSettingsKey, Name("Remembered Password Key"), key, BuiltInPasswordKey());
        // A stored text that DecryptPassword refuses gives an empty password, which the rest of
        // the class treats as no old password.
        m_legacyFilePassword = DecryptPassword(stored, key);
    }
    return ok;
}

// User ann on server SRV1 with port 5000 gives "Login Password ann@srv1:5000". Only the server
// ignores case. Passwords are found again by this exact text, so changing its form would lose
// sight of the stored ones.
QString CClientRegistrySettings::PasswordSecretName(
    const QString& server, const QString& port, const QString& userName)
{
    return QStringLiteral("Login Password %1@%2:%3").arg(userName, server.toLower(), port);
}

void CClientRegistrySettings::SetPasswordAccount(
    const QString& server, const QString& port, const QString& userName)
{
    // If any of the three parts is blank the name is empty, which means no account: nothing is
    // then read from or written to the keyring for it.
    const QString secret
        = server.trimmed().isEmpty() || port.trimmed().isEmpty() || userName.trimmed().isEmpty()
        ? QString()
        : PasswordSecretName(server.trimmed(), port.trimmed(), userName.trimmed());
    // Naming the same account again keeps the password already fetched and avoids another keyring
    // read.
    if (secret == m_accountSecret)
        return;
    m_accountSecret = secret;
    // A fetched password belongs to the former account and is forgotten. One given to SetPassword
    // but not yet saved stays, and will be saved for the new account.
    if (!m_passwordChanged) {
        m_password.clear();
        m_passwordKnown = false;
    }
}

// The last entries of the lists are the newest login, since AddRecentLogin appends. Empty when
// there is no login or no user name.
QString CClientRegistrySettings::LastLoginAccountSecret() const
{
    if (m_recentServers.isEmpty() || m_recentPorts.isEmpty() || m_lastUserName.trimmed().isEmpty())
        return {};
    return PasswordSecretName(m_recentServers.last(), m_recentPorts.last(), m_lastUserName.trimmed());
}

void CClientRegistrySettings::MoveLegacyFilePassword()
{
    // Empties the member, so the old password is dealt with once per load, also when a check below
    // drops it.
    const QString password = std::exchange(m_legacyFilePassword, QString());
    const QString& secret = m_legacyAccountSecret;
    if (password.isEmpty() || secret.isEmpty() || m_rememberPassword != 1)
        return;
    if (m_passwordChanged && secret == m_accountSecret)
        return; // the account's newer password is about to be kept
    m_secrets->StoreSecret(secret, password);
}

int CClientRegistrySettings::SavePassword()
{
    const int ok = RegWriteString(*m_root, ExplorerSettingsKey, Name("Last Success Password"), QString());
    // Must run before the returns below, so that the old password is handled even when no account
    // is set, and before m_passwordChanged is reset, which it tests.
    MoveLegacyFilePassword();
    if (m_accountSecret.isEmpty())
        return ok;
    const bool remember = m_rememberPassword == 1;
    // The keyring entry needs no update while the password is unchanged.
    if (remember && !m_passwordChanged)
        return ok;
    if (!remember && !m_passwordChanged && m_loadedRememberPassword == 0)
        return ok; // nothing was remembered, nothing to erase
    // An empty password is not stored: with remembering on it erases the account's entry, just as
    // turning remembering off does.
    const bool store = remember && !m_password.isEmpty();
    const SecretResult result = store ? m_secrets->StoreSecret(m_accountSecret, m_password)
                                      : m_secrets->DeleteSecret(m_accountSecret);
    // NotFound is as good as Ok, because an entry that was to be erased is gone either way. After
    // any other result the flags stay as they are, so the next save tries again.
    if (result.status == SecretStatus::Ok || result.status == SecretStatus::NotFound) {
        m_passwordChanged = false;
        m_loadedRememberPassword = m_rememberPassword;
    } else if (store) {
        m_keyringMessage = result.message;
    }
    return ok;
}

// Asks the keyring at most once per account: m_passwordKnown is set even when nothing was found or
// the read failed. Another account in SetPasswordAccount, with no unsaved password pending, makes
// it ask again.
QString CClientRegistrySettings::GetPassword() const
{
    if (!m_passwordKnown) {
        m_password.clear();
        if (m_rememberPassword == 1 && !m_accountSecret.isEmpty()) {
            SecretResult result = m_secrets->ReadSecret(m_accountSecret);
            // Passwords of an older setup belong to the last login's account; for any other
            // account a missing entry simply means there is no password.
            const bool legacyAccount = m_accountSecret == m_legacyAccountSecret;
            // The password from the settings comes before the old single keyring entry. It is only
            // used here; storing it is left to SaveSettings, while the single entry is moved at
            // once.
            if (result.status == SecretStatus::NotFound && legacyAccount && !m_legacyFilePassword.isEmpty())
                result = {SecretStatus::Ok, m_legacyFilePassword, {}};
            else if (result.status == SecretStatus::NotFound && legacyAccount)
                result = MoveLegacyKeyringPassword(*m_secrets, m_accountSecret);
            if (result.status == SecretStatus::Ok)
                m_password = result.secret;
            else if (result.status != SecretStatus::NotFound)
                m_keyringMessage = result.message;
        }
        m_passwordKnown = true;
    }
    return m_password;
}

// Hands the password to done only and leaves m_password and m_passwordKnown alone, so a later
// GetPassword still does its own read.
void CClientRegistrySettings::ReadPasswordAsync(QObject* context, PasswordCallback done) const
{
    if (m_passwordKnown || m_rememberPassword != 1 || m_accountSecret.isEmpty()) {
        const QString password = m_passwordKnown ? m_password : QString();
        // Queued even though the answer is known, so done runs from the event loop of context's
        // thread and not inside this call.
        QMetaObject::invokeMethod(
            context, [done, password] { done(password, QString()); }, Qt::QueuedConnection);
        return;
    }
    // A missing entry is no error: done gets an empty password and an empty message. Other
    // failures pass on their message.
    const auto answer = [done](const SecretResult& result) {
        done(result.status == SecretStatus::Ok ? result.secret : QString(),
            result.status == SecretStatus::Ok || result.status == SecretStatus::NotFound ? QString()
                                                                                         : result.message);
    };
    if (m_accountSecret != m_legacyAccountSecret) {
        m_secrets->ReadSecretAsync(m_accountSecret, context, answer);
        return;
    }
    // The last login's account may still have its password in the old single entry.
    CSecretStore* secrets = m_secrets;
    // Copies for the lambdas, which do not capture this: the answer neither needs this object to
    // exist still nor sees a later change of account.
    const QString filePassword = m_legacyFilePassword;
    const QString account = m_accountSecret;
    m_secrets->ReadSecretAsync(
        account, context, [secrets, context, filePassword, account, answer](const SecretResult& result) {
            if (result.status != SecretStatus::NotFound) {
                answer(result);
            } else if (!filePassword.isEmpty()) {
                answer({SecretStatus::Ok, filePassword, {}});
            } else {
                // Reached only when the account has no entry and the settings held no password,
                // the same order as in GetPassword.
                secrets->ReadSecretAsync(
                    LegacyPasswordSecret, context, [secrets, account, answer](const SecretResult& legacy) {
                        if (legacy.status == SecretStatus::Ok)
                            MoveLegacyKeyringPassword(*secrets, account, legacy.secret);
                        // Passes on the read result, so the password arrives whether or not the
                        // move above succeeded.
                        answer(legacy);
                    });
            }
        });
}

// Changes memory only; SavePassword writes it later. Marking it known keeps GetPassword from
// reading the keyring over it, and an empty password counts as a change too.
void CClientRegistrySettings::SetPassword(const QString& password)
{
    m_password = password;
    m_passwordKnown = true;
    m_passwordChanged = true;
}

// Both lists are changed in step, since an index names the server in one and its port in the
// other; the newest login is last.
void CClientRegistrySettings::AddRecentLogin(const QString& server, const QString& port)
{
    // Only the server is compared: a known server with another port replaces its old entry. Adding
    // a to a, b, c gives b, c, a.
    const qsizetype same = m_recentServers.lastIndexOf(server);
    if (same >= 0) {
        m_recentServers.removeAt(same);
        m_recentPorts.removeAt(same);
    } else if (m_recentServers.size() >= MaxRecentLogins) {
        // Drops the oldest login. With five entries four remain, mid leaves them unchanged, and
        // the append below makes five again.
        m_recentServers.removeFirst();
        m_recentPorts.removeFirst();
        m_recentServers = m_recentServers.mid(0, MaxRecentLogins - 1);
        m_recentPorts = m_recentPorts.mid(0, MaxRecentLogins - 1);
    }
    m_recentServers.append(server);
    m_recentPorts.append(port);
}

// With two logins, 0 and 1 give a server, 2 to 4 and negative indexes throw, and 5 or more gives
// an empty text.
QString CClientRegistrySettings::GetRecentLoginServer(int index) const
{
    if (index >= MaxRecentLogins)
        return QString();
    if (index < 0 || index >= m_recentServers.size())
        throw std::out_of_range("recent login index out of range");
    return m_recentServers.at(index);
}

// Takes the same index, with the same limits, as GetRecentLoginServer.
QString CClientRegistrySettings::GetRecentLoginPort(int index) const
{
    if (index >= MaxRecentLogins)
        return QString();
    if (index < 0 || index >= m_recentPorts.size())
        throw std::out_of_range("recent login index out of range");
    return m_recentPorts.at(index);
}

void CClientRegistrySettings::LoadRecentLogins()
{
    m_recentServers.clear();
    m_recentPorts.clear();
    QString text;
    RegReadString(*m_root, ExplorerSettingsKey, Name("Success Login"), text, QString());
    // Each field ends at a comma, so a missing last one is added: "srv1,5000" is read like
    // "srv1,5000,". An empty text becomes "," and gives one entry with empty server and port.
    if (!text.endsWith(QLatin1Char(',')))
        text += QLatin1Char(',');
    qsizetype pos = 0;
    for (int i = 0; i < MaxRecentLogins; ++i) {
        const qsizetype serverEnd = text.indexOf(QLatin1Char(','), pos);
        if (serverEnd < 0)
            break;
        const qsizetype portEnd = text.indexOf(QLatin1Char(','), serverEnd + 1);
        m_recentServers.append(text.mid(pos, serverEnd - pos));
        // A server without a port, as the last one in "srv1,5000,srv2", gets an empty port so that
        // both lists stay equally long.
        if (portEnd < 0) {
            m_recentPorts.append(QString());
            break;
        }
        m_recentPorts.append(text.mid(serverEnd + 1, portEnd - serverEnd - 1));
        pos = portEnd + 1;
    }
}

// Writes the oldest login first with a comma after every field, as in "srv1,5000,srv2,5001,", the
// form LoadRecentLogins splits.
void CClientRegistrySettings::SaveRecentLogins()
{
    QString text;
    for (qsizetype i = 0; i < m_recentServers.size(); ++i)
        text += m_recentServers.at(i) + QLatin1Char(',') + m_recentPorts.value(i) + QLatin1Char(',');
    RegWriteString(*m_root, ExplorerSettingsKey, Name("Success Login"), text);
}

// Gives the middle two thirds of the screen: 1920 by 1080 yields left 320, top 180, width 1280 and
// height 720. A width or height that is not positive falls back on its own, to 640 or 480.
void CClientRegistrySettings::GetDefaultWindowRect(QRect& rect) const
{
    const int w = m_screenSize.width() > 0 ? m_screenSize.width() : 640;
    const int h = m_screenSize.height() > 0 ? m_screenSize.height() : 480;
    const int left = w / 6;
    const int top = h / 6;
    const int right = 5 * w / 6;
    const int bottom = 5 * h / 6;
    rect = QRect(left, top, right - left, bottom - top);
}

// Used when the settings name no key or an empty one. Text enciphered under it can be read back
// only while it stays the same.
QString CClientRegistrySettings::BuiltInPasswordKey()
{
    return QStringLiteral("Bv7Kst3adRmPwK3y");
}

// Upper case matters, because HexDigitValue does not know the lower-case digits.
QString CClientRegistrySettings::BytesToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Two digits make a byte, the high one first: "0A1F" gives 10 and 31. A single digit left at the
// end is ignored.
QByteArray CClientRegistrySettings::HexToBytes(const QString& hex)
{
    QByteArray bytes(hex.size() / 2, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(HexDigitValue(hex.at(2 * i)) * 16 + HexDigitValue(hex.at(2 * i + 1)));
    return bytes;
}

QString CClientRegistrySettings::EncryptPassword(const QString& password, const QString& key)
{
    if (password.isEmpty())
        return QString();
    QByteArray bytes;
    // Each UTF-16 unit is written low byte first whatever the machine's byte order: "A" gives
    // 0x41, 0x00. DecryptPassword puts them together the same way.
    for (QChar c : password) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    // Fills the last block with zeros: three units are 6 bytes and get 2 more. The outer remainder
    // keeps a full block, such as four units, from getting 8 needless ones.
    bytes.append(QByteArray((8 - bytes.size() % 8) % 8, '\0'));
    BlowfishBlocks(bytes, key, true);
    return BytesToHex(bytes);
}

QString CClientRegistrySettings::DecryptPassword(const QString& hex, const QString& key)
{
    // One 8-byte block is 16 digits, so a text of any other length cannot be whole blocks and
    // gives an empty password.
    if (hex.isEmpty() || hex.size() % 16 != 0)
        return QString();
    QByteArray bytes = HexToBytes(hex);
    BlowfishBlocks(bytes, key, false);
    QString password;
    for (qsizetype i = 0; i + 1 < bytes.size() && password.size() < MaxPasswordUnits; i += 2) {
        // Without the casts to uint8_t, a byte of 0x80 or more would be sign-extended where char
        // is signed and would spoil the other half of the unit.
        const char16_t unit = static_cast<char16_t>(
            static_cast<uint8_t>(bytes.at(i)) | (static_cast<uint8_t>(bytes.at(i + 1)) << 8));
        // A zero unit is padding and ends the password. One that fills its blocks exactly has none
        // and ends with the bytes.
        if (unit == 0)
            break;
        password += QChar(unit);
    }
    return password;
}
