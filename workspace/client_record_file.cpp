#include "workspace/client_record_file.h"

#include "platform/atomic_file_writer.h"
#include "workspace/directory_cache_lock.h"

#include <QFile>

#include <cstring>

namespace {

// Bigger than any file of the records of a user's check outs; a larger one is not the client's.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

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

QByteArray Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return {};
    return file.readAll();
}

bool Change(const QString& path, const std::function<QByteArray(const QByteArray&)>& change, QString& message)
{
    const CDirectoryCacheLock lock(path);
    if (!lock.IsHeld()) {
        message = QStringLiteral("The file %1 is in use by another program.").arg(path);
        return false;
    }
    // Under the lock no other writer is between its temp write and its rename: any temp file there
    // is a killed write's.
    CAtomicFileWriter::RemoveStaleTempFiles(path, std::chrono::seconds(0));
    if (const int error
        = CAtomicFileWriter::Replace(path, change(Read(path)), CAtomicFileWriter::Mode::Exactly(0600));
        error != 0) {
        message = QStringLiteral("The file %1 could not be written: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    return true;
}

} // namespace ClientRecordFile
