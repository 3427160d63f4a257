#pragma once

// Writes user key files (".sek") as the issuing side does, for tests that import keys.
#include "foundation/blowfish.h"
#include "foundation/md4_digest.h"
#include "workspace/blowfish_user_key_store.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace keyfiles {

struct KeyFileValues
{
    QString user;
    QString server; // the server's own name, as it reports it in the handshake
    QByteArray key; // the 16 plain key bytes
    QString expires = QStringLiteral("Never"); // or year/month/day
    QString dbServer = QStringLiteral("DBHOST");
    QString database = QStringLiteral("MainDB");
    QString cacheServer = QStringLiteral("False");
};

inline QString UpperHex(const QByteArray& bytes)
{
    return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
}

inline QByteArray Utf16(const QString& text)
{
    QByteArray units;
    for (char16_t unit : text.toStdU16String())
        units.append(char(unit & 0xFF)).append(char(unit >> 8));
    return units;
}

// The file's bytes: the key enciphered with the built-in database key, the entry hash over the fixed
// texts around the values.
inline QByteArray EncodeKeyFile(const KeyFileValues& v)
{
    CBlowfish cipher;
    const QByteArray databaseKey(BlowfishKeyDatabase::DefaultDatabaseKey);
    cipher.SetKey(reinterpret_cast<const uint8_t*>(databaseKey.constData()), size_t(databaseKey.size()));
    QByteArray enciphered(v.key.size(), '\0');
    cipher.Encrypt(reinterpret_cast<const uint8_t*>(v.key.constData()),
        reinterpret_cast<uint8_t*>(enciphered.data()), size_t(v.key.size()));
    const QString key = UpperHex(enciphered);
    const QString keyType = QStringLiteral("2");
    const QByteArray hashed = Utf16(QString::fromLatin1(BlowfishKeyDatabase::HashLeadText) + v.user
        + v.cacheServer + v.dbServer + v.server + v.database + keyType + v.expires + key
        + QString::fromLatin1(BlowfishKeyDatabase::HashTrailText));
    CMD4Digest md4;
    md4.Update(hashed.constData(), size_t(hashed.size()));
    DigestBytes digest {};
    md4.Final(digest);
    const QString hash
        = UpperHex(QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())));
    const QStringList lines = {"***UserName", v.user, "***IsCacheServer", v.cacheServer, "***DBServerName",
        v.dbServer, "***ServerName", v.server, "***DatabaseName", v.database, "***KeyFileTypeID", keyType,
        "***Expires", v.expires, "***Key", key, "***Hash", hash};
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString& line : lines)
        bytes += Utf16(line + QStringLiteral("\n"));
    return bytes;
}

inline bool WriteKeyFile(const QString& path, const KeyFileValues& values)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(EncodeKeyFile(values)) >= 0;
}

} // namespace keyfiles
