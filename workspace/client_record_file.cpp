/*
 * Reads and replaces whole JSON record files, and converts the digests and 64-bit numbers they
 * hold to and from text. Change takes the directory cache lock, gets the current bytes through
 * Read, lets the caller's function make the new ones and replaces the file; Read on its own takes
 * no lock. Failures come back as false with a text. Those of ReadItems and DamagedItemText are
 * bare reasons, worded to follow the colon in NotReadText. Nothing is kept between calls.
 */
#include "workspace/client_record_file.h"

#include "platform/atomic_file_writer.h"
#include "platform/file_descriptor.h"
#include "workspace/directory_cache_lock.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cctype>
#include <cmath>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bigger than any file of the records of a user's check outs; a larger one is not the client's.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

using ClientRecordFile::NotReadText;

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the open file is not one of the client's records; "" when it is.
QString RefusalOf(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    // A file of exactly 67108864 bytes still passes; one byte more is refused.
    if (st.st_size > kMaxFileSize)
        return QStringLiteral("it is larger than any such file of this program");
    return QString();
}

} // namespace

namespace ClientRecordFile {

QString NotReadText(const QString& path, const QString& reason)
{
    return QStringLiteral("The file %1 could not be read: %2").arg(path, reason);
}

// Gives two lower-case digits per byte, so the bytes 10 and 255 become "0aff".
QString DigestText(const DigestBytes& digest)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(digest.size()))
            .toHex());
}

// Takes upper-case and lower-case digits alike. The digest is written only after all checks, so a
// refused text leaves it as it was.
bool DigestFromText(const QString& text, DigestBytes& digest)
{
    const QByteArray latin = text.toLatin1();
    // fromHex skips characters that are not hex digits instead of failing, so they have to be
    // found here. The cast keeps negative char values away from isxdigit, which is undefined for
    // them.
    const bool hex = std::all_of(
        latin.begin(), latin.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    const QByteArray bytes = QByteArray::fromHex(latin);
    if (!hex || latin.size() != 2 * static_cast<qsizetype>(digest.size())
        || bytes.size() != static_cast<qsizetype>(digest.size()))
        return false;
    std::memcpy(digest.data(), bytes.constData(), digest.size());
    return true;
}

QString NumberText(uint64_t number)
{
    return QString::number(number);
}

bool NumberFromValue(const QJsonValue& value, uint64_t& number)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    bool ok = false;
    const uint64_t read = text.toULongLong(&ok, 10);
    // toULongLong also takes leading spaces and a plus sign, so " 5" and "+5" are refused by their
    // first character. The test for an empty text must come before front().
    if (!ok || text.isEmpty() || !text.front().isDigit())
        return false;
    number = read;
    return true;
}

bool DigestFromValue(const QJsonValue& value, DigestBytes& digest)
{
    return value.isString() && DigestFromText(value.toString(), digest);
}

bool OptionalNumber(const QJsonObject& item, const QString& key, uint64_t& number)
{
    const auto found = item.constFind(key);
    return found == item.constEnd() || NumberFromValue(*found, number);
}

// present tells only that the key exists: with an invalid value it is true while the result is
// false.
bool OptionalDigest(const QJsonObject& item, const QString& key, DigestBytes& digest, bool& present)
{
    const auto found = item.constFind(key);
    present = found != item.constEnd();
    return !present || DigestFromValue(*found, digest);
}

bool ReadItems(const QByteArray& bytes, int format, QJsonArray& items, QString& reason)
{
    // Emptied first, so every refusal below leaves the caller with no items.
    items = QJsonArray();
    if (bytes.isEmpty()) {
        reason = QStringLiteral("it is empty");
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        reason = QStringLiteral("its content is damaged (%1 at byte %2)")
                     .arg(error.errorString())
                     .arg(error.offset);
        return false;
    }
    const QJsonObject root = document.object();
    const QJsonValue written = root.value(QStringLiteral("format"));
    const double writtenFormat = written.toDouble();
    if (!document.isObject() || !written.isDouble() || writtenFormat < 1
        || writtenFormat != std::floor(writtenFormat)) {
        reason = QStringLiteral("its content is damaged (it is not a record document of this program)");
        return false;
    }
    // Checked before the items are looked at: with format 2 expected, a file of format 3 is
    // reported as newer even if it has no "items" array. A lower format falls through to the next
    // check and counts as damaged.
    if (writtenFormat > format) {
        reason = QStringLiteral("it was written by a newer version of this program (format %1)")
                     .arg(QString::number(writtenFormat, 'g', 17));
        return false;
    }
    const QJsonValue list = root.value(QStringLiteral("items"));
    if (writtenFormat != format || !list.isArray()) {
        reason = QStringLiteral("its content is damaged (it is not a record document of this program)");
        return false;
    }
    items = list.toArray();
    return true;
}

