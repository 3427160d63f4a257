/*
 * Keeps enciphered user keys in a profile-style database file and reads them back. An import takes
 * a key file through a locked read, the split into lines, the marker check and the hash check, and
 * only then writes its nine values, the key still enciphered. A lookup rebuilds the section name,
 * reads the nine values, checks the hash again and deciphers the key with the database key held by
 * the object. Both directions walk the values by one shared index, so the stored names, the entry
 * fields and the key file lines have to stay in step.
 */
#include "workspace/blowfish_user_key_store.h"

#include "foundation/blowfish.h"
#include "foundation/completed_message.h"
#include "foundation/global_functions.h"
#include "foundation/md4_digest.h"
#include "platform/file_descriptor.h"
#include "platform/private_profile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kKeyFileLines = 18;
// A key file is a few hundred bytes; only its beginning is read.
constexpr qsizetype kMaxKeyFileBytes = 64 * 1024;
// Room of the buffer each stored value is read into.
constexpr int kValueBufferChars = 260;
constexpr mode_t kDatabaseMode = 0600;

const QString kWrongFormat = QStringLiteral("Wrong registry Blowfish user key format");

// Names of the stored values, in the order they are written.
const char* const kValueNames[] = {"User Name", "Is CacheServer", "DBServer Name", "Server Name",
    "Database Name", "Key File Type ID", "Expires", "Key", "Hash"};

// Marker lines of a key file by line index (0-based); line 3's marker is not checked.
struct Marker
{
    int line;
    const char* text;
};
// Index 2, the line ahead of the cache server value, has no entry, so any text there is accepted.
constexpr Marker kMarkers[] = {{0, "***UserName"}, {4, "***DBServerName"}, {6, "***ServerName"},
    {8, "***DatabaseName"}, {10, "***KeyFileTypeID"}, {12, "***Expires"}, {14, "***Key"}, {16, "***Hash"}};

QString* ValueOf(CBlowfishUserKeyEntry& entry, int index)
{
    QString* const values[] = {&entry.userName, &entry.cacheServer, &entry.dbServerName, &entry.serverName,
        &entry.databaseName, &entry.keyTypeId, &entry.expires, &entry.key, &entry.hash};
    return values[index];
}

// The leading decimal digits of text as a number (0 when there are none, -1 when too large).
long long LeadingNumber(const QString& text)
{
    long long value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
        // Testing after each digit keeps the sum far from overflow and lets callers narrow the
        // result to int; 1000000000 itself still passes.
        if (value > 1000000000LL)
            return -1;
    }
    return value;
}

enum class ReadResult { Ok, OpenFailed, ReadFailed };

// Reads the beginning of the key file under a shared lock, so that no cooperating writer changes it
// meanwhile.
ReadResult ReadKeyFile(const QString& path, QByteArray& bytes)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the regular-file test
    // below then turns such a path away.
    const CFileDescriptor fd = OpenDescriptor(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (!fd.IsOpen())
        return ReadResult::OpenFailed;
    struct stat st
    { };
    // With LOCK_NB a file that a writer holds locked is reported at once as an open failure
    // instead of being waited for.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0)
        return ReadResult::OpenFailed;
    bytes.resize(kMaxKeyFileBytes);
    size_t filled = 0;
    const int err = ReadAll(fd.Get(), bytes.data(), static_cast<size_t>(bytes.size()), filled);
    bytes.resize(static_cast<qsizetype>(filled));
    return err == 0 ? ReadResult::Ok : ReadResult::ReadFailed;
}

// The key file's lines: UTF-16LE after a two-byte mark that is not checked, each line ended by the
// code unit 0x000A alone. Missing lines are empty.
QStringList SplitKeyFileLines(const QByteArray& bytes)
{
    QString text;
    // Only whole pairs are taken, so an odd last byte is dropped. After the mark, the bytes 41 00
    // 0A 00 give "A" and a line end. A carriage return would stay in its line and make a marker
    // comparison fail. The uint8_t casts keep bytes from 0x80 up from being sign-extended.
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8))));
    QStringList lines = text.split(u'\n');
    while (lines.size() < kKeyFileLines)
        lines.append(QString());
    return lines.mid(0, kKeyFileLines);
}

} // namespace

QByteArray KeyDatabaseKeyFromSetting(const QString& settingValue)
{
    if (settingValue.isEmpty())
        return QByteArray(BlowfishKeyDatabase::DefaultDatabaseKey);
    return settingValue.toUtf8();
}

CBlowfishUserKeyStore::CBlowfishUserKeyStore(int locationFlag, QByteArray databaseKey)
    : m_locationFlag(locationFlag)
    , m_databaseKey(std::move(databaseKey))
{
    if (m_databaseKey.isEmpty())
        m_databaseKey = QByteArray(BlowfishKeyDatabase::DefaultDatabaseKey);
}

CBlowfishUserKeyStore::~CBlowfishUserKeyStore() = default;

