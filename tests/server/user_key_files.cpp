#include "tests/server/user_key_files.h"

#include "tests/server/blowfish_codec.h"
#include "tests/server/sample_repository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>
#include <QStringList>

namespace testserver {

namespace {

// The issuer's fixed texts and database key: what the client expects of a key file it imports.
constexpr const char* HashLeadText = "BvKs<<";
constexpr const char* HashTrailText = ">>End";
constexpr const char* DatabaseKey = "Vkbs";
constexpr const char* KeyType = "2";
constexpr const char* NeverExpires = "Never";

QByteArray Utf16Le(const QString& text)
{
    QByteArray units;
    units.reserve(text.size() * 2);
    for (const QChar c : text)
        units.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return units;
}

QString UpperHex(const QByteArray& bytes)
{
    return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

QByteArray EncodeUserKeyFile(const QString& user, const QString& serverName, const QByteArray& key)
{
    const QString cacheServer = QStringLiteral("False");
    const QString dbServer = QStringLiteral("DBHOST");
    const QString database = QStringLiteral("MainDB");
    const QString sealedKey = UpperHex(BlowfishCodec(QByteArray(DatabaseKey)).Encrypt(key));
    const QString hashed = QLatin1String(HashLeadText) + user + cacheServer + dbServer + serverName + database
        + QLatin1String(KeyType) + QLatin1String(NeverExpires) + sealedKey + QLatin1String(HashTrailText);
    const QString hash = UpperHex(QCryptographicHash::hash(Utf16Le(hashed), QCryptographicHash::Md4));
    const QStringList lines = {QStringLiteral("***UserName"), user, QStringLiteral("***IsCacheServer"),
        cacheServer, QStringLiteral("***DBServerName"), dbServer, QStringLiteral("***ServerName"), serverName,
        QStringLiteral("***DatabaseName"), database, QStringLiteral("***KeyFileTypeID"),
        QLatin1String(KeyType), QStringLiteral("***Expires"), QLatin1String(NeverExpires),
        QStringLiteral("***Key"), sealedKey, QStringLiteral("***Hash"), hash};
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString& line : lines)
        bytes += Utf16Le(line + QLatin1Char('\n'));
    return bytes;
}

QStringList WriteSampleKeyFiles(const QString& folder, const QString& serverName)
{
    if (!QDir().mkpath(folder))
        return {};
    QStringList written;
    for (const SampleAccount& account : SampleAccounts) {
        const QString name = QString::fromLatin1(account.name);
        QSaveFile file(QDir(folder).filePath(name + QStringLiteral(".sek")));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(EncodeUserKeyFile(name, serverName, QByteArray(account.blowfishKey, 16)));
        if (!file.commit()
            || !QFile::setPermissions(file.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return {};
        written << file.fileName();
    }
    return written;
}

} // namespace testserver