QByteArray WriteItems(int format, const QJsonArray& items)
{
    return QJsonDocument(QJsonObject {{QStringLiteral("format"), format}, {QStringLiteral("items"), items}})
        .toJson(QJsonDocument::Compact);
}

QString DamagedItemText(qsizetype index)
{
    return QStringLiteral("its content is damaged (record %1 is not one of this program)").arg(index + 1);
}

bool Read(const QString& path, std::optional<QByteArray>& bytes, QString& message)
{
    bytes.reset();
    // Not blocking: a pipe in the file's place must not hold the client up.
    const CFileDescriptor file
        = OpenDescriptor(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!file.IsOpen()) {
        // Taken at once, before another call can change errno.
        const int error = errno;
        // A missing file is a success with bytes unset. A file of zero length gives set but empty
        // bytes, which ReadItems refuses.
        if (error == ENOENT)
            return true;
        // With O_NOFOLLOW, open fails with ELOOP when the last part of the path is a symbolic
        // link.
        message
            = NotReadText(path, error == ELOOP ? QStringLiteral("it is a symbolic link") : ErrnoText(error));
        return false;
    }
    struct stat st
    { };
    // Asks about the open descriptor, not the path, so the checks concern the very file that is
    // read below even if the path is replaced meanwhile.
    if (::fstat(file.Get(), &st) != 0) {
        message = NotReadText(path, ErrnoText(errno));
        return false;
    }
    if (const QString refusal = RefusalOf(st); !refusal.isEmpty()) {
        message = NotReadText(path, refusal);
        return false;
    }
    QByteArray read;
    // The limit is passed again because the file may have grown since fstat.
    if (const int error = ReadAll(file.Get(), read, kMaxFileSize); error != 0) {
        message = NotReadText(path, ErrnoText(error));
        return false;
    }
    bytes = std::move(read);
    return true;
}

bool Change(const QString& path, const Changer& change, QString& message, const CLockWaitPolicy& wait)
{
    // Held until the function returns, across read, change and replace. If it covered only the
    // write, two clients could start from the same bytes and the later one would drop the other's
    // records.
    const CDirectoryCacheLock lock(path, wait);
    if (!lock.IsHeld()) {
        if (!lock.Refusal().isEmpty())
            message = lock.Refusal();
        else if (lock.WasBusy())
            message = QStringLiteral("The file %1 is in use by another program.").arg(path);
        else
            message = QStringLiteral("The file %1 could not be written: its lock file %2 cannot be made")
                          .arg(path, CDirectoryCacheLock::LockFilePath(path));
        return false;
    }
    std::optional<QByteArray> bytes;
    // A missing file goes on with bytes unset, so change can create the first content; an
    // unreadable one stops here, before anything is written.
    if (!Read(path, bytes, message))
        return false;
    QByteArray replacement;
    if (!change(bytes, replacement, message))
        return false;
    // Under the lock no other writer is between its temp write and its rename: any temp file there
    // is a killed write's.
    CAtomicFileWriter::RemoveStaleTempFiles(path, std::chrono::seconds(0));
    if (const int error
        = CAtomicFileWriter::Replace(path, replacement, CAtomicFileWriter::Mode::Exactly(0600));
        error != 0) {
        message = QStringLiteral("The file %1 could not be written: %2").arg(path, ErrnoText(error));
        return false;
    }
    return true;
}

} // namespace ClientRecordFile
