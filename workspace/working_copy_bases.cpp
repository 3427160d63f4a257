#include "workspace/working_copy_bases.h"

#include "platform/atomic_file_writer.h"
#include "workspace/directory_cache_lock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {

constexpr int kFormat = 1;
// Bigger than any file of the records of a user's check outs; a larger one is not the client's.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// Numbers travel as decimal texts: a JSON number would round 64-bit values.
QString NumberText(uint64_t value)
{
    return QString::number(value);
}

uint64_t NumberOf(const QJsonValue& value)
{
    bool ok = false;
    const uint64_t number = value.toString().toULongLong(&ok);
    return ok ? number : 0;
}

QString DigestText(const DigestBytes& digest)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(digest.size()))
            .toHex());
}

bool DigestOf(const QJsonValue& value, DigestBytes& digest)
{
    const QByteArray bytes = QByteArray::fromHex(value.toString().toLatin1());
    if (bytes.size() != static_cast<qsizetype>(digest.size()))
        return false;
    std::memcpy(digest.data(), bytes.constData(), digest.size());
    return true;
}

} // namespace

CWorkingCopyBases::CWorkingCopyBases(const QString& path)
    : m_path(path)
{ }

QString CWorkingCopyBases::PathBesideCache(const QString& cacheFilePath)
{
    return cacheFilePath.isEmpty() ? QString() : cacheFilePath + QStringLiteral(".bases");
}

CWorkingCopyBases::Records CWorkingCopyBases::Read() const
{
    if (m_path.isEmpty())
        return {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return {};
    return Parse(file.readAll());
}

bool CWorkingCopyBases::Change(const std::function<void(Records&)>& change, QString& message) const
{
    if (m_path.isEmpty())
        return true;
    const CDirectoryCacheLock lock(m_path);
    if (!lock.IsHeld()) {
        message = QStringLiteral("The file %1 is in use by another program.").arg(m_path);
        return false;
    }
    // Under the lock no other writer is between its temp write and its rename.
    CAtomicFileWriter::RemoveStaleTempFiles(m_path, std::chrono::seconds(0));
    Records records = Read();
    change(records);
    if (const int error
        = CAtomicFileWriter::Replace(m_path, Serialize(records), CAtomicFileWriter::Mode::Exactly(0600));
        error != 0) {
        message = QStringLiteral("The file %1 could not be written: %2")
                      .arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    return true;
}

CWorkingCopyBases::Records CWorkingCopyBases::Parse(const QByteArray& bytes)
{
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    if (root.value(QStringLiteral("format")).toInt() != kFormat)
        return {};
    Records records;
    for (const QJsonValue& value : root.value(QStringLiteral("items")).toArray()) {
        const QJsonObject entry = value.toObject();
        const uint64_t itemId = NumberOf(entry.value(QStringLiteral("id")));
        CWorkingCopyBase record;
        record.localPath = entry.value(QStringLiteral("path")).toString();
        record.checkedOutVersion = NumberOf(entry.value(QStringLiteral("checkedOut")));
        record.baseVersion = NumberOf(entry.value(QStringLiteral("base")));
        // A base written without its digest is known by number alone: not known.
        record.baseKnown = DigestOf(entry.value(QStringLiteral("baseDigest")), record.baseDigest);
        const QJsonObject merging = entry.value(QStringLiteral("merging")).toObject();
        record.mergedVersion = NumberOf(merging.value(QStringLiteral("version")));
        record.merging = record.mergedVersion != 0
            && DigestOf(merging.value(QStringLiteral("digest")), record.mergedDigest)
            && DigestOf(merging.value(QStringLiteral("result")), record.resultDigest);
        record.sent = DigestOf(entry.value(QStringLiteral("sent")), record.sentDigest);
        if (itemId != 0 && !record.localPath.isEmpty())
            records[itemId] = record;
    }
    return records;
}

QByteArray CWorkingCopyBases::Serialize(const Records& records)
{
    QJsonArray items;
    for (const auto& [itemId, record] : records) {
        QJsonObject entry {
            {QStringLiteral("id"), NumberText(itemId)},
            {QStringLiteral("path"), record.localPath},
            {QStringLiteral("checkedOut"), NumberText(record.checkedOutVersion)},
            {QStringLiteral("base"), NumberText(record.baseVersion)},
        };
        if (record.baseKnown)
            entry.insert(QStringLiteral("baseDigest"), DigestText(record.baseDigest));
        if (record.merging)
            entry.insert(QStringLiteral("merging"),
                QJsonObject {
                    {QStringLiteral("version"), NumberText(record.mergedVersion)},
                    {QStringLiteral("digest"), DigestText(record.mergedDigest)},
                    {QStringLiteral("result"), DigestText(record.resultDigest)},
                });
        if (record.sent)
            entry.insert(QStringLiteral("sent"), DigestText(record.sentDigest));
        items.append(entry);
    }
    return QJsonDocument(QJsonObject {{QStringLiteral("format"), kFormat}, {QStringLiteral("items"), items}})
        .toJson(QJsonDocument::Compact);
}
