#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// Constants shared with the side that issues user key files.
namespace BlowfishKeyDatabase {
inline constexpr const char* FileName = "Blowfish_Key_DB.ini";
// Put before and after the values of an entry when its hash is computed.
inline constexpr const char* HashLeadText = "BvKs<<";
inline constexpr const char* HashTrailText = ">>End";
// The built-in key that enciphers the stored user keys; the setting below overrides it.
inline constexpr const char* DefaultDatabaseKey = "Vkbs";
// Name of the setting (a text value of the client's settings) that holds the database key.
inline constexpr const char* DatabaseKeySetting = "Blowfish Key Database Key";
} // namespace BlowfishKeyDatabase

// The database key for a value read from the DatabaseKeySetting setting: the value's UTF-8 bytes,
// or the built-in key when the value is empty or absent.
QByteArray KeyDatabaseKeyFromSetting(const QString& settingValue);

// The nine values of one key entry, in the order they are stored.
struct CBlowfishUserKeyEntry
{
    QString userName;
    QString cacheServer; // flag text as the key file gives it; lookups use "True" or "False"
    QString dbServerName;
    QString serverName;
    QString databaseName;
    QString keyTypeId; // decimal text; only type 2 is accepted when a key is read
    QString expires; // "Never" or year/month/day
    QString key; // the last 32 characters: 16 enciphered bytes as upper-case hex digits
    QString hash; // "0x" + the entry's MD4 digest as 32 upper-case hex digits
};

// Imports user key files (".sek") into the key database "Blowfish_Key_DB.ini" and gives back the
// deciphered 16-byte key of a user on a main or a cache server. The entry hash guards against
// damaged or hand-edited files and entries; it is no proof of origin, as its fixed texts ship with
// the client. The database file is written with mode 0600. Built on the stack for one use.
class CBlowfishUserKeyStore
{
public:
    static constexpr int KeyLength = 16;
    using UserKey = std::array<uint8_t, KeyLength>;

    // locationFlag 0 keeps the database in the product's data folder, non-zero beside the program.
    // databaseKey deciphers stored keys (see KeyDatabaseKeyFromSetting).
    explicit CBlowfishUserKeyStore(
        int locationFlag, QByteArray databaseKey = QByteArray(BlowfishKeyDatabase::DefaultDatabaseKey));
    virtual ~CBlowfishUserKeyStore();

    // Checks the key file (layout and hash) and writes its entry; message "Completed" on success.
    bool ImportUserKeyFile(const QString& path, QString& message);

    // Reads, checks and deciphers the key of (cacheServer, serverName, userName). On success key
    // holds the key, keyLength is 16, and either neverExpires is 1 or expiry holds the expiry date
    // (invalid when the stored numbers make no date); the caller decides whether it has expired.
    bool GetUserKey(bool cacheServer, const QString& userName, const QString& serverName, UserKey& key,
        int& keyLength, int& neverExpires, QDate& expiry, QString& message) const;

    // Whether a key read by GetUserKey has expired at now: its date (midnight, local time) lies
    // before now. A date that is not valid counts as expired.
    static bool IsUserKeyExpired(int neverExpires, const QDate& expiry, const QDateTime& now);

    // The database file; empty when no folder for it is known.
    QString GetKeyDatabasePath() const;

    static QString MakeSectionName(
        const QString& userName, const QString& serverName, const QString& flagText);
    // "0x" + the MD4 digest of the entry's values (the stored hash excluded), keyTypeText standing
    // in for the entry's key type.
    static QString ComputeEntryHash(const CBlowfishUserKeyEntry& entry, const QString& keyTypeText);
    // The stored type must be 2 and the hash, computed with "2" as the type, must match exactly.
    static bool VerifyKeyHash(const CBlowfishUserKeyEntry& entry, int keyType);

    static UserKey HexToBytes(const QString& text);
    static QString BytesToHex(const uint8_t* bytes, size_t count);
    static int HexDigitValue(QChar c);
    static QChar HexDigitChar(int value);
    // Accepts year/month/day with a four-character year, one to three characters of month and at
    // most two of day; true with a date that may be invalid when the numbers make none.
    static bool ParseExpiryDate(const QString& text, QDate& date);

private:
    bool WriteUserKey(const CBlowfishUserKeyEntry& entry, QString& message) const;

    int m_locationFlag;
    QByteArray m_databaseKey;
};