QString CBlowfishUserKeyStore::GetKeyDatabasePath() const
{
    const QString fileName = QString::fromLatin1(BlowfishKeyDatabase::FileName);
    QString folder;
    if (m_locationFlag == 0) {
        if (!CGlobalFunctions::GetProductFolder(folder))
            return QString();
    } else {
        // The outcome is judged by the folder alone. The empty path returned on failure makes both
        // the write and the lookup fail with their own messages.
        QString program;
        CGlobalFunctions::GetProgramFolder(folder, program);
        if (folder.isEmpty())
            return QString();
    }
    return CGlobalFunctions::JoinLocalPath(folder, fileName);
}

QString CBlowfishUserKeyStore::MakeSectionName(
    const QString& userName, const QString& serverName, const QString& flagText)
{
    // For example "True_main_anna". Import and lookup must build the name the same way, or a
    // stored entry is not found again.
    return flagText + u'_' + serverName + u'_' + userName;
}

QString CBlowfishUserKeyStore::ComputeEntryHash(
    const CBlowfishUserKeyEntry& entry, const QString& keyTypeText)
{
    const QString text = QString::fromLatin1(BlowfishKeyDatabase::HashLeadText) + entry.userName
        + entry.cacheServer + entry.dbServerName + entry.serverName + entry.databaseName + keyTypeText
        + entry.expires + entry.key + QString::fromLatin1(BlowfishKeyDatabase::HashTrailText);
    QByteArray units;
    units.reserve(text.size() * 2);
    // Each code unit goes in low byte first whatever the host's byte order, so "B" adds 42 00. The
    // values are joined without separators; a change of order or encoding would invalidate the
    // hashes of existing files and entries.
    for (QChar c : text)
        units.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    CMD4Digest md4;
    md4.Update(units.constData(), size_t(units.size()));
    DigestBytes digest {};
    md4.Final(digest);
    return BytesToHex(digest.data(), digest.size());
}

bool CBlowfishUserKeyStore::VerifyKeyHash(const CBlowfishUserKeyEntry& entry, int keyType)
{
    if (keyType != 2)
        return false;
    // The caller parses the type from text, so "02" also arrives here as 2, yet the hash is still
    // taken over "2". The comparison is case-sensitive and needs upper-case digits.
    return ComputeEntryHash(entry, QStringLiteral("2")) == entry.hash;
}

