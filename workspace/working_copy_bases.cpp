#include "workspace/working_copy_bases.h"

#include "workspace/client_record_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kFormat = 1;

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

bool DigestOf(const QJsonValue& value, DigestBytes& digest)
{
    return ClientRecordFile::DigestFromText(value.toString(), digest);
}

} // namespace

CWorkingCopyBases::CWorkingCopyBases(const QString& path)
    : m_path(path)
{ }

QString CWorkingCopyBases::PathBesideCache(const QString& cacheFilePath)
{
    return cacheFilePath.isEmpty() ? QString() : cacheFilePath + QStringLiteral(".bases");
}

bool CWorkingCopyBases::Read(Records& records, QString& message) const
{
    return ClientRecordFile::ReadRecords(m_path, &Parse, records, message);
}

bool CWorkingCopyBases::Change(const std::function<void(Records&)>& change, QString& message) const
{
    return ClientRecordFile::ChangeRecords(m_path, &Parse, &Serialize, change, message);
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
        if (DigestBytes before {};
            record.merging && DigestOf(merging.value(QStringLiteral("before")), before))
            record.beforeDigest = before;
        record.sent = DigestOf(entry.value(QStringLiteral("sent")), record.sentDigest);
        record.sentOver = record.sent ? NumberOf(entry.value(QStringLiteral("sentOver"))) : 0;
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
            entry.insert(QStringLiteral("baseDigest"), ClientRecordFile::DigestText(record.baseDigest));
        if (record.merging) {
            QJsonObject merging {
                {QStringLiteral("version"), NumberText(record.mergedVersion)},
                {QStringLiteral("digest"), ClientRecordFile::DigestText(record.mergedDigest)},
                {QStringLiteral("result"), ClientRecordFile::DigestText(record.resultDigest)},
            };
            if (record.beforeDigest)
                merging.insert(QStringLiteral("before"), ClientRecordFile::DigestText(*record.beforeDigest));
            entry.insert(QStringLiteral("merging"), merging);
        }
        if (record.sent) {
            entry.insert(QStringLiteral("sent"), ClientRecordFile::DigestText(record.sentDigest));
            entry.insert(QStringLiteral("sentOver"), NumberText(record.sentOver));
        }
        items.append(entry);
    }
    return QJsonDocument(QJsonObject {{QStringLiteral("format"), kFormat}, {QStringLiteral("items"), items}})
        .toJson(QJsonDocument::Compact);
}
