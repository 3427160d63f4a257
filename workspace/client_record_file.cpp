#include "workspace/client_record_file.h"

#include "platform/atomic_file_writer.h"
#include "platform/file_descriptor.h"
#include "workspace/directory_cache_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bigger than any file of the records of a user's check outs; a larger one is not the client's.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

QString NotReadText(const QString& path, const QString& reason)
{
    return QStringLiteral("The file %1 could not be read: %2").arg(path, reason);
}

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
    if (st.st_size > kMaxFileSize)
        return QStringLiteral("it is larger than any such file of this program");
    return QString();
}

} // namespace

namespace ClientRecordFile {

QString DigestText(const DigestBytes& digest)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(digest.size()))
            .toHex());
}

bool DigestFromText(const QString& text, DigestBytes& digest)
{
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (bytes.size() != static_cast<qsizetype>(digest.size()))
        return false;
    std::memcpy(digest.data(), bytes.constData(), digest.size());
    return true;
}

bool Read(const QString& path, QByteArray& bytes, QString& message)
{
    bytes.clear();
    // Not blocking: a pipe in the file's place must not hold the client up.
    const CFileDescriptor file
        = OpenDescriptor(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!file.IsOpen()) {
        const int error = errno;
        if (error == ENOENT)
            return true;
        message
            = NotReadText(path, error == ELOOP ? QStringLiteral("it is a symbolic link") : ErrnoText(error));
        return false;
    }
    struct stat st
    { };
    if (::fstat(file.Get(), &st) != 0) {
        message = NotReadText(path, ErrnoText(errno));
        return false;
    }
    if (const QString refusal = RefusalOf(st); !refusal.isEmpty()) {
        message = NotReadText(path, refusal);
        return false;
    }
    if (const int error = ReadAll(file.Get(), bytes, kMaxFileSize); error != 0) {
        bytes.clear();
        message = NotReadText(path, ErrnoText(error));
        return false;
    }
    return true;
}

bool Change(const QString& path, const std::function<QByteArray(const QByteArray&)>& change, QString& message)
{
    const CDirectoryCacheLock lock(path);
    if (!lock.IsHeld()) {
        message = QStringLiteral("The file %1 is in use by another program.").arg(path);
        return false;
    }
    QByteArray bytes;
    if (!Read(path, bytes, message))
        return false;
    // Under the lock no other writer is between its temp write and its rename: any temp file there
    // is a killed write's.
    CAtomicFileWriter::RemoveStaleTempFiles(path, std::chrono::seconds(0));
    if (const int error
        = CAtomicFileWriter::Replace(path, change(bytes), CAtomicFileWriter::Mode::Exactly(0600));
        error != 0) {
        message = QStringLiteral("The file %1 could not be written: %2").arg(path, ErrnoText(error));
        return false;
    }
    return true;
}

} // namespace ClientRecordFile
