#include "tests/server/user_key_files.h"
#include "tests/server/write_all.h"

#include "tests/server/blowfish_codec.h"
#include "tests/server/sample_repository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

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

namespace {

// The marker of this writer's temp copies: "<user>.sek" is written as "<user>.sek.keytmp-<random>".
const QString TempMarker = QStringLiteral(".sek.keytmp-");

// Removes the temp copies a killed run left in folder: only names with the marker, never through a
// link (a link of that name goes itself).
void RemoveOwnTemps(const QString& folder)
{
    const QStringList leftovers = QDir(folder).entryList(
        {QStringLiteral("*") + TempMarker + QStringLiteral("*")}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : leftovers)
        ::unlink(QFile::encodeName(QDir(folder).filePath(name)).constData());
}

// Writes bytes to path as a new file of mode 0600 from its creation on: a temp copy beside it, synced,
// renamed over path, and the folder synced. False (and no temp copy left) on any failure.
bool WriteKeyFile(const QString& folder, const QString& path, const QByteArray& bytes)
{
    const QString temp
        = path + QStringLiteral(".keytmp-") + QString::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray tempName = QFile::encodeName(temp);
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written
        = WriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size())) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tempName.constData());
        return false;
    }
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const bool synced = ::fsync(folderFd) == 0;
    ::close(folderFd);
    return synced;
}

} // namespace

QStringList WriteSampleKeyFiles(const QString& folder, const QString& serverName)
{
    if (!QDir().mkpath(folder))
        return {};
    RemoveOwnTemps(folder);
    QStringList written;
    for (const SampleAccount& account : SampleAccounts) {
        const QString name = QString::fromLatin1(account.name);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".sek"));
        if (!WriteKeyFile(
                folder, path, EncodeUserKeyFile(name, serverName, QByteArray(account.blowfishKey, 16))))
            return {};
        written << path;
    }
    return written;
}

} // namespace testserver