int CBlowfishUserKeyStore::HexDigitValue(QChar c)
{
    if (c >= u'1' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    // The digit 0 arrives here too, along with every character that is not an upper-case hex
    // digit, such as the x of a "0x" prefix.
    return 0;
}

QChar CBlowfishUserKeyStore::HexDigitChar(int value)
{
    return QChar(u"0123456789ABCDEF"[value & 0xF]);
}

CBlowfishUserKeyStore::UserKey CBlowfishUserKeyStore::HexToBytes(const QString& text)
{
    // Taking the last 32 characters drops a leading "0x" from a full-length key. Shorter text is
    // filled with zeros on the left: "0xAB" gives fifteen zero bytes and then 0xAB.
    const QString digits = text.right(2 * KeyLength).rightJustified(2 * KeyLength, u'0');
    UserKey bytes {};
    for (int i = 0; i < KeyLength; ++i)
        bytes[size_t(i)] = uint8_t((HexDigitValue(digits[2 * i]) << 4) | HexDigitValue(digits[2 * i + 1]));
    return bytes;
}

QString CBlowfishUserKeyStore::BytesToHex(const uint8_t* bytes, size_t count)
{
    QString text = QStringLiteral("0x");
    for (size_t i = 0; i < count; ++i)
        text.append(HexDigitChar(bytes[i] >> 4)).append(HexDigitChar(bytes[i] & 0xF));
    return text;
}

bool CBlowfishUserKeyStore::ParseExpiryDate(const QString& text, QDate& date)
{
    if (text.size() <= 5 || text[4] != u'/')
        return false;
    const qsizetype second = text.indexOf(u'/', 5);
    // The second slash must stand at index 5 to 7, which leaves at most two characters for the
    // month; a missing slash gives -1 and fails as well. In "2024/3/15" it stands at 6, so the
    // month is "3" and the day "15".
    if (second < 5 || second > 7 || text.size() - second - 1 > 2)
        return false;
    const long long year = LeadingNumber(text.left(4));
    const long long month = LeadingNumber(text.mid(5, second - 5));
    const long long day = LeadingNumber(text.mid(second + 1));
    // Only the layout decides the result: "2024/13/01" returns true with an invalid date, which
    // IsUserKeyExpired then counts as expired.
    date = QDate(int(year), int(month), int(day));
    return true;
}

bool CBlowfishUserKeyStore::IsUserKeyExpired(int neverExpires, const QDate& expiry, const QDateTime& now)
{
    if (neverExpires)
        return false;
    if (!expiry.isValid())
        return true;
    // The key runs out as its expiry day begins: with 2024/3/15 it is still valid at exactly 00:00
    // on the 15th and expired right after.
    return QDateTime(expiry, QTime(0, 0), Qt::LocalTime) < now;
}

bool CBlowfishUserKeyStore::ImportUserKeyFile(const QString& path, QString& message)
{
    QByteArray bytes;
    switch (ReadKeyFile(path, bytes)) {
    case ReadResult::OpenFailed:
        message = QStringLiteral("Error opening Blowfish user key file ") + path;
        return false;
    case ReadResult::ReadFailed:
        message = QStringLiteral("Unexpected error occured while reading Blowfish user key file ") + path;
        return false;
    case ReadResult::Ok:
        break;
    }
    const QStringList lines = SplitKeyFileLines(bytes);
    for (const Marker& marker : kMarkers) {
        if (lines[marker.line] != QLatin1String(marker.text)) {
            message = QStringLiteral("Blowfish user key file format error");
            return false;
        }
    }
    CBlowfishUserKeyEntry entry;
    for (int i = 0; i < 9; ++i)
        *ValueOf(entry, i) = lines[2 * i + 1];
    // The hash is taken over the file's own type text, so the import does not insist on type 2;
    // GetUserKey does that. Nothing has been written up to this point.
    if (ComputeEntryHash(entry, entry.keyTypeId) != entry.hash) {
        message = QStringLiteral("Error verifying hash value of the Blowfish user key file");
        return false;
    }
    return WriteUserKey(entry, message);
}

bool CBlowfishUserKeyStore::WriteUserKey(const CBlowfishUserKeyEntry& entry, QString& message) const
{
    const QString path = GetKeyDatabasePath();
    // The product's data folder may not exist yet on a fresh account; create it private to the user.
    if (!path.isEmpty()) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QFileInfo(folder).isDir()) {
            // mkdir creates one level only, so the parents have to exist first. Neither call's
            // result is tested; the write below decides success.
            CGlobalFunctions::CreateDirectoryChain(QFileInfo(folder).absolutePath());
            ::mkdir(QFile::encodeName(folder).constData(), 0700);
        }
    }
    const QString section = MakeSectionName(entry.userName, entry.serverName, entry.cacheServer);
    // The nine values go in one replacement of the file: a crash never leaves an entry that mixes
    // two keys' values.
    CBlowfishUserKeyEntry values = entry;
    QList<QPair<QString, QString>> keysAndValues;
    for (int i = 0; i < 9; ++i)
        keysAndValues.append({QLatin1String(kValueNames[i]), *ValueOf(values, i)});
    if (path.isEmpty() || !WritePrivateProfileStrings(section, keysAndValues, path, kDatabaseMode)) {
        message = QStringLiteral("Error occurred while writing Blowfish user key into database");
        return false;
    }
    message = CompletedMessage();
    return true;
}

bool CBlowfishUserKeyStore::GetUserKey(bool cacheServer, const QString& userName, const QString& serverName,
    UserKey& key, int& keyLength, int& neverExpires, QDate& expiry, QString& message) const
{
    const QString flagText = cacheServer ? QStringLiteral("True") : QStringLiteral("False");
    const QString section = MakeSectionName(userName, serverName, flagText);
    const QString path = GetKeyDatabasePath();
    CBlowfishUserKeyEntry entry;
    for (int i = 0; i < 9; ++i) {
        QString* value = ValueOf(entry, i);
        *value = path.isEmpty() ? QString()
                                : GetPrivateProfileString(section, QLatin1String(kValueNames[i]), QString(),
                                    kValueBufferChars, path);
        // An empty value counts as missing, so all nine must be filled, even those the caller gets
        // nothing back from.
        if (value->isEmpty()) {
            message = kWrongFormat;
            return false;
        }
    }
    const long long keyType = LeadingNumber(entry.keyTypeId);
    if (!VerifyKeyHash(entry, int(keyType))) {
        message = QStringLiteral("Unable to verify hash checksum while getting Blowfish user key");
        return false;
    }
    // HexToBytes would pad a short key with zeros and yield a wrong key without complaint, so the
    // length is checked first.
    if (entry.key.size() < 2 * KeyLength) {
        message = kWrongFormat;
        return false;
    }
    const UserKey enciphered = HexToBytes(entry.key);
    CBlowfish cipher;
    cipher.SetKey(reinterpret_cast<const uint8_t*>(m_databaseKey.constData()), size_t(m_databaseKey.size()));
    // The 16 bytes are two whole Blowfish blocks, so no padding is involved.
    cipher.Decrypt(enciphered.data(), key.data(), KeyLength);
    if (entry.expires == QLatin1String("Never")) {
        neverExpires = 1;
    } else {
        neverExpires = 0;
        // By now key is already filled, so callers may use the outputs only when true is returned.
        // For "Never", expiry is left as the caller passed it.
        if (!ParseExpiryDate(entry.expires, expiry)) {
            message = kWrongFormat;
            return false;
        }
    }
    keyLength = KeyLength;
    message = CompletedMessage();
    return true;
}
